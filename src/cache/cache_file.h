#pragma once
// Whole-file reads and replacements of the cache file.
#include <optional>
#include <string>
#include <string_view>

namespace pn::cache {

// The file's content, or nullopt when it cannot be read (missing, a folder,
// no permission) or is larger than any cache this program writes.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces `path` with `bytes`: a new file of mode 0600 beside it, renamed
// over it, so that readers and commands running at once see one whole
// file or the other. The folder is made (mode 0700) when missing. False
// when any step fails; the old file then stays as it was.
bool ReplaceFile(const std::string& path, std::string_view bytes);

}  // namespace pn::cache
