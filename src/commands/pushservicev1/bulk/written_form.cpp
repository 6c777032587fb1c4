#include "commands/pushservicev1/bulk/written_form.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/json/scan.h"
#include "push/models.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

namespace push = ::pn::pushservicev1;

// Deeper nesting is left to the decoder and its limits.
constexpr int kMaxDepth = 200;

template <class R>
using FieldsOf = decltype(R::Fields());

// The field table, made once at compile time rather than on every member.
template <class R>
inline constexpr FieldsOf<R> kFields = R::Fields();

template <class R>
inline constexpr std::size_t kCount = std::tuple_size_v<FieldsOf<R>>;

template <class R>
bool Record(json::Scan& s, int depth);

// A present value of a field of type V that reads back as it stands. Null
// never gets here: the writer leaves it out, so its entry is rewritten.
template <class V>
bool Value(json::Scan& s, int depth) {
  if constexpr (std::is_same_v<V, std::string>) {
    return s.String();
  } else if constexpr (std::is_same_v<V, bool>) {
    return s.Word("true") || s.Word("false");
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    return s.PlainInteger();
  } else if constexpr (std::is_same_v<V, json::Value>) {
    return s.Skip(kMaxDepth - depth);
  } else if constexpr (std::is_same_v<V, push::StringList>) {
    // An empty list is left out by the writer.
    if (!s.Eat('[')) return false;
    do {
      if (!s.String()) return false;
    } while (s.Eat(','));
    return s.Eat(']');
  } else {
    static_assert(push::Described<V>);
    return Record<V>(s, depth);
  }
}

template <class R, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> KeysOf(std::index_sequence<I...>) {
  return {std::get<I>(kFields<R>).key...};
}

template <class R>
inline constexpr auto kKeys = KeysOf<R>(std::make_index_sequence<kCount<R>>());

// The index of the field named `key`, or kCount<R>. Member names are a few
// bytes: compared in place, after their length and first letter.
template <class R>
std::size_t FieldIndex(std::string_view key) {
  for (std::size_t i = 0; i < kCount<R>; ++i) {
    std::string_view k = kKeys<R>[i];
    if (k.size() != key.size() || k.empty() || k[0] != key[0]) continue;
    std::size_t j = 1;
    while (j < k.size() && k[j] == key[j]) ++j;
    if (j == k.size()) return i;
  }
  return kCount<R>;
}

template <class R, std::size_t... I>
bool FieldValue(json::Scan& s, std::size_t index, int depth, std::index_sequence<I...>) {
  bool ok = false;
  (void)((I == index && (ok = Value<typename std::tuple_element_t<I, FieldsOf<R>>::Value>(s, depth + 1), true)) || ...);
  return ok;
}

// The fields the writer writes even when absent, as null.
template <class R, std::size_t... I>
constexpr std::uint64_t AlwaysWritten(std::index_sequence<I...>) {
  return ((std::get<I>(kFields<R>).presence == push::Presence::Always ? std::uint64_t{1} << I : 0) | ... | 0);
}

// Members in any order, each known and once; a record with no member at
// all (an empty target, say) is left to the decoder's own checks.
template <class R>
bool Record(json::Scan& s, int depth) {
  static_assert(kCount<R> <= 64);
  constexpr auto all = std::make_index_sequence<kCount<R>>();
  if (depth > kMaxDepth || !s.Eat('{') || s.Peek() == '}') return false;
  std::uint64_t seen = 0;
  do {
    std::string_view key;
    bool escaped = false;
    if (!s.String(&key, &escaped) || escaped || !s.Eat(':') || s.Peek() == 'n') return false;
    std::size_t index = FieldIndex<R>(key);
    if (index == kCount<R> || (seen >> index & 1) != 0) return false;
    seen |= std::uint64_t{1} << index;
    if (!FieldValue<R>(s, index, depth, all)) return false;
  } while (s.Eat(','));
  constexpr std::uint64_t always = AlwaysWritten<R>(all);
  return s.Eat('}') && (seen & always) == always;
}

}  // namespace

std::size_t AsIsBodyLength(std::string_view text) {
  json::Scan s(text);
  if (!Record<push::SendMessageBody>(s, 0)) return 0;
  return s.pos();
}

}  // namespace pn::commands::pushservicev1::bulk
