#pragma once
// Whole-file replacement that never leaves a partial file: the bytes go to a
// temporary file beside the target, which is flushed and then renamed over
// it. Temporary files are named ".<name>.tmp-<pid>-<suffix>", so that a
// later save can remove those whose process was killed.
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::hostconfig {

// Replaces `path` (the target of a symbolic link, when it is one) with
// `bytes`. A reader, or a crash, sees the old or the new content, never a mix
// or a truncated file. An existing file keeps its mode; a new one gets 0600.
// Where no temporary file can be created (a read-only folder, a full disk)
// the save fails and the file is left as it was.
Status WriteFileAtomic(const std::string& path, std::string_view bytes);

// Removes the temporary files of `base` in `dir` whose process has ended.
void RemoveStaleTemporaryFiles(const std::string& dir, const std::string& base);

}  // namespace pn::hostconfig
