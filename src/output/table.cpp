// The table path: headers and cells read from the result's shape at run
// time, never from its record types.
#include <memory>
#include <string>
#include <vector>

#include "base/control_escape.h"
#include "output/numbers.h"
#include "output/printer.h"

namespace pn::output {
namespace {

using Cells = std::vector<std::string>;

// Fields and map keys named "url" (any letter case) never reach a table.
bool Filtered(std::string_view name) {
  if (name.size() != 3) return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  return lower(name[0]) == 'u' && lower(name[1]) == 'r' && lower(name[2]) == 'l';
}

std::string CellText(const Value& v);

Cells FieldCells(const Value& record) {
  Cells cells;
  const auto& fields = record.type()->fields;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!Filtered(fields[i].name)) cells.push_back(CellText(Unwrap(record.items()[i])));
  return cells;
}

Cells RecordHeader(const Type& type) {
  Cells header;
  for (const auto& field : type.fields)
    if (!Filtered(field.name)) header.push_back(field.name);
  return header;
}

Cells MapHeader(const Value& map) {
  Cells header;
  for (const auto& key : map.keys())
    if (!Filtered(key)) header.push_back(key);
  return header;
}

Cells MapCells(const Value& map) {
  Cells cells;
  for (std::size_t i = 0; i < map.keys().size(); ++i)
    if (!Filtered(map.keys()[i])) cells.push_back(CellText(Unwrap(map.items()[i])));
  return cells;
}

std::string Join(const Cells& cells, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += separator;
    out += cells[i];
  }
  return out;
}

std::string CellText(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool: return v.as_bool() ? "true" : "false";
    case Kind::Int64: return std::to_string(v.as_int());
    case Kind::Float32:
    case Kind::Float64: return FloatCell(v.as_float(), v.kind() == Kind::Float32);
    case Kind::Text: return v.text();
    case Kind::Map: return "<Nested Object>";
    case Kind::List:
    case Kind::Array: return v.items().empty() ? "-" : "<Array>";
    case Kind::Record: return Join(FieldCells(v), ", ");
    default: return "-";  // absent, other integer kinds, wrapped values
  }
}

// Cells of one element of a list of records or maps; an element of another
// shape gives its cell text.
Cells ElementCells(const Value& element) {
  const Value& v = Unwrap(element);
  if (v.kind() == Kind::Record) return FieldCells(v);
  if (v.kind() == Kind::Map) return MapCells(v);
  return {CellText(v)};
}

// Rows never hold more cells than the table has headers. Headers (map keys,
// the query) and cells come from outside: shown escaped.
void PrintTable(terminal::UI& ui, Cells headers, std::vector<Cells> rows) {
  for (auto& header : headers) header = EscapeControls(header);
  auto table = ui.Table(headers);
  for (auto& row : rows) {
    if (row.size() > headers.size()) row.resize(headers.size());
    for (auto& cell : row) cell = EscapeControls(cell);
    table->Add(row);
  }
  table->Print();
}

void ListTable(terminal::UI& ui, const Value& list, const std::string& segment) {
  if (list.items().empty()) {
    ui.Say("Nothing to show.");
    return;
  }
  const Type& element = *list.type()->element;
  Cells headers;
  std::vector<Cells> rows;
  if (element.kind == Kind::Map || element.kind == Kind::Record) {
    const Value& first = Unwrap(list.items().front());
    headers = first.kind() == Kind::Map ? MapHeader(first) : RecordHeader(element);
    for (const auto& item : list.items()) rows.push_back(ElementCells(item));
  } else {
    headers = {segment};
    for (const auto& item : list.items()) rows.push_back({CellText(Unwrap(item))});
  }
  PrintTable(ui, std::move(headers), std::move(rows));
}

// The one field of a record whose declared type is a list, if there is
// exactly one such field.
std::optional<std::size_t> SoleListField(const Type& record) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < record.fields.size(); ++i) {
    if (record.fields[i].type->kind != Kind::List) continue;
    if (found) return std::nullopt;
    found = i;
  }
  return found;
}

// One row per list element, each starting with the other fields' cells.
void ExplodedTable(terminal::UI& ui, const Value& record, std::size_t list_index, const std::string& segment) {
  const auto& fields = record.type()->fields;
  Cells headers, others;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i == list_index || Filtered(fields[i].name)) continue;
    headers.push_back(fields[i].name);
    others.push_back(CellText(Unwrap(record.items()[i])));
  }
  const Value& list = record.items()[list_index];
  const Type& element = *fields[list_index].type->element;
  if (element.kind == Kind::Record) {
    for (auto& name : RecordHeader(element)) headers.push_back(std::move(name));
  } else if (element.kind != Kind::Map) {
    headers.push_back(segment);
  }
  std::vector<Cells> rows;
  for (const auto& item : list.items()) {
    Cells row = others;
    Cells tail = element.kind == Kind::Record ? FieldCells(Unwrap(item)) : Cells{CellText(item)};
    row.insert(row.end(), tail.begin(), tail.end());
    rows.push_back(std::move(row));
  }
  if (list.items().empty()) rows.push_back(others);
  PrintTable(ui, std::move(headers), std::move(rows));
}

}  // namespace

std::string QuerySegment(std::string_view query) {
  auto dot = query.rfind('.');
  return std::string(dot == std::string_view::npos ? query : query.substr(dot + 1));
}

void DoTheTable(terminal::UI& ui, const Value& result, std::string_view query) {
  std::string segment = QuerySegment(query);
  const Value& v = Unwrap(result);
  switch (v.kind()) {
    case Kind::Absent: return ui.Say("Nothing to show.");
    case Kind::List:
    case Kind::Array: return ListTable(ui, v, segment);
    case Kind::Record:
      if (auto list = SoleListField(*v.type())) return ExplodedTable(ui, v, *list, segment);
      return PrintTable(ui, RecordHeader(*v.type()), {FieldCells(v)});
    case Kind::Map: return PrintTable(ui, MapHeader(v), {MapCells(v)});
    default: return PrintTable(ui, {segment}, {{CellText(v)}});
  }
}

}  // namespace pn::output
