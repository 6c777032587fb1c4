#pragma once
// Typed errors of the token clients. Each is an Error carrying one of these
// details; the texts pass through the SDK's translation function.
#include <string>

#include "base/error.h"

namespace pn::tokens {

struct InvalidTokenError : ErrorDetail {
  std::string Description;
};

// An expired refresh token: the text is the description alone.
struct RefreshTokenExpiryError : ErrorDetail {
  std::string Description;
};

struct ServerError : ErrorDetail {
  int StatusCode = 0;
  std::string ErrorCode;
  std::string Description;
};

struct InvalidGrantTypeError : ErrorDetail {
  std::string Description;
};

struct ExternalAuthenticationError : ErrorDetail {
  std::string ErrorCode;
  std::string ErrorMessage;
};

Error NewInvalidTokenError(const std::string& description);
Error NewRefreshTokenExpiryError(const std::string& description);
Error NewServerError(int status_code, const std::string& error_code, const std::string& description);
Error NewInvalidGrantTypeError(const std::string& description);
Error NewExternalAuthenticationError(const std::string& error_code, const std::string& error_message);

}  // namespace pn::tokens
