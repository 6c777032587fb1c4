#pragma once
// One client connection: TCP, optionally wrapped in TLS. Every operation
// takes a deadline and fails with a time-out once it has passed. OpenSSL
// stays inside conn.cpp.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "net/http.h"

namespace pn::net {

using Deadline = std::optional<Clock::time_point>;

// Shared TLS settings of one transport: trusted CAs from OpenSSL's default
// locations (SSL_CERT_FILE and SSL_CERT_DIR honoured), or no checks at all.
class TlsConfig {
 public:
  static Result<std::shared_ptr<TlsConfig>> New(bool insecure_skip_verify);
  ~TlsConfig();
  TlsConfig(const TlsConfig&) = delete;
  TlsConfig& operator=(const TlsConfig&) = delete;

  struct Impl;  // OpenSSL's context, defined in tls.h

 private:
  friend class Conn;
  TlsConfig() = default;
  std::unique_ptr<Impl> impl_;
};

class Conn {
 public:
  // Connects to host:port. "localhost" and names ending in ".localhost"
  // mean 127.0.0.1 and are never looked up.
  static Result<std::unique_ptr<Conn>> Dial(const std::string& host, const std::string& port, Deadline deadline);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // TLS handshake over the open connection; checks the certificate against
  // `server_name` (a DNS name or an IP address) unless the config says not to.
  Status StartTls(const std::shared_ptr<TlsConfig>& config, const std::string& server_name, Deadline deadline);

  // Reads up to `size` bytes; 0 means the peer closed the connection.
  Result<size_t> Read(char* buffer, size_t size, Deadline deadline);
  // Adds the number of bytes that went out to `*written` when given.
  Status Write(std::string_view data, Deadline deadline, size_t* written = nullptr);

  // False when an idle connection has been closed by the peer (or has
  // unexpected data waiting), so it must not be reused.
  bool IdleAndOpen() const;

 private:
  Conn() = default;
  int fd_ = -1;
  std::shared_ptr<TlsConfig> tls_config_;
  struct Tls;
  std::unique_ptr<Tls> tls_;
};

// Whether `host` is an IP address literal (IPv4 or IPv6).
bool IsIpLiteral(const std::string& host);
bool IsLoopbackIp(const std::string& host);

}  // namespace pn::net
