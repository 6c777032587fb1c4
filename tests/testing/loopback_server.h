#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (plain or TLS) and a small
// forwarding proxy, for tests of the client. Both stop in their destructors.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pn::testing {

struct SeenRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> header;                 // names in lower case
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;
  // The value of the header with exactly this name, if sent.
  std::optional<std::string> Header(const std::string& name) const;
};

struct Reply {
  std::string raw;           // written as is
  bool close_after = false;  // close the connection after writing
  int delay_before_ms = 0;   // wait before writing (checks for stop)
  int trickle_ms = 0;        // write one byte at a time, pausing this long between them
};

// Private CA and a certificate for 127.0.0.1, localhost, app.localhost, *.localhost,
// written with the openssl command into a temporary folder.
struct TestCerts {
  std::string dir;
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  static const TestCerts& Get();
};

// An answer framed by the server: status line, content type, length, and
// the connection closed after it.
struct Answer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const SeenRequest&)>;
  using AnswerHandler = std::function<Answer(const SeenRequest&)>;
  explicit LoopbackServer(Handler handler, bool tls = false);
  explicit LoopbackServer(AnswerHandler handler, bool tls = false);
  // Gives every request the same answer (by default an empty JSON object).
  explicit LoopbackServer(Answer answer = {.body = "{}"});
  ~LoopbackServer();
  int port() const { return port_; }
  std::string url(const std::string& host = "127.0.0.1") const;
  int connections() const { return connections_; }
  std::vector<SeenRequest> requests();

 private:
  void Serve(int fd);
  Handler handler_;
  bool tls_;
  void* ctx_ = nullptr;  // SSL_CTX
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mu_;
  std::vector<SeenRequest> seen_;
  // Connections are served on detached threads, counted so that the
  // destructor waits for them: a test that ends its process mid-request
  // (std::exit in a death test) leaves no finished thread unjoined.
  std::mutex active_mu_;
  std::condition_variable idle_;
  int active_ = 0;
  std::thread acceptor_;
};

// Answers CONNECT with a tunnel to the named port on 127.0.0.1 and
// absolute-form requests with a canned reply; records request lines (with
// any Proxy-Authorization value in parentheses).
class TestProxy {
 public:
  TestProxy();
  ~TestProxy();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> lines();

 private:
  void Serve(int fd);
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// "HTTP/1.1 <status>\r\nContent-Length: n\r\n<extra>\r\n<body>"
std::string HttpReply(const std::string& status, const std::string& body, const std::string& extra_headers = "");

}  // namespace pn::testing
