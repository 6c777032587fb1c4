#include "net/http.h"

#include <gtest/gtest.h>

#include "net/errors.h"
#include "net/redirect.h"
#include "net/url.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/result_matchers.h"
#include "testing/scoped_env.h"

using ::pn::testing::FailsWith;
namespace pn::net {
namespace {

using pn::testing::HttpReply;
using pn::testing::LoopbackServer;
using pn::testing::Reply;
using pn::testing::ScopedEnv;
using pn::testing::SeenRequest;
using namespace std::chrono_literals;

Reply Echo(const SeenRequest& r) {
  return {HttpReply("200 OK", r.method + " " + r.target + " " + r.body, "Content-Type: text/plain\r\n")};
}

Request Make(const std::string& method, const std::string& url, const std::string& body = "") {
  Request r;
  r.method = method;
  r.url = url;
  r.body = body;
  return r;
}

Request Get(const std::string& url) { return Make("GET", url); }

ClientOptions Options(std::chrono::milliseconds timeout, int max_redirects = 10) {
  ClientOptions o;
  o.timeout = timeout;
  o.max_redirects = max_redirects;
  return o;
}

void ExpectErrorContains(const Result<Response>& r, const std::string& text) {
  ASSERT_FALSE(r) << "status " << r->status_code;
  EXPECT_THAT(r, FailsWith(::testing::HasSubstr(text))) << r.error().message();
}

class HttpTest : public ::testing::Test {
 protected:
  ScopedEnv env_{pn::testing::NoProxies()};
  // Retries have tests of their own (retry_test.cpp).
  ScopedEnv no_retries_{{{"PN_MAX_RETRIES", "0"}}};
};

TEST_F(HttpTest, SendsRequestAndReusesTheConnection) {
  LoopbackServer server(Echo);
  Client client(NewTransport({}));
  Request post = Make("POST", server.url() + "/items?a=1", "payload");
  post.header.Add("X-Custom", "v");
  auto r = client.Do(post);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->status_code, 200);
  EXPECT_EQ(r->status, "200 OK");
  EXPECT_EQ(r->proto, "HTTP/1.1");
  EXPECT_EQ(r->body, "POST /items?a=1 payload");
  EXPECT_EQ(r->header.Get("content-type"), "text/plain");

  ASSERT_TRUE(client.Do(Get(server.url() + "/second")));
  EXPECT_EQ(server.connections(), 1);

  // A body in parts goes out whole, small parts gathered, large ones as they lie.
  std::string large(100 * 1024, 'x');
  Request parts = Make("POST", server.url() + "/parts", "<");
  parts.body_parts = {"a", "", large, "b", ">"};
  r = client.Do(parts);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "POST /parts <a" + large + "b>");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].header["host"], "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen[0].header["x-custom"], "v");
  EXPECT_EQ(seen[0].header["content-length"], "7");
  EXPECT_EQ(seen[1].header.count("content-length"), 0u);
  EXPECT_EQ(seen[2].header["content-length"], std::to_string(4 + large.size()));
}

TEST_F(HttpTest, ReadsEveryBodyFraming) {
  struct Case {
    const char* name;
    std::string raw;
    std::string method;
    std::string body;
  };
  const Case cases[] = {
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n7\r\n, world\r\n0\r\nT: 1\r\n\r\n",
       "GET", "hello, world"},
      {"empty length", HttpReply("200 OK", ""), "GET", ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", "DELETE", ""},
      {"head", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", "HEAD", ""},
      {"interim then final", "HTTP/1.1 100 Continue\r\n\r\n" + HttpReply("201 Created", "ok"), "POST", "ok"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\nrest of stream", "GET", "rest of stream"},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const SeenRequest&) { return Reply{c.raw, true}; });
    Client client(NewTransport({}));
    Request request = Get(server.url());
    request.method = c.method;
    auto r = client.Do(request);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->body, c.body) << c.name;
    EXPECT_FALSE(r->header.Has("Transfer-Encoding")) << c.name;
  }
}

TEST_F(HttpTest, ReconnectsWhenTheServerDroppedAnIdleConnection) {
  LoopbackServer server([](const SeenRequest&) { return Reply{HttpReply("200 OK", "x"), true}; });
  Client client(NewTransport({}));
  for (int i = 0; i < 3; ++i) {
    auto r = client.Do(Get(server.url()));
    ASSERT_TRUE(r) << i << ": " << r.error().message();
  }
  EXPECT_EQ(server.connections(), 3);
}

TEST_F(HttpTest, TrustsAPrivateCaOnlyThroughSslCertFile) {
  const auto& certs = pn::testing::TestCerts::Get();
  LoopbackServer server(Echo, /*tls=*/true);
  {
    ScopedEnv env({{"SSL_CERT_FILE", certs.ca_file}});
    Client client(NewTransport({}));
    for (const char* host : {"127.0.0.1", "localhost", "app.localhost", "Wild.localhost"}) {
      auto r = client.Do(Get(server.url(host) + "/secure"));
      ASSERT_TRUE(r) << host << ": " << r.error().message();
      EXPECT_EQ(r->body, "GET /secure ");
    }
    // A wildcard covers one label only.
    auto wrong = Client(NewTransport({})).Do(Get(server.url("deep.other.localhost")));
    ExpectErrorContains(wrong,
                        "x509: certificate is valid for 127.0.0.1, localhost, app.localhost, *.localhost, "
                        "not deep.other.localhost");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(KindOf(wrong.error()), FailureKind::kCertificate);
  }
  {
    // CAs looked up by subject hash in a directory, as in the system's.
    pn::testing::TempDir hashed;
    pn::testing::WriteFile(hashed.File("test-ca.pem"), pn::testing::ReadFile(certs.ca_file));
    ASSERT_EQ(pn::testing::Run("openssl", {"rehash", hashed.path()}).status, 0);
    ScopedEnv env({{"SSL_CERT_FILE", std::nullopt}, {"SSL_CERT_DIR", hashed.path()}});
    auto r = Client(NewTransport({})).Do(Get(server.url() + "/secure"));
    ASSERT_TRUE(r) << r.error().message();
  }
  ScopedEnv env({{"SSL_CERT_FILE", certs.dir + "/missing.pem"}, {"SSL_CERT_DIR", certs.dir}});
  auto refused = Client(NewTransport({})).Do(Get(server.url() + "/secure"));
  ExpectErrorContains(refused, "Get \"" + server.url() +
                                   "/secure\": tls: failed to verify certificate: "
                                   "x509: certificate signed by unknown authority");
  auto unchecked = Client(NewTransport(TransportOptions{true})).Do(Get(server.url("deep.other.localhost")));
  ASSERT_TRUE(unchecked) << unchecked.error().message();
}

TEST_F(HttpTest, FollowsRedirectsAsBrowsersDo) {
  LoopbackServer other(Echo);
  LoopbackServer server([&](const SeenRequest& r) {
    if (r.target == "/see-other") return Reply{HttpReply("303 See Other", "", "Location: /landing\r\n")};
    if (r.target == "/temporary") return Reply{HttpReply("307 Temporary Redirect", "", "Location: landing\r\n")};
    if (r.target == "/away") return Reply{HttpReply("302 Found", "", "Location: " + other.url("localhost") + "/x\r\n")};
    if (r.target.starts_with("/loop")) return Reply{HttpReply("302 Found", "", "Location: /loop" + r.target + "\r\n")};
    if (r.target == "/no-location") return Reply{HttpReply("302 Found", "moved")};
    return Echo(r);
  });
  Client client(NewTransport({}));
  Request post = Make("POST", server.url() + "/see-other", "data");
  post.header.Add("Authorization", "Bearer secret");
  post.header.Add("Content-Type", "text/plain");

  auto r = client.Do(post);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "GET /landing ");
  EXPECT_EQ(server.requests().back().header.count("content-type"), 0u);
  EXPECT_EQ(server.requests().back().header["authorization"], "Bearer secret");

  post.url = server.url() + "/temporary";
  r = client.Do(post);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "POST /landing data");

  // Without credentials a redirect may lead anywhere.
  r = client.Do(Make("POST", server.url() + "/away", "data"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "GET /x ");

  r = client.Do(Get(server.url() + "/no-location"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_code, 302);
  EXPECT_EQ(r->body, "moved");

  ExpectErrorContains(client.Do(Get(server.url() + "/loop")), "/loop\": stopped after 10 redirects");
  Client strict(NewTransport({}), Options(0ms, 0));
  ExpectErrorContains(strict.Do(Get(server.url() + "/loop")), "stopped after 0 redirects");
}

TEST_F(HttpTest, ReportsTimeOutsAndConnectionFailures) {
  LoopbackServer slow([](const SeenRequest& r) {
    if (r.target == "/slow-body") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, 0};
    return Reply{HttpReply("200 OK", "late"), false, 5000};
  });
  Client client(NewTransport({}), Options(300ms));
  auto r = client.Do(Get(slow.url() + "/slow-head"));
  ExpectErrorContains(r, "Get \"" + slow.url() + "/slow-head\": context deadline exceeded (Client.Timeout exceeded");
  EXPECT_TRUE(IsTimeout(r.error()));
  r = client.Do(Get(slow.url() + "/slow-body"));
  ExpectErrorContains(r, "while reading body");
  EXPECT_TRUE(IsTimeout(r.error()));

  int port = pn::testing::ClosedPort();
  r = client.Do(Get("http://127.0.0.1:" + std::to_string(port) + "/"));
  ExpectErrorContains(r, "dial tcp 127.0.0.1:" + std::to_string(port) + ": connect: connection refused");
  EXPECT_EQ(KindOf(r.error()), FailureKind::kRefused);
  ExpectErrorContains(client.Do(Get("https://no-such-host.invalid/")), "lookup no-such-host.invalid");
}

TEST_F(HttpTest, RefusesBadInputAndBrokenReplies) {
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target == "/cut") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial", true};
    if (r.target == "/cut-chunk") return Reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\nabc", true};
    if (r.target == "/huge") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", true};
    if (r.target == "/garbage") return Reply{"SSH-2.0-OpenSSH\r\n\r\n", true};
    if (r.target == "/silent") return Reply{"", true};
    if (r.target == "/chatty") {
      std::string raw;
      for (int i = 0; i < 50; ++i) raw += "HTTP/1.1 102 Processing\r\n\r\n";
      return Reply{raw, true};
    }
    return Echo(r);
  });
  Client client(NewTransport({}));
  const std::pair<const char*, const char*> replies[] = {
      {"/cut", "unexpected EOF"},    {"/cut-chunk", "unexpected EOF"},
      {"/huge", "too large"},        {"/garbage", "malformed HTTP response \"SSH-2.0-OpenSSH\""},
      {"/silent", "/silent\": EOF"}, {"/chatty", "too many 1xx informational responses"},
  };
  for (const auto& [path, text] : replies) ExpectErrorContains(client.Do(Get(server.url() + path)), text);

  const std::pair<std::string, std::string> urls[] = {
      {"", "empty url"},
      {"ftp://127.0.0.1/x", "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {"http:///path", "no Host in request URL"},
      {"http://127.0.0.1:99999/", "dial tcp: address 99999: invalid port"},
      {"127.0.0.1:80/x", "first path segment in URL cannot contain colon"},
  };
  for (const auto& [url, text] : urls) ExpectErrorContains(client.Do(Get(url)), text);

  size_t before = server.requests().size();
  for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
    Request request = Get(server.url() + "/");
    request.header.Add("X-Value", value);
    ExpectErrorContains(client.Do(request), "invalid header field value for \"X-Value\"");
  }
  Request bad_name = Get(server.url() + "/");
  bad_name.header.Add("Bad Name", "v");
  ExpectErrorContains(client.Do(bad_name), "invalid header field name \"Bad Name\"");
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(HttpTest, UsesProxiesFromTheEnvironment) {
  pn::testing::TestProxy proxy;
  const auto& certs = pn::testing::TestCerts::Get();
  LoopbackServer tls_server(Echo, true);
  LoopbackServer plain(Echo);
  ScopedEnv env({{"https_proxy", proxy.url()},
                 {"HTTP_PROXY", proxy.url()},
                 {"SSL_CERT_FILE", certs.ca_file},
                 {"NO_PROXY", "skip.localhost, .other.example"}});
  Client client(NewTransport({}));

  auto r = client.Do(Get(tls_server.url("app.localhost") + "/tunnel"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "GET /tunnel ");
  r = client.Do(Get(plain.url("app.localhost") + "/plain?q=1"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "via proxy");
  // Loopback addresses, "localhost" and NO_PROXY names go direct.
  for (const std::string& url : {plain.url("127.0.0.1"), plain.url("localhost"), plain.url("skip.localhost")}) {
    r = client.Do(Get(url + "/direct"));
    ASSERT_TRUE(r) << url << ": " << r.error().message();
    EXPECT_EQ(r->body, "GET /direct ") << url;
  }
  std::string port = std::to_string(plain.port());
  EXPECT_EQ(proxy.lines(), (std::vector<std::string>{"CONNECT app.localhost:" + std::to_string(tls_server.port()),
                                                     "GET http://app.localhost:" + port + "/plain?q=1"}));

  {
    ScopedEnv with_login(
        {{"https_proxy", "http://user:p%40ss@127.0.0.1:" + proxy.url().substr(proxy.url().rfind(':') + 1)}});
    ASSERT_TRUE(Client(NewTransport({})).Do(Get(tls_server.url("app.localhost") + "/login")));
    EXPECT_EQ(proxy.lines().back(),
              "CONNECT app.localhost:" + std::to_string(tls_server.port()) + " (Basic dXNlcjpwQHNz)");
  }
  ScopedEnv down({{"HTTPS_PROXY", "127.0.0.1:" + std::to_string(pn::testing::ClosedPort())}});
  ExpectErrorContains(Client(NewTransport({})).Do(Get(tls_server.url("app.localhost"))), "proxyconnect tcp: dial tcp");
}

TEST_F(HttpTest, BoundsConnectingAndSlowAnswersByTheirLimits) {
  // A TLS client talking to a plain server that waits for a request line:
  // the handshake never ends.
  LoopbackServer silent([](const SeenRequest&) { return Reply{"", true}; });
  LoopbackServer trickling([](const SeenRequest&) {
    Reply reply{HttpReply("200 OK", std::string(100, 'x'))};
    reply.trickle_ms = 100;
    return reply;
  });
  ScopedEnv limits({{"PN_TEST_CONNECT_TIMEOUT_MS", std::string("300")}});
  Client client(NewTransport({}), Options(5000ms));
  auto start = Clock::now();
  auto r = client.Do(Get("https://127.0.0.1:" + std::to_string(silent.port()) + "/"));
  ExpectErrorContains(r, "TLS handshake timeout");
  EXPECT_TRUE(IsTimeout(r.error()));
  EXPECT_LT(Clock::now() - start, 3s);

  start = Clock::now();
  r = Client(NewTransport({}), Options(600ms)).Do(Get(trickling.url() + "/"));
  ExpectErrorContains(r, "Client.Timeout");
  EXPECT_LT(Clock::now() - start, 3s);

  // A limit above the standard one is cut to it; the test setting can only
  // lower limits.
  EXPECT_EQ(pn::net::ClientOptions{}.timeout, kExchangeTimeout);
  ScopedEnv raised({{"PN_TEST_TIMEOUT_MS", std::string("99999999")}});
  start = Clock::now();
  r = Client(NewTransport({}), Options(600ms)).Do(Get(trickling.url() + "/"));
  ExpectErrorContains(r, "Client.Timeout");
  EXPECT_LT(Clock::now() - start, 3s);
}

TEST_F(HttpTest, ReturnsTheAnswerHeadWhenItsBodyIsCutShort) {
  LoopbackServer server([](const SeenRequest&) {
    return Reply{"HTTP/1.1 201 Created\r\nContent-Length: 100\r\nX-Seen: 1\r\n\r\n{\"partial", true};
  });
  auto r = Client(NewTransport({})).Do(Make("POST", server.url() + "/cut", "{}"));
  ASSERT_FALSE(r);
  const auto* detail = r.error().As<TransportError>();
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(detail->partial, nullptr);
  EXPECT_EQ(detail->partial->status_code, 201);
  EXPECT_EQ(detail->partial->header.Get("X-Seen"), "1");
  EXPECT_EQ(detail->partial->body, "{\"partial");
  EXPECT_EQ(detail->body_error, "unexpected EOF");
  EXPECT_TRUE(detail->request_sent);
}

TEST_F(HttpTest, NeverSendsCredentialsOverPlainHttpBeyondThisMachine) {
  pn::testing::TestProxy proxy;
  LoopbackServer plain(Echo);
  ScopedEnv env({{"HTTP_PROXY", proxy.url()}});
  Client client(NewTransport({}));
  const std::string remote = "http://iam.example.test/identity/token";

  Request with_header = Make("POST", remote, "grant_type=refresh_token");
  with_header.header.Set("Authorization", "Basic eDp5");
  Request with_body = Make("POST", remote, "apikey=k");
  with_body.carries_credentials = true;
  Request with_x_auth = Get(remote);
  with_x_auth.header.Set("x-auth-refresh-token", "t");
  for (const Request& request : {with_header, with_body, with_x_auth}) {
    auto r = client.Do(request);
    ExpectErrorContains(r, "refused to send credentials over plain HTTP");
    EXPECT_EQ(KindOf(r.error()), FailureKind::kInsecure);
  }
  EXPECT_TRUE(proxy.lines().empty());  // not a byte went out

  // Without credentials, or to a loopback host, plain HTTP goes ahead.
  ASSERT_TRUE(client.Do(Get(remote)));
  EXPECT_EQ(proxy.lines().size(), 1u);
  for (std::string host : {"127.0.0.1", "localhost"}) {
    Request local = with_header;
    local.url = plain.url(host) + "/identity/token";
    auto r = client.Do(local);
    ASSERT_TRUE(r) << host << ": " << r.error().message();
  }
  for (std::string host : {"127.1.2.3", "[::1]"}) {  // nothing listens there, but the request may leave
    Request local = with_header;
    local.url = "http://" + host + ":" + std::to_string(pn::testing::ClosedPort()) + "/identity/token";
    auto r = client.Do(local);
    ASSERT_FALSE(r);
    EXPECT_NE(KindOf(r.error()), FailureKind::kInsecure) << host << ": " << r.error().message();
  }
}

TEST_F(HttpTest, FollowsRedirectsOfCredentialsOnlyWithinTheirOrigin) {
  LoopbackServer other(Echo);
  LoopbackServer other_tls(Echo, true);
  std::string to;
  LoopbackServer server(
      [&](const SeenRequest& r) {
        if (r.target == "/token") return Reply{HttpReply("307 Temporary Redirect", "", "Location: " + to + "\r\n")};
        return Echo(r);
      },
      true);
  ScopedEnv ca({{"SSL_CERT_FILE", pn::testing::TestCerts::Get().ca_file}});
  Client client(NewTransport({}));
  const std::string port = std::to_string(server.port());

  Request with_header = Make("POST", server.url() + "/token", "grant_type=refresh_token&refresh_token=R");
  with_header.header.Set("Authorization", "Basic eDp5");
  Request with_body = Make("POST", server.url() + "/token", "apikey=K");
  with_body.carries_credentials = true;
  Request with_cookie = Get(server.url() + "/token");
  with_cookie.header.Set("cookie", "sid=1");

  struct Case {
    std::string location;
    std::string named;  // the address the error names
  };
  const Case refused[] = {
      {other_tls.url("localhost") + "/identity/token", "https://localhost:" + std::to_string(other_tls.port())},
      {other_tls.url() + "/identity/token", "https://127.0.0.1:" + std::to_string(other_tls.port())},
      {other.url() + "/identity/token", "http://127.0.0.1:" + std::to_string(other.port())},  // https to http
      {"http://127.0.0.1:" + port + "/identity/token", "http://127.0.0.1:" + port},           // same port, plain
      {"https://127.0.0.1/identity/token", "https://127.0.0.1/identity/token"},               // default port
  };
  for (const Case& c : refused) {
    to = c.location;
    for (const Request& request : {with_header, with_body, with_cookie}) {
      auto r = client.Do(request);
      ExpectErrorContains(r, "the redirect from " + server.url() + "/token to " + c.named);
      if (!r) {
        EXPECT_EQ(KindOf(r.error()), FailureKind::kInsecure);
      }
    }
  }
  EXPECT_TRUE(other.requests().empty());
  EXPECT_TRUE(other_tls.requests().empty());

  // A hop within the origin that drops the body (302: a GET) keeps the
  // request bound to its origin on every later hop.
  for (const std::string code : {"301 Moved Permanently", "302 Found", "303 See Other"}) {
    LoopbackServer chain(
        [&](const SeenRequest& r) {
          if (r.target == "/token") return Reply{HttpReply(code, "", "Location: /next\r\n")};
          if (r.target == "/next") return Reply{HttpReply("307 Temporary Redirect", "", "Location: " + to + "\r\n")};
          return Echo(r);
        },
        true);
    to = other_tls.url() + "/elsewhere";
    Request form = Make("POST", chain.url() + "/token", "apikey=K");
    form.carries_credentials = true;
    auto r = client.Do(form);
    ExpectErrorContains(r, "the redirect from " + chain.url() + "/next to " + other_tls.url() + "/elsewhere");
    EXPECT_TRUE(other_tls.requests().empty()) << code;
  }

  // A Location that is not a URL is named with its control characters escaped.
  to = "https://127.0.0.1:1/\x1b[2J";
  auto bad = client.Do(with_body);
  ExpectErrorContains(bad, "failed to parse Location header \"https://127.0.0.1:1/\\x1b[2J\"");
  if (!bad) {
    EXPECT_EQ(bad.error().message().find('\x1b'), std::string::npos);
  }

  // Within the origin, also when the default port or another letter case is
  // written, the request follows with its credentials.
  for (std::string location : {std::string("/landing"), "https://127.0.0.1:" + port + "/landing"}) {
    to = location;
    auto r = client.Do(with_body);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->body, "POST /landing apikey=K");
  }
  EXPECT_TRUE(SameOrigin(*ParseUrl("https://Example.test/a"), *ParseUrl("https://example.test:443/b")));
  EXPECT_TRUE(SameOrigin(*ParseUrl("http://example.test./a"), *ParseUrl("http://EXAMPLE.test:0080/b")));
  EXPECT_FALSE(SameOrigin(*ParseUrl("https://example.test/a"), *ParseUrl("https://example.test:8443/b")));
  EXPECT_FALSE(SameOrigin(*ParseUrl("https://example.test/a"), *ParseUrl("https://api.example.test/b")));
}

TEST_F(HttpTest, ATransportCanIgnoreTheEnvironmentsProxies) {
  pn::testing::TestProxy proxy;
  const auto& certs = pn::testing::TestCerts::Get();
  LoopbackServer tls_server(Echo, true);
  ScopedEnv env({{"HTTPS_PROXY", proxy.url()}, {"SSL_CERT_FILE", certs.ca_file}});
  auto r = Client(NewTransport({.insecure_skip_verify = true, .proxy_from_environment = false}))
               .Do(Get(tls_server.url("app.localhost") + "/direct"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(proxy.lines().empty());
}

}  // namespace
}  // namespace pn::net
