/*
 * Exercises the REST client against a loopback HTTP server that records every request and answers
 * according to its target. Each test builds a request with the GetRequest, PostRequest or
 * PutRequest builders and sends it with Client::Do. It then checks what the server received
 * through Last(), or checks the decoded reply and the typed error. The fixture clears proxy
 * settings for its lifetime, so requests reach the loopback server directly. The tests cover
 * merging of queries and headers, form, JSON, stream and multipart bodies, decoding replies into
 * values, strings or custom decoders, and the errors for server refusals and refused connections.
 */
#include "rest/client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json/write.h"
#include "testing/loopback_server.h"
#include "testing/process.h"
#include "testing/result_matchers.h"
#include "testing/scoped_env.h"

using ::pn::testing::FailsWith;
namespace pn::rest {
namespace {

using pn::testing::HttpReply;
using pn::testing::LoopbackServer;
using pn::testing::Reply;
using pn::testing::SeenRequest;

// env_ is declared before server_, so proxies are cleared before the server starts and restored
// only after it is destroyed, because members are destroyed in reverse order.
class RestTest : public ::testing::Test {
 protected:
  pn::testing::ScopedEnv env_{pn::testing::NoProxies()};
  LoopbackServer server_{[this](const SeenRequest& r) { return Answer(r); }};
  std::string url(const std::string& path) { return server_.url() + path; }
  // Returns a copy of the most recent request. A request must have been sent first, since back()
  // on an empty list is undefined.
  SeenRequest Last() { return server_.requests().back(); }

  // Matches the exact target, query included, so anything unlisted, such as "/p?...", gets an
  // empty JSON object. "/token" holds two JSON documents after a leading blank. "/broken" stops in
  // the middle of a document.
  static Reply Answer(const SeenRequest& r) {
    if (r.target == "/empty") return {"HTTP/1.1 204 No Content\r\n\r\n"};
    if (r.target == "/bad-json") return {HttpReply("400 Bad Request", R"({"errorCode":"E1"})")};
    if (r.target == "/denied") return {HttpReply("401 Unauthorized", "<html>no</html>")};
    if (r.target == "/token") return {HttpReply("200 OK", R"( {"access_token":"a","n":1} {"second":true})")};
    if (r.target == "/broken") return {HttpReply("200 OK", R"({"access_token":)")};
    return {HttpReply("200 OK", "{}")};
  }
};

// URL and added query parameters are merged and sorted by key, and values for one key keep their
// order: b=2 from the URL, then b=3. "x y&" is encoded as "x+y%26". Content type defaults to JSON
// even on a GET, a client default header applies, and no user agent is sent.
TEST_F(RestTest, BuildsQueryHeadersAndDefaults) {
  Client client;
  client.DefaultHeader["Accept"] = {"text/plain"};
  client.DefaultHeader["X-Default"] = {"d1", "d2"};
  auto r = client.Do(GetRequest(url("/p?z=1&b=2")).Query("b", "3").Query("a", "x y&").Add("x-custom", "c"));
  ASSERT_TRUE(r) << r.error().message();
  auto seen = Last();
  EXPECT_EQ(seen.target, "/p?a=x+y%26&b=2&b=3&z=1");
  EXPECT_EQ(seen.header["content-type"], "application/json");
  EXPECT_EQ(seen.header["accept"], "text/plain");
  EXPECT_EQ(seen.header["x-custom"], "c");
  EXPECT_EQ(seen.header.count("user-agent"), 0u);

  // Set stores the header under the canonical name "Accept", and a request's own header overrides
  // the client default.
  auto own = GetRequest(url("/p")).Set("accept", "application/xml");
  EXPECT_EQ(own.header().count("Accept"), 1u);
  ASSERT_TRUE(client.Do(own));
  EXPECT_EQ(Last().header["accept"], "application/xml");
  EXPECT_EQ(Last().target, "/p");

  // Form fields are sorted by key, but repeated keys keep insertion order: b=2 before b=1 gives
  // "a=1+2&b=2&b=1".
  ASSERT_TRUE(client.Do(PostRequest(url("/form")).Field("b", "2").Field("a", "1 2").Field("b", "1")));
  seen = Last();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.header["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.body, "a=1+2&b=2&b=1");

  json::Value body = json::Value::EmptyObject();
  body.set("name", "a<b");
  ASSERT_TRUE(Client().Do(PutRequest(url("/json")).Body(body)));
  EXPECT_EQ(Last().body, R"({"name":"a\u003cb"})");
  EXPECT_EQ(Last().header["accept"], "application/json");
  EXPECT_EQ(Last().header["content-type"], "application/json");
  // A stream body is sent as its raw bytes.
  ASSERT_TRUE(Client().Do(PostRequest(url("/stream")).Body(std::make_shared<std::istringstream>("raw bytes"))));
  EXPECT_EQ(Last().body, "raw bytes");

  // A port that is not a number makes Do fail with an "invalid port" error.
  auto bad = Client().Do(GetRequest("http://h:port/x").Query("a", "1"));
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad, FailsWith(::testing::HasSubstr("invalid port"))) << bad.error().message();
}

// Parts are ordered by name ("doc" before the quoted name), with plain fields after the files.
// Quotes and backslashes in names get a backslash, an empty content type becomes
// application/octet-stream, and the boundary is 60 characters.
TEST_F(RestTest, SendsFilesAsMultipart) {
  pn::testing::TempDir dir;
  pn::testing::WriteFile(dir.File("a.txt"), "file body");
  auto stream = std::make_shared<std::ifstream>(dir.File("a.txt"), std::ios::binary);
  auto r = Client().Do(PostRequest(url("/upload"))
                           .File("up\"load", File{"na\\me\".txt", stream, ""})
                           .File("doc", File{"d.json", std::make_shared<std::istringstream>("{}"), "application/json"})
                           .Field("note", "hi"));
  ASSERT_TRUE(r) << r.error().message();
  // The client closes a file stream once it has sent it.
  EXPECT_FALSE(stream->is_open());
  auto seen = Last();
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_TRUE(seen.header["content-type"].starts_with(prefix)) << seen.header["content-type"];
  std::string b = seen.header["content-type"].substr(prefix.size());
  EXPECT_EQ(b.size(), 60u);
  EXPECT_EQ(seen.body, "--" + b +
                           "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"d.json\"\r\n"
                           "Content-Type: application/json\r\n\r\n{}\r\n--" +
                           b +
                           "\r\nContent-Disposition: form-data; name=\"up\\\"load\"; filename=\"na\\\\me\\\".txt\"\r\n"
                           "Content-Type: application/octet-stream\r\n\r\nfile body\r\n--" +
                           b + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--" + b + "--\r\n");
}

TEST_F(RestTest, DecodesRepliesAndReportsFailures) {
  Client client;
  json::Value value;
  auto r = client.Do(GetRequest(url("/token")), &value);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(json::Write(value), R"({"access_token":"a","n":1})");

  std::string sink;
  ASSERT_TRUE(client.Do(GetRequest(url("/token")), &sink));
  EXPECT_EQ(sink, R"( {"access_token":"a","n":1} {"second":true})");

  // A custom decoder's failing Status becomes the error that Do returns.
  JsonDecoder picky = [](const json::Value& v) -> Status {
    if (!v.is_array()) return Fail("cannot decode object into list");
    return {};
  };
  json::Value error_body;
  // respV receives a successful body and errV an error body. A null error means the row must
  // succeed.
  struct Case {
    const char* path;
    ResponseTarget respV;
    ErrorTarget errV;
    const char* error;  // null: success
  };
  // An empty body fails only when a value was asked for. With an error target, the 400 JSON reply
  // counts as success and lands in error_body, while the 401 HTML reply still fails with its
  // status and raw text.
  const Case cases[] = {
      {"/empty", &value, {}, "empty response body"},
      {"/empty", {}, {}, nullptr},
      {"/bad-json", {}, &error_body, nullptr},
      {"/bad-json", {}, {}, R"(Error response from server. Status code: 400; message: {"errorCode":"E1"})"},
      {"/denied", {}, &error_body, "Error response from server. Status code: 401; message: <html>no</html>"},
      {"/token", picky, {}, "cannot decode object into list"},
      {"/broken", &value, {}, "unexpected end"},
  };
  for (const auto& c : cases) {
    auto got = client.Do(GetRequest(url(c.path)), c.respV, c.errV);
    if (c.error == nullptr) {
      EXPECT_TRUE(got) << c.path << ": " << got.error().message();
      continue;
    }
    ASSERT_FALSE(got) << c.path;
    EXPECT_THAT(got, FailsWith(::testing::HasSubstr(c.error))) << c.path << ": " << got.error().message();
  }
  // error_body holds the 400 reply, decoded through the row that gave an error target.
  EXPECT_EQ(json::Write(error_body), R"({"errorCode":"E1"})");

  auto denied = client.Do(GetRequest(url("/denied")));
  ASSERT_FALSE(denied);
  // A server refusal carries an ErrorResponse detail with the numeric status and the reply body as
  // text.
  const auto* detail = denied.error().As<ErrorResponse>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->StatusCode, 401);
  EXPECT_EQ(detail->Message, "<html>no</html>");
  EXPECT_TRUE(IsEmptyResponseBody(client.Do(GetRequest(url("/empty")), &value).error()));

  // ClosedPort gives a port where nothing listens. The refused connection fails without an
  // ErrorResponse detail, since no server replied.
  auto gone = client.Do(GetRequest("http://127.0.0.1:" + std::to_string(pn::testing::ClosedPort()) + "/"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().As<ErrorResponse>(), nullptr);
  EXPECT_THAT(gone, FailsWith(::testing::HasSubstr("connection refused")));
}

}  // namespace
}  // namespace pn::rest
