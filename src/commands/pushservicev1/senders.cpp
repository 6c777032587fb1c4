#include "commands/pushservicev1/senders.h"

#include "commands/pushservicev1/service.h"

namespace pn::commands::pushservicev1 {

push::Outcome<push::MessageResponseModel> SendMessageRequestSender::Send(const push::SendMessageOptions& options) {
  return ServiceInstance->SendMessage(options);
}

push::Outcome<std::vector<push::MessageResponseModel>> SendMessagesInBulkRequestSender::Send(
    const push::SendMessagesInBulkOptions& options) {
  return ServiceInstance->SendMessagesInBulk(options);
}

push::Outcome<std::vector<push::MessageResponseModel>> SendMessagesInBulkRequestSender::SendEncoded(
    const push::SendMessagesInBulkOptions& options, std::string body) {
  return ServiceInstance->SendMessagesInBulkEncoded(options, std::move(body));
}

push::Outcome<push::MessageIdStatus> GetAppMessageStatusRequestSender::Send(
    const push::GetAppMessageStatusOptions& options) {
  return ServiceInstance->GetAppMessageStatus(options);
}

push::Outcome<push::MessageResponseModel> GetMessageRequestSender::Send(const push::GetMessageOptions& options) {
  return ServiceInstance->GetMessage(options);
}

}  // namespace pn::commands::pushservicev1
