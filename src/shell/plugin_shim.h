#pragma once
// The plug-in start routine: tells the metadata hand-shake from a command run.
#include <string>
#include <vector>

#include "shell/metadata.h"

namespace pn::shell {

class PluginContext;

// What a plug-in offers the host.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  virtual void Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

// Exactly one argument "SendMetadata": writes the metadata JSON to standard
// output in one write and returns. Anything else: builds the plug-in context
// over the host configuration and calls plugin.Run.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

// The metadata with the SDK version stamped in, as written to the host.
std::string MetadataText(Plugin& plugin);

}  // namespace pn::shell
