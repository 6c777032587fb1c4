#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace pn::core::testing {
namespace {

// Used for header names, so lookups such as "content-length" match any case the client sent.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t\r");
  // Strips spaces and tabs at the start, and spaces, tabs and '\r' at the end: "  a\t" gives "a".
  // An all-blank string gives "".
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Reads one request; false when the peer went away or sent garbage.
bool ReadRequest(int fd, ServedRequest& out) {
  std::string data;
  char buf[4096];
  std::size_t head_end;
  // Keeps receiving until the blank line ending the head arrives. A closed or failed socket before
  // that ends the request.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
  }
  std::size_t pos = data.find("\r\n");
  const std::string line = data.substr(0, pos);
  // The request line is split at its first and last space: "GET /p?q=1 HTTP/1.1" gives method
  // "GET" and target "/p?q=1". A line with one space or none is rejected.
  const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 == sp1) return false;
  out.method = line.substr(0, sp1);
  out.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  // Walks the header lines up to head_end. Lines without ':' are skipped, and a repeated name
  // keeps its last value.
  while (pos < head_end) {
    const std::size_t next = data.find("\r\n", pos + 2);
    const std::string field = data.substr(pos + 2, next - pos - 2);
    if (const auto colon = field.find(':'); colon != std::string::npos)
      out.header[Lower(field.substr(0, colon))] = Trim(field.substr(colon + 1));
    pos = next;
  }
  std::size_t length = 0;
  // Without Content-Length, the body is whatever bytes arrived with the head.
  if (auto it = out.header.find("content-length"); it != out.header.end()) length = std::stoul(it->second);
  out.body = data.substr(head_end + 4);
  while (out.body.size() < length) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    out.body.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// Gives the reason phrase for the status line; statuses not listed share a generic phrase.
std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname then reads back into port_.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  // The accept loop is started through Spawn, so the destructor also waits for it.
  Spawn([this] { Accept(); });
}

LoopbackServer::~LoopbackServer() {
  // Setting stopping_ first makes the accept loop exit within one poll timeout. Connection threads
  // end after their single request, and only then is the listening socket closed.
  stopping_ = true;
  std::unique_lock lock(mu_);
  idle_.wait(lock, [&] { return active_ == 0; });
  ::close(listen_fd_);
}

void LoopbackServer::Spawn(std::function<void()> body) {
  {
    std::lock_guard lock(mu_);
    // The count goes up before the thread starts, so the destructor cannot see zero while a thread
    // is about to run.
    ++active_;
  }
  std::thread([this, body = std::move(body)] {
    body();
    std::lock_guard lock(mu_);
    // The last thread to finish wakes the destructor.
    if (--active_ == 0) idle_.notify_all();
  }).detach();
}

std::vector<ServedRequest> LoopbackServer::received() const {
  // Returns a copy taken under the lock, because connection threads may append at the same time.
  std::lock_guard lock(mu_);
  return received_;
}

void LoopbackServer::Accept() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;  // wakes up regularly to see stopping_
    // A failed accept is skipped, and the loop goes on.
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    Spawn([this, fd] { Serve(fd); });
  }
}

void LoopbackServer::Serve(int fd) {
  ServedRequest request;
  if (ReadRequest(fd, request)) {
    {
      std::lock_guard lock(mu_);
      // The request is recorded before the handler runs, so it appears in received() even for the
      // request being answered.
      received_.push_back(request);
    }
    ++count_;
    const Reply reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    if (!reply.content_type.empty()) out += "Content-Type: " + reply.content_type + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    for (std::size_t sent = 0; sent < out.size();) {
      // MSG_NOSIGNAL keeps a peer that already hung up from raising SIGPIPE. The loop resends
      // until everything is written or send fails.
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

}  // namespace pn::core::testing
