// orbit: the smallest host tool that the plug-in needs. It logs in against a
// platform (the sandbox) and writes the host's configuration file, installs
// plug-ins from their metadata, and runs `orbit pn ...` through the plug-in.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/control_escape.h"
#include "base/settings.h"
#include "login.h"
#include "plugin_commands.h"
#include "plugin_runner.h"

namespace {

constexpr const char* kUsage =
    "usage: orbit login [--apikey KEY | --apikey @FILE] --endpoint URL [--region REGION] [--resource-group GROUP]\n"
    "       orbit plugin install [-f] PATH | list | uninstall NAME | metadata\n"
    "       orbit pn COMMAND [ARGUMENTS...]\n"
    "The API key may also come from ORBIT_API_KEY. `orbit pn` runs ORBIT_PLUGIN when it is set, else the\n"
    "installed plug-in of the namespace pn. ORBIT_PLUGIN_TIMEOUT bounds a plug-in's metadata answer (seconds, 10).\n";

int Usage(const char* problem) {
  std::fprintf(stderr, "orbit: %s\n%s", problem, kUsage);
  return 2;
}

// "--apikey @FILE" reads the key from a file, so that it need not appear
// on a command line.
bool ResolveKey(std::string& key) {
  if (key.empty()) key = pn::Setting("ORBIT_API_KEY", "");
  if (key.empty()) key = pn::Setting("ZORVAN_API_KEY", "");
  if (!key.starts_with("@")) return !key.empty();
  std::ifstream in(key.substr(1));
  std::stringstream ss;
  ss << in.rdbuf();
  key = ss.str();
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ')) key.pop_back();
  return static_cast<bool>(in) && !key.empty();
}

int LoginCommand(const std::vector<std::string>& args) {
  pn::orbit::LoginOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) return Usage(("missing value of " + flag).c_str());
    const std::string& value = args[++i];
    if (flag == "--apikey")
      options.apikey = value;
    else if (flag == "--endpoint" || flag == "-a")
      options.endpoint = value;
    else if (flag == "--region" || flag == "-r")
      options.region = value;
    else if (flag == "--resource-group" || flag == "-g")
      options.resource_group = value;
    else
      return Usage(("unknown flag " + flag).c_str());
  }
  if (options.endpoint.empty()) return Usage("login needs --endpoint");
  if (!ResolveKey(options.apikey)) return Usage("login needs an API key (--apikey, --apikey @FILE or ORBIT_API_KEY)");
  if (auto done = pn::orbit::Login(options); !done) {
    std::fprintf(stderr, "FAILED\n%s\n", pn::EscapeControls(done.error().message()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "login") return LoginCommand({args.begin() + 1, args.end()});
  if (args[0] == "plugin") return pn::orbit::PluginCommand({args.begin() + 1, args.end()});
  // Anything else is a plug-in's namespace.
  auto program = pn::orbit::PluginFor(args[0]);
  if (program && !*program && args[0] != "pn") return Usage(("unknown command " + args[0]).c_str());
  if (!program || !*program) {
    std::string why = program ? pn::orbit::NoPluginFor(args[0]) : program.error().message();
    std::fprintf(stderr, "orbit: %s\n", pn::EscapeControls(why).c_str());
    return 127;
  }
  pn::Error failure = pn::orbit::ExecPlugin(**program, {args.begin() + 1, args.end()});
  std::fprintf(stderr, "orbit: %s\n", pn::EscapeControls(failure.message()).c_str());
  return 127;
}
