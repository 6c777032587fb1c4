// The JSON form of a printable value.
#include <string>

#include "output/numbers.h"
#include "output/value.h"

namespace pn::output {
namespace {

// "-12" counts as an integer; "1.5" and "1e3" do not.
bool IsIntegerText(const std::string& text) { return !text.empty() && text.find_first_of(".eE") == std::string::npos; }

// A number that came from JSON text: integers keep their exact digits, other
// numbers take the float form; one beyond the float range keeps its text.
json::Value DynamicNumber(const Value& v) {
  // Integer text is kept verbatim. Otherwise the float value is formatted, and if formatting fails
  // the received text is kept.
  if (IsIntegerText(*v.number_text())) return json::Value::NumberText(*v.number_text());
  auto text = FloatJson(v.as_float(), false);
  return json::Value::NumberText(text ? *text : *v.number_text());
}

// Left out of a record's JSON form when the field is marked omit-empty.
bool IsEmpty(const Value& v) {
  // OtherInt is compared as text, so only exactly "0" counts as empty. Records never count as
  // empty. A Dynamic value counts as empty when it has no target or its target is absent.
  switch (v.kind()) {
    case Kind::Absent: return true;
    case Kind::Bool: return !v.as_bool();
    case Kind::Int64: return v.as_int() == 0;
    case Kind::OtherInt: return v.text() == "0";
    case Kind::Float32:
    case Kind::Float64: return v.as_float() == 0;
    case Kind::Text: return v.text().empty();
    case Kind::List:
    case Kind::Map: return v.items().empty();
    case Kind::Array: return v.items().empty();
    case Kind::Record: return false;
    case Kind::Reference: return v.target() == nullptr;
    case Kind::Dynamic: return v.target() == nullptr || v.target()->absent();
  }
  return false;
}

}  // namespace

// Records write their fields under json_key, leaving out omit-empty fields whose value is empty.
// Maps pair keys and items by index, keeping their order. A failure in any nested item fails the
// whole conversion.
Result<json::Value> ToJson(const Value& v) {
  switch (v.kind()) {
    case Kind::Absent: return json::Value();
    case Kind::Bool: return json::Value(v.as_bool());
    case Kind::Int64: return json::Value(v.as_int());
    case Kind::OtherInt: return json::Value::NumberText(v.text());
    case Kind::Float32:
    case Kind::Float64: {
      // A float read from JSON text keeps that text; otherwise it is formatted as Float32 or
      // Float64, and a formatting failure is returned.
      if (v.number_text()) return DynamicNumber(v);
      PN_TRY(std::string text, FloatJson(v.as_float(), v.kind() == Kind::Float32));
      return json::Value::NumberText(std::move(text));
    }
    case Kind::Text: return json::Value(v.text());
    case Kind::List:
    case Kind::Array: {
      json::Array items;
      items.reserve(v.items().size());
      for (const auto& item : v.items()) {
        PN_TRY(json::Value j, ToJson(item));
        items.push_back(std::move(j));
      }
      return json::Value(std::move(items));
    }
    case Kind::Map: {
      json::Object members;
      for (std::size_t i = 0; i < v.items().size(); ++i) {
        PN_TRY(json::Value j, ToJson(v.items()[i]));
        members.push_back(json::Member{v.keys()[i], std::move(j)});
      }
      return json::Value(std::move(members));
    }
    case Kind::Record: {
      json::Object members;
      const auto& fields = v.type()->fields;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].omit_empty && IsEmpty(v.items()[i])) continue;
        PN_TRY(json::Value j, ToJson(v.items()[i]));
        members.push_back(json::Member{fields[i].json_key, std::move(j)});
      }
      return json::Value(std::move(members));
    }
    case Kind::Reference:
    // A missing target gives a default json::Value, the same as an absent value.
    case Kind::Dynamic: return v.target() ? ToJson(*v.target()) : json::Value();
  }
  return json::Value();
}

}  // namespace pn::output
