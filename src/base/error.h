#pragma once
// Errors are values: every operation that can fail returns Result<T>.
// An Error carries the text shown to the user and, optionally, a typed
// detail that callers can inspect (token-client errors, REST error responses).
#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace pn {

// Base of typed error details. Derive from it and attach with Error::With.
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}

  template <class Detail>
  static Error With(std::string message, Detail detail) {
    Error e(std::move(message));
    e.detail_ = std::make_shared<const Detail>(std::move(detail));
    return e;
  }

  const std::string& message() const { return message_; }

  // The typed detail, or nullptr when the error carries another kind.
  template <class Detail>
  const Detail* As() const {
    return dynamic_cast<const Detail*>(detail_.get());
  }

 private:
  std::string message_;
  std::shared_ptr<const ErrorDetail> detail_;
};

template <class T>
using Result = std::expected<T, Error>;

// Result of an operation that yields nothing but can fail.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
inline std::unexpected<Error> Fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace pn

// PN_TRY(var, expr): evaluates expr (a Result); returns its error from the
// enclosing function, else binds the value to var.
#define PN_CONCAT_INNER(a, b) a##b
#define PN_CONCAT(a, b) PN_CONCAT_INNER(a, b)
#define PN_TRY(var, expr)                                                                                \
  auto PN_CONCAT(pn_try_, __LINE__) = (expr);                                                            \
  if (!PN_CONCAT(pn_try_, __LINE__)) return ::pn::Fail(std::move(PN_CONCAT(pn_try_, __LINE__).error())); \
  var = std::move(*PN_CONCAT(pn_try_, __LINE__))

// PN_CHECK(expr): returns the error of a Status from the enclosing function.
#define PN_CHECK(expr)                                               \
  do {                                                               \
    auto pn_check_ = (expr);                                         \
    if (!pn_check_) return ::pn::Fail(std::move(pn_check_.error())); \
  } while (0)
