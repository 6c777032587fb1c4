/*
 * Turns a parsed seed document into a World. LoadWorld first checks that every list is an array of
 * objects, then runs the loaders in dependency order. Accounts come first because later loaders
 * fall back to the first account. Groups come before instances, which take a default group from
 * them. Instances come before keys, which copy an instance's account, group and CRN. Users and
 * keys fill api_keys before refresh tokens look their principals up. Each loader copies seed
 * entries and fills in only the members that are absent.
 */
#include "world.h"

#include <cstdlib>

namespace pn::sandbox {
namespace {

// The text DefaultSeed returns. Its instances name their resource group explicitly, and each key's
// appGuid matches an instance GUID, so LoadKeys can copy that instance's account, group and CRN.
constexpr const char* kDefaultSeed = R"({
  "accounts": [
    {"guid": "8d63fb1cc5e99e86dd7229dddef4a4a2", "name": "Sandbox Account", "owner": "dev@example.com", "ims": "2075441"}
  ],
  "users": [
    {"apikey": "sandbox-user-apikey", "email": "dev@example.com", "name": "Sandbox Developer",
     "iam_id": "OrbitID-6620003AKR", "account": "8d63fb1cc5e99e86dd7229dddef4a4a2"}
  ],
  "resource_groups": [
    {"guid": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f", "name": "Default", "default": true},
    {"guid": "7c2d9e4f1a6b4c8d9e0f2a3b4c5d6e7f", "name": "team-b", "default": false}
  ],
  "instances": [
    {"name": "push-demo", "guid": "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b",
     "crn": "crn:v1:orbit:public:imfpush:us-south:a/8d63fb1cc5e99e86dd7229dddef4a4a2:c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b::",
     "region_id": "us-south", "resource_group_id": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f"},
    {"name": "push-london", "guid": "9e8d7c6b-5a4f-4e3d-9c2b-1a0f9e8d7c6b",
     "crn": "crn:v1:orbit:public:imfpush:eu-gb:a/8d63fb1cc5e99e86dd7229dddef4a4a2:9e8d7c6b-5a4f-4e3d-9c2b-1a0f9e8d7c6b::",
     "region_id": "eu-gb", "resource_group_id": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f"},
    {"name": "docs-db", "guid": "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
     "crn": "crn:v1:orbit:public:cloudantnosqldb:us-south:a/8d63fb1cc5e99e86dd7229dddef4a4a2:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d::",
     "region_id": "us-south", "resource_group_id": "1f4b2a8e96f54a3c9d2e7b1a0c8d6e5f"}
  ],
  "keys": [
    {"name": "push-demo-key", "appGuid": "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b", "apikey": "sandbox-push-demo-apikey"},
    {"name": "push-london-key", "appGuid": "9e8d7c6b-5a4f-4e3d-9c2b-1a0f9e8d7c6b", "apikey": "sandbox-push-london-apikey"}
  ]
})";

// Returns null for a non-object, so callers can probe any value without checking its type first.
const json::Value* Member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.find(key) : nullptr;
}

// Null when the member is absent or is not an array; the loaders then simply skip that list.
const json::Array* ListOf(const json::Value& seed, std::string_view key) {
  const json::Value* v = Member(seed, key);
  return v && v->is_array() ? &v->items() : nullptr;
}

// Only a missing key is filled; a member that is present but null or empty keeps its value.
void SetIfAbsent(json::Value& object, std::string_view key, json::Value value) {
  if (!object.find(key)) object.set(key, std::move(value));
}

// An absent list passes; a present non-array fails. Each entry must be an object, because LoadKeys
// walks an entry's members. Example: a number as the third user gives "seed: entry 2 of \"users\"
// is not an object".
Status CheckList(const json::Value& seed, std::string_view key) {
  const json::Value* v = Member(seed, key);
  if (v && !v->is_array()) return Fail("seed: \"" + std::string(key) + "\" must be a list");
  if (const json::Array* list = ListOf(seed, key))
    for (std::size_t i = 0; i < list->size(); ++i)
      if (!(*list)[i].is_object())
        return Fail("seed: entry " + std::to_string(i) + " of \"" + std::string(key) + "\" is not an object");
  return {};
}

// Returns the GUID of the account's first group whose "default" is boolean true; otherwise the
// first group of that account; otherwise "". This relies on LoadGroups having set "account_id" on
// every group.
std::string DefaultGroupOf(const World& world, std::string_view account) {
  std::string first;
  for (const json::Value& group : world.resource_groups) {
    if (TextOf(group, "account_id") != account) continue;
    const json::Value* is_default = group.find("default");
    if (is_default && is_default->is_bool() && is_default->as_bool()) return TextOf(group, "guid");
    if (first.empty()) first = TextOf(group, "guid");
  }
  return first;
}

// Missing fields become "". An empty result fails here, because every later loader calls
// accounts.front().
Status LoadAccounts(const json::Value& seed, World& world) {
  if (const json::Array* list = ListOf(seed, "accounts"))
    for (const json::Value& a : *list)
      world.accounts.push_back({TextOf(a, "guid"), TextOf(a, "name"), TextOf(a, "owner"), TextOf(a, "ims")});
  if (world.accounts.empty()) return Fail("seed: at least one account is needed");
  return {};
}

// A user with no "account" belongs to the first account. Users are appended in seed order, so for
// a duplicate apikey PrincipalForApiKey returns the earlier one.
void LoadUsers(const json::Value& seed, World& world) {
  const std::string& fallback = world.accounts.front().guid;
  if (const json::Array* list = ListOf(seed, "users"))
    for (const json::Value& u : *list) {
      std::string account = TextOf(u, "account");
      Principal p{false, TextOf(u, "iam_id"), TextOf(u, "email"), TextOf(u, "name"),
                  account.empty() ? fallback : account};
      // Without "iam_id" the id is derived from the email: "a@b" gives "OrbitID-a@b", and no email
      // gives just "OrbitID-".
      if (p.iam_id.empty()) p.iam_id = "OrbitID-" + p.email;
      world.api_keys.emplace_back(TextOf(u, "apikey"), std::move(p));
    }
}

void LoadGroups(const json::Value& seed, World& world) {
  if (const json::Array* list = ListOf(seed, "resource_groups"))
    for (json::Value group : *list) {
      SetIfAbsent(group, "account_id", world.accounts.front().guid);
      SetIfAbsent(group, "state", "ACTIVE");
      world.resource_groups.push_back(std::move(group));
    }
}

void LoadInstances(const json::Value& seed, World& world) {
  if (const json::Array* list = ListOf(seed, "instances"))
    for (json::Value instance : *list) {
      // "account_id" is settled first because the default-group lookup on the next line reads it;
      // the result is "" when that account has no groups.
      SetIfAbsent(instance, "account_id", world.accounts.front().guid);
      SetIfAbsent(instance, "resource_group_id", DefaultGroupOf(world, TextOf(instance, "account_id")));
      // "id" mirrors "crn" only when the seed gives a crn.
      if (const json::Value* crn = instance.find("crn")) SetIfAbsent(instance, "id", *crn);
      SetIfAbsent(instance, "type", "service_instance");
      SetIfAbsent(instance, "state", "active");
      world.instances.push_back(std::move(instance));
    }
}

// A resource key as the listing shows it. Seed entries name "appGuid" and
// "apikey" directly, or give "credentials" verbatim (for odd shapes).
void LoadKeys(const json::Value& seed, World& world) {
  const json::Array* list = ListOf(seed, "keys");
  if (!list) return;
  // The position is used for default names: the third entry without "guid" gets "key-3", and the
  // same is done for "name".
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json::Value& entry = (*list)[i];
    std::string app_guid = TextOf(entry, "appGuid");
    const json::Value* instance = world.InstanceByGuid(app_guid);
    json::Value key = json::Value::EmptyObject();
    // The listing object keeps every seed member except the three login-related ones; those come
    // back only inside "credentials".
    for (const json::Member& m : entry.members())
      if (m.key != "appGuid" && m.key != "apikey" && m.key != "credentials") key.members().push_back(m);
    SetIfAbsent(key, "guid", "key-" + std::to_string(i + 1));
    SetIfAbsent(key, "name", "key-" + std::to_string(i + 1));
    // With no instance matching "appGuid", the key belongs to the first account, has an empty
    // group and gets no "source_crn".
    SetIfAbsent(key, "account_id", instance ? TextOf(*instance, "account_id") : world.accounts.front().guid);
    SetIfAbsent(key, "resource_group_id", instance ? TextOf(*instance, "resource_group_id") : "");
    if (instance) SetIfAbsent(key, "source_crn", TextOf(*instance, "crn"));
    json::Value credentials = json::Value::EmptyObject();
    if (const json::Value* given = entry.find("credentials")) {
      // Given credentials are copied as they are, of any type. The apikey check below then finds a
      // login key only when they are an object with a non-empty text "apikey".
      credentials = *given;
    } else {
      credentials.set("apikey", TextOf(entry, "apikey"));
      credentials.set("appGuid", app_guid);
      credentials.set("iam_apikey_name", TextOf(key, "name"));
    }
    key.set("credentials", credentials);
    const json::Value* apikey = Member(credentials, "apikey");
    if (apikey && apikey->is_string() && !apikey->text().empty()) {
      std::string name = TextOf(key, "name");
      // The key logs in as a service ID named after the key guid, for example
      // "iam-ServiceId-key-1", with no email.
      Principal p{true, "iam-ServiceId-" + TextOf(key, "guid"), "", name, TextOf(key, "account_id")};
      world.api_keys.emplace_back(apikey->text(), std::move(p));
    }
    world.keys.push_back(std::move(key));
  }
}

// Must run after users and keys, because each token's apikey has to resolve to an already loaded
// principal; an unknown apikey fails and names the token.
Status LoadRefreshTokens(const json::Value& seed, World& world) {
  if (const json::Array* list = ListOf(seed, "refresh_tokens"))
    for (const json::Value& entry : *list) {
      const Principal* p = world.PrincipalForApiKey(TextOf(entry, "apikey"));
      if (!p) return Fail("seed: refresh token \"" + TextOf(entry, "token") + "\" names an unknown apikey");
      const json::Value* expired = entry.find("expired");
      // "expired" counts only as literal boolean true; any other value leaves the token usable.
      world.refresh_tokens.push_back({TextOf(entry, "token"), *p, expired && expired->is_bool() && expired->as_bool()});
    }
  return {};
}

Status LoadDelivery(const json::Value& rule, World& world) {
  if (!rule.is_object()) return Fail("seed: \"delivery\" must be an object");
  Delivery d;
  if (const json::Value* v = Member(rule, "pending"); v && v->is_string()) d.pending = v->text();
  if (const json::Value* v = Member(rule, "status"); v && v->is_string()) d.status = v->text();
  // The value has to be a JSON number; its text is converted with strtod.
  if (const json::Value* v = Member(rule, "pending_seconds")) {
    if (!v->is_number()) return Fail("seed: \"delivery.pending_seconds\" must be a number");
    d.pending_seconds = std::strtod(v->text().c_str(), nullptr);
  }
  if (const json::Value* v = Member(rule, "failed_every")) {
    char* end = nullptr;
    // A non-number becomes -1 so that it fails with negatives. strtoll stops at "." or "e", so 2.5
    // leaves end on "." and is refused. Zero is accepted.
    long long n = v->is_number() ? std::strtoll(v->text().c_str(), &end, 10) : -1;
    if (n < 0 || (end && *end != '\0')) return Fail("seed: \"delivery.failed_every\" must be a whole number");
    d.failed_every = n;
  }
  if (const json::Value* v = Member(rule, "errors"); v && v->is_array()) {
    // A given array replaces the default list, even an empty one; entries that are not text are
    // dropped.
    d.errors.clear();
    for (const json::Value& e : v->items())
      if (e.is_string()) d.errors.push_back(e.text());
  }
  // This reads message_status at load time, which is why LoadKnobs sets it before calling this
  // function.
  if (d.status.empty()) d.status = world.message_status;
  world.delivery = std::move(d);
  return {};
}

Status LoadKnobs(const json::Value& seed, World& world) {
  // An absent knob keeps its World default; a present one must convert with to_int64, or loading
  // fails naming the knob.
  auto integer = [&](std::string_view key, std::int64_t& out) -> Status {
    if (const json::Value* v = Member(seed, key)) {
      auto n = v->to_int64();
      if (!n) return Fail("seed: \"" + std::string(key) + "\" must be an integer");
      out = *n;
    }
    return {};
  };
  PN_CHECK(integer("access_token_ttl", world.access_token_ttl));
  PN_CHECK(integer("refresh_token_ttl", world.refresh_token_ttl));
  if (const json::Value* v = Member(seed, "client_id"); v && v->is_string()) world.client_id = v->text();
  if (const json::Value* v = Member(seed, "client_secret")) {
    // Null clears the secret, text replaces it, and any other type fails.
    if (v->is_null())
      world.client_secret.reset();
    else if (v->is_string())
      world.client_secret = v->text();
    else
      return Fail("seed: \"client_secret\" must be a text or null");
  }
  if (const json::Value* v = Member(seed, "message_status"); v && v->is_string()) world.message_status = v->text();
  // Fault rules are copied as given, with no check here.
  if (const json::Value* v = Member(seed, "faults")) world.faults = *v;
  if (const json::Value* v = Member(seed, "delivery")) PN_CHECK(LoadDelivery(*v, world));
  return {};
}

}  // namespace

// Gives "" for a non-object, an absent member or a non-text value alike, so a missing field and an
// empty one look the same.
std::string TextOf(const json::Value& object, std::string_view key) {
  const json::Value* v = Member(object, key);
  return v && v->is_string() ? v->text() : std::string();
}

const Account* World::FindAccount(std::string_view guid) const {
  for (const Account& a : accounts)
    if (a.guid == guid) return &a;
  return nullptr;
}

const Principal* World::PrincipalForApiKey(std::string_view apikey) const {
  // An empty key never resolves, so users seeded without an apikey cannot log in.
  if (apikey.empty()) return nullptr;
  for (const auto& [key, principal] : api_keys)
    if (key == apikey) return &principal;
  return nullptr;
}

const json::Value* World::InstanceByGuid(std::string_view guid) const {
  for (const json::Value& instance : instances)
    if (TextOf(instance, "guid") == guid) return &instance;
  return nullptr;
}

std::string DefaultSeed() { return kDefaultSeed; }

Result<World> LoadWorld(const json::Value& seed) {
  // Every list is validated before anything is loaded, so a malformed entry fails before any
  // loader runs.
  if (!seed.is_object()) return Fail("seed: the document must be a JSON object");
  for (const char* list : {"accounts", "users", "resource_groups", "instances", "keys", "refresh_tokens"})
    PN_CHECK(CheckList(seed, list));
  World world;
  PN_CHECK(LoadAccounts(seed, world));
  LoadUsers(seed, world);
  LoadGroups(seed, world);
  LoadInstances(seed, world);
  LoadKeys(seed, world);
  PN_CHECK(LoadRefreshTokens(seed, world));
  PN_CHECK(LoadKnobs(seed, world));
  return world;
}

}  // namespace pn::sandbox
