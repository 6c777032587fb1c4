#pragma once
#include <string>

namespace pn::plugin {

// The locale configured in the host's main configuration file, or empty
// when the file or the setting is missing or unreadable. Read only when the
// plug-in's translation function is first used; never fails the program.
std::string ConfiguredLocale();

}  // namespace pn::plugin
