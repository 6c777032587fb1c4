#include "plugin/plugin.h"

#include "cache/instance_cache.h"
#include "commands/root.h"
#include "commands/session.h"
#include "i18n/i18n.h"
#include "plugin/locale_source.h"
#include "plugin/session_env.h"
#include "trace/transport.h"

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

void PushNotificationsPlugin::Run(shell::PluginContext& context, const std::vector<std::string>& args) {
  // Read before the renewal rewrites the tokens.
  const bool logged_in = !context.IAMToken().empty() || !context.IAMRefreshToken().empty();
  cache::SetDirectory(context.PluginDirectory());
  commands::Session session = commands::Session::WithSettings();
  const Status renewed = setEnv(context, logged_in, session);
  session.host = {
      .logged_in = logged_in, .renewal_failed = !renewed, .renewal_error = renewed ? "" : renewed.error().message()};
  // Cache entries serve only the session that made them; without one, none.
  if (!logged_in) cache::Forget();
  commands::Execute(args, std::move(session));
}

int Main(int argc, char** argv) {
  i18n::SetPluginLocaleSource(ConfiguredLocale);
  // Every HTTP exchange, from the session renewal on, goes to the trace log
  // current at the time.
  trace::InstallHttpTrace();
  commands::Init();
  PushNotificationsPlugin plugin;
  shell::StartWithArgs(plugin, std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}

}  // namespace pn::plugin
