#pragma once
// Shared set-up of the instance resolution and init tests: one platform
// stand-in per test process (the HTTP layer trusts one authority per
// process), a user token for it, and scoped environment, folder and stream
// replacements.
#include <unistd.h>

#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "base/json/parse.h"
#include "base/settings.h"
#include "net/http.h"
#include "terminal/colors.h"
#include "testing/process.h"
#include "testing/sandbox.h"
#include "testing/scoped_env.h"
#include "trace/transport.h"

namespace pn::commands::pushservicev1::fixture {

inline constexpr const char* kMainGroup = "rg-main-0001";
inline constexpr const char* kOddGroup = "rg-odd-0002";

// Group "main": two instances named push-a (the first one's keys come after
// a key of the second), one differing only in case, one in another region,
// a non-push instance and one whose CRN says "Push". Group "odd": entries of
// the wrong shapes.
inline constexpr const char* kSeed = R"({
  "accounts": [{"guid": "acct-1", "name": "Account", "owner": "dev@example.com"}],
  "users": [{"apikey": "user-apikey", "email": "dev@example.com", "name": "Dev", "account": "acct-1"}],
  "resource_groups": [{"guid": "rg-main-0001", "name": "main", "default": true},
                      {"guid": "rg-odd-0002", "name": "odd"}],
  "instances": [
    {"name": "push-a", "guid": "guid-a1", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acct-1:guid-a1::",
     "region_id": "us-south", "resource_group_id": "rg-main-0001"},
    {"name": "push-a", "guid": "guid-a2", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acct-1:guid-a2::",
     "region_id": "us-south", "resource_group_id": "rg-main-0001"},
    {"name": "PUSH-A", "guid": "guid-upper", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acct-1:guid-upper::",
     "region_id": "us-south", "resource_group_id": "rg-main-0001"},
    {"name": "push-london", "guid": "guid-london", "crn": "crn:v1:orbit:public:imfpush:eu-gb:a/acct-1:guid-london::",
     "region_id": "eu-gb", "resource_group_id": "rg-main-0001"},
    {"name": "docs-db", "guid": "guid-db", "crn": "crn:v1:orbit:public:cloudantnosqldb:us-south:a/acct-1:guid-db::",
     "region_id": "us-south", "resource_group_id": "rg-main-0001"},
    {"name": "capital", "guid": "guid-cap", "crn": "crn:v1:orbit:public:imfPush:us-south:a/acct-1:guid-cap::",
     "region_id": "us-south", "resource_group_id": "rg-main-0001"},
    {"name": 7, "guid": "guid-odd-name", "crn": "crn:push", "region_id": "ap-north", "resource_group_id": "rg-odd-0002"},
    {"name": "odd", "guid": 42, "crn": "crn:push", "region_id": "ap-north", "resource_group_id": "rg-odd-0002"},
    {"name": "odd", "guid": "guid-odd", "crn": 5, "region_id": "ap-north", "resource_group_id": "rg-odd-0002"}
  ],
  "keys": [
    {"name": "a2-key", "appGuid": "guid-a2", "apikey": "apikey-a2"},
    {"name": "a1-key-first", "appGuid": "guid-a1", "apikey": "apikey-a1-first"},
    {"name": "a1-key-second", "appGuid": "guid-a1", "apikey": "apikey-a1-second"},
    {"name": "london-key", "appGuid": "guid-london", "apikey": "apikey-london"},
    {"name": "odd-1", "resource_group_id": "rg-odd-0002", "credentials": "not an object"},
    {"name": "odd-2", "resource_group_id": "rg-odd-0002", "credentials": {"appGuid": 1, "apikey": "x"}},
    {"name": "odd-3", "resource_group_id": "rg-odd-0002", "credentials": {"appGuid": "guid-odd", "apikey": 9}}
  ]
})";

inline testing::Sandbox& Platform() {
  static testing::Sandbox sandbox(testing::SandboxOptions{.seed_json = kSeed});
  return sandbox;
}

using ::pn::testing::ScopedEnv;

// "Bearer <token>" of the seeded user, fetched once.
inline const std::string& UserToken() {
  static const std::string token = [] {
    net::Client client(net::DefaultTransport());
    net::Request request;
    request.method = "POST";
    request.url = Platform().url() + "/identity/token";
    request.header.Set("Content-Type", "application/x-www-form-urlencoded");
    request.body = "apikey=user-apikey&grant_type=urn%3Atarvo%3Aparams%3Aoauth%3Agrant-type%3Aapikey";
    auto response = client.Do(request);
    if (!response) throw std::runtime_error("token request failed: " + response.error().message());
    auto doc = json::Parse(response->body);
    if (!doc || !doc->find("access_token")) throw std::runtime_error("no token in " + response->body);
    return "Bearer " + doc->find("access_token")->text();
  }();
  return token;
}

// The session of a logged-in user against the stand-in, as the plug-in
// start hands it over.
class PlatformSession {
 public:
  explicit PlatformSession(const std::string& group = kMainGroup, const std::string& region = "us-south") {
    for (const auto& [name, value] : Platform().Env()) env_.Set(name, value);
    env_.Set("TRACE", std::nullopt);
    env_.Set("API_ENDPOINT", Platform().url());
    env_.Set("REGION", region);
    env_.Set("RESOURCE_GROUP_GUID", group);
    env_.Set("IAM_TOKEN", UserToken());
    env_.Set("ORBIT_COLOR", "false");
    // The cache folder is process-wide; these tests resolve every time.
    env_.Set("PN_CACHE", "off");
    terminal::SetColorsEnabled(false);
    // Every client traces through the stage the plug-in start installs.
    trace::InstallHttpTrace();
  }
  ScopedEnv& env() { return env_; }

 private:
  ScopedEnv env_;
};

// Runs the scope in a fresh temporary folder.
class ScopedWorkDir {
 public:
  ScopedWorkDir() {
    char buffer[4096];
    old_ = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
    if (::chdir(dir_.path().c_str()) != 0) throw std::runtime_error("chdir failed");
  }
  ~ScopedWorkDir() { (void)::chdir(old_.c_str()); }
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
  std::string File(const std::string& name) const { return dir_.File(name); }
  const std::string& path() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
  std::string old_;
};

// Captures what is written to a standard stream object for the scope.
class CaptureStream {
 public:
  explicit CaptureStream(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(buffer_.rdbuf())) {}
  ~CaptureStream() { stream_.rdbuf(old_); }
  CaptureStream(const CaptureStream&) = delete;
  CaptureStream& operator=(const CaptureStream&) = delete;
  std::string str() const { return buffer_.str(); }

 private:
  std::ostream& stream_;
  std::ostringstream buffer_;
  std::streambuf* old_;
};

// The requests the stand-in received after the first `skip`.
inline std::vector<json::Value> RequestsSince(std::size_t skip) {
  json::Value all = Platform().Requests();
  std::vector<json::Value> out;
  for (std::size_t i = skip; i < all.items().size(); ++i) out.push_back(all.items()[i]);
  return out;
}
inline std::size_t RequestCount() { return Platform().Requests().items().size(); }

inline std::string Text(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v && v->is_string() ? v->text() : "";
}

// "GET /v2/resource_keys?resource_group_id=..." of a logged request.
inline std::string Line(const json::Value& request) {
  std::string query = Text(request, "query");
  return Text(request, "method") + " " + Text(request, "path") + (query.empty() ? "" : "?" + query);
}

// An address on loopback where nothing listens.
inline std::string ClosedEndpoint() { return "https://127.0.0.1:9"; }

}  // namespace pn::commands::pushservicev1::fixture
