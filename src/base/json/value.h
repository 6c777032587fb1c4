#pragma once
// A JSON value that keeps what the program must not lose: object members in
// document order (duplicates included) and numbers as their exact source text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pn::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

class Value;
struct Member;
using Array = std::vector<Value>;
using Object = std::vector<Member>;

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::Bool), bool_(b) {}
  Value(int v) : Value(static_cast<std::int64_t>(v)) {}
  Value(std::int64_t v) : kind_(Kind::Number), text_(std::to_string(v)) {}
  Value(std::uint64_t v) : kind_(Kind::Number), text_(std::to_string(v)) {}
  Value(double v);
  Value(std::string s) : kind_(Kind::String), text_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::String), text_(s) {}
  Value(const char* s) : kind_(Kind::String), text_(s) {}
  Value(Array items) : kind_(Kind::Array), items_(std::move(items)) {}
  Value(Object members) : kind_(Kind::Object), members_(std::move(members)) {}

  // A number from its JSON text, kept exactly (the caller vouches for it).
  static Value NumberText(std::string text);
  static Value EmptyArray() { return Value(Array{}); }
  static Value EmptyObject() { return Value(Object{}); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::Number; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }

  bool as_bool() const { return bool_; }
  // The text of a string, or the exact source text of a number.
  const std::string& text() const { return text_; }
  const Array& items() const { return items_; }
  Array& items() { return items_; }
  const Object& members() const { return members_; }
  Object& members() { return members_; }

  // Numbers: the value when the text fits the type exactly (no fraction for
  // integers, no overflow), else nullopt. Also nullopt for non-numbers.
  std::optional<std::int64_t> to_int64() const;
  std::optional<std::uint64_t> to_uint64() const;
  std::optional<double> to_double() const;

  // Objects: the last member named `key` (exact match), or nullptr. The last
  // one wins, as when decoding into a record.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Replaces the member named `key` or appends it.
  void set(std::string_view key, Value value);

  friend bool operator==(const Value& a, const Value& b);

 private:
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  std::string text_;
  Array items_;
  Object members_;
};

struct Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

// Shortest text that reads back as `v`, in the JSON form of the platform:
// plain decimal unless the exponent is below -6 or at least 21.
std::string FormatNumber(double v);

// Name of a kind for messages: "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind kind);

}  // namespace pn::json
