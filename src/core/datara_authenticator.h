#pragma once
// Datara authenticator: exchanges a user name and password for an access
// token at a Datara server and signs requests with "Bearer <token>".
#include <memory>
#include <string>

#include "core/authenticator.h"
#include "core/token_cache.h"

namespace pn::core {

inline constexpr std::string_view kDataraTokenPath = "/v1/preauth/validateAuth";

class DataraAuthenticator : public Authenticator {
 public:
  std::string URL;  // the server's base URL or the full token URL
  std::string Username;
  std::string Password;
  bool DisableSSLVerification = false;
  HeaderMap Headers;

  DataraAuthenticator();

  Status Authenticate(net::Request& request) override;
  std::string AuthenticationType() const override { return std::string(kAuthTypeDatara); }
  Status Validate() const override;

  Result<std::string> GetToken();
  void SetClient(std::shared_ptr<net::Client> client) { state_->SetClient(std::move(client)); }

 private:
  std::shared_ptr<TokenState> state_;
};

Result<std::shared_ptr<DataraAuthenticator>> NewDataraAuthenticator(std::string url, std::string username,
                                                                    std::string password, bool disableSSLVerification,
                                                                    HeaderMap headers);

// Token data from a JSON Web Token's "exp" and "iat" claims, read without
// verifying the signature. Fails unless the token has three parts.
Result<TokenData> TokenDataFromJWT(const std::string& accessToken);

}  // namespace pn::core
