#pragma once
// PushServiceV1: the client of the push service's REST API over one base
// service. Each operation checks its option record, builds the request,
// lets the base service sign, send and classify it, and decodes the answer
// into the message model.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "core/authenticator.h"
#include "core/base_service.h"
#include "core/detailed_response.h"
#include "push/models.h"
#include "push/options.h"

namespace pn::pushservicev1 {

// Setting of the default service URL (used when neither the options nor the
// external configuration give one).
inline constexpr const char* kDefaultServiceURLSetting = "PN_PUSH_DEFAULT_URL";
inline constexpr std::string_view kDefaultServiceURL = "https://us-south.push.cloud.orbit.example/velora/v1";
inline constexpr std::string_view kDefaultServiceName = "push_service";

struct PushServiceV1Options {
  std::string ServiceName;                             // external configuration name; empty: "push_service"
  std::string URL;                                     // empty: the default or the external configuration
  std::shared_ptr<core::Authenticator> Authenticator;  // empty: from the external configuration
};

// What one operation got back: the response, and what its body decoded to
// (`decoded`: the answer was JSON and was decoded into `result`; a success
// of another media type carries no result). A failure is the Result's
// error; once a response arrived, the error carries it (core::ResponseOf).
template <class T>
struct Received {
  std::optional<T> result;
  core::DetailedResponse response;
  bool decoded = false;
};
template <class T>
using Outcome = Result<Received<T>>;

// The response an outcome came with, success or failure; nullptr when none
// arrived.
template <class T>
const core::DetailedResponse* ResponseOf(const Outcome<T>& outcome) {
  return outcome ? &outcome->response : core::ResponseOf(outcome.error());
}

// The "User-Agent" header of every push operation.
std::map<std::string, std::string> GetSdkHeaders();

// The body SendMessage sends for `options`, which are checked as it checks
// them; nothing is sent.
Result<json::Value> SendMessageRequestBody(const SendMessageOptions& options);

class PushServiceV1 {
 public:
  core::BaseService Service;

  Status SetServiceURL(std::string url) { return Service.SetServiceURL(std::move(url)); }

  Outcome<MessageResponseModel> SendMessage(const SendMessageOptions* options);
  Outcome<std::vector<MessageResponseModel>> SendMessagesInBulk(const SendMessagesInBulkOptions* options);
  Outcome<MessageIdStatus> GetAppMessageStatus(const GetAppMessageStatusOptions* options);
  Outcome<MessageResponseModel> GetMessage(const GetMessageOptions* options);

  // SendMessagesInBulk with the body already written as a JSON array, in
  // parts that stay where they lie until the answer is in (options.Body is
  // checked for presence but not written): a large list goes out in batches
  // without a copy or a record per message in memory. The answer is decoded
  // in one pass into the outcome's result; the response keeps no copy.
  Outcome<std::vector<MessageResponseModel>> SendMessagesInBulkEncoded(const SendMessagesInBulkOptions& options,
                                                                       std::vector<std::string_view> body_parts);

  // The same, with the answer handed over as its text (`decoded`: it is
  // JSON), for a caller that decodes one message's answer at a time
  // (DecodeBulkAnswers): a large batch's answers are never all records.
  Outcome<std::string> SendMessagesInBulkText(const SendMessagesInBulkOptions& options,
                                              std::vector<std::string_view> body_parts);

  Outcome<MessageResponseModel> SendMessage(const SendMessageOptions& o) { return SendMessage(&o); }
  Outcome<std::vector<MessageResponseModel>> SendMessagesInBulk(const SendMessagesInBulkOptions& o) {
    return SendMessagesInBulk(&o);
  }
  Outcome<MessageIdStatus> GetAppMessageStatus(const GetAppMessageStatusOptions& o) { return GetAppMessageStatus(&o); }
  Outcome<MessageResponseModel> GetMessage(const GetMessageOptions& o) { return GetMessage(&o); }

 private:
  Result<net::Request> BulkRequest(const SendMessagesInBulkOptions& options);

 public:
  Result<SendMessageBody> NewSendMessageBody(std::optional<Message> message) const {
    return pushservicev1::NewSendMessageBody(std::move(message));
  }
};

// The answers of a bulk send's JSON text, from its first JSON value, one
// record at a time (see DecodeEachInFirstList); an answer that is not a list
// of answers fails with the whole-list send's error.
Result<std::size_t> DecodeBulkAnswers(const core::DetailedResponse& response, std::string_view text,
                                      const std::function<void(MessageResponseModel&&)>& each,
                                      const std::function<void()>& restart);

// A client over a new base service with the default URL and the options'
// authenticator; a non-empty options.URL replaces the default.
Result<PushServiceV1> NewPushServiceV1(const PushServiceV1Options& options);

// Like NewPushServiceV1, with the authenticator and service settings taken
// from the external configuration of options.ServiceName where the options
// leave them open; an explicit URL wins over a configured one. Defaults are
// written back into `options`. When applying the configuration fails, the
// error carries the client made so far (ServiceMadeSoFar).
struct ServiceMadeSoFar : ErrorDetail {
  std::shared_ptr<PushServiceV1> service;
};
Result<PushServiceV1> NewPushServiceV1UsingExternalConfig(PushServiceV1Options& options);

}  // namespace pn::pushservicev1
