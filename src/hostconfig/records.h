#pragma once
// The records of the host's two configuration files and their JSON form.
// Keys are the field names (QuotaFields has its own); reading matches a key
// to a field exactly or, failing that, without regard to letter case, and
// ignores unknown keys. Full writes list the fields in declaration order.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "hostconfig/persistor.h"
#include "hostconfig/time.h"

namespace pn::hostconfig {

using Duration = std::chrono::nanoseconds;

// Text form of the SDK version constant, stamped into every full write of
// the main file.
inline constexpr std::string_view kSDKVersion = "0.3.0";

struct Account {
  std::string GUID, Name, Owner;
  friend bool operator==(const Account&, const Account&) = default;
};

struct Region {
  std::string MCCPID, Name;
  friend bool operator==(const Region&, const Region&) = default;
};

struct ResourceGroup {
  std::string GUID, Name, State;
  bool Default = false;
  std::string QuotaID;
  friend bool operator==(const ResourceGroup&, const ResourceGroup&) = default;
};

struct PluginRepo {
  std::string Name, URL;
  friend bool operator==(const PluginRepo&, const PluginRepo&) = default;
};

struct SpaceFields {
  std::string GUID, Name;
  bool AllowSSH = false;
  friend bool operator==(const SpaceFields&, const SpaceFields&) = default;
};

struct QuotaFields {
  std::string GUID;  // "guid", left out when empty
  std::string Name;  // "name"
  std::int64_t MemoryLimitInMB = 0;
  std::int64_t InstanceMemoryLimitInMB = 0;
  std::int64_t RoutesLimit = 0;
  std::int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  std::int64_t AppInstanceLimit = 0;
  friend bool operator==(const QuotaFields&, const QuotaFields&) = default;
};

struct OrganizationFields {
  std::string GUID, Name;
  QuotaFields QuotaDefinition;
  friend bool operator==(const OrganizationFields&, const OrganizationFields&) = default;
};

using PluginRepoList = std::optional<std::vector<PluginRepo>>;  // absent: null

// The host's main file.
struct ZVConfigData : DataInterface {
  std::string APIEndpoint, ConsoleEndpoint, CloudType, CloudName, Region, RegionID, IAMEndpoint, IAMToken,
      IAMRefreshToken;
  hostconfig::Account Account;
  hostconfig::ResourceGroup ResourceGroup;
  Time LoginAt;
  bool KOLTTargeted = false;
  std::string KOLTEnvID;
  PluginRepoList PluginRepos;
  bool SSLDisabled = false;
  std::string Locale, Trace, ColorEnabled;
  std::int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;
  Duration UpdateCheckInterval{0};
  Duration UpdateRetryCheckInterval{0};
  Duration UpdateNotificationInterval{0};

  // The file as last read or written, unknown keys included.
  json::Value raw = json::Value::EmptyObject();

  Result<std::string> Marshal() const override;
  Status Unmarshal(std::string_view bytes) override;
  // The record as written by a full write.
  json::Value FileForm() const;
  // Marks a full write: the SDK version that made it.
  void Stamp();
};

// The host's CF file.
struct CFConfigData : DataInterface {
  std::int64_t ConfigVersion = 0;
  std::string Target, APIVersion, AuthorizationEndpoint, LoggregatorEndpoint, DopplerEndpoint, UaaEndpoint,
      RoutingAPIEndpoint;
  Time LoginAt;
  std::string AccessToken, RefreshToken, UAAOAuthClient, UAAOAuthClientSecret, SSHOAuthClient;
  hostconfig::OrganizationFields OrganizationFields;
  hostconfig::SpaceFields SpaceFields;
  bool SSLDisabled = false;
  std::uint64_t AsyncTimeout = 0;
  std::string Trace, ColorEnabled, Locale;
  PluginRepoList PluginRepos;
  std::string MinCLIVersion, MinRecommendedCLIVersion;

  json::Value raw = json::Value::EmptyObject();

  // Encodes with ConfigVersion 3.
  Result<std::string> Marshal() const override;
  // A file of another version than 3 leaves the record all zero.
  Status Unmarshal(std::string_view bytes) override;
  json::Value FileForm() const;
  void Stamp() { ConfigVersion = 3; }
};

// `raw` as a file: keys in ascending byte order at every level.
class RawData : public DataInterface {
 public:
  explicit RawData(const json::Value& raw) : raw_(raw) {}
  Result<std::string> Marshal() const override;
  Status Unmarshal(std::string_view) override { return Fail("raw data is write-only"); }

 private:
  const json::Value& raw_;
};

// A generic map of a JSON object: duplicate keys collapse to the last one, at
// every level. Anything but an object gives the empty object.
json::Value ToGenericMap(const json::Value& value);
// The same for any value: objects at every depth collapse duplicate keys.
json::Value ToGeneric(const json::Value& value);

}  // namespace pn::hostconfig
