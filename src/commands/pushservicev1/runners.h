#pragma once
// The runners of the message commands: each holds its command's flag
// values, its request sender and the group's utilities.
#include <memory>
#include <string>

#include "cli/command.h"
#include "commands/pushservicev1/senders.h"
#include "output/utilities.h"

namespace pn::commands::pushservicev1 {

// The process-wide output format bound to --output; empty when not given.
extern std::string OutputFormat;
// The process-wide JMESPath query bound to --query; empty when not given.
extern std::string Query;

// What `send` and `send-in-bulk` print in table form for an accepted message.
struct AcceptedMessage {
  std::string MessageID;
  std::string Status;
  static constexpr std::string_view kTypeName = "pushservicev1.AcceptedMessage";
  static constexpr auto Fields() {
    using push::Presence;
    return std::tuple{push::Field{"MessageID", "MessageID", &AcceptedMessage::MessageID, Presence::Always},
                      push::Field{"Status", "Status", &AcceptedMessage::Status, Presence::Always}};
  }
};

struct SendMessageCommandRunner {
  std::string Message, Settings, Target;
  std::unique_ptr<SendMessageSender> sender;
  output::Utilities* utils = nullptr;
  void Run(cli::Command& command);
};

struct SendMessagesInBulkCommandRunner {
  std::string Body;
  std::string BatchSize, Parallel, SaveFailed;  // empty: the whole list at once, 4, none
  std::unique_ptr<SendMessagesInBulkSender> sender;
  output::Utilities* utils = nullptr;
  void Run(cli::Command& command);
};

struct GetAppMessageStatusCommandRunner {
  std::string MessageID;
  std::unique_ptr<GetAppMessageStatusSender> sender;
  output::Utilities* utils = nullptr;
  void Run(cli::Command& command);
};

struct GetMessageCommandRunner {
  std::string MessageID;
  std::unique_ptr<GetMessageSender> sender;
  output::Utilities* utils = nullptr;
  void Run(cli::Command& command);
};

// The delivery status of a message, from `orbit pn message message-status`
// run as a child process: its output without the first ten characters,
// trimmed. An error when the child cannot start or fails.
Result<std::string> MessageStatusFromHost(const std::string& messageID);

}  // namespace pn::commands::pushservicev1
