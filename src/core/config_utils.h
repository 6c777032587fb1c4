#pragma once
// External service configuration: a service's properties (URL, DISABLE_SSL,
// AUTH_TYPE, APIKEY, ...) from a credentials file, the environment or
// VCAP_SERVICES, and the authenticator they describe.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/strings.h"
#include "core/authenticator.h"

namespace pn::core {

using Properties = std::map<std::string, std::string>;

inline constexpr const char* kCredentialsFileEnv = "TARVO_CREDENTIALS_FILE";
inline constexpr std::string_view kDefaultCredentialsFile = "tarvo-credentials.env";

// The first source with at least one property for the service: the
// credentials file, the environment, then VCAP_SERVICES. nullopt: none.
Result<std::optional<Properties>> GetServiceProperties(std::string_view serviceName);

std::optional<Properties> GetServicePropertiesFromCredentialFile(std::string_view serviceName);
std::optional<Properties> GetServicePropertiesFromEnvironment(std::string_view serviceName);
std::optional<Properties> GetServicePropertiesFromVCAP(std::string_view serviceName);

// "NAME=value" lines whose name starts with the service's prefix (the name
// in upper case, "-" as "_", then "_"). nullopt when none matched.
std::optional<Properties> ParsePropertyStrings(std::string_view serviceName, const std::vector<std::string>& lines);

// Credentials of a bound service in VCAP_SERVICES.
struct VcapCredentials {
  std::string URL, Username, Password, APIKey;
};
std::optional<VcapCredentials> LoadFromVCAPServices(std::string_view serviceName);

// The authenticator the service's properties describe; nullptr (and no
// error) when the service has no properties at all.
Result<std::shared_ptr<Authenticator>> GetAuthenticatorFromEnvironment(std::string_view serviceName);

Result<std::shared_ptr<Authenticator>> NewIamAuthenticatorFromMap(const Properties* properties);
Result<std::shared_ptr<Authenticator>> NewBasicAuthenticatorFromMap(const Properties* properties);
Result<std::shared_ptr<Authenticator>> NewBearerTokenAuthenticatorFromMap(const Properties* properties);
Result<std::shared_ptr<Authenticator>> NewDataraAuthenticatorFromMap(const Properties* properties);

// The user's home folder.
using ::pn::UserHomeDir;

// "1", "t", "T", "TRUE", "true", "True" / the false forms; nullopt otherwise.
std::optional<bool> ParseBool(std::string_view text);

}  // namespace pn::core
