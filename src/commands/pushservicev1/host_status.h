#pragma once
// `message get` asks the host tool for the delivery status: the host runs
// this plug-in's hidden message-status command with the same session.
#include <string>

#include "base/error.h"

namespace pn::commands::pushservicev1 {

// The delivery status of a message, from `orbit pn message message-status`
// run as a child process: its output without the first ten characters,
// trimmed. An error when the child cannot start or fails.
Result<std::string> MessageStatusFromHost(const std::string& messageID);

}  // namespace pn::commands::pushservicev1
