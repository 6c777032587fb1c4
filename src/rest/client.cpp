#include "rest/client.h"

#include <cctype>

#include "base/json/parse.h"

namespace pn::rest {
namespace {

// The extent of the first JSON value in `text` (after leading blanks), so
// that trailing data after it is ignored as a stream decoder would.
std::string_view FirstValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  size_t start = i;
  if (i == text.size()) return {};
  char c = text[i];
  if (c != '{' && c != '[' && c != '"') {
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '{' && text[i] != '[' &&
           text[i] != '"' && text[i] != ',' && text[i] != '}' && text[i] != ']') {
      ++i;
    }
    return text.substr(start, i - start);
  }
  int depth = 0;
  bool in_string = false;
  for (; i < text.size(); ++i) {
    char ch = text[i];
    if (in_string) {
      if (ch == '\\') {
        ++i;
      } else if (ch == '"') {
        in_string = false;
        if (depth == 0) return text.substr(start, i + 1 - start);
      }
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '{' || ch == '[') {
      ++depth;
    } else if (ch == '}' || ch == ']') {
      if (--depth == 0) return text.substr(start, i + 1 - start);
    }
  }
  return text.substr(start);  // unfinished: the parser says what is missing
}

Status Deliver(const json::Value& value, const std::variant<json::Value*, JsonDecoder>& target) {
  if (const auto* slot = std::get_if<json::Value*>(&target)) {
    **slot = value;
    return {};
  }
  return std::get<JsonDecoder>(target)(value);
}

// Whether the whole body decodes into the error target.
bool DecodeError(const std::string& body, const ErrorTarget& errV) {
  auto parsed = json::Parse(body);
  if (!parsed) return false;
  if (const auto* slot = std::get_if<json::Value*>(&errV)) return Deliver(*parsed, *slot).has_value();
  return Deliver(*parsed, std::get<JsonDecoder>(errV)).has_value();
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
    if (http.header.Has(name)) continue;
    for (const auto& value : values) http.header.Add(name, value);
  }
  if (!http.header.Has("Accept")) http.header.Set("Accept", "application/json");
  if (!http.header.Has("Content-Type")) http.header.Set("Content-Type", "application/json");

  static const auto default_client = std::make_shared<net::Client>();
  const auto& client = HTTPClient ? HTTPClient : default_client;
  PN_TRY(net::Response response, client->Do(std::move(http)));

  if (response.status_code < 200 || response.status_code > 299) {
    if (!response.body.empty() && !std::holds_alternative<std::monostate>(errV) && DecodeError(response.body, errV)) {
      return response;
    }
    ErrorResponse detail;
    detail.StatusCode = response.status_code;
    detail.Message = response.body;
    return Fail(Error::With(detail.Text(), detail));
  }
  if (std::holds_alternative<std::monostate>(respV)) return response;
  if (auto* const* sink = std::get_if<std::string*>(&respV)) {
    **sink += response.body;
    return response;
  }
  auto first = FirstValue(response.body);
  if (first.empty()) return Fail(ErrEmptyResponseBody());
  PN_TRY(json::Value value, json::Parse(first));
  if (auto* const* slot = std::get_if<json::Value*>(&respV)) {
    **slot = std::move(value);
    return response;
  }
  PN_CHECK(std::get<JsonDecoder>(respV)(value));
  return response;
}

}  // namespace pn::rest
