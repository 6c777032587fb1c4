#pragma once
// The small REST client: sends a Request, checks the status code and decodes
// the JSON reply into the caller's target.
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "base/error.h"
#include "base/json/value.h"
#include "net/http.h"
#include "rest/request.h"

namespace pn::rest {

// A reply outside 200-299. The text is "Error response from server.
// Status code: <code>; message: <body>".
struct ErrorResponse : ErrorDetail {
  int StatusCode = 0;
  std::string Message;  // the reply body as received
  std::string Text() const;
};

// The error "empty response body": a success reply without the JSON value
// the caller asked for.
struct EmptyResponseBody : ErrorDetail {};
Error ErrEmptyResponseBody();
bool IsEmptyResponseBody(const Error& error);

// Fills a typed record from a parsed JSON value; fails when the value does
// not fit the record.
using JsonDecoder = std::function<Status(const json::Value&)>;

// Where a successful reply goes: nowhere (the body is not read), a byte sink,
// a JSON value, or a record through its decoder.
using ResponseTarget = std::variant<std::monostate, std::string*, json::Value*, JsonDecoder>;
// Where the JSON body of an unsuccessful reply goes, if anywhere.
using ErrorTarget = std::variant<std::monostate, json::Value*, JsonDecoder>;

class Client {
 public:
  Client() = default;
  explicit Client(std::shared_ptr<net::Client> http) : HTTPClient(std::move(http)) {}

  // Null: a client over the default transport.
  std::shared_ptr<net::Client> HTTPClient;
  // Added to every request that does not set the same header itself.
  Multimap DefaultHeader;

  Result<net::Response> Do(const Request& request, ResponseTarget respV = {}, ErrorTarget errV = {}) const;
};

}  // namespace pn::rest
