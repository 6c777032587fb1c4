#include "cache/cache_file.h"

#include "base/file.h"

namespace pn::cache {
namespace {

// Far above any real cache; a bigger file is not ours and is not read.
constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
  auto bytes = ReadFile(path, {.limit = kMaxBytes, .follow_link = false, .regular_only = true});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  return ::pn::ReplaceFile(path, bytes, {.mode = 0600, .force_mode = true, .make_dirs = true}).has_value();
}

}  // namespace pn::cache
