/*
 * Writes the host's config.json for a login. LoadStored reads the current file; a missing or blank
 * file counts as an empty object, and anything else that is not a JSON object stops the save
 * before any write. MergeSession starts from the zero record, overlays the stored values, matching
 * keys case-insensitively, and then sets the session's values. Stored keys outside the record are
 * appended unchanged. SaveSession creates the folder, merges and replaces the file whole.
 */
#include "host_config.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "base/settings.h"
#include "files.h"

namespace pn::orbit {
namespace {

namespace fs = std::filesystem;

// Returns the first variable that is set and non-empty; a variable set to "" counts as unset.
std::string FirstSet(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (auto v = Getenv(name); v && !v->empty()) return *v;
  return "";
}

// The session record's keys in declaration order, with their zero values.
json::Object ZeroRecord() {
  json::Value account(json::Object{{"GUID", ""}, {"Name", ""}, {"Owner", ""}});
  json::Value group(json::Object{{"GUID", ""}, {"Name", ""}, {"State", ""}, {"Default", false}, {"QuotaID", ""}});
  return json::Object{{"APIEndpoint", ""},
                      {"ConsoleEndpoint", ""},
                      {"CloudType", ""},
                      {"CloudName", ""},
                      {"Region", ""},
                      {"RegionID", ""},
                      {"IAMEndpoint", ""},
                      {"IAMToken", ""},
                      {"IAMRefreshToken", ""},
                      {"Account", account},
                      {"ResourceGroup", group},
                      {"LoginAt", "0001-01-01T00:00:00Z"},
                      {"KOLTTargeted", false},
                      {"KOLTEnvID", ""},
                      {"PluginRepos", nullptr},
                      {"SSLDisabled", false},
                      {"Locale", ""},
                      {"Trace", ""},
                      {"ColorEnabled", ""},
                      {"HTTPTimeout", 0},
                      {"CLIInfoEndpoint", ""},
                      {"CheckCLIVersionDisabled", false},
                      {"UsageStatsDisabled", false},
                      {"SDKVersion", ""},
                      {"UpdateCheckInterval", 0},
                      {"UpdateRetryCheckInterval", 0},
                      {"UpdateNotificationInterval", 0}};
}

// The stored member for `key`: an exact match, else one that differs only
// in letter case (the host reads keys that way).
const json::Value* Stored(const json::Value& stored, const std::string& key) {
  if (const json::Value* exact = stored.find(key)) return exact;
  for (const json::Member& m : stored.members())
    if (strcasecmp(m.key.c_str(), key.c_str()) == 0) return &m.value;
  return nullptr;
}

// Compares case-insensitively, so a stored "locale" counts as the known "Locale" and is not
// appended a second time.
bool Known(const json::Object& record, const std::string& key) {
  for (const json::Member& m : record)
    if (strcasecmp(m.key.c_str(), key.c_str()) == 0) return true;
  return false;
}

Result<json::Value> LoadStored(const std::string& path) {
  struct stat st {};
  // Only a file that does not exist counts as empty. Other stat failures fall through to the open,
  // which reports "cannot read".
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return json::Value::EmptyObject();
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  // A file of only whitespace is treated like a missing one rather than as bad JSON.
  if (ss.str().find_first_not_of(" \t\r\n") == std::string::npos) return json::Value::EmptyObject();
  auto doc = json::Parse(ss.str());
  if (!doc || !doc->is_object())
    return Fail(path + " is not a JSON object; it was left unchanged (" +
                (doc ? std::string("not an object") : doc.error().message()) + ")");
  return *doc;
}

}  // namespace

std::string ConfigDir() {
  if (std::string dir = FirstSet({"ORBIT_CONFIG_HOME"}); !dir.empty()) return dir;
  std::string home = FirstSet({"ORBIT_HOME", "ZORVAN_HOME"});
  // The drive and path settings are joined, for example "C:" and "\Users\x" give "C:\Users\x".
  if (home.empty()) home = Setting("HOMEDRIVE", "") + Setting("HOMEPATH", "");
  if (home.empty()) home = FirstSet({"USERPROFILE", "HOME"});
  fs::path orbit = fs::path(home) / ".orbit";
  struct stat st {};
  // Any existing entry named ".orbit" is chosen; with an empty home both candidates are relative
  // to the working folder.
  if (::stat(orbit.c_str(), &st) == 0) return orbit.lexically_normal().string();
  return (fs::path(home) / ".zorvan").lexically_normal().string();
}

json::Value MergeSession(const json::Value& stored, const Session& s) {
  json::Object record = ZeroRecord();
  for (json::Member& m : record)
    if (const json::Value* v = Stored(stored, m.key)) m.value = *v;
  json::Value out(std::move(record));
  out.set("APIEndpoint", s.api_endpoint);
  out.set("CloudType", "public");
  out.set("CloudName", "orbit");
  out.set("Region", s.region);
  out.set("RegionID", s.region);
  out.set("IAMEndpoint", s.iam_endpoint);
  out.set("IAMToken", s.iam_token);
  out.set("IAMRefreshToken", s.iam_refresh_token);
  out.set("Account", s.account);
  out.set("ResourceGroup", s.resource_group);
  out.set("LoginAt", s.login_at);
  out.set("SDKVersion", "0.3.0");
  json::Object zero = ZeroRecord();
  // The zero record is rebuilt only to test which stored keys are known.
  for (const json::Member& m : stored.members())
    if (!Known(zero, m.key)) out.members().push_back(m);
  return out;
}

Status SaveSession(const std::string& dir, const Session& session) {
  PN_CHECK(MakeDirs(dir));
  std::string path = (fs::path(dir) / "config.json").string();
  // When the stored file is not an object, the save stops here and the file stays untouched; the
  // folder may already exist by now.
  PN_TRY(json::Value stored, LoadStored(path));
  json::Value merged = MergeSession(stored, session);
  // Keys are not sorted, so the declaration order of the record survives in the file.
  return WriteAtomically(path, json::Write(merged, {.indent = "  ", .escape_html = true, .sort_keys = false}));
}

}  // namespace pn::orbit
