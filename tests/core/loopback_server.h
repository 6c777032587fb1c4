#pragma once
// A small plain-HTTP server on 127.0.0.1 for tests: one thread per
// connection, one request per connection, answers from a handler.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pn::core::testing {

struct ServedRequest {
  std::string method;
  std::string target;                         // path and query
  std::map<std::string, std::string> header;  // names in lower case
  std::string body;
};

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class LoopbackServer {
 public:
  using Handler = std::function<Reply(const ServedRequest&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();  // stops accepting and joins every connection thread

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return count_.load(); }
  std::vector<ServedRequest> received() const;

 private:
  void Accept();
  void Serve(int fd);

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> count_{0};
  std::thread acceptor_;
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<ServedRequest> received_;
};

}  // namespace pn::core::testing
