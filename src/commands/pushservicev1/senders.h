#pragma once
// Request senders: each calls one operation of the push service client of
// this run (ServiceInstance) and returns its outcome unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "push/push_service.h"

namespace pn::commands::pushservicev1 {

namespace push = ::pn::pushservicev1;

template <class Options, class Result>
class RequestSender {
 public:
  virtual ~RequestSender() = default;
  virtual push::Outcome<Result> Send(const Options& options) = 0;
};

using SendMessageSender = RequestSender<push::SendMessageOptions, push::MessageResponseModel>;
// The bulk sender also sends a body written by the caller, one batch of a
// list, in parts that point into the caller's memory: a large batch is
// never copied into one string.
class SendMessagesInBulkSender
    : public RequestSender<push::SendMessagesInBulkOptions, std::vector<push::MessageResponseModel>> {
 public:
  virtual push::Outcome<std::vector<push::MessageResponseModel>> SendEncoded(
      const push::SendMessagesInBulkOptions& options, const std::vector<std::string_view>& body_parts) = 0;
};
using GetAppMessageStatusSender = RequestSender<push::GetAppMessageStatusOptions, push::MessageIdStatus>;
using GetMessageSender = RequestSender<push::GetMessageOptions, push::MessageResponseModel>;

class SendMessageRequestSender final : public SendMessageSender {
 public:
  push::Outcome<push::MessageResponseModel> Send(const push::SendMessageOptions& options) override;
};

class SendMessagesInBulkRequestSender final : public SendMessagesInBulkSender {
 public:
  push::Outcome<std::vector<push::MessageResponseModel>> Send(const push::SendMessagesInBulkOptions& options) override;
  push::Outcome<std::vector<push::MessageResponseModel>> SendEncoded(
      const push::SendMessagesInBulkOptions& options, const std::vector<std::string_view>& body_parts) override;
};

class GetAppMessageStatusRequestSender final : public GetAppMessageStatusSender {
 public:
  push::Outcome<push::MessageIdStatus> Send(const push::GetAppMessageStatusOptions& options) override;
};

class GetMessageRequestSender final : public GetMessageSender {
 public:
  push::Outcome<push::MessageResponseModel> Send(const push::GetMessageOptions& options) override;
};

}  // namespace pn::commands::pushservicev1
