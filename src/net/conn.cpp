/*
 * Holds one TCP connection, plain or over TLS, on a non-blocking socket. Dial resolves the host
 * and tries each address in turn, and StartTls may then run the handshake on the same socket. Read
 * and Write retry whenever the socket or OpenSSL would block: they wait in poll until the socket
 * is ready, or until the optional deadline passes, which gives a timeout failure. OpenSSL calls
 * run under SigpipeGuard, and IdleAndOpen reports whether the socket shows neither data nor a
 * hangup.
 */
#include "net/conn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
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

#include "base/strings.h"
#include "net/errors.h"
#include "net/resolve.h"
#include "net/tls.h"

namespace pn::net {
namespace {

std::string SysText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = AsciiLower(text[0]);
  return text;
}

Error TimeoutError() { return NetFailure(FailureKind::kTimeout, "i/o timeout"); }

// A failed read or write; a reset connection is told apart.
Error IoError(const char* op, int err) {
  // ECONNRESET and EPIPE mean the peer reset or closed the connection and are kind kReset; every
  // other error is kOther.
  return NetFailure(err == ECONNRESET || err == EPIPE ? FailureKind::kReset : FailureKind::kOther,
                    std::string(op) + ": " + SysText(err));
}

// Waits until `fd` is ready for `events` or the deadline passes.
Status Wait(int fd, short events, Deadline deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline) {
      // The remaining time is rounded up, so 0.3 ms left waits 1 ms instead of polling with 0, and
      // it is capped at 2^30 ms to fit an int. With no deadline, the wait has no limit.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return std::unexpected(TimeoutError());
      timeout_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, timeout_ms);
    // Errors and hangups also make poll return, and the caller's next call then reports them.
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
    // A SIGPIPE already pending before the guard was set up is left alone.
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
      // A zero timeout takes the pending signal without waiting, and the call is repeated only
      // when interrupted.
      while (sigtimedwait(&set, nullptr, &zero) == -1 && errno == EINTR) {
      }
    }
    // The mask is restored only after the new signal has been taken, so that signal is never
    // delivered.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool was_pending_ = false;
};

}  // namespace

struct Conn::Tls {
  SSL* ssl = nullptr;
  PeerCheck check;
  ~Tls() { SSL_free(ssl); }
};

Conn::~Conn() {
  // The SSL object is freed before its socket is closed.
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
  PN_TRY(AddrList list, Resolve(host, port, deadline));
  // Holds the latest failure; each address that fails replaces it.
  Error last;
  for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
    char ip[INET6_ADDRSTRLEN] = {};
    const void* raw = a->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
    inet_ntop(a->ai_family, raw, ip, sizeof ip);
    std::string where =
        "dial tcp " + (a->ai_family == AF_INET6 ? "[" + std::string(ip) + "]" : std::string(ip)) + ":" + port;
    // A conn dropped by continue closes its socket in its destructor.
    std::unique_ptr<Conn> conn(new Conn());
    conn->fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (conn->fd_ < 0) {
      last = Error(where + ": socket: " + SysText(errno));
      continue;
    }
    int one = 1;
    setsockopt(conn->fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // On a non-blocking socket, connect usually returns EINPROGRESS. Once the socket turns
    // writable the attempt is over, and SO_ERROR gives its outcome.
    if (::connect(conn->fd_, a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        int err = errno;
        last = NetFailure(err == ECONNREFUSED ? FailureKind::kRefused : FailureKind::kOther,
                          where + ": connect: " + SysText(err));
        continue;
      }
      if (auto ready = Wait(conn->fd_, POLLOUT, deadline); !ready) {
        // A timeout while connecting ends the dial at once, and the remaining addresses are not
        // tried.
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
  // Clearing OpenSSL's error queue makes OpenSslText report only this handshake's errors.
  ERR_clear_error();
  // The connection keeps the config, and with it the context the SSL was made from, for as long as
  // it lives.
  tls_config_ = config;
  tls_ = std::make_unique<Tls>();
  tls_->ssl = SSL_new(config->impl_->ctx);
  if (tls_->ssl == nullptr) return Fail("tls: " + OpenSslText());
  SSL* ssl = tls_->ssl;
  SSL_set_fd(ssl, fd_);
  PN_CHECK(ExpectPeer(ssl, *config->impl_, tls_->check, server_name));
  for (;;) {
    ERR_clear_error();
    int rc = SSL_connect(ssl);
    if (rc == 1) return {};
    int err = SSL_get_error(ssl, rc);
    // The handshake needs the socket readable or writable, so it waits for that within the
    // deadline and retries.
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      if (auto ready = Wait(fd_, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline); !ready) {
        return std::unexpected(Rephrase(ready.error(), "net/http: TLS handshake timeout"));
      }
      continue;
    }
    // A failed certificate check is reported through CertificateError rather than OpenSSL's
    // generic text.
    long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      ERR_clear_error();
      return std::unexpected(CertificateError(tls_->check.names, verify, server_name));
    }
    // A syscall error with an empty OpenSSL queue is a socket failure, and errno 0 means the peer
    // closed during the handshake.
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      return std::unexpected(NetFailure(
          FailureKind::kTls, errno == 0 ? "tls: handshake failed: EOF" : "tls: handshake failed: " + SysText(errno)));
    }
    return std::unexpected(NetFailure(FailureKind::kTls, "tls: handshake failed: " + OpenSslText()));
  }
}

Result<size_t> Conn::Read(char* buffer, size_t size, Deadline deadline) {
  if (!tls_) {
    for (;;) {
      ssize_t n = ::recv(fd_, buffer, size, 0);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoError("read", errno));
      PN_CHECK(Wait(fd_, POLLIN, deadline));
    }
  }
  SigpipeGuard guard;
  for (;;) {
    ERR_clear_error();
    size_t n = 0;
    if (SSL_read_ex(tls_->ssl, buffer, size, &n) == 1) return n;
    int err = SSL_get_error(tls_->ssl, 0);
    // A clean TLS close reads as end of stream.
    if (err == SSL_ERROR_ZERO_RETURN) return size_t{0};
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      PN_CHECK(Wait(fd_, err == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline));
      continue;
    }
    if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      // A peer that closes without a TLS close also reads as end of stream.
      if (errno == 0) return size_t{0};
      return std::unexpected(IoError("read", errno));
    }
    return Fail("tls: " + OpenSslText());
  }
}

Status Conn::Write(std::string_view data, Deadline deadline, size_t* written) {
  SigpipeGuard guard;
  while (!data.empty()) {
    size_t n = 0;
    if (!tls_) {
      ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoError("write", errno));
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
        if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return std::unexpected(IoError("write", errno));
        return Fail("tls: " + OpenSslText());
      }
    }
    data.remove_prefix(n);
    // written is added to rather than set, so a caller that starts it at 0 learns how much went
    // out before a failure.
    if (written != nullptr) *written += n;
  }
  return {};
}

bool Conn::IdleAndOpen() const {
  // Bytes already decrypted and buffered mean the peer has sent something.
  if (tls_ && SSL_pending(tls_->ssl) > 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // With a zero timeout, a result of 0 means no data, no end of stream and no error. Anything
  // readable, a hangup or a poll failure gives false.
  return ::poll(&p, 1, 0) == 0;
}

}  // namespace pn::net
