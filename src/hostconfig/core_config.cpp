/*
 * Implements the repository over two ConfigStore records, the main file (zv_) and the CF file
 * (cf_), with CFConfigWrapper as the view callers get for the CF file. Getters copy one field out
 * under that store's read lock. Setters do a full Write that stamps the record, rebuilds raw and
 * saves the whole file, except token setters, which use WriteRaw. Operations that span several
 * calls or both stores are a sequence of independent locked saves, not one atomic change.
 */
#include "hostconfig/core_config.h"

#include <algorithm>

#include "base/settings.h"
#include "hostconfig/config_store.h"
#include "hostconfig/paths.h"
#include "hostconfig/record_codec.h"
#include "hostconfig/token_claims.h"

namespace pn::hostconfig {
namespace {

using ZVStore = ConfigStore<ZVConfigData>;
using CFStore = ConfigStore<CFConfigData>;

// The lambda returns the field by value, so the caller gets a copy taken while the read lock is
// held; the first call on a store also triggers its one-time load.
#define PN_GET(store, field) store.Read([](const auto& d) { return d.field; })
// Each use is one complete Write: the record is stamped and the whole file saved, and a failed
// save goes to the error handler rather than to the caller.
#define PN_SET(store, field, value) store.Write([&](auto& d) { d.field = value; })

// Initial CF record handed to the store before its first load. The community repository is added
// only when the CF file does not exist when the repository is built, so for an existing file the
// starting record has no repository list.
CFConfigData NewCFData(Persistor& persistor) {
  CFConfigData data;
  data.UAAOAuthClient = "cf";
  if (!persistor.Exists()) {
    data.PluginRepos =
        std::vector<PluginRepo>{{"CF-Community", Setting(kCFCommunityRepoURLSetting, kCFCommunityRepoURLDefault)}};
  }
  return data;
}

// The CF view over the CF store; `zv` is the main store, which UnsetAPI
// also changes.
class CFConfigWrapper : public CFConfig {
 public:
  // Holds references only; the stores must outlive the view, which CoreRepository ensures by
  // declaring cf_view_ after zv_ and cf_.
  CFConfigWrapper(CFStore& cf, ZVStore& zv) : cf_(cf), zv_(zv) {}

  std::string APIEndpoint() override { return PN_GET(cf_, Target); }
  std::string APIVersion() override { return PN_GET(cf_, APIVersion); }
  std::string AuthenticationEndpoint() override { return PN_GET(cf_, AuthorizationEndpoint); }
  // One write clears the session: tokens, organization, space and login time. The endpoints stay.
  void ClearSession() override {
    cf_.Write([](CFConfigData& d) {
      d.AccessToken.clear();
      d.RefreshToken.clear();
      d.OrganizationFields = {};
      d.SpaceFields = {};
      d.LoginAt = Time{};
    });
  }
  OrganizationFields CurrentOrganization() override { return PN_GET(cf_, OrganizationFields); }
  SpaceFields CurrentSpace() override { return PN_GET(cf_, SpaceFields); }
  std::string DopplerEndpoint() override { return PN_GET(cf_, DopplerEndpoint); }
  // Both the version and the target must be non-empty; a target saved without a version counts as
  // no endpoint, which also makes HasTargetedCF false.
  bool HasAPIEndpoint() override {
    return cf_.Read([](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
  }
  bool HasTargetedOrganization() override {
    return cf_.Read(
        [](const CFConfigData& d) { return !d.OrganizationFields.GUID.empty() && !d.OrganizationFields.Name.empty(); });
  }
  bool HasTargetedSpace() override {
    return cf_.Read([](const CFConfigData& d) { return !d.SpaceFields.GUID.empty() && !d.SpaceFields.Name.empty(); });
  }
  // Checks only that an access token is stored, nothing about its content.
  bool IsLoggedIn() override { return !UAAToken().empty(); }
  std::string LoggregatorEndpoint() override { return PN_GET(cf_, LoggregatorEndpoint); }
  Time LoginAt() override { return PN_GET(cf_, LoginAt); }
  std::string MinCFCLIVersion() override { return PN_GET(cf_, MinCLIVersion); }
  std::string MinRecommendedCFCLIVersion() override { return PN_GET(cf_, MinRecommendedCLIVersion); }
  std::string RoutingAPIEndpoint() override { return PN_GET(cf_, RoutingAPIEndpoint); }
  std::string SSHOAuthClient() override { return PN_GET(cf_, SSHOAuthClient); }
  void SetAPIEndpoint(const std::string& v) override { PN_SET(cf_, Target, v); }
  void SetAPIVersion(const std::string& v) override { PN_SET(cf_, APIVersion, v); }
  void SetAuthenticationEndpoint(const std::string& v) override { PN_SET(cf_, AuthorizationEndpoint, v); }
  void SetDopplerEndpoint(const std::string& v) override { PN_SET(cf_, DopplerEndpoint, v); }
  void SetLoggregatorEndpoint(const std::string& v) override { PN_SET(cf_, LoggregatorEndpoint, v); }
  void SetLoginAt(const Time& v) override { PN_SET(cf_, LoginAt, v); }
  void SetMinCFCLIVersion(const std::string& v) override { PN_SET(cf_, MinCLIVersion, v); }
  void SetMinRecommendedCFCLIVersion(const std::string& v) override { PN_SET(cf_, MinRecommendedCLIVersion, v); }
  void SetOrganization(const OrganizationFields& v) override { PN_SET(cf_, OrganizationFields, v); }
  void SetRoutingAPIEndpoint(const std::string& v) override { PN_SET(cf_, RoutingAPIEndpoint, v); }
  void SetSSHOAuthClient(const std::string& v) override { PN_SET(cf_, SSHOAuthClient, v); }
  void SetSpace(const SpaceFields& v) override { PN_SET(cf_, SpaceFields, v); }
  void SetUAAEndpoint(const std::string& v) override { PN_SET(cf_, UaaEndpoint, v); }
  // Token writes go through WriteRaw: only this key of the read map changes and that map is saved,
  // so the record is not stamped and keys unknown to the record are kept; a failed save is
  // reported as SessionNotSaved.
  void SetUAARefreshToken(const std::string& v) override {
    cf_.WriteRaw(&CFConfigData::RefreshToken, "RefreshToken", v);
  }
  void SetUAAToken(const std::string& v) override { cf_.WriteRaw(&CFConfigData::AccessToken, "AccessToken", v); }
  std::string UAAEndpoint() override { return PN_GET(cf_, UaaEndpoint); }
  std::string UAARefreshToken() override { return PN_GET(cf_, RefreshToken); }
  std::string UAAToken() override { return PN_GET(cf_, AccessToken); }
  // Clears the CF endpoints in one CF write, then resets the KOLT id and flag in the main store
  // with two more writes; tokens, organization and space are kept.
  void UnsetAPI() override {
    cf_.Write([](CFConfigData& d) {
      d.APIVersion.clear();
      d.Target.clear();
      d.AuthorizationEndpoint.clear();
      d.UaaEndpoint.clear();
      d.RoutingAPIEndpoint.clear();
      d.LoggregatorEndpoint.clear();
      d.DopplerEndpoint.clear();
    });
    PN_SET(zv_, KOLTEnvID, std::string());
    PN_SET(zv_, KOLTTargeted, false);
  }
  // These decode the access token's claims on every call; nothing is cached.
  std::string UserEmail() override { return Claims().Email; }
  std::string UserGUID() override { return Claims().UserGUID; }
  std::string Username() override { return Claims().Username; }

 private:
  UAATokenInfo Claims() {
    return cf_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken); });
  }

  CFStore& cf_;
  ZVStore& zv_;
};

// Owns both stores and the CF view, and routes each operation to the store that holds the field.
class CoreRepository : public ReadWriter {
 public:
  // zv_ is built first by declaration order. cf_persistor is copied rather than moved into cf_
  // because the same initializer dereferences it for NewCFData, and argument evaluation order is
  // unspecified. on_error is copied into both stores.
  CoreRepository(std::shared_ptr<Persistor> cf_persistor, std::shared_ptr<Persistor> zv_persistor,
                 ErrorHandler on_error)
      : zv_(std::move(zv_persistor), on_error),
        cf_(cf_persistor, on_error, NewCFData(*cf_persistor)),
        cf_view_(cf_, zv_) {}

  std::string APIEndpoint() override { return PN_GET(zv_, APIEndpoint); }
  hostconfig::CFConfig& CFConfig() override { return cf_view_; }
  std::string CLIInfoEndpoint() override { return PN_GET(zv_, CLIInfoEndpoint); }
  bool CheckCLIVersionDisabled() override { return PN_GET(zv_, CheckCLIVersionDisabled); }
  // Clears the main session in one write, then the CF session in another; a failed first save is
  // reported but does not stop the second.
  void ClearSession() override {
    zv_.Write([](ZVConfigData& d) {
      d.IAMToken.clear();
      d.IAMRefreshToken.clear();
      d.Account = {};
      d.ResourceGroup = {};
      d.LoginAt = Time{};
    });
    cf_view_.ClearSession();
  }
  std::string CloudName() override { return PN_GET(zv_, CloudName); }
  std::string CloudType() override { return PN_GET(zv_, CloudType); }
  std::string ColorEnabled() override { return PN_GET(zv_, ColorEnabled); }
  std::string ConsoleEndpoint() override { return PN_GET(zv_, ConsoleEndpoint); }
  Account CurrentAccount() override { return PN_GET(zv_, Account); }
  // Pairs the two fields SetRegion writes together, RegionID and the region name, read under one
  // lock.
  Region CurrentRegion() override {
    return zv_.Read([](const ZVConfigData& d) { return hostconfig::Region{d.RegionID, d.Region}; });
  }
  ResourceGroup CurrentResourceGroup() override { return PN_GET(zv_, ResourceGroup); }
  std::int64_t HTTPTimeout() override { return PN_GET(zv_, HTTPTimeout); }
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  // An account counts as targeted by its GUID alone, whereas a resource group needs both GUID and
  // name.
  bool HasTargetedAccount() override { return !CurrentAccount().GUID.empty(); }
  bool HasTargetedCF() override { return cf_view_.HasAPIEndpoint(); }
  // Both need a CF endpoint and split on KOLTTargeted; the two reads take separate locks on
  // separate stores, so they are not one snapshot.
  bool HasTargetedKOLT() override { return cf_view_.HasAPIEndpoint() && PN_GET(zv_, KOLTTargeted); }
  bool HasTargetedPublicCF() override { return cf_view_.HasAPIEndpoint() && !PN_GET(zv_, KOLTTargeted); }
  bool HasTargetedRegion() override { return !PN_GET(zv_, Region).empty(); }
  bool HasTargetedResourceGroup() override {
    auto group = CurrentResourceGroup();
    return !group.GUID.empty() && !group.Name.empty();
  }
  std::string IAMEndpoint() override { return PN_GET(zv_, IAMEndpoint); }
  std::string IAMID() override { return Claims().IAMID; }
  std::string IAMRefreshToken() override { return PN_GET(zv_, IAMRefreshToken); }
  std::string IAMToken() override { return PN_GET(zv_, IAMToken); }
  std::string IMSAccountID() override { return NewIAMTokenInfo(IAMToken()).Accounts.IMSAccountID; }
  bool IsLoggedIn() override { return !IAMToken().empty() || cf_view_.IsLoggedIn(); }
  bool IsLoggedInWithServiceID() override {
    std::string token = IAMToken();
    return !token.empty() && NewIAMTokenInfo(token).SubjectType == "ServiceId";
  }
  bool IsSSLDisabled() override { return PN_GET(zv_, SSLDisabled); }
  std::string KOLTEnvID() override { return PN_GET(zv_, KOLTEnvID); }
  std::string Locale() override { return PN_GET(zv_, Locale); }
  Time LoginAt() override { return PN_GET(zv_, LoginAt); }
  // An absent list and a list with no match both give nullopt.
  std::optional<hostconfig::PluginRepo> PluginRepo(std::string_view name) override {
    return zv_.Read([&](const ZVConfigData& d) -> std::optional<hostconfig::PluginRepo> {
      if (!d.PluginRepos) return std::nullopt;
      for (const auto& repo : *d.PluginRepos)
        if (EqualsIgnoreCase(repo.Name, name)) return repo;
      return std::nullopt;
    });
  }
  PluginRepoList PluginRepos() override { return PN_GET(zv_, PluginRepos); }
  std::string SDKVersion() override { return PN_GET(zv_, SDKVersion); }
  void SetAPIEndpoint(const std::string& v) override { PN_SET(zv_, APIEndpoint, v); }
  void SetAccount(const Account& v) override { PN_SET(zv_, Account, v); }
  void SetCLIInfoEndpoint(const std::string& v) override { PN_SET(zv_, CLIInfoEndpoint, v); }
  void SetCheckCLIVersionDisabled(bool v) override { PN_SET(zv_, CheckCLIVersionDisabled, v); }
  void SetCloudName(const std::string& v) override { PN_SET(zv_, CloudName, v); }
  void SetCloudType(const std::string& v) override { PN_SET(zv_, CloudType, v); }
  // Color, locale, SSL and trace are mirrored into both files as two separate saves, main file
  // first; a failure on the first is reported and the second is still tried.
  void SetColorEnabled(const std::string& v) override {
    PN_SET(zv_, ColorEnabled, v);
    PN_SET(cf_, ColorEnabled, v);
  }
  void SetConsoleEndpoint(const std::string& v) override { PN_SET(zv_, ConsoleEndpoint, v); }
  void SetHTTPTimeout(std::int64_t v) override { PN_SET(zv_, HTTPTimeout, v); }
  void SetIAMEndpoint(const std::string& v) override { PN_SET(zv_, IAMEndpoint, v); }
  void SetIAMRefreshToken(const std::string& v) override {
    zv_.WriteRaw(&ZVConfigData::IAMRefreshToken, "IAMRefreshToken", v);
  }
  void SetIAMToken(const std::string& v) override { zv_.WriteRaw(&ZVConfigData::IAMToken, "IAMToken", v); }
  void SetKOLTEnvID(const std::string& v) override { PN_SET(zv_, KOLTEnvID, v); }
  void SetKOLTTargeted(bool v) override { PN_SET(zv_, KOLTTargeted, v); }
  void SetLocale(const std::string& v) override {
    PN_SET(zv_, Locale, v);
    PN_SET(cf_, Locale, v);
  }
  void SetLoginAt(const Time& v) override { PN_SET(zv_, LoginAt, v); }
  // Creates the list when absent and appends without checking names; since PluginRepo and
  // UnsetPluginRepo act on the first match, an earlier entry with the same name hides this one.
  void SetPluginRepo(const hostconfig::PluginRepo& repo) override {
    zv_.Write([&](ZVConfigData& d) {
      if (!d.PluginRepos) d.PluginRepos.emplace();
      d.PluginRepos->push_back(repo);
    });
  }
  void SetRegion(const Region& region) override {
    zv_.Write([&](ZVConfigData& d) {
      d.Region = region.Name;
      d.RegionID = region.MCCPID;
    });
  }
  void SetResourceGroup(const ResourceGroup& v) override { PN_SET(zv_, ResourceGroup, v); }
  void SetSSLDisabled(bool v) override {
    PN_SET(zv_, SSLDisabled, v);
    PN_SET(cf_, SSLDisabled, v);
  }
  void SetTrace(const std::string& v) override {
    PN_SET(zv_, Trace, v);
    PN_SET(cf_, Trace, v);
  }
  void SetUpdateCheckInterval(Duration v) override { PN_SET(zv_, UpdateCheckInterval, v); }
  void SetUpdateNotificationInterval(Duration v) override { PN_SET(zv_, UpdateNotificationInterval, v); }
  void SetUpdateRetryCheckInterval(Duration v) override { PN_SET(zv_, UpdateRetryCheckInterval, v); }
  void SetUsageStatsDisabled(bool v) override { PN_SET(zv_, UsageStatsDisabled, v); }
  std::string Trace() override { return PN_GET(zv_, Trace); }
  // Clears the main file's endpoints, region and cloud fields, then the KOLT flag and id, then
  // delegates to the CF view, which resets the same KOLT fields again: six saves in all. Account,
  // resource group and tokens are kept.
  void UnsetAPI() override {
    zv_.Write([](ZVConfigData& d) {
      for (std::string* field :
           {&d.APIEndpoint, &d.Region, &d.RegionID, &d.ConsoleEndpoint, &d.IAMEndpoint, &d.CloudName, &d.CloudType})
        field->clear();
    });
    PN_SET(zv_, KOLTTargeted, false);
    PN_SET(zv_, KOLTEnvID, std::string());
    cf_view_.UnsetAPI();
  }
  // Removes only the first case-insensitive match. With no list or no match the Write still runs,
  // so the record is stamped and saved unchanged.
  void UnsetPluginRepo(std::string_view name) override {
    zv_.Write([&](ZVConfigData& d) {
      if (!d.PluginRepos) return;
      auto& repos = *d.PluginRepos;
      auto it = std::find_if(repos.begin(), repos.end(), [&](const auto& r) { return EqualsIgnoreCase(r.Name, name); });
      if (it != repos.end()) repos.erase(it);
    });
  }
  Duration UpdateCheckInterval() override { return PN_GET(zv_, UpdateCheckInterval); }
  Duration UpdateNotificationInterval() override { return PN_GET(zv_, UpdateNotificationInterval); }
  Duration UpdateRetryCheckInterval() override { return PN_GET(zv_, UpdateRetryCheckInterval); }
  bool UsageStatsDisabled() override { return PN_GET(zv_, UsageStatsDisabled); }
  // Uses the IAM token's email claim, falling back to its subject when that is empty.
  std::string UserDisplayText() override {
    auto claims = Claims();
    return claims.UserEmail.empty() ? claims.Subject : claims.UserEmail;
  }
  // Falls back to the email in the CF view's UAA token when the IAM token has none.
  std::string UserEmail() override {
    std::string email = Claims().UserEmail;
    return email.empty() ? cf_view_.UserEmail() : email;
  }

 private:
  // Claims of the IAM token, decoded under the read lock.
  IAMTokenInfo Claims() {
    return zv_.Read([](const ZVConfigData& d) { return NewIAMTokenInfo(d.IAMToken); });
  }

  // Declaration order matters: cf_view_ refers to zv_ and cf_, so it is constructed after them and
  // destroyed before them.
  ZVStore zv_;
  CFStore cf_;
  CFConfigWrapper cf_view_;
};

}  // namespace

std::unique_ptr<ReadWriter> NewCoreConfigFromPersistor(std::shared_ptr<Persistor> cf_persistor,
                                                       std::shared_ptr<Persistor> zv_persistor, ErrorHandler on_error) {
  return std::make_unique<CoreRepository>(std::move(cf_persistor), std::move(zv_persistor), std::move(on_error));
}

// Resolves both file paths now, from the environment and the config directory, with one
// DiskPersistor per file.
std::unique_ptr<ReadWriter> NewCoreConfig(ErrorHandler on_error) {
  return NewCoreConfigFromPersistor(std::make_shared<DiskPersistor>(CFConfigFilePath()),
                                    std::make_shared<DiskPersistor>(ConfigFilePath()), std::move(on_error));
}

}  // namespace pn::hostconfig
