/*
 * Implements each request sender with one call to the push service client through SendResolved.
 * SendResolved retries once, with a freshly resolved instance, after the service refuses a client
 * that was built from the instance cache. Each Send picks its operation with a lambda. SendEncoded
 * passes the caller's body parts through by reference, so they must stay alive until the call
 * returns, including any retry.
 */
#include "commands/pushservicev1/senders.h"

#include "commands/pushservicev1/service.h"

namespace pn::commands::pushservicev1 {
namespace {

// Sends through the client of this run. A refusal of a request built from
// the instance cache resolves the instance afresh; the request then goes
// once more, with the GUID just found.
template <class Options, class Call>
auto SendResolved(const Options& options, Call call) {
  // The client is held as a shared_ptr, so it stays alive even if another thread replaces
  // ServiceInstance during the call.
  auto client = CurrentServiceInstance();
  auto outcome = call(*client, options);
  // The first outcome comes back unchanged when there is no response, or when
  // ResolveAfreshAfterRefusal declines, for example on status 500 or for a client not built from
  // the cache.
  if (!outcome.response || !ResolveAfreshAfterRefusal(client, outcome.response->GetStatusCode())) return outcome;
  // The retry uses a copy, so the caller's options keep their old GUID. Its outcome is returned as
  // it is; there is no third attempt.
  Options again = options;
  again.SetApplicationID(CurrentApplicationId());
  return call(*CurrentServiceInstance(), again);
}

}  // namespace

push::Outcome<push::MessageResponseModel> SendMessageRequestSender::Send(const push::SendMessageOptions& options) {
  return SendResolved(options, [](push::PushServiceV1& c, const auto& o) { return c.SendMessage(o); });
}

push::Outcome<std::vector<push::MessageResponseModel>> SendMessagesInBulkRequestSender::Send(
    const push::SendMessagesInBulkOptions& options) {
  return SendResolved(options, [](push::PushServiceV1& c, const auto& o) { return c.SendMessagesInBulk(o); });
}

push::Outcome<std::vector<push::MessageResponseModel>> SendMessagesInBulkRequestSender::SendEncoded(
    const push::SendMessagesInBulkOptions& options, const std::vector<std::string_view>& body_parts) {
  // body_parts is captured by reference and may be sent twice, once per attempt.
  return SendResolved(options, [&body_parts](push::PushServiceV1& c, const auto& o) {
    return c.SendMessagesInBulkEncoded(o, body_parts);
  });
}

push::Outcome<push::MessageIdStatus> GetAppMessageStatusRequestSender::Send(
    const push::GetAppMessageStatusOptions& options) {
  return SendResolved(options, [](push::PushServiceV1& c, const auto& o) { return c.GetAppMessageStatus(o); });
}

push::Outcome<push::MessageResponseModel> GetMessageRequestSender::Send(const push::GetMessageOptions& options) {
  return SendResolved(options, [](push::PushServiceV1& c, const auto& o) { return c.GetMessage(o); });
}

}  // namespace pn::commands::pushservicev1
