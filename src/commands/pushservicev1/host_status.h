#pragma once
// `message get` asks the host tool for the delivery status: the host runs
// this plug-in's hidden message-status command with the same session.
#include <string>

#include "base/error.h"

namespace pn::commands::pushservicev1 {

// The delivery status of a message, from `orbit pn message message-status`
// run as a child process: its output without the first ten characters,
// trimmed. An error when the child cannot start or fails. The child acts
// on `instanceName`, handed to it as PN_INSTANCE (not set when empty).
Result<std::string> MessageStatusFromHost(const std::string& messageID, const std::string& instanceName);

}  // namespace pn::commands::pushservicev1
