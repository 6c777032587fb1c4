/*
 * Validates count and path flags before a bulk send and words index runs as 1-based positions;
 * each failure returns a translated error naming the flag.
 */
#include "commands/pushservicev1/bulk/flags.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/file.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::bulk {

Result<std::size_t> ParseCount(const std::string& flag, const std::string& value, std::size_t fallback) {
  if (value.empty()) return fallback;
  std::size_t n = 0;
  // from_chars takes digits only, so "+5", " 5" and "-1" fail. "12x" fails the end check, a value
  // past size_t fails as out of range, and "0" fails the n == 0 test.
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size() || n == 0)
    return Fail(i18n::Tr("Invalid value {{.Value}} for --{{.Flag}}: a whole number of at least 1 is expected.",
                         {{"Value", value}, {"Flag", flag}}));
  return n;
}

Status CheckWritablePath(const std::string& flag, const std::string& path) {
  if (path.empty()) return {};
  const std::string folder = ParentDir(path);
  struct stat st {};
  int code = 0;
  // The folder must exist, be a directory and allow both creating entries (W_OK) and reaching them
  // (X_OK); errno from the failing call becomes the reason.
  if (::stat(folder.c_str(), &st) != 0)
    code = errno;
  else if (!S_ISDIR(st.st_mode))
    code = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    code = errno;
  if (code != 0)
    return Fail(i18n::Tr("--{{.Flag}}: the folder {{.Folder}} cannot be written to: {{.Reason}}",
                         {{"Flag", flag}, {"Folder", folder}, {"Reason", std::strerror(code)}}));
  // A trailing slash counts as a folder even when nothing exists there yet.
  if (path.back() == '/' || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return Fail(i18n::Tr("--{{.Flag}}: {{.Path}} is a folder; name a file in it", {{"Flag", flag}, {"Path", path}}));
  return {};
}

std::string FormatPositions(const std::vector<EntryRange>& ranges) {
  std::string out;
  for (const EntryRange& r : ranges) {
    if (!out.empty()) out += ", ";
    out += std::to_string(r.first + 1);
    // A run of one prints its position alone: {9, 2} gives "10-11" and {4, 1} gives "5".
    if (r.count > 1) out += "-" + std::to_string(r.first + r.count);
  }
  return out;
}

}  // namespace pn::commands::pushservicev1::bulk
