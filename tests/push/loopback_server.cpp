#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace pn::pushservicev1::testing {
namespace {

// The accept loop rechecks stop_ at least this often. A client that stalls longer than the read
// timeout is dropped without being recorded.
constexpr int kPollMs = 50;
constexpr int kReadTimeoutMs = 5000;

// Reads from `fd` until `done` says the data is complete; false on time-out
// or a closed connection.
template <class Done>
bool ReadUntil(int fd, std::string& data, Done done) {
  char buf[4096];
  // done is checked before each read, so data that is already complete needs no further read. End
  // of stream or a read error ends the wait with false.
  while (!done(data)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kReadTimeoutMs) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps bytes above 0x7F out of tolower's negative, undefined range.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    // Other codes still send their number, with a generic reason text.
    default: return "Status";
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::Header(const std::string& name) const {
  // Header names match exactly, case included, and the first of any repeated header wins.
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

LoopbackServer::LoopbackServer(Reply reply) : reply_(std::move(reply)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
  // then reads back.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(addr.sin_port);
  // The thread starts last, once listener_ and port_ are set, because Serve reads them.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/velora/v1"; }

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

void LoopbackServer::Serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    // Connections are handled one after another, so a slow client holds up the next.
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

void LoopbackServer::Handle(int fd) {
  std::string data;
  if (!ReadUntil(fd, data, [](const std::string& d) { return d.find("\r\n\r\n") != std::string::npos; })) return;
  std::size_t head_end = data.find("\r\n\r\n");
  RecordedRequest request;
  std::size_t line_end = data.find("\r\n");
  std::string line = data.substr(0, line_end);
  // The request line splits at its first and last spaces: "POST /x HTTP/1.1" gives method "POST"
  // and target "/x".
  std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
  request.method = line.substr(0, sp1);
  request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t length = 0;
  for (std::size_t pos = line_end + 2; pos < head_end;) {
    std::size_t end = data.find("\r\n", pos);
    std::string field = data.substr(pos, end - pos);
    std::size_t colon = field.find(':');
    std::string name = field.substr(0, colon);
    std::string value = field.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // Content-Length is found regardless of case. Without it the length stays 0 and no body is
    // read.
    if (Lower(name) == "content-length") length = std::strtoul(value.c_str(), nullptr, 10);
    request.headers.emplace_back(name, value);
    pos = end + 2;
  }
  // The body starts after the four bytes of the blank line, so the total for a 10-byte head with
  // length 5 is 10 + 4 + 5 = 19 bytes.
  std::size_t total = head_end + 4 + length;
  if (!ReadUntil(fd, data, [&](const std::string& d) { return d.size() >= total; })) return;
  request.body = data.substr(head_end + 4, length);
  {
    // The request is recorded before the reply is written, so tests see it even if the client
    // drops the answer.
    std::lock_guard lock(mu_);
    requests_.push_back(std::move(request));
  }
  std::string response = "HTTP/1.1 " + std::to_string(reply_.status) + " " + Reason(reply_.status) + "\r\n";
  if (!reply_.content_type.empty()) response += "Content-Type: " + reply_.content_type + "\r\n";
  response += "Content-Length: " + std::to_string(reply_.body.size()) + "\r\nConnection: close\r\n\r\n" + reply_.body;
  // write may send only part of the buffer, so the loop continues from where it stopped until
  // everything is sent or writing fails.
  for (std::size_t sent = 0; sent < response.size();) {
    ssize_t n = write(fd, response.data() + sent, response.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace pn::pushservicev1::testing
