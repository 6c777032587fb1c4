#pragma once
// DetailedResponse: status code, headers and decoded result of one call.
#include <any>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "base/error.h"
#include "base/json/value.h"
#include "net/http.h"

namespace pn::core {

// A body kept as bytes (neither JSON nor requested as text).
struct Bytes {
  std::string data;
};

class DetailedResponse {
 public:
  int StatusCode = 0;
  net::Header Headers;
  // What the body decoded to: json::Value, std::string (text), Bytes,
  // std::shared_ptr<std::istream> (stream) or a model set by a client.
  std::any Result;
  // The undecoded body, set only for failed decodes and non-JSON errors.
  std::optional<std::string> RawResult;

  const net::Header& GetHeaders() const { return Headers; }
  int GetStatusCode() const { return StatusCode; }
  const std::any& GetResult() const { return Result; }
  const std::optional<std::string>& GetRawResult() const { return RawResult; }
  // The result when it is a generic JSON object.
  std::optional<json::Value> GetResultAsMap() const;

  // Replaces the result, e.g. with a decoded model. Records written by a
  // WriteJSON(std::string&, const T&) stay printable by String().
  template <class T>
  void SetResult(T value) {
    if constexpr (requires(std::string & out, const T& v) { WriteJSON(out, v); }) {
      result_json_ = [](const std::any& any, std::string& out) { WriteJSON(out, std::any_cast<const T&>(any)); };
    } else {
      result_json_ = nullptr;
    }
    Result = std::move(value);
  }

  // The record as JSON indented by four blanks, then a line feed.
  std::string String() const;

 private:
  std::function<void(const std::any&, std::string&)> result_json_;
};

// A failure that came with a response (an error status, an answer cut
// short, a body that did not decode) carries it as its detail: one error
// type below the commands, and the caller still sees what was answered.
struct AnsweredFailure : ErrorDetail {
  DetailedResponse response;
};
// `error` with `response` as its detail (the message unchanged).
Error Answered(Error error, DetailedResponse response);
// The response a failure came with, or nullptr when none arrived.
const DetailedResponse* ResponseOf(const Error& error);
// The response of a request, success or failure; nullptr when none arrived.
inline const DetailedResponse* ResponseOf(const Result<DetailedResponse>& sent) {
  return sent ? &*sent : ResponseOf(sent.error());
}

}  // namespace pn::core
