#pragma once
// Typed detail of transport failures, so that callers can tell a time-out,
// an untrusted certificate or a refused connection from other failures
// without reading texts, and know whether the request may have reached the
// server.
#include <memory>
#include <string>

#include "base/error.h"
#include "net/http.h"

namespace pn::net {

enum class FailureKind {
  kTimeout,
  kRefused,      // connection refused
  kReset,        // connection reset by the peer
  kTls,          // TLS handshake failed (not a certificate check)
  kCertificate,  // server certificate not trusted
  kNameResolution,
  kProtocol,  // malformed answer
  kInsecure,  // credentials refused for a plain-HTTP address
  kOther
};

struct TransportError : ErrorDetail {
  FailureKind kind = FailureKind::kOther;
  // Some byte of the request went out, so the server may have acted on it.
  bool request_sent = false;
  // The answer's head arrived but its body could not be read whole: the
  // response as far as it came, and what stopped the body.
  std::shared_ptr<const Response> partial;
  std::string body_error;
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

// The failure's detail, changed by `edit` (a plain error gets kind kOther).
template <class Edit>
Error WithDetail(const Error& error, Edit edit) {
  const auto* found = error.As<TransportError>();
  TransportError detail = found != nullptr ? *found : TransportError(FailureKind::kOther);
  edit(detail);
  return Error::With(error.message(), std::move(detail));
}

inline bool RequestSent(const Error& error) {
  const auto* detail = error.As<TransportError>();
  return detail != nullptr && detail->request_sent;
}

}  // namespace pn::net
