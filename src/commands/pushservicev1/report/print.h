#pragma once
// The report: as tables (messages per status, then the messages whose
// status carries errors or could not be fetched), or as one JSON or YAML
// document whose messages, in input order, are written as they come.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "commands/pushservicev1/report/ids.h"
#include "commands/pushservicev1/report/statuses.h"
#include "output/utilities.h"

namespace pn::commands::pushservicev1::report {

inline constexpr std::size_t kErrorRowsShown = 50;

// The tables, through the utilities.
Status PrintTables(output::Utilities& utils, const IdList& ids, const Statuses& statuses);

// The document in "json" or "yaml" (lower case), written to `out`: the head
// at once, then each message once `ready(i)` says it is there (false: not
// fetched), then the counts.
class DocumentWriter {
 public:
  DocumentWriter(std::ostream& out, std::string format, const IdList& ids, const Statuses& statuses)
      : out_(out), format_(std::move(format)), ids_(ids), statuses_(statuses) {}
  void Head();
  void Message(std::size_t i);
  void Tail();

 private:
  std::ostream& out_;
  std::string format_;
  const IdList& ids_;
  const Statuses& statuses_;
  bool any_ = false;
};

// One message as the document holds it.
json::Value MessageEntry(const IdList& ids, const Statuses& statuses, std::size_t i);
// The whole document, for --query.
json::Value Document(const IdList& ids, const Statuses& statuses);

// The statuses, highest count first, ties by name.
std::vector<std::pair<std::string, std::size_t>> ByCount(const Statuses& statuses);

}  // namespace pn::commands::pushservicev1::report
