// Utils: the command utilities over the terminal UI.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/exit.h"
#include "base/file.h"
#include "base/strings.h"
#include "output/printer.h"
#include "output/utilities.h"

namespace pn::output {

void Utils::ConfirmRunningCommand(std::string_view format) {
  if (AsciiLower(format) != "json") ui_->Say("...");
}

void Utils::HandleError(const std::optional<Error>& err) {
  if (!err) return;
  ui_->Failed(err->message());
  pn::Exit(1);
}

void Utils::Ok() { ui_->Ok(); }

void Utils::PrintCustom(const Value& result, std::string_view status) { output::PrintCustom(*ui_, result, status); }

bool Utils::ReadAsFile(std::string_view input) { return !input.empty() && input.front() == '@'; }

void Utils::Say(std::string_view message) { ui_->Say(message); }

bool IsDocumentFormat(std::string_view format) {
  std::string lower = AsciiLower(format);
  return lower == "json" || lower == "yaml";
}

void Utils::Progress(std::string_view message, std::string_view format) {
  if (!IsDocumentFormat(format)) return ui_->Say(message);
  ui_->ErrWriter() << message << '\n';
}

Status Utils::WriteFile(std::istream* stream, const std::string& file_name) {
  UniqueFd file{::open(file_name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (!file.ok()) return Fail("open " + file_name + ": " + std::strerror(errno));
  if (stream == nullptr) return Fail("file argument is not a readable, closeable stream");
  Status result;
  char buf[64 * 1024];
  while (result && *stream) {
    stream->read(buf, sizeof buf);
    if (stream->gcount() > 0)
      result = WriteAll(file.get(), std::string_view(buf, static_cast<std::size_t>(stream->gcount())), file_name);
  }
  if (result && stream->bad()) result = Fail("read: the stream failed");
  return result;
}

std::unique_ptr<Utilities> NewStdUtils() { return std::make_unique<Utils>(terminal::NewStdUI()); }

}  // namespace pn::output
