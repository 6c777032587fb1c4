/*
 * Sends REST requests for a service client and turns each answer into a DetailedResponse or a
 * failure. NewBaseService checks the options and builds the HTTP client and user agent. Request
 * then adds the default headers and the user agent, lets the authenticator sign, and sends. A
 * transport failure gets its own message. Otherwise a status outside 200–299 goes to ErrorResponse
 * and any other status goes to SuccessResponse, which decodes the body according to the caller's
 * ResultTarget. A failure that came with an answer is wrapped with Answered, so the caller still
 * gets the status code and headers.
 */
#include "core/base_service.h"

#include <chrono>
#include <sstream>

#include "base/json/parse.h"
#include "base/platform.h"
#include "core/raw.h"
#include "core/validate.h"
#include "net/errors.h"

namespace pn::core {
namespace {

constexpr std::string_view kNoAuthenticator = "Authentication information was not properly configured.";
constexpr std::string_view kCertificateHelp =
    "The connection failed because the SSL certificate is not valid. To use a self-signed certificate, disable "
    "verification of the server's SSL certificate by invoking the DisableSSLVerification() function on your service "
    "instance and/or use the DisableSSLVerification option of the authenticator.\n";

// Every client built here gets this timeout, including the one that replaces the client in
// DisableSSLVerification.
constexpr auto kServiceTimeout = std::chrono::seconds(30);

std::shared_ptr<net::Client> NewServiceClient(std::shared_ptr<net::RoundTripper> transport) {
  return std::make_shared<net::Client>(std::move(transport), net::ClientOptions{.timeout = kServiceTimeout});
}

Status CheckURL(std::string_view url) {
  // A URL is rejected when HasBadFirstOrLastChar flags its first or last character; everything
  // between them is left to the transport.
  if (HasBadFirstOrLastChar(url)) return Fail(InvalidError("URL"));
  return {};
}

bool IsCertificateFailure(const Error& error) {
  // Certificate failures are recognized by the transport's failure kind or, failing that, by the
  // message text, so Request can put the help text in front.
  return net::KindOf(error) == net::FailureKind::kCertificate ||
         error.message().find("x509: certificate") != std::string::npos;
}

// The reason phrase, or the bare code for a status that has none, so that
// a failure never goes without a text.
std::string ReasonOrCode(int statusCode) {
  std::string_view reason = StatusText(statusCode);
  return reason.empty() ? std::to_string(statusCode) : std::string(reason);
}

Error ReadError(std::string_view what) {
  return Error("An error occurred while reading the response body: '" + std::string(what) + "'");
}

// The message of the first entry of "errors", when it reads as a list of
// objects whose "message" members are strings.
std::optional<std::string> FirstErrorsMessage(const json::Value& errors) {
  // Returns nullopt when "errors" is not a non-empty list, or when any entry does not have the
  // expected shape. ErrorMessage then falls back to the other keys.
  if (!errors.is_array() || errors.items().empty()) return std::nullopt;
  std::optional<std::string> first;
  for (const json::Value& entry : errors.items()) {
    // Every entry is checked, not just the first: with [{"message":"bad"},{"message":5}] the whole
    // list is rejected.
    if (!entry.is_object() && !entry.is_null()) return std::nullopt;
    const json::Value* message = entry.find("message");
    if (message != nullptr && !message->is_string() && !message->is_null()) return std::nullopt;
    // Only the first entry supplies the text; when its "message" is absent or null, the result is
    // the empty text rather than nullopt.
    if (!first) first = message != nullptr && message->is_string() ? message->text() : "";
  }
  return first;
}

// getErrorMessage: the service's own message in a JSON error body.
std::string ErrorMessage(const json::Value& body, int statusCode) {
  // Keys are tried in this order: the first "errors" message, then "error", "message" and
  // "errorMessage" when they hold text, and last the reason phrase or bare code.
  if (const json::Value* errors = body.find("errors"))
    if (auto message = FirstErrorsMessage(*errors)) return *message;
  for (std::string_view key : {"error", "message", "errorMessage"})
    if (const json::Value* v = body.find(key); v != nullptr && v->is_string()) return v->text();
  return ReasonOrCode(statusCode);
}

Error UnmarshalError(std::string_view what) {
  return Error("An error occurred while unmarshalling the response body: '" + std::string(what) + "'");
}

Status CheckShape(const json::Value& value, JsonTarget::Shape shape) {
  // PN_CHECK returns the failure from RawMap::Of or RawList::Of. kAny accepts any parsed value.
  if (shape == JsonTarget::Shape::kObject) PN_CHECK(RawMap::Of(value));
  if (shape == JsonTarget::Shape::kArray) PN_CHECK(RawList::Of(value));
  return {};
}

// Step of Request for an error status: the outcome's error and result.
Status ErrorResponse(DetailedResponse& detailed, const std::string& body, std::string_view mediaType) {
  // Only a body that parses to a JSON object is read for a message; a JSON array or scalar is kept
  // as raw text like any other body.
  if (!body.empty() && IsJSONMimeType(mediaType)) {
    if (auto doc = json::ParseFirst(body); doc && doc->is_object()) {
      std::string message = ErrorMessage(*doc, detailed.StatusCode);
      // The parsed document is kept in Result so the caller can still read the service's error
      // details.
      detailed.Result = std::move(*doc);
      return Fail(std::move(message));
    }
  }
  if (!body.empty()) {
    detailed.RawResult = body;
    return Fail(ReasonOrCode(detailed.StatusCode));
  }
  // Nothing but the status to go by: its code too, as "403 Forbidden".
  return Fail(StatusLine(detailed.StatusCode));
}

// Step of Request for a success status.
Status SuccessResponse(DetailedResponse& detailed, std::string& body, std::string_view mediaType,
                       const ResultTarget& target) {
  // With no target, the body is dropped and Result stays unset.
  if (std::holds_alternative<std::monostate>(target)) return {};
  if (const auto* stream = std::get_if<StreamTarget>(&target)) {
    // The body is moved into the stream, so the caller's pointer and Result share one
    // istringstream.
    auto in = std::make_shared<std::istringstream>(std::move(body));
    if (stream->out != nullptr) *stream->out = in;
    detailed.Result = std::shared_ptr<std::istream>(in);
    return {};
  }
  if (IsJSONMimeType(mediaType)) {
    if (const auto* text = std::get_if<JsonTextTarget>(&target)) {
      // The text goes only to the caller; Result stays unset for this target.
      if (text->out != nullptr) *text->out = std::move(body);
      return {};
    }
    const auto* json_target = std::get_if<JsonTarget>(&target);
    // Any other target under a JSON media type, such as a TextTarget, is decoded as a JsonTarget
    // with no output and the shape kAny.
    return DecodeJsonSuccess(detailed, body, json_target ? *json_target : JsonTarget{});
  }
  if (const auto* text = std::get_if<TextTarget>(&target)) {
    if (text->out != nullptr) *text->out = body;
    detailed.Result = std::move(body);
    return {};
  }
  // A non-JSON body with no TextTarget is kept as bytes. This covers JsonTarget and JsonTextTarget
  // whenever the media type is not JSON.
  detailed.Result = Bytes{std::move(body)};
  return {};
}

}  // namespace

Status DecodeJsonSuccess(DetailedResponse& detailed, const std::string& body, const JsonTarget& target) {
  // ParseFirst reads only the first JSON value. Parse failures and shape failures both keep the
  // raw body in RawResult and fail with the unmarshal message.
  auto doc = json::ParseFirst(body);
  Status shape = doc ? CheckShape(*doc, target.shape) : Status{};
  if (!doc || !shape) {
    detailed.RawResult = body;
    return Fail(UnmarshalError(doc ? shape.error().message() : doc.error().message()));
  }
  // The caller's value gets a copy, and Result takes the parsed document itself.
  if (target.out != nullptr) *target.out = *doc;
  detailed.Result = std::move(*doc);
  return {};
}

std::string BuildUserAgent() {
  return std::string("orbit-sdk-core-cpp-4.0.6 (arch=") + platform::Architecture() +
         "; os=" + platform::OperatingSystem() + "; cxx.version=" + platform::CompilerVersion() + ")";
}

Result<BaseService> NewBaseService(std::shared_ptr<ServiceOptions> options) {
  // Null options get the same message as a missing authenticator.
  if (!options) return Fail(std::string(kNoAuthenticator));
  // The URL is checked before the authenticator, so a bad URL is reported even when the
  // authenticator is missing too.
  PN_CHECK(CheckURL(options->URL));
  if (!options->Authenticator) return Fail(std::string(kNoAuthenticator));
  PN_CHECK(options->Authenticator->Validate());
  BaseService service;
  service.Options = std::move(options);
  service.Client = NewServiceClient(net::DefaultTransport());
  service.UserAgent = BuildUserAgent();
  return service;
}

Status BaseService::SetServiceURL(std::string url) {
  PN_CHECK(CheckURL(url));
  Options->URL = std::move(url);
  return {};
}

void BaseService::DisableSSLVerification() {
  // Replaces any client given through SetHTTPClient. The new one ignores proxy settings from the
  // environment and gets the default timeout.
  Client = NewServiceClient(net::NewTransport({.insecure_skip_verify = true, .proxy_from_environment = false}));
}

void BaseService::SetUserAgent(std::string userAgentString) {
  UserAgent = userAgentString.empty() ? BuildUserAgent() : std::move(userAgentString);
}

Result<DetailedResponse> BaseService::Request(net::Request req, ResultTarget result) {
  // Default headers are added before the user agent and before signing, so the authenticator sees
  // and may override them.
  if (DefaultHeaders) {
    for (const auto& [name, values] : *DefaultHeaders) {
      std::string joined;
      for (const std::string& value : values) joined += value;
      req.header.Add(net::CanonicalHeaderKey(name), std::move(joined));
    }
  }
  bool has_user_agent = false;
  // The check compares against "User-Agent" exactly, so a header already on the request, including
  // one from the defaults, keeps the built agent out.
  for (const auto& field : req.header.fields()) has_user_agent = has_user_agent || field.first == "User-Agent";
  if (!has_user_agent) req.header.Add("User-Agent", UserAgent);

  // The authenticator is checked here as well, because Options can be changed after construction.
  if (!Options || !Options->Authenticator) return Fail(std::string(kNoAuthenticator));
  if (Status s = Options->Authenticator->Authenticate(req); !s) return Fail(std::move(s.error()));

  auto sent = Client->Do(std::move(req));
  if (!sent) {
    const Error& error = sent.error();
    if (IsCertificateFailure(error)) return Fail(std::string(kCertificateHelp) + error.message());
    const auto* detail = error.As<net::TransportError>();
    // Without a partial answer, the transport error is passed on unchanged.
    if (detail == nullptr || !detail->partial) return Fail(error);
    // The answer came but its body was cut short: the response still counts.
    DetailedResponse detailed;
    detailed.StatusCode = detail->partial->status_code;
    detailed.Headers = detail->partial->header;
    // Status and headers of the cut-short answer are kept; no body is decoded.
    return Fail(Answered(ReadError(detail->body_error), std::move(detailed)));
  }
  net::Response& response = *sent;
  DetailedResponse detailed;
  detailed.StatusCode = response.status_code;
  detailed.Headers = response.header;
  // A missing Content-Type gives an empty media type, which never counts as JSON.
  const std::string media_type = response.header.Get("Content-Type").value_or("");

  // For example, a 204 goes to SuccessResponse, and a 302 or a 404 goes to ErrorResponse.
  Status status = response.status_code < 200 || response.status_code > 299
                      ? ErrorResponse(detailed, response.body, media_type)
                      : SuccessResponse(detailed, response.body, media_type, result);
  if (!status) return Fail(Answered(std::move(status.error()), std::move(detailed)));
  return detailed;
}

}  // namespace pn::core
