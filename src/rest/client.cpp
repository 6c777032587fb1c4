/*
 * Sends a rest::Request over an HTTP transport and routes the reply to the caller's targets. Do
 * builds the request, adds default headers plus JSON Accept and Content-Type where the request has
 * none, and sends it through HTTPClient or one shared default transport. A reply outside 200-299
 * either decodes into the error target and is returned as a response, or becomes an ErrorResponse
 * error. A success reply goes to the response target as raw bytes, a parsed JSON value or a
 * decoder call. ReadFailure rewords transport errors that carry a partial reply.
 */
#include "rest/client.h"

#include "base/json/parse.h"
#include "net/errors.h"

namespace pn::rest {
namespace {

// Assigns into the caller's value when the target is a pointer, and otherwise lets the decoder
// decide success.
Status Deliver(const json::Value& value, const std::variant<json::Value*, JsonDecoder>& target) {
  if (const auto* slot = std::get_if<json::Value*>(&target)) {
    **slot = value;
    return {};
  }
  return std::get<JsonDecoder>(target)(value);
}

// Whether the whole body decodes into the error target.
bool DecodeError(const std::string& body, const ErrorTarget& errV) {
  // The error body is read with json::Parse, while success bodies use json::ParseFirst.
  auto parsed = json::Parse(body);
  if (!parsed) return false;
  if (const auto* slot = std::get_if<json::Value*>(&errV)) return Deliver(*parsed, *slot).has_value();
  return Deliver(*parsed, std::get<JsonDecoder>(errV)).has_value();
}

// A reply whose body was cut short: as a failure to read an error reply, or
// the reading error itself for a success reply.
Error ReadFailure(const Error& error) {
  const auto* detail = error.As<net::TransportError>();
  // A transport error without a partial reply is returned unchanged.
  if (detail == nullptr || !detail->partial) return error;
  int code = detail->partial->status_code;
  // For example, a partial reply with status 404 becomes "Error reading response: <reason>", and
  // one with status 200 becomes just "<reason>".
  if (code < 200 || code > 299) return Error("Error reading response: " + detail->body_error);
  return Error(detail->body_error);
}

}  // namespace

std::string ErrorResponse::Text() const {
  return "Error response from server. Status code: " + std::to_string(StatusCode) + "; message: " + Message;
}

Error ErrEmptyResponseBody() { return Error::With("empty response body", EmptyResponseBody{}); }

bool IsEmptyResponseBody(const Error& error) { return error.As<EmptyResponseBody>() != nullptr; }

Result<net::Response> Client::Do(const Request& request, ResponseTarget respV, ErrorTarget errV) const {
  PN_TRY(net::Request http, request.Build());
  for (const auto& [name, values] : DefaultHeader) {
    // Any value the request already set for a name suppresses every default value for that name;
    // the two are not merged.
    if (http.header.Has(name)) continue;
    for (const auto& value : values) http.header.Add(name, value);
  }
  if (!http.header.Has("Accept")) http.header.Set("Accept", "application/json");
  if (!http.header.Has("Content-Type")) http.header.Set("Content-Type", "application/json");

  // A single transport is created on the first Do call and shared by every Client that has no
  // HTTPClient.
  static const auto default_client = std::make_shared<net::Client>();
  const auto& client = HTTPClient ? HTTPClient : default_client;
  auto sent = client->Do(std::move(http));
  if (!sent) return Fail(ReadFailure(sent.error()));
  net::Response& response = *sent;

  if (response.status_code < 200 || response.status_code > 299) {
    // When the error target accepts the body, the non-2xx reply is returned as a successful
    // result, and the caller must check response.status_code itself.
    if (!response.body.empty() && !std::holds_alternative<std::monostate>(errV) && DecodeError(response.body, errV)) {
      return response;
    }
    ErrorResponse detail;
    detail.StatusCode = response.status_code;
    detail.Message = response.body;
    return Fail(Error::With(detail.Text(), detail));
  }
  // With no response target the body is neither checked nor parsed.
  if (std::holds_alternative<std::monostate>(respV)) return response;
  if (auto* const* sink = std::get_if<std::string*>(&respV)) {
    **sink += response.body;
    return response;
  }
  // A body made only of spaces, tabs, CR or LF counts as empty: "\r\n" yields EmptyResponseBody,
  // not a parse error.
  if (response.body.find_first_not_of(" \t\r\n") == std::string::npos) return Fail(ErrEmptyResponseBody());
  PN_TRY(json::Value value, json::ParseFirst(response.body));
  if (auto* const* slot = std::get_if<json::Value*>(&respV)) {
    **slot = std::move(value);
    return response;
  }
  PN_CHECK(std::get<JsonDecoder>(respV)(value));
  return response;
}

}  // namespace pn::rest
