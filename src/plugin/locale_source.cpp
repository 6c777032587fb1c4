#include "plugin/locale_source.h"

#include <strings.h>

#include "base/file.h"
#include "base/json/parse.h"
#include "hostconfig/paths.h"

namespace pn::plugin {

std::string ConfiguredLocale() {
  // Read with plain system calls: every command asks, and file streams
  // bring their locale machinery in for one small file.
  auto text = ReadFile(hostconfig::ConfigFilePath());
  if (!text) return "";
  auto doc = json::Parse(*text);
  if (!doc || !doc->is_object()) return "";
  // Keys of the host's files match without regard to letter case.
  for (const auto& member : doc->members())
    if (strcasecmp(member.key.c_str(), "Locale") == 0 && member.value.is_string()) return member.value.text();
  return "";
}

}  // namespace pn::plugin
