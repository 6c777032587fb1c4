/*
 * Keeps a plug-in's string-keyed map of JSON values in one file, loaded lazily through a
 * hostconfig persistor and rewritten whole after every Set or Erase. Readers take lock_ in shared
 * mode and writers take it exclusively. Each public operation calls Init first, and init_mutex_
 * makes the load happen once. Typed getters all go through Get and then a ConvertScalar or
 * ConvertList helper that applies one of the lenient Convert* rules. They report
 * PluginConfigInvalidTypeError carrying the whole stored value when a conversion fails.
 */
#include "shell/plugin_config.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>

#include "base/control_escape.h"
#include "base/exit.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "base/strings.h"
#include "hostconfig/paths.h"
#include "hostconfig/records.h"
#include "i18n/i18n.h"

namespace pn::shell {

// The map and its file form: one object, keys in byte order at every level.
class PluginConfigStore::Data : public hostconfig::DataInterface {
 public:
  // Loaded once by Init and written back whole on every Save.
  StringMap values;

  // Pretty-printed with a two-space indent, keys sorted at every depth and HTML-sensitive
  // characters escaped.
  Result<std::string> Marshal() const override {
    json::Object members;
    for (const auto& [key, value] : values) members.push_back({key, value});
    return json::Write(json::Value(std::move(members)), {.indent = "  ", .escape_html = true, .sort_keys = true});
  }

  // Merges into the current map. A file holding just null leaves it as it is, and a non-object
  // fails. Each member overwrites the entry with its key.
  Status Unmarshal(std::string_view bytes) override {
    PN_TRY(json::Value doc, json::Parse(bytes));
    if (doc.is_null()) return {};
    if (!doc.is_object())
      return Fail("json: cannot unmarshal " + std::string(json::KindName(doc.kind())) +
                  " into a map of plugin settings");
    for (const auto& m : doc.members()) values[m.key] = hostconfig::ToGeneric(m.value);
    return {};
  }
};

std::string PluginConfigInvalidTypeError::Text() const {
  return "plugin config: invalid type of value for key '" + Key + "', expected type " + ExpectedType + ", but got " +
         std::string(json::KindName(Value.kind()));
}

namespace {

// The text is taken before detail is moved into the error, since a moved-from detail cannot be
// relied on.
Error InvalidType(const std::string& key, const char* expected, const json::Value& value) {
  PluginConfigInvalidTypeError detail(key, expected, value);
  std::string text = detail.Text();
  return Error::With(std::move(text), std::move(detail));
}

// Digits of `s` in `base`, underscores removed; nullopt on any other char.
std::optional<std::uint64_t> ParseDigits(std::string_view s, int base) {
  // Underscores are dropped before parsing, so "1_000" becomes "1000". An empty remainder, a sign,
  // any non-digit for the base or a value past 2^64-1 all give nullopt.
  std::string digits;
  for (char c : s)
    if (c != '_') digits += c;
  if (digits.empty()) return std::nullopt;
  std::uint64_t out = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return out;
}

// Underscores only between digits (a base prefix counts as a digit).
bool UnderscoresOK(std::string_view s, bool prefixed, bool hex) {
  // saw records the class of the previous character: '0' for a digit, '_' for an underscore, '!'
  // for anything else and '^' for the start. A prefix counts as a digit, so "0x_ff" passes while
  // "_1", "1__0" and "1_" fail. Other characters are let through here and rejected later by
  // ParseDigits.
  char saw = prefixed ? '0' : '^';
  for (char c : s) {
    bool digit = (c >= '0' && c <= '9') || (hex && std::isxdigit(static_cast<unsigned char>(c)));
    if (digit) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// Takes an optional sign, then 0x, 0b or 0o in any case, or a bare leading zero meaning octal. So
// "017" gives 15 and "-0x10" gives -16. "0" alone stays decimal because the prefix check needs two
// characters.
std::optional<std::int64_t> ParseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  bool prefixed = false;
  if (s.size() >= 2 && s[0] == '0') {
    char p = AsciiLower(s[1]);
    if (p == 'x' || p == 'b' || p == 'o') {
      base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
      prefixed = true;
      s.remove_prefix(2);
    } else {
      // So "09" fails, because base 8 rejects the 9.
      base = 8;  // a leading zero
      prefixed = true;
      s.remove_prefix(1);
    }
  }
  if (!UnderscoresOK(s, prefixed, base == 16)) return std::nullopt;
  auto magnitude = ParseDigits(s, base);
  if (!magnitude) return std::nullopt;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    // A negative value may reach 2^63. For "-9223372036854775808" the magnitude is kMax + 1, and 0
    // - magnitude wraps in unsigned arithmetic to the pattern of the minimum int64.
    if (*magnitude > kMax + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - *magnitude);
  }
  if (*magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(*magnitude);
}

// A decimal number with optional fraction and exponent, nothing else.
std::optional<double> ParseDecimal(std::string_view s) {
  // Accepts only [+-]digits[.digits][e[+-]digits] with at least one mantissa digit. ".5" and "5."
  // pass, while ".", "1e", "inf" and "0x1p3" fail.
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  std::size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t start = i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i;
    if (i == start) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  // s is non-empty here because a digit was found. from_chars rejects a leading '+', so it is cut
  // off while a '-' stays. An out-of-range value such as "1e400" fails through ec.
  std::string text(s[0] == '+' ? s.substr(1) : s);
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

template <class T, class Convert>
Result<std::vector<T>> ConvertList(const std::string& key, const std::optional<json::Value>& stored,
                                   const char* expected, Convert convert) {
  // A missing key or a stored null gives an empty list, not an error. One unconvertible item fails
  // the whole call, and the error carries the whole stored array rather than that item.
  if (!stored) return std::vector<T>{};
  if (!stored->is_array()) return Fail(InvalidType(key, expected, *stored));
  std::vector<T> out;
  for (const auto& item : stored->items()) {
    auto converted = convert(item);
    if (!converted) return Fail(InvalidType(key, expected, *stored));
    out.push_back(std::move(*converted));
  }
  return out;
}

template <class T, class Convert>
Result<T> ConvertScalar(const std::string& key, const std::optional<json::Value>& stored, T fallback,
                        const char* expected, Convert convert) {
  // Only a missing or null value yields fallback. A present value that does not convert is an
  // error even when a fallback was given.
  if (!stored) return fallback;
  auto converted = convert(*stored);
  if (!converted) return Fail(InvalidType(key, expected, *stored));
  return std::move(*converted);
}

}  // namespace

std::string PlainNumberText(double v) {
  // Fixed notation without a precision gives the shortest text that reads back exactly, never with
  // an exponent: 1e21 becomes "1000000000000000000000" and 0.1 becomes "0.1". FormatNumber is used
  // if to_chars reports an error.
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return json::FormatNumber(v);
  return std::string(buf, end);
}

std::optional<std::string> ConvertToString(const json::Value& v) {
  // Strings pass as they are, booleans become "true" or "false", and numbers go through
  // PlainNumberText. Null, arrays and objects do not convert.
  switch (v.kind()) {
    case json::Kind::String: return v.text();
    case json::Kind::Bool: return v.as_bool() ? "true" : "false";
    case json::Kind::Number: {
      auto d = v.to_double();
      if (!d) return std::nullopt;
      return PlainNumberText(*d);
    }
    default: return std::nullopt;
  }
}

// Only a JSON bool or one of these exact spellings converts; "yes", "on" and the number 1 do not.
std::optional<bool> ConvertToBool(const json::Value& v) {
  if (v.is_bool()) return v.as_bool();
  if (!v.is_string()) return std::nullopt;
  const std::string& s = v.text();
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return false;
  return std::nullopt;
}

std::optional<std::int64_t> ConvertToInt(const json::Value& v) {
  // Strings follow ParseInteger, so "1.5" fails. Numbers are truncated toward zero: 2.9 gives 2
  // and -2.9 gives -2.
  if (v.is_string()) return ParseInteger(v.text());
  if (!v.is_number()) return std::nullopt;
  auto d = v.to_double();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  double t = std::trunc(*d);
  // The bounds are -2^63 and 2^63 as doubles. 2^63 itself is excluded because it does not fit in
  // int64, while -2^63 does.
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::optional<double> ConvertToFloat(const json::Value& v) {
  // A string must pass ParseDecimal, so "0x10" and " 1" fail. Booleans and null do not convert.
  if (v.is_number()) return v.to_double();
  if (v.is_string()) return ParseDecimal(v.text());
  return std::nullopt;
}

PluginConfigStore::PluginConfigStore(std::shared_ptr<hostconfig::Persistor> persistor)
    : persistor_(std::move(persistor)), data_(std::make_unique<Data>()) {}

PluginConfigStore::~PluginConfigStore() = default;

void PluginConfigStore::Init() {
  // Readers hold lock_ only in shared mode, so several may reach Init at once; init_mutex_ and
  // loaded_ let exactly one of them load.
  std::lock_guard guard(init_mutex_);
  if (loaded_) return;
  // Marked loaded before the attempt. A failed load prints the escaped message and ends the
  // process with code 2, so there is no retry.
  loaded_ = true;
  if (auto st = persistor_->Load(*data_); !st) {
    std::cerr << EscapeControls(st.error().message()) << "\n";
    Exit(2);
  }
}

Status PluginConfigStore::Save() {
  // Called only from Set and Erase, while they hold lock_ exclusively.
  if (auto st = persistor_->Save(*data_); !st)
    return Fail(i18n::SdkTr("Unable to save plugin config: ") + st.error().message());
  return {};
}

Status PluginConfigStore::Set(const std::string& key, const json::Value& value) {
  std::unique_lock lock(lock_);
  Init();
  // The map changes before Save, so after a failed save later reads still see the new value.
  data_->values[key] = hostconfig::ToGeneric(value);
  return Save();
}

Status PluginConfigStore::Erase(const std::string& key) {
  std::unique_lock lock(lock_);
  Init();
  // Erasing a missing key still rewrites the file.
  data_->values.erase(key);
  return Save();
}

std::optional<json::Value> PluginConfigStore::Get(const std::string& key) {
  std::shared_lock lock(lock_);
  Init();
  auto it = data_->values.find(key);
  // A stored null is reported as missing, so Exists is false for it and the getters fall back.
  if (it == data_->values.end() || it->second.is_null()) return std::nullopt;
  return it->second;
}

bool PluginConfigStore::Exists(const std::string& key) { return Get(key).has_value(); }

json::Value PluginConfigStore::GetWithDefault(const std::string& key, const json::Value& fallback) {
  auto v = Get(key);
  return v ? *v : fallback;
}

Result<bool> PluginConfigStore::GetBool(const std::string& key) { return GetBoolWithDefault(key, false); }
Result<bool> PluginConfigStore::GetBoolWithDefault(const std::string& key, bool fallback) {
  return ConvertScalar(key, Get(key), fallback, "bool", ConvertToBool);
}

Result<double> PluginConfigStore::GetFloat(const std::string& key) { return GetFloatWithDefault(key, 0); }
Result<double> PluginConfigStore::GetFloatWithDefault(const std::string& key, double fallback) {
  return ConvertScalar(key, Get(key), fallback, "float", ConvertToFloat);
}

Result<std::int64_t> PluginConfigStore::GetInt(const std::string& key) { return GetIntWithDefault(key, 0); }
Result<std::int64_t> PluginConfigStore::GetIntWithDefault(const std::string& key, std::int64_t fallback) {
  return ConvertScalar(key, Get(key), fallback, "int", ConvertToInt);
}

Result<std::string> PluginConfigStore::GetString(const std::string& key) { return GetStringWithDefault(key, ""); }
Result<std::string> PluginConfigStore::GetStringWithDefault(const std::string& key, const std::string& fallback) {
  return ConvertScalar(key, Get(key), fallback, "string", ConvertToString);
}

Result<std::vector<double>> PluginConfigStore::GetFloatSlice(const std::string& key) {
  return ConvertList<double>(key, Get(key), "[]float64", ConvertToFloat);
}

Result<std::vector<std::int64_t>> PluginConfigStore::GetIntSlice(const std::string& key) {
  return ConvertList<std::int64_t>(key, Get(key), "[]int", ConvertToInt);
}

Result<std::vector<std::string>> PluginConfigStore::GetStringSlice(const std::string& key) {
  return ConvertList<std::string>(key, Get(key), "[]string", ConvertToString);
}

Result<std::vector<json::Value>> PluginConfigStore::GetSlice(const std::string& key) {
  // The identity converter never fails, so only a non-array value gives an error.
  return ConvertList<json::Value>(key, Get(key), "[]interface{}",
                                  [](const json::Value& v) { return std::optional<json::Value>(v); });
}

Result<StringMap> PluginConfigStore::GetStringMap(const std::string& key) {
  auto stored = Get(key);
  if (!stored) return StringMap{};
  if (!stored->is_object()) return Fail(InvalidType(key, "map[string]interface{}", *stored));
  StringMap out;
  // Members are copied without conversion; if the stored object repeats a key, the later member
  // wins.
  for (const auto& m : stored->members()) out[m.key] = m.value;
  return out;
}

Result<std::map<std::string, std::string>> PluginConfigStore::GetStringMapString(const std::string& key) {
  auto stored = Get(key);
  if (!stored) return std::map<std::string, std::string>{};
  if (!stored->is_object()) return Fail(InvalidType(key, "map[string]string", *stored));
  std::map<std::string, std::string> out;
  for (const auto& m : stored->members()) {
    auto text = ConvertToString(m.value);
    // A member that is null, an array or an object fails the whole map.
    if (!text) return Fail(InvalidType(key, "map[string]string", *stored));
    out[m.key] = *text;
  }
  return out;
}

std::unique_ptr<PluginConfigStore> NewPluginConfig(const std::string& plugin_dir) {
  // Nothing is read here; the file is loaded on the first operation.
  return std::make_unique<PluginConfigStore>(
      std::make_shared<hostconfig::DiskPersistor>(hostconfig::JoinPath({plugin_dir, "config.json"})));
}

}  // namespace pn::shell
