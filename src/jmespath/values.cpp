/*
 * Applies the query language's rules to JSON values: type names, truthiness, numeric and text
 * ordering, deep equality and an object's effective members. Equal builds on CompareNumbers and
 * Members, and CompareNumbers falls back to NumberOf when either side has no int64 form.
 */
#include "jmespath/values.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "jmespath/errors.h"

namespace pn::jmespath {

std::string_view TypeName(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "boolean";
    case json::Kind::Number: return "number";
    case json::Kind::String: return "string";
    case json::Kind::Array: return "array";
    case json::Kind::Object: return "object";
  }
  // Reached only for a kind outside the six listed cases.
  return "null";
}

bool IsTruthy(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null: return false;
    case json::Kind::Bool: return v.as_bool();
    // Every number is true, zero included.
    case json::Kind::Number: return true;
    case json::Kind::String: return !v.text().empty();
    case json::Kind::Array: return !v.items().empty();
    case json::Kind::Object: return !v.members().empty();
  }
  return false;
}

double NumberOf(const json::Value& v) {
  // When no double form exists, the number's own text is parsed instead.
  if (auto d = v.to_double()) return *d;
  // Out of the double range: strtod gives ±HUGE_VAL (or 0 for underflow).
  return std::strtod(v.text().c_str(), nullptr);
}

int CompareNumbers(const json::Value& a, const json::Value& b) {
  auto ia = a.to_int64(), ib = b.to_int64();
  // The exact path matters beyond 2^53: 9007199254740993 and 9007199254740992 differ here but are
  // equal as doubles.
  if (ia && ib) return *ia < *ib ? -1 : *ia > *ib ? 1 : 0;
  double da = NumberOf(a), db = NumberOf(b);
  return da < db ? -1 : da > db ? 1 : 0;
}

int CompareSortable(const json::Value& a, const json::Value& b) {
  // Only a's type is checked, so callers must pass two numbers or two strings.
  if (a.is_number()) return CompareNumbers(a, b);
  // Byte order of UTF-8 text is code point order.
  return a.text().compare(b.text()) < 0 ? -1 : a.text() == b.text() ? 0 : 1;
}

std::vector<const json::Member*> Members(const json::Value& object) {
  std::vector<const json::Member*> out;
  std::unordered_map<std::string_view, std::size_t> seen;
  for (const json::Member& m : object.members()) {
    // seen maps each key to its slot in out, and a repeat replaces the pointer in that slot:
    // {"a":1,"b":2,"a":3} gives a:3, b:2. The pointers and keys refer into object, which must
    // outlive the result unchanged.
    auto [it, fresh] = seen.emplace(m.key, out.size());
    if (fresh) {
      out.push_back(&m);
    } else {
      out[it->second] = &m;
    }
  }
  return out;
}

bool Equal(const json::Value& a, const json::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::Kind::Null: return true;
    case json::Kind::Bool: return a.as_bool() == b.as_bool();
    case json::Kind::Number: return CompareNumbers(a, b) == 0;
    case json::Kind::String: return a.text() == b.text();
    case json::Kind::Array: {
      if (a.items().size() != b.items().size()) return false;
      for (std::size_t i = 0; i < a.items().size(); ++i)
        if (!Equal(a.items()[i], b.items()[i])) return false;
      return true;
    }
    case json::Kind::Object: {
      auto ma = Members(a), mb = Members(b);
      // Effective member counts are compared first, then each member of a is looked up in b, so
      // member order does not matter.
      if (ma.size() != mb.size()) return false;
      for (const json::Member* m : ma) {
        const json::Value* other = b.find(m->key);
        if (!other || !Equal(m->value, *other)) return false;
      }
      return true;
    }
  }
  return false;
}

Result<json::Value> MakeNumber(double v) {
  // NaN and both infinities are refused.
  if (!std::isfinite(v)) return QueryFail(ErrorKind::InvalidValue, "number out of range: the result has no JSON form");
  return json::Value(v);
}

}  // namespace pn::jmespath
