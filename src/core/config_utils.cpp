/*
 * Finds a service's configuration outside the code and turns it into settings or an authenticator.
 * GetServiceProperties tries three sources in turn and uses the first that yields anything for the
 * service, without merging: a credentials file, the process environment, then the VCAP_SERVICES
 * JSON. The file and the environment both reduce to "NAME=value" lines that ParsePropertyStrings
 * filters by the service's prefix. VCAP credentials are mapped to the same property names, with an
 * AUTH_TYPE derived from them. GetAuthenticatorFromEnvironment and ConfigureService then read
 * these properties to build an authenticator or to update a BaseService.
 */
#include "core/config_utils.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "base/json/parse.h"
#include "base/settings.h"
#include "base/strings.h"
#include "core/base_service.h"
#include "core/datara_authenticator.h"
#include "core/iam_authenticator.h"

extern char** environ;

namespace pn::core {
namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

std::string Prefix(std::string_view serviceName) {
  std::string prefix;
  // For example, "my-service" becomes "MY_SERVICE_": each '-' turns into '_' and every other
  // character is upper-cased.
  for (char c : serviceName) prefix += c == '-' ? '_' : AsciiUpper(c);
  return prefix + "_";
}

// A file, not a folder, is there.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

std::string CredentialsFilePath() {
  // Search order: the file named by the environment variable, the default file name in the current
  // folder, then in the home folder. The first existing file wins, and an empty result means there
  // is none.
  if (auto path = Getenv(kCredentialsFileEnv); path && FileExists(*path)) return *path;
  std::error_code ec;
  // When the current folder cannot be determined, ec is set and that candidate is skipped.
  const std::string here = (std::filesystem::current_path(ec) / kDefaultCredentialsFile).string();
  if (!ec && FileExists(here)) return here;
  const std::string home = UserHomeDir() + "/" + std::string(kDefaultCredentialsFile);
  if (FileExists(home)) return home;
  return "";
}

// Lines of the file; reading stops at a line of 64 KiB or more.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line)) {
    // A line of 64 KiB or more ends the reading: that line and every line after it are dropped,
    // while earlier lines are kept.
    if (line.size() >= kMaxLine) break;
    // A trailing carriage return is removed, so files with CRLF line ends parse the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string StringMember(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  // Absent or non-text members read as empty text, which later code treats as not given.
  return v != nullptr && v->is_string() ? v->text() : "";
}

// Absent or null, or of the given kind.
bool OptionalOf(const json::Value* v, bool (json::Value::*is_kind)() const) {
  // Takes a pointer to a kind test such as is_string, so one helper covers every member type.
  return v == nullptr || v->is_null() || (v->*is_kind)();
}

// An object whose "name" is text and whose "credentials" is an object with
// text members "url", "username", "password" and "apikey" (each optional).
bool IsBoundService(const json::Value& bound) {
  if (!bound.is_object() || !OptionalOf(bound.find("name"), &json::Value::is_string)) return false;
  const json::Value* credentials = bound.find("credentials");
  if (!OptionalOf(credentials, &json::Value::is_object)) return false;
  // Null or absent credentials are accepted, and CredentialsOf then yields all-empty values.
  if (credentials == nullptr || credentials->is_null()) return true;
  for (const char* key : {"url", "username", "password", "apikey"})
    if (!OptionalOf(credentials->find(key), &json::Value::is_string)) return false;
  return true;
}

VcapCredentials CredentialsOf(const json::Value& bound) {
  VcapCredentials c;
  const json::Value* credentials = bound.find("credentials");
  if (credentials == nullptr || !credentials->is_object()) return c;
  c.URL = StringMember(*credentials, "url");
  c.Username = StringMember(*credentials, "username");
  c.Password = StringMember(*credentials, "password");
  c.APIKey = StringMember(*credentials, "apikey");
  return c;
}

std::string Property(const Properties& properties, const char* name) {
  auto it = properties.find(name);
  return it == properties.end() ? "" : it->second;
}

bool BoolProperty(const Properties& properties, const char* name) {
  // Text that ParseBool does not accept, including a missing property, counts as false.
  return ParseBool(Property(properties, name)).value_or(false);
}

template <class T>
Result<std::shared_ptr<Authenticator>> Upcast(Result<std::shared_ptr<T>> made) {
  if (!made) return Fail(made.error());
  return std::shared_ptr<Authenticator>(std::move(*made));
}

constexpr std::string_view kNilProperties = "The 'properties' map cannot be nil.";

}  // namespace

std::optional<bool> ParseBool(std::string_view text) {
  // Exact match only: "yes", "TrUe" or " true" give nullopt.
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True") return true;
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" || text == "False") return false;
  return std::nullopt;
}

std::optional<Properties> ParsePropertyStrings(std::string_view serviceName, const std::vector<std::string>& lines) {
  // No lines means no properties; nullopt keeps the source search going.
  if (lines.empty()) return std::nullopt;
  const std::string prefix = Prefix(serviceName);
  Properties properties;
  for (const std::string& raw : lines) {
    const std::string_view line = Trim(raw);
    // The whole line is trimmed first, so an indented '#' is still a comment.
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, eq);
    // The name must be longer than the prefix, so "MY_SERVICE_=x" is skipped. Matching is
    // case-sensitive.
    if (name.size() <= prefix.size() || !name.starts_with(prefix)) continue;
    properties[std::string(name.substr(prefix.size()))] = std::string(Trim(line.substr(eq + 1)));
  }
  if (properties.empty()) return std::nullopt;
  return properties;
}

std::optional<Properties> GetServicePropertiesFromCredentialFile(std::string_view serviceName) {
  const std::string path = CredentialsFilePath();
  if (path.empty()) return std::nullopt;
  return ParsePropertyStrings(serviceName, ReadLines(path));
}

std::optional<Properties> GetServicePropertiesFromEnvironment(std::string_view serviceName) {
  std::vector<std::string> lines;
  // Each environment entry already has the form "NAME=value", so it goes through the same parser
  // as file lines.
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) lines.emplace_back(*entry);
  return ParsePropertyStrings(serviceName, lines);
}

std::optional<VcapCredentials> LoadFromVCAPServices(std::string_view serviceName) {
  const std::string text = Getenv("VCAP_SERVICES").value_or("");
  if (text.empty()) return std::nullopt;
  auto doc = json::Parse(text);
  // Unparseable JSON or a value that is not an object counts as no VCAP configuration, not as an
  // error.
  if (!doc || !doc->is_object()) return std::nullopt;
  // The whole value must have the expected shape before anything is used.
  for (const json::Member& type : doc->members()) {
    if (!type.value.is_array()) return std::nullopt;
    for (const json::Value& bound : type.value.items())
      if (!IsBoundService(bound)) return std::nullopt;
  }
  // The first bound service whose "name" equals the service name wins, in member order across all
  // types.
  for (const json::Member& type : doc->members())
    for (const json::Value& bound : type.value.items())
      if (StringMember(bound, "name") == serviceName) return CredentialsOf(bound);
  // Fallback: the first entry listed under a type key equal to the service name. An empty list
  // there gives nullopt.
  if (const json::Value* type = doc->find(serviceName); type != nullptr && !type->items().empty())
    return CredentialsOf(type->items().front());
  return std::nullopt;
}

std::optional<Properties> GetServicePropertiesFromVCAP(std::string_view serviceName) {
  auto credentials = LoadFromVCAPServices(serviceName);
  if (!credentials) return std::nullopt;
  Properties p;
  if (!credentials->URL.empty()) p["URL"] = credentials->URL;
  if (!credentials->Username.empty()) p["USERNAME"] = credentials->Username;
  if (!credentials->Password.empty()) p["PASSWORD"] = credentials->Password;
  if (!credentials->APIKey.empty()) p["APIKEY"] = credentials->APIKey;
  // Credentials whose fields are all empty count as none.
  if (p.empty()) return std::nullopt;
  // Basic is chosen only when there is no API key and there is a user name or a password; every
  // other case gets iam.
  const bool basic = !p.contains("APIKEY") && (p.contains("USERNAME") || p.contains("PASSWORD"));
  p["AUTH_TYPE"] = basic ? "basic" : "iam";
  return p;
}

Result<std::optional<Properties>> GetServiceProperties(std::string_view serviceName) {
  // An empty name fails outright instead of matching every property.
  if (serviceName.empty()) return Fail("serviceName was not specified");
  if (auto p = GetServicePropertiesFromCredentialFile(serviceName)) return p;
  if (auto p = GetServicePropertiesFromEnvironment(serviceName)) return p;
  return GetServicePropertiesFromVCAP(serviceName);
}

Result<std::shared_ptr<Authenticator>> NewIamAuthenticatorFromMap(const Properties* p) {
  // Each FromMap constructor reads absent properties as empty text and leaves required-field
  // checks to the authenticator's own constructor.
  if (p == nullptr) return Fail(std::string(kNilProperties));
  return Upcast(NewIamAuthenticator(Property(*p, "APIKEY"), Property(*p, "AUTH_URL"), Property(*p, "CLIENT_ID"),
                                    Property(*p, "CLIENT_SECRET"), BoolProperty(*p, "AUTH_DISABLE_SSL"), std::nullopt));
}

Result<std::shared_ptr<Authenticator>> NewBasicAuthenticatorFromMap(const Properties* p) {
  if (p == nullptr) return Fail(std::string(kNilProperties));
  return Upcast(NewBasicAuthenticator(Property(*p, "USERNAME"), Property(*p, "PASSWORD")));
}

Result<std::shared_ptr<Authenticator>> NewBearerTokenAuthenticatorFromMap(const Properties* p) {
  if (p == nullptr) return Fail(std::string(kNilProperties));
  return Upcast(NewBearerTokenAuthenticator(Property(*p, "BEARER_TOKEN")));
}

Result<std::shared_ptr<Authenticator>> NewDataraAuthenticatorFromMap(const Properties* p) {
  if (p == nullptr) return Fail(std::string(kNilProperties));
  return Upcast(NewDataraAuthenticator(Property(*p, "AUTH_URL"), Property(*p, "USERNAME"), Property(*p, "PASSWORD"),
                                       BoolProperty(*p, "AUTH_DISABLE_SSL"), std::nullopt));
}

Result<std::shared_ptr<Authenticator>> GetAuthenticatorFromEnvironment(std::string_view serviceName) {
  PN_TRY(std::optional<Properties> properties, GetServiceProperties(serviceName));
  // No properties from any source gives a null authenticator and no error.
  if (!properties) return std::shared_ptr<Authenticator>();
  std::string type = Property(*properties, "AUTH_TYPE");
  // A missing AUTH_TYPE means IAM. Types are compared case-insensitively, and an unknown type is
  // reported in its original spelling.
  if (type.empty()) type = kAuthTypeIam;
  const std::string lower = AsciiLower(type);
  if (lower == AsciiLower(kAuthTypeBasic)) return NewBasicAuthenticatorFromMap(&*properties);
  if (lower == AsciiLower(kAuthTypeBearerToken)) return NewBearerTokenAuthenticatorFromMap(&*properties);
  if (lower == AsciiLower(kAuthTypeIam)) return NewIamAuthenticatorFromMap(&*properties);
  if (lower == AsciiLower(kAuthTypeDatara)) return NewDataraAuthenticatorFromMap(&*properties);
  if (lower == AsciiLower(kAuthTypeNoAuth)) return Upcast(NewNoAuthAuthenticator());
  return Fail("Unrecognized authentication type: " + type);
}

Status BaseService::ConfigureService(std::string_view serviceName) {
  PN_TRY(std::optional<Properties> properties, GetServiceProperties(serviceName));
  if (!properties) return {};
  // The URL goes through SetServiceURL so it is checked. A bad URL fails here, before DISABLE_SSL
  // is read.
  if (std::string url = Property(*properties, "URL"); !url.empty()) PN_CHECK(SetServiceURL(url));
  // DISABLE_SSL replaces the client, including one set earlier with SetHTTPClient.
  if (ParseBool(Property(*properties, "DISABLE_SSL")).value_or(false)) DisableSSLVerification();
  return {};
}

}  // namespace pn::core
