// The four push operations against a loopback server that records what it
// receives: wire form, header rules, option checks and answer decoding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <string>

#include "core/authenticator.h"
#include "push/push_service.h"
#include "testing/loopback_server.h"
#include "testing/result_matchers.h"
#include "testing/scoped_env.h"

using ::pn::testing::FailsWith;
namespace pn::pushservicev1 {
namespace {

using ::testing::HasSubstr;
using testing::LoopbackServer;
using testing::SeenRequest;
using Reply = testing::Answer;
using ::testing::StartsWith;

// Aims a client at the server's "/velora/v1" base with a fixed bearer token, which the wire rows
// expect as "Bearer tok".
PushServiceV1 ClientFor(const LoopbackServer& server) {
  PushServiceV1Options options;
  options.URL = server.url() + "/velora/v1";
  options.Authenticator = core::NewBearerTokenAuthenticator("tok").value();
  auto service = NewPushServiceV1(options);
  EXPECT_TRUE(service) << service.error().message();
  return std::move(*service);
}

// A Message with only Alert set, written as {"alert":"Hi"}.
Message Hi() {
  Message m;
  m.Alert = "Hi";
  return m;
}

// Read once. Every request in the wire test must carry exactly this User-Agent, even when the
// caller supplies its own.
const std::string kAgent = GetSdkHeaders().at("User-Agent");

// One operation and what the server must record for it: method, target with path and query, exact
// body text including the trailing newline, and header rules.
struct WireCase {
  const char* name;
  std::function<Status(PushServiceV1&)> call;
  const char* method;
  const char* target;
  const char* body;
  // Headers that must be there with this value ("" may be a value), and
  // headers that must not be there (value nullptr).
  std::vector<std::pair<const char*, const char*>> headers;
};

// Drops the result so that operations with different result types fit one std::function<Status>
// signature. A failure keeps its error.
template <class T>
Status StatusOf(const Outcome<T>& o) {
  if (o) return {};
  return Fail(o.error());
}

// One row per header or body rule of the four operations. Each row runs against its own server.
std::vector<WireCase> WireCases() {
  return {
      {"send, message only",
       [](PushServiceV1& s) { return StatusOf(s.SendMessage(NewSendMessageOptions("a1", Hi()))); },
       "POST",
       "/velora/v1/apps/a1/messages",
       "{\"message\":{\"alert\":\"Hi\"}}\n",
       {{"Accept", "application/json"},
        {"Content-Type", "application/json"},
        {"Accept-Language", nullptr},
        {"appSecret", nullptr},
        {"Authorization", "Bearer tok"}}},
      {"send, every member in key order, false written",
       [](PushServiceV1& s) {
         // The empty Gcm writes as "gcm":{}, the empty DeviceIds list is dropped, and "t<" is
         // escaped. The request body lists keys as message, settings, target, validate, whatever
         // order the setters ran in. This differs from ToJSON's declared order, where validate
         // precedes target.
         Settings settings;
         settings.Gcm = Gcm{};
         Target target;
         target.DeviceIds = StringList{};
         target.TagNames = StringList{"t<"};
         return StatusOf(s.SendMessage(NewSendMessageOptions("a1", Hi())
                                           .SetValidate(false)
                                           .SetTarget(target)
                                           .SetSettings(settings)
                                           .SetAcceptLanguage("de")));
       },
       "POST",
       "/velora/v1/apps/a1/messages",
       "{\"message\":{\"alert\":\"Hi\"},\"settings\":{\"gcm\":{}},\"target\":{\"tagNames\":[\"t\\u003c\"]},"
       "\"validate\":false}\n",
       {{"Accept-Language", "de"}}},
      {"send, caller headers",
       [](PushServiceV1& s) {
         // The caller's Accept is replaced by "application/json", and the User-Agent check in the
         // test loop still expects kAgent over "mine". Only X-Trace passes through as given.
         return StatusOf(
             s.SendMessage(NewSendMessageOptions("a1", Hi())
                               .SetHeaders({{"Accept", "text/plain"}, {"User-Agent", "mine"}, {"X-Trace", "7"}})));
       },
       "POST",
       "/velora/v1/apps/a1/messages",
       "{\"message\":{\"alert\":\"Hi\"}}\n",
       {{"Accept", "application/json"}, {"X-Trace", "7"}}},
      {"bulk, present empty body",
       [](PushServiceV1& s) {
         // An empty list is still sent, as "[]". No app secret was set, so no appSecret header
         // appears.
         return StatusOf(s.SendMessagesInBulk(NewSendMessagesInBulkOptions("a1", std::vector<SendMessageBody>{})));
       },
       "POST",
       "/velora/v1/apps/a1/messages/bulk",
       "[]\n",
       {{"Accept", "application/json"}, {"Content-Type", "application/json"}, {"appSecret", nullptr}}},
      {"bulk, entries and an empty secret",
       [](PushServiceV1& s) {
         // The second entry is a default body, written as {"message":null}. An empty app secret is
         // still sent, as a header with an empty value.
         std::vector<SendMessageBody> body(2);
         body[0].Message = Hi();
         return StatusOf(s.SendMessagesInBulk(NewSendMessagesInBulkOptions("a1", body).SetAppSecret("")));
       },
       "POST",
       "/velora/v1/apps/a1/messages/bulk",
       "[{\"message\":{\"alert\":\"Hi\"}},{\"message\":null}]\n",
       {{"appSecret", ""}}},
      {"status",
       [](PushServiceV1& s) {
         // A GET sends no body and so carries no Content-Type. appSecret and Accept-Language come
         // only from the setters.
         return StatusOf(s.GetAppMessageStatus(
             NewGetAppMessageStatusOptions("a1", "m1").SetAppSecret("s3").SetAcceptLanguage("fr")));
       },
       "GET",
       "/velora/v1/apps/a1/messages/m1/status",
       "",
       {{"Accept", "application/json"}, {"appSecret", "s3"}, {"Accept-Language", "fr"}, {"Content-Type", nullptr}}},
      {"get message has no Accept",
       [](PushServiceV1& s) { return StatusOf(s.GetMessage(NewGetMessageOptions("a1", "m 1"))); },
       "GET",
       "/velora/v1/apps/a1/messages/m%201",
       "",
       {{"Accept", nullptr}, {"appSecret", nullptr}, {"Accept-Language", nullptr}}},
  };
}

TEST(PushService, SendsTheWireFormOfEachOperation) {
  for (const WireCase& c : WireCases()) {
    // A fresh server per row, so each records exactly one request.
    LoopbackServer server(Reply{.body = "null"});  // fits a single answer and a list
    PushServiceV1 client = ClientFor(server);
    Status status = c.call(client);
    EXPECT_TRUE(status) << c.name << ": " << status.error().message();
    auto requests = server.requests();
    // Exactly one request, so no retry or extra call happened.
    ASSERT_EQ(requests.size(), 1u) << c.name;
    const SeenRequest& r = requests[0];
    EXPECT_EQ(r.method, c.method) << c.name;
    EXPECT_EQ(r.target, c.target) << c.name;
    EXPECT_EQ(r.body, c.body) << c.name;
    // The SDK's User-Agent is expected on every operation.
    EXPECT_EQ(r.Header("User-Agent"), kAgent) << c.name;
    for (const auto& [name, value] : c.headers) {
      // nullptr means the header must be absent. Any other value, "" included, must be present and
      // equal.
      if (value == nullptr)
        EXPECT_FALSE(r.Header(name)) << c.name << ": " << name;
      else
        EXPECT_EQ(r.Header(name), value) << c.name << ": " << name;
    }
  }
}

TEST(PushService, UserAgentNamesTheClient) {
  // Only the fixed start, the "; os=" part and the closing parenthesis are checked, because the
  // arch and os values depend on the host.
  EXPECT_THAT(kAgent, StartsWith("orbit-push-sdk-cpp/0.0.1 (lang=c++; arch="));
  EXPECT_THAT(kAgent, HasSubstr("; os="));
  EXPECT_EQ(kAgent.back(), ')');
}

// Null options and options missing required fields must fail before anything is sent. Such
// failures carry no response, and the server records nothing.
TEST(PushService, RefusesMissingOrIncompleteOptionsBeforeSending) {
  LoopbackServer server;
  PushServiceV1 client = ClientFor(server);
  // Builds the validator's text. For example, ("sendMessageOptions", "SendMessageOptions",
  // "ApplicationID") gives "sendMessageOptions failed validation:\nKey:
  // 'SendMessageOptions.ApplicationID' Error:Field validation for 'ApplicationID' failed on the
  // 'required' tag".
  auto required = [](const char* record, const char* type, const char* field) {
    return std::string(record) + " failed validation:\nKey: '" + type + "." + field + "' Error:Field validation for '" +
           field + "' failed on the 'required' tag";
  };
  SendMessageOptions no_app;
  no_app.Message = Hi();
  SendMessagesInBulkOptions no_body;
  no_body.ApplicationID = "a1";
  // Both required fields are missing, so the expected error has two "Key:" lines joined by "\n",
  // ApplicationID first.
  GetAppMessageStatusOptions nothing;
  struct Case {
    Status status;
    bool has_response;
    std::string want;
  };
  // The outcomes are kept so that each Case takes its status and its response check from the same
  // call.
  auto send_nil = client.SendMessage(nullptr);
  auto bulk_nil = client.SendMessagesInBulk(nullptr);
  auto status_nil = client.GetAppMessageStatus(nullptr);
  auto get_nil = client.GetMessage(nullptr);
  auto send_no_app = client.SendMessage(no_app);
  auto bulk_no_body = client.SendMessagesInBulk(no_body);
  auto status_nothing = client.GetAppMessageStatus(nothing);
  const Case cases[] = {
      {StatusOf(send_nil), ResponseOf(send_nil) != nullptr, "sendMessageOptions cannot be nil"},
      {StatusOf(bulk_nil), ResponseOf(bulk_nil) != nullptr, "sendMessagesInBulkOptions cannot be nil"},
      {StatusOf(status_nil), ResponseOf(status_nil) != nullptr, "getAppMessageStatusOptions cannot be nil"},
      {StatusOf(get_nil), ResponseOf(get_nil) != nullptr, "getMessageOptions cannot be nil"},
      {StatusOf(send_no_app), ResponseOf(send_no_app) != nullptr,
       required("sendMessageOptions", "SendMessageOptions", "ApplicationID")},
      {StatusOf(bulk_no_body), ResponseOf(bulk_no_body) != nullptr,
       required("sendMessagesInBulkOptions", "SendMessagesInBulkOptions", "Body")},
      {StatusOf(status_nothing), ResponseOf(status_nothing) != nullptr,
       required("getAppMessageStatusOptions", "GetAppMessageStatusOptions", "ApplicationID") + "\n" +
           "Key: 'GetAppMessageStatusOptions.MessageID' Error:Field validation for 'MessageID' failed on the "
           "'required' tag"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.status) << c.want;
    EXPECT_THAT(c.status, FailsWith(c.want));
    EXPECT_FALSE(c.has_response) << c.want;
  }
  // Checked after all calls: nothing reached the wire.
  EXPECT_TRUE(server.requests().empty());
}

TEST(PushService, DecodesTheAnswer) {
  // A 202 whose content type carries a charset parameter must still be decoded as JSON. The
  // unknown "extra" member is ignored.
  LoopbackServer server(Reply{.status = 202,
                              .content_type = "application/json; charset=utf-8",
                              .body = R"({"messageId":"m1","message":{"alert":"Hi"},"extra":1})"});
  PushServiceV1 client = ClientFor(server);
  auto sent = client.SendMessage(NewSendMessageOptions("a1", Hi()));
  ASSERT_TRUE(sent) << sent.error().message();
  ASSERT_TRUE(sent->result);
  EXPECT_EQ(sent->result->MessageID, "m1");
  EXPECT_EQ(sent->result->Message, Hi());
  EXPECT_EQ(sent->response.StatusCode, 202);
  // The decoded record is also stored in the response as a std::any holding MessageResponseModel,
  // equal to `result`.
  const auto* stored = std::any_cast<MessageResponseModel>(&sent->response.Result);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(*stored, *sent->result);
}

TEST(PushService, DecodesTheBulkAnswerAndTheStatus) {
  {
    LoopbackServer server(Reply{.body = R"([{"messageId":"m1"},null])"});
    PushServiceV1 client = ClientFor(server);
    auto sent = client.SendMessagesInBulk(NewSendMessagesInBulkOptions("a1", std::vector<SendMessageBody>{}));
    ASSERT_TRUE(sent) << sent.error().message();
    ASSERT_TRUE(sent->result);
    ASSERT_EQ(sent->result->size(), 2u);
    EXPECT_EQ((*sent->result)[0].MessageID, "m1");
    // A null list element decodes to a default record, not a failure.
    EXPECT_EQ((*sent->result)[1], MessageResponseModel{});
  }
  {
    LoopbackServer server(Reply{.body = R"({"status":"FAILED","errors":["e1"]})"});
    PushServiceV1 client = ClientFor(server);
    auto got = client.GetAppMessageStatus(NewGetAppMessageStatusOptions("a1", "m1"));
    ASSERT_TRUE(got && got->result);
    EXPECT_EQ(got->result->Status, "FAILED");
    EXPECT_EQ(got->result->Errors, StringList{"e1"});
  }
}

// Every answer here must leave `decoded` false and still yield a response. A text answer succeeds
// with no result for a single send, but gives an empty list for bulk. A JSON value of the wrong
// shape fails with the generic unmarshalling message. A member mismatch names its path, with the
// list type for bulk. A 404 fails with the body's "message" text.
TEST(PushService, AnswersThatDoNotDecode) {
  struct Case {
    const char* name;
    Reply reply;
    bool bulk;
    const char* error_prefix;  // nullptr: no error
    bool empty_list = false;   // the result is an empty list
  };
  const Case cases[] = {
      {"text answer", {.status = 200, .content_type = "text/plain", .body = "fine"}, false, nullptr},
      {"text answer to bulk", {.status = 200, .content_type = "text/plain", .body = "fine"}, true, nullptr, true},
      {"array for one message",
       {.body = R"([{"messageId":"m1"}])"},
       false,
       "An error occurred while unmarshalling the response body: '"},
      {"object for bulk",
       {.body = R"({"messageId":"m1"})"},
       true,
       "An error occurred while unmarshalling the response body: '"},
      {"type mismatch",
       {.body = R"({"messageId":7})"},
       false,
       "error unmarshalling pushservicev1.MessageResponseModel: error unmarshalling property 'messageId': "},
      {"bulk element mismatch",
       {.body = R"([{"validate":"yes"}])"},
       true,
       "error unmarshalling []pushservicev1.MessageResponseModel: error unmarshalling property 'validate': "},
      {"service error", {.status = 404, .body = R"({"message":"no such app"})"}, false, "no such app"},
  };
  for (const Case& c : cases) {
    LoopbackServer server(c.reply);
    PushServiceV1 client = ClientFor(server);
    Status status;
    bool has_result, has_response, decoded;
    if (c.bulk) {
      auto o = client.SendMessagesInBulk(NewSendMessagesInBulkOptions("a1", std::vector<SendMessageBody>{}));
      // Comma-separated assignments. `has_result` is true only if the call succeeded and produced
      // a result.
      status = StatusOf(o), has_result = o && o->result, has_response = ResponseOf(o) != nullptr;
      decoded = o && o->decoded;
      if (c.empty_list && has_result) {
        EXPECT_TRUE(o->result->empty()) << c.name;
      }
    } else {
      auto o = client.SendMessage(NewSendMessageOptions("a1", Hi()));
      status = StatusOf(o), has_result = o && o->result, has_response = ResponseOf(o) != nullptr;
      decoded = o && o->decoded;
    }
    // Only the text answer to bulk is expected to produce a result, and that result must be empty.
    EXPECT_EQ(has_result, c.empty_list) << c.name;
    EXPECT_FALSE(decoded) << c.name;
    EXPECT_TRUE(has_response) << c.name;
    if (c.error_prefix == nullptr) {
      EXPECT_TRUE(status) << c.name << ": " << status.error().message();
    } else {
      ASSERT_FALSE(status) << c.name;
      EXPECT_THAT(status, FailsWith(StartsWith(c.error_prefix))) << c.name;
    }
  }
}

// A batch written by the caller and sent in parts answers exactly as the
// whole-list send does, though it decodes the answer in one pass.
TEST(PushService, EncodedBulkBatchesAnswerAsTheWholeListSend) {
  // The replies cover a valid list, two JSON values back to back, null, text, an object, a member
  // mismatch, a truncated array, and a 413 error.
  const Reply replies[] = {
      {.body = R"([{"messageId":"m1","message":{"alert":"Hi"}},null])"},
      {.body = R"([{"messageId":"m1"},{"messageId":"m2"}] [{"messageId":"m3"}])"},  // read from its first value
      {.body = "null"},
      {.status = 200, .content_type = "text/plain", .body = "fine"},
      {.body = R"({"messageId":"m1"})"},
      {.body = R"([{"validate":"yes"}])"},
      {.body = R"([{"messageId":"m1"},)"},
      {.status = 413, .body = R"({"errors":[{"message":"Request Entity Too Large"}]})"},
  };
  // The same options go out twice, whole and then in parts, so the server records two requests and
  // the outcomes can be compared.
  for (const Reply& reply : replies) {
    LoopbackServer server(reply);
    PushServiceV1 client = ClientFor(server);
    auto options = NewSendMessagesInBulkOptions("a1", std::vector<SendMessageBody>{});
    auto whole = client.SendMessagesInBulk(options);
    // The parts are sent as written, concatenated into one body. The options' own empty list is
    // not what goes out, as the second recorded request shows.
    auto parts = client.SendMessagesInBulkEncoded(options, {"[", R"({"message":{"alert":"Hi"}})", ",", "{}", "]\n"});
    EXPECT_EQ(parts.has_value(), whole.has_value()) << reply.body;
    if (!parts && !whole) {
      // Failures must match word for word, not just both fail.
      EXPECT_EQ(parts.error().message(), whole.error().message()) << reply.body;
    }
    if (parts && whole) {
      EXPECT_EQ(parts->result, whole->result) << reply.body;
      EXPECT_EQ(parts->decoded, whole->decoded) << reply.body;
    }
    // Both calls must carry a response in every case, even a failed decode or a 413.
    ASSERT_TRUE(ResponseOf(parts) && ResponseOf(whole)) << reply.body;
    EXPECT_EQ(ResponseOf(parts)->StatusCode, ResponseOf(whole)->StatusCode);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The recorded body is exactly the joined parts, ending in their "\n".
    EXPECT_EQ(requests[1].body, R"([{"message":{"alert":"Hi"}},{}])"
                                "\n");
    EXPECT_EQ(requests[1].Header("Content-Type"), "application/json");
  }
}

// The server is stopped and joined when the block ends, so the client targets a port that server
// no longer serves. The call fails with no response attached.
TEST(PushService, NoResponseWhenNothingAnswers) {
  std::string url;
  {
    LoopbackServer gone;
    url = gone.url() + "/velora/v1";
  }
  PushServiceV1Options options;
  options.URL = url;
  options.Authenticator = core::NewNoAuthAuthenticator().value();
  auto client = NewPushServiceV1(options);
  ASSERT_TRUE(client);
  auto sent = client->GetMessage(NewGetMessageOptions("a1", "m1"));
  EXPECT_FALSE(sent);
  EXPECT_FALSE(ResponseOf(sent));
}

using ::pn::testing::ScopedEnv;

TEST(PushService, Construction) {
  // The credentials file points at a path that does not exist, and the service-config variable is
  // emptied, so configuration from outside the test cannot reach these calls.
  ScopedEnv env({{"TARVO_CREDENTIALS_FILE", "/nonexistent/tarvo-credentials.env"}, {"VCAP_SERVICES", ""}});
  {
    // With no authenticator set and none configured, construction fails.
    auto none = NewPushServiceV1(PushServiceV1Options{});
    ASSERT_FALSE(none);
    EXPECT_THAT(none, FailsWith("Authentication information was not properly configured."));
  }
  {
    PushServiceV1Options options;
    options.Authenticator = core::NewNoAuthAuthenticator().value();
    auto service = NewPushServiceV1(options);
    ASSERT_TRUE(service);
    // With no URL set, the client uses kDefaultServiceURL.
    EXPECT_EQ(service->Service.GetServiceURL(), kDefaultServiceURL);
    // A text that does not parse as a URL is refused at construction.
    options.URL = "{https://x}";
    auto bad = NewPushServiceV1(options);
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad, FailsWith(StartsWith("The URL property is invalid.")));
  }
  {
    // Nothing configured under the default name: no authenticator.
    PushServiceV1Options options;
    // The options are passed by reference. The call fills in the default ServiceName
    // "push_service", which the next line checks even though construction fails.
    auto made = NewPushServiceV1UsingExternalConfig(options);
    EXPECT_EQ(options.ServiceName, "push_service");
    ASSERT_FALSE(made);
    EXPECT_THAT(made, FailsWith("Authentication information was not properly configured."));
  }
}

TEST(PushService, ExplicitURLWinsOverConfiguredOne) {
  // Under the "PUSH_SERVICE_" prefix the environment sets noAuth and a URL.
  ScopedEnv env({{"TARVO_CREDENTIALS_FILE", "/nonexistent/tarvo-credentials.env"},
                 {"VCAP_SERVICES", ""},
                 {"PUSH_SERVICE_AUTH_TYPE", "noAuth"},
                 {"PUSH_SERVICE_URL", "https://configured.example/velora/v1"}});
  PushServiceV1Options explicit_url{
      .ServiceName = "", .URL = "https://explicit.example/velora/v1", .Authenticator = {}};
  // Even with an empty ServiceName, the authenticator still comes from the "PUSH_SERVICE_"
  // variables and is written back into the options, while the explicit URL is kept.
  auto made = NewPushServiceV1UsingExternalConfig(explicit_url);
  ASSERT_TRUE(made) << made.error().message();
  EXPECT_EQ(made->Service.GetServiceURL(), "https://explicit.example/velora/v1");
  ASSERT_TRUE(explicit_url.Authenticator);
  EXPECT_EQ(explicit_url.Authenticator->AuthenticationType(), "noAuth");

  PushServiceV1Options configured;
  // With no URL set, the configured PUSH_SERVICE_URL is used.
  auto from_config = NewPushServiceV1UsingExternalConfig(configured);
  ASSERT_TRUE(from_config);
  EXPECT_EQ(from_config->Service.GetServiceURL(), "https://configured.example/velora/v1");
}

}  // namespace
}  // namespace pn::pushservicev1
