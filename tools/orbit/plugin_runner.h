#pragma once
// Starting the plug-in: for a command (its words, the user's standard
// streams and environment) and for the metadata hand-shake.
#include <string>
#include <vector>

#include "base/error.h"

namespace pn::orbit {

// ORBIT_PLUGIN when set, else "../../push-notifications" next to this
// program's real path (the build tree's layout).
std::string PluginPath();

// Replaces this process with the plug-in running `words`; returns only when
// the plug-in cannot be started.
Error ExecPlugin(const std::vector<std::string>& words);

// The plug-in's metadata: its "SendMetadata" output, checked to be a JSON
// object that declares the namespace "pn".
Result<std::string> PluginMetadata();

}  // namespace pn::orbit
