#pragma once
// Typed detail of transport failures, so that callers can tell a time-out
// or an untrusted certificate from other failures without reading texts.
#include <string>

#include "base/error.h"

namespace pn::net {

enum class FailureKind { kTimeout, kRefused, kCertificate, kNameResolution, kProtocol, kOther };

struct TransportError : ErrorDetail {
  FailureKind kind = FailureKind::kOther;
  explicit TransportError(FailureKind k) : kind(k) {}
};

inline Error NetFailure(FailureKind kind, std::string message) {
  return Error::With(std::move(message), TransportError(kind));
}

inline FailureKind KindOf(const Error& error) {
  const auto* detail = error.As<TransportError>();
  return detail == nullptr ? FailureKind::kOther : detail->kind;
}

inline bool IsTimeout(const Error& error) { return KindOf(error) == FailureKind::kTimeout; }

// The same failure under a new text (the detail is kept).
inline Error Rephrase(const Error& error, std::string message) {
  if (const auto* detail = error.As<TransportError>()) return Error::With(std::move(message), *detail);
  return Error(std::move(message));
}

}  // namespace pn::net
