#pragma once
// TLS internals shared by the connection code and the trust settings.
// Included only by conn.cpp and tls.cpp, so OpenSSL stays in those two.
#include <openssl/ssl.h>

#include <string>

#include "base/error.h"
#include "net/conn.h"

namespace pn::net {

struct TlsConfig::Impl {
  SSL_CTX* ctx = nullptr;
  bool insecure = false;
  ~Impl() { SSL_CTX_free(ctx); }
};

// What the verify callback needs to know about one handshake; hung on the
// SSL object as its app data.
struct PeerCheck {
  std::string server_name;
  std::string names;  // the certificate's names, for the mismatch message
};

// Sends `server_name` as SNI (unless it is an IP address) and, when
// certificates are checked, makes the handshake check the certificate
// against it; `check` must outlive the handshake.
Status ExpectPeer(SSL* ssl, const TlsConfig::Impl& config, PeerCheck& check, const std::string& server_name);

// The reason of the first queued OpenSSL error; clears the queue.
std::string OpenSslText();

// The failure for verify result `code`, worded "x509: certificate ...".
Error CertificateError(const std::string& names, long code, const std::string& server_name);

}  // namespace pn::net
