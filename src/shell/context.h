#pragma once
// The plug-in context: the plug-in's view of the host session, handed to
// Plugin::Run. A thin layer over the host configuration repository: most
// operations pass through, a few let the host's environment variables win,
// and RefreshIAMToken renews the session's IAM token and writes it back.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "hostconfig/core_config.h"
#include "shell/plugin_config.h"

namespace pn::shell {

// The Cloud Foundry half of the session.
class CFContext {
 public:
  virtual ~CFContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual hostconfig::OrganizationFields CurrentOrganization() = 0;
  virtual hostconfig::SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  // Renews the UAA token with the stored refresh token and stores both.
  virtual Result<std::string> RefreshUAAToken() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
};

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  // The main file's endpoint when an SDK of version 0.1.1 or later wrote it
  // last, else the CF file's.
  virtual std::string APIEndpoint() = 0;
  virtual CFContext& CF() = 0;
  virtual std::string CLIName() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  virtual std::string ColorEnabled() = 0;
  virtual std::string CommandNamespace() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual hostconfig::Account CurrentAccount() = 0;
  virtual hostconfig::Region CurrentRegion() = 0;
  virtual hostconfig::ResourceGroup CurrentResourceGroup() = 0;
  virtual std::int64_t HTTPTimeout() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedKOLT() = 0;
  virtual bool HasTargetedPublicCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual std::string IAMToken() = 0;
  virtual std::string IMSAccountID() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsLoggedInWithServiceID() = 0;
  virtual bool IsSSLDisabled() = 0;
  virtual std::string KOLTEnvID() = 0;
  virtual std::string Locale() = 0;
  virtual shell::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  // Renews the IAM token with the stored refresh token, stores the new pair
  // in the host's main file and returns the authorisation value
  // ("<type> <access token>").
  virtual Result<std::string> RefreshIAMToken() = 0;
  virtual std::string Trace() = 0;
  virtual std::string UserEmail() = 0;
  virtual bool VersionCheckEnabled() = 0;
};

// The context over the host's configuration files for plug-in
// `plugin_name`. The object also implements hostconfig::ReadWriter (reach it
// with dynamic_cast), passing every operation to the repository except those
// the context answers itself (APIEndpoint, Trace, ColorEnabled, ...). A read or write failure of those files ends the
// program with "configuration error: <reason>" and exit status 2. Nothing is read until an operation needs it.
std::unique_ptr<PluginContext> InitPluginContext(std::string_view plugin_name);

// The context over `repository` for the plug-in directory `plugin_dir`.
std::unique_ptr<PluginContext> NewPluginContext(const std::string& plugin_dir,
                                                std::unique_ptr<hostconfig::ReadWriter> repository);

// -1, 0 or 1 as dotted version `v1` is lower than, equal to or higher than
// `v2`; missing or non-numeric components count as 0.
int compareVersion(std::string_view v1, std::string_view v2);

}  // namespace pn::shell
