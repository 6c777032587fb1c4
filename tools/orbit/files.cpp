/*
 * Thin wrappers that forward to the shared file helpers, fixing owner-only folders and a
 * caller-chosen mode for new files.
 */
#include "files.h"

#include "base/file.h"

namespace pn::orbit {

Status MakeDirs(const std::string& dir) { return ::pn::MakeDirs(dir, 0700); }

Status WriteAtomically(const std::string& path, const std::string& content, unsigned new_mode) {
  return ReplaceFile(path, content, {.mode = static_cast<mode_t>(new_mode)});
}

Result<std::string> ReadAll(const std::string& path) { return ReadFile(path); }

}  // namespace pn::orbit
