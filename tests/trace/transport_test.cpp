#include "trace/transport.h"

#include <gtest/gtest.h>

#include <regex>

#include "terminal/colors.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/scoped_env.h"
#include "trace/printer.h"
#include "trace/sanitize.h"

namespace pn::trace {
namespace {

using pn::testing::HttpReply;
using pn::testing::LoopbackServer;
using pn::testing::Reply;
using pn::testing::SeenRequest;

const std::string kHidden = "[PRIVATE DATA HIDDEN]";

class TraceTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal::SetColorsEnabled(false);
    saved_ = Logger;
    Logger = NewFileLogger(path_);
  }
  void TearDown() override { Logger = saved_; }
  std::string Trace() { return pn::testing::ReadFile(path_); }

  pn::testing::ScopedEnv env_{pn::testing::NoProxies()};
  pn::testing::TempDir dir_;
  std::string path_ = dir_.File("trace.log");
  std::shared_ptr<Printer> saved_;
};

TEST_F(TraceTransportTest, TracesAnExchangeWithoutItsSecrets) {
  const std::string reply_body =
      R"({"access_token":"ACCESS-1","refresh_token":"REFRESH-1","token_type":"Bearer","expires_in":3600})";
  LoopbackServer server([&](const SeenRequest&) {
    return Reply{HttpReply("200 OK", reply_body, "Content-Type: application/json\r\nX-Request-Id: r-7\r\n")};
  });
  net::Client client(NewTraceLoggingTransport(net::NewTransport({})));
  net::Request request;
  request.method = "POST";
  request.url = server.url() + "/identity/token?x=1";
  request.header.Add("Content-Type", "application/x-www-form-urlencoded");
  request.header.Add("authorization", "Basic Q0xJRU5UOlNFQ1JFVA==");
  request.header.Add("X-Auth-Refresh-Token", "XAUTH-1");
  request.header.Add("Accept", "application/json");
  request.body = "grant_type=urn%3Aibm%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=APIKEY-1&response_type=cloud_iam";

  auto response = client.Do(request);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->body, reply_body);
  EXPECT_EQ(server.requests().at(0).body, request.body);

  std::string trace = Trace();
  for (const char* secret : {"Q0xJRU5U", "XAUTH-1", "APIKEY-1", "ACCESS-1", "REFRESH-1"}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in\n" << trace;
  }
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))";
  std::regex shape("\nREQUEST: \\[" + time +
                   "\\]\n"
                   "POST /identity/token\\?x=1 HTTP/1.1\r\n"
                   "Host: " +
                   host +
                   "\r\n"
                   "Accept: application/json\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\n"
                   "X-Auth-Refresh-Token: \\[PRIVATE DATA HIDDEN\\]\n"
                   "authorization: \\[PRIVATE DATA HIDDEN\\]\n"
                   "\r\n"
                   "grant_type=urn%3Aibm%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=\\[PRIVATE DATA HIDDEN\\]"
                   "&response_type=cloud_iam\n"
                   "\nRESPONSE: \\[" +
                   time +
                   "\\] Elapsed: \\d+ms\n"
                   "HTTP/1.1 200 OK\r\n"
                   "Content-Length: \\d+\r\n"
                   "Content-Type: application/json\r\n"
                   "X-Request-Id: r-7\r\n"
                   "\r\n"
                   "\\{\"access_token\":\"\\[PRIVATE DATA HIDDEN\\]\",\"refresh_token\":\"\\[PRIVATE DATA HIDDEN\\]\","
                   "\"token_type\":\"Bearer\",\"expires_in\":3600\\}\n");
  EXPECT_TRUE(std::regex_match(trace, shape)) << trace;
}

TEST_F(TraceTransportTest, HidesBinaryBodiesAndSkipsFailedExchanges) {
  LoopbackServer server([](const SeenRequest&) {
    return Reply{HttpReply("200 OK", "BINARY-BYTES", "Content-Type: application/octet-stream\r\n")};
  });
  net::Client client(NewTraceLoggingTransport(net::NewTransport({})));
  net::Request upload;
  upload.method = "POST";
  upload.url = server.url() + "/upload";
  upload.header.Add("Content-Type", "multipart/form-data; boundary=xyz");
  upload.body = "--xyz\r\nFORM-SECRET\r\n--xyz--\r\n";
  auto response = client.Do(upload);
  ASSERT_TRUE(response) << response.error().message();
  EXPECT_EQ(response->body, "BINARY-BYTES");
  EXPECT_EQ(server.requests().at(0).body, upload.body);
  std::string trace = Trace();
  EXPECT_EQ(trace.find("FORM-SECRET"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("BINARY-BYTES"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\r\n\r\n\n[MULTIPART/FORM-DATA CONTENT HIDDEN]\n\nRESPONSE:"), std::string::npos) << trace;
  EXPECT_TRUE(trace.ends_with("\r\n\r\n\n[SKIP BINARY OCTET-STREAM CONTENT]\n")) << trace;

  Logger = NewFileLogger(dir_.File("failed.log"));
  net::Request get;
  get.url = "http://127.0.0.1:" + std::to_string(pn::testing::ClosedPort()) + "/gone";
  EXPECT_FALSE(client.Do(get));
  get.url = "http://bad host/";
  EXPECT_FALSE(client.Do(get));
  trace = pn::testing::ReadFile(dir_.File("failed.log"));
  EXPECT_NE(trace.find("GET /gone HTTP/1.1"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("RESPONSE:"), std::string::npos) << trace;
}

TEST(ShownBody, ALargeBodyIsMaskedThenCutOnACharacterBoundaryWithItsSize) {
  const std::string small = R"({"password":"p"})";
  EXPECT_EQ(ShownBody(small, small.size()), R"({"password":"[PRIVATE DATA HIDDEN]"})");

  // A secret before the cut is masked; a two-byte character that, once
  // masked, lies across the cut is not split. Only a part of the body is
  // passed, with the size of the whole.
  const std::string masked_start = R"({"apikey":"[PRIVATE DATA HIDDEN]",")";
  std::string large =
      R"({"apikey":"K",")" + std::string(kShownBodyBytes - 1 - masked_start.size(), 'a') + "\xC3\xA9" + "tail";
  std::string shown = ShownBody(large, large.size() + 1000);
  EXPECT_EQ(shown.find("\"K\""), std::string::npos);
  EXPECT_NE(shown.find(R"({"apikey":"[PRIVATE DATA HIDDEN]")"), std::string::npos);
  EXPECT_EQ(shown.find("\xC3"), std::string::npos) << "a character cut in two";
  EXPECT_EQ(shown.find("tail"), std::string::npos);
  const std::string note = "bytes; " + std::to_string(large.size() + 1000) + " bytes in all]";
  EXPECT_TRUE(shown.ends_with(note)) << shown.substr(shown.size() - 80);
  EXPECT_EQ(shown.find("a\n[body cut after " + std::to_string(kShownBodyBytes - 1) + " bytes;"), kShownBodyBytes - 2);
}

TEST(FormatLocalTime, UsesTheLocalOffset) {
  using Env = std::map<std::string, std::optional<std::string>>;
  auto t = std::chrono::system_clock::from_time_t(1590996600);  // 2020-06-01T07:30:00Z
  const std::pair<const char*, const char*> zones[] = {{"UTC-02:00", "2020-06-01T09:30:00+02:00"},
                                                       {"UTC+05:30", "2020-06-01T02:00:00-05:30"},
                                                       {"UTC", "2020-06-01T07:30:00Z"}};
  for (const auto& [zone, want] : zones) {
    pn::testing::ScopedEnv env(Env{{"TZ", zone}});
    tzset();
    EXPECT_EQ(FormatLocalTime(t), want) << zone;
  }
  tzset();
}

}  // namespace
}  // namespace pn::trace
