#pragma once
// A small plain-HTTP server on 127.0.0.1 for tests: one thread per
// connection, one request per connection, answers from a handler.
#include <atomic>
#include <condition_variable>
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
  ~LoopbackServer();  // stops accepting and waits for every connection thread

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
  // Threads are detached and counted, so that a test process may end while
  // the server still runs without leaving unjoined threads behind.
  void Spawn(std::function<void()> body);
  mutable std::mutex mu_;
  std::condition_variable idle_;
  int active_ = 0;
  std::vector<ServedRequest> received_;
};

}  // namespace pn::core::testing
