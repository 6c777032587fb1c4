/*
 * Builds the host's configuration paths: CleanPath normalizes a path lexically, JoinPath joins
 * non-empty parts and cleans the result, and ConfigDir chooses the directory that every other path
 * is placed under.
 */
#include "hostconfig/paths.h"

#include <sys/stat.h>

#include <vector>

#include "base/settings.h"
#include "hostconfig/env.h"

namespace pn::hostconfig {

// Example: "a/./b/../c" gives "a/c", "/../x" gives "/x" since nothing is above the root, "../a"
// keeps its "..", and "" gives ".".
std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  // Using <= visits the last element too; pos moves past size() once that element has been read,
  // ending the loop.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view elem = path.substr(pos, end - pos);
    pos = end + 1;
    // Empty elements come from repeated, leading or trailing slashes.
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(elem);  // cannot go above a relative start
      }
      continue;
    }
    out.push_back(elem);
  }
  std::string result = rooted ? "/" : "";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) result += '/';
    result += out[i];
  }
  return result.empty() ? "." : result;
}

std::string JoinPath(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  // When every part is empty the result is the empty text, not ".".
  return joined.empty() ? std::string() : CleanPath(joined);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

namespace {
std::string ConfigHome() {
  std::string home = EnvConfigHome.Get();
  return home.empty() ? UserHomeDir() : home;
}
}  // namespace

// An explicit directory wins; otherwise ".orbit" under the home is used only if it exists, and
// ".zorvan" is returned whether or not it exists.
std::string ConfigDir() {
  if (std::string dir = EnvConfigDir.Get(); !dir.empty()) return dir;
  std::string home = ConfigHome();
  std::string current = JoinPath({home, ".orbit"});
  if (FileExists(current)) return current;
  return JoinPath({home, ".zorvan"});
}

std::string ConfigFilePath() { return JoinPath({ConfigDir(), "config.json"}); }
std::string PluginRepoDir() { return JoinPath({ConfigDir(), "plugins"}); }
std::string PluginDir(std::string_view plugin_name) { return JoinPath({PluginRepoDir(), plugin_name}); }
std::string CFConfigDir() { return JoinPath({ConfigDir(), ".cf"}); }
std::string CFConfigFilePath() { return JoinPath({CFConfigDir(), "config.json"}); }

}  // namespace pn::hostconfig
