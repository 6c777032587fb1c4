// YAML output and the JSON / YAML documents with an added "status" member.
#include <algorithm>

#include "base/json/write.h"
#include "output/members.h"
#include "output/numbers.h"
#include "output/printer.h"
#include "output/yaml.h"

namespace pn::output {
namespace {

// The document as a reader decoding it into generic maps sees it: object keys
// unique (the last wins) and sorted, numbers in their float form except
// integers, which keep their digits.
json::Value Generic(const json::Value& v) {
  if (v.is_number()) {
    if (v.text().find_first_of(".eE") == std::string::npos) return v;
    auto d = v.to_double();
    auto text = d ? FloatJson(*d, false) : Result<std::string>(v.text());
    return text ? json::Value::NumberText(*text) : v;
  }
  if (v.is_array()) {
    json::Array items;
    for (const auto& item : v.items()) items.push_back(Generic(item));
    return json::Value(std::move(items));
  }
  if (!v.is_object()) return v;
  json::Object members;
  for (const json::Member* m : UniqueMembers(v.members())) members.push_back({m->key, Generic(m->value)});
  return json::Value(std::move(members));
}

}  // namespace

Result<std::string> EncodeYaml(const Value& result) {
  PN_TRY(json::Value data, ToJson(result));
  return ToYaml(data);
}

json::Value WithStatus(const Value& result, std::string_view status) {
  json::Value doc = json::Value::EmptyObject();
  if (auto data = ToJson(result); data && data->is_object()) doc = Generic(*data);
  doc.set("status", json::Value(status));
  std::stable_sort(doc.members().begin(), doc.members().end(),
                   [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
  return doc;
}

void PrintResultWithStatus(std::ostream& out, const Value& result, std::string_view status, std::string_view format) {
  json::Value doc = WithStatus(result, status);
  if (format == "json") {
    out << json::Write(doc, {.indent = "  ", .escape_html = true, .sort_keys = false}) << '\n';
  } else {
    out << ToYaml(doc) << '\n';
  }
}

}  // namespace pn::output
