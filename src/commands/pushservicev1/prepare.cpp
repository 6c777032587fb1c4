/*
 * Runs the opening that the message commands share and returns the form together with a client
 * over the resolved instance. Prepare works in a fixed order: trace log, login, output format,
 * query, the single reader of standard input, the command's own check, the progress line, and only
 * then the instance name and its client. Every flag fault therefore fails before any instance
 * lookup or request. VisitGivenFlags is the walk over the given flags that both the standard-input
 * check and SetMessageId rely on.
 */
#include "commands/pushservicev1/prepare.h"

#include <utility>
#include <vector>

#include "commands/pushservicev1/json_input.h"
#include "commands/session.h"
#include "i18n/i18n.h"
#include "output/printer.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

// Standard input can feed one flag only; more fails before any request.
Status OneReaderOfStandardInput(cli::Command& command) {
  std::vector<std::pair<std::string, std::string>> given;
  (void)VisitGivenFlags(command, [&](const std::string& name, const std::string& value) -> Status {
    given.emplace_back(name, value);
    return {};
  });
  return OneStandardInputReader(given);
}

}  // namespace

Status VisitGivenFlags(cli::Command& command,
                       const std::function<Status(const std::string& name, const std::string& value)>& visit) {
  // Only flags the user set are visited; PN_CHECK returns at the first error.
  for (cli::Flag* flag : command.LocalFlags())
    if (flag->changed) PN_CHECK(visit(flag->name, flag->value));
  return {};
}

Result<Prepared> Prepare(cli::Command& command, output::Utilities& utils, const Session& session,
                         const Opening& opening) {
  auto resolver = std::make_shared<InstanceResolver>(session);
  trace::StartLogger(resolver->session().trace);
  PN_CHECK(resolver->session().RequireLogin());
  Form form = FormOf(command);
  PN_CHECK(CheckOutputFormat(form.format));
  // A malformed query fails before anything is sent: a script must not
  // repeat a send that went out only to fail at printing.
  if (Status query = output::CheckQuery(form.query); !query) return Fail(Error("--query: " + query.error().message()));
  PN_CHECK(OneReaderOfStandardInput(command));
  if (opening.check) PN_CHECK(opening.check());
  if (!opening.progress.empty()) utils.Progress(opening.progress, form.format);
  // The instance is named only after every check has passed, so a bad flag costs no lookup.
  PN_TRY(std::string name, resolver->Name(ChosenInstanceOf(command), form.notices()));
  PN_TRY(auto client, PushClient::Open(std::move(resolver), name, opening.adapt_client));
  return Prepared{std::move(form), std::move(client)};
}

Status WithSessionHint(Status status) {
  // Only an ApiKeyNotFound failure gains the renewal hint for its host; success and any other
  // error pass through unchanged.
  const auto* missing = status ? nullptr : status.error().As<ApiKeyNotFound>();
  if (!missing) return status;
  return Fail(WithRenewalHint(missing->host, status.error()));
}

Result<std::string> Prepared::ApplicationId(std::string_view message) const {
  const std::string& name = client->instance().name;
  PN_TRY(std::string guid, client->resolver().controller().ApplicationId(name));
  // A lookup that succeeds but finds no GUID fails with `message`, its {{.InstanceName}} filled
  // with the instance name.
  if (guid.empty()) return Fail(i18n::Tr(message, {{"InstanceName", name}}));
  return guid;
}

}  // namespace pn::commands::pushservicev1
