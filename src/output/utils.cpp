// Utils: the command utilities over the terminal UI.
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

// Through the one file-replacement policy: a reader never sees a half-written
// file, and a failed copy leaves the old content. Mode as open(2) would give
// a new file (0666 less the creation mask); an existing file keeps its own.
Status Utils::WriteFile(std::istream* stream, const std::string& file_name) {
  const ReplaceOptions options{.mode = 0666, .apply_umask = true};
  if (stream == nullptr) {
    PN_CHECK(ReplaceFile(file_name, "", options));
    return Fail("file argument is not a readable, closeable stream");
  }
  return ReplaceFileWith(
      file_name,
      [stream](int fd, std::string_view name) -> Status {
        char buf[64 * 1024];
        while (*stream) {
          stream->read(buf, sizeof buf);
          if (stream->gcount() > 0)
            PN_CHECK(WriteAll(fd, std::string_view(buf, static_cast<std::size_t>(stream->gcount())), name));
        }
        if (stream->bad()) return Fail("read: the stream failed");
        return {};
      },
      options);
}

std::unique_ptr<Utilities> NewStdUtils() { return std::make_unique<Utils>(terminal::NewStdUI()); }

}  // namespace pn::output
