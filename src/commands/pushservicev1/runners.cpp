#include "commands/pushservicev1/runners.h"

#include <cstdlib>
#include <iostream>

#include "base/exit.h"
#include "commands/pushservicev1/bulk/batches.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/progress.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "commands/pushservicev1/bulk/timings.h"
#include "commands/pushservicev1/json_input.h"
#include "commands/pushservicev1/service.h"
#include "i18n/i18n.h"
#include "output/printer.h"
#include "output/to_value.h"
#include "push/direct_reader.h"
#include "trace/printer.h"

namespace pn::commands::pushservicev1 {

std::string OutputFormat;
std::string Query;

namespace {

void StartTrace() {
  const char* setting = std::getenv("TRACE");
  trace::StartLogger(setting ? setting : "");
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

// Standard input can feed one flag only; more ends the command before any
// request is sent.
void RequireOneStandardInputReader(output::Utilities& utils, cli::Command& command) {
  std::vector<std::pair<std::string, std::string>> given;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) { given.emplace_back(name, value); });
  utils.HandleError(OneStandardInputReader(given));
}

// A malformed query ends the command before anything is sent: a script
// must not repeat a send that went out only to fail at printing.
void RequireValidQuery(output::Utilities& utils) { utils.HandleError(output::CheckQuery(Query)); }

// A result asked for in a chosen form: --output or --query was given.
bool FormChosen() { return !OutputFormat.empty() || !Query.empty(); }

// A success answer that is not JSON (a proxy's login page, say) carries no
// result: the command cannot tell that the service did what was asked, so
// it fails instead of printing OK over nothing.
template <class T>
void RequireResult(output::Utilities& utils, const push::Outcome<T>& outcome) {
  if (outcome.decoded || !outcome.response) return;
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

// Without --output or --query: "OK" and the summary of what was accepted.
// With either: the whole response in the chosen form, narrowed by the query.
template <class T, class Summarize>
void PrintAccepted(output::Utilities& utils, const std::optional<T>& result, Summarize summarize) {
  if (!FormChosen()) {
    OutputFormat = "table";
    utils.Ok();
    if (result) {
      utils.PrintOutput(output::ToValue(summarize(*result)), OutputFormat, "", "");
      return;
    }
  }
  if (OutputFormat.empty()) OutputFormat = "table";
  utils.PrintOutput(output::ToValue(result), OutputFormat, Query, "");
}

AcceptedMessage Accepted(const push::MessageResponseModel& response) {
  return AcceptedMessage{response.MessageID.value_or(""), "Accepted"};
}

template <class T>
T Take(output::Utilities& utils, Result<T> result) {
  if (!result) utils.HandleError(result.error());
  return std::move(*result);
}

// The answer kept for entry `i` (its compact JSON form), as a record.
push::MessageResponseModel BulkAnswer(output::Utilities& utils, const bulk::BulkOutcome& sent, std::size_t i) {
  auto record = Take(utils, push::DecodeModel<push::MessageResponseModel>(sent.responses[i]));
  return record ? std::move(*record) : push::MessageResponseModel{};
}

// The whole answers for the `accepted` entries in the chosen form. A
// document with no query is written one answer at a time, so that a large
// campaign's answers are never held as records, a document and a text at
// once; a query or a table needs them all.
void PrintBulkAnswers(output::Utilities& utils, const bulk::BulkOutcome& sent,
                      const std::vector<std::size_t>& accepted) {
  if (OutputFormat.empty()) OutputFormat = "table";
  if (Query.empty() && output::IsDocumentFormat(OutputFormat) && !accepted.empty()) {
    utils.PrintEach(OutputFormat, accepted.size(),
                    [&](std::size_t k) { return output::ToValue(BulkAnswer(utils, sent, accepted[k])); });
    return;
  }
  std::vector<push::MessageResponseModel> records;
  records.reserve(accepted.size());
  for (std::size_t i : accepted) records.push_back(BulkAnswer(utils, sent, i));
  utils.PrintOutput(output::ToValue(records), OutputFormat, Query, "");
}

// What a bulk send accepted, in input order, then what it did not: FAILED
// with the positions of those entries (saved to `save_path` when given).
void ReportBulk(output::Utilities& utils, const bulk::BulkInput& input, const bulk::BulkOutcome& sent,
                const std::string& save_path) {
  std::vector<std::size_t> failed = sent.Failed();
  std::string saved;
  if (!failed.empty() && !save_path.empty())
    if (Status s = bulk::SaveFailed(save_path, input, failed); !s)
      saved = "\n" + i18n::Tr("The entries that were not accepted could not be saved to {{.Path}}: {{.Error}}",
                              {{"Path", save_path}, {"Error", s.error().message()}});
  // One request refused as a whole fails as it always did: with its reason.
  if (failed.size() == input.size() && sent.batches == 1 && sent.errors.size() == 1)
    utils.HandleError(Error(sent.errors.front() + saved));
  if (failed.size() < input.size() || input.size() == 0) {
    std::vector<std::size_t> accepted;
    for (std::size_t i = 0; i < input.size(); ++i)
      if (sent.accepted[i]) accepted.push_back(i);
    if (FormChosen()) {
      PrintBulkAnswers(utils, sent, accepted);
    } else {
      std::vector<AcceptedMessage> summaries;
      for (std::size_t i : accepted) summaries.push_back(AcceptedMessage{sent.ids[i], "Accepted"});
      OutputFormat = "table";
      if (failed.empty()) utils.Ok();
      utils.PrintOutput(output::ToValue(summaries), OutputFormat, "", "");
    }
  }
  if (failed.empty()) return;
  std::string reasons;
  for (const std::string& e : sent.errors) reasons += "\n" + e;
  utils.HandleError(Error(i18n::Tr("{{.Failed}} of {{.Total}} messages were not accepted, at input positions "
                                   "{{.Positions}}:",
                                   {{"Failed", std::to_string(failed.size())},
                                    {"Total", std::to_string(input.size())},
                                    {"Positions", bulk::FormatPositions(failed)}}) +
                          reasons + saved));
}

}  // namespace

void SendMessageCommandRunner::Run(cli::Command& command) {
  StartTrace();
  RequireValidQuery(*utils);
  RequireOneStandardInputReader(*utils, command);
  utils->Progress("Sending message...", OutputFormat);
  InitializeServiceInstance(*utils, InstanceName());
  push::SendMessageOptions options;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name == "message") {
      options.SetApplicationID(ApplicationIDOrFail(*utils, kAppIDNotFound));
      if (auto message = Take(*utils, DecodeInput<push::Message>(*utils, name, value))) options.SetMessage(*message);
    } else if (name == "settings") {
      if (auto settings = Take(*utils, DecodeInput<push::Settings>(*utils, name, value)))
        options.SetSettings(*settings);
    } else if (name == "target") {
      if (auto target = Take(*utils, DecodeInput<push::Target>(*utils, name, value))) options.SetTarget(*target);
    }
  });
  auto outcome = SendOrFail(*utils, *sender, options);
  PrintAccepted(*utils, outcome.result, Accepted);
}

void SendMessagesInBulkCommandRunner::Run(cli::Command& command) {
  StartTrace();
  RequireValidQuery(*utils);
  RequireOneStandardInputReader(*utils, command);
  bulk::BatchPlan plan;
  plan.batch_size = Take(*utils, bulk::ParseCount("batch-size", BatchSize, 0));
  plan.parallel = Take(*utils, bulk::ParseCount("parallel", Parallel, plan.parallel));
  utils->Progress("Sending bulk messages...", OutputFormat);
  InitializeServiceInstance(*utils, InstanceName());
  push::SendMessagesInBulkOptions options;
  std::optional<bulk::BulkInput> input;
  double decode_seconds = 0;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name != "body") return;
    options.SetApplicationID(ApplicationIDOrFail(*utils, kAppIDNotFound));
    double start = bulk::ThreadCpuSeconds();
    input = Take(*utils, bulk::BulkInput::Read(Take(*utils, ReadJSONInput(*utils, value))));
    decode_seconds = bulk::ThreadCpuSeconds() - start;
    // The entries go out in batches, already written; a present empty list
    // stands for them in the checks of the options.
    if (!input->absent()) options.SetBody({});
  });
  if (!input || input->absent()) {
    SendOrFail(*utils, *sender, options);  // fails the checks: there is no list
    return;
  }
  plan.keep_responses = FormChosen();
  bulk::ProgressLine progress(bulk::ProgressLine::StderrIsTerminal());
  auto sent = bulk::SendInBatches(
      *input, plan, [&](const bulk::BatchParts& body) { return sender->SendEncoded(options, body); },
      [&](std::size_t accepted, std::size_t total, std::size_t batches) { progress.Update(accepted, total, batches); });
  progress.Clear();
  bulk::ReportTimings(decode_seconds, sent.encode_seconds, input->size());
  ReportBulk(*utils, *input, sent, SaveFailed);
}

void GetAppMessageStatusCommandRunner::Run(cli::Command& command) {
  StartTrace();
  RequireValidQuery(*utils);
  InitializeServiceInstance(*utils, InstanceName());
  push::GetAppMessageStatusOptions options;
  VisitGivenFlags(command, [&](const std::string& name, const std::string& value) {
    if (name != "message_id") return;
    options.SetApplicationID(ApplicationIDOrFail(*utils, kInstanceMissing));
    options.SetMessageID(value);
  });
  auto outcome = SendOrFail(*utils, *sender, options);
  utils->PrintOutput(output::ToValue(outcome.result), OutputFormat, Query, "");
}

void GetMessageCommandRunner::Run(cli::Command& command) {
  StartTrace();
  RequireValidQuery(*utils);
  utils->Progress("Retrieving message details...", OutputFormat);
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
    // A script reading a document finds none rather than this text.
    (output::IsDocumentFormat(OutputFormat) ? std::cerr : std::cout) << status.error().message() << "\n";
    pn::Exit(0);
  }
  if (FormChosen()) {
    if (OutputFormat.empty()) OutputFormat = "table";
    utils->PrintOutput(output::ToValue(outcome.result), OutputFormat, Query, *status);
    return;
  }
  OutputFormat = "table";
  utils->Ok();
  utils->PrintCustom(output::ToValue(outcome.result), *status);
}

}  // namespace pn::commands::pushservicev1
