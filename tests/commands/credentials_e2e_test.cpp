// Credentials go only where they were sent: a token request that is
// redirected to another host, another port or plain HTTP ends the command
// with an error naming the redirect, and nothing reaches the other server.
// A front server of the test's own stands before the stand-in's token
// service and redirects the request under test; every other request it
// passes on to the stand-in.
#include <gtest/gtest.h>

#include <mutex>

#include "commands/message_e2e_fixture.h"
#include "net/http.h"
#include "testing/loopback_server.h"

namespace pn::testing::e2e {
namespace {

// The token service as the plug-in sees it: the renewal under /renewal, the
// API-key exchange under /exchange; the path that is set to redirect answers
// with `code` and `location`, any other is passed on to the stand-in.
class TokenFront {
 public:
  explicit TokenFront(const Sandbox& sandbox)
      : upstream_(sandbox.url()),
        client_(net::NewTransport({.insecure_skip_verify = true, .proxy_from_environment = false})),
        server_([this](const SeenRequest& r) { return Answer(r); }, true) {}

  std::string url() const { return server_.url(); }
  void Redirect(std::string path, int code, std::string location) {
    std::lock_guard lock(mu_);
    path_ = std::move(path);
    code_ = code;
    location_ = std::move(location);
  }

 private:
  Reply Answer(const SeenRequest& r) {
    {
      std::lock_guard lock(mu_);
      if (r.target == path_) {
        std::string status = code_ == 307 ? "307 Temporary Redirect" : "308 Permanent Redirect";
        return Reply{HttpReply(status, "", "Location: " + location_ + "\r\n")};
      }
    }
    net::Request forward;
    forward.method = r.method;
    std::string path = r.target.substr(r.target.find('/', 1));  // without /renewal or /exchange
    if (path.ends_with("/same")) path.resize(path.size() - 5);
    forward.url = upstream_ + path;
    for (const auto& [name, value] : r.header)
      if (name != "host" && name != "content-length") forward.header.Add(name, value);
    forward.body = r.body;
    auto answer = client_.Do(forward);
    if (!answer) return Reply{HttpReply("502 Bad Gateway", answer.error().message())};
    return Reply{HttpReply(answer->status, answer->body, "Content-Type: application/json\r\n")};
  }

  std::string upstream_;
  net::Client client_;
  std::mutex mu_;
  std::string path_;
  int code_ = 307;
  std::string location_;
  LoopbackServer server_;
};

class CredentialsTest : public ::testing::Test {
 protected:
  CredentialsTest() {
    // The plug-in trusts the stand-in's authority and the test servers'.
    WriteFile(cas_.File("cas.pem"), ReadFile(s.sandbox().ca_file()) + ReadFile(TestCerts::Get().ca_file));
  }

  RunOptions Options() const {
    RunOptions o = s.Options();
    o.env["SSL_CERT_FILE"] = cas_.File("cas.pem");
    o.env["IAM_ENDPOINT"] = front_.url() + "/renewal";
    o.env["PN_IAM_TOKEN_URL"] = front_.url() + "/exchange/identity/token";
    o.env["PN_CACHE"] = "off";  // every command exchanges the API key
    o.env["PN_MAX_RETRIES"] = "0";
    return o;
  }

  RunResult Send() const { return s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"}, Options()); }

  Session s;
  TempDir cas_;
  TokenFront front_{s.sandbox()};
};

TEST_F(CredentialsTest, ATokenRequestRedirectedElsewhereEndsTheCommandAndSendsNothingThere) {
  LoopbackServer other_tls([](const SeenRequest&) { return Reply{HttpReply("200 OK", "{}")}; }, true);
  LoopbackServer other_plain([](const SeenRequest&) { return Reply{HttpReply("200 OK", "{}")}; });
  const std::string elsewhere[] = {
      other_tls.url("localhost") + "/identity/token",  // another host
      other_tls.url() + "/identity/token",             // another port
      other_plain.url() + "/identity/token",           // plain HTTP
  };
  for (const std::string path : {"/renewal/identity/token", "/exchange/identity/token"}) {
    for (int code : {307, 308}) {
      for (const std::string& location : elsewhere) {
        SCOPED_TRACE(path + " " + std::to_string(code) + " to " + location);
        front_.Redirect(path, code, location);
        auto r = Send();
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find("the redirect from " + front_.url() + path + " to " + location), std::string::npos)
            << r.err;
        EXPECT_EQ(r.out.find("Accepted"), std::string::npos) << r.out;
      }
    }
  }
  // Not a byte: no API key, refresh token or Authorization header.
  EXPECT_TRUE(other_tls.requests().empty());
  EXPECT_TRUE(other_plain.requests().empty());
}

TEST_F(CredentialsTest, ATokenRequestRedirectedWithinItsOriginIsFollowed) {
  for (const std::string path : {"/renewal/identity/token", "/exchange/identity/token"}) {
    for (int code : {307, 308}) {
      SCOPED_TRACE(path + " " + std::to_string(code));
      front_.Redirect(path, code, path + "/same");
      auto r = Send();
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("Accepted"), std::string::npos) << r.out;
    }
  }
}

TEST_F(CredentialsTest, APushRequestRedirectedToAnotherPortEndsTheCommandAndSendsNothingThere) {
  LoopbackServer other([](const SeenRequest&) { return Reply{HttpReply("202 Accepted", "{}")}; }, true);
  LoopbackServer push(
      [&](const SeenRequest& r) {
        return Reply{HttpReply("308 Permanent Redirect", "",
                               "Location: " + other.url("us-south.localhost") + r.target + "\r\n")};
      },
      true);
  RunOptions options = Options();
  options.env["PN_PUSH_HOST_SUFFIX"] = ".localhost:" + std::to_string(push.port());
  auto r = s.Pn({"message", "send", "--message", R"({"alert":"Hi"})"}, options);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("the redirect from " + push.url("us-south.localhost") + "/velora/v1/apps/"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(" to " + other.url("us-south.localhost") + "/velora/v1/apps/"), std::string::npos) << r.err;
  ASSERT_EQ(push.requests().size(), 1u);
  EXPECT_TRUE(other.requests().empty());
}

}  // namespace
}  // namespace pn::testing::e2e
