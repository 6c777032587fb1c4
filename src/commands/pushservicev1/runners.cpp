#include "commands/pushservicev1/runners.h"

#include <cstdlib>
#include <iostream>

#include "base/exit.h"
#include "commands/pushservicev1/json_input.h"
#include "commands/pushservicev1/service.h"
#include "i18n/i18n.h"
#include "output/to_value.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {

std::string OutputFormat;

namespace {

void StartTrace() {
  const char* setting = std::getenv("TRACE");
  trace::Logger = trace::NewLogger(setting ? setting : "");
}

std::string InstanceName() { return LoadFromConfig(kInstanceNameKey); }

// The application GUID of the selected instance, or the end of the command
// with `message` filled with the instance name.
std::string ApplicationIDOrFail(output::Utilities& utils, const char* message) {
  std::string name = InstanceName();
  std::string guid = getApplicationId(name, utils);
  if (guid.empty()) utils.HandleError(Error(i18n::Tr(message, {{"InstanceName", name}})));
  return guid;
}

constexpr const char* kAppIDNotFound = "App ID not found for instance {{.InstanceName}}.";
constexpr const char* kInstanceMissing = "Push service instance {{.InstanceName}} doesnt exist.";

// The command's own flags that were given, by name in alphabetical order.
template <class F>
void VisitGivenFlags(cli::Command& command, F&& visit) {
  for (cli::Flag* flag : command.LocalFlags())
    if (flag->changed) visit(flag->name, flag->value);
}

// A success answer that is not JSON (a proxy's login page, say) carries no
// result: the command cannot tell that the service did what was asked, so
// it fails instead of printing OK over nothing.
template <class T>
void RequireResult(output::Utilities& utils, const push::Outcome<T>& outcome) {
  if (outcome.result || !outcome.response) return;
  std::string type = outcome.response->GetHeaders().Get("Content-Type").value_or("");
  utils.HandleError(Error("The push service answered with status " + std::to_string(outcome.response->GetStatusCode()) +
                          " and content type \"" + type + "\" instead of JSON."));
}

// Sends through `sender`; any failure ends the command.
template <class Options, class T>
push::Outcome<T> SendOrFail(output::Utilities& utils, RequestSender<Options, T>& sender, const Options& options) {
  auto outcome = sender.Send(options);
  utils.HandleError(outcome.status);
  RequireResult(utils, outcome);
  return outcome;
}

// Without --output: "OK" and the summary of what was accepted. With it: the
// whole response in the chosen form.
template <class T, class Summarize>
void PrintAccepted(output::Utilities& utils, const std::optional<T>& result, Summarize summarize) {
  if (OutputFormat.empty()) {
    OutputFormat = "table";
    utils.Ok();
    if (result) {
      utils.PrintOutput(output::ToValue(summarize(*result)), OutputFormat, "", "");
      return;
    }
  }
  utils.PrintOutput(output::ToValue(result), OutputFormat, "", "");
}

AcceptedMessage Accepted(const push::MessageResponseModel& response) {
  return AcceptedMessage{response.MessageID.value_or(""), "Accepted"};
}

template <class T>
T Take(output::Utilities& utils, Result<T> result) {
  if (!result) utils.HandleError(result.error());
  return std::move(*result);
}

}  // namespace

void SendMessageCommandRunner::Run(cli::Command& command) {
  StartTrace();
  utils->Say("Sending message...");
  InitializeServiceInstance(*utils, InstanceName());
  push::SendMessageOptions options;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name == "message") {
      options.SetApplicationID(ApplicationIDOrFail(*utils, kAppIDNotFound));
      if (auto message = Take(*utils, DecodeInput<push::Message>(*utils, value))) options.SetMessage(*message);
    } else if (name == "settings") {
      if (auto settings = Take(*utils, DecodeInput<push::Settings>(*utils, value))) options.SetSettings(*settings);
    } else if (name == "target") {
      if (auto target = Take(*utils, DecodeInput<push::Target>(*utils, value))) options.SetTarget(*target);
    }
  });
  auto outcome = SendOrFail(*utils, *sender, options);
  PrintAccepted(*utils, outcome.result, Accepted);
}

void SendMessagesInBulkCommandRunner::Run(cli::Command& command) {
  StartTrace();
  utils->Say("Sending bulk messages...");
  InitializeServiceInstance(*utils, InstanceName());
  push::SendMessagesInBulkOptions options;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name != "body") return;
    options.SetApplicationID(ApplicationIDOrFail(*utils, kAppIDNotFound));
    if (auto body = Take(*utils, DecodeInputList<push::SendMessageBody>(*utils, value))) options.SetBody(*body);
  });
  auto outcome = SendOrFail(*utils, *sender, options);
  PrintAccepted(*utils, outcome.result, [](const std::vector<push::MessageResponseModel>& responses) {
    std::vector<AcceptedMessage> summaries;
    for (const auto& response : responses) summaries.push_back(Accepted(response));
    return summaries;
  });
}

void GetAppMessageStatusCommandRunner::Run(cli::Command& command) {
  StartTrace();
  InitializeServiceInstance(*utils, InstanceName());
  push::GetAppMessageStatusOptions options;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name != "message_id") return;
    options.SetApplicationID(ApplicationIDOrFail(*utils, kInstanceMissing));
    options.SetMessageID(value);
  });
  auto outcome = SendOrFail(*utils, *sender, options);
  utils->PrintOutput(output::ToValue(outcome.result), OutputFormat, "", "");
}

void GetMessageCommandRunner::Run(cli::Command& command) {
  StartTrace();
  utils->Say("Retrieving message details...");
  InitializeServiceInstance(*utils, InstanceName());
  push::GetMessageOptions options;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name != "message_id") return;
    options.SetApplicationID(ApplicationIDOrFail(*utils, kAppIDNotFound));
    options.SetMessageID(value);
  });
  auto outcome = SendOrFail(*utils, *sender, options);
  auto status = MessageStatusFromHost(options.MessageID.value_or(""));
  if (!status) {
    std::cout << status.error().message() << "\n";
    pn::Exit(0);
  }
  if (!OutputFormat.empty()) {
    utils->PrintOutput(output::ToValue(outcome.result), OutputFormat, "", *status);
    return;
  }
  OutputFormat = "table";
  utils->Ok();
  utils->PrintCustom(output::ToValue(outcome.result), *status);
}

}  // namespace pn::commands::pushservicev1
