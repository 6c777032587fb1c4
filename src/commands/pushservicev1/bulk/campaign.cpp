/*
 * Prepares a campaign and reports on it. Prepare parses the count flags, opens the optional
 * journal, and reads the body once through PlanCampaign; if any entry is faulty it refuses the
 * whole campaign before anything is sent. BindJournal and PrintPlan then work from the stored
 * plan, and PrintPlan writes the batch sizes as JSON, YAML, or a sentence followed by a table.
 * WithInputPositions turns the service's batch-relative entry indexes into input positions for
 * error text.
 */
#include "commands/pushservicev1/bulk/campaign.h"

#include <malloc.h>

#include <cctype>
#include <charconv>
#include <sstream>

#include "base/strings.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/timings.h"
#include "i18n/i18n.h"
#include "output/printer.h"
#include "terminal/table.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

// The entries that cannot be sent, by input position: the first few in
// full, then how many more.
Error EntryFaults(const Plan& plan) {
  // The counts come from the plan's fault_count and messages. faults may list fewer entries than
  // fault_count, and the rest are summed up at the end.
  std::string text =
      "--body: " +
      i18n::Tr(
          R"({{.Failed}} of {{.Total}} {{plural .Total "entry" "entries"}} of the body cannot be sent; nothing was sent:)",
          {{"Failed", std::to_string(plan.fault_count)}, {"Total", std::to_string(plan.messages)}});
  for (const EntryFault& f : plan.faults) {
    std::string entry = std::to_string(f.entry + 1);
    // Entries are counted from 0 in the plan and shown from 1. A line of 0 means no line is known,
    // so it is left out.
    text += "\n" + (f.line > 0 ? i18n::Tr("entry {{.Entry}} (line {{.Line}}): {{.Reason}}",
                                          {{"Entry", entry}, {"Line", std::to_string(f.line)}, {"Reason", f.reason}})
                               : i18n::Tr("entry {{.Entry}}: {{.Reason}}", {{"Entry", entry}, {"Reason", f.reason}}));
  }
  if (plan.fault_count > plan.faults.size())
    text += "\n" + i18n::Tr("and {{.Count}} more", {{"Count", std::to_string(plan.fault_count - plan.faults.size())}});
  return Error(text);
}

// A body that cannot be read, or is not a list, names the flag.
template <class T>
Result<T> BodyFault(Result<T> result) {
  // Only a failure is rewritten, with the flag name in front; a success passes through unchanged.
  if (!result) return Fail(Error("--body: " + result.error().message()));
  return result;
}

}  // namespace

std::string WithInputPositions(std::string_view reason, std::uint64_t first) {
  std::string out;
  std::size_t i = 0;
  // Worked example: reason "[3].title is empty" with first 5000 gives "entry 5004: title is
  // empty", which is index 3 plus first plus 1, and the '.' right after the bracket becomes ": ".
  // A bracket that is not closed, or that holds more than a number, is copied with its '[' and the
  // scan goes on after it.
  for (std::size_t open; (open = reason.find('[', i)) != std::string_view::npos;) {
    std::size_t close = reason.find(']', open);
    std::uint64_t index = 0;
    auto [end, ec] = std::from_chars(reason.data() + open + 1, reason.data() + reason.size(), index);
    if (close == std::string_view::npos || ec != std::errc() || end != reason.data() + close) {
      out += reason.substr(i, open + 1 - i);
      i = open + 1;
      continue;
    }
    out += reason.substr(i, open - i);
    out += i18n::Tr("entry {{.Entry}}", {{"Entry", std::to_string(first + index + 1)}});
    i = close + 1;
    if (i < reason.size() && reason[i] == '.') {
      out += ": ";
      ++i;
    }
  }
  return out + std::string(reason.substr(i));
}

Result<std::shared_ptr<Campaign>> Campaign::Prepare(const CampaignFlags& flags) {
  std::shared_ptr<Campaign> c(new Campaign());
  c->flags_ = flags;
  PlanSettings settings;
  PN_TRY(c->batch_size_, ParseCount("batch-size", flags.batch_size, 0));
  PN_TRY(c->parallel_, ParseCount("parallel", flags.parallel, 4));
  PN_TRY(settings.max_request_bytes, ParseCount("max-request-bytes", flags.max_request_bytes, kDefaultMaxRequestBytes));
  settings.batch_size = c->batch_size_;
  // With a journal, the plan is told which entries it already holds as accepted and computes a
  // body fingerprint, which is checked against the journal below.
  if (!flags.journal.empty()) {
    PN_TRY(c->journal_, Journal::Open(flags.journal, flags.dry_run));
    settings.accepted = c->journal_->accepted();
    settings.fingerprint = true;
  }
  // Batch windows of a few MiB come and go all campaign long: kept in the
  // heap rather than mapped and unmapped each time, their pages are
  // touched once, not faulted in afresh for every batch.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  // Only opening and planning the body are timed, on this thread's processor clock; the result is
  // kept as the check time.
  double start = ThreadCpuSeconds();
  PN_TRY(c->source_, BodyFault(BodySource::Open(flags.body, flags.body_is_file)));
  PN_TRY(c->plan_, BodyFault(PlanCampaign(c->source_, settings)));
  c->check_seconds_ = ThreadCpuSeconds() - start;
  // Any faulty entry stops the campaign here, before the journal check and before any send.
  if (c->plan_.fault_count > 0) return Fail(EntryFaults(c->plan_));
  // A null body has no list, so there is no fingerprint to hold the journal to.
  if (c->journal_ && !c->plan_.absent) PN_CHECK(c->journal_->CheckBody(c->plan_.fingerprint, c->plan_.messages));
  return c;
}

Status Campaign::BindJournal(std::string instance, std::string account, std::string endpoint) {
  // Without a journal, or without a list, there is nothing to bind, and that counts as success.
  if (!journal_ || plan_.absent) return {};
  return journal_->Bind(
      {plan_.fingerprint, plan_.messages, std::move(instance), std::move(account), std::move(endpoint)});
}

Status Campaign::PrintPlan(output::Utilities& utils) const {
  std::vector<std::uint64_t> sizes = plan_.BatchSizes();
  std::uint64_t remaining = 0;
  // remaining is the sum of the planned batch sizes; it is shown only when a journal is open.
  for (std::uint64_t n : sizes) remaining += n;
  std::string lower = AsciiLower(flags_.format);
  if (lower == "json" || lower == "yaml") {
    // {"messages": N, "batches": [n1, ...]}, members in that order.
    bool json = lower == "json";
    // With sizes {3, 2} and no journal, the JSON is {"messages": 5, "batches": [3, 2]}, with each
    // size on its own line.
    std::string doc = json ? "{\n  \"messages\": " + std::to_string(plan_.messages) + ",\n"
                           : "messages: " + std::to_string(plan_.messages) + "\n";
    if (journal_)
      doc += json ? "  \"remaining\": " + std::to_string(remaining) + ",\n"
                  : "remaining: " + std::to_string(remaining) + "\n";
    doc += json ? "  \"batches\": [" : "batches:";
    for (std::size_t i = 0; i < sizes.size(); ++i)
      doc += json ? (i ? ",\n    " : "\n    ") + std::to_string(sizes[i]) : "\n- " + std::to_string(sizes[i]);
    // An empty batch list closes the JSON array on the same line, and YAML writes it as "batches:
    // []".
    if (json) doc += sizes.empty() ? "]\n}" : "\n  ]\n}";
    if (!json && sizes.empty()) doc += " []";
    utils.Say(doc);
    return {};
  }
  if (journal_)
    utils.Say(i18n::Tr(
        R"({{.Remaining}} of {{.Messages}} {{plural .Messages "message" "messages"}} {{plural .Remaining "remains" "remain"}}, {{.Batches}} {{plural .Batches "request" "requests"}}.)",
        {{"Remaining", std::to_string(remaining)},
         {"Messages", std::to_string(plan_.messages)},
         {"Batches", std::to_string(sizes.size())}}));
  else
    utils.Say(i18n::Tr(
        R"({{.Messages}} {{plural .Messages "message" "messages"}} would be sent in {{.Batches}} {{plural .Batches "request" "requests"}}.)",
        {{"Messages", std::to_string(plan_.messages)}, {"Batches", std::to_string(sizes.size())}}));
  if (sizes.empty()) return {};
  std::ostringstream table;
  auto printer = terminal::NewTable(table, {i18n::Tr("Batch"), i18n::Tr("Messages")});
  for (std::size_t i = 0; i < sizes.size(); ++i) printer->Add({std::to_string(i + 1), std::to_string(sizes[i])});
  printer->Print();
  std::string text = table.str();
  // The table's final newline is dropped before the text is said.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  utils.Say(text);
  return {};
}

}  // namespace pn::commands::pushservicev1::bulk
