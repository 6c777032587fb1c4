#pragma once
// Safe writes under the host configuration folder: folders owner-only,
// files replaced whole (pn::ReplaceFile), so that a reader never sees half
// a file and a killed save leaves nothing the next one does not remove.
#include <string>

#include "base/error.h"

namespace pn::orbit {

// Creates `dir` and its missing ancestors with mode 0700.
Status MakeDirs(const std::string& dir);

// Replaces `path` with `content`. A new file gets `new_mode`; an existing
// one keeps its mode.
Status WriteAtomically(const std::string& path, const std::string& content, unsigned new_mode = 0600);

// The whole content of `path`.
Result<std::string> ReadAll(const std::string& path);

}  // namespace pn::orbit
