#pragma once
// Request signers. Every service request passes through one Authenticator,
// which sets "Authorization" (or leaves the request alone for noAuth).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/http.h"

namespace pn::core {

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // Signs the request; a failure leaves it unsigned.
  virtual Status Authenticate(net::Request& request) = 0;
  virtual std::string AuthenticationType() const = 0;
  // Checks the settings.
  virtual Status Validate() const = 0;
};

inline constexpr std::string_view kAuthTypeBasic = "basic";
inline constexpr std::string_view kAuthTypeBearerToken = "bearerToken";
inline constexpr std::string_view kAuthTypeIam = "iam";
inline constexpr std::string_view kAuthTypeDatara = "datara";
inline constexpr std::string_view kAuthTypeNoAuth = "noAuth";

// Extra headers of a token request; absent unless set.
using HeaderMap = std::optional<std::map<std::string, std::string>>;

// True for a non-empty text that starts with "{" or '"' or ends with "}"
// or '"': a value pasted with its JSON wrapping.
bool HasBadFirstOrLastChar(std::string_view text);
// "The %s property is required but was not specified."
Error RequiredError(std::string_view property);
// "The %s property is invalid. Please remove any surrounding {, }, or \" characters."
Error InvalidError(std::string_view property);
// "Basic " and the Base64 form of user, ":" and password.
std::string BasicAuthorization(std::string_view username, std::string_view password);

class BasicAuthenticator : public Authenticator {
 public:
  std::string Username;
  std::string Password;

  Status Authenticate(net::Request& request) override;
  std::string AuthenticationType() const override { return std::string(kAuthTypeBasic); }
  Status Validate() const override;
};

class BearerTokenAuthenticator : public Authenticator {
 public:
  std::string BearerToken;

  Status Authenticate(net::Request& request) override;
  std::string AuthenticationType() const override { return std::string(kAuthTypeBearerToken); }
  Status Validate() const override;
};

class NoAuthAuthenticator : public Authenticator {
 public:
  Status Authenticate(net::Request&) override { return {}; }
  std::string AuthenticationType() const override { return std::string(kAuthTypeNoAuth); }
  Status Validate() const override { return {}; }
};

Result<std::shared_ptr<BasicAuthenticator>> NewBasicAuthenticator(std::string username, std::string password);
Result<std::shared_ptr<BearerTokenAuthenticator>> NewBearerTokenAuthenticator(std::string bearerToken);
Result<std::shared_ptr<NoAuthAuthenticator>> NewNoAuthAuthenticator();

}  // namespace pn::core
