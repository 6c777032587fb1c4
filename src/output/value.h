#pragma once
// A command result as the printers see it: a value tree that keeps what the
// layout depends on besides the data itself: the declared kind of every
// value, record fields in declaration order, references (nullable fields)
// and dynamic values (JSON data, query results).
//
//   output::Value v = output::ToValue(response);   // any described record
//   utils.PrintOutput(v, format, "", "");
//
// Records come from the field descriptions of the push model (push/fields.h);
// data decoded from JSON becomes dynamic maps, lists, texts and 64-bit floats.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::output {

enum class Kind : std::uint8_t {
  Absent,     // no value
  Bool,       //
  Int64,      // 64-bit signed integer
  OtherInt,   // any other integer kind (other widths, unsigned)
  Float32,    //
  Float64,    //
  Text,       //
  List,       // ordered elements of a declared element type
  Array,      // fixed-size list
  Map,        // text keys, values of a declared type
  Record,     // named fields in declaration order
  Reference,  // refers to another value or to nothing
  Dynamic,    // kind known only at run time
};

struct Type;
using TypeRef = std::shared_ptr<const Type>;

struct FieldType {
  std::string name;      // declared name: table headers, field maps
  std::string json_key;  // member name in the JSON form
  TypeRef type;
  bool omit_empty = true;  // left out of the JSON form when empty
};

// Declared type. `element` is the element type of a list or array, the value
// type of a map and the target type of a reference.
struct Type {
  Kind kind = Kind::Absent;
  TypeRef element;
  std::vector<FieldType> fields;  // records only
  std::string name;               // records only

  static TypeRef Of(Kind kind, TypeRef element = nullptr);
};

class Value {
 public:
  Value() = default;  // absent

  static Value Bool(bool b);
  static Value Int64(std::int64_t i);
  static Value OtherInt(std::string decimal);
  static Value Float32(float f);
  static Value Float64(double d);
  static Value Text(std::string s);
  static Value List(TypeRef element, std::vector<Value> items);
  static Value Array(TypeRef element, std::vector<Value> items);
  static Value Map(TypeRef value_type, std::vector<std::pair<std::string, Value>> entries);
  // One value per field of `type`, in declaration order.
  static Value Record(TypeRef type, std::vector<Value> fields);
  // A reference to `target`, or to nothing when it is nullopt.
  static Value Reference(TypeRef target_type, std::optional<Value> target);
  static Value Dynamic(Value content);
  // JSON data as a dynamic value: objects become maps, arrays lists of
  // dynamic values, numbers 64-bit floats, null the absent value.
  static Value FromJson(const json::Value& data);

  Kind kind() const { return type_ ? type_->kind : Kind::Absent; }
  bool absent() const { return !type_; }
  const TypeRef& type() const { return type_; }

  bool as_bool() const { return bool_; }
  std::int64_t as_int() const { return int_; }
  double as_float() const { return float_; }
  // Text, or the decimal text of an OtherInt.
  const std::string& text() const { return text_; }
  // List and array elements, record fields, map values.
  const std::vector<Value>& items() const { return items_; }
  const std::vector<std::string>& keys() const { return keys_; }  // maps
  // Reference target or dynamic content; nullptr for a reference to nothing.
  const Value* target() const { return items_.empty() ? nullptr : &items_.front(); }
  // The JSON number of a dynamic float that came from JSON text, kept exactly.
  const std::optional<std::string>& number_text() const { return number_text_; }

 private:
  TypeRef type_;
  bool bool_ = false;
  std::int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
  std::optional<std::string> number_text_;
  std::vector<Value> items_;
  std::vector<std::string> keys_;
};

// Dynamic content repeatedly replaced by itself, then one reference followed;
// a reference to nothing gives the absent value.
const Value& Unwrap(const Value& value);

// The JSON form: records by JSON key in declaration order (empty members
// left out where the field says so), maps with keys sorted by byte value.
// Fails on a float that JSON cannot hold (NaN, infinities).
Result<json::Value> ToJson(const Value& value);

}  // namespace pn::output
