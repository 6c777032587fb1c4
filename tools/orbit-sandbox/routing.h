#pragma once
// What the services share: one request as they see it, their reply, and the
// router that hands a request to the service that owns its path.
#include <functional>
#include <string>
#include <vector>

#include "base/json/value.h"

namespace httplib {
struct Request;
}

namespace pn::sandbox {

struct Exchange {
  const httplib::Request& request;
  std::string method;
  std::string path;                   // decoded path, no query
  std::string query;                  // raw query text after "?", may be empty
  std::string host;                   // Host header in lower case, without the port
  std::vector<std::string> captures;  // segments matched by "{}" in the route

  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  const std::string& Body() const;
  // The first value of a query parameter, percent-decoded; nullopt when
  // absent or undecodable.
  std::optional<std::string> Query(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

// A JSON reply: the value written compactly.
Reply JsonReply(int status, const json::Value& value);

using Handler = std::function<Reply(const Exchange&)>;

class Router {
 public:
  // `pattern` is a path whose segments "{}" match any one non-empty
  // segment; those segments become `captures`.
  void Add(std::string method, std::string pattern, Handler handler);
  // The reply of the matching route; 404 or 405 in JSON when none matches.
  Reply Dispatch(Exchange& exchange) const;

 private:
  struct Route {
    std::string method;
    std::string pattern;
    Handler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace pn::sandbox
