/*
 * kSeed is handed to each testing::Sandbox as seed_json, and the tests' expectations rest on its
 * exact contents. acc-a owns the groups rg-a and rg-a2, the push instances app-1 in us-south and
 * app-2 in eu-gb, and db; acc-b owns rg-b and app-b. The key strings double as the apikeys the
 * tests exchange for tokens, and rt-old is the one refresh token marked expired.
 */
#pragma once
// A small platform for the sandbox's tests: two accounts, push instances in
// two regions and two resource groups, keys, and seeded refresh tokens.
namespace pn::sandbox_test {

// db and push-b name no resource group, and the listing test finds db under rg-a, the group of
// acc-a marked default; array order is the order the listings return.
inline constexpr const char* kSeed = R"({
  "accounts": [{"guid": "acc-a", "name": "Account A", "ims": "111"}, {"guid": "acc-b", "name": "Account B"}],
  "users": [
    {"apikey": "user-a", "email": "a@example.com", "name": "User A", "iam_id": "OrbitID-A", "account": "acc-a"},
    {"apikey": "user-b", "email": "b@example.com", "account": "acc-b"}
  ],
  "resource_groups": [
    {"guid": "rg-a", "name": "Default", "default": true, "account_id": "acc-a"},
    {"guid": "rg-a2", "name": "other", "account_id": "acc-a"},
    {"guid": "rg-b", "name": "Default", "default": true, "account_id": "acc-b"}
  ],
  "instances": [
    {"name": "push-1", "guid": "app-1", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acc-a:app-1::",
     "region_id": "us-south", "resource_group_id": "rg-a", "account_id": "acc-a"},
    {"name": "push-2", "guid": "app-2", "crn": "crn:v1:orbit:public:imfpush:eu-gb:a/acc-a:app-2::",
     "region_id": "eu-gb", "resource_group_id": "rg-a2", "account_id": "acc-a"},
    {"name": "db", "guid": "db-1", "crn": "crn:v1:orbit:public:cloudant:us-south:a/acc-a:db-1::",
     "region_id": "us-south", "account_id": "acc-a"},
    {"name": "push-b", "guid": "app-b", "crn": "crn:v1:orbit:public:imfpush:us-south:a/acc-b:app-b::",
     "region_id": "us-south", "account_id": "acc-b"}
  ],
  "keys": [
    {"name": "k1", "appGuid": "app-1", "apikey": "key-app-1"},
    {"name": "kb", "appGuid": "app-b", "apikey": "key-app-b"}
  ],
  "refresh_tokens": [
    {"token": "rt-old", "apikey": "user-a", "expired": true},
    {"token": "rt-seeded", "apikey": "user-a"}
  ]
})";

}  // namespace pn::sandbox_test
