#pragma once
// The host's main configuration file, "config.json" in the configuration
// directory, in the host's own JSON form: the session record's keys in
// declaration order, followed by any keys this tool does not know.
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::orbit {

// The configuration directory: ORBIT_CONFIG_HOME as given; else ".orbit"
// under the home (ORBIT_HOME, ZORVAN_HOME, or the user's home) when it
// exists, else ".zorvan" there.
std::string ConfigDir();

// Values a login sets; every other key keeps its stored value.
struct Session {
  std::string api_endpoint;
  std::string iam_endpoint;
  std::string region;
  json::Value account;         // {"GUID","Name","Owner"}
  json::Value resource_group;  // {"GUID","Name","State","Default","QuotaID"}
  std::string iam_token;       // "Bearer <access token>"
  std::string iam_refresh_token;
  std::string login_at;  // RFC 3339
};

// The file's new content: known keys in declaration order (new values from
// `session`, else the stored ones, else zero values), then unknown keys as
// they were.
json::Value MergeSession(const json::Value& stored, const Session& session);

// Writes `config.json` in `dir` through a temporary file and a rename; the
// directory is created with mode 0700, a new file gets mode 0600, an
// existing one keeps its mode. A stored file that is not a JSON object is
// left alone and reported.
Status SaveSession(const std::string& dir, const Session& session);

}  // namespace pn::orbit
