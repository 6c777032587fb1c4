/*
 * Gets a bearer token by sending the user name and password as Basic credentials to a token URL.
 * It reads the token's lifetime from its JWT claims and signs requests with it. Each
 * DataraAuthenticator keeps a shared TokenState, while every instance shares one lock set.
 * GetToken packs the current fields into a DataraRequest that core::GetToken can run to fetch a
 * fresh token. TokenDataFromJWT turns the returned token into expiry and refresh times.
 */
#include "core/datara_authenticator.h"

#include "base/base64.h"
#include "base/json/parse.h"
#include "core/iam_authenticator.h"
#include "core/request_builder.h"

namespace pn::core {
namespace {

TokenLocks& DataraLocks() {
  // Deliberately leaked, so token renewals can still use the locks while static objects are being
  // destroyed.
  static TokenLocks* locks = new TokenLocks();  // never destroyed: renewals may outlive main
  return *locks;
}

// A numeric claim, or 0 when it cannot be read.
std::int64_t Claim(const json::Value& claims, std::string_view name) {
  const json::Value* v = claims.find(name);
  if (v == nullptr) return 0;
  if (auto n = v->to_int64()) return *n;
  // A fractional claim such as 1700000000.5 is truncated toward zero.
  if (auto d = v->to_double()) return static_cast<std::int64_t>(*d);
  return 0;
}

struct DataraRequest {
  std::string url, username, password;
  HeaderMap headers;
  std::shared_ptr<net::Client> client;

  Result<TokenData> operator()() const {
    RequestBuilder builder = NewRequestBuilder("GET");
    // The token path is appended unless the URL already ends with it, so both a base URL and a
    // full token URL work.
    const std::string full = url.ends_with(kDataraTokenPath) ? url : url + std::string(kDataraTokenPath);
    PN_CHECK(builder.ConstructHTTPURL(full, {}, {}));
    if (headers)
      for (const auto& [name, value] : *headers) builder.AddHeader(name, value);
    PN_TRY(net::Request request, builder.Build());
    // Set after the configured headers, so the Basic credentials replace any Authorization among
    // them.
    request.header.Set("Authorization", BasicAuthorization(username, password));
    PN_TRY(net::Response response, SendTokenRequest(*client, std::move(request)));
    std::string token;
    if (auto doc = json::ParseFirst(response.body); doc && doc->is_object())
      if (const json::Value* v = doc->find("accessToken"); v && v->is_string()) token = v->text();
    // An answer without a string "accessToken" leaves the token empty; TokenDataFromJWT then fails
    // for lack of three parts.
    return TokenDataFromJWT(token);
  }
};

}  // namespace

Result<TokenData> TokenDataFromJWT(const std::string& accessToken) {
  const auto first = accessToken.find('.');
  const auto second = first == std::string::npos ? first : accessToken.find('.', first + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" both fail.
  if (second == std::string::npos || accessToken.find('.', second + 1) != std::string::npos)
    return Fail("Error while trying to parse access token!");
  std::string_view payload(accessToken.data() + first + 1, second - first - 1);
  while (payload.ends_with('=')) payload.remove_suffix(1);
  json::Value claims;
  if (auto text = base64::Decode(payload, base64::kRawUrl))
    if (auto doc = json::Parse(*text); doc && doc->is_object()) claims = std::move(*doc);
  const std::int64_t exp = Claim(claims, "exp");
  const std::int64_t iat = Claim(claims, "iat");
  // Refresh comes at 80% of the lifetime. With iat 1000 and exp 4600, the lifetime is 3600, 20% of
  // it is 720, and RefreshTime is 3880.
  return TokenData{.AccessToken = accessToken,
                   .RefreshTime = exp - static_cast<std::int64_t>(static_cast<double>(exp - iat) * 0.2),
                   .Expiration = exp};
}

DataraAuthenticator::DataraAuthenticator() : state_(std::make_shared<TokenState>()) {}

Status DataraAuthenticator::Validate() const {
  // Required fields are checked in this order, and the first empty one is reported.
  if (Username.empty()) return Fail(RequiredError("Username"));
  if (Password.empty()) return Fail(RequiredError("Password"));
  if (URL.empty()) return Fail(RequiredError("URL"));
  return {};
}

Result<std::string> DataraAuthenticator::GetToken() {
  // The flag is copied so the client factory does not keep a reference to this object.
  const bool insecure = DisableSSLVerification;
  DataraRequest request{
      .url = URL,
      .username = Username,
      .password = Password,
      .headers = Headers,
      .client = state_->Client([insecure] { return NewTokenClient(insecure); }),
  };
  // The request carries copies of the current fields, so changes made after this call do not
  // affect a fetch already under way.
  return core::GetToken(state_, DataraLocks(), request);
}

Status DataraAuthenticator::Authenticate(net::Request& request) {
  PN_TRY(std::string token, GetToken());
  // Replaces any Authorization header already on the request.
  request.header.Set("Authorization", "Bearer " + token);
  return {};
}

Result<std::shared_ptr<DataraAuthenticator>> NewDataraAuthenticator(std::string url, std::string username,
                                                                    std::string password, bool disableSSLVerification,
                                                                    HeaderMap headers) {
  auto auth = std::make_shared<DataraAuthenticator>();
  auth->URL = std::move(url);
  auth->Username = std::move(username);
  auth->Password = std::move(password);
  auth->DisableSSLVerification = disableSSLVerification;
  auth->Headers = std::move(headers);
  // An empty user name, password or URL fails construction, and no authenticator is returned.
  PN_CHECK(auth->Validate());
  return auth;
}

}  // namespace pn::core
