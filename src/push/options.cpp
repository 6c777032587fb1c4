/*
 * Factory functions for the push option records and for one bulk-send entry. Each factory moves
 * its arguments into a default-initialized record and returns it. Only NewSendMessageBody
 * validates: it returns the entry, or a failure whose error carries the entry as built.
 */
#include "push/options.h"

#include "core/validate.h"

namespace pn::pushservicev1 {

SendMessageOptions NewSendMessageOptions(std::string applicationID, std::optional<Message> message) {
  SendMessageOptions options;
  options.ApplicationID = std::move(applicationID);
  options.Message = std::move(message);
  return options;
}

SendMessagesInBulkOptions NewSendMessagesInBulkOptions(std::string applicationID,
                                                       std::optional<std::vector<SendMessageBody>> body) {
  SendMessagesInBulkOptions options;
  options.ApplicationID = std::move(applicationID);
  options.Body = std::move(body);
  return options;
}

GetAppMessageStatusOptions NewGetAppMessageStatusOptions(std::string applicationID, std::string messageID) {
  GetAppMessageStatusOptions options;
  options.ApplicationID = std::move(applicationID);
  options.MessageID = std::move(messageID);
  return options;
}

GetMessageOptions NewGetMessageOptions(std::string applicationID, std::string messageID) {
  GetMessageOptions options;
  options.ApplicationID = std::move(applicationID);
  options.MessageID = std::move(messageID);
  return options;
}

Result<SendMessageBody> NewSendMessageBody(std::optional<Message> message) {
  SendMessageBody body;
  body.Message = std::move(message);
  // When validation fails, the validator's message becomes the Error's text and the moved body is
  // attached to it as an InvalidBody detail, so it is not lost.
  Status status = core::ValidateStruct(body, "required parameters");
  if (!status) {
    InvalidBody made;
    made.body = std::move(body);
    std::string text = status.error().message();
    return Fail(Error::With(std::move(text), std::move(made)));
  }
  return body;
}

}  // namespace pn::pushservicev1
