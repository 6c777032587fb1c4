// Masking of credentials in traced text: every form a secret takes in an
// HTTP exchange, and nothing else.
#include "trace/sanitize.h"

#include <gtest/gtest.h>

namespace pn::trace {
namespace {

const std::string H = "[PRIVATE DATA HIDDEN]";

struct Case {
  std::string in;
  std::string want;
};

TEST(Sanitize, MasksHeaderValuesInAnyLetterCase) {
  const Case cases[] = {
      {"Authorization: Bearer abc.def\r\nAccept: x\r\n", "Authorization: " + H + "\nAccept: x\r\n"},
      {"authorization: Basic eHg6eXk=\r\nX-AUTH-TOKEN: t\r\n", "authorization: " + H + "\nX-AUTH-TOKEN: " + H + "\n"},
      {"X-Auth-Refresh-Token: r1\r\n", "X-Auth-Refresh-Token: " + H + "\n"},
      {"appSecret: s1\r\nappsecret: s2\r\n", "appSecret: " + H + "\nappsecret: " + H + "\n"},
      {"Proxy-Authorization: Basic p\r\nCookie: sid=1\r\nSet-Cookie: n\r\nAccept: a\r\n",
       "Proxy-Authorization: " + H + "\nCookie: " + H + "\nSet-Cookie: " + H + "\nAccept: a\r\n"},
      // Any header whose name holds a secret's word, however it is written.
      {"X-Api-Key: k\r\nx-refresh_TOKEN: r\r\nX-Token-Type: Bearer\r\n",
       "X-Api-Key: " + H + "\nx-refresh_TOKEN: " + H + "\nX-Token-Type: Bearer\r\n"},
      // Only at the start of a line.
      {"Accept: application/json; Authorization: x\r\n", "Accept: application/json; Authorization: x\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(Sanitize, MasksFormAndQueryFieldsToTheNextFieldOrTheEndOfTheLine) {
  const Case cases[] = {
      {"grant_type=urn&apikey=SECRET&response_type=cloud_iam",
       "grant_type=urn&apikey=" + H + "&response_type=cloud_iam"},
      {"POST /identity/token?api_key=K&x=1 HTTP/1.1\r\nHost: h\r\n",
       "POST /identity/token?api_key=" + H + "&x=1 HTTP/1.1\r\nHost: h\r\n"},
      {"client_secret=S1&clientSecret=S2&app_secret=S3&appSecret=S4&secret=S5",
       "client_secret=" + H + "&clientSecret=" + H + "&app_secret=" + H + "&appSecret=" + H + "&secret=" + H},
      {"id_token=T&ACCESS_TOKEN=A&Passcode=P&PASSWORD=W",
       "id_token=" + H + "&ACCESS_TOKEN=" + H + "&Passcode=" + H + "&PASSWORD=" + H},
      // Unterminated: the rest of the line, never the lines after it.
      {"refresh_token=R1\r\nnext line", "refresh_token=" + H + "\r\nnext line"},
      {"apikey=K1\nContent-Type: text/plain\n", "apikey=" + H + "\nContent-Type: text/plain\n"},
      {"grant_type=refresh_token&response_type=cloud_iam", "grant_type=refresh_token&response_type=cloud_iam"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(Sanitize, MasksJsonMembersInAnyLetterCaseWithAnyBlanksAroundTheColon) {
  const Case cases[] = {
      {R"({"access_token": "A1", "refresh_token":"R1","token_type":"Bearer","apikey":"K"})",
       R"({"access_token":")" + H + R"(", "refresh_token":")" + H + R"(","token_type":"Bearer","apikey":")" + H +
           R"("})"},
      {R"({"ACCESS_TOKEN" : "A", "Id_Token"	:	"I", "api_key"  :"K"})",
       R"({"ACCESS_TOKEN":")" + H + R"(", "Id_Token":")" + H + R"(", "api_key":")" + H + R"("})"},
      {R"({"app_secret":"S1","appSecret":"S2","client_secret":"S3","clientSecret":"S4","secret":"S5"})",
       R"({"app_secret":")" + H + R"(","appSecret":")" + H + R"(","client_secret":")" + H + R"(","clientSecret":")" +
           H + R"(","secret":")" + H + R"("})"},
      {"{\n  \"password\": \"p\",\n  \"Passcode\": \"c\"\n}",
       "{\n  \"password\":\"" + H + "\",\n  \"Passcode\":\"" + H + "\"\n}"},
      // Escaped quotes and commas stay inside the value; the next member is kept.
      {R"({"password":"a\"b,c","user":"u"})", R"({"password":")" + H + R"(","user":"u"})"},
      // Values that are not strings.
      {R"({"passcode": 123456, "apikey":null})", R"({"passcode":")" + H + R"(", "apikey":")" + H + R"("})"},
      // Unterminated: the rest of the line, never the lines after it.
      {"{\"apikey\": \"abc\r\n\"user\": \"u\"}", "{\"apikey\":\"" + H + "\"\r\n\"user\": \"u\"}"},
      // Not credentials.
      {R"({"expires_in":3600,"expiration":1700000000,"scope":"ibm","token_type":"Bearer","refresh_token_expiration":9})",
       R"({"expires_in":3600,"expiration":1700000000,"scope":"ibm","token_type":"Bearer","refresh_token_expiration":9})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(Sanitize, MasksTheWholeValueOfASecretMemberWhateverItsKind) {
  const Case cases[] = {
      {R"({"client_secret": {"v": "X", "w": [1, "Y"]}, "user":"u"})",
       R"({"client_secret":")" + H + R"(", "user":"u"})"},
      {R"({"password": ["X", {"a": "]"}], "n": 1})", R"({"password":")" + H + R"(", "n": 1})"},
      {R"({"apikey": -1.5e3})", R"({"apikey":")" + H + R"("})"},
      {R"({"token": true,"x":0})", R"({"token":")" + H + R"(","x":0})"},
      // Pretty-printed over several lines.
      {"{\n  \"password\": [\n    \"X\"\n  ],\n  \"user\": \"u\"\n}",
       "{\n  \"password\":\"" + H + "\",\n  \"user\": \"u\"\n}"},
      // Unterminated: the rest of the text, where the secret may stand.
      {"{\"secret\": {\"v\":\n \"X\"", "{\"secret\":\"" + H + "\""},
      // The printed form of other bodies, in single quotes.
      {"{'apikey': 'X', 'user': 'u'}", "{'apikey':'" + H + "', 'user': 'u'}"},
      {"{'Password': \"it's\", 'refresh_token': ['R'], 'token_type': 'Bearer'}",
       "{'Password':'" + H + "', 'refresh_token':'" + H + "', 'token_type': 'Bearer'}"},
      // A key with nothing after its colon is left as it is.
      {R"({"password": })", R"({"password": })"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(Sanitize, MasksEveryNameThatHoldsASecretWordWrittenAnyWay) {
  const Case cases[] = {
      // Other services' credentials in a resource key.
      {R"({"secret_access_key":"S1","access_key_id":"id","private_key":"-----BEGIN","privateKey":"P2"})",
       R"({"secret_access_key":")" + H + R"(","access_key_id":"id","private_key":")" + H + R"(","privateKey":")" + H +
           R"("})"},
      {R"({"Api-Key":"K1","API_KEY":"K2","x_apikey_v2":"K3","credentials":{"apikey":"K4"},"cookie":"C"})",
       R"({"Api-Key":")" + H + R"(","API_KEY":")" + H + R"(","x_apikey_v2":")" + H + R"(","credentials":")" + H +
           R"(","cookie":")" + H + R"("})"},
      // Names written with JSON escapes are compared decoded.
      {R"({"apikey":"K1","password":"P","secret_key":9,"name":"n"})",
       R"({"apikey":")" + H + R"(","password":")" + H + R"(","secret_key":")" + H + R"(","name":"n"})"},
      // A stray quote before a secret does not hide it.
      {R"(can't read {"password":"P"})", R"(can't read {"password":")" + H + R"("})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(Sanitize, MasksThePasswordOfAnyUriWithUserInformation) {
  const Case cases[] = {
      {R"({"uri":"postgres://admin:Pa55@db.example:5432/x"})",
       R"({"uri":"postgres://admin:)" + H + R"(@db.example:5432/x"})"},
      {R"({"url":"amqps:\/\/u:p%40ss@mq\/v"})", R"({"url":"amqps:\/\/u:)" + H + R"(@mq\/v"})"},
      {"Location: https://u:pw@h/\r\n", "Location: https://u:" + H + "@h/\r\n"},
      // No password, no port taken for one.
      {"https://user@h/ https://h:8443/a@b", "https://user@h/ https://h:8443/a@b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

TEST(Sanitize, MasksFormNamesHoldingASecretWordPercentEncodedOrNot) {
  const Case cases[] = {
      {"private_key=PK&x-api-key=K&api%5Fkey=K2&user=u",
       "private_key=" + H + "&x-api-key=" + H + "&api%5Fkey=" + H + "&user=u"},
      {"GET /cb?code=1&refresh=R HTTP/1.1", "GET /cb?code=1&refresh=" + H + " HTTP/1.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace pn::trace
