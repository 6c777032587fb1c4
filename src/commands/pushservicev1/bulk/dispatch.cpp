// Campaign::Send: the second pass. Workers take the batches in input order,
// read each again from the body, send it (a batch refused as too large goes
// again in halves), and hand its answers over; they are printed in input
// order as soon as every batch before them is in. The workers never run
// more than --parallel batches ahead of the printing, so that answers held
// for their turn stay few. After SIGINT, SIGTERM or SIGHUP no batch starts;
// those in flight get kGrace to be answered, then are cut off: the workers
// still waiting own what they use and are left behind.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "base/control_escape.h"
#include "base/strings.h"
#include "commands/pushservicev1/bulk/campaign.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/interrupt.h"
#include "commands/pushservicev1/bulk/progress.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "commands/pushservicev1/bulk/timings.h"
#include "commands/pushservicev1/results.h"
#include "i18n/i18n.h"
#include "output/printer.h"
#include "output/to_value.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr int kTooLarge = 413;
constexpr auto kGrace = std::chrono::seconds(10);

// What came of one segment: per entry, its kept answer when accepted, and
// whether its request went without an answer (it may have been processed).
struct SegmentOutcome {
  std::vector<std::string> texts;
  std::vector<char> accepted, unanswered;
  std::vector<std::string> reasons;

  explicit SegmentOutcome(std::uint64_t count) : texts(count), accepted(count, 0), unanswered(count, 0) {}
};

PrintMode ModeOf(const std::string& format, const std::string& query) {
  if (!query.empty()) return PrintMode::kQuery;
  std::string lower = AsciiLower(format);
  if (lower == "json") return PrintMode::kJson;
  if (lower == "yaml") return PrintMode::kYaml;
  return format.empty() ? PrintMode::kTable : PrintMode::kQuery;  // --output table: the whole answers
}

void AddReason(std::vector<std::string>& reasons, std::string reason) {
  if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
}

// Adds entry `index`, the next in input order, to ascending runs.
void AddIndex(std::vector<EntryRange>& ranges, std::uint64_t index) {
  if (!ranges.empty() && ranges.back().first + ranges.back().count == index)
    ++ranges.back().count;
  else
    ranges.push_back({index, 1});
}

}  // namespace

class Dispatcher : public std::enable_shared_from_this<Dispatcher> {
 public:
  // `owner` keeps the plan, the body and the journal alive for workers
  // left behind after a cut-off.
  Dispatcher(std::shared_ptr<const void> owner, const Plan& plan, const BodySource& source, Journal* journal,
             PrintMode mode, std::size_t parallel, SendBatch send)
      : owner_(std::move(owner)),
        plan_(plan),
        source_(source),
        journal_(journal),
        mode_(mode),
        parallel_(std::max<std::size_t>(1, parallel)),
        send_(std::move(send)),
        printer_(mode, std::cout),
        progress_(ProgressLine::ForStderr()) {}

  void Run() {
    std::size_t workers = std::min(parallel_, plan_.segments.size());
    std::vector<std::thread> threads;
    running_ = workers;
    {
      SignalsBlocked blocked;
      for (std::size_t i = 0; i < workers; ++i) threads.emplace_back([self = shared_from_this()] { self->Work(); });
    }
    bool all_done = Wait();
    Close();
    for (auto& t : threads) all_done ? t.join() : t.detach();
  }

  std::uint64_t accepted() const { return accepted_; }
  std::uint64_t requests() const { return requests_; }
  std::uint64_t started() const { return started_; }
  double encode_seconds() const { return encode_seconds_; }
  const std::vector<EntryRange>& failed() const { return failed_; }
  const std::vector<EntryRange>& unanswered() const { return unanswered_; }
  const std::vector<std::string>& reasons() const { return reasons_; }
  const std::optional<Error>& print_error() const { return print_error_; }
  AnswerPrinter& printer() { return printer_; }
  ProgressLine& progress() { return progress_; }

 private:
  // Until every worker is done, or the grace after a signal has passed;
  // true in the first case.
  bool Wait() {
    std::unique_lock lock(mu_);
    std::optional<std::chrono::steady_clock::time_point> cut;
    while (running_ > 0) {
      if (!cut && InterruptSignal()) {
        cut = std::chrono::steady_clock::now() + kGrace;
        changed_.notify_all();  // workers waiting for their turn stop
      }
      if (cut && std::chrono::steady_clock::now() >= *cut) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(100));
      // A log hears from a long batch too, not only when one ends.
      if (!closed_) ShowProgress();
    }
    return true;
  }

  // Ends the run: what is held is printed in order, segments still in
  // flight are cut off, those never taken count as not sent (or, accepted
  // by an earlier run, are printed from the journal).
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (; printed_ < plan_.segments.size(); ++printed_) {
      const Segment& seg = plan_.segments[printed_];
      if (auto it = held_.find(printed_); it != held_.end()) {
        Print(seg, it->second);
        held_.erase(it);
        continue;
      }
      SegmentOutcome out(seg.count);
      if (seg.journal >= 0)
        FromJournal(seg, out);
      else if (printed_ < next_)
        out.unanswered.assign(seg.count, 1);
      Print(seg, out);
    }
    changed_.notify_all();
  }

  void Work() {
    while (auto k = Take()) Deliver(*k, Process(plan_.segments[*k]));
    std::lock_guard lock(mu_);
    --running_;
    changed_.notify_all();
  }

  // The next segment in input order, once the printing is close enough;
  // none after a signal.
  std::optional<std::size_t> Take() {
    std::unique_lock lock(mu_);
    auto over = [&] { return closed_ || InterruptSignal() != 0 || next_ >= plan_.segments.size(); };
    changed_.wait(lock, [&] { return over() || next_ < printed_ + parallel_; });
    if (over()) return std::nullopt;
    return next_++;
  }

  SegmentOutcome Process(const Segment& seg) {
    SegmentOutcome out(seg.count);
    if (seg.journal >= 0) {
      FromJournal(seg, out);
      return out;
    }
    double start = ThreadCpuSeconds();
    auto body = BatchBody::Read(source_, plan_.form, seg, BatchBody::Blanks::kDrop);
    encode_seconds_ += ThreadCpuSeconds() - start;
    if (!body) {
      AddReason(out.reasons, body.error().message());
      return out;
    }
    SendRange(seg, **body, 0, seg.count, out);
    return out;
  }

  void FromJournal(const Segment& seg, SegmentOutcome& out) {
    std::size_t i = 0;
    Status read = journal_->ReadAnswers(AcceptedRange{seg.first, seg.count, seg.journal}, [&](std::string_view text) {
      auto answer = push::DecodeModel<push::MessageResponseModel>(text);
      if (!answer || i >= seg.count) return;
      auto kept = AnswerText(mode_, answer->value_or(push::MessageResponseModel{}));
      if (!kept) return;
      out.texts[i] = std::move(*kept);
      out.accepted[i++] = 1;
    });
    if (!read) AddReason(out.reasons, read.error().message());
  }

  void SendRange(const Segment& seg, const BatchBody& body, std::size_t b, std::size_t e, SegmentOutcome& out) {
    std::size_t bytes = body.Bytes(b, e);
    if (e - b > 1 && bytes >= refused_bytes_.load()) return Split(seg, body, b, e, out);
    EntryRange range{seg.first + b, e - b};
    if (journal_) {
      if (Status s = journal_->Sending(range); !s) return AddReason(out.reasons, s.error().message());
    }
    ++started_;
    auto outcome = send_(body.Parts(b, e));
    ++requests_;
    const core::DetailedResponse* response = push::ResponseOf(outcome);
    int status = response ? response->GetStatusCode() : 0;
    // A refusal: the service did not take these (a 413 included, whether
    // it came before or after the upload).
    if (!outcome && journal_ && status >= 400 && status < 500) {
      if (Status s = journal_->Refused(range); !s) AddReason(out.reasons, s.error().message());
    }
    if (!outcome && status == kTooLarge && e - b > 1) {
      std::size_t seen = refused_bytes_.load();
      while (bytes < seen && !refused_bytes_.compare_exchange_weak(seen, bytes)) {
      }
      return Split(seg, body, b, e, out);
    }
    if (!outcome && !response) std::fill(out.unanswered.begin() + b, out.unanswered.begin() + e, 1);
    if (!outcome) return AddReason(out.reasons, WithInputPositions(outcome.error().message(), range.first));
    if (!outcome->decoded)  // not JSON: nothing says the service took them
      return AddReason(out.reasons,
                       "The push service answered with 0 results for " + std::to_string(e - b) + " messages.");
    std::vector<std::string> texts, compact;
    std::optional<Error> fault;
    // A table needs only the IDs: the rest of each answer is not decoded.
    std::optional<std::size_t> ids;
    if (mode_ == PrintMode::kTable && !journal_)
      ids = push::EachTextMemberInFirstList(*outcome->result, "messageId",
                                            [&](std::string&& id) { texts.push_back(EscapeControls(id)); });
    Result<std::size_t> count = ids ? Result<std::size_t>(*ids)
                                    : push::DecodeBulkAnswers(
                                          outcome->response, *outcome->result,
                                          [&](push::MessageResponseModel&& answer) {
                                            auto kept = AnswerText(mode_, answer);
                                            if (!kept && !fault) fault = kept.error();
                                            texts.push_back(kept ? std::move(*kept) : std::string());
                                            if (journal_) push::WriteJSON(compact.emplace_back(), answer);
                                          },
                                          [&] {
                                            texts.clear();
                                            compact.clear();
                                          });
    if (!count) return AddReason(out.reasons, count.error().message());
    if (*count != e - b)
      return AddReason(out.reasons, "The push service answered with " + std::to_string(*count) + " results for " +
                                        std::to_string(e - b) + " messages.");
    if (fault) return AddReason(out.reasons, fault->message());
    if (journal_) {
      if (Status s = journal_->Accepted(range, compact); !s) AddReason(out.reasons, s.error().message());
    }
    for (std::size_t i = b; i < e; ++i) {
      out.texts[i] = std::move(texts[i - b]);
      out.accepted[i] = 1;
    }
  }

  // The halves in order: the list still goes out in input order.
  void Split(const Segment& seg, const BatchBody& body, std::size_t b, std::size_t e, SegmentOutcome& out) {
    std::size_t mid = b + (e - b) / 2;
    SendRange(seg, body, b, mid, out);
    SendRange(seg, body, mid, e, out);
  }

  void Deliver(std::size_t k, SegmentOutcome outcome) {
    std::lock_guard lock(mu_);
    if (closed_) return;  // cut off: this run has been told for
    held_.emplace(k, std::move(outcome));
    for (auto it = held_.find(printed_); it != held_.end(); it = held_.find(printed_)) {
      Print(plan_.segments[printed_], it->second);
      held_.erase(it);
      ++printed_;
    }
    ShowProgress();
    changed_.notify_all();
  }

  void ShowProgress() {
    progress_.Update(static_cast<std::size_t>(accepted_), static_cast<std::size_t>(failed_count_),
                     static_cast<std::size_t>(plan_.messages), plan_.segments.size());
  }

  void Print(const Segment& seg, SegmentOutcome& out) {
    for (std::size_t i = 0; i < seg.count; ++i) {
      if (out.unanswered[i]) AddIndex(unanswered_, seg.first + i);
      if (!out.accepted[i]) {
        ++failed_count_;
        AddIndex(failed_, seg.first + i);
        continue;
      }
      ++accepted_;
      if (Status s = printer_.Add(out.texts[i]); !s && !print_error_) print_error_ = s.error();
    }
    for (std::string& r : out.reasons) AddReason(reasons_, std::move(r));
  }

  std::shared_ptr<const void> owner_;
  const Plan& plan_;
  const BodySource& source_;
  Journal* journal_;
  PrintMode mode_;
  std::size_t parallel_;
  SendBatch send_;
  AnswerPrinter printer_;
  ProgressLine progress_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::size_t next_ = 0, printed_ = 0, running_ = 0;
  bool closed_ = false;
  std::map<std::size_t, SegmentOutcome> held_;
  std::atomic<std::size_t> refused_bytes_{SIZE_MAX};  // the smallest body refused as too large
  std::atomic<std::uint64_t> requests_{0}, started_{0};
  std::atomic<double> encode_seconds_{0};
  std::uint64_t accepted_ = 0, failed_count_ = 0;
  std::vector<EntryRange> failed_, unanswered_;
  std::vector<std::string> reasons_;
  std::optional<Error> print_error_;
};

namespace {

// The entries the journal knows as possibly sent twice, by the run that
// first sent them without an answer.
void SaySentTwice(Journal& journal) {
  for (const SentTwice& twice : journal.SentTwiceSoFar()) {
    char started[32] = "?";
    std::time_t at = static_cast<std::time_t>(twice.run_started);
    std::tm utc{};
    if (gmtime_r(&at, &utc)) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S UTC", &utc);
    std::cerr << i18n::Tr(
                     "Messages at input positions {{.Positions}}, sent without an answer by a run started "
                     "{{.Started}}, were sent again: they were possibly sent twice.",
                     {{"Positions", FormatPositions(twice.ranges)}, {"Started", started}})
              << "\n";
  }
}

void SayScratchError(const AnswerPrinter& printer) {
  if (!printer.scratch_error()) return;
  std::cerr << i18n::Tr(
                   "The table was printed as the answers came, its temporary file could not be written: "
                   "{{.Error}}",
                   {{"Error", printer.scratch_error()->message()}})
            << "\n";
}

// What was accepted, in the form chosen: the table of IDs (after "OK" when
// nothing failed), the end of the document written so far, or the query's
// answer over the whole list.
Status Finish(output::Utilities& utils, AnswerPrinter& printer, PrintMode mode, bool all_accepted,
              const CampaignFlags& flags) {
  using Answers = std::vector<push::MessageResponseModel>;
  switch (mode) {
    case PrintMode::kTable:
      if (all_accepted) utils.Ok();
      if (printer.count() > 0) return printer.PrintTable();
      utils.Say("Nothing to show.");
      return {};
    case PrintMode::kJson:
    case PrintMode::kYaml:
      if (!printer.EndDocument()) return utils.PrintOutput(output::ToValue(Answers{}), flags.format, "", "");
      return {};
    case PrintMode::kQuery: {
      Answers records;
      records.reserve(printer.kept().size());
      for (const std::string& text : printer.kept()) {
        auto record = push::DecodeModel<push::MessageResponseModel>(text);
        if (!record) return Fail(record.error());
        records.push_back(record->value_or(push::MessageResponseModel{}));
      }
      return utils.PrintOutput(output::ToValue(records), FormatOrTable(flags.format), flags.query, "");
    }
  }
  return {};
}

}  // namespace

Status Campaign::Send(output::Utilities& utils, const SendBatch& send) {
  PrintMode mode = ModeOf(flags_.format, flags_.query);
  if (journal_ && !plan_.segments.empty() && !InterruptSignal()) PN_CHECK(journal_->StartRun());
  auto dispatcher =
      std::make_shared<Dispatcher>(shared_from_this(), plan_, source_, journal_.get(), mode, parallel_, send);
  if (std::uint64_t earlier = journal_ ? journal_->accepted_count() : 0; earlier > 0) {
    std::cerr
        << i18n::Tr(
               R"(Resuming from {{.Path}}: {{.Accepted}} of {{.Total}} {{plural .Total "message" "messages"}} already accepted)",
               {{"Path", flags_.journal},
                {"Accepted", std::to_string(earlier)},
                {"Total", std::to_string(plan_.messages)}})
        << "\n";
    dispatcher->progress().SetEarlier(static_cast<std::size_t>(earlier));
  }
  dispatcher->Run();
  AnswerPrinter& printer = dispatcher->printer();
  ProgressLine& progress = dispatcher->progress();
  progress.Clear();
  ReportTimings(check_seconds_, dispatcher->encode_seconds(), static_cast<std::size_t>(plan_.messages));
  if (int signal = InterruptSignal()) return Interrupted(utils, *dispatcher, signal);

  const auto& failed = dispatcher->failed();
  std::uint64_t total = plan_.messages;
  std::string saved = SaveWhatFailed(failed);
  std::uint64_t failed_count = total - dispatcher->accepted();
  const auto& reasons = dispatcher->reasons();
  // One request refused as a whole fails as it always did: with its reason.
  bool refused_whole = failed_count == total && dispatcher->requests() == 1 && reasons.size() == 1;
  // The table's rows first: the summary must not scroll away above them.
  Status finished =
      failed_count < total || total == 0 ? Finish(utils, printer, mode, failed_count == 0, flags_) : Status{};
  SayScratchError(printer);
  if (journal_) SaySentTwice(*journal_);
  if (mode == PrintMode::kTable) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", progress.Elapsed());
    std::cerr
        << i18n::Tr(
               R"({{.Accepted}} of {{.Total}} {{plural .Total "message" "messages"}} accepted in {{.Requests}} {{plural .Requests "request" "requests"}}, {{.Seconds}} s)",
               {{"Accepted", std::to_string(dispatcher->accepted())},
                {"Total", std::to_string(total)},
                {"Requests", std::to_string(dispatcher->requests())},
                {"Seconds", seconds}})
        << "\n";
  }
  if (refused_whole) return Fail(reasons.front() + saved);
  PN_CHECK(finished);
  if (dispatcher->print_error()) return Fail(*dispatcher->print_error());
  if (failed_count == 0) return {};
  std::string text = i18n::Tr(
      R"({{.Failed}} of {{.Total}} {{plural .Total "message" "messages"}} {{plural .Failed "was" "were"}} not accepted, at input {{plural .Failed "position" "positions"}} {{.Positions}}:)",
      {{"Failed", std::to_string(failed_count)},
       {"Total", std::to_string(total)},
       {"Positions", FormatPositions(failed)}});
  for (const std::string& r : reasons) text += "\n" + r;
  return Fail(text + saved);
}

std::string Campaign::SaveWhatFailed(const std::vector<EntryRange>& failed) const {
  if (flags_.save_failed.empty()) return "";
  Status s = failed.empty() ? RemoveSaved(flags_.save_failed) : SaveFailed(flags_.save_failed, source_, plan_, failed);
  if (s) return "";
  return "\n" + i18n::Tr("The entries that were not accepted could not be saved to {{.Path}}: {{.Error}}",
                         {{"Path", flags_.save_failed}, {"Error", s.error().message()}});
}

// Stopped by a signal: what was accepted, in the chosen form; the entries
// not accepted saved (unless nothing went out); one summary and how to go
// on; then the signal's exit status.
Status Campaign::Interrupted(output::Utilities& utils, Dispatcher& dispatcher, int signal) {
  PrintMode mode = ModeOf(flags_.format, flags_.query);
  Status printed = Finish(utils, dispatcher.printer(), mode, false, flags_);
  SayScratchError(dispatcher.printer());
  bool sent = dispatcher.started() > 0;
  std::string saved = sent ? SaveWhatFailed(dispatcher.failed()) : "";
  std::uint64_t total = plan_.messages, accepted = dispatcher.accepted();
  std::uint64_t unanswered = 0;
  for (const EntryRange& r : dispatcher.unanswered()) unanswered += r.count;
  i18n::Args counts{{"Accepted", std::to_string(accepted)},
                    {"Total", std::to_string(total)},
                    {"NotSent", std::to_string(total - accepted - unanswered)},
                    {"Positions", FormatPositions(dispatcher.unanswered())}};
  std::cerr
      << (unanswered > 0
              ? i18n::Tr(
                    R"(Interrupted: {{.Accepted}} of {{.Total}} {{plural .Total "message" "messages"}} accepted; {{.NotSent}} not sent; entries {{.Positions}} may have been sent (their answer did not arrive))",
                    counts)
              : i18n::Tr(
                    R"(Interrupted: {{.Accepted}} of {{.Total}} {{plural .Total "message" "messages"}} accepted; {{.NotSent}} not sent)",
                    counts))
      << "\n";
  if (!printed) std::cerr << printed.error().message() << "\n";
  if (!saved.empty()) std::cerr << saved.substr(1) << "\n";
  if (accepted < total) std::cerr << HowToGoOn(sent, dispatcher.failed()) << "\n";
  EndedBySignal stopped;
  stopped.status = 128 + signal;
  return Fail(Error::With("", stopped));
}

std::string Campaign::HowToGoOn(bool sent, const std::vector<EntryRange>& failed) const {
  if (!sent)
    return flags_.body_is_file ? i18n::Tr("Nothing was sent; to go on, run the command again with --body {{.Body}}.",
                                          {{"Body", flags_.body}})
                               : i18n::Tr("Nothing was sent; to go on, run the same command again.");
  if (!flags_.journal.empty())
    return i18n::Tr("To go on, run the same command again: the journal {{.Path}} lets it send only the rest.",
                    {{"Path", flags_.journal}});
  if (!flags_.save_failed.empty())
    return i18n::Tr("To go on, send the entries that were not accepted with --body @{{.Path}}.",
                    {{"Path", flags_.save_failed}});
  return i18n::Tr("To go on, send the entries at input positions {{.Positions}} again.",
                  {{"Positions", FormatPositions(failed)}});
}

}  // namespace pn::commands::pushservicev1::bulk
