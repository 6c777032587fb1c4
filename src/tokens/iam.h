#pragma once
// The IAM token client: token grants, the discovery document and the start
// of a phone second factor, with the service's error replies turned into
// typed errors.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "hostconfig/time.h"
#include "rest/client.h"
#include "tokens/token_request.h"

namespace pn::tokens::iam {

// The CLI's client secret for the token service: a setting whose default is
// the built-in value. Never printed or traced.
inline constexpr const char* kClientSecretSetting = "PN_IAM_CLIENT_SECRET";
inline constexpr std::string_view kClientSecretDefault = "zv";

struct Config {
  std::string IAMEndpoint;
  std::string TokenEndpoint;  // empty: IAMEndpoint + "/identity/token"
  std::string ClientID;
  std::string ClientSecret;
  std::string UAAClientID;
  std::string UAAClientSecret;
};

// The configuration of the CLI for endpoint `iam_endpoint`.
Config DefaultConfig(const std::string& iam_endpoint);

struct Token {
  std::string AccessToken;      // "access_token"
  std::string RefreshToken;     // "refresh_token"
  std::string TokenType;        // "token_type"
  std::string Scope;            // "scope"
  hostconfig::Time Expiry;      // "expiration", Unix seconds
  std::string UAAToken;         // "uaa_token"
  std::string UAARefreshToken;  // "uaa_refresh_token"
  std::int64_t IMSUserID = 0;   // "ims_user_id"
  std::string IMSToken;         // "ims_token"
};

struct Endpoint {
  std::string AuthURL;      // "authorization_endpoint"
  std::string TokenURL;     // "token_endpoint"
  std::string PasscodeURL;  // "passcode_endpoint"
};

struct Requirement {
  std::string ErrorCode;     // "code"
  std::string ErrorMessage;  // "error"
};

// The service's error body.
struct APIError {
  std::string ErrorCode;     // "errorCode"
  std::string ErrorMessage;  // "errorMessage"
  std::string ErrorDetails;  // "errorDetails"
  Requirement Requirements;  // "requirements"
  std::string Description() const { return ErrorDetails.empty() ? ErrorMessage : ErrorDetails; }
};

TokenRequest RefreshTokenRequest(const std::string& refresh_token, const std::vector<TokenOption>& options = {});

class Interface {
 public:
  virtual ~Interface() = default;
  virtual Result<Endpoint> GetEndpoint() = 0;
  virtual Result<Token> GetToken(const TokenRequest& request) = 0;
  virtual Result<std::string> InitiateIMSPhoneFactor(const TokenRequest& request) = 0;
};

std::unique_ptr<Interface> NewClient(Config config, rest::Client client);

// Turns an error reply of the service into its typed error; any other error
// comes back unchanged.
Error MapError(Error error);

}  // namespace pn::tokens::iam
