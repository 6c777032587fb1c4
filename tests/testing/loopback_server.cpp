/*
 * Provides loopback HTTP test servers and a proxy, each listening on a kernel-chosen port of
 * 127.0.0.1. An acceptor thread polls the listening socket and hands each connection to Serve on
 * its own thread. Io wraps the socket, with or without TLS, and ReadRequest turns its bytes into
 * SeenRequest values. LoopbackServer records each request, asks its handler for a Reply and writes
 * it, delayed, trickled or whole; TestProxy logs request lines and tunnels CONNECT. Both stop
 * through a stop_ flag that their polls and sleeps check, and their destructors wait for
 * connection threads.
 */
#include "testing/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "testing/process.h"

namespace pn::testing {
namespace {

// Binding to port zero, as the zeroed address leaves it, lets the kernel pick a free port, which
// getsockname then reports.
int Listen(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// Polls in 50 ms slices, so a set stop flag ends the wait within about that long; false means
// stop, never an error.
bool Readable(int fd, const std::atomic<bool>& stop) {
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) return true;
  }
  return false;
}

// One accepted connection, with or without TLS.
struct Io {
  int fd;
  SSL* ssl = nullptr;
  const std::atomic<bool>& stop;
  std::string buf;

  ~Io() {
    if (ssl != nullptr) SSL_free(ssl);
    ::close(fd);
  }
  bool More() {
    // Decrypted bytes that TLS has already buffered are invisible to poll, so they are read
    // without waiting on the socket.
    if ((ssl == nullptr || SSL_pending(ssl) == 0) && !Readable(fd, stop)) return false;
    char chunk[8192];
    ssize_t n = ssl != nullptr ? SSL_read(ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<size_t>(n));
    return true;
  }
  void Write(const std::string& data) {
    if (ssl != nullptr) {
      SSL_write(ssl, data.data(), static_cast<int>(data.size()));
    } else {
      (void)::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
  }
  // Reads a request head and a Content-Length body.
  bool ReadRequest(SeenRequest& request) {
    size_t end;
    // Bytes after the blank line stay in buf, so a body or a following request on the same
    // connection is not lost.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
      if (!More()) return false;
    }
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    request.method = first.substr(0, first.find(' '));
    // The target lies between the first and last spaces: "GET /a HTTP/1.1" gives /a.
    request.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      size_t next = head.find("\r\n", pos);
      if (next == std::string::npos) next = head.size();
      std::string line = head.substr(pos, next - pos);
      auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      const std::string sent_name = name;
      // The map key is lowercased, so lookups ignore case and a repeated header keeps its last
      // value; headers keeps every line, in order, with the name as sent.
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && value[0] == ' ') value.erase(0, 1);
      request.header[name] = value;
      request.headers.emplace_back(sent_name, value);
      pos = next + 2;
    }
    // Without Content-Length the body is empty.
    size_t length = request.header.count("content-length") ? std::stoul(request.header["content-length"]) : 0;
    while (buf.size() < length) {
      if (!More()) return false;
    }
    request.body = buf.substr(0, length);
    buf.erase(0, length);
    return true;
  }
};

// Sleeps in 10 ms steps, so stop cuts the wait short.
void Sleep(int ms, const std::atomic<bool>& stop) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Copies bytes both ways until either side closes or fails, or until stop is set.
void Pump(int a, int b, const std::atomic<bool>& stop) {
  char chunk[16384];
  while (!stop) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0) continue;
      ssize_t n = ::recv(p[i].fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      (void)::send(i == 0 ? b : a, chunk, static_cast<size_t>(n), MSG_NOSIGNAL);
    }
  }
}

}  // namespace

const TestCerts& TestCerts::Get() {
  // Built once per process on first use; the directory is static too, so the files outlive this
  // call.
  static const TestCerts certs = [] {
    static TempDir dir;
    TestCerts c{dir.path(), dir.File("ca.pem"), dir.File("cert.pem"), dir.File("key.pem")};
    WriteFile(dir.File("ext.cnf"),
              "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:app.localhost,DNS:*.localhost\n"
              "basicConstraints=CA:FALSE\n");
    const std::vector<std::vector<std::string>> steps = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.File("ca.key"), "-out", c.ca_file, "-days",
         "2", "-subj", "/CN=Loopback Test CA"},
        {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", c.key_file, "-out", dir.File("cert.csr"), "-subj",
         "/CN=127.0.0.1"},
        {"x509", "-req", "-in", dir.File("cert.csr"), "-CA", c.ca_file, "-CAkey", dir.File("ca.key"), "-CAcreateserial",
         "-out", c.cert_file, "-days", "2", "-extfile", dir.File("ext.cnf")},
    };
    for (const auto& args : steps) {
      auto r = Run("openssl", args);
      // A failing openssl step throws with its stderr.
      if (r.status != 0) throw std::runtime_error("openssl failed: " + r.err);
    }
    return c;
  }();
  return certs;
}

LoopbackServer::LoopbackServer(Handler handler, bool tls) : handler_(std::move(handler)), tls_(tls) {
  if (tls_) {
    const auto& certs = TestCerts::Get();
    // The context is set up before listening starts, so Serve on a TLS server always finds it.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx, certs.cert_file.c_str());
    SSL_CTX_use_PrivateKey_file(ctx, certs.key_file.c_str(), SSL_FILETYPE_PEM);
    ctx_ = ctx;
  }
  listen_fd_ = Listen(&port_);
  acceptor_ = std::thread([this] {
    while (Readable(listen_fd_, stop_)) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Counts every accepted connection, including those that later fail the TLS handshake.
      ++connections_;
      {
        // active_ is raised before the thread starts, so the destructor cannot see zero while a
        // connection is about to be served.
        std::lock_guard lock(active_mu_);
        ++active_;
      }
      // Detached threads use this object, so the destructor must wait for active_ to reach zero
      // before the members go away.
      std::thread([this, fd] {
        Serve(fd);
        std::lock_guard lock(active_mu_);
        if (--active_ == 0) idle_.notify_all();
      }).detach();
    }
  });
}

LoopbackServer::~LoopbackServer() {
  // Stop comes first, so the acceptor loop and every connection thread notice it; once the
  // acceptor is joined, no new connection can raise active_.
  stop_ = true;
  acceptor_.join();
  {
    std::unique_lock lock(active_mu_);
    idle_.wait(lock, [&] { return active_ == 0; });
  }
  ::close(listen_fd_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::string LoopbackServer::url(const std::string& host) const {
  return std::string(tls_ ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
}

std::vector<SeenRequest> LoopbackServer::requests() {
  std::lock_guard lock(mu_);
  return seen_;
}

void LoopbackServer::Serve(int fd) {
  // Io closes the socket and frees the TLS object on every return path.
  Io io{fd, nullptr, stop_, {}};
  if (tls_) {
    io.ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(io.ssl, fd);
    if (SSL_accept(io.ssl) != 1) {
      // A failed handshake ends the connection; clearing the error queue keeps the failure out of
      // later OpenSSL calls on this thread.
      ERR_clear_error();
      return;
    }
  }
  SeenRequest request;
  while (io.ReadRequest(request)) {
    {
      std::lock_guard lock(mu_);
      // Recorded before the handler runs, so requests() shows it even while the reply is delayed.
      seen_.push_back(request);
    }
    Reply reply = handler_(request);
    Sleep(reply.delay_before_ms, stop_);
    if (stop_) return;
    // A trickled reply goes out one byte per write with a pause after each, and the connection
    // closes afterwards.
    if (reply.trickle_ms > 0) {
      for (size_t i = 0; i < reply.raw.size() && !stop_; ++i) {
        io.Write(reply.raw.substr(i, 1));
        Sleep(reply.trickle_ms, stop_);
      }
      return;
    }
    io.Write(reply.raw);
    // close_after ends the connection after one reply; otherwise the next request is read from the
    // same connection.
    if (reply.close_after) return;
    // Reset because ReadRequest appends to headers and only overwrites the map entries it sees.
    request = {};
  }
}

TestProxy::TestProxy() {
  listen_fd_ = Listen(&port_);
  acceptor_ = std::thread([this] {
    while (Readable(listen_fd_, stop_)) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      // Each connection thread is kept so the destructor can join it.
      if (fd >= 0) threads_.emplace_back([this, fd] { Serve(fd); });
    }
  });
}

TestProxy::~TestProxy() {
  stop_ = true;
  acceptor_.join();
  for (auto& t : threads_) t.join();
  ::close(listen_fd_);
}

std::vector<std::string> TestProxy::lines() {
  std::lock_guard lock(mu_);
  return lines_;
}

void TestProxy::Serve(int fd) {
  Io io{fd, nullptr, stop_, {}};
  SeenRequest request;
  if (!io.ReadRequest(request)) return;
  {
    std::lock_guard lock(mu_);
    auto auth = request.header.find("proxy-authorization");
    // Logs "METHOD target", with any Proxy-Authorization value in parentheses.
    lines_.push_back(request.method + " " + request.target +
                     (auth == request.header.end() ? "" : " (" + auth->second + ")"));
  }
  if (request.method != "CONNECT") {
    io.Write(HttpReply("200 OK", "via proxy", "Connection: close\r\n"));
    return;
  }
  int port = std::atoi(request.target.substr(request.target.rfind(':') + 1).c_str());
  int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    io.Write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    ::close(upstream);
    return;
  }
  // After this reply the connection carries raw bytes, TLS included, in both directions.
  io.Write("HTTP/1.1 200 Connection established\r\n\r\n");
  Pump(fd, upstream, stop_);
  ::close(upstream);
}

// Returns a loopback port that was free a moment ago and now has no listener.
int ClosedPort() {
  int port = 0;
  int fd = Listen(&port);
  ::close(fd);
  return port;
}

namespace {

// Codes not listed get the word Status as their reason.
std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Content-Type is sent only when one is given; every framed answer closes its connection after the
// reply.
Reply Framed(const Answer& answer) {
  std::string type = answer.content_type.empty() ? "" : "Content-Type: " + answer.content_type + "\r\n";
  return Reply{.raw = HttpReply(std::to_string(answer.status) + " " + Reason(answer.status), answer.body,
                                type + "Connection: close\r\n"),
               .close_after = true};
}

}  // namespace

// Unlike the lowercased header map, this matches the name exactly as sent and returns the first
// such header.
std::optional<std::string> SeenRequest::Header(const std::string& name) const {
  for (const auto& [sent, value] : headers)
    if (sent == name) return value;
  return std::nullopt;
}

// Sends the same answer to every request.
LoopbackServer::LoopbackServer(Answer answer)
    : LoopbackServer([answer = std::move(answer)](const SeenRequest&) { return answer; }) {}

// Wraps a handler of Answers so that each one is framed as a full HTTP reply.
LoopbackServer::LoopbackServer(AnswerHandler handler, bool tls)
    : LoopbackServer([handler = std::move(handler)](const SeenRequest& r) { return Framed(handler(r)); }, tls) {}

// Each line of extra_headers must end in CRLF; HttpReply("200 OK", "via proxy", "Connection:
// close\r\n") gives the status line, Content-Length: 9, Connection: close, a blank line, then "via
// proxy".
std::string HttpReply(const std::string& status, const std::string& body, const std::string& extra_headers) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_headers + "\r\n" +
         body;
}

}  // namespace pn::testing
