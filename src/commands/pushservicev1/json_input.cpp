#include "commands/pushservicev1/json_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/huge_pages.h"
#include "i18n/i18n.h"
#include "push/direct_reader.h"
#include "push/readers.h"

namespace pn::commands::pushservicev1 {
namespace {

std::unexpected<Error> TooLarge(const std::string& name) {
  return Fail("read " + name + ": input larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB");
}

// Everything `fd` yields up to its end, refused as soon as it passes the
// limit: a device or pipe that never ends (/dev/zero, `yes |`) fails once
// the limit is read instead of growing without bound.
Result<std::string> ReadBounded(int fd, const std::string& name, std::size_t expected) {
  std::string text;
  text.reserve(std::min(expected, kMaxInputBytes));
  constexpr std::size_t kChunk = 1 << 20;
  auto buf = std::make_unique<char[]>(kChunk);
  for (std::size_t advised = 0;;) {
    // A large body (a bulk campaign) fills fresh memory: huge pages fault
    // far less often.
    if (text.capacity() != advised) AdviseHugePages(text.data() + text.size(), text.capacity() - text.size());
    advised = text.capacity();
    ssize_t n = ::read(fd, buf.get(), kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("read " + name + ": " + std::strerror(errno));
    if (n == 0) return text;
    if (static_cast<std::size_t>(n) > kMaxInputBytes - text.size()) return TooLarge(name);
    text.append(buf.get(), static_cast<std::size_t>(n));
  }
}

Result<std::string> ReadNamedInput(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open " + path + ": " + std::strerror(errno));
  struct stat st {};
  Result<std::string> text;
  if (::fstat(fd, &st) != 0) {
    text = Fail("read " + path + ": " + std::strerror(errno));
  } else if (S_ISDIR(st.st_mode)) {
    text = Fail("read " + path + ": is a directory");
  } else if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > kMaxInputBytes) {
    text = TooLarge(path);  // known without reading it
  } else {
    text = ReadBounded(fd, path, S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
  }
  ::close(fd);
  return text;
}

}  // namespace

Result<std::string> ReadJSONInput(output::Utilities& utils, const std::string& value) {
  if (value == kStandardInput) return ReadBounded(STDIN_FILENO, "standard input", 0);
  if (utils.ReadAsFile(value)) return ReadNamedInput(value.substr(1));
  return value;
}

Status OneStandardInputReader(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<std::string> readers;
  for (const auto& [name, value] : given)
    if (value == kStandardInput) readers.push_back("--" + name);
  if (readers.size() < 2) return {};
  std::string names = readers.front();
  for (std::size_t i = 1; i < readers.size(); ++i) names += (i + 1 == readers.size() ? " and " : ", ") + readers[i];
  return Fail(i18n::Tr("Only one flag can read standard input, but {{.Flags}} are given as @-.", {{"Flags", names}}));
}

std::string DescribeInputFault(const Error& fault) {
  const auto* unknown = fault.As<::pn::pushservicev1::UnknownMember>();
  if (!unknown) return fault.message();
  if (unknown->suggestion.empty()) return i18n::Tr("unknown member \"{{.Path}}\"", {{"Path", unknown->path}});
  return i18n::Tr("unknown member \"{{.Path}}\" (did you mean \"{{.Suggestion}}\"?)",
                  {{"Path", unknown->path}, {"Suggestion", unknown->suggestion}});
}

Error InputFault(std::string_view flag, const Error& fault) {
  return Error("--" + std::string(flag) + ": " + DescribeInputFault(fault));
}

template <class Record>
Result<std::optional<Record>> DecodeInput(output::Utilities& utils, std::string_view flag, const std::string& value) {
  // A file or standard input that cannot be read names itself.
  PN_TRY(std::string text, ReadJSONInput(utils, value));
  auto record = ::pn::pushservicev1::DecodeModel<Record>(text, ::pn::pushservicev1::Members::kRefuseUnknown);
  if (!record) return Fail(InputFault(flag, record.error()));
  return record;
}

#define PN_INPUT_DECODER(Record)                                                                                \
  template Result<std::optional<::pn::pushservicev1::Record>> DecodeInput(output::Utilities&, std::string_view, \
                                                                          const std::string&);
PN_INPUT_DECODER(Message)
PN_INPUT_DECODER(Settings)
PN_INPUT_DECODER(Target)
PN_INPUT_DECODER(SendMessageBody)
#undef PN_INPUT_DECODER

}  // namespace pn::commands::pushservicev1
