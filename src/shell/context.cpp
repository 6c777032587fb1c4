/*
 * Builds the plug-in context over the host configuration repository. ContextObject owns the
 * repository and answers most PluginContext and ReadWriter calls by forwarding through the PN_PASS
 * macros. A few calls let environment variables win, or choose between two stored endpoints by the
 * SDK version that wrote the file. CFContextObject wraps the repository's Cloud Foundry half in
 * the same way. Both token refreshes trade the stored refresh token for a new token, store "<type>
 * <access token>" and return it. InitPluginContext supplies a repository error callback that warns
 * once about unsaved sessions and exits with status 2 on any other configuration error.
 */
#include "shell/context.h"

#include <charconv>
#include <iostream>
#include <vector>

#include "base/control_escape.h"
#include "base/exit.h"
#include "base/settings.h"
#include "hostconfig/env.h"
#include "hostconfig/paths.h"
#include "rest/client.h"
#include "tokens/iam.h"
#include "tokens/uaa.h"

namespace pn::shell {
namespace {

// Pass-through of a repository operation.
#define PN_PASS(type, name) \
  type name() override { return repo_.name(); }
// Forwards a setter's argument to the repository unchanged.
#define PN_PASS_SET(type, name) \
  void name(type value) override { repo_.name(value); }

// "<type> <access token>", the authorisation value stored by the host.
std::string AuthorizationValue(const std::string& type, const std::string& access_token) {
  // For example, "Bearer" and "abc" give "Bearer abc"; an empty type gives a value that starts
  // with a space.
  return type + " " + access_token;
}

// Holds only a reference, so the CFConfig it wraps must outlive it. In ContextObject that holds
// because the repository owns the CFConfig and is itself owned by the same object.
class CFContextObject : public CFContext, public hostconfig::CFConfig {
 public:
  explicit CFContextObject(hostconfig::CFConfig& repo) : repo_(repo) {}

  Result<std::string> RefreshUAAToken() override {
    // Without an API endpoint the call fails before any network request is made.
    if (!repo_.HasAPIEndpoint()) return Fail("CloudFoundry API endpoint is not set");
    // The UAA client is built from the stored authentication endpoint and the literal values "cf"
    // and "", over a fresh rest::Client and therefore the shared default transport.
    auto client = tokens::uaa::NewClient({repo_.AuthenticationEndpoint(), "cf", ""}, rest::Client());
    PN_TRY(auto token, client->GetToken(tokens::uaa::RefreshTokenRequest(repo_.UAARefreshToken())));
    // An empty access token is refused, so nothing is stored and the previous session stays as it
    // was.
    if (token.AccessToken.empty()) return Fail("the token reply holds no access token");
    std::string value = AuthorizationValue(token.TokenType, token.AccessToken);
    // The new authorisation value is stored before the refresh token, so if only the second write
    // fails the new access token is still kept.
    repo_.SetUAAToken(value);
    // A reply without a new refresh token leaves the stored one usable.
    if (!token.RefreshToken.empty()) repo_.SetUAARefreshToken(token.RefreshToken);
    return value;
  }

  // The remaining CFConfig operations forward to the wrapped repository unchanged.
  PN_PASS(std::string, APIEndpoint)
  PN_PASS(std::string, APIVersion)
  PN_PASS(std::string, AuthenticationEndpoint)
  PN_PASS(void, ClearSession)
  PN_PASS(hostconfig::OrganizationFields, CurrentOrganization)
  PN_PASS(hostconfig::SpaceFields, CurrentSpace)
  PN_PASS(std::string, DopplerEndpoint)
  PN_PASS(bool, HasAPIEndpoint)
  PN_PASS(bool, HasTargetedOrganization)
  PN_PASS(bool, HasTargetedSpace)
  PN_PASS(bool, IsLoggedIn)
  PN_PASS(std::string, LoggregatorEndpoint)
  PN_PASS(hostconfig::Time, LoginAt)
  PN_PASS(std::string, MinCFCLIVersion)
  PN_PASS(std::string, MinRecommendedCFCLIVersion)
  PN_PASS(std::string, RoutingAPIEndpoint)
  PN_PASS(std::string, SSHOAuthClient)
  PN_PASS_SET(const std::string&, SetAPIEndpoint)
  PN_PASS_SET(const std::string&, SetAPIVersion)
  PN_PASS_SET(const std::string&, SetAuthenticationEndpoint)
  PN_PASS_SET(const std::string&, SetDopplerEndpoint)
  PN_PASS_SET(const std::string&, SetLoggregatorEndpoint)
  PN_PASS_SET(const hostconfig::Time&, SetLoginAt)
  PN_PASS_SET(const std::string&, SetMinCFCLIVersion)
  PN_PASS_SET(const std::string&, SetMinRecommendedCFCLIVersion)
  PN_PASS_SET(const hostconfig::OrganizationFields&, SetOrganization)
  PN_PASS_SET(const std::string&, SetRoutingAPIEndpoint)
  PN_PASS_SET(const std::string&, SetSSHOAuthClient)
  PN_PASS_SET(const hostconfig::SpaceFields&, SetSpace)
  PN_PASS_SET(const std::string&, SetUAAEndpoint)
  PN_PASS_SET(const std::string&, SetUAARefreshToken)
  PN_PASS_SET(const std::string&, SetUAAToken)
  PN_PASS(std::string, UAAEndpoint)
  PN_PASS(std::string, UAARefreshToken)
  PN_PASS(std::string, UAAToken)
  PN_PASS(void, UnsetAPI)
  PN_PASS(std::string, UserEmail)
  PN_PASS(std::string, UserGUID)
  PN_PASS(std::string, Username)

 private:
  // Not owned by this object.
  hostconfig::CFConfig& repo_;
};

class ContextObject : public PluginContext, public hostconfig::ReadWriter {
 public:
  // Members are initialised in declaration order. owned_ comes first, so repo_ can bind to *owned_
  // and cf_ can take repo_.CFConfig(). plugin_config_ reads plugin_dir before plugin_path_ moves
  // it, and reordering these members would break either step.
  ContextObject(std::string plugin_dir, std::unique_ptr<hostconfig::ReadWriter> repository)
      : owned_(std::move(repository)),
        repo_(*owned_),
        cf_(repo_.CFConfig()),
        plugin_config_(NewPluginConfig(plugin_dir)),
        plugin_path_(std::move(plugin_dir)) {}

  // Operations the context answers itself.
  std::string APIEndpoint() override {
    // For example, SDK version "0.1.1" or "0.2" reads the main file's endpoint. "0.1.0" or an
    // empty version reads the CF file's, because "" compares as 0.
    if (compareVersion(repo_.SDKVersion(), "0.1.1") >= 0) return repo_.APIEndpoint();
    return repo_.CFConfig().APIEndpoint();
  }
  // The returned reference lives as long as this context.
  CFContext& CF() override { return cf_; }
  std::string CLIName() override { return hostconfig::EnvCLIName.Get(); }
  std::string ColorEnabled() override {
    std::string env = hostconfig::EnvColor.Get();
    // A non-empty environment value overrides the stored setting; an empty one falls back to the
    // repository.
    return env.empty() ? repo_.ColorEnabled() : env;
  }
  std::string CommandNamespace() override { return hostconfig::EnvPluginNamespace.Get(); }
  // Derived from the version-chosen APIEndpoint above rather than passed through to the
  // repository.
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  shell::PluginConfig& PluginConfig() override { return *plugin_config_; }
  std::string PluginDirectory() override { return plugin_path_; }
  std::string Trace() override {
    std::string env = hostconfig::EnvTrace.Get();
    return env.empty() ? repo_.Trace() : env;
  }
  // The stored flag records that checks are disabled, so it is inverted here.
  bool VersionCheckEnabled() override { return !repo_.CheckCLIVersionDisabled(); }

  Result<std::string> RefreshIAMToken() override {
    // The IAM_ENDPOINT environment variable comes first, then the stored endpoint; if both are
    // empty the call fails before any request is made.
    std::string endpoint = Getenv("IAM_ENDPOINT").value_or("");
    if (endpoint.empty()) endpoint = repo_.IAMEndpoint();
    if (endpoint.empty()) return Fail("IAM endpoint is not set");
    auto client = tokens::iam::NewClient(tokens::iam::DefaultConfig(endpoint), rest::Client());
    // Uses the stored IAM refresh token; the fresh rest::Client means the shared default
    // transport.
    PN_TRY(auto token, client->GetToken(tokens::iam::RefreshTokenRequest(repo_.IAMRefreshToken())));
    if (token.AccessToken.empty()) return Fail("the token reply holds no access token");
    std::string value = AuthorizationValue(token.TokenType, token.AccessToken);
    repo_.SetIAMToken(value);
    // A reply without a new refresh token leaves the stored one usable.
    if (!token.RefreshToken.empty()) repo_.SetIAMRefreshToken(token.RefreshToken);
    return value;
  }

  // The repository's operations, passed through.
  hostconfig::CFConfig& CFConfig() override { return repo_.CFConfig(); }
  std::optional<hostconfig::PluginRepo> PluginRepo(std::string_view name) override { return repo_.PluginRepo(name); }
  void UnsetPluginRepo(std::string_view name) override { repo_.UnsetPluginRepo(name); }
  // The remaining ReadWriter operations forward to the repository unchanged.
  PN_PASS(std::string, CLIInfoEndpoint)
  PN_PASS(bool, CheckCLIVersionDisabled)
  PN_PASS(void, ClearSession)
  PN_PASS(std::string, CloudName)
  PN_PASS(std::string, CloudType)
  PN_PASS(std::string, ConsoleEndpoint)
  PN_PASS(hostconfig::Account, CurrentAccount)
  PN_PASS(hostconfig::Region, CurrentRegion)
  PN_PASS(hostconfig::ResourceGroup, CurrentResourceGroup)
  PN_PASS(std::int64_t, HTTPTimeout)
  PN_PASS(bool, HasTargetedAccount)
  PN_PASS(bool, HasTargetedCF)
  PN_PASS(bool, HasTargetedKOLT)
  PN_PASS(bool, HasTargetedPublicCF)
  PN_PASS(bool, HasTargetedRegion)
  PN_PASS(bool, HasTargetedResourceGroup)
  PN_PASS(std::string, IAMEndpoint)
  PN_PASS(std::string, IAMID)
  PN_PASS(std::string, IAMRefreshToken)
  PN_PASS(std::string, IAMToken)
  PN_PASS(std::string, IMSAccountID)
  PN_PASS(bool, IsLoggedIn)
  PN_PASS(bool, IsLoggedInWithServiceID)
  PN_PASS(bool, IsSSLDisabled)
  PN_PASS(std::string, KOLTEnvID)
  PN_PASS(std::string, Locale)
  PN_PASS(hostconfig::Time, LoginAt)
  PN_PASS(hostconfig::PluginRepoList, PluginRepos)
  PN_PASS(std::string, SDKVersion)
  PN_PASS_SET(const std::string&, SetAPIEndpoint)
  PN_PASS_SET(const hostconfig::Account&, SetAccount)
  PN_PASS_SET(const std::string&, SetCLIInfoEndpoint)
  PN_PASS_SET(bool, SetCheckCLIVersionDisabled)
  PN_PASS_SET(const std::string&, SetCloudName)
  PN_PASS_SET(const std::string&, SetCloudType)
  PN_PASS_SET(const std::string&, SetColorEnabled)
  PN_PASS_SET(const std::string&, SetConsoleEndpoint)
  PN_PASS_SET(std::int64_t, SetHTTPTimeout)
  PN_PASS_SET(const std::string&, SetIAMEndpoint)
  PN_PASS_SET(const std::string&, SetIAMRefreshToken)
  PN_PASS_SET(const std::string&, SetIAMToken)
  PN_PASS_SET(const std::string&, SetKOLTEnvID)
  PN_PASS_SET(bool, SetKOLTTargeted)
  PN_PASS_SET(const std::string&, SetLocale)
  PN_PASS_SET(const hostconfig::Time&, SetLoginAt)
  PN_PASS_SET(const hostconfig::PluginRepo&, SetPluginRepo)
  PN_PASS_SET(const hostconfig::Region&, SetRegion)
  PN_PASS_SET(const hostconfig::ResourceGroup&, SetResourceGroup)
  PN_PASS_SET(bool, SetSSLDisabled)
  PN_PASS_SET(const std::string&, SetTrace)
  PN_PASS_SET(hostconfig::Duration, SetUpdateCheckInterval)
  PN_PASS_SET(hostconfig::Duration, SetUpdateNotificationInterval)
  PN_PASS_SET(hostconfig::Duration, SetUpdateRetryCheckInterval)
  PN_PASS_SET(bool, SetUsageStatsDisabled)
  PN_PASS(void, UnsetAPI)
  PN_PASS(hostconfig::Duration, UpdateCheckInterval)
  PN_PASS(hostconfig::Duration, UpdateNotificationInterval)
  PN_PASS(hostconfig::Duration, UpdateRetryCheckInterval)
  PN_PASS(bool, UsageStatsDisabled)
  PN_PASS(std::string, UserDisplayText)
  PN_PASS(std::string, UserEmail)

 private:
  // Owns the repository for the lifetime of the context; it is declared first because the members
  // after it depend on it.
  std::unique_ptr<hostconfig::ReadWriter> owned_;
  // Alias of *owned_, used by every pass-through.
  hostconfig::ReadWriter& repo_;
  // Wraps the repository's CFConfig and is what CF() returns.
  CFContextObject cf_;
  // Store for the plug-in's own settings, created from the plug-in directory.
  std::unique_ptr<PluginConfigStore> plugin_config_;
  std::string plugin_path_;
};

#undef PN_PASS
#undef PN_PASS_SET

// A version component as a number; anything else counts as 0.
std::int64_t Component(const std::vector<std::string_view>& parts, std::size_t i) {
  // A missing component counts as 0, so "1.2" equals "1.2.0".
  if (i >= parts.size()) return 0;
  std::string_view s = parts[i];
  // std::from_chars does not accept a leading '+', so it is removed first: "+3" reads as 3.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // A component with trailing text, or one that overflows, counts as 0, so "3rc1" is 0. A leading
  // '-' parses, so "-1" is -1.
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return n;
}

// Every dot starts a new part, including empty ones: "1..2" gives "1", "" and "2", and "" gives
// one empty part.
std::vector<std::string_view> SplitDots(std::string_view v) {
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0;;) {
    std::size_t dot = v.find('.', pos);
    parts.push_back(v.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos));
    if (dot == std::string_view::npos) return parts;
    pos = dot + 1;
  }
}

}  // namespace

int compareVersion(std::string_view v1, std::string_view v2) {
  auto a = SplitDots(v1), b = SplitDots(v2);
  // Compares numerically up to the longer length: "1.10" against "1.9" returns 1 because 10 > 9.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    std::int64_t x = Component(a, i), y = Component(b, i);
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

std::unique_ptr<PluginContext> NewPluginContext(const std::string& plugin_dir,
                                                std::unique_ptr<hostconfig::ReadWriter> repository) {
  return std::make_unique<ContextObject>(plugin_dir, std::move(repository));
}

std::unique_ptr<PluginContext> InitPluginContext(std::string_view plugin_name) {
  // The callback receives every read or write failure of the configuration files.
  auto repository = hostconfig::NewCoreConfig([](const Error& err) {
    // A renewed token that cannot be written stays in memory for this
    // command; the file keeps the previous session.
    if (err.As<hostconfig::SessionNotSaved>()) {
      // Static, so the warning about an unsaved session is shown at most once per process.
      static bool warned = false;
      if (!warned) hostconfig::WarnUser(EscapeControls("Warning: the session could not be saved: " + err.message()));
      warned = true;
      return;
    }
    std::cerr << "configuration error: " << EscapeControls(err.message()) << std::endl;
    // Any configuration error other than an unsaved session ends the program with status 2.
    Exit(2);
  });
  // The plug-in directory is derived from the plug-in name by hostconfig::PluginDir.
  return NewPluginContext(hostconfig::PluginDir(plugin_name), std::move(repository));
}

}  // namespace pn::shell
