#pragma once
// Fault knobs: rules that make chosen requests fail in chosen ways, so that
// tests can see how the plug-in copes with error statuses, odd bodies, wrong
// content types, slow replies and connections dropped mid-reply.
//
// A rule (JSON object), every member optional:
//   "method": "POST"             match the method (any when absent)
//   "path": "/identity/token"    exact path; a final "*" matches a prefix
//   "host": "us-south.localhost" match the Host header without its port
//   "body_contains": "refresh"   match a substring of the request body
//   "skip": 1, "times": 2        let the first `skip` matches pass, then act `times` times (default: always)
//   "delay_ms": 1500             wait before answering
//   "drop": true                 send the headers, then close without the body
//   "status": 503                answer with this status...
//   "body": "text" or any JSON   ...this body (JSON values are written as JSON)...
//   "content_type": "text/html"  ...and this content type (alone: only the type changes)
//   "retry_after": "1"           add a Retry-After header with this value
//   "on_expect": true            act on "Expect: 100-continue" instead, before the body (e.g. "status": 417)
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::sandbox {

struct Fault {
  std::string method;
  std::string path;
  bool path_prefix = false;
  std::string host;
  std::string body_contains;
  int skip = 0;
  int times = -1;  // -1: no limit
  int delay_ms = 0;
  bool drop = false;
  int status = 0;  // 0: keep the service's status
  std::optional<std::string> body;
  std::optional<std::string> content_type;
  std::optional<std::string> retry_after;
  bool on_expect = false;
  int matched = 0;
};

Result<std::vector<Fault>> ParseFaults(const json::Value& rules);

class FaultTable {
 public:
  void Replace(std::vector<Fault> faults);
  // The first rule that matches and is due to act, counted as used;
  // `expecting`: the request's expectation is being answered, no body yet.
  std::optional<Fault> Take(std::string_view method, std::string_view path, std::string_view host,
                            std::string_view body, bool expecting = false);

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace pn::sandbox
