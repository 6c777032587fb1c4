#pragma once
// IAM authenticator: exchanges an API key for an access token at the
// platform's token service and signs requests with "Bearer <token>".
#include <memory>
#include <string>

#include "core/authenticator.h"
#include "core/token_cache.h"

namespace pn::core {

// Setting for the token service's default token URL (used when URL is empty).
inline constexpr const char* kIamTokenUrlSetting = "PN_IAM_TOKEN_URL";
inline constexpr std::string_view kIamTokenUrlDefault = "https://iam.cloud.orbit.example/identity/token";

class IamAuthenticator : public Authenticator {
 public:
  std::string ApiKey;
  std::string URL;  // full token URL; empty: the default token URL
  std::string ClientId;
  std::string ClientSecret;
  bool DisableSSLVerification = false;
  HeaderMap Headers;

  IamAuthenticator();

  Status Authenticate(net::Request& request) override;
  std::string AuthenticationType() const override { return std::string(kAuthTypeIam); }
  Status Validate() const override;

  // The stored token, fetched or renewed as needed.
  Result<std::string> GetToken();
  // The token data as it stands (nothing before the first token arrives).
  std::optional<TokenData> Token() const { return state_->Get(); }
  // The client for token requests; made on the first request when not set.
  void SetClient(std::shared_ptr<net::Client> client) { state_->SetClient(std::move(client)); }

 private:
  std::shared_ptr<TokenState> state_;
};

Result<std::shared_ptr<IamAuthenticator>> NewIamAuthenticator(std::string apikey, std::string url, std::string clientId,
                                                              std::string clientSecret, bool disableSSLVerification,
                                                              HeaderMap headers);

// The client of a token request: 30-second time-out per exchange,
// certificates unchecked when asked.
std::shared_ptr<net::Client> NewTokenClient(bool disableSSLVerification);

// Sends a built token request; a status outside 200-299 fails with the
// response body as its text.
Result<net::Response> SendTokenRequest(net::Client& client, net::Request request);

}  // namespace pn::core
