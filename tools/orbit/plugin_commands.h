#pragma once
// `orbit plugin install|list|uninstall|metadata` and the choice of the
// plug-in that runs `orbit NAMESPACE ...`.
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace pn::orbit {

// The executable serving `ns`: ORBIT_PLUGIN for "pn" when it is set, else
// the installed plug-in recorded for that namespace; nullopt when none.
Result<std::optional<std::string>> PluginFor(const std::string& ns);

// What to tell a user who asks for a namespace that no plug-in provides.
std::string NoPluginFor(const std::string& ns);

// Runs `orbit plugin WORDS...`; returns the exit status.
int PluginCommand(const std::vector<std::string>& words);

}  // namespace pn::orbit
