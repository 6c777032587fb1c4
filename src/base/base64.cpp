/*
 * Encodes bytes as Base64 and decodes them back, with the alphabet chosen by url_safe and the
 * trailing "=" by padded. Encoding packs each three bytes into 24 bits, read as four 6-bit indexes
 * into the alphabet. Decoding looks each character up in a reverse table built at compile time and
 * shifts six bits at a time into an accumulator, emitting three bytes per full group. Each failure
 * names its input offset through At.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace pn::base64 {
namespace {

constexpr std::string_view kStdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A character's position in the alphabet is its 6-bit value; every other byte maps to -1, so
// Decode rejects it with one lookup.
constexpr std::array<std::int8_t, 256> ReverseTable(std::string_view alphabet) {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kStdReverse = ReverseTable(kStdAlphabet);
constexpr auto kUrlReverse = ReverseTable(kUrlAlphabet);

Error At(std::size_t offset, std::string_view what) {
  return Error("illegal base64 data at input byte " + std::to_string(offset) + ": " + std::string(what));
}

}  // namespace

std::string Encode(std::string_view data, Encoding encoding) {
  const std::string_view alphabet = encoding.url_safe ? kUrlAlphabet : kStdAlphabet;
  std::string out;
  // Four characters for each started three-byte group: 4 bytes make 2 groups, so 8.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t n = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 |
                            static_cast<unsigned char>(data[i + 2]);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
    out += alphabet[n & 63];
  }
  // Leftover bytes: one gives two characters plus "==", two give three plus "=". For example "M"
  // (0x4D) gives n = 0x4D0000, indexes 19 and 16, so "TQ==".
  const std::size_t rest = data.size() - i;
  if (rest == 0) return out;
  std::uint32_t n = static_cast<unsigned char>(data[i]) << 16;
  if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
  out += alphabet[n >> 18 & 63];
  out += alphabet[n >> 12 & 63];
  if (rest == 2) out += alphabet[n >> 6 & 63];
  if (encoding.padded) out.append(rest == 1 ? 2 : 1, '=');
  return out;
}

Result<std::string> Decode(std::string_view text, Encoding encoding) {
  const auto& reverse = encoding.url_safe ? kUrlReverse : kStdReverse;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t acc = 0;
  int count = 0;    // characters in the current group
  int padding = 0;  // "=" seen so far
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      if (!encoding.padded) return Fail(At(i, "unexpected padding"));
      if (count < 2) return Fail(At(i, "misplaced padding"));
      ++padding;
      ++count;
      // -1 marks a group closed by padding, so any later data character fails the next check.
      if (count == 4) count = -1;  // group closed: nothing may follow
      continue;
    }
    if (padding > 0 || count < 0) return Fail(At(i, "data after padding"));
    const std::int8_t v = reverse[c];
    if (v < 0) return Fail(At(i, "character outside the alphabet"));
    acc = acc << 6 | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(acc >> 16 & 0xFF);
      out += static_cast<char>(acc >> 8 & 0xFF);
      out += static_cast<char>(acc & 0xFF);
      acc = 0;
      count = 0;
    }
  }
  // A closed group becomes its count of data characters: "TQ==" leaves count -1 and padding 2, so
  // count 2. "TQ=" ends with count 3 and padding 1, which is incomplete.
  if (count < 0)
    count = 4 - padding;  // padded final group
  else if (padding > 0)
    return Fail(At(text.size(), "incomplete padding"));
  else if (encoding.padded && count != 0)
    return Fail(At(text.size(), "missing padding"));
  // One character carries only 6 bits, less than a byte. Two carry 12 bits, whose top 8 are the
  // byte; three carry 18 bits for two bytes, and the low 2 bits are dropped.
  if (count == 1) return Fail(At(text.size(), "truncated group"));
  if (count == 2) out += static_cast<char>(acc >> 4 & 0xFF);
  if (count == 3) {
    out += static_cast<char>(acc >> 10 & 0xFF);
    out += static_cast<char>(acc >> 2 & 0xFF);
  }
  return out;
}

}  // namespace pn::base64
