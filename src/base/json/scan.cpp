#include "base/json/scan.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

namespace pn::json {
namespace {

// The offset of the first byte in [p, end) that needs a closer look inside
// a string (a quote, a backslash, a control character or a byte of a
// multi-byte sequence), 16 bytes a step; end - p when there is none.
std::size_t PlainRun(const char* p, const char* end) {
  const char* start = p;
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  auto special = [&](__m128i x) {
    // Signed: bytes from 0x80 up count as below a space.
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), _mm_cmplt_epi8(x, space))));
  };
  while (end - p >= 16) {
    if (unsigned mask = special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))))
      return static_cast<std::size_t>(p - start) + static_cast<std::size_t>(__builtin_ctz(mask));
    p += 16;
  }
  // The tail in one step too, copied beside quotes (short strings at the
  // end of an entry are the common case): one stands where the text ends.
  const auto n = static_cast<std::size_t>(end - p);
  if (n == 0) return static_cast<std::size_t>(p - start);
  char tail[16];
  std::memset(tail, '"', sizeof tail);
  std::memcpy(tail, p, n);
  const auto at =
      static_cast<std::size_t>(__builtin_ctz(special(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tail)))));
  return static_cast<std::size_t>(p - start) + (at < n ? at : n);
}

// The offset from `i` of the next byte of `s` that is one of `wanted`, 16
// bytes a step; s.size() when there is none.
template <int count>
std::size_t FindAny(std::string_view s, std::size_t i, const char (&wanted)[count + 1]) {
  __m128i needles[count];
  for (int k = 0; k < count; ++k) needles[k] = _mm_set1_epi8(wanted[k]);
  for (; i + 16 <= s.size(); i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    __m128i hit = _mm_cmpeq_epi8(x, needles[0]);
    for (int k = 1; k < count; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, needles[k]));
    if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)))
      return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  for (; i < s.size(); ++i)
    for (int k = 0; k < count; ++k)
      if (s[i] == wanted[k]) return i;
  return s.size();
}

// The offset of the closing quote of the string opened at s[i], or s.size().
std::size_t ClosingQuote(std::string_view s, std::size_t i) {
  for (++i;; i += 2) {
    i = FindAny<2>(s, i, "\"\\");
    if (i >= s.size() || s[i] == '"') return i;
  }
}

// Deepest nesting ValueExtent follows: one bit a level says list or object.
constexpr int kExtentDepth = 1024;

// Where quotes, backslashes and brackets stand in 64 bytes, one bit a byte.
struct Block {
  std::uint64_t quote = 0, backslash = 0, open = 0, close = 0;
};

Block Classify(const char* p) {
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  // '[' and '{' differ in one bit, as do ']' and '}'.
  const __m128i case_bit = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
  Block b;
  for (int k = 0; k < 4; ++k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i folded = _mm_or_si128(x, case_bit);
    auto bits = [&](__m128i hit) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
    };
    b.quote |= bits(_mm_cmpeq_epi8(x, quote));
    b.backslash |= bits(_mm_cmpeq_epi8(x, backslash));
    b.open |= bits(_mm_cmpeq_epi8(folded, open));
    b.close |= bits(_mm_cmpeq_epi8(folded, close));
  }
  return b;
}

// The bytes escaped by a backslash: each one after an odd run of them.
// `carry` brings in and takes out a backslash that escapes across blocks.
std::uint64_t Escaped(std::uint64_t backslash, std::uint64_t& carry) {
  std::uint64_t escaped = carry;
  backslash &= ~carry;
  carry = 0;
  while (backslash != 0) {
    int k = __builtin_ctzll(backslash);
    if (k == 63) {
      carry = 1;
      break;
    }
    escaped |= std::uint64_t{1} << (k + 1);
    backslash &= ~(std::uint64_t{3} << k);  // the escaping byte and the one it escapes
  }
  return escaped;
}

// Bit i: the xor of bits 0 to i; for quotes, the bytes inside strings.
std::uint64_t PrefixXor(std::uint64_t x) {
  for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
  return x;
}

// Text followed 64 bytes at a time (the last block padded with zeros):
// each block's bytes, where its quotes, backslashes and brackets stand,
// and which of its bytes lie inside strings, escapes and all.
class Blocks {
 public:
  explicit Blocks(std::string_view text) : text_(text) {}

  bool Next() {
    if (next_ >= text_.size()) return false;
    at = next_;
    n = text_.size() - at < 64 ? text_.size() - at : 64;
    valid = n < 64 ? (std::uint64_t{1} << n) - 1 : ~std::uint64_t{0};
    p = text_.data() + at;
    if (n < 64) {
      std::memset(tail_, 0, sizeof tail_);
      p = static_cast<const char*>(std::memcpy(tail_, p, n));
    }
    bits = Classify(p);
    inside = PrefixXor(bits.quote & ~Escaped(bits.backslash, escape_carry_)) ^ string_carry_;
    string_carry_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(inside) >> 63);
    next_ = at + n;
    return true;
  }

  std::size_t at = 0, n = 0;  // the block's place and length in the text
  const char* p = nullptr;    // its 64 bytes
  Block bits;
  std::uint64_t inside = 0, valid = 0;  // bytes inside strings; bytes of the text

 private:
  std::string_view text_;
  std::size_t next_ = 0;
  std::uint64_t escape_carry_ = 0, string_carry_ = 0;
  char tail_[64];
};

// A list or object followed 64 bytes at a time: the quotes outside escapes
// tell the strings, and only the brackets outside them are looked at one
// by one.
Extent NestedExtent(std::string_view s, std::size_t& end, int depth) {
  std::uint64_t objects[kExtentDepth / 64] = {};
  depth = depth < kExtentDepth ? depth : kExtentDepth;
  int level = 0;
  Blocks blocks(s);
  while (blocks.Next()) {
    const char* p = blocks.p;
    const Block& b = blocks.bits;
    std::uint64_t brackets = (b.open | b.close) & ~blocks.inside & blocks.valid;
    for (; brackets != 0; brackets &= brackets - 1) {
      int k = __builtin_ctzll(brackets);
      bool object = p[k] == '{' || p[k] == '}';
      if ((b.open >> k & 1) != 0) {
        if (level >= depth) return Extent::kBad;
        std::uint64_t bit = std::uint64_t{1} << (level % 64);
        objects[level / 64] = object ? objects[level / 64] | bit : objects[level / 64] & ~bit;
        ++level;
        continue;
      }
      if (level == 0) return Extent::kBad;
      --level;
      if (((objects[level / 64] >> (level % 64) & 1) != 0) != object) return Extent::kBad;
      if (level == 0) {
        end = blocks.at + static_cast<std::size_t>(k) + 1;
        return Extent::kDone;
      }
    }
  }
  return Extent::kMore;
}

// Where blanks stand in 64 bytes, one bit a byte.
std::uint64_t BlankBits(const char* p) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\n'))),
                     _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))));
    bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
  }
  return bits;
}

// The value of each byte as a hex digit; 0x10 for one that is not.
constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    int d = utf8::HexDigit(static_cast<char>(c));
    t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(d < 0 ? 0x10 : d);
  }
  return t;
}();

// The four hex digits at `s` as a number, -1 when one is not a digit:
// looked up together, without a branch a digit.
int Hex4(const char* s) {
  auto at = [s](int i) { return static_cast<unsigned>(kHexValue[static_cast<unsigned char>(s[i])]); };
  unsigned a = at(0), b = at(1), c = at(2), d = at(3);
  if ((a | b | c | d) & 0x10) return -1;
  return static_cast<int>(a << 12 | b << 8 | c << 4 | d);
}

// Members of one object whose names are compared for repeats.
constexpr std::size_t kNamesSearched = 32;

bool Digit(const char* p, const char* end) { return p < end && *p >= '0' && *p <= '9'; }

}  // namespace

std::size_t DropBlanks(char* text, std::size_t size) {
  std::size_t out = 0;
  Blocks blocks(std::string_view(text, size));
  while (blocks.Next()) {
    std::size_t i = blocks.at;
    std::uint64_t keep = ~(BlankBits(blocks.p) & ~blocks.inside) & blocks.valid;
    if (keep == blocks.valid && out == i) {  // nothing dropped so far: nothing to move
      out += blocks.n;
      continue;
    }
    // Runs of kept bytes move down; `out` never passes `i`, so the bytes
    // of later blocks are still as they were when their turn comes.
    while (keep != 0) {
      int start = __builtin_ctzll(keep);
      std::uint64_t rest = ~(keep >> start);
      int length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
      std::memmove(text + out, text + i + static_cast<std::size_t>(start), static_cast<std::size_t>(length));
      out += static_cast<std::size_t>(length);
      keep &= length + start >= 64 ? 0 : ~std::uint64_t{0} << (start + length);
    }
  }
  return out;
}

Extent ValueExtent(std::string_view text, std::size_t& end, int depth) {
  if (text.empty()) return Extent::kMore;
  char first = text[0];
  if (first == '[' || first == '{') return NestedExtent(text, end, depth);
  if (first == ']' || first == '}' || first == ',') return Extent::kBad;
  if (first == '"') {
    std::size_t close = ClosingQuote(text, 0);
    if (close >= text.size()) return Extent::kMore;
    end = close + 1;
    return Extent::kDone;
  }
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == ',' || c == ']' || c == '}' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      end = i;
      return Extent::kDone;
    }
  }
  return Extent::kMore;
}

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
    p_ += PlainRun(p_, end_);
    if (p_ >= end_) return false;
    auto c = static_cast<unsigned char>(*p_);
    if (c == '"') break;
    if (c == '\\') {
      any_escape = true;
      // Escapes often come in a row (text in another script, written
      // escaped): taken one after the other.
      do {
        if (!Escape()) return false;
      } while (p_ < end_ && *p_ == '\\');
    } else if (c >= 0x80) {
      // Text in another script is mostly multi-byte: stay here while it lasts.
      do {
        std::size_t n = utf8::SequenceLength(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
        if (n == 0) return false;
        p_ += n;
      } while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80);
    } else {
      return false;  // a control character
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

bool Scan::Pass(int depth) {
  char first = Peek();
  if (first != '[' && first != '{' && first != '"') return Skip(0);
  std::size_t end = 0;
  if (ValueExtent(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), end, depth) != Extent::kDone) return false;
  p_ += end;
  return true;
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
