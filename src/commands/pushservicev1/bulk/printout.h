#pragma once
// The answers of a campaign printed in input order while it runs: a JSON
// array or YAML list written one element at a time, or, for the table, each
// accepted message's ID put aside in an unnamed scratch file (the widths
// of the columns are known only at the end). A query needs the whole list:
// its answers are kept as compact JSON.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "push/models.h"

namespace pn::commands::pushservicev1::bulk {

enum class PrintMode { kTable, kJson, kYaml, kQuery };

// What is kept of one accepted message's answer for `mode`: its ID, its
// printed element, or its compact JSON. Made in the sending threads.
Result<std::string> AnswerText(PrintMode mode, const ::pn::pushservicev1::MessageResponseModel& answer);

class AnswerPrinter {
 public:
  AnswerPrinter(PrintMode mode, std::ostream& out);
  ~AnswerPrinter();
  AnswerPrinter(const AnswerPrinter&) = delete;
  AnswerPrinter& operator=(const AnswerPrinter&) = delete;

  // The next accepted answer in input order, as AnswerText made it. When
  // the table's scratch file cannot be written, the rows so far are printed
  // at once with the widths known so far, and the later ones as they come:
  // an accepted message is never left unsaid.
  Status Add(std::string_view text);
  // Why the table is printed as it comes, if it is.
  const std::optional<Error>& scratch_error() const { return scratch_error_; }
  std::uint64_t count() const { return count_; }

  // Closes the list written so far (JSON, YAML); true when one was begun.
  bool EndDocument();
  // The table of IDs put aside: MessageID and Status ("Accepted").
  Status PrintTable();
  // The answers kept for a query, as compact JSON.
  const std::vector<std::string>& kept() const { return kept_; }

 private:
  PrintMode mode_;
  std::ostream& out_;
  std::uint64_t count_ = 0;
  int spool_ = -1;
  std::uint64_t spooled_ = 0;  // bytes the scratch file holds for sure
  std::string pending_;        // spooled bytes not yet written
  std::size_t id_width_ = 0;
  std::vector<std::string> kept_;
  std::optional<Error> scratch_error_;

  Status Spool(std::string_view text);
  Status Flush();
  // Prints the rows put aside so far, then every next one as it comes.
  void PrintAsTheyCome(Error why);
  // Prints the header and the rows spooled and pending.
  Status WriteRows();
};

}  // namespace pn::commands::pushservicev1::bulk
