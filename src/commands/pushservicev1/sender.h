#pragma once
// The request sender of a message command: one operation of the push
// service client, sent through the command's client handle (which owns the
// one retry after a refused cached token); the outcome comes back unchanged.
#include "commands/pushservicev1/push_client.h"

namespace pn::commands::pushservicev1 {

template <class Options, class T, push::Outcome<T> (push::PushServiceV1::*Operation)(const Options&)>
struct RequestSender {
  static push::Outcome<T> Send(PushClient& client, const Options& options) {
    return client.Send(options, [](push::PushServiceV1& c, const Options& o) { return (c.*Operation)(o); });
  }
};

using SendMessageSender =
    RequestSender<push::SendMessageOptions, push::MessageResponseModel, &push::PushServiceV1::SendMessage>;
using SendMessagesInBulkSender = RequestSender<push::SendMessagesInBulkOptions, std::vector<push::MessageResponseModel>,
                                               &push::PushServiceV1::SendMessagesInBulk>;
using GetAppMessageStatusSender =
    RequestSender<push::GetAppMessageStatusOptions, push::MessageIdStatus, &push::PushServiceV1::GetAppMessageStatus>;
using GetMessageSender =
    RequestSender<push::GetMessageOptions, push::MessageResponseModel, &push::PushServiceV1::GetMessage>;

}  // namespace pn::commands::pushservicev1
