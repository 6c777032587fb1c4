/*
 * utf8::SequenceLength supplies the sequence length, where 0 marks an invalid byte; that byte is
 * skipped alone and read as U+FFFD.
 */
#include "output/utf8.h"

#include "base/utf8.h"

namespace pn::output {

char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const std::size_t len = utf8::SequenceLength(text, pos);
  if (len == 0) {
    ++pos;
    return 0xFFFD;
  }
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The lead byte keeps 7 - len payload bits: for len 2, 0x7F >> 2 is 0x1F, which is five bits.
  char32_t cp = len == 1 ? lead : lead & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  pos += len;
  return cp;
}

std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  // Each step advances `pos` by at least one byte, so the loop always ends.
  for (std::size_t pos = 0; pos < text.size();) out.push_back(DecodeUtf8(text, pos));
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) { utf8::Append(out, cp); }

}  // namespace pn::output
