#pragma once
// The platform's data as the seed file describes it: accounts, users with
// their API keys, resource groups, service instances and resource keys, and
// the knobs that tests turn (token lifetimes, client credentials, faults).
// Built once at start-up and read-only afterwards.
//
// The seed file, a JSON object (every member optional but "accounts"):
//   "accounts":        [{"guid","name","owner","ims"}]          the first is the default account
//   "users":           [{"apikey","email","name","iam_id","account"}]   people who log in by API key
//   "resource_groups": [{"guid","name","default","account_id",...}]     listed as given
//   "instances":       [{"name","guid","crn","region_id","resource_group_id","account_id","app_secret",...}]
//                      listed as given ("account_id", "resource_group_id", "id", "type", "state" filled in when absent)
//   "keys":            [{"name","appGuid","apikey",...}] or [{"name","credentials":{...}}] for odd shapes;
//                      a key's "apikey" logs in as a service ID of the key's account
//   "refresh_tokens":  [{"token","apikey","expired"}]   usable without logging in first
//   "access_token_ttl", "refresh_token_ttl": seconds (default 3600 and 30 days; 0: born expired)
//   "client_id", "client_secret": basic client credentials of the refresh-token grant ("zv", "zv";
//                      a null secret lets any pass)
//   "message_status":  delivery status of every stored message (default "SENT")
//   "delivery":        {"pending","pending_seconds","status","failed_every","errors"}: a status that
//                      changes over time instead: "pending" (default "QUEUED") for the first
//                      `pending_seconds` after the message was stored, then "status" (default
//                      "message_status"); every `failed_every`-th message stored ends "FAILED" with
//                      "errors" (default ["Invalid device token"]) instead
//   "faults":          fault rules (faults.h)
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::sandbox {

struct Account {
  std::string guid;
  std::string name;
  std::string owner;
  std::string ims;  // the account's classic-infrastructure number
};

// Who a token speaks for: a user (API key of a person) or a service ID (the
// API key inside a resource key).
struct Principal {
  bool service_id = false;
  std::string iam_id;
  std::string email;  // users only
  std::string name;
  std::string account;  // account GUID
};

// A refresh token named in the seed, so that a test can write a host
// configuration without logging in first.
struct SeededRefreshToken {
  std::string token;
  Principal principal;
  bool expired = false;
};

// How a stored message's status changes over time.
struct Delivery {
  std::string pending = "QUEUED";
  double pending_seconds = 0;
  std::string status;  // empty: the world's message_status
  std::int64_t failed_every = 0;
  std::vector<std::string> errors{"Invalid device token"};
};

struct World {
  std::vector<Account> accounts;
  std::vector<std::pair<std::string, Principal>> api_keys;  // key → principal
  std::vector<SeededRefreshToken> refresh_tokens;
  json::Array resource_groups;  // listing objects, each with "account_id"
  json::Array instances;        // listing objects, each with "account_id" and "resource_group_id"
  json::Array keys;             // listing objects with "credentials"

  std::int64_t access_token_ttl = 3600;             // seconds; 0 or less: issued already expired
  std::int64_t refresh_token_ttl = 2592000;         // seconds
  std::string client_id = "zv";                     // basic client id of the refresh-token grant
  std::optional<std::string> client_secret = "zv";  // seed null: any secret passes
  std::string message_status = "SENT";              // delivery status of every stored message
  std::optional<Delivery> delivery;                 // none: message_status, always
  json::Value faults = json::Value::EmptyArray();

  const Account* FindAccount(std::string_view guid) const;
  const Principal* PrincipalForApiKey(std::string_view apikey) const;
  const json::Value* InstanceByGuid(std::string_view guid) const;
};

// The seed used when none is given: one account, one user, two resource
// groups, push instances in two regions and a non-push instance.
std::string DefaultSeed();

// Builds the world from the seed document; errors name the faulty entry.
Result<World> LoadWorld(const json::Value& seed);

// The text of member `key` of `object`, or "" when absent or not a text.
std::string TextOf(const json::Value& object, std::string_view key);

}  // namespace pn::sandbox
