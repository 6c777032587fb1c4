/*
 * Defines the field table of each record kept in the two configuration files, along with their
 * file encoding. Unmarshal parses the bytes, decodes them into the typed members through
 * DecodeRecord, and then stores a generic copy of the whole document in `raw`. Keys the record
 * does not know survive in that copy. Marshal writes FileForm in table key order, while RawData
 * writes a raw document with sorted keys.
 */
#include "hostconfig/records.h"

#include <algorithm>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "hostconfig/record_codec.h"

namespace pn::hostconfig::codec {

template <>
const Fields<Account>& FieldsOf<Account>() {
  static const Fields<Account> f{PN_FIELD(Account, GUID), PN_FIELD(Account, Name), PN_FIELD(Account, Owner)};
  return f;
}

template <>
const Fields<ResourceGroup>& FieldsOf<ResourceGroup>() {
  static const Fields<ResourceGroup> f{PN_FIELD(ResourceGroup, GUID), PN_FIELD(ResourceGroup, Name),
                                       PN_FIELD(ResourceGroup, State), PN_FIELD(ResourceGroup, Default),
                                       PN_FIELD(ResourceGroup, QuotaID)};
  return f;
}

template <>
const Fields<PluginRepo>& FieldsOf<PluginRepo>() {
  static const Fields<PluginRepo> f{PN_FIELD(PluginRepo, Name), PN_FIELD(PluginRepo, URL)};
  return f;
}

template <>
const Fields<SpaceFields>& FieldsOf<SpaceFields>() {
  static const Fields<SpaceFields> f{PN_FIELD(SpaceFields, GUID), PN_FIELD(SpaceFields, Name),
                                     PN_FIELD(SpaceFields, AllowSSH)};
  return f;
}

template <>
const Fields<QuotaFields>& FieldsOf<QuotaFields>() {
  using Q = QuotaFields;
  // The GUID entry is written by hand so that an empty GUID is omitted on write; decoding still
  // goes through DecodeMember. With GUID "" and Name "q", the object starts at "name":"q".
  static const Fields<Q> f{
      {"guid", &DecodeMember<Q, std::string, &Q::GUID>,
       [](const Q& q) -> std::optional<json::Value> {
         if (q.GUID.empty()) return std::nullopt;
         return json::Value(q.GUID);
       }},
      PN_FIELD_KEY(Q, Name, "name"),
      PN_FIELD_KEY(Q, MemoryLimitInMB, "memory_limit"),
      PN_FIELD_KEY(Q, InstanceMemoryLimitInMB, "instance_memory_limit"),
      PN_FIELD_KEY(Q, RoutesLimit, "total_routes"),
      PN_FIELD_KEY(Q, ServicesLimit, "total_services"),
      PN_FIELD_KEY(Q, NonBasicServicesAllowed, "non_basic_services_allowed"),
      PN_FIELD_KEY(Q, AppInstanceLimit, "app_instance_limit"),
  };
  return f;
}

template <>
const Fields<OrganizationFields>& FieldsOf<OrganizationFields>() {
  static const Fields<OrganizationFields> f{PN_FIELD(OrganizationFields, GUID), PN_FIELD(OrganizationFields, Name),
                                            PN_FIELD(OrganizationFields, QuotaDefinition)};
  return f;
}

template <>
const Fields<ZVConfigData>& FieldsOf<ZVConfigData>() {
  using Z = ZVConfigData;
  // kRecordForm does not sort keys, so the order of this list is the key order of the written
  // file.
  static const Fields<Z> f{
      PN_FIELD(Z, APIEndpoint),
      PN_FIELD(Z, ConsoleEndpoint),
      PN_FIELD(Z, CloudType),
      PN_FIELD(Z, CloudName),
      PN_FIELD(Z, Region),
      PN_FIELD(Z, RegionID),
      PN_FIELD(Z, IAMEndpoint),
      PN_FIELD(Z, IAMToken),
      PN_FIELD(Z, IAMRefreshToken),
      PN_FIELD(Z, Account),
      PN_FIELD(Z, ResourceGroup),
      PN_FIELD(Z, LoginAt),
      PN_FIELD(Z, KOLTTargeted),
      PN_FIELD(Z, KOLTEnvID),
      PN_FIELD(Z, PluginRepos),
      PN_FIELD(Z, SSLDisabled),
      PN_FIELD(Z, Locale),
      PN_FIELD(Z, Trace),
      PN_FIELD(Z, ColorEnabled),
      PN_FIELD(Z, HTTPTimeout),
      PN_FIELD(Z, CLIInfoEndpoint),
      PN_FIELD(Z, CheckCLIVersionDisabled),
      PN_FIELD(Z, UsageStatsDisabled),
      PN_FIELD(Z, SDKVersion),
      PN_FIELD(Z, UpdateCheckInterval),
      PN_FIELD(Z, UpdateRetryCheckInterval),
      PN_FIELD(Z, UpdateNotificationInterval),
  };
  return f;
}

template <>
const Fields<CFConfigData>& FieldsOf<CFConfigData>() {
  using C = CFConfigData;
  static const Fields<C> f{
      PN_FIELD(C, ConfigVersion),
      PN_FIELD(C, Target),
      PN_FIELD(C, APIVersion),
      PN_FIELD(C, AuthorizationEndpoint),
      PN_FIELD(C, LoggregatorEndpoint),
      PN_FIELD(C, DopplerEndpoint),
      PN_FIELD(C, UaaEndpoint),
      PN_FIELD(C, RoutingAPIEndpoint),
      PN_FIELD(C, LoginAt),
      PN_FIELD(C, AccessToken),
      PN_FIELD(C, RefreshToken),
      PN_FIELD(C, UAAOAuthClient),
      PN_FIELD(C, UAAOAuthClientSecret),
      PN_FIELD(C, SSHOAuthClient),
      PN_FIELD(C, OrganizationFields),
      PN_FIELD(C, SpaceFields),
      PN_FIELD(C, SSLDisabled),
      PN_FIELD(C, AsyncTimeout),
      PN_FIELD(C, Trace),
      PN_FIELD(C, ColorEnabled),
      PN_FIELD(C, Locale),
      PN_FIELD(C, PluginRepos),
      PN_FIELD(C, MinCLIVersion),
      PN_FIELD(C, MinRecommendedCLIVersion),
  };
  return f;
}

}  // namespace pn::hostconfig::codec

namespace pn::hostconfig {
namespace {

// Both forms indent by two spaces and escape HTML characters. Only the raw form sorts keys.
constexpr json::WriteOptions kRecordForm{.indent = "  ", .escape_html = true, .sort_keys = false};
constexpr json::WriteOptions kRawForm{.indent = "  ", .escape_html = true, .sort_keys = true};

}  // namespace

// Arrays are rebuilt element by element. Objects are rebuilt by calling set on an empty object for
// each member in document order; any other value is returned as it stands.
json::Value ToGeneric(const json::Value& value) {
  if (value.is_array()) {
    json::Array items;
    for (const auto& item : value.items()) items.push_back(ToGeneric(item));
    return json::Value(std::move(items));
  }
  if (!value.is_object()) return value;
  json::Value out = json::Value::EmptyObject();
  for (const auto& m : value.members()) out.set(m.key, ToGeneric(m.value));
  return out;
}

json::Value ToGenericMap(const json::Value& value) {
  // A document whose top level is not an object, such as an array, leaves `raw` as {}.
  if (!value.is_object()) return json::Value::EmptyObject();
  return ToGeneric(value);
}

// FileForm does not call Stamp. SDKVersion is written as currently stored unless Stamp ran first.
json::Value ZVConfigData::FileForm() const { return codec::EncodeRecord(*this); }

void ZVConfigData::Stamp() { SDKVersion = std::string(kSDKVersion); }

Result<std::string> ZVConfigData::Marshal() const { return json::Write(FileForm(), kRecordForm); }

Status ZVConfigData::Unmarshal(std::string_view bytes) {
  PN_TRY(json::Value doc, json::Parse(bytes));
  // PN_CHECK returns on a decode error before `raw` is touched. The typed members may already be
  // partly overwritten, while `raw` still holds the previous document.
  PN_CHECK(codec::DecodeRecord("", doc, *this));
  raw = ToGenericMap(doc);
  return {};
}

json::Value CFConfigData::FileForm() const {
  json::Value form = codec::EncodeRecord(*this);
  // set after encoding overwrites the member's value, so a record whose ConfigVersion is 0 still
  // writes 3.
  form.set("ConfigVersion", json::Value(std::int64_t{3}));
  return form;
}

Result<std::string> CFConfigData::Marshal() const { return json::Write(FileForm(), kRecordForm); }

Status CFConfigData::Unmarshal(std::string_view bytes) {
  PN_TRY(json::Value doc, json::Parse(bytes));
  PN_CHECK(codec::DecodeRecord("", doc, *this));
  // The check reads the member after decoding. A file without a ConfigVersion key is therefore
  // judged by the value the record already held.
  if (ConfigVersion == 3) {
    raw = ToGenericMap(doc);
    return {};
  }
  // Another format version counts as an empty file.
  static_cast<CFConfigData&>(*this) = CFConfigData{};
  return {};
}

// raw_ is a reference, so a RawData must not outlive the value it was built from.
Result<std::string> RawData::Marshal() const { return json::Write(raw_, kRawForm); }

}  // namespace pn::hostconfig
