#pragma once
// A plain-HTTP server on 127.0.0.1 that records every request and answers
// each with the reply it was given. One request per connection; stopped and
// joined when the object goes.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pn::pushservicev1::testing {

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body = "{}";
};

struct RecordedRequest {
  std::string method;
  std::string target;                                        // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;
  // The value of the header with exactly this name, if sent.
  std::optional<std::string> Header(const std::string& name) const;
};

class LoopbackServer {
 public:
  explicit LoopbackServer(Reply reply = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:PORT/velora/v1".
  std::string url() const;
  std::vector<RecordedRequest> requests() const;

 private:
  void Serve();
  void Handle(int fd);

  Reply reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<RecordedRequest> requests_;
  std::thread thread_;
};

}  // namespace pn::pushservicev1::testing
