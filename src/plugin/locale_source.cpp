#include "plugin/locale_source.h"

#include <strings.h>

#include <fstream>
#include <sstream>

#include "base/json/parse.h"
#include "hostconfig/paths.h"

namespace pn::plugin {

std::string ConfiguredLocale() {
  std::ifstream in(hostconfig::ConfigFilePath(), std::ios::binary);
  if (!in) return "";
  std::stringstream text;
  text << in.rdbuf();
  auto doc = json::Parse(text.str());
  if (!doc || !doc->is_object()) return "";
  // Keys of the host's files match without regard to letter case.
  for (const auto& member : doc->members())
    if (strcasecmp(member.key.c_str(), "Locale") == 0 && member.value.is_string()) return member.value.text();
  return "";
}

}  // namespace pn::plugin
