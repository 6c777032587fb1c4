#pragma once
// The hand-off of the host session to the commands: environment variables
// set in a fixed order (for the host's children), the IAM token renewed
// last, and the same values given to the command's session directly.
#include "base/error.h"
#include "commands/session.h"
#include "shell/context.h"

namespace pn::plugin {

// Sets TRACE, ACCOUNT_ID, API_ENDPOINT, REGION, RESOURCE_GROUP_NAME,
// RESOURCE_GROUP_GUID in this order, each right after it is read from the
// context, then IAM_TOKEN when the token renewal succeeds; each value goes
// into `session` too (its token stays the inherited IAM_TOKEN, if any, when
// the renewal fails). The renewal's failure, if any. Without a session
// (`renew` false) nothing is renewed: there is nothing to renew it with, and
// the command is to fail before any request.
Status setEnv(shell::PluginContext& context, bool renew, commands::Session& session);

}  // namespace pn::plugin
