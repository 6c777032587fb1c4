#include "net/conn.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/errors.h"

namespace pn::net {
namespace {

std::string SysText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error TimeoutError() { return NetFailure(FailureKind::kTimeout, "i/o timeout"); }

// Waits until `fd` is ready for `events` or the deadline passes.
Status Wait(int fd, short events, Deadline deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return std::unexpected(TimeoutError());
      timeout_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, timeout_ms);
    if (rc > 0) return {};
    if (rc == 0) return std::unexpected(TimeoutError());
    if (errno != EINTR) return Fail("poll: " + SysText(errno));
  }
}

// OpenSSL writes to the socket with write(2), which raises SIGPIPE when the
// peer has gone. Block it for the call and swallow one raised meanwhile.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGPIPE);
      timespec zero{0, 0};
      while (sigtimedwait(&set, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

std::string OpenSslText() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "unknown error";
}

bool EndsWithLocalhost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!host.empty() && host.back() == '.') host.pop_back();
  return host == "localhost" || host.ends_with(".localhost");
}

struct AddrInfoDeleter {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// The names a certificate is valid for, for the mismatch message.
std::string CertificateNames(X509* cert) {
  if (cert == nullptr) return "";
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return "";
  std::string out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    std::string text;
    if (name->type == GEN_DNS) {
      const auto* s = name->d.dNSName;
      text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
    } else if (name->type == GEN_IPADD) {
      const auto* s = name->d.iPAddress;
      char buf[INET6_ADDRSTRLEN] = {};
      int len = ASN1_STRING_length(s);
      if (len == 4 || len == 16) inet_ntop(len == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(s), buf, sizeof buf);
      text = buf;
    }
    if (text.empty()) continue;
    if (!out.empty()) out += ", ";
    out += text;
  }
  GENERAL_NAMES_free(names);
  return out;
}

// Certificate failures read "x509: certificate ..." so that callers (and
// users) recognise them.
Error CertificateError(const std::string& names, long code, const std::string& server_name) {
  std::string reason;
  switch (code) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: {
      reason = names.empty() ? "x509: certificate is not valid for any names, but wanted to match " + server_name
                             : "x509: certificate is valid for " + names + ", not " + server_name;
      break;
    }
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID: reason = "x509: certificate has expired or is not yet valid"; break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: reason = "x509: certificate signed by unknown authority"; break;
    default: reason = std::string("x509: certificate is not trusted: ") + X509_verify_cert_error_string(code);
  }
  return NetFailure(FailureKind::kCertificate, "tls: failed to verify certificate: " + reason);
}

// What the verify callback needs to know about one handshake.
struct PeerCheck {
  std::string server_name;
  std::string names;  // the certificate's names, for the mismatch message
};

bool EqualFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A wildcard stands for exactly one whole left-most label, also directly
// under a single-label name such as "*.localhost" (which OpenSSL's own
// check refuses).
bool WildcardMatches(std::string_view pattern, std::string_view host) {
  if (!pattern.starts_with("*.") || host.ends_with('.')) return false;
  auto dot = host.find('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return EqualFold(pattern.substr(1), host.substr(dot));
}

bool AnyWildcardMatches(X509* cert, const std::string& host) {
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  if (names == nullptr) return false;
  bool found = false;
  for (int i = 0; i < sk_GENERAL_NAME_num(names) && !found; ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type != GEN_DNS) continue;
    std::string_view pattern(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                             ASN1_STRING_length(name->d.dNSName));
    found = WildcardMatches(pattern, host);
  }
  GENERAL_NAMES_free(names);
  return found;
}

int CheckPeer(int ok, X509_STORE_CTX* store) {
  auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* check = ssl != nullptr ? static_cast<PeerCheck*>(SSL_get_app_data(ssl)) : nullptr;
  if (check == nullptr) return ok;
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  if (check->names.empty()) check->names = CertificateNames(leaf);
  if (!ok && X509_STORE_CTX_get_error(store) == X509_V_ERR_HOSTNAME_MISMATCH &&
      AnyWildcardMatches(leaf, check->server_name)) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  return ok;
}

// Whether `dir` holds certificates under their subject-hash names
// ("1a2b3c4d.0"), which OpenSSL can look up one at a time.
bool HasHashedCertificates(const char* dir) {
  DIR* d = ::opendir(dir);
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.size() >= 10 && name[8] == '.' && std::all_of(name.begin(), name.begin() + 8, [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        })) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The CAs OpenSSL trusts by default: the file named by SSL_CERT_FILE, and
// the directories of SSL_CERT_DIR (or the system's). The system bundle file
// holds the same CAs as the system directory but takes ~100 ms to parse,
// so it is read only when SSL_CERT_FILE is unset and the system directory
// cannot stand in for it (replaced by SSL_CERT_DIR, or not hashed).
// A file that cannot be read leaves its CAs untrusted; the handshake says so.
void TrustSystemCas(SSL_CTX* ctx) {
  const char* file = std::getenv(X509_get_default_cert_file_env());
  const char* dirs = std::getenv(X509_get_default_cert_dir_env());
  if (dirs == nullptr) dirs = X509_get_default_cert_dir();
  if (file != nullptr) SSL_CTX_load_verify_file(ctx, file);
  X509_LOOKUP* lookup = X509_STORE_add_lookup(SSL_CTX_get_cert_store(ctx), X509_LOOKUP_hash_dir());
  if (lookup != nullptr) X509_LOOKUP_add_dir(lookup, dirs, X509_FILETYPE_PEM);
  bool own_dirs = std::getenv(X509_get_default_cert_dir_env()) != nullptr;
  if (file == nullptr && (own_dirs || !HasHashedCertificates(X509_get_default_cert_dir()))) {
    SSL_CTX_load_verify_file(ctx, X509_get_default_cert_file());
  }
  ERR_clear_error();
}

}  // namespace

struct TlsConfig::Impl {
  SSL_CTX* ctx = nullptr;
  bool insecure = false;
  ~Impl() { SSL_CTX_free(ctx); }
};

TlsConfig::~TlsConfig() = default;

Result<std::shared_ptr<TlsConfig>> TlsConfig::New(bool insecure_skip_verify) {
  std::shared_ptr<TlsConfig> config(new TlsConfig());
  config->impl_ = std::make_unique<Impl>();
  auto& impl = *config->impl_;
  impl.insecure = insecure_skip_verify;
  impl.ctx = SSL_CTX_new(TLS_client_method());
  if (impl.ctx == nullptr) return Fail("tls: cannot create context: " + OpenSslText());
  SSL_CTX_set_min_proto_version(impl.ctx, TLS1_2_VERSION);
  SSL_CTX_set_options(impl.ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  SSL_CTX_set_mode(impl.ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (insecure_skip_verify) {
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_NONE, nullptr);
  } else {
    TrustSystemCas(impl.ctx);
    SSL_CTX_set_verify(impl.ctx, SSL_VERIFY_PEER, CheckPeer);
  }
  return config;
}

struct Conn::Tls {
  SSL* ssl = nullptr;
  PeerCheck check;
  ~Tls() { SSL_free(ssl); }
};

Conn::~Conn() {
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool IsIpLiteral(const std::string& host) {
  unsigned char buf[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool IsLoopbackIp(const std::string& host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Result<std::unique_ptr<Conn>> Conn::Dial(const std::string& host, const std::string& port, Deadline deadline) {
  std::string lookup = EndsWithLocalhost(host) ? "127.0.0.1" : host;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(lookup.c_str(), port.c_str(), &hints, &found);
  if (rc != 0) {
    std::string why = rc == EAI_NONAME || rc == EAI_NODATA ? "no such host" : gai_strerror(rc);
    return std::unexpected(NetFailure(FailureKind::kNameResolution, "dial tcp: lookup " + host + ": " + why));
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
  Error last;
  for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    char ip[INET6_ADDRSTRLEN] = {};
    const void* raw = a->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    inet_ntop(a->ai_family, raw, ip, sizeof ip);
    std::string where =
        "dial tcp " + (a->ai_family == AF_INET6 ? "[" + std::string(ip) + "]" : std::string(ip)) + ":" + port;
    std::unique_ptr<Conn> conn(new Conn());
    conn->fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (conn->fd_ < 0) {
      last = Error(where + ": socket: " + SysText(errno));
      continue;
    }
    int one = 1;
    setsockopt(conn->fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(conn->fd_, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        int err = errno;
        last = NetFailure(err == ECONNREFUSED ? FailureKind::kRefused : FailureKind::kOther,
                          where + ": connect: " + SysText(err));
        continue;
      }
      if (auto ready = Wait(conn->fd_, POLLOUT, deadline); !ready) {
        return std::unexpected(Rephrase(ready.error(), where + ": " + ready.error().message()));
      }
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(conn->fd_, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        last = NetFailure(err == ECONNREFUSED ? FailureKind::kRefused : FailureKind::kOther,
                          where + ": connect: " + SysText(err));
        continue;
      }
    }
    return conn;
  }
  return std::unexpected(last);
}

Status Conn::StartTls(const std::shared_ptr<TlsConfig>& config, const std::string& server_name, Deadline deadline) {
  SigpipeGuard guard;
  ERR_clear_error();
  tls_config_ = config;
  tls_ = std::make_unique<Tls>();
  tls_->ssl = SSL_new(config->impl_->ctx);
  if (tls_->ssl == nullptr) return Fail("tls: " + OpenSslText());
  SSL* ssl = tls_->ssl;
  SSL_set_fd(ssl, fd_);
  tls_->check.server_name = server_name;
  SSL_set_app_data(ssl, &tls_->check);
  bool ip = IsIpLiteral(server_name);
  if (!ip) SSL_set_tlsext_host_name(ssl, server_name.c_str());
  if (!config->impl_->insecure) {
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    int ok = ip ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), server_name.c_str())
                : SSL_set1_host(ssl, server_name.c_str());
    if (ok != 1) return Fail("tls: invalid server name \"" + server_name + "\"");
  }
  for (;;) {
    ERR_clear_error();
    int rc = SSL_connect(ssl);
    if (rc == 1) return {};
    int err = SSL_get_error(ssl, rc);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (auto ready = Wait(fd_, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline); !ready) {
        return std::unexpected(Rephrase(ready.error(), "net/http: TLS handshake timeout"));
      }
      continue;
    }
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return std::unexpected(CertificateError(tls_->check.names, verify, server_name));
    }
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      return std::unexpected(NetFailure(FailureKind::kProtocol, errno == 0
                                                                    ? "tls: handshake failed: EOF"
                                                                    : "tls: handshake failed: " + SysText(errno)));
    }
    return std::unexpected(NetFailure(FailureKind::kProtocol, "tls: handshake failed: " + OpenSslText()));
  }
}

Result<size_t> Conn::Read(char* buffer, size_t size, Deadline deadline) {
  if (!tls_) {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail("read: " + SysText(errno));
      PN_CHECK(Wait(fd_, POLLIN, deadline));
    }
  }
  SigpipeGuard guard;
  for (;;) {
    ERR_clear_error();
    size_t n = 0;
    if (SSL_read_ex(tls_->ssl, buffer, size, &n) == 1) return n;
    int err = SSL_get_error(tls_->ssl, 0);
    if (err == SSL_ERROR_ZERO_RETURN) return size_t{0};
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      PN_CHECK(Wait(fd_, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline));
      continue;
    }
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      if (errno == 0) return size_t{0};
      return Fail("read: " + SysText(errno));
    }
    return Fail("tls: " + OpenSslText());
  }
}

Status Conn::Write(std::string_view data, Deadline deadline) {
  SigpipeGuard guard;
  while (!data.empty()) {
    size_t n = 0;
    if (!tls_) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail("write: " + SysText(errno));
        PN_CHECK(Wait(fd_, POLLOUT, deadline));
        continue;
      }
      n = static_cast<size_t>(sent);
    } else {
      ERR_clear_error();
      if (SSL_write_ex(tls_->ssl, data.data(), data.size(), &n) != 1) {
        int err = SSL_get_error(tls_->ssl, 0);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
          PN_CHECK(Wait(fd_, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline));
          continue;
        }
        if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return Fail("write: " + SysText(errno));
        return Fail("tls: " + OpenSslText());
      }
    }
    data.remove_prefix(n);
  }
  return {};
}

bool Conn::IdleAndOpen() const {
  if (tls_ && SSL_pending(tls_->ssl) > 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

}  // namespace pn::net
