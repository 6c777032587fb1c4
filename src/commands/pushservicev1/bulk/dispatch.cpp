// Campaign::Send: the second pass. Workers take the batches in input order,
// read each again from the body, send it (a batch refused as too large goes
// again in halves), and hand its answers over; they are printed in input
// order as soon as every batch before them is in. The workers never run
// more than --parallel batches ahead of the printing, so that answers held
// for their turn stay few.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "base/control_escape.h"
#include "base/strings.h"
#include "commands/pushservicev1/bulk/campaign.h"
#include "commands/pushservicev1/bulk/flags.h"
#include "commands/pushservicev1/bulk/progress.h"
#include "commands/pushservicev1/bulk/save_failed.h"
#include "commands/pushservicev1/bulk/timings.h"
#include "i18n/i18n.h"
#include "output/printer.h"
#include "output/to_value.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

constexpr int kTooLarge = 413;

// What came of one segment: per entry, its kept answer when accepted.
struct SegmentOutcome {
  std::vector<std::string> texts;
  std::vector<char> accepted;
  std::vector<std::string> reasons;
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

class Dispatcher {
 public:
  Dispatcher(const Plan& plan, const BodySource& source, Journal* journal, PrintMode mode, std::size_t parallel,
             const SendBatch& send, AnswerPrinter& printer, ProgressLine& progress)
      : plan_(plan),
        source_(source),
        journal_(journal),
        mode_(mode),
        parallel_(std::max<std::size_t>(1, parallel)),
        send_(send),
        printer_(printer),
        progress_(progress) {}

  void Run() {
    std::size_t workers = std::min(parallel_, plan_.segments.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back([this] { Work(); });
    Work();
    for (auto& t : threads) t.join();
  }

  std::uint64_t accepted() const { return accepted_; }
  std::uint64_t requests() const { return requests_; }
  double encode_seconds() const { return encode_seconds_; }
  const std::vector<EntryRange>& failed() const { return failed_; }
  const std::vector<std::string>& reasons() const { return reasons_; }
  const std::optional<Error>& print_error() const { return print_error_; }

 private:
  void Work() {
    while (auto k = Take()) Deliver(*k, Process(plan_.segments[*k]));
  }

  // The next segment in input order, once the printing is close enough.
  std::optional<std::size_t> Take() {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return next_ >= plan_.segments.size() || next_ < printed_ + parallel_; });
    if (next_ >= plan_.segments.size()) return std::nullopt;
    return next_++;
  }

  SegmentOutcome Process(const Segment& seg) {
    SegmentOutcome out;
    out.texts.resize(seg.count);
    out.accepted.assign(seg.count, 0);
    if (seg.journal >= 0) {
      FromJournal(seg, out);
      return out;
    }
    double start = ThreadCpuSeconds();
    auto body = BatchBody::Read(source_, plan_.form, seg);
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
    auto outcome = send_(body.Parts(b, e));
    ++requests_;
    if (!outcome.ok() && outcome.response && outcome.response->GetStatusCode() == kTooLarge && e - b > 1) {
      std::size_t seen = refused_bytes_.load();
      while (bytes < seen && !refused_bytes_.compare_exchange_weak(seen, bytes)) {
      }
      return Split(seg, body, b, e, out);
    }
    if (!outcome.ok()) return AddReason(out.reasons, WithInputPositions(outcome.status.error().message(), range.first));
    if (!outcome.decoded)  // not JSON: nothing says the service took them
      return AddReason(out.reasons,
                       "The push service answered with 0 results for " + std::to_string(e - b) + " messages.");
    std::vector<std::string> texts, compact;
    std::optional<Error> fault;
    // A table needs only the IDs: the rest of each answer is not decoded.
    std::optional<std::size_t> ids;
    if (mode_ == PrintMode::kTable && !journal_)
      ids = push::EachTextMemberInFirstList(*outcome.result, "messageId",
                                            [&](std::string&& id) { texts.push_back(EscapeControls(id)); });
    Result<std::size_t> count = ids ? Result<std::size_t>(*ids)
                                    : push::DecodeBulkAnswers(
                                          *outcome.response, *outcome.result,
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
    held_.emplace(k, std::move(outcome));
    for (auto it = held_.find(printed_); it != held_.end(); it = held_.find(printed_)) {
      Print(plan_.segments[printed_], it->second);
      held_.erase(it);
      ++printed_;
    }
    progress_.Update(static_cast<std::size_t>(accepted_), static_cast<std::size_t>(failed_count_),
                     static_cast<std::size_t>(plan_.messages), plan_.segments.size());
    changed_.notify_all();
  }

  void Print(const Segment& seg, SegmentOutcome& out) {
    for (std::size_t i = 0; i < seg.count; ++i) {
      if (!out.accepted[i]) {
        Failed(seg.first + i);
        continue;
      }
      ++accepted_;
      if (Status s = printer_.Add(out.texts[i]); !s && !print_error_) print_error_ = s.error();
    }
    for (std::string& r : out.reasons) AddReason(reasons_, std::move(r));
  }

  void Failed(std::uint64_t index) {
    ++failed_count_;
    if (!failed_.empty() && failed_.back().first + failed_.back().count == index)
      ++failed_.back().count;
    else
      failed_.push_back({index, 1});
  }

  const Plan& plan_;
  const BodySource& source_;
  Journal* journal_;
  PrintMode mode_;
  std::size_t parallel_;
  const SendBatch& send_;
  AnswerPrinter& printer_;
  ProgressLine& progress_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::size_t next_ = 0, printed_ = 0;
  std::map<std::size_t, SegmentOutcome> held_;
  std::atomic<std::size_t> refused_bytes_{SIZE_MAX};  // the smallest body refused as too large
  std::atomic<std::uint64_t> requests_{0};
  std::atomic<double> encode_seconds_{0};
  std::uint64_t accepted_ = 0, failed_count_ = 0;
  std::vector<EntryRange> failed_;
  std::vector<std::string> reasons_;
  std::optional<Error> print_error_;
};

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
      if (!printer.EndDocument()) utils.PrintOutput(output::ToValue(Answers{}), flags.format, "", "");
      return {};
    case PrintMode::kQuery: {
      Answers records;
      records.reserve(printer.kept().size());
      for (const std::string& text : printer.kept()) {
        auto record = push::DecodeModel<push::MessageResponseModel>(text);
        if (!record) return Fail(record.error());
        records.push_back(record->value_or(push::MessageResponseModel{}));
      }
      utils.PrintOutput(output::ToValue(records), flags.format.empty() ? "table" : flags.format, flags.query, "");
      return {};
    }
  }
  return {};
}

}  // namespace

Status Campaign::Send(output::Utilities& utils, const SendBatch& send) {
  PrintMode mode = ModeOf(flags_.format, flags_.query);
  AnswerPrinter printer(mode, std::cout);
  ProgressLine progress(ProgressLine::ForStderr());
  Dispatcher dispatcher(plan_, source_, journal_.get(), mode, parallel_, send, printer, progress);
  dispatcher.Run();
  progress.Clear();
  ReportTimings(check_seconds_, dispatcher.encode_seconds(), static_cast<std::size_t>(plan_.messages));

  const auto& failed = dispatcher.failed();
  std::uint64_t total = plan_.messages;
  std::string saved;
  if (!flags_.save_failed.empty()) {
    Status s =
        failed.empty() ? RemoveSaved(flags_.save_failed) : SaveFailed(flags_.save_failed, source_, plan_, failed);
    if (!s)
      saved = "\n" + i18n::Tr("The entries that were not accepted could not be saved to {{.Path}}: {{.Error}}",
                              {{"Path", flags_.save_failed}, {"Error", s.error().message()}});
  }
  if (journal_ && !journal_->in_flight().empty())
    std::cerr << i18n::Tr(
                     "Messages at input positions {{.Positions}} were being sent when an earlier run stopped: "
                     "they were possibly sent twice.",
                     {{"Positions", FormatPositions(journal_->in_flight())}})
              << "\n";
  if (mode == PrintMode::kTable) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", progress.Elapsed());
    std::cerr << i18n::Tr("{{.Accepted}} of {{.Total}} messages accepted in {{.Requests}} requests, {{.Seconds}} s",
                          {{"Accepted", std::to_string(dispatcher.accepted())},
                           {"Total", std::to_string(total)},
                           {"Requests", std::to_string(dispatcher.requests())},
                           {"Seconds", seconds}})
              << "\n";
  }
  std::uint64_t failed_count = total - dispatcher.accepted();
  const auto& reasons = dispatcher.reasons();
  // One request refused as a whole fails as it always did: with its reason.
  if (failed_count == total && dispatcher.requests() == 1 && reasons.size() == 1) return Fail(reasons.front() + saved);
  if (failed_count < total || total == 0) PN_CHECK(Finish(utils, printer, mode, failed_count == 0, flags_));
  if (dispatcher.print_error()) return Fail(*dispatcher.print_error());
  if (failed_count == 0) return {};
  std::string text =
      i18n::Tr("{{.Failed}} of {{.Total}} messages were not accepted, at input positions {{.Positions}}:",
               {{"Failed", std::to_string(failed_count)},
                {"Total", std::to_string(total)},
                {"Positions", FormatPositions(failed)}});
  for (const std::string& r : reasons) text += "\n" + r;
  return Fail(text + saved);
}

}  // namespace pn::commands::pushservicev1::bulk
