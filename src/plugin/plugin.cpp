#include "plugin/plugin.h"

#include "commands/root.h"

namespace pn::plugin {

shell::PluginMetadata PushNotificationsPlugin::GetMetadata() {
  shell::PluginMetadata m;
  m.Name = "push-notifications";
  m.Version = {1, 0, 0};
  m.MinCliVersion = {0, 0, 1};
  shell::Namespace ns;
  ns.Name = "pn";
  ns.Description = "Interact with Orbit Push Notifications service.";
  m.Namespaces = std::vector<shell::Namespace>{ns};
  m.Commands = commands::GetCommands();
  return m;
}

void PushNotificationsPlugin::Run(shell::PluginContext&, const std::vector<std::string>& args) {
  commands::Execute(args);
}

int Main(int argc, char** argv) {
  commands::Init();
  PushNotificationsPlugin plugin;
  shell::RunPlugin = [](shell::Plugin&, const std::vector<std::string>& args) { commands::Execute(args); };
  shell::StartWithArgs(plugin, std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}

}  // namespace pn::plugin
