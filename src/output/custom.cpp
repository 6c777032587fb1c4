// PrintCustom: the listing of one stored message and its delivery status.
#include "output/custom.h"

#include <initializer_list>
#include <sstream>
#include <string_view>

#include "base/control_escape.h"
#include "output/printer.h"
#include "terminal/table.h"

namespace pn::output {
namespace {

using SectionPrinter = void (*)(std::ostream&, const Value&);

// `field` must match the record's declared field name byte for byte; `label` is only what is
// printed.
struct Row {
  std::string_view label;
  std::string_view field;
  SectionPrinter nested = nullptr;  // records: the printer of their section
};

// Integers print as decimals. Lists and arrays are joined with commas and no spaces, each item
// unwrapped and converted recursively, for example "ios,android". Every other kind prints as "-".
std::string ValueText(const Value& v) {
  switch (v.kind()) {
    case Kind::Text: return v.text();
    case Kind::Int64: return std::to_string(v.as_int());
    case Kind::Bool: return v.as_bool() ? "true" : "false";
    case Kind::List:
    case Kind::Array: {
      std::string out;
      for (std::size_t i = 0; i < v.items().size(); ++i) {
        if (i > 0) out += ',';
        out += ValueText(Unwrap(v.items()[i]));
      }
      return out;
    }
    default: return "-";
  }
}

// Renders a section into a string so a nested table becomes one cell of the enclosing table.
std::string SectionText(SectionPrinter printer, const Value& record) {
  std::ostringstream buffer;
  printer(buffer, record);
  return buffer.str();
}

// A two-column table of the present rows. In the target section a list
// counts as present only when it has elements.
void PrintSection(std::ostream& out, const Value& record, std::initializer_list<Row> rows,
                  bool skip_empty_lists = false) {
  // A value that is not a record gives an empty map, so only an empty table is printed.
  FieldMap fields = getValuesFromStructInstance(record);
  auto table = terminal::NewTable(out, {"", ""});
  // Rows appear in the order of `rows`, not in the record's declared order.
  for (const Row& row : rows) {
    auto it = fields.find(row.field);
    // Missing or absent fields leave no row.
    if (it == fields.end() || it->second.absent()) continue;
    const Value& v = it->second;
    // Any value with no items is skipped here, so an empty DeviceIds list leaves no row.
    if (skip_empty_lists && v.items().empty()) continue;
    // Values come from the service: shown escaped. A nested section is
    // already escaped and holds the table's own colours.
    std::string text =
        row.nested && v.kind() == Kind::Record ? SectionText(row.nested, v) : EscapeControls(ValueText(v));
    table->Add({std::string(row.label) + ":", text});
  }
  table->Print();
}

}  // namespace

// Pairs each declared field name with the item at the same index, unwrapped. emplace keeps the
// first of any repeated name.
FieldMap getValuesFromStructInstance(const Value& record) {
  FieldMap fields;
  const Value& v = Unwrap(record);
  if (v.kind() != Kind::Record) return fields;
  const auto& declared = v.type()->fields;
  for (std::size_t i = 0; i < declared.size(); ++i) fields.emplace(declared[i].name, Unwrap(v.items()[i]));
  return fields;
}

FieldMap getMessageMap(const Value& result) { return getValuesFromStructInstance(result); }

void printMessageField(std::ostream& out, const Value& message) {
  PrintSection(out, message, {{"Alert", "Alert"}, {"URL", "URL"}});
}

void printSettingsField(std::ostream& out, const Value& settings) {
  // Each platform row prints as a nested section; FirefoxWeb and ChromeWeb share one printer.
  PrintSection(out, settings,
               {{"Apns", "Apns", printApnsSetting},
                {"Gcm", "Gcm", printGcmSetting},
                {"FirefoxWeb", "FirefoxWeb", printChromeFirefoxWebSetting},
                {"ChromeWeb", "ChromeWeb", printChromeFirefoxWebSetting},
                {"SafariWeb", "SafariWeb", printSafariWebSetting},
                {"ChromeAppExt", "ChromeAppExt", printChromeAppExtSetting}});
}

void printApnsSetting(std::ostream& out, const Value& apns) {
  // Some labels differ from their fields in case, for example "AttachmentUrl" against
  // "AttachmentURL"; the lookup uses the second.
  PrintSection(out, apns,
               {{"Badge", "Badge"},
                {"InteractiveCategory", "InteractiveCategory"},
                {"Category", "Category"},
                {"IosActionKey", "IosActionKey"},
                {"Sound", "Sound"},
                {"TitleLocKey", "TitleLocKey"},
                {"LaunchImage", "LaunchImage"},
                {"TitleLocArgs", "TitleLocArgs"},
                {"LocArgs", "LocArgs"},
                {"Title", "Title"},
                {"Subtitle", "Subtitle"},
                {"AttachmentUrl", "AttachmentURL"},
                {"Type", "Type"},
                {"ApnsCollapseId", "ApnsCollapseID"},
                {"ApnsThreadId", "ApnsThreadID"},
                {"ApnsGroupSummaryArg", "ApnsGroupSummaryArg"},
                {"ApnsGroupSummaryArgCount", "ApnsGroupSummaryArgCount"}});
}

void printGcmSetting(std::ostream& out, const Value& gcm) {
  // Lights and Style are records and print as sections nested within this one.
  PrintSection(out, gcm,
               {{"CollapseKey", "CollapseKey"},
                {"InteractiveCategory", "InteractiveCategory"},
                {"Icon", "Icon"},
                {"DelayWhileIdle", "DelayWhileIdle"},
                {"Sync", "Sync"},
                {"Visibility", "Visibility"},
                {"Redact", "Redact"},
                {"ChannelId", "ChannelID"},
                {"Priority", "Priority"},
                {"Sound", "Sound"},
                {"TimeToLive", "TimeToLive"},
                {"Lights", "Lights", printLights},
                {"AndroidTitle", "AndroidTitle"},
                {"GroupId", "GroupID"},
                {"Style", "Style", printStyle},
                {"Type", "Type"}});
}

void printLights(std::ostream& out, const Value& lights) {
  PrintSection(out, lights, {{"LedArgb", "LedArgb"}, {"LedOnMs", "LedOnMs"}, {"LedOffMs", "LedOffMs"}});
}

void printStyle(std::ostream& out, const Value& style) {
  PrintSection(out, style,
               {{"Type", "Type"}, {"Title", "Title"}, {"URL", "URL"}, {"Text", "Text"}, {"Lines", "Lines"}});
}

void printChromeFirefoxWebSetting(std::ostream& out, const Value& web) {
  PrintSection(out, web, {{"Title", "Title"}, {"IconUrl", "IconURL"}, {"TimeToLive", "TimeToLive"}});
}

void printSafariWebSetting(std::ostream& out, const Value& safari) {
  PrintSection(out, safari, {{"Title", "Title"}, {"UrlArgs", "UrlArgs"}, {"Action", "Action"}});
}

void printChromeAppExtSetting(std::ostream& out, const Value& app_ext) {
  PrintSection(out, app_ext,
               {{"CollapseKey", "CollapseKey"},
                {"DelayWhileIdle", "DelayWhileIdle"},
                {"Title", "Title"},
                {"IconUrl", "IconURL"},
                {"TimeToLive", "TimeToLive"}});
}

// The final `true` turns on the empty-list skip, so an empty list leaves no row.
void printTargetField(std::ostream& out, const Value& target) {
  PrintSection(
      out, target,
      {{"DeviceIds", "DeviceIds"}, {"UserIds", "UserIds"}, {"Platforms", "Platforms"}, {"TagNames", "TagNames"}}, true);
}

// Message, Settings and Target print as nested sections and MessageID as escaped text. The Status
// row is always added, even when every field is absent.
void PrintCustom(terminal::UI& ui, const Value& result, std::string_view status) {
  ui.Writer() << "\n\n";
  FieldMap fields = getMessageMap(result);
  auto present = [&](std::string_view name) -> const Value* {
    auto it = fields.find(name);
    return it == fields.end() || it->second.absent() ? nullptr : &it->second;
  };
  auto table = ui.Table({"", ""});
  if (const Value* v = present("Message")) table->Add({"Message:", SectionText(printMessageField, *v)});
  if (const Value* v = present("Settings")) table->Add({"Settings:", SectionText(printSettingsField, *v)});
  if (const Value* v = present("Target")) table->Add({"Target:", SectionText(printTargetField, *v)});
  if (const Value* v = present("MessageID")) table->Add({"MessageId:", EscapeControls(ValueText(*v))});
  table->Add({"Status:", EscapeControls(status)});
  table->Print();
}

}  // namespace pn::output
