#pragma once
// Everything the three services share for the life of one sandbox process.
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/json/value.h"
#include "faults.h"
#include "routing.h"
#include "tokens.h"
#include "world.h"

namespace pn::sandbox {

// The requests received, oldest first: kept in memory (the latest 10000)
// and appended as JSON lines to a file, written before the reply is sent.
class RequestLog {
 public:
  explicit RequestLog(std::string path) : path_(std::move(path)) {}
  void Append(json::Value entry);
  json::Value Snapshot() const;

 private:
  std::string path_;
  mutable std::mutex mutex_;
  std::deque<json::Value> entries_;
};

struct Platform {
  Platform(World w, std::string signing_key, std::string issuer, std::string log_path, std::string control)
      : world(std::move(w)),
        tokens(std::move(signing_key), std::move(issuer), world),
        log(std::move(log_path)),
        control_token(std::move(control)) {}

  World world;
  TokenAuthority tokens;
  FaultTable faults;
  RequestLog log;
  std::string control_token;          // guards the /__sandbox routes
  std::size_t body_limit = 5u << 20;  // larger request bodies are answered 413
  bool lean = false;                  // big bodies logged by size alone, messages stored without content
};

// One function per service: each adds its routes.
void AddTokenService(Router& router, Platform& platform);
void AddResourceController(Router& router, Platform& platform);
void AddPushService(Router& router, Platform& platform);
void AddControlRoutes(Router& router, Platform& platform);

}  // namespace pn::sandbox
