#pragma once
// The result printers behind Utils::PrintOutput and Utils::PrintCustom.
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "output/value.h"
#include "terminal/ui.h"

namespace pn::output {

// The result as an aligned table built from its shape: a list of records
// or maps gives one row per element, a record with exactly one list field one
// row per list element, a record or map one row, anything else one cell.
void DoTheTable(terminal::UI& ui, const Value& result, std::string_view query);

// The compile error of a JMESPath query, if any; the empty query is none.
Status CheckQuery(std::string_view query);

// The JSON (two-blank indent, declared member order for records) or YAML
// (block style, sorted keys, ending with a line break) text of a result.
Result<std::string> EncodeJson(const Value& result);
Result<std::string> EncodeYaml(const Value& result);

// The result's JSON form with a "status" member and sorted keys, as a reader
// decoding it into generic maps sees it; a result that is not an object
// gives a document holding only the status.
json::Value WithStatus(const Value& result, std::string_view status);

// The result with a "status" member, as JSON or YAML ("json", "yaml") with
// sorted keys, and a line break, written to `out`. A result that is not an
// object gives a document holding only the status.
void PrintResultWithStatus(std::ostream& out, const Value& result, std::string_view status, std::string_view format);

// The field-by-field listing of a stored message and its delivery status.
void PrintCustom(terminal::UI& ui, const Value& result, std::string_view status);

// The last "."-separated segment of a query; the header of one-column tables.
std::string QuerySegment(std::string_view query);

}  // namespace pn::output
