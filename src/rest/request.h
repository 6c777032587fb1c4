#pragma once
// The chainable request of the small REST client used by the token
// clients: method, URL, query, headers, form fields, file parts or a body of
// any kind, turned into an HTTP request only by Build.
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "net/http.h"

namespace pn::rest {

// A file part of a multipart form. An empty Type means
// "application/octet-stream". No caller sends files; kept as the REST
// client's documented surface, which tests/rest shows (multipart names).
struct File {
  std::string Name;
  std::shared_ptr<std::istream> Content;
  std::string Type;
};

// Bytes or text are sent as they are, a stream as it reads, a JSON value
// in its JSON encoding; monostate means no body.
using BodyValue = std::variant<std::monostate, std::string, std::shared_ptr<std::istream>, json::Value>;

using Multimap = std::map<std::string, std::vector<std::string>>;

class Request {
 public:
  Request(std::string method, std::string raw_url) : method_(std::move(method)), raw_url_(std::move(raw_url)) {}

  Request& Method(std::string method);
  // Appends a value to header `key` (name in canonical form).
  Request& Add(const std::string& key, std::string value);
  // Replaces every value of header `key`.
  Request& Set(const std::string& key, std::string value);
  Request& Query(const std::string& key, std::string value);
  Request& Field(const std::string& key, std::string value);
  Request& File(const std::string& name, rest::File file);
  Request& Body(BodyValue body);
  // Marks a POST that is safe to send again after a 502, 503 or 504 answer
  // (a token request).
  Request& Repeatable();
  // Marks a body that holds a credential (a refresh token, a client
  // secret), which the HTTP client then guards like an Authorization header.
  Request& CarriesCredentials();

  Result<net::Request> Build() const;

  const std::string& method() const { return method_; }
  const std::string& raw_url() const { return raw_url_; }
  const Multimap& header() const { return header_; }

 private:
  Result<std::string> BuildUrl() const;
  Status BuildBody(net::Request& out) const;

  std::string method_;
  std::string raw_url_;
  Multimap header_;
  Multimap query_params_;
  Multimap form_params_;
  std::map<std::string, std::vector<rest::File>> files_;
  BodyValue body_;
  bool repeatable_ = false;
  bool carries_credentials_ = false;
};

Request GetRequest(std::string url);
Request PostRequest(std::string url);
Request PutRequest(std::string url);

// The escaped form of a multipart name: backslashes doubled, quotes
// preceded by a backslash.
std::string EscapeQuotes(std::string_view name);

}  // namespace pn::rest
