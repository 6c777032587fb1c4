#pragma once
// The opening every message command shares: the trace log, the query
// check, one reader of standard input, the command's own flag checks, the
// progress line, and the instance with its client handle.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/command.h"
#include "commands/pushservicev1/push_client.h"
#include "commands/pushservicev1/results.h"
#include "output/utilities.h"

namespace pn::commands::pushservicev1 {

struct Opening {
  std::string_view progress;                 // said before the instance is resolved; empty: nothing
  std::function<Status()> check = nullptr;   // the command's own flag checks, if any
  PushClient::Adapt adapt_client = nullptr;  // a change to the clients built, if any
};

// What the opening made: the form asked for and the client handle over the
// resolved instance (with the session, read once).
struct Prepared {
  Form form;
  std::shared_ptr<PushClient> client;

  // The instance's application GUID; none found fails with `message`
  // filled with the instance name.
  Result<std::string> ApplicationId(std::string_view message) const;
};

// `session` is the command's, as the plug-in start made it.
Result<Prepared> Prepare(cli::Command& command, output::Utilities& utils, const Session& session,
                         const Opening& opening);

inline constexpr std::string_view kAppIDNotFound = "App ID not found for instance {{.InstanceName}}.";
inline constexpr std::string_view kInstanceMissing = "Push service instance {{.InstanceName}} doesnt exist.";

// Calls visit(name, value) for the command's own flags that were given, by
// name in alphabetical order; the first error ends the visit.
Status VisitGivenFlags(cli::Command& command,
                       const std::function<Status(const std::string& name, const std::string& value)>& visit);

// Visits --message_id: sets the instance's application GUID (none found
// fails with `missing`) and the message ID into `options`.
template <class Options>
Status SetMessageId(cli::Command& command, const Prepared& prepared, std::string_view missing, Options& options) {
  return VisitGivenFlags(command, [&](const std::string& name, const std::string& value) -> Status {
    if (name != "message_id") return {};
    PN_TRY(std::string guid, prepared.ApplicationId(missing));
    options.SetApplicationID(guid);
    options.SetMessageID(value);
    return {};
  });
}

}  // namespace pn::commands::pushservicev1
