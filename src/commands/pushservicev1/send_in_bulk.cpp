// `message send-in-bulk`: a list of messages in batches, several in flight
// at once; what was accepted is printed in input order, what was not is the
// failure, listed by input position and saved with --save-failed.
#include "commands/pushservicev1/bulk/batches.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/progress.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "commands/pushservicev1/bulk/timings.h"
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/json_input.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/results.h"
#include "commands/pushservicev1/sender.h"
#include "i18n/i18n.h"
#include "output/printer.h"
#include "push/direct_reader.h"

namespace pn::commands::pushservicev1 {
namespace {

// The answers kept for the `accepted` entries (their compact JSON forms)
// in the chosen form. A document with no query is written one answer at a
// time, so that a large campaign's answers are never held as records, a
// document and a text at once; a query or a table needs them all.
Status PrintBulkAnswers(output::Utilities& utils, const bulk::BulkOutcome& sent,
                        const std::vector<std::size_t>& accepted) {
  auto answer = [&](std::size_t i) -> Result<push::MessageResponseModel> {
    PN_TRY(auto record, push::DecodeModel<push::MessageResponseModel>(sent.responses[i]));
    return record ? std::move(*record) : push::MessageResponseModel{};
  };
  if (OutputFormat.empty()) OutputFormat = "table";
  if (Query.empty() && output::IsDocumentFormat(OutputFormat) && !accepted.empty()) {
    Status decoded;
    utils.PrintEach(OutputFormat, accepted.size(), [&](std::size_t k) {
      auto record = answer(accepted[k]);
      if (!record && decoded) decoded = Fail(record.error());
      return output::ToValue(record ? *record : push::MessageResponseModel{});
    });
    return decoded;
  }
  std::vector<push::MessageResponseModel> records;
  records.reserve(accepted.size());
  for (std::size_t i : accepted) {
    PN_TRY(auto record, answer(i));
    records.push_back(std::move(record));
  }
  utils.PrintOutput(output::ToValue(records), OutputFormat, Query, "");
  return {};
}

// What a bulk send accepted, in input order, then what it did not: the
// error lists the positions of those entries (saved to `save_path` when
// given) and the reasons.
Status ReportBulk(output::Utilities& utils, const bulk::BulkInput& input, const bulk::BulkOutcome& sent,
                  const std::string& save_path) {
  std::vector<std::size_t> failed = sent.Failed();
  std::string saved;
  if (!failed.empty() && !save_path.empty())
    if (Status s = bulk::SaveFailed(save_path, input, failed); !s)
      saved = "\n" + i18n::Tr("The entries that were not accepted could not be saved to {{.Path}}: {{.Error}}",
                              {{"Path", save_path}, {"Error", s.error().message()}});
  // One request refused as a whole fails as it always did: with its reason.
  if (failed.size() == input.size() && sent.batches == 1 && sent.errors.size() == 1)
    return Fail(sent.errors.front() + saved);
  if (failed.size() < input.size() || input.size() == 0) {
    std::vector<std::size_t> accepted;
    for (std::size_t i = 0; i < input.size(); ++i)
      if (sent.accepted[i]) accepted.push_back(i);
    if (FormChosen()) {
      PN_CHECK(PrintBulkAnswers(utils, sent, accepted));
    } else {
      std::vector<AcceptedMessage> summaries;
      for (std::size_t i : accepted) summaries.push_back(AcceptedMessage{sent.ids[i], "Accepted"});
      OutputFormat = "table";
      if (failed.empty()) utils.Ok();
      utils.PrintOutput(output::ToValue(summaries), OutputFormat, "", "");
    }
  }
  if (failed.empty()) return {};
  std::string reasons;
  for (const std::string& e : sent.errors) reasons += "\n" + e;
  return Fail(i18n::Tr("{{.Failed}} of {{.Total}} messages were not accepted, at input positions {{.Positions}}:",
                       {{"Failed", std::to_string(failed.size())},
                        {"Total", std::to_string(input.size())},
                        {"Positions", bulk::FormatPositions(failed)}}) +
              reasons + saved);
}

struct SendMessagesInBulkCommandRunner {
  std::string Body;
  std::string BatchSize, Parallel, SaveFailed;  // empty: the whole list at once, 4, none
  output::Utilities* utils = nullptr;

  Status Run(cli::Command& command) {
    bulk::BatchPlan plan;
    auto check = [&]() -> Status {
      PN_TRY(plan.batch_size, bulk::ParseCount("batch-size", BatchSize, 0));
      PN_TRY(plan.parallel, bulk::ParseCount("parallel", Parallel, plan.parallel));
      return {};
    };
    PN_TRY(Prepared prepared, Prepare(command, *utils, {.progress = "Sending bulk messages...", .check = check}));
    push::SendMessagesInBulkOptions options;
    std::optional<bulk::BulkInput> input;
    double decode_seconds = 0;
    PN_CHECK(VisitGivenFlags(command, [&](const std::string& name, const std::string& value) -> Status {
      if (name != "body") return {};
      PN_TRY(std::string guid, prepared.ApplicationId(kAppIDNotFound));
      options.SetApplicationID(guid);
      double start = bulk::ThreadCpuSeconds();
      PN_TRY(std::string text, ReadJSONInput(*utils, value));
      PN_TRY(input, bulk::BulkInput::Read(std::move(text)));
      decode_seconds = bulk::ThreadCpuSeconds() - start;
      // The entries go out in batches, already written; a present empty
      // list stands for them in the checks of the options.
      if (!input->absent()) options.SetBody({});
      return {};
    }));
    if (!input || input->absent()) {
      // Fails the checks of the options: there is no list.
      PN_TRY(auto outcome, Checked(SendMessagesInBulkSender::Send(*prepared.client, options)));
      (void)outcome;
      return {};
    }
    plan.keep_responses = FormChosen();
    bulk::ProgressLine progress(bulk::ProgressLine::StderrIsTerminal());
    PushClient& client = *prepared.client;
    auto sent = bulk::SendInBatches(
        *input, plan,
        [&](const bulk::BatchParts& body) {
          return client.Send(options, [&body](push::PushServiceV1& c, const push::SendMessagesInBulkOptions& o) {
            return c.SendMessagesInBulkEncoded(o, body);
          });
        },
        [&](std::size_t accepted, std::size_t total, std::size_t batches) {
          progress.Update(accepted, total, batches);
        });
    progress.Clear();
    bulk::ReportTimings(decode_seconds, sent.encode_seconds, input->size());
    return ReportBulk(*utils, *input, sent, SaveFailed);
  }
};

}  // namespace

std::unique_ptr<cli::Command> GetSendMessagesInBulkCommand(output::Utilities& utils) {
  using i18n::Tr;
  auto runner = NewRunner<SendMessagesInBulkCommandRunner>(utils);
  auto bulk = std::make_unique<cli::Command>(
      "send-in-bulk --body BODY [--output FORMAT]", Tr("Send Bulk Messages."),
      Tr("Send bulk messages with different options to be specified. The sent messages are stored and would auto "
         "expire in 10 days. You would not be able to retrieve information about a message using GET, after this "
         "specified time limit."));
  bulk->disable_flags_in_use_line = true;
  bulk->Flags()
      .AddString("body", Tr("Array of messages in JSON string format that needs to be sent in bulk."), &runner->Body)
      .required = true;
  bulk->Flags().AddString("batch-size",
                          Tr("Send batches of at most `N` messages. By default the whole list goes in one "
                             "request, split in halves while the service refuses it as too large."),
                          &runner->BatchSize);
  bulk->Flags().AddString("parallel", Tr("Send up to `K` batches at the same time (default 4)."), &runner->Parallel);
  bulk->Flags().AddString(
      "save-failed", Tr("Write the messages that were not accepted to `FILE`, as a bulk body ready to send again."),
      &runner->SaveFailed);
  bulk->action = ActionOf(runner);
  return bulk;
}

}  // namespace pn::commands::pushservicev1
