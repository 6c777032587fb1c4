#include "commands/pushservicev1/bulk/written_form.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/utf8.h"
#include "push/models.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

namespace push = ::pn::pushservicev1;

// Deeper nesting is left to the decoder and its limits.
constexpr int kMaxDepth = 200;

// Bytes that the writer copies unchanged inside a text: printable ASCII
// except the quote, the backslash and the three it escapes for HTML.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7F; ++c) plain[c] = true;
  for (char c : {'"', '\\', '<', '>', '&'}) plain[static_cast<unsigned char>(c)] = false;
  return plain;
}();

struct Cursor {
  const char* p;
  const char* end;

  bool Eat(char c) {
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool Word(std::string_view w) {
    if (static_cast<std::size_t>(end - p) < w.size() || std::memcmp(p, w.data(), w.size()) != 0) return false;
    p += w.size();
    return true;
  }
  bool Digit() const { return p < end && *p >= '0' && *p <= '9'; }
};

// A valid UTF-8 sequence that the writer keeps as it is (not U+2028 or
// U+2029, which it escapes); its length, or 0.
std::size_t KeptUtf8(const unsigned char* s, const unsigned char* end) {
  const std::size_t n =
      utf8::SequenceLength(std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(end - s)), 0);
  if (n == 3 && s[0] == 0xE2 && s[1] == 0x80 && (s[2] & 0xFE) == 0xA8) return 0;
  return n;
}

bool LowerHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int HexValue(unsigned char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// An escape exactly as the writer makes it (\" \\ \n \r \t, \u00XX in lower
// case for other control characters and for < > &, \u2028 and \u2029); its
// length, or 0.
std::size_t WriterEscape(const unsigned char* s, const unsigned char* end) {
  if (end - s < 2) return 0;
  switch (s[1]) {
    case '"':
    case '\\':
    case 'n':
    case 'r':
    case 't': return 2;
    case 'u': break;
    default: return 0;
  }
  if (end - s < 6 || !LowerHex(s[2]) || !LowerHex(s[3]) || !LowerHex(s[4]) || !LowerHex(s[5])) return 0;
  std::string_view digits(reinterpret_cast<const char*>(s + 2), 4);
  if (digits == "2028" || digits == "2029") return 6;
  if (digits[0] != '0' || digits[1] != '0') return 0;
  int c = HexValue(s[4]) * 16 + HexValue(s[5]);
  bool control = c < 0x20 && c != '\n' && c != '\r' && c != '\t';
  return control || c == '<' || c == '>' || c == '&' ? 6 : 0;
}

bool Text(Cursor& c) {
  if (!c.Eat('"')) return false;
  auto* s = reinterpret_cast<const unsigned char*>(c.p);
  auto* end = reinterpret_cast<const unsigned char*>(c.end);
  while (s < end) {
    if (kPlain[*s]) {
      ++s;
      continue;
    }
    if (*s == '"') {
      c.p = reinterpret_cast<const char*>(s + 1);
      return true;
    }
    std::size_t n = *s >= 0x80 ? KeptUtf8(s, end) : *s == '\\' ? WriterEscape(s, end) : 0;
    if (n == 0) return false;
    s += n;
  }
  return false;
}

// An integer as the writer prints a 64-bit value: no sign on zero, no
// leading zeros, within range.
bool Integer(Cursor& c) {
  bool negative = c.Eat('-');
  const char* digits = c.p;
  if (!c.Digit()) return false;
  if (c.Eat('0')) return !negative && !c.Digit();
  while (c.Digit()) ++c.p;
  std::size_t n = static_cast<std::size_t>(c.p - digits);
  if (n < 19) return true;
  if (n > 19) return false;
  const char* limit = negative ? "9223372036854775808" : "9223372036854775807";
  return std::memcmp(digits, limit, 19) <= 0;
}

// A number in JSON grammar (free-form values keep their number text).
bool Number(Cursor& c) {
  c.Eat('-');
  if (!c.Digit()) return false;
  if (!c.Eat('0'))
    while (c.Digit()) ++c.p;
  if (c.Eat('.')) {
    if (!c.Digit()) return false;
    while (c.Digit()) ++c.p;
  }
  if (c.p < c.end && (*c.p == 'e' || *c.p == 'E')) {
    ++c.p;
    if (!c.Eat('+')) c.Eat('-');
    if (!c.Digit()) return false;
    while (c.Digit()) ++c.p;
  }
  return true;
}

// Member names of a free JSON object searched for repeats; an object with
// more is left to the decoder, which refuses a repeated member of the
// user's input. In written form a name has one spelling, so equal names
// are equal texts.
constexpr std::size_t kSearched = 16;

// Whether `name` repeats one of the object's earlier names.
bool Repeated(std::string_view* names, std::size_t& count, std::string_view name, bool& too_many) {
  for (std::size_t i = 0; i < count; ++i)
    if (names[i] == name) return true;
  if (count == kSearched) {
    too_many = true;
    return false;
  }
  names[count++] = name;
  return false;
}

// Any compact JSON value whose texts are in written form.
bool Any(Cursor& c, int depth) {
  if (depth > kMaxDepth || c.p >= c.end) return false;
  switch (*c.p) {
    case '"': return Text(c);
    case 't': return c.Word("true");
    case 'f': return c.Word("false");
    case 'n': return c.Word("null");
    case '[':
      ++c.p;
      if (c.Eat(']')) return true;
      do {
        if (!Any(c, depth + 1)) return false;
      } while (c.Eat(','));
      return c.Eat(']');
    case '{': {
      ++c.p;
      if (c.Eat('}')) return true;
      std::string_view names[kSearched];
      std::size_t count = 0;
      bool too_many = false;
      do {
        const char* name = c.p;
        if (!Text(c)) return false;
        if (Repeated(names, count, std::string_view(name, static_cast<std::size_t>(c.p - name)), too_many) ||
            too_many || !c.Eat(':') || !Any(c, depth + 1))
          return false;
      } while (c.Eat(','));
      return c.Eat('}');
    }
    default: return Number(c);
  }
}

template <class R>
bool Record(Cursor& c, int depth);

// A present value of a field of type V that the writer writes back as it is.
template <class V>
bool Value(Cursor& c, int depth) {
  if constexpr (std::is_same_v<V, std::string>) {
    return Text(c);
  } else if constexpr (std::is_same_v<V, bool>) {
    return c.Word("true") || c.Word("false");
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    return Integer(c);
  } else if constexpr (std::is_same_v<V, json::Value>) {
    // A null payload is dropped by the writer.
    return !(c.p < c.end && *c.p == 'n') && Any(c, depth);
  } else if constexpr (std::is_same_v<V, push::StringList>) {
    // An empty list is dropped by the writer.
    if (!c.Eat('[')) return false;
    do {
      if (!Text(c)) return false;
    } while (c.Eat(','));
    return c.Eat(']');
  } else {
    static_assert(push::Described<V>);
    return Record<V>(c, depth);
  }
}

template <class R>
using FieldsOf = decltype(R::Fields());

// The field table, made once at compile time rather than on every member.
template <class R>
inline constexpr FieldsOf<R> kFields = R::Fields();

template <class R, std::size_t I>
bool FieldValue(Cursor& c, int depth) {
  using F = std::tuple_element_t<I, FieldsOf<R>>;
  // The writer drops a null, except in a field written even when absent:
  // an entry's message, which the input rules refuse when null.
  if (c.p < c.end && *c.p == 'n') return false;
  return Value<typename F::Value>(c, depth + 1);
}

// Fields in [from, to) that the writer writes even when absent: skipping
// one means the written form differs.
template <class R, std::size_t... I>
bool SkipsAlways(std::size_t from, std::size_t to, std::index_sequence<I...>) {
  return ((I >= from && I < to && std::get<I>(kFields<R>).presence == push::Presence::Always) || ...);
}

// The member named `key`, which must come after the last one read.
template <class R, std::size_t... I>
bool Member(Cursor& c, std::string_view key, std::size_t& next, int depth, std::index_sequence<I...> all) {
  bool matched = false, ok = false;
  std::size_t from = next;
  (void)((!matched && I >= from && std::get<I>(kFields<R>).key == key &&
          (matched = true, ok = FieldValue<R, I>(c, depth), next = I + 1, true)) ||
         ...);
  return matched && ok && !SkipsAlways<R>(from, next - 1, all);
}

template <class R>
bool Record(Cursor& c, int depth) {
  constexpr std::size_t n = std::tuple_size_v<FieldsOf<R>>;
  constexpr auto all = std::make_index_sequence<n>();
  if (depth > kMaxDepth || !c.Eat('{')) return false;
  std::size_t next = 0;
  if (!c.Eat('}')) {
    do {
      if (!c.Eat('"')) return false;
      auto* quote = static_cast<const char*>(std::memchr(c.p, '"', static_cast<std::size_t>(c.end - c.p)));
      if (!quote) return false;
      std::string_view key(c.p, static_cast<std::size_t>(quote - c.p));
      c.p = quote + 1;
      if (!c.Eat(':') || !Member<R>(c, key, next, depth, all)) return false;
    } while (c.Eat(','));
    if (!c.Eat('}')) return false;
  }
  // A target naming no one (an empty list is never in written form) breaks
  // an input rule: the decoder path says so.
  if constexpr (std::is_same_v<R, push::Target>)
    if (next == 0) return false;
  return !SkipsAlways<R>(next, n, all);
}

}  // namespace

std::size_t WrittenBodyLength(std::string_view text) {
  Cursor c{text.data(), text.data() + text.size()};
  if (!Record<push::SendMessageBody>(c, 0)) return 0;
  return static_cast<std::size_t>(c.p - text.data());
}

}  // namespace pn::commands::pushservicev1::bulk
