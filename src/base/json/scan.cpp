#include "base/json/scan.h"

#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace pn::json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

constexpr std::uint64_t HasZero(std::uint64_t x) { return (x - kOnes) & ~x & kHigh; }

// Whether any of 8 bytes needs a closer look inside a string: a quote, a
// backslash, a control character or a byte of a multi-byte sequence.
constexpr bool Special(std::uint64_t x) {
  return (HasZero(x ^ (kOnes * '"')) | HasZero(x ^ (kOnes * '\\')) | ((x - kOnes * 0x20) & ~x & kHigh) | (x & kHigh)) !=
         0;
}

int Hex4(const char* s) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    int d = utf8::HexDigit(s[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Members of one object whose names are compared for repeats.
constexpr std::size_t kNamesSearched = 32;

bool Digit(const char* p, const char* end) { return p < end && *p >= '0' && *p <= '9'; }

}  // namespace

bool Scan::Word(std::string_view word) {
  Blanks();
  if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
  p_ += word.size();
  return true;
}

bool Scan::Escape() {
  // p_ is on the backslash.
  if (end_ - p_ < 2) return false;
  switch (p_[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't': p_ += 2; return true;
    case 'u': break;
    default: return false;
  }
  if (end_ - p_ < 6) return false;
  int unit = Hex4(p_ + 2);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
  p_ += 6;
  if (unit < 0xD800 || unit > 0xDBFF) return true;
  // A high surrogate must be followed by its low half.
  if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return false;
  int low = Hex4(p_ + 2);
  if (low < 0xDC00 || low > 0xDFFF) return false;
  p_ += 6;
  return true;
}

bool Scan::String(std::string_view* inner, bool* escaped) {
  if (!Eat('"')) return false;
  const char* start = p_;
  bool any_escape = false;
  for (;;) {
    while (end_ - p_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p_, 8);
      if (Special(x)) break;
      p_ += 8;
    }
    if (p_ >= end_) return false;
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c == '\\') {
      any_escape = true;
      if (!Escape()) return false;
    } else if (c >= 0x80) {
      std::size_t n = utf8::SequenceLength(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
      if (n == 0) return false;
      p_ += n;
    } else if (c < 0x20) {
      return false;
    } else {
      ++p_;
    }
  }
  if (inner) *inner = std::string_view(start, static_cast<std::size_t>(p_ - start));
  if (escaped) *escaped = any_escape;
  ++p_;
  return true;
}

bool Scan::Number() {
  Blanks();
  if (p_ < end_ && *p_ == '-') ++p_;
  if (!Digit(p_, end_)) return false;
  if (*p_ == '0')
    ++p_;
  else
    while (Digit(p_, end_)) ++p_;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (!Digit(p_, end_)) return false;
    while (Digit(p_, end_)) ++p_;
  }
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (!Digit(p_, end_)) return false;
    while (Digit(p_, end_)) ++p_;
  }
  return true;
}

bool Scan::PlainInteger() {
  Blanks();
  bool negative = p_ < end_ && *p_ == '-';
  if (negative) ++p_;
  const char* digits = p_;
  if (!Digit(p_, end_)) return false;
  if (*p_ == '0') {
    ++p_;
    if (negative) return false;
  } else {
    while (Digit(p_, end_)) ++p_;
  }
  if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || Digit(p_, end_))) return false;
  std::size_t n = static_cast<std::size_t>(p_ - digits);
  if (n < 19) return true;
  if (n > 19) return false;
  const char* limit = negative ? "9223372036854775808" : "9223372036854775807";
  return std::memcmp(digits, limit, 19) <= 0;
}

bool Scan::Skip(int depth) {
  if (depth < 0) return false;
  switch (Peek()) {
    case '"': return String();
    case 't': return Word("true");
    case 'f': return Word("false");
    case 'n': return Word("null");
    case '[':
      ++p_;
      if (Eat(']')) return true;
      do {
        if (!Skip(depth - 1)) return false;
      } while (Eat(','));
      return Eat(']');
    case '{': {
      ++p_;
      if (Eat('}')) return true;
      // Repeated names are for the full reader to judge. An escaped name
      // could spell an earlier one differently, and a long object would
      // make the search slow: both are left to it too.
      std::string_view names[kNamesSearched];
      std::size_t count = 0;
      do {
        std::string_view name;
        bool escaped = false;
        if (!String(&name, &escaped) || escaped || count == kNamesSearched) return false;
        for (std::size_t i = 0; i < count; ++i)
          if (names[i] == name) return false;
        names[count++] = name;
        if (!Eat(':') || !Skip(depth - 1)) return false;
      } while (Eat(','));
      return Eat('}');
    }
    default: return Number();
  }
}

}  // namespace pn::json
