/*
 * Obtains IAM access tokens by posting a form with the API key to the token URL, and signs
 * requests with the result. GetToken copies the authenticator's fields into an IamRequest. It
 * hands that request, with the shared TokenState and process-wide locks, to the generic token
 * cache. The cache calls the request only when a token is missing, expired or due for renewal.
 * SendTokenRequest turns any non-2xx status into a failure, and NewIamAuthenticator validates
 * before returning.
 */
#include "core/iam_authenticator.h"

#include <chrono>

#include "base/json/parse.h"
#include "base/settings.h"
#include "core/base_service.h"
#include "core/request_builder.h"

namespace pn::core {
namespace {

TokenLocks& IamLocks() {
  static TokenLocks* locks = new TokenLocks();  // never destroyed: renewals may outlive main
  return *locks;
}

// Reads a numeric member as whole seconds. An absent or non-numeric member gives 0, and a
// fractional number is truncated, so 3599.9 gives 3599.
std::int64_t Int64Member(const json::Value& doc, std::string_view key) {
  const json::Value* v = doc.find(key);
  if (v == nullptr) return 0;
  if (auto n = v->to_int64()) return *n;
  if (auto d = v->to_double()) return static_cast<std::int64_t>(*d);
  return 0;
}

// What one token request needs, copied so that a background renewal does
// not depend on the authenticator object.
struct IamRequest {
  std::string apikey, url, client_id, client_secret;
  HeaderMap headers;
  std::shared_ptr<net::Client> client;

  Result<TokenData> operator()() const {
    RequestBuilder builder = NewRequestBuilder("POST");
    PN_CHECK(builder.ConstructHTTPURL(url, {}, {}));
    builder.AddHeader("Content-Type", "application/x-www-form-urlencoded");
    builder.AddHeader("Accept", "application/json");
    if (headers)
      for (const auto& [name, value] : *headers) builder.AddHeader(name, value);
    builder.AddFormData("grant_type", "", "", std::string("urn:tarvo:params:oauth:grant-type:apikey"));
    builder.AddFormData("apikey", "", "", apikey);
    builder.AddFormData("response_type", "", "", std::string("cloud_iam"));
    PN_TRY(net::Request request, builder.Build());
    // Basic credentials are added only when both client id and secret are set; Validate rejects
    // having just one of them.
    if (!client_id.empty() && !client_secret.empty())
      request.header.Set("Authorization", BasicAuthorization(client_id, client_secret));
    request.carries_credentials = true;  // the API key
    PN_TRY(net::Response response, SendTokenRequest(*client, std::move(request)));
    // A body that does not decode leaves the token empty, reported by the caller.
    TokenData data;
    // ParseFirst reads the first JSON value of the body; a non-object leaves data as
    // default-constructed.
    if (auto doc = json::ParseFirst(response.body); doc && doc->is_object()) {
      if (const json::Value* token = doc->find("access_token"); token && token->is_string())
        data.AccessToken = token->text();
      data.Expiration = Int64Member(*doc, "expiration");
      const std::int64_t expires_in = Int64Member(*doc, "expires_in");
      // Renewal falls due once 80% of the lifetime has passed: expiration 10000 with expires_in
      // 3600 gives 10000 - 720 = 9280.
      data.RefreshTime = data.Expiration - static_cast<std::int64_t>(static_cast<double>(expires_in) * 0.2);
    }
    return data;
  }
};

}  // namespace

std::shared_ptr<net::Client> NewTokenClient(bool disableSSLVerification) {
  auto transport = disableSSLVerification ? net::NewTransport({.insecure_skip_verify = true}) : net::DefaultTransport();
  return std::make_shared<net::Client>(std::move(transport), net::ClientOptions{.timeout = std::chrono::seconds(30)});
}

Result<net::Response> SendTokenRequest(net::Client& client, net::Request request) {
  request.repeatable = true;  // a token request changes nothing at the server
  PN_TRY(net::Response response, client.Do(std::move(request)));
  if (response.status_code >= 200 && response.status_code <= 299) return response;
  // The service's text, literally; its status when it sent none.
  if (response.body.find_first_not_of(" \t\r\n") == std::string::npos) return Fail(StatusLine(response.status_code));
  return Fail(response.body);
}

IamAuthenticator::IamAuthenticator() : state_(std::make_shared<TokenState>()) {}

Status IamAuthenticator::Validate() const {
  if (ApiKey.empty()) return Fail(RequiredError("ApiKey"));
  if (HasBadFirstOrLastChar(ApiKey)) return Fail(InvalidError("ApiKey"));
  // ClientId and ClientSecret go together: having one without the other fails, naming the missing
  // one.
  if (!ClientId.empty() && ClientSecret.empty()) return Fail(RequiredError("ClientSecret"));
  if (ClientId.empty() && !ClientSecret.empty()) return Fail(RequiredError("ClientId"));
  return {};
}

Result<std::string> IamAuthenticator::GetToken() {
  const bool insecure = DisableSSLVerification;
  IamRequest request{
      .apikey = ApiKey,
      .url = URL.empty() ? Setting(kIamTokenUrlSetting, kIamTokenUrlDefault) : URL,
      .client_id = ClientId,
      .client_secret = ClientSecret,
      .headers = Headers,
      .client = state_->Client([insecure] { return NewTokenClient(insecure); }),
  };
  // Every IAM authenticator shares IamLocks, so concurrent fetches by different instances are also
  // serialized.
  return core::GetToken(state_, IamLocks(), request);
}

Status IamAuthenticator::Authenticate(net::Request& request) {
  PN_TRY(std::string token, GetToken());
  request.header.Set("Authorization", "Bearer " + token);
  return {};
}

Result<std::shared_ptr<IamAuthenticator>> NewIamAuthenticator(std::string apikey, std::string url, std::string clientId,
                                                              std::string clientSecret, bool disableSSLVerification,
                                                              HeaderMap headers) {
  auto auth = std::make_shared<IamAuthenticator>();
  auth->ApiKey = std::move(apikey);
  auth->URL = std::move(url);
  auth->ClientId = std::move(clientId);
  auth->ClientSecret = std::move(clientSecret);
  auth->DisableSSLVerification = disableSSLVerification;
  auth->Headers = std::move(headers);
  // On a validation failure the error is returned and the new authenticator is dropped.
  PN_CHECK(auth->Validate());
  return auth;
}

}  // namespace pn::core
