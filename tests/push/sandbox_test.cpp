// The push operations end to end against the platform stand-in over HTTPS:
// an API key exchanged for a token, a message sent, fetched and its status
// read back.
#include "testing/sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/iam_authenticator.h"
#include "push/push_service.h"

namespace pn::pushservicev1 {
namespace {

constexpr const char* kApp = "c5a8f1e2-3b4d-4e6f-8a9b-0c1d2e3f4a5b";  // push-demo in the default seed

TEST(PushSandbox, SendFetchAndStatus) {
  pn::testing::Sandbox sb;
  // This process's transport must trust the stand-in's CA.
  setenv("SSL_CERT_FILE", sb.ca_file().c_str(), 1);
  auto auth =
      core::NewIamAuthenticator("sandbox-push-demo-apikey", sb.url() + "/identity/token", "", "", false, std::nullopt);
  ASSERT_TRUE(auth) << auth.error().message();
  PushServiceV1Options options;
  options.URL = sb.url() + "/velora/v1";
  options.Authenticator = *auth;
  auto client = NewPushServiceV1(options);
  ASSERT_TRUE(client) << client.error().message();

  Message message;
  message.Alert = "Hi & bye";
  Target target;
  target.Platforms = StringList{"A"};
  auto sent = client->SendMessage(NewSendMessageOptions(kApp, message).SetTarget(target).SetValidate(false));
  ASSERT_TRUE(sent) << sent.error().message();
  ASSERT_TRUE(sent->result && sent->result->MessageID);
  EXPECT_EQ(sent->result->Message, message);
  const std::string id = *sent->result->MessageID;

  auto fetched = client->GetMessage(NewGetMessageOptions(kApp, id));
  ASSERT_TRUE(fetched) << fetched.error().message();
  ASSERT_TRUE(fetched->result);
  EXPECT_EQ(fetched->result->MessageID, id);
  EXPECT_EQ(fetched->result->Message, message);

  auto status = client->GetAppMessageStatus(NewGetAppMessageStatusOptions(kApp, id));
  ASSERT_TRUE(status) << status.error().message();
  ASSERT_TRUE(status->result);
  EXPECT_TRUE(status->result->Status);

  auto missing = client->GetMessage(NewGetMessageOptions(kApp, "no-such-message"));
  ASSERT_FALSE(missing);
  ASSERT_TRUE(core::ResponseOf(missing.error()));
  EXPECT_EQ(core::ResponseOf(missing.error())->StatusCode, 404);

  // What went over the wire: the send body as written, no "Accept" on the
  // message fetch, a bearer token everywhere.
  json::Value requests = sb.Requests();
  int pushes = 0;
  for (const json::Value& r : requests.items()) {
    const json::Value* path = r.find("path");
    if (!path || !path->text().starts_with("/velora/v1/")) continue;
    ++pushes;
    const json::Value* headers = r.find("headers");
    ASSERT_TRUE(headers && headers->is_object());
    const json::Value* authorization = headers->find("Authorization");
    EXPECT_TRUE(authorization && authorization->text().starts_with("Bearer ")) << path->text();
    if (path->text() == "/velora/v1/apps/" + std::string(kApp) + "/messages") {
      EXPECT_EQ(r.find("body")->text(),
                "{\"message\":{\"alert\":\"Hi \\u0026 bye\"},\"target\":{\"platforms\":[\"A\"]},\"validate\":false}\n");
    }
    if (path->text() == "/velora/v1/apps/" + std::string(kApp) + "/messages/" + id) {
      EXPECT_FALSE(headers->find("Accept")) << "GET message carries no Accept header";
    }
  }
  EXPECT_EQ(pushes, 4);
}

}  // namespace
}  // namespace pn::pushservicev1
