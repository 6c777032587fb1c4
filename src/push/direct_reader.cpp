#include "push/direct_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "base/json/parse.h"
#include "base/json/scan.h"
#include "base/utf8.h"
#include "core/raw.h"
#include "core/unmarshal.h"
#include "push/readers.h"

namespace pn::pushservicev1 {
namespace {

// Nesting deeper than this is left to the document path and its limit.
constexpr int kMaxDepth = 200;

// A forward-only reader over the text. Every method returns false when it
// meets something it does not handle; the caller then takes the document
// path, so nothing here needs an error text.
class Scanner {
 public:
  explicit Scanner(std::string_view text, Members members = Members::kIgnoreUnknown)
      : s_(text), refuse_unknown_(members == Members::kRefuseUnknown) {}

  // The user's input: unknown and repeated members, and text that is not
  // what was typed, are left to the document path for its error.
  bool refuse_unknown() const { return refuse_unknown_; }
  json::Strictness strictness() const {
    return refuse_unknown_ ? json::Strictness::kUserInput : json::Strictness::kLenient;
  }

  void Blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  bool Eat(char c) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Blanks();
    return pos_ == s_.size();
  }
  char Peek() {
    Blanks();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  bool Null() {
    Blanks();
    if (s_.substr(pos_, 4) != "null") return false;
    pos_ += 4;
    return true;
  }
  bool Bool(bool& out) {
    Blanks();
    if (s_.substr(pos_, 4) == "true") {
      pos_ += 4;
      out = true;
      return true;
    }
    if (s_.substr(pos_, 5) == "false") {
      pos_ += 5;
      out = false;
      return true;
    }
    return false;
  }

  // A string token. Escapes are decoded by the document reader itself, so
  // the bytes come out exactly as they would there.
  bool String(std::string& out) {
    Blanks();
    if (pos_ >= s_.size() || s_[pos_] != '"') return false;
    std::size_t start = ++pos_;
    bool escaped = false;
    while (true) {
      if (pos_ >= s_.size()) return false;
      unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        escaped = true;
        ++pos_;
      }
      ++pos_;
    }
    ++pos_;
    if (!escaped) {
      out.assign(s_.data() + start, pos_ - 1 - start);
      return !refuse_unknown_ || utf8::Valid(out);
    }
    auto value = json::Parse(s_.substr(start - 1, pos_ - start + 1), strictness());
    if (!value || !value->is_string()) return false;
    out = std::move(value->text());
    return true;
  }

  // A number token in JSON grammar.
  bool Number(std::string_view& out) {
    Blanks();
    std::size_t start = pos_;
    auto digit = [&] { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; };
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    if (!digit()) return false;
    if (s_[pos_] == '0')
      ++pos_;
    else
      while (digit()) ++pos_;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digit()) return false;
      while (digit()) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digit()) return false;
      while (digit()) ++pos_;
    }
    out = s_.substr(start, pos_ - start);
    return true;
  }

  // Skips one value of any kind, checking its grammar.
  bool Skip(int depth) {
    if (depth > kMaxDepth) return false;
    std::string ignored;
    std::string_view number;
    bool b;
    switch (Peek()) {
      case '"': return String(ignored);
      case 't':
      case 'f': return Bool(b);
      case 'n': return Null();
      case '[':
        ++pos_;
        if (Eat(']')) return true;
        do {
          if (!Skip(depth + 1)) return false;
        } while (Eat(','));
        return Eat(']');
      case '{':
        ++pos_;
        if (Eat('}')) return true;
        do {
          if (!String(ignored) || !Eat(':') || !Skip(depth + 1)) return false;
        } while (Eat(','));
        return Eat('}');
      default: return Number(number);
    }
  }

  // The exact text of the next value.
  bool Raw(std::string_view& out, int depth) {
    Blanks();
    std::size_t start = pos_;
    if (!Skip(depth)) return false;
    out = s_.substr(start, pos_ - start);
    return true;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  bool refuse_unknown_ = false;
};

template <Described R>
bool ReadRecord(Scanner& sc, R& record, int depth);

// A present, non-null value of field type V.
template <class V>
bool ReadValue(Scanner& sc, V& out, int depth) {
  if constexpr (std::is_same_v<V, std::string>) {
    return sc.String(out);
  } else if constexpr (std::is_same_v<V, bool>) {
    return sc.Bool(out);
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    std::string_view text;
    if (!sc.Number(text) || text.find_first_of(".eE") != std::string_view::npos) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
  } else if constexpr (std::is_same_v<V, json::Value>) {
    std::string_view raw;
    if (!sc.Raw(raw, depth)) return false;
    auto value = json::Parse(raw, sc.strictness());
    if (!value) return false;
    out = std::move(*value);
    return true;
  } else if constexpr (std::is_same_v<V, StringList>) {
    if (!sc.Eat('[')) return false;
    if (sc.Eat(']')) return true;
    do {
      if (!sc.String(out.emplace_back())) return false;
    } while (sc.Eat(','));
    return sc.Eat(']');
  } else {
    static_assert(Described<V>, "no direct reading for this field type");
    return ReadRecord(sc, out, depth);
  }
}

// Members in document order; a repeated member replaces the earlier one,
// null makes a field absent, unknown members are skipped (or left to the
// document path for its error, when they are refused, as repeated ones are).
template <Described R>
bool ReadRecord(Scanner& sc, R& record, int depth) {
  static_assert(FieldCount<R>() <= 64, "the fields seen are one bit each");
  if (depth > kMaxDepth || !sc.Eat('{')) return false;
  if (sc.Eat('}')) return true;
  std::string key;
  std::uint64_t seen = 0;
  do {
    key.clear();
    if (!sc.String(key) || !sc.Eat(':')) return false;
    bool known = false, ok = true;
    int index = -1;
    ForEachField<R>([&](const auto& field) {
      ++index;
      if (known || field.key != key) return;
      known = true;
      const std::uint64_t bit = std::uint64_t{1} << index;
      if (sc.refuse_unknown() && (seen & bit) != 0) {
        ok = false;
        return;
      }
      seen |= bit;
      auto& member = field.Of(record);
      if (sc.Null()) {
        member.reset();
        return;
      }
      // In place: records are large, and on a fault everything is dropped.
      ok = ReadValue(sc, member.emplace(), depth + 1);
    });
    if (!ok || (!known && (sc.refuse_unknown() || !sc.Skip(depth + 1)))) return false;
  } while (sc.Eat(','));
  return sc.Eat('}');
}

#define PN_PUSH_READER(Record) \
  Status ReadModel(const core::RawMap& raw, std::optional<Record>* out) { return Unmarshal##Record(raw, out); }
PN_PUSH_RECORDS(PN_PUSH_READER)
#undef PN_PUSH_READER

template <Described R>
Status ReadModelSlot(const core::RawMap& raw, std::optional<R>* out) {
  return ReadModel(raw, out);
}

// The document path: parse, then the record's reader.
template <Described R>
Result<std::optional<R>> ModelFromDocument(std::string_view text, Members members) {
  const bool user = members == Members::kRefuseUnknown;
  PN_TRY(json::Value document, json::Parse(text, user ? json::Strictness::kUserInput : json::Strictness::kLenient));
  if (user) PN_CHECK(RefuseUnknownMembers<R>(document));
  std::optional<R> out;
  PN_CHECK(core::UnmarshalModelFromValue(document, &out, ReadModelSlot<R>));
  return out;
}

template <Described R>
Result<std::optional<std::vector<R>>> ListFromDocument(std::string_view text, Members members) {
  const bool user = members == Members::kRefuseUnknown;
  PN_TRY(json::Value document, json::Parse(text, user ? json::Strictness::kUserInput : json::Strictness::kLenient));
  auto list = core::RawList::Of(document);
  if (!list) return Fail(core::unmarshal_detail::Wrap("", "[]" + std::string(R::kTypeName), list.error()));
  if (user)
    for (std::size_t i = 0; i < list->size(); ++i)
      if (Status s = RefuseUnknownMembers<R>(list->items()[i]); !s) {
        // The element's index leads the path, counted from 0 as in JSON.
        UnknownMember detail = *s.error().As<UnknownMember>();
        return Fail(UnknownMemberError("[" + std::to_string(i) + "]." + detail.path, detail.suggestion, detail.valid));
      }
  std::optional<std::vector<R>> out;
  PN_CHECK(core::UnmarshalModel(*list, "", &out, ReadModelSlot<R>));
  return out;
}

}  // namespace

template <Described R>
Result<std::optional<R>> DecodeModel(std::string_view text, Members members) {
  Scanner sc(text);
  if (sc.Null() && sc.AtEnd()) return std::optional<R>();
  Scanner direct(text, members);
  R record;
  if (ReadRecord(direct, record, 0) && direct.AtEnd()) return std::optional<R>(std::move(record));
  return ModelFromDocument<R>(text, members);
}

namespace {

// Elements of the top-level array, counted by brackets and quotes alone.
// Only a hint for reserving room: the reader checks everything.
std::size_t CountElements(std::string_view text) {
  std::size_t count = 1;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 1) {
      ++count;
    }
  }
  return count;
}

// Records are large: room for all of them up front spares moving them as
// the list grows. A real entry takes far more than this many bytes of text,
// so a body of tiny elements (which fails anyway) cannot reserve much.
constexpr std::size_t kMinEntryBytes = 64;

}  // namespace

template <Described R>
Result<std::optional<std::vector<R>>> DecodeModelList(std::string_view text, Members members) {
  Scanner sc(text, members);
  std::vector<R> records;
  bool ok = sc.Eat('[');
  if (ok && !sc.Eat(']')) {
    records.reserve(std::min(CountElements(text), text.size() / kMinEntryBytes + 1));
    do {
      R& record = records.emplace_back();
      ok = sc.Null() || ReadRecord(sc, record, 1);
    } while (ok && sc.Eat(','));
    ok = ok && sc.Eat(']');
  }
  if (ok && sc.AtEnd()) return std::optional<std::vector<R>>(std::move(records));
  return ListFromDocument<R>(text, members);
}

template <Described R>
Result<std::size_t> DecodeEachInFirstList(std::string_view text, const std::function<void(R&&)>& each,
                                          const std::function<void()>& restart) {
  Scanner sc(text);
  std::size_t count = 0;
  bool ok = sc.Eat('[');
  if (ok && !sc.Eat(']')) {
    do {
      R record;
      ok = sc.Null() || ReadRecord(sc, record, 1);
      if (ok) {
        each(std::move(record));
        ++count;
      }
    } while (ok && sc.Eat(','));
    ok = ok && sc.Eat(']');
  }
  if (ok) return count;
  if (count > 0) restart();
  PN_TRY(json::Value document, json::ParseFirst(text));
  auto list = core::RawList::Of(document);
  if (!list) return Fail(core::unmarshal_detail::Wrap("", "[]" + std::string(R::kTypeName), list.error()));
  std::optional<std::vector<R>> out;
  PN_CHECK(core::UnmarshalModel(*list, "", &out, ReadModelSlot<R>));
  if (!out) return std::size_t{0};
  for (R& record : *out) each(std::move(record));
  return out->size();
}

namespace {

// One element's member `key`, the rest skipped; nullopt when unreadable.
std::optional<std::string> ElementText(json::Scan& s, std::string_view key) {
  std::string found;
  if (s.Word("null")) return found;
  if (!s.Eat('{')) return std::nullopt;
  if (s.Eat('}')) return found;
  do {
    std::string_view name, value;
    bool escaped = false;
    if (!s.String(&name, &escaped) || escaped || !s.Eat(':')) return std::nullopt;
    if (name != key) {
      if (!s.Pass(kMaxDepth)) return std::nullopt;
      continue;
    }
    if (s.Word("null")) {
      found.clear();
      continue;
    }
    if (!s.String(&value, &escaped)) return std::nullopt;
    if (!escaped) {
      found.assign(value);
      continue;
    }
    // Escapes are decoded by the document reader itself.
    auto decoded = json::Parse(std::string_view(value.data() - 1, value.size() + 2));
    if (!decoded || !decoded->is_string()) return std::nullopt;
    found = std::move(decoded->text());
  } while (s.Eat(','));
  if (!s.Eat('}')) return std::nullopt;
  return found;
}

}  // namespace

std::optional<std::size_t> EachTextMemberInFirstList(std::string_view text, std::string_view key,
                                                     const std::function<void(std::string&&)>& each) {
  json::Scan s(text);
  if (!s.Eat('[')) return std::nullopt;
  // Read whole first: nothing is handed over from a list that then fails.
  std::vector<std::string> found;
  if (!s.Eat(']')) {
    do {
      std::optional<std::string> one = ElementText(s, key);
      if (!one) return std::nullopt;
      found.push_back(std::move(*one));
    } while (s.Eat(','));
    if (!s.Eat(']')) return std::nullopt;
  }
  for (std::string& one : found) each(std::move(one));
  return found.size();
}

#define PN_PUSH_DECODERS(Record)                                                                                      \
  template Result<std::optional<Record>> DecodeModel<Record>(std::string_view, Members);                              \
  template Result<std::optional<std::vector<Record>>> DecodeModelList<Record>(std::string_view, Members);             \
  template Result<std::size_t> DecodeEachInFirstList<Record>(std::string_view, const std::function<void(Record &&)>&, \
                                                             const std::function<void()>&);
PN_PUSH_RECORDS(PN_PUSH_DECODERS)
#undef PN_PUSH_DECODERS

}  // namespace pn::pushservicev1
