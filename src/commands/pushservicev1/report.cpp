// `message report`: the delivery status of many messages in one run, with
// one session renewal and one instance resolution, several requests in
// flight; a count per status, the messages with errors, and optionally a
// wait until every message reaches one of the given statuses.
#include <atomic>
#include <iostream>

#include "base/strings.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/progress.h"
#include "commands/pushservicev1/commands.h"
#include "commands/pushservicev1/prepare.h"
#include "commands/pushservicev1/report/fetch.h"
#include "commands/pushservicev1/report/journal_ids.h"
#include "commands/pushservicev1/report/print.h"
#include "commands/pushservicev1/report/wait.h"
#include "commands/pushservicev1/results.h"
#include "i18n/i18n.h"
#include "output/printer.h"

namespace pn::commands::pushservicev1 {
namespace {

using i18n::Tr;
using namespace report;

// Default for --parallel when none is given.
constexpr std::size_t kDefaultParallel = 8;
// The highest --parallel value Check accepts.
constexpr std::size_t kMostParallel = 64;
// Exit status of a run stopped by an interrupt.
constexpr int kInterruptedExit = 130;

// Set by SIGINT while waiting, or by a Retry-After too long to wait for.
std::atomic<bool> stop_run{false};

// The IDs whose status was not fetched, in input order, with at most kErrorRowsShown named; with a
// limit of 3 and five such IDs this gives "a, b, c and 2 more".
std::string Names(const IdList& ids, const Statuses& statuses) {
  std::string out;
  std::size_t named = 0, more = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (statuses.Fetched(i)) continue;
    if (named == kErrorRowsShown) {
      ++more;
      continue;
    }
    out += (named++ ? ", " : "") + std::string(ids[i]);
  }
  if (more > 0) out += " " + Tr("and {{.Count}} more", {{"Count", std::to_string(more)}});
  return out;
}

// Counts the pending messages by last known status, with unfetched ones under "not fetched";
// std::map sorts by name, for example "DELIVERED 2, not fetched 1".
std::string Remaining(const Statuses& statuses, const std::vector<std::uint32_t>& pending) {
  std::map<std::string, std::size_t> by_status;
  for (std::uint32_t i : pending) ++by_status[statuses.StatusOf(i).value_or(Tr("not fetched"))];
  std::string out;
  for (const auto& [name, n] : by_status) out += (out.empty() ? "" : ", ") + name + " " + std::to_string(n);
  return out;
}

struct ReportCommandRunner {
  std::string Ids, Journal, Parallel, Wait, Until;
  output::Utilities* utils = nullptr;
  const Invocation* run = nullptr;

  std::optional<IdList> ids;
  std::optional<WaitFlags> wait;
  std::size_t parallel = kDefaultParallel;

  // Runs as the opening's check: after login and the format checks, before any instance lookup.
  Status Check(cli::Command& command) {
    bool by_ids = command.LookupFlag("ids")->changed, by_journal = command.LookupFlag("journal")->changed;
    // Both or neither of --ids and --journal fail.
    if (by_ids == by_journal) return Fail(Tr("Give exactly one of --ids and --journal."));
    // kDefaultParallel is passed to ParseCount as the default; a result above kMostParallel is
    // refused.
    PN_TRY(parallel, bulk::ParseCount("parallel", Parallel, kDefaultParallel));
    if (parallel > kMostParallel)
      return Fail(
          Tr("--parallel: at most {{.Most}} requests at the same time", {{"Most", std::to_string(kMostParallel)}}));
    PN_TRY(wait, ParseWaitFlags(Wait, Until));
    if (by_ids) {
      PN_TRY(ids, ReadIds(Ids));
    } else {
      PN_TRY(ids, ReadJournalIds(Journal));
    }
    return {};
  }

  Status Run(cli::Command& command) {
    // The Pause shares stop_run, and adapt_client installs it on every client built, the fresh one
    // included.
    auto pause = std::make_shared<Pause>(stop_run);
    PN_TRY(Prepared prepared, Prepare(command, *utils, run->session,
                                      {.progress = "Fetching delivery statuses...",
                                       .check = [&] { return Check(command); },
                                       .adapt_client = [pause](push::PushServiceV1& c) { InstallPause(c, pause); }}));
    // The GUID is resolved once and used for every request.
    PN_TRY(std::string guid, prepared.ApplicationId(kAppIDNotFound));
    Statuses statuses(ids->size());
    FetchRun run{*prepared.client, guid, *ids, statuses, *pause, stop_run, static_cast<unsigned>(parallel)};
    const std::string format = AsciiLower(prepared.form.format), &query = prepared.form.query;
    // Statuses are streamed as a document only without a query, because a query needs the whole
    // document first.
    bool document = output::IsDocumentFormat(format) && query.empty();
    std::vector<std::uint32_t> pending;
    if (wait) {
      // stop_run is set by SIGINT only during the wait.
      StopOnInterrupt(stop_run);
      pending = WaitForStatuses(run, *wait);
      // The run counts as ok only when no message is pending and every fetch succeeded.
      PN_CHECK(Print(format, query, document, statuses, pending.empty() && statuses.Failures() == 0));
    } else if (document) {
      // The head goes out before fetching; the callback waits for each status in input order, so
      // the document follows the ID order even though fetches finish in any order.
      DocumentWriter writer(std::cout, format, *ids, statuses);
      writer.Head();
      Fetch(run, All(), [&] {
        for (std::size_t i = 0; i < ids->size(); ++i) {
          statuses.WaitFor(i);
          writer.Message(i);
        }
      });
      writer.Tail();
    } else {
      // The progress line runs on stderr while fetching, and the tables are printed afterwards.
      Fetch(run, All(), [&] { ShowProgress(statuses); });
      PN_CHECK(Print(format, query, document, statuses, statuses.Failures() == 0));
    }
    // The exit status comes from Outcome, whichever way the output was printed.
    return Outcome(statuses, *pause, pending);
  }

  // The indexes 0 to n-1, so each message is fetched once.
  std::vector<std::uint32_t> All() const {
    std::vector<std::uint32_t> all(ids->size());
    for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    return all;
  }

  void ShowProgress(Statuses& statuses) const {
    bulk::ProgressLine line(bulk::ProgressLine::ForStderr());
    for (;;) {
      // Wakes at least every 200 ms and ends when every status is fetched or the fetch has
      // finished.
      std::size_t done = statuses.WaitChange(std::chrono::milliseconds(200));
      if (done >= ids->size() || statuses.finished()) break;
      line.Show(Tr("{{.Done}} of {{.Total}} statuses fetched",
                   {{"Done", std::to_string(done)}, {"Total", std::to_string(ids->size())}}));
    }
  }

  Status Print(const std::string& format, const std::string& query, bool document, const Statuses& statuses, bool ok) {
    if (document) {
      DocumentWriter writer(std::cout, format, *ids, statuses);
      writer.Head();
      for (std::size_t i = 0; i < ids->size(); ++i) writer.Message(i);
      writer.Tail();
      return {};
    }
    if (!query.empty()) {
      return utils->PrintOutput(output::Value::FromJson(Document(*ids, statuses)), FormatOrTable(format), query, "");
    }
    // The Ok line is printed only when ok holds, before the tables.
    if (ok) utils->Ok();
    return PrintTables(*utils, *ids, statuses);
  }

  Status Outcome(const Statuses& statuses, const Pause& pause, const std::vector<std::uint32_t>& pending) {
    std::cout.flush();
    // A refused wait of zero means stop_run was set by the interrupt, not by an overlong
    // Retry-After.
    if (stop_run && pause.refused() == 0) {
      EndedBySignal stopped;
      stopped.status = kInterruptedExit;
      return Fail(Error::With("", stopped));
    }
    // Failures are reported before pending messages; an overlong Retry-After is put in front as
    // the reason.
    if (std::size_t failed = statuses.Failures(); failed > 0) {
      std::string text = Tr("{{.Count}} statuses could not be fetched: {{.Names}}",
                            {{"Count", std::to_string(failed)}, {"Names", Names(*ids, statuses)}});
      if (pause.refused() > 0)
        text = Tr("The push service asked to wait {{.Seconds}} s, longer than the retries allow.",
                  {{"Seconds", std::to_string(pause.refused())}}) +
               "\n" + text;
      return Fail(text);
    }
    // With a wait, any message still outside --until fails, for example "2 messages are not in
    // SENT, FAILED: PENDING 2".
    if (wait && !pending.empty()) {
      std::string until;
      for (const auto& s : wait->until) until += (until.empty() ? "" : ", ") + s;
      return Fail(Tr(R"({{.Count}} {{plural .Count "message is" "messages are"}} not in {{.Statuses}}: {{.Remaining}})",
                     {{"Count", std::to_string(pending.size())},
                      {"Statuses", until},
                      {"Remaining", Remaining(statuses, pending)}}));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<cli::Command> GetReportCommand(output::Utilities& utils, const Invocation& run) {
  auto runner = NewRunner<ReportCommandRunner>(utils, run);
  auto report = std::make_unique<cli::Command>(
      "report --ids IDS | --journal FILE [--parallel N] [--wait DURATION --until STATUS[,STATUS...]] [--output FORMAT]",
      Tr("Report the delivery status of many messages."),
      Tr("Fetches the delivery status of every message named and prints the number of messages per status, then the "
         "messages whose status carries errors or could not be fetched. The service keeps messages for 10 days."));
  // The use line already lists the flags.
  report->disable_flags_in_use_line = true;
  report->Flags().AddString("ids",
                            Tr("The message `IDS`: a comma-separated list, @FILE or @- (one ID per line, a JSON list "
                               "of IDs, or what send and send-in-bulk print with --output json)."),
                            &runner->Ids);
  report->Flags().AddString("journal", Tr("Read the message IDs from the journal `FILE` of a campaign."),
                            &runner->Journal);
  report->Flags().AddString("parallel", Tr("Fetch up to `N` statuses at the same time (default 8)."),
                            &runner->Parallel);
  report->Flags().AddString("wait",
                            Tr("Ask again for up to `DURATION` (90s, 10m, 1h) until every message is in one of the "
                               "statuses of --until."),
                            &runner->Wait);
  report->Flags().AddString("until", Tr("The `STATUSES` --wait waits for, separated by commas (SENT,FAILED)."),
                            &runner->Until);
  report->action = ActionOf(runner);
  return report;
}

}  // namespace pn::commands::pushservicev1
