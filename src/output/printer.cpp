// PrintOutput: query, then JSON, YAML or the table.
#include "output/printer.h"

#include "base/json/write.h"
#include "base/strings.h"
#include "jmespath/jmespath.h"
#include "output/utilities.h"

namespace pn::output {

Status CheckQuery(std::string_view query) {
  if (query.empty()) return {};
  PN_TRY(auto compiled, jmespath::Compile(query));
  (void)compiled;
  return {};
}

Result<std::string> EncodeJson(const Value& result) {
  PN_TRY(json::Value data, ToJson(result));
  return json::Write(data, {.indent = "  ", .escape_html = true, .sort_keys = false});
}

namespace {

// The query runs against the document that JSON output would print: the
// result itself, or the result with its "status" member when there is one.
Result<Value> Narrow(const Value& result, std::string_view query, std::string_view status) {
  PN_TRY(json::Value data, status.empty() ? ToJson(result) : Result<json::Value>(WithStatus(result, status)));
  PN_TRY(json::Value found, jmespath::Search(query, data));
  return Value::FromJson(found);
}

// `text` with every line after the first moved `indent` down: an element's
// own form nested one level, as the writers nest it. An empty line (inside
// a YAML block of text) stays empty, as they leave it.
void WriteIndented(std::ostream& out, std::string_view text, std::string_view indent) {
  for (std::size_t nl; (nl = text.find('\n')) != std::string_view::npos;) {
    out << text.substr(0, nl + 1);
    text.remove_prefix(nl + 1);
    if (!text.empty() && text.front() != '\n') out << indent;
  }
  out << text;
}

}  // namespace

Status Utils::PrintOutput(const Value& result, std::string_view format, std::string_view query,
                          std::string_view status) {
  Value narrowed;
  const Value* value = &result;
  if (!query.empty()) {
    auto found = Narrow(result, query, status);
    if (!found) return Fail(found.error());
    narrowed = std::move(*found);
    value = &narrowed;
    status = {};  // already in the document the query saw
  }
  std::string lower = AsciiLower(format);
  if (lower == "json" || lower == "yaml") {
    auto text = lower == "json" ? EncodeJson(*value) : EncodeYaml(*value);
    if (!text) return Fail(text.error());
    if (status.empty()) {
      ui_->Writer() << *text << '\n';
    } else {
      PrintResultWithStatus(ui_->Writer(), *value, status, lower);
    }
    return {};
  }
  DoTheTable(*ui_, *value, query);
  return {};
}

Status Utils::PrintEach(std::string_view format, std::size_t count, const std::function<Value(std::size_t)>& element) {
  // The writers nest a list's elements two blanks down: JSON as "[", one
  // element per line and "]"; YAML as "- " before each element.
  bool json = AsciiLower(format) == "json";
  std::ostream& out = ui_->Writer();
  if (json) out << "[\n";
  for (std::size_t i = 0; i < count; ++i) {
    Value value = element(i);
    auto text = json ? EncodeJson(value) : EncodeYaml(value);
    if (!text) return Fail(text.error());
    out << (json ? "  " : "- ");
    WriteIndented(out, *text, "  ");
    if (json) out << (i + 1 < count ? ",\n" : "\n");
  }
  out << (json ? "]\n" : "\n");
  return {};
}

}  // namespace pn::output
