/*
 * Compares request paths segment by segment with the registered patterns and hands the request to
 * the first route whose path and method both match. Dispatch stores that route's captures in the
 * exchange before calling its handler.
 */
#include "routing.h"

#include <httplib.h>

#include "base/json/write.h"
#include "codec.h"

namespace pn::sandbox {

std::string Exchange::Header(const std::string& name) const { return request.get_header_value(name); }

bool Exchange::HasHeader(const std::string& name) const { return request.has_header(name); }

const std::string& Exchange::Body() const { return request.body; }

// The query text is parsed anew on each call, and a query that fails to parse yields nullopt for
// every name.
std::optional<std::string> Exchange::Query(std::string_view name) const {
  auto form = ParseForm(query);
  if (!form) return std::nullopt;
  const std::string* value = FormValue(*form, name);
  if (!value) return std::nullopt;
  return *value;
}

Reply JsonReply(int status, const json::Value& value) { return Reply{status, "application/json", json::Write(value)}; }

namespace {

// Splits on every slash and keeps empty pieces: "/v2/x" gives "", "v2", "x", while "/v2/" gives
// "", "v2", "". A trailing slash therefore changes the segment count, and with it the match.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

bool MatchPath(std::string_view pattern, std::string_view path, std::vector<std::string>& captures) {
  auto want = Segments(pattern), have = Segments(path);
  if (want.size() != have.size()) return false;
  captures.clear();
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "{}") {
      // An empty segment never fills a placeholder, so "/v2/keys/" has the right segment count for
      // "/v2/keys/{}" but is still refused.
      if (have[i].empty()) return false;
      captures.emplace_back(have[i]);
    } else if (want[i] != have[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

void Router::Add(std::string method, std::string pattern, Handler handler) {
  routes_.push_back(Route{std::move(method), std::move(pattern), std::move(handler)});
}

Reply Router::Dispatch(Exchange& exchange) const {
  bool path_known = false;
  for (const Route& route : routes_) {
    std::vector<std::string> captures;
    if (!MatchPath(route.pattern, exchange.path, captures)) continue;
    path_known = true;
    // A route whose path matches but whose method differs still marks the path as known, which
    // turns the final answer into 405 rather than 404.
    if (route.method != exchange.method) continue;
    exchange.captures = std::move(captures);
    return route.handler(exchange);
  }
  json::Value error(
      json::Object{{"errors", json::Array{json::Object{{"code", path_known ? "method_not_allowed" : "not_found"},
                                                       {"message", path_known ? "Method Not Allowed" : "Not Found"}}}},
                   {"status_code", path_known ? 405 : 404}});
  return JsonReply(path_known ? 405 : 404, error);
}

}  // namespace pn::sandbox
