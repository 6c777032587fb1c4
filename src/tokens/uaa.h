/*
 * Declares the client side of a token service: NewClient combines a Config with a rest::Client
 * into an Interface, through which callers get a Token from an IAM access token or from a
 * TokenRequest, such as one RefreshTokenRequest builds, and end a session with DisconnectIAM.
 * Failures come back as Result or Status values.
 */
#pragma once
// The UAA token client of a Cloud Foundry target.
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "hostconfig/time.h"
#include "rest/client.h"
#include "tokens/token_request.h"

namespace pn::tokens::uaa {

struct Config {
  std::string UAAEndpoint;
  std::string ClientID;
  std::string ClientSecret;
};

struct Token {
  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token"
  std::string TokenType;     // "token_type"
  // Expiry is an absolute time, so a Token kept for a while needs no record of when it was
  // decoded.
  hostconfig::Time Expiry;   // decoding time plus "expires_in" seconds
  std::string Scope;         // "scope"
};

struct APIError {
  std::string ErrorCode;    // "error"
  std::string Description;  // "error_description"
};

// With no options the request carries only the refresh token.
TokenRequest RefreshTokenRequest(const std::string& refresh_token, const std::vector<TokenOption>& options = {});

// Callers hold the client through this abstract type, so any implementation of these three calls
// can stand in for it.
class Interface {
 public:
  virtual ~Interface() = default;
  virtual Result<Token> ConnectToIAM(const std::string& iam_access_token) = 0;
  virtual Status DisconnectIAM(const std::string& uaa_token) = 0;
  virtual Result<Token> GetToken(const TokenRequest& request) = 0;
};

std::unique_ptr<Interface> NewClient(Config config, rest::Client client);

Error MapError(Error error);

}  // namespace pn::tokens::uaa
