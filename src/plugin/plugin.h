#pragma once
// The push-notifications plug-in object and the program's entry routine.
#include <string>
#include <vector>

#include "shell/plugin_shim.h"

namespace pn::plugin {

class PushNotificationsPlugin : public shell::Plugin {
 public:
  shell::PluginMetadata GetMetadata() override;
  void Run(shell::PluginContext& context, const std::vector<std::string>& args) override;
};

// Builds the command tree and starts the plug-in with the arguments after
// the program name.
int Main(int argc, char** argv);

}  // namespace pn::plugin
