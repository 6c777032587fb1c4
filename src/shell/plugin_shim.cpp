#include "shell/plugin_shim.h"

#include <unistd.h>

#include "i18n/i18n.h"
#include "shell/context.h"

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
  auto context = InitPluginContext(plugin.GetMetadata().Name);
  i18n::InstallSdkTranslation(context->Locale());
  plugin.Run(*context, args);
}

}  // namespace pn::shell
