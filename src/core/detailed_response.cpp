/*
 * Turns a response record into text and ties failures to the response that came with them.
 * String() picks a JSON form of Result by its stored type and wraps it with the status, headers
 * and base64 raw body. It then writes the whole record indented. Answered and ResponseOf attach a
 * DetailedResponse to an Error as its detail and recover it again.
 */
#include "core/detailed_response.h"

#include <map>
#include <vector>

#include "base/base64.h"
#include "base/json/parse.h"
#include "base/json/write.h"

namespace pn::core {
namespace {

// Header names in canonical form, sorted, each with its values.
json::Value HeadersJSON(const net::Header& header) {
  // std::map keeps the keys sorted, and names that canonicalize alike share one array, with their
  // values in field order.
  std::map<std::string, json::Array> grouped;
  for (const auto& [name, value] : header.fields()) grouped[net::CanonicalHeaderKey(name)].emplace_back(value);
  json::Object members;
  for (auto& [name, values] : grouped) members.push_back({name, json::Value(std::move(values))});
  return json::Value(std::move(members));
}

}  // namespace

std::optional<json::Value> DetailedResponse::GetResultAsMap() const {
  // Only a json::Value holding an object qualifies; arrays, text, Bytes and models all give
  // nullopt.
  if (const auto* value = std::any_cast<json::Value>(&Result); value != nullptr && value->is_object()) return *value;
  return std::nullopt;
}

std::string DetailedResponse::String() const {
  json::Value result;
  if (const auto* value = std::any_cast<json::Value>(&Result)) {
    result = *value;
  } else if (const auto* text = std::any_cast<std::string>(&Result)) {
    result = json::Value(*text);
  } else if (const auto* bytes = std::any_cast<Bytes>(&Result)) {
    result = json::Value(base64::Encode(bytes->data));
  } else if (Result.has_value() && result_json_) {
    std::string written;
    result_json_(Result, written);
    auto parsed = json::Parse(written);
    if (!parsed) return "Error marshalling DetailedResponse instance: " + parsed.error().message();
    result = std::move(*parsed);
  } else if (Result.has_value()) {
    result = json::Value::EmptyObject();  // a stream or another opaque value
  }
  json::Value record(json::Object{
      {"StatusCode", json::Value(StatusCode)},
      {"Headers", HeadersJSON(Headers)},
      {"Result", std::move(result)},
      {"RawResult", RawResult ? json::Value(base64::Encode(*RawResult)) : json::Value()},
  });
  return json::Write(record, {.indent = "    ", .escape_html = true, .sort_keys = false}) + "\n";
}

Error Answered(Error error, DetailedResponse response) {
  AnsweredFailure detail;
  detail.response = std::move(response);
  std::string message = error.message();
  return Error::With(std::move(message), std::move(detail));
}

const DetailedResponse* ResponseOf(const Error& error) {
  const auto* answered = error.As<AnsweredFailure>();
  return answered ? &answered->response : nullptr;
}

}  // namespace pn::core
