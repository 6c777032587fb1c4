// The resource controller: listings filtered by the caller's account and the
// query, and 401 with an error body for a missing or wrong token.
#include <gtest/gtest.h>

#include "https.h"
#include "seed.h"

namespace pn::sandbox_test {
namespace {

// One sandbox is shared by every test of the suite; the listings only read the seed.
class ResourceControllerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sb_ = new testing::Sandbox({.seed_json = kSeed}); }
  static void TearDownTestSuite() { delete sb_; }

  // The values of `member` in the "resources" of a listing.
  std::vector<std::string> List(const std::string& target, const std::string& apikey, const std::string& member) {
    auto c = Https(*sb_);
    // A token for apikey is fetched over the same client and then sent with a JSON Accept header;
    // a reply that is not 200 is recorded as a failure but still parsed, so the caller's
    // comparison fails too.
    auto res = c->Get(target, {{"Authorization", "Bearer " + Token(*c, apikey)}, {"Accept", "application/json"}});
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no reply");
    std::vector<std::string> out;
    json::Value doc = JsonOf(res);
    // A reply that is not an object, or one with no resources array, yields an empty list instead
    // of dereferencing null.
    const json::Value* resources = doc.is_object() ? doc.find("resources") : nullptr;
    if (resources && resources->is_array())
      for (const json::Value& r : resources->items()) out.push_back(TextAt(r, member));
    return out;
  }
  static testing::Sandbox* sb_;
};
testing::Sandbox* ResourceControllerTest::sb_ = nullptr;

using Names = std::vector<std::string>;

TEST_F(ResourceControllerTest, InstancesByGroupOrTypeWithinTheAccount) {
  // db and push-b carry no group in the seed, yet db lists under rg-a, the default group of acc-a;
  // push-2 sits in rg-a2 and push-b in acc-b, and the names come in seed order.
  EXPECT_EQ(List("/v2/resource_instances?resource_group_id=rg-a", "user-a", "name"), (Names{"push-1", "db"}));
  EXPECT_EQ(List("/v2/resource_instances?type=service_instance", "user-a", "name"), (Names{"push-1", "push-2", "db"}));
  EXPECT_EQ(List("/v2/resource_instances?type=service_instance", "user-b", "name"), (Names{"push-b"}));
  // Asking for a group of another account gives an empty listing with 200, not a refusal.
  EXPECT_EQ(List("/v2/resource_instances?resource_group_id=rg-b", "user-a", "name"), Names{});
  // The fields the plug-in reads are there.
  EXPECT_EQ(List("/v2/resource_instances?resource_group_id=rg-a2", "user-a", "region_id"), (Names{"eu-gb"}));
  EXPECT_EQ(List("/v2/resource_instances?resource_group_id=rg-a2", "user-a", "guid"), (Names{"app-2"}));
}

TEST_F(ResourceControllerTest, KeysCarryCredentialsWithAppGuidAndApiKey) {
  auto c = Https(*sb_);
  auto res =
      c->Get("/v2/resource_keys?resource_group_id=rg-a", {{"Authorization", "Bearer " + Token(*c, "key-app-1")}});
  ASSERT_TRUE(res);
  json::Value doc = JsonOf(res);
  ASSERT_TRUE(doc.find("resources"));
  const auto& keys = doc.find("resources")->items();
  // Keys in the seed carry no group; only k1, whose app-1 is in rg-a, answers for rg-a.
  ASSERT_EQ(keys.size(), 1u);
  const json::Value* credentials = keys[0].find("credentials");
  ASSERT_TRUE(credentials);
  EXPECT_EQ(TextAt(*credentials, "appGuid"), "app-1");
  EXPECT_EQ(TextAt(*credentials, "apikey"), "key-app-1");
  EXPECT_EQ(List("/v2/resource_keys?resource_group_id=rg-b", "user-b", "name"), (Names{"kb"}));
  // Only the two groups of acc-a are listed for user-a; rg-b of acc-b is left out.
  EXPECT_EQ(List("/v2/resource_groups", "user-a", "guid"), (Names{"rg-a", "rg-a2"}));
}

TEST_F(ResourceControllerTest, MissingOrWrongTokenIs401WithErrorBody) {
  auto c = Https(*sb_);
  std::string good = Token(*c, "user-a");
  std::string tampered = good;
  // One character in the middle is changed, to B when it is already A, so the tampered token
  // always differs from the good one.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
  // The last case sends a valid token without the Bearer scheme, and it must still be refused.
  const std::pair<const char*, std::string> cases[] = {
      {"none", ""},
      {"not bearer", "Basic dTpw"},
      {"not a token", "Bearer garbage"},
      {"tampered", "Bearer " + tampered},
      {"bare token", good},
  };
  for (const auto& [name, authorization] : cases) {
    SCOPED_TRACE(name);
    httplib::Headers headers;
    if (!authorization.empty()) headers.emplace("Authorization", authorization);
    auto res = c->Get("/v2/resource_instances?resource_group_id=rg-a", headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    json::Value doc = JsonOf(res);
    EXPECT_FALSE(TextAt(doc, "message").empty());
    // A refusal must not also carry a listing.
    EXPECT_EQ(doc.find("resources"), nullptr);
  }
  // A lower-case scheme is still a bearer token.
  auto res = c->Get("/v2/resource_instances", {{"Authorization", "bearer " + good}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

}  // namespace
}  // namespace pn::sandbox_test
