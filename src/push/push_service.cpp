/*
 * Implements the push client's operations. Each operation checks its options: first that they are
 * non-null, then that the required members are present. It then builds the URL from the service
 * URL plus the application and message IDs. Next come the caller's headers, the SDK User-Agent,
 * and finally the operation's own headers. Send runs the request through the base service and
 * decodes a JSON answer with the operation's decoder. The bulk text path sends pre-written body
 * parts and returns the raw text. DecodeBulkAnswers reads that text one record at a time and
 * decodes it whole only to pick an error.
 */
#include "push/push_service.h"

#include <any>
#include <utility>

#include "base/platform.h"
#include "base/settings.h"
#include "core/config_utils.h"
#include "core/raw.h"
#include "core/request_builder.h"
#include "core/unmarshal.h"
#include "core/validate.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"
#include "push/readers.h"

namespace pn::pushservicev1 {
namespace {

constexpr std::string_view kSdkName = "orbit-push-sdk-cpp";
constexpr std::string_view kSdkVersion = "0.0.1";

// Builds a string such as "orbit-push-sdk-cpp/0.0.1 (lang=c++; arch=...; os=...; cxx.version=...)"
// from the platform queries.
std::string BuildSdkUserAgent() {
  return std::string(kSdkName) + "/" + std::string(kSdkVersion) + " (lang=c++; arch=" + platform::Architecture() +
         "; os=" + platform::OperatingSystem() + "; cxx.version=" + platform::CompilerVersion() + ")";
}

// Spells out T so that each early return names the outcome type it fails.
template <class T>
Outcome<T> Failed(Error error) {
  return Fail(std::move(error));
}

// Steps shared by every operation up to the URL: the option record must be
// there and complete.
template <class Options>
Status Check(const Options* options, std::string_view name) {
  // PN_CHECK returns early, so a null pointer never reaches ValidateStruct.
  PN_CHECK(core::ValidateNotNil(options, std::string(name) + " cannot be nil"));
  return core::ValidateStruct(options, name);
}

// The caller's headers first, then the user agent, so that neither can
// replace what the operation itself sets afterwards.
void AddCommonHeaders(core::RequestBuilder& builder, const std::optional<HeaderMap>& headers) {
  if (headers)
    for (const auto& [name, value] : *headers) builder.AddHeader(name, value);
  for (const auto& [name, value] : GetSdkHeaders()) builder.AddHeader(name, value);
}

// An absent value adds no header; a present empty string is still sent.
void AddOptionalHeader(core::RequestBuilder& builder, std::string name, const std::optional<std::string>& value) {
  if (value) builder.AddHeader(std::move(name), *value);
}

// Builds and sends the request; the answer must be a JSON object (or a
// JSON array for `shape` kArray) when its media type is JSON. `decode` turns
// the raw answer into the result.
template <class T, class Decode>
Outcome<T> Send(core::BaseService& service, net::Request request, core::JsonTarget::Shape shape, Decode decode) {
  json::Value raw;
  PN_TRY(core::DetailedResponse response, service.Request(std::move(request), core::JsonTarget{&raw, shape}));
  Received<T> reply{std::nullopt, std::move(response)};
  // A success answer of another media type is kept as it came: no result,
  // or an empty list for the bulk send.
  if (std::any_cast<json::Value>(&reply.response.Result) == nullptr) {
    // The requires-expression detects a list-like T at compile time; any other T returns with
    // result empty and decoded false.
    if constexpr (requires(T list) { list.push_back(list.front()); }) reply.result.emplace();
    return reply;
  }
  std::optional<T> result;
  // A decode failure still carries the response through core::Answered, so ResponseOf can reach
  // its status and headers.
  if (Status s = decode(raw, result); !s) return Fail(core::Answered(std::move(s.error()), std::move(reply.response)));
  reply.decoded = true;
  // The response's Result is replaced by the typed model, or cleared when decoding produced
  // nothing, so it never keeps the raw json::Value.
  if (result)
    reply.response.SetResult(*result);
  else
    reply.response.Result.reset();
  reply.result = std::move(result);
  return reply;
}

// This overload takes a builder; a Build failure returns before anything is sent.
template <class T, class Decode>
Outcome<T> Send(core::BaseService& service, core::RequestBuilder& builder, core::JsonTarget::Shape shape,
                Decode decode) {
  auto request = builder.Build();
  if (!request) return Failed<T>(request.error());
  return Send<T>(service, std::move(*request), shape, decode);
}

Status DecodeResponseModel(const json::Value& raw, std::optional<MessageResponseModel>& out) {
  return core::UnmarshalModelFromValue(raw, &out, UnmarshalMessageResponseModel);
}

Status DecodeStatus(const json::Value& raw, std::optional<MessageIdStatus>& out) {
  return core::UnmarshalModelFromValue(raw, &out, UnmarshalMessageIdStatus);
}

// A raw value that RawList::Of cannot take as a list fails here, before any element is
// unmarshalled.
Status DecodeResponseList(const json::Value& raw, std::optional<std::vector<MessageResponseModel>>& out) {
  PN_TRY(core::RawList list, core::RawList::Of(raw));
  return core::UnmarshalModel(list, "", &out, UnmarshalMessageResponseModel);
}

// The send body: the present members of the options as a map, so in
// ascending key order.
json::Value SendMessageBodyOf(const SendMessageOptions& o) {
  // Members are pushed in key order by hand; absent members are left out rather than written as
  // null.
  json::Object members;
  if (o.Message) members.push_back({"message", ToJSONValue(*o.Message)});
  if (o.Settings) members.push_back({"settings", ToJSONValue(*o.Settings)});
  if (o.Target) members.push_back({"target", ToJSONValue(*o.Target)});
  if (o.Validate) members.push_back({"validate", json::Value(*o.Validate)});
  return json::Value(std::move(members));
}

}  // namespace

std::map<std::string, std::string> GetSdkHeaders() {
  // The string is built on the first call and reused; each call returns a fresh one-entry map.
  static const std::string agent = BuildSdkUserAgent();
  return {{"User-Agent", agent}};
}

Result<json::Value> SendMessageRequestBody(const SendMessageOptions& options) {
  // Uses the same Check as SendMessage, so a body is produced only for options that SendMessage
  // would accept.
  PN_CHECK(Check(&options, "sendMessageOptions"));
  return SendMessageBodyOf(options);
}

Outcome<MessageResponseModel> PushServiceV1::SendMessage(const SendMessageOptions* options) {
  using R = MessageResponseModel;
  if (Status s = Check(options, "sendMessageOptions"); !s) return Failed<R>(s.error());
  core::RequestBuilder builder = core::NewRequestBuilder("POST");
  // The dereference relies on Check having required ApplicationID.
  if (Status s = builder.ConstructHTTPURL(Service.GetServiceURL(), {"apps", "messages"}, {*options->ApplicationID}); !s)
    return Failed<R>(s.error());
  AddCommonHeaders(builder, options->Headers);
  builder.AddHeader("Accept", "application/json");
  builder.AddHeader("Content-Type", "application/json");
  AddOptionalHeader(builder, "Accept-Language", options->AcceptLanguage);
  if (Status s = builder.SetBodyContentJSON(SendMessageBodyOf(*options)); !s) return Failed<R>(s.error());
  return Send<R>(Service, builder, core::JsonTarget::Shape::kObject, DecodeResponseModel);
}

Outcome<std::vector<MessageResponseModel>> PushServiceV1::SendMessagesInBulk(const SendMessagesInBulkOptions* options) {
  if (Status s = Check(options, "sendMessagesInBulkOptions"); !s)
    return Failed<std::vector<MessageResponseModel>>(s.error());
  // BulkRequest sets the URL and headers but no body; the options' Body is serialized here,
  // followed by a newline.
  auto request = BulkRequest(*options);
  if (!request) return Failed<std::vector<MessageResponseModel>>(request.error());
  WriteJSON(request->body, *options->Body);
  request->body += '\n';
  return Send<std::vector<MessageResponseModel>>(Service, std::move(*request), core::JsonTarget::Shape::kArray,
                                                 DecodeResponseList);
}

Outcome<std::string> PushServiceV1::SendMessagesInBulkText(const SendMessagesInBulkOptions& options,
                                                           std::vector<std::string_view> body_parts) {
  if (Status s = Check(&options, "sendMessagesInBulkOptions"); !s) return Failed<std::string>(s.error());
  auto request = BulkRequest(options);
  if (!request) return Failed<std::string>(request.error());
  request->body_parts = std::move(body_parts);
  std::string text;
  // The answer body lands in text, which becomes the result unparsed.
  PN_TRY(core::DetailedResponse response, Service.Request(std::move(*request), core::JsonTextTarget{&text}));
  Received<std::string> reply{std::nullopt, std::move(response)};
  // decoded reports only the Content-Type; the text itself is not parsed here.
  reply.decoded = core::IsJSONMimeType(reply.response.GetHeaders().Get("Content-Type").value_or(""));
  reply.result = std::move(text);
  return reply;
}

Result<std::size_t> DecodeBulkAnswers(const core::DetailedResponse& response, std::string_view text,
                                      const std::function<void(MessageResponseModel&&)>& each,
                                      const std::function<void()>& restart) {
  // A count means success. The restart callback must drop whatever each has collected, as the
  // clear in SendMessagesInBulkEncoded does.
  auto count = DecodeEachInFirstList<MessageResponseModel>(text, each, restart);
  if (count) return count;
  // An answer the one-pass reader refuses fails as through a document.
  core::DetailedResponse copy = response;
  json::Value raw;
  std::optional<std::vector<MessageResponseModel>> ignored;
  Status s = core::DecodeJsonSuccess(copy, std::string(text), core::JsonTarget{&raw, core::JsonTarget::Shape::kArray});
  if (s) s = DecodeResponseList(raw, ignored);
  return Fail(s ? count.error() : s.error());
}

Outcome<std::vector<MessageResponseModel>> PushServiceV1::SendMessagesInBulkEncoded(
    const SendMessagesInBulkOptions& options, std::vector<std::string_view> body_parts) {
  PN_TRY(Received<std::string> sent, SendMessagesInBulkText(options, std::move(body_parts)));
  // Starting from an empty list means a non-JSON success returns an empty result, as
  // SendMessagesInBulk does.
  Received<std::vector<MessageResponseModel>> reply{std::vector<MessageResponseModel>{}, std::move(sent.response)};
  if (!sent.decoded) return reply;  // as SendMessagesInBulk: kept as it came
  // Records are appended directly into reply.result; restart clears them so that a second pass
  // does not duplicate them.
  auto count = DecodeBulkAnswers(
      reply.response, *sent.result, [&](MessageResponseModel&& m) { reply.result->push_back(std::move(m)); },
      [&] { reply.result->clear(); });
  // The failure keeps the response attached, as Send does for a decode error.
  if (!count) return Fail(core::Answered(std::move(count.error()), std::move(reply.response)));
  reply.decoded = true;
  return reply;
}

Result<net::Request> PushServiceV1::BulkRequest(const SendMessagesInBulkOptions& options) {
  core::RequestBuilder builder = core::NewRequestBuilder("POST");
  // A URL error returns through PN_CHECK before any header is added.
  PN_CHECK(builder.ConstructHTTPURL(Service.GetServiceURL(), {"apps", "messages/bulk"}, {*options.ApplicationID}));
  AddCommonHeaders(builder, options.Headers);
  builder.AddHeader("Accept", "application/json");
  builder.AddHeader("Content-Type", "application/json");
  AddOptionalHeader(builder, "Accept-Language", options.AcceptLanguage);
  AddOptionalHeader(builder, "appSecret", options.AppSecret);
  return builder.Build();
}

Outcome<MessageIdStatus> PushServiceV1::GetAppMessageStatus(const GetAppMessageStatusOptions* options) {
  using R = MessageIdStatus;
  if (Status s = Check(options, "getAppMessageStatusOptions"); !s) return Failed<R>(s.error());
  core::RequestBuilder builder = core::NewRequestBuilder("GET");
  // Two path parameters, the application ID and then the message ID, both required by Check, which
  // the dereferences rely on.
  if (Status s = builder.ConstructHTTPURL(Service.GetServiceURL(), {"apps", "messages", "status"},
                                          {*options->ApplicationID, *options->MessageID});
      !s)
    return Failed<R>(s.error());
  AddCommonHeaders(builder, options->Headers);
  builder.AddHeader("Accept", "application/json");
  AddOptionalHeader(builder, "appSecret", options->AppSecret);
  AddOptionalHeader(builder, "Accept-Language", options->AcceptLanguage);
  return Send<R>(Service, builder, core::JsonTarget::Shape::kObject, DecodeStatus);
}

Outcome<MessageResponseModel> PushServiceV1::GetMessage(const GetMessageOptions* options) {
  using R = MessageResponseModel;
  if (Status s = Check(options, "getMessageOptions"); !s) return Failed<R>(s.error());
  core::RequestBuilder builder = core::NewRequestBuilder("GET");
  if (Status s = builder.ConstructHTTPURL(Service.GetServiceURL(), {"apps", "messages"},
                                          {*options->ApplicationID, *options->MessageID});
      !s)
    return Failed<R>(s.error());
  AddCommonHeaders(builder, options->Headers);
  // Unlike the other operations, GetMessage adds no Accept header.
  AddOptionalHeader(builder, "appSecret", options->AppSecret);
  AddOptionalHeader(builder, "Accept-Language", options->AcceptLanguage);
  return Send<R>(Service, builder, core::JsonTarget::Shape::kObject, DecodeResponseModel);
}

Result<PushServiceV1> NewPushServiceV1(const PushServiceV1Options& options) {
  auto service_options = std::make_shared<core::ServiceOptions>();
  // The base URL comes from the setting named by kDefaultServiceURLSetting, or kDefaultServiceURL,
  // until options.URL replaces it.
  service_options->URL = Setting(kDefaultServiceURLSetting, kDefaultServiceURL);
  service_options->Authenticator = options.Authenticator;
  PN_TRY(core::BaseService base, core::NewBaseService(std::move(service_options)));
  PushServiceV1 service{std::move(base)};
  // An empty options.URL keeps the default; a rejected non-empty URL fails the whole construction.
  if (!options.URL.empty()) PN_CHECK(service.SetServiceURL(options.URL));
  return service;
}

Result<PushServiceV1> NewPushServiceV1UsingExternalConfig(PushServiceV1Options& options) {
  if (options.ServiceName.empty()) options.ServiceName = std::string(kDefaultServiceName);
  if (!options.Authenticator) {
    // With no authenticator given, the environment for ServiceName must supply one, or
    // construction fails.
    PN_TRY(options.Authenticator, core::GetAuthenticatorFromEnvironment(options.ServiceName));
  }
  PN_TRY(PushServiceV1 service, NewPushServiceV1(options));
  Status configured = service.Service.ConfigureService(options.ServiceName);
  // The explicit URL is set again after configuration so that it overrides a configured one; this
  // step runs only if configuration succeeded.
  if (configured && !options.URL.empty()) configured = service.SetServiceURL(options.URL);
  if (!configured) {
    ServiceMadeSoFar made;
    // The partly configured client moves into a shared_ptr on the error, so the caller can still
    // reach it.
    made.service = std::make_shared<PushServiceV1>(std::move(service));
    std::string message = configured.error().message();
    return Fail(Error::With(std::move(message), std::move(made)));
  }
  return service;
}

}  // namespace pn::pushservicev1
