#include "shell/plugin_shim.h"

#include <unistd.h>

namespace pn::shell {

std::string MetadataText(Plugin& plugin) {
  PluginMetadata metadata = plugin.GetMetadata();
  metadata.SDKVersion = VersionType{kSDKVersion.Major, kSDKVersion.Minor, kSDKVersion.Build};
  return MetadataJSON(metadata);
}

namespace {

void SendMetadata(Plugin& plugin) {
  std::string text = MetadataText(plugin);
  // One write; the host reads until end of file, and a failure has no one to
  // be reported to.
  [[maybe_unused]] auto written = ::write(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    SendMetadata(plugin);
    return;
  }
  RunPlugin(plugin, args);
}

// Until the host configuration is wired in, the plug-in object decides.
std::function<void(Plugin&, const std::vector<std::string>&)> RunPlugin;

}  // namespace pn::shell
