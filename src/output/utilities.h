#pragma once
// The output and error helpers through which the commands print and fail.
// `Utils` is the one implementation, a thin layer over the terminal UI; its
// HandleError is the single exit path for command failures, called by a
// command's action on the main thread once its runner returned the error.
#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "output/value.h"
#include "terminal/ui.h"

namespace pn::output {

class Utilities {
 public:
  virtual ~Utilities() = default;

  // Says "..." unless the format, in lower case, is "json". No command calls
  // it; kept as part of the utilities' documented surface (utilities_test).
  virtual void ConfirmRunningCommand(std::string_view format) = 0;
  // No error: returns. Otherwise "FAILED", the error text literally and an
  // empty line on the error stream, then pn::Exit(1); it does not return.
  virtual void HandleError(const std::optional<Error>& err) = 0;
  // "OK" in the success colour.
  virtual void Ok() = 0;
  // The field-by-field listing of a stored message and its delivery status.
  virtual void PrintCustom(const Value& result, std::string_view status) = 0;
  // The result as JSON, YAML or a table, narrowed by a JMESPath query when
  // the query is not empty. A non-empty status is added to JSON and YAML.
  // A query or encoding failure is returned, with nothing printed: the
  // caller says what was done before it and fails through its action.
  virtual Status PrintOutput(const Value& result, std::string_view format, std::string_view query,
                             std::string_view status) = 0;
  // A list of `count` elements (at least one) as JSON or YAML, exactly as
  // PrintOutput prints the whole list with no query and no status, made
  // and written one element at a time: a long list is never held whole as
  // a document or a text. An element that cannot be encoded is returned
  // as the failure, the list left unfinished.
  virtual Status PrintEach(std::string_view format, std::size_t count,
                           const std::function<Value(std::size_t)>& element) = 0;
  // True when the input names a file: not empty and starting with "@".
  virtual bool ReadAsFile(std::string_view input) = 0;
  // The message, literally, and a line break.
  virtual void Say(std::string_view message) = 0;
  // A progress line: said, or written to the error stream when the format
  // is a document (json, yaml) so that standard output holds it alone.
  virtual void Progress(std::string_view message, std::string_view format) = 0;
  // Copies the whole stream into the file (created or emptied). A null
  // stream leaves the file empty and returns an error. No command calls it;
  // kept as part of the utilities' documented surface (utilities_test).
  virtual Status WriteFile(std::istream* stream, const std::string& file_name) = 0;

  // Convenience for Status results: HandleError with the error, if any.
  void HandleError(const Status& status) {
    if (!status) HandleError(std::optional<Error>(status.error()));
  }
};

class Utils : public Utilities {
 public:
  explicit Utils(std::unique_ptr<terminal::UI> ui) : ui_(std::move(ui)) {}

  using Utilities::HandleError;
  void ConfirmRunningCommand(std::string_view format) override;
  void HandleError(const std::optional<Error>& err) override;
  void Ok() override;
  void PrintCustom(const Value& result, std::string_view status) override;
  Status PrintOutput(const Value& result, std::string_view format, std::string_view query,
                     std::string_view status) override;
  Status PrintEach(std::string_view format, std::size_t count,
                   const std::function<Value(std::size_t)>& element) override;
  bool ReadAsFile(std::string_view input) override;
  void Say(std::string_view message) override;
  void Progress(std::string_view message, std::string_view format) override;
  Status WriteFile(std::istream* stream, const std::string& file_name) override;

  terminal::UI& ui() { return *ui_; }

 private:
  std::unique_ptr<terminal::UI> ui_;
};

// True for the formats printed as one document: json and yaml, any case.
bool IsDocumentFormat(std::string_view format);

// Utils over the standard UI (standard input, output and error).
std::unique_ptr<Utilities> NewStdUtils();

}  // namespace pn::output
