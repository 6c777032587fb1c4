/*
 * Implements the trace loggers. NewLogger maps a setting to a null, standard-error or file logger,
 * and StartLogger replaces the shared Logger only when the setting or the current log has changed.
 * Each LoggerImpl call builds one string and hands it to Output. Output makes it end in a line
 * break and writes it under a lock shared by every instance, retrying after interrupts and partial
 * writes. A file that cannot be opened falls back to standard error with a translated notice.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "base/strings.h"
#include "i18n/i18n.h"
#include "trace/printer.h"

namespace pn::trace {
namespace {

// One lock for all trace streams: two loggers may share a file.
std::mutex write_mu;

bool IsText(const terminal::FormatArg& arg) { return std::holds_alternative<std::string>(arg.value()); }

}  // namespace

std::shared_ptr<Printer> Logger = std::make_shared<NullLogger>();

LoggerImpl::LoggerImpl(int fd, bool closeable) : fd_(fd), closeable_(closeable) {}

LoggerImpl::~LoggerImpl() { (void)Close(); }

void LoggerImpl::Print(const FormatArgs& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    // A blank goes only between two non-text neighbours, so the arguments "a", 1, 2 give "a1 2".
    if (i > 0 && !IsText(args[i - 1]) && !IsText(args[i])) text += ' ';
    text += terminal::ToText(args[i]);
  }
  Output(std::move(text));
}

void LoggerImpl::Printf(std::string_view format, const FormatArgs& args) { Output(terminal::Sprintf(format, args)); }

void LoggerImpl::Println(const FormatArgs& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += terminal::ToText(args[i]);
  }
  Output(text + "\n");
}

void LoggerImpl::Output(std::string text) {
  // This adds a line break only when one is missing, so Println's own "\n" is not doubled and an
  // empty Print still writes one empty line.
  if (text.empty() || text.back() != '\n') text += '\n';
  std::lock_guard lock(write_mu);
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any error other than an interrupt drops the rest of the text rather
    // than looping.
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

Status LoggerImpl::Close() {
  if (!closeable_ || fd_ < 0) return {};
  int fd = fd_;
  // fd_ is cleared before closing, so a second Close, including the destructor's, returns at once.
  fd_ = -1;
  if (::close(fd) != 0) return Fail(std::string("close: ") + std::strerror(errno));
  return {};
}

std::shared_ptr<PrinterCloser> NewStdLogger() { return std::make_shared<LoggerImpl>(STDERR_FILENO, false); }

std::shared_ptr<PrinterCloser> NewFileLogger(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) return std::make_shared<LoggerImpl>(fd, true);
  std::string why = std::strerror(errno);
  // The first letter is lowered so the reason reads as the tail of "open path: ...".
  if (!why.empty()) why[0] = AsciiLower(why[0]);
  auto logger = NewStdLogger();
  logger->Print({i18n::SdkTr("An error occurred when creating log file '{{.Path}}':\n{{.Error}}\n\n",
                             {{"Path", path}, {"Error", "open " + path + ": " + why}})});
  return logger;
}

void StartLogger(std::string_view setting) {
  static std::mutex mu;
  static std::weak_ptr<Printer> started;
  static std::string started_setting;
  std::lock_guard lock(mu);
  // started is weak, so it never keeps an old log alive. The early return needs both the same
  // setting and Logger still being the log made here.
  if (auto current = started.lock(); current && current == Logger && started_setting == setting) return;
  auto fresh = NewLogger(setting);
  started = fresh;
  started_setting = setting;
  Logger = std::move(fresh);
}

std::shared_ptr<Printer> NewLogger(std::string_view setting) {
  const std::string lower = AsciiLower(setting);
  // The comparison ignores letter case, but a file path keeps the case it was given.
  if (lower.empty() || lower == "false") return std::make_shared<NullLogger>();
  if (lower == "true") return NewStdLogger();
  return NewFileLogger(std::string(setting));
}

}  // namespace pn::trace
