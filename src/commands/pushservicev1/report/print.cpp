/*
 * Renders a report from the IDs and their recorded statuses. MessageEntry builds one message's
 * JSON: its status and errors, or a null status with the failure. Document builds the whole report
 * at once. DocumentWriter writes the same shape piece by piece as JSON or YAML, and must be called
 * as Head, then Message once per entry, then Tail. PrintTables instead prints a table of counts
 * per status, then a capped table of the messages that have errors or no status.
 */
#include "commands/pushservicev1/report/print.h"

#include <algorithm>

#include "base/json/write.h"
#include "i18n/i18n.h"
#include "output/to_value.h"
#include "output/yaml.h"
#include "push/fields.h"

namespace pn::commands::pushservicev1::report {
namespace {

// This is a table row; the count is held as text for the output layer.
struct StatusCount {
  std::string Status;
  std::string Messages;
  static constexpr std::string_view kTypeName = "pushservicev1.StatusCount";
  static constexpr auto Fields() {
    using ::pn::pushservicev1::Field;
    using ::pn::pushservicev1::Presence;
    return std::tuple{Field{"Status", "Status", &StatusCount::Status, Presence::Always},
                      Field{"Messages", "Messages", &StatusCount::Messages, Presence::Always}};
  }
};

struct ErrorRow {
  std::string MessageID;
  std::string Status;
  std::string Errors;
  static constexpr std::string_view kTypeName = "pushservicev1.ErrorRow";
  static constexpr auto Fields() {
    using ::pn::pushservicev1::Field;
    using ::pn::pushservicev1::Presence;
    return std::tuple{Field{"MessageID", "MessageID", &ErrorRow::MessageID, Presence::Always},
                      Field{"Status", "Status", &ErrorRow::Status, Presence::Always},
                      Field{"Errors", "Errors", &ErrorRow::Errors, Presence::Always}};
  }
};

// This is the text for a message that has neither a status nor a failure, because the run stopped
// before it was asked.
std::string NotFetched() { return i18n::Tr("not fetched: the run ended first"); }

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  // For example, {"a", "b"} gives "a; b", and an empty list gives "".
  for (const auto& item : items) out += (out.empty() ? "" : "; ") + item;
  return out;
}

// `text` with `prefix` before each line, the first taking `first` instead.
std::string Indented(std::string_view text, std::string_view first, std::string_view prefix) {
  std::string out;
  bool start = true;
  for (char c : text) {
    if (start) out += out.empty() ? first : prefix;
    out += c;
    start = c == '\n';
  }
  return out;
}

json::Value Counts(const Statuses& statuses) {
  json::Value counts = json::Value::EmptyObject();
  for (const auto& [name, n] : ByCount(statuses)) counts.set(name, static_cast<std::int64_t>(n));
  return counts;
}

}  // namespace

std::vector<std::pair<std::string, std::size_t>> ByCount(const Statuses& statuses) {
  auto counts = statuses.Counts();
  std::vector<std::pair<std::string, std::size_t>> out(counts.begin(), counts.end());
  // Statuses are sorted by count, highest first, and the stable sort keeps the order of Counts
  // among equal counts.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

json::Value MessageEntry(const IdList& ids, const Statuses& statuses, std::size_t i) {
  json::Value entry = json::Value::EmptyObject();
  entry.set("messageId", std::string(ids[i]));
  // A message with a status gets its errors list. Otherwise status is null and "error" holds the
  // failure, or the not-fetched text when none was recorded.
  if (auto status = statuses.StatusOf(i)) {
    entry.set("status", *status);
    json::Array errors;
    for (auto& e : statuses.ErrorsOf(i)) errors.push_back(json::Value(e));
    entry.set("errors", json::Value(std::move(errors)));
  } else {
    std::string failure = statuses.FailureOf(i);
    entry.set("status", json::Value());
    entry.set("error", failure.empty() ? NotFetched() : failure);
  }
  return entry;
}

json::Value Document(const IdList& ids, const Statuses& statuses) {
  json::Value doc = json::Value::EmptyObject();
  doc.set("total", static_cast<std::int64_t>(ids.size()));
  json::Array messages;
  for (std::size_t i = 0; i < ids.size(); ++i) messages.push_back(MessageEntry(ids, statuses, i));
  doc.set("messages", json::Value(std::move(messages)));
  doc.set("statuses", Counts(statuses));
  return doc;
}

void DocumentWriter::Head() {
  // The JSON head opens the object and the messages array, which Tail closes.
  if (format_ == "json") out_ << "{\n  \"total\": " << ids_.size() << ",\n  \"messages\": [";
  // YAML writes an empty list inline, so the document stays valid with no messages.
  if (format_ == "yaml") out_ << "messages:" << (ids_.size() == 0 ? " []\n" : "\n");
  out_.flush();
}

void DocumentWriter::Message(std::size_t i) {
  json::Value entry = MessageEntry(ids_, statuses_, i);
  if (format_ == "json") {
    // Only entries after the first are preceded by a comma. Each entry is indented four spaces to
    // sit inside the array.
    out_ << (any_ ? ",\n" : "\n") << Indented(json::Write(entry, {.indent = "  "}), "    ", "    ");
  } else {
    out_ << Indented(output::ToYaml(entry), "- ", "  ");
  }
  any_ = true;
  out_.flush();
}

void DocumentWriter::Tail() {
  json::Value counts = Counts(statuses_);
  if (format_ == "json") {
    std::string text = json::Write(counts, {.indent = "  "});
    // With no messages, the bracket closes right after the opening one, giving "[]".
    out_ << (any_ ? "\n  ],\n" : "],\n") << "  \"statuses\": " << Indented(text, "", "  ") << "\n}\n";
  } else {
    json::Value rest = json::Value::EmptyObject();
    rest.set("statuses", std::move(counts));
    rest.set("total", static_cast<std::int64_t>(ids_.size()));
    out_ << output::ToYaml(rest);
  }
  out_.flush();
}

Status PrintTables(output::Utilities& utils, const IdList& ids, const Statuses& statuses) {
  std::vector<StatusCount> counts;
  for (const auto& [name, n] : ByCount(statuses)) counts.push_back({name, std::to_string(n)});
  if (!counts.empty()) PN_CHECK(utils.PrintOutput(output::ToValue(counts), "table", "", ""));
  std::vector<ErrorRow> rows;
  std::size_t more = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto status = statuses.StatusOf(i);
    auto errors = status ? statuses.ErrorsOf(i) : std::vector<std::string>{};
    // Only messages with no problems are skipped. Rows cover statuses with errors, failures, and
    // messages never fetched.
    if (status && errors.empty()) continue;
    // Past kErrorRowsShown rows, the rest are only counted and reported in one closing line.
    if (rows.size() == kErrorRowsShown) {
      ++more;
      continue;
    }
    std::string failure = statuses.FailureOf(i);
    rows.push_back({std::string(ids[i]), status ? *status : "-",
                    status ? Joined(errors) : (failure.empty() ? NotFetched() : failure)});
  }
  if (rows.empty()) return {};
  // A blank line separates the error table from the counts table.
  utils.Say("");
  PN_CHECK(utils.PrintOutput(output::ToValue(rows), "table", "", ""));
  if (more > 0) utils.Say(i18n::Tr("and {{.Count}} more", {{"Count", std::to_string(more)}}));
  return {};
}

}  // namespace pn::commands::pushservicev1::report
