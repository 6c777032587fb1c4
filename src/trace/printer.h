#pragma once
// The trace log: a diagnostic side channel switched on by the TRACE
// setting ("true": standard error; empty or "false": nothing; anything else:
// a file appended to). `Logger` is the process-wide current one.
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "terminal/format.h"

namespace pn::trace {

using terminal::FormatArgs;

class Printer {
 public:
  virtual ~Printer() = default;
  // Like a plain print: a blank between two neighbouring arguments when
  // neither is a text.
  virtual void Print(const FormatArgs& args) = 0;
  // Fills a printf-style template.
  virtual void Printf(std::string_view format, const FormatArgs& args = {}) = 0;
  // All arguments separated by blanks.
  virtual void Println(const FormatArgs& args) = 0;
};

class PrinterCloser : public Printer {
 public:
  virtual Status Close() = 0;
};

class NullLogger final : public Printer {
 public:
  void Print(const FormatArgs&) override {}
  void Printf(std::string_view, const FormatArgs&) override {}
  void Println(const FormatArgs&) override {}
};

// The line logger over a file descriptor: every call is one write(2) of the
// whole text, with a line break appended unless it ends with one, serialised
// so that concurrent callers never interleave inside a call. Write errors
// are ignored.
class LoggerImpl final : public PrinterCloser {
 public:
  // `closeable`: whether Close closes `fd` (false for standard error).
  LoggerImpl(int fd, bool closeable);
  ~LoggerImpl() override;  // closes the file as Close does
  void Print(const FormatArgs& args) override;
  void Printf(std::string_view format, const FormatArgs& args = {}) override;
  void Println(const FormatArgs& args) override;
  Status Close() override;

 private:
  void Output(std::string text);
  int fd_;
  bool closeable_;
};

// Empty or "false" (any letter case): NullLogger; "true": NewStdLogger;
// anything else: NewFileLogger of the setting as given.
std::shared_ptr<Printer> NewLogger(std::string_view setting);
std::shared_ptr<PrinterCloser> NewStdLogger();
// Appends to `path` (created 0600). When it cannot be opened the log goes
// to standard error, starting with a notice that says why.
std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path);

// The process-wide trace log; a NullLogger until a command replaces it.
extern std::shared_ptr<Printer> Logger;

// Makes `Logger` the log of `setting` (as NewLogger does). A log this made
// for the same setting is kept, not replaced: a command starts its trace
// again on the way (a refused token in a parallel send resolves the
// instance afresh) while other threads may be writing through the log.
void StartLogger(std::string_view setting);

}  // namespace pn::trace
