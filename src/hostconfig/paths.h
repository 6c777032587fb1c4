#pragma once
// Where the host tool keeps its files. Every location is computed afresh from
// the environment and the file system on each call; nothing is cached.
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/strings.h"

namespace pn::hostconfig {

// Joins the non-empty parts with "/" and normalises the result.
std::string JoinPath(std::initializer_list<std::string_view> parts);
// Lexical normalisation: no doubled separators, no "." elements, ".."
// resolved against the element before it, no trailing separator.
std::string CleanPath(std::string_view path);

// True when a status query for `path` succeeds (file, directory, anything).
bool FileExists(const std::string& path);

// The user's home folder.
using ::pn::UserHomeDir;
std::string ConfigDir();
std::string ConfigFilePath();
std::string PluginRepoDir();
std::string PluginDir(std::string_view plugin_name);
std::string CFConfigDir();
std::string CFConfigFilePath();

}  // namespace pn::hostconfig
