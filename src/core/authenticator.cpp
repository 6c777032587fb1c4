/*
 * Implements the basic and bearer-token signers with their checks, plus helpers for error texts
 * and the Basic header value. Authenticate writes the header without validating, so the New
 * functions run Validate on the filled settings before handing the signer out.
 */
#include "core/authenticator.h"

#include "base/base64.h"

namespace pn::core {

bool HasBadFirstOrLastChar(std::string_view text) {
  // Empty text passes here, so Validate reports it as required rather than invalid.
  if (text.empty()) return false;
  return text.front() == '{' || text.front() == '"' || text.back() == '}' || text.back() == '"';
}

Error RequiredError(std::string_view property) {
  return Error("The " + std::string(property) + " property is required but was not specified.");
}

Error InvalidError(std::string_view property) {
  return Error("The " + std::string(property) +
               " property is invalid. Please remove any surrounding {, }, or \" characters.");
}

std::string BasicAuthorization(std::string_view username, std::string_view password) {
  std::string credentials(username);
  credentials += ':';
  credentials += password;
  // For user "u" and password "p:q" the encoded text is "u:p:q"; a colon in the password is kept
  // as it is.
  return "Basic " + base64::Encode(credentials, base64::kStd);
}

Status BasicAuthenticator::Authenticate(net::Request& request) {
  request.header.Set("Authorization", BasicAuthorization(Username, Password));
  return {};
}

Status BasicAuthenticator::Validate() const {
  // The required checks come first, so an empty value gets the required message, while a username
  // of "\"user1\"" gets the invalid one.
  if (Username.empty()) return Fail(RequiredError("Username"));
  if (Password.empty()) return Fail(RequiredError("Password"));
  if (HasBadFirstOrLastChar(Username)) return Fail(InvalidError("Username"));
  if (HasBadFirstOrLastChar(Password)) return Fail(InvalidError("Password"));
  return {};
}

Status BearerTokenAuthenticator::Authenticate(net::Request& request) {
  request.header.Set("Authorization", "Bearer " + BearerToken);
  return {};
}

Status BearerTokenAuthenticator::Validate() const {
  // Only emptiness is checked; a token wrapped in braces or quotes is accepted.
  if (BearerToken.empty()) return Fail(RequiredError("BearerToken"));
  return {};
}

Result<std::shared_ptr<BasicAuthenticator>> NewBasicAuthenticator(std::string username, std::string password) {
  auto auth = std::make_shared<BasicAuthenticator>();
  auth->Username = std::move(username);
  auth->Password = std::move(password);
  PN_CHECK(auth->Validate());
  return auth;
}

Result<std::shared_ptr<BearerTokenAuthenticator>> NewBearerTokenAuthenticator(std::string bearerToken) {
  auto auth = std::make_shared<BearerTokenAuthenticator>();
  auth->BearerToken = std::move(bearerToken);
  PN_CHECK(auth->Validate());
  return auth;
}

Result<std::shared_ptr<NoAuthAuthenticator>> NewNoAuthAuthenticator() {
  return std::make_shared<NoAuthAuthenticator>();
}

}  // namespace pn::core
