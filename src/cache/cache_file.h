#pragma once
// Whole-file reads and replacements of the cache file.
#include <optional>
#include <string>
#include <string_view>

namespace pn::cache {

// The file's content, or nullopt when it cannot be read (missing, a folder,
// no permission) or is larger than any cache this program writes.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces `path` with `bytes` (pn::ReplaceFile): mode 0600 whatever the old
// file's, the folder made (mode 0700) when missing. False when any step
// fails; the old file then stays as it was. Saves are best effort.
bool ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace pn::cache
