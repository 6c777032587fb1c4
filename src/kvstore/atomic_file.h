#pragma once
// Replacing a file without ever leaving it half-written: the content goes to
// a new file in the same folder, is flushed to disk, and is then renamed
// over the target. On failure the target is untouched.
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::kvstore {

// Creates or replaces `path` with `content`. A new file gets permission bits
// 0666 less the process's file-creation mask.
Status ReplaceFile(const std::string& path, std::string_view content);

}  // namespace pn::kvstore
