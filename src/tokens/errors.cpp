/*
 * Builds the typed token errors: each function fills its detail struct with the given values and
 * wraps it in an Error whose text comes from the SDK translation function. Callers can then show
 * the text and still inspect the detail through Error::As.
 */
#include "tokens/errors.h"

#include "i18n/i18n.h"

namespace pn::tokens {

Error NewInvalidTokenError(const std::string& description) {
  InvalidTokenError detail;
  detail.Description = description;
  return Error::With(i18n::SdkTr("Invalid token: ") + description, std::move(detail));
}

Error NewRefreshTokenExpiryError(const std::string& description) {
  RefreshTokenExpiryError detail;
  detail.Description = description;
  return Error::With(description, std::move(detail));
}

Error NewServerError(int status_code, const std::string& error_code, const std::string& description) {
  ServerError detail;
  detail.StatusCode = status_code;
  detail.ErrorCode = error_code;
  detail.Description = description;
  // Named placeholders are filled from the map, e.g. status 400, code "x" and message "bad" give
  // "... Status code: 400, error code: x, message: bad"; the status is turned into text with
  // std::to_string.
  std::string text = i18n::SdkTr(
      "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: {{.Message}}",
      {{"StatusCode", std::to_string(status_code)}, {"ErrorCode", error_code}, {"Message", description}});
  return Error::With(std::move(text), std::move(detail));
}

Error NewInvalidGrantTypeError(const std::string& description) {
  InvalidGrantTypeError detail;
  detail.Description = description;
  return Error::With(i18n::SdkTr("Invalid grant type: ") + description, std::move(detail));
}

Error NewExternalAuthenticationError(const std::string& error_code, const std::string& error_message) {
  ExternalAuthenticationError detail;
  detail.ErrorCode = error_code;
  detail.ErrorMessage = error_message;
  std::string text = i18n::SdkTr("External authentication failed. Error code: {{.ErrorCode}}, message: {{.Message}}",
                                 {{"ErrorCode", error_code}, {"Message", error_message}});
  return Error::With(std::move(text), std::move(detail));
}

}  // namespace pn::tokens
