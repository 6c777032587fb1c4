/*
 * Tests RequestBuilder by building requests and comparing the finished URL, headers or body text.
 * BuiltUrl and body_of turn either a success or an error into one string, so each case is a single
 * comparison. The cases cover path assembly and escaping, query merging, header replacement, and
 * JSON, string, stream, url-encoded and multipart bodies.
 */
#include "core/request_builder.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/json/parse.h"
#include "testing/process.h"
#include "testing/result_matchers.h"

using ::pn::testing::FailsWith;
namespace pn::core {
namespace {

// Returns the built URL, or "error: " plus the message from whichever step failed,
// ConstructHTTPURL or Build.
std::string BuiltUrl(std::string_view service, const std::vector<std::string>& segments,
                     const std::vector<std::string>& params) {
  RequestBuilder b = NewRequestBuilder("GET");
  auto s = b.ConstructHTTPURL(service, segments, params);
  if (!s) return "error: " + s.error().message();
  auto req = b.Build();
  return req ? req->url : "error: " + req.error().message();
}

TEST(RequestBuilder, PathFromSegmentsAndParameters) {
  struct Case {
    std::vector<std::string> segments, params;
    const char* want;
  };
  const std::string base = "https://h.example/velora/v1";
  // Segments and parameters alternate: segment i, then parameter i if there is one. An empty
  // segment adds nothing, but its parameter is still added.
  const Case cases[] = {
      {{"apps", "messages"}, {"a1"}, "https://h.example/velora/v1/apps/a1/messages"},
      {{"apps", "messages", "status"}, {"a1", "m1"}, "https://h.example/velora/v1/apps/a1/messages/m1/status"},
      {{"apps", "messages/bulk"}, {"a1"}, "https://h.example/velora/v1/apps/a1/messages/bulk"},
      {{"", "x"}, {"p"}, "https://h.example/velora/v1/p/x"},  // empty segment, parameter still added
      {{"apps"}, {""}, "https://h.example/velora/v1/apps/"},  // empty parameter still adds "/"
      {{"apps"}, {"a b"}, "https://h.example/velora/v1/apps/a%20b"},
      {{"apps"}, {"a?b#c"}, "https://h.example/velora/v1/apps/a%3Fb%23c"},
      // A parameter is data: it can neither add path levels nor climb them.
      {{"apps", "messages"}, {"../other/x"}, "https://h.example/velora/v1/apps/..%2Fother%2Fx/messages"},
      {{"apps", "messages"}, {".."}, "https://h.example/velora/v1/apps/%2E%2E/messages"},
      {{"apps"}, {"a.b~c$d&e+f,g:h;i=j@k"}, "https://h.example/velora/v1/apps/a.b~c$d&e+f,g:h;i=j@k"},
      {{"apps"}, {"\xc3\xa9%"}, "https://h.example/velora/v1/apps/%C3%A9%25"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuiltUrl(base, c.segments, c.params), c.want);
  // A trailing slash on the service URL is kept, so the path gets a double slash.
  EXPECT_EQ(BuiltUrl("https://h.example/v1/", {"apps"}, {}), "https://h.example/v1//apps");
  // Escapes already in the service URL are kept, and segments are escaped too: "c d" becomes
  // "c%20d".
  EXPECT_EQ(BuiltUrl("https://h.example/a%20b", {"c d"}, {}), "https://h.example/a%20b/c%20d");
  EXPECT_EQ(BuiltUrl("", {"apps"}, {}), "error: The service URL is required.");
  // "%zz" is not a valid escape, so parsing the service URL fails.
  EXPECT_TRUE(
      BuiltUrl("https://h.example/%zz", {}, {}).starts_with("error: There was an error parsing the service URL: "));
}

TEST(RequestBuilder, QueryMergesWithServiceQuery) {
  RequestBuilder b = NewRequestBuilder("GET");
  ASSERT_TRUE(b.ConstructHTTPURL("https://h.example/p?x=1&z=9", {"q"}, {}));
  b.AddQuery("y", "a b").AddQuery("x", "2").AddQuery("y", "&=");
  auto req = b.Build();
  ASSERT_TRUE(req);
  // Keys come out sorted. Values of one key keep their order, with the service URL's value first.
  // A space becomes '+', and '&' and '=' are encoded.
  EXPECT_EQ(req->url, "https://h.example/p/q?x=1&x=2&y=a+b&y=%26%3D&z=9");
}

TEST(RequestBuilder, HeadersKeepTheirNameAndLastValue) {
  RequestBuilder b = NewRequestBuilder("POST");
  ASSERT_TRUE(b.ConstructHTTPURL("https://h.example", {"x"}, {}));
  b.AddHeader("appSecret", "one").AddHeader("appSecret", "two");
  auto req = b.Build();
  ASSERT_TRUE(req);
  // A repeated header replaces the earlier value and keeps the name's case.
  ASSERT_EQ(req->header.fields().size(), 1u);
  EXPECT_EQ(req->header.fields()[0].first, "appSecret");
  EXPECT_EQ(req->header.fields()[0].second, "two");
  EXPECT_EQ(req->method, "POST");

  RequestBuilder bad = NewRequestBuilder("GE T");
  ASSERT_TRUE(bad.ConstructHTTPURL("https://h.example", {}, {}));
  // A method with a space is accepted when the builder is created and is only rejected by Build.
  EXPECT_FALSE(bad.Build());
}

TEST(RequestBuilder, Bodies) {
  auto body_of = [](auto set) {
    RequestBuilder b = NewRequestBuilder("POST");
    EXPECT_TRUE(b.ConstructHTTPURL("https://h.example", {}, {}));
    Status s = set(b);
    if (!s) return "error: " + s.error().message();
    auto req = b.Build();
    return req ? req->body : "error: " + req.error().message();
  };
  json::Value map = *json::Parse(R"({"message":{"alert":"a<b & c>d"},"target":{}})");
  EXPECT_EQ(body_of([&](RequestBuilder& b) { return b.SetBodyContentJSON(map); }),
            "{\"message\":{\"alert\":\"a\\u003cb \\u0026 c\\u003ed\"},\"target\":{}}\n");
  EXPECT_EQ(body_of([](RequestBuilder& b) { return b.SetBodyContentString("plain"); }), "plain");
  EXPECT_EQ(body_of([](RequestBuilder& b) {
              return b.SetBodyContentStream(std::make_shared<std::istringstream>("streamed"));
            }),
            "streamed");
  json::Value patch = *json::Parse("[1]");
  // When the second argument is set, it is used as JSON instead of the string: "[1]" plus a
  // newline.
  EXPECT_EQ(body_of([&](RequestBuilder& b) { return b.SetBodyContent(nullptr, &patch, std::string("t")); }), "[1]\n");
  EXPECT_EQ(body_of([](RequestBuilder& b) { return b.SetBodyContent(nullptr, nullptr, std::string("t")); }), "t");
  // With both pointers null and an empty BodyContent, there is nothing to send, so this errors.
  EXPECT_EQ(body_of([](RequestBuilder& b) { return b.SetBodyContent(nullptr, nullptr, BodyContent{}); }),
            "error: Invalid type for non-JSON body content: <nil>");
}

TEST(RequestBuilder, UrlEncodedForm) {
  RequestBuilder b = NewRequestBuilder("POST");
  ASSERT_TRUE(b.ConstructHTTPURL("https://h.example/token", {}, {}));
  b.AddHeader("Content-Type", "application/x-www-form-urlencoded");
  // With the url-encoded content type, the file name and part type are ignored.
  b.AddFormData("grant_type", "", "", std::string("urn:x:apikey"));
  b.AddFormData("apikey", "ignored.txt", "text/plain", std::string("k y"));
  b.AddFormData("apikey", "", "", std::string("2"));
  auto req = b.Build();
  ASSERT_TRUE(req);
  // Fields come out sorted by name, repeated names keep their order, and values are form-encoded.
  EXPECT_EQ(req->body, "apikey=k+y&apikey=2&grant_type=urn%3Ax%3Aapikey");
  EXPECT_EQ(req->header.Get("Content-Type"), "application/x-www-form-urlencoded");

  RequestBuilder not_text = NewRequestBuilder("POST");
  ASSERT_TRUE(not_text.ConstructHTTPURL("https://h.example", {}, {}));
  not_text.AddHeader("Content-Type", "application/x-www-form-urlencoded");
  not_text.AddFormData("f", "", "", json::Value(1));
  // A non-string value cannot go into a url-encoded form, so Build fails.
  EXPECT_FALSE(not_text.Build());
}

TEST(RequestBuilder, MultipartForm) {
  RequestBuilder b = NewRequestBuilder("POST");
  ASSERT_TRUE(b.ConstructHTTPURL("https://h.example", {}, {}));
  b.AddFormData("file", "a.txt", "text/plain", std::string("hello"));
  b.AddFormData("meta", "", "application/json", *json::Parse(R"({"k":"<"})"));
  auto req = b.Build();
  ASSERT_TRUE(req);
  const std::string type = *req->header.Get("Content-Type");
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary="));
  // The boundary is random, so it is read back from the header before the expected body is built.
  const std::string boundary = type.substr(type.find('=') + 1);
  // Parts appear in the order added. filename appears only when one was given, and the JSON part
  // is escaped and ends with a newline, as in JSON bodies.
  EXPECT_EQ(req->body, "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.txt\"\r\n"
                           "Content-Type: text/plain\r\n\r\nhello\r\n--" +
                           boundary +
                           "\r\nContent-Disposition: form-data; name=\"meta\"\r\n"
                           "Content-Type: application/json\r\n\r\n{\"k\":\"\\u003c\"}\n\r\n--" +
                           boundary + "--\r\n");

  RequestBuilder bad = NewRequestBuilder("POST");
  ASSERT_TRUE(bad.ConstructHTTPURL("https://h.example", {}, {}));
  // A JSON number given with a text/plain part type cannot be written, so Build fails.
  bad.AddFormData("f", "", "text/plain", json::Value(1));
  auto err = bad.Build();
  ASSERT_FALSE(err);
  EXPECT_THAT(err, FailsWith("Error: unable to determine the type of 'content' provided"));
}

}  // namespace
}  // namespace pn::core

namespace pn::core {
namespace {

TEST(RequestBuilder, FormFileUsesItsBaseName) {
  pn::testing::TempDir dir;
  pn::testing::WriteFile(dir.File("report.csv"), "a,b\n");
  auto file = FormFile::Open(dir.File("report.csv"));
  ASSERT_TRUE(file);
  RequestBuilder b = NewRequestBuilder("POST");
  ASSERT_TRUE(b.ConstructHTTPURL("https://h.example", {}, {}));
  // With an empty filename, the part takes the base name of the opened file's path.
  b.AddFormData("upload", "", "text/csv", *file);
  auto req = b.Build();
  ASSERT_TRUE(req);
  EXPECT_NE(req->body.find("Content-Disposition: form-data; name=\"upload\"; filename=\"report.csv\"\r\n"
                           "Content-Type: text/csv\r\n\r\na,b\n\r\n"),
            std::string::npos);
  // Opening a path that does not exist fails.
  EXPECT_FALSE(FormFile::Open(dir.File("missing")));
}

}  // namespace
}  // namespace pn::core
