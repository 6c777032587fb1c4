/*
 * Plans a bulk campaign in one streaming pass over the body. EntryReader yields each entry's span,
 * and Planner::Entry either skips the entry as already accepted in the journal or measures its
 * written form and adds it to the open batch, closing that batch first when it would pass the
 * count or byte limit. Entries that cannot be written or are too large are recorded as faults and
 * left out. At the end the batches may be joined into one request, and the fingerprint comes from
 * the same bytes as they were read.
 */
#include "commands/pushservicev1/bulk/plan.h"

#include <algorithm>
#include <optional>

#include "commands/pushservicev1/bulk/entry.h"
#include "commands/pushservicev1/bulk/fingerprint.h"
#include "commands/pushservicev1/bulk/written_form.h"
#include "commands/pushservicev1/json_input.h"
#include "i18n/i18n.h"
#include "push/direct_reader.h"

namespace pn::commands::pushservicev1::bulk {
namespace {

namespace push = ::pn::pushservicev1;

// A body up to this size that is not a list of messages is read whole once
// more, so that it fails with the list decoder's own words.
constexpr std::uint64_t kWholeBodyError = 64u << 20;

// The list decoder's answer for the whole body: its error, or null.
Result<bool> WholeBodyAnswer(const BodySource& source, const Error& fallback) {
  // Bodies over 64 MiB are not read whole again; they fail with the fallback error.
  if (source.size() > kWholeBodyError) return Fail(fallback);
  std::string text;
  PN_CHECK(source.ReadAt(0, static_cast<std::size_t>(source.size()), text));
  auto decoded = push::DecodeModelList<push::SendMessageBody>(text);
  if (!decoded) return Fail(decoded.error());
  // A whole-body decode that yields a non-empty list gives no better message, so the fallback
  // error is kept.
  if (*decoded && !(*decoded)->empty()) return Fail(fallback);
  return !*decoded;  // absent: null
}

// A file saved with a byte order mark: refused with a word on how to save
// it, rather than as an invalid character.
Status NoByteOrderMark(const BodySource& source) {
  std::string start;
  PN_CHECK(source.ReadAt(0, 3, start));
  if (start == "\xEF\xBB\xBF")
    return Fail(i18n::Tr("begins with a byte order mark; save the body as UTF-8 without one"));
  return {};
}

class Planner {
 public:
  Planner(const PlanSettings& settings, Plan& plan) : settings_(settings), plan_(plan) {}

  void Entry(const EntrySpan& span) {
    std::uint64_t index = plan_.messages++;
    // accepted is sorted, so next_ only moves forward, skipping ranges that end at or before this
    // entry.
    while (next_ < settings_.accepted.size() &&
           settings_.accepted[next_].first + settings_.accepted[next_].count <= index)
      ++next_;
    if (next_ < settings_.accepted.size() && settings_.accepted[next_].first <= index) {
      Close();
      const AcceptedRange& range = settings_.accepted[next_];
      // An accepted range becomes one segment at its first entry, pointing at its answers in the
      // journal; its other entries add nothing.
      if (range.first == index)
        plan_.segments.push_back(Segment{range.first, range.count, 0, 0, span.line, 0, range.journal});
      return;
    }
    scratch_.clear();
    Result<WrittenEntry> written =
        span.measured ? WrittenEntry{true, span.text.size()} : WriteEntry(span.text, scratch_);
    if (written && BodyBytes(1, written->bytes) > settings_.max_request_bytes)
      written = Fail(i18n::Tr("larger than --max-request-bytes ({{.Bytes}} bytes)",
                              {{"Bytes", std::to_string(settings_.max_request_bytes)}}));
    if (!written) return Fault(index, span.line, DescribeInputFault(written.error()));
    std::uint64_t bytes = written->bytes;
    std::size_t count_bound = settings_.batch_size > 0 ? settings_.batch_size : kDefaultBatchMessages;
    // Example with --batch-size 100: the 101st entry closes the batch of 100, and so does any
    // entry that would push the request past --max-request-bytes.
    bool full =
        current_.count > 0 && (current_.count >= count_bound ||
                               BodyBytes(current_.count + 1, entry_bytes_ + bytes) > settings_.max_request_bytes);
    if (full) Close();
    if (current_.count == 0) {
      current_ = Segment{index, 0, span.offset, 0, span.line, 0, -1};
      entry_bytes_ = 0;
    }
    ++current_.count;
    current_.seal += EntrySeal(index, span.text);
    // A batch stays as_is only while every entry in it was already in written form.
    current_.as_is = current_.as_is && written->as_is;
    entry_bytes_ += bytes;
    total_bytes_ += bytes;
    current_.raw_end = span.offset + span.text.size();
  }

  void Fault(std::uint64_t entry, std::uint64_t line, std::string reason) {
    if (plan_.faults.size() < Plan::kFaultsShown)
      plan_.faults.push_back(EntryFault{entry, plan_.form == InputForm::kLines ? line : 0, std::move(reason)});
    ++plan_.fault_count;
  }

  // Without --batch-size, a list that fits in one request goes in one.
  void JoinWhenItFits() {
    // There is nothing to join with one segment; faults, journal segments or an explicit
    // --batch-size keep the batches as planned.
    if (settings_.batch_size > 0 || plan_.segments.size() < 2 || plan_.fault_count > 0) return;
    for (const Segment& s : plan_.segments)
      if (s.journal >= 0) return;
    std::uint64_t bytes = BodyBytes(plan_.messages, total_bytes_);
    if (bytes > settings_.max_request_bytes) return;
    Segment all = plan_.segments.front();
    all.count = plan_.messages;
    for (const Segment& s : plan_.segments) {
      if (&s == &plan_.segments.front()) continue;
      all.seal += s.seal;
      all.as_is = all.as_is && s.as_is;
    }
    all.raw_end = plan_.segments.back().raw_end;
    all.body_bytes = bytes;
    plan_.segments.assign(1, all);
  }

  void Close() {
    if (current_.count == 0) return;
    current_.body_bytes = BodyBytes(current_.count, entry_bytes_);
    plan_.segments.push_back(current_);
    current_ = Segment{};
  }

 private:
  const PlanSettings& settings_;
  Plan& plan_;
  Segment current_;
  std::uint64_t entry_bytes_ = 0, total_bytes_ = 0;
  std::size_t next_ = 0;
  std::string scratch_;
};

}  // namespace

std::vector<std::uint64_t> Plan::BatchSizes() const {
  std::vector<std::uint64_t> sizes;
  for (const Segment& s : segments)
    if (s.journal < 0) sizes.push_back(s.count);
  return sizes;
}

Result<Plan> PlanCampaign(const BodySource& source, const PlanSettings& settings) {
  Fingerprint hash;
  std::function<void(std::string_view)> on_read;
  if (settings.fingerprint) on_read = [&hash](std::string_view bytes) { hash.Update(bytes); };
  // An entry may stand in the body with more blanks than its written form.
  EntryReader reader(source, 2 * settings.max_request_bytes + (1u << 20), on_read);
  Plan plan;
  PN_TRY(BodyStart start, reader.Start());
  if (start == BodyStart::kOther) {
    PN_CHECK(NoByteOrderMark(source));
    PN_TRY(plan.absent, WholeBodyAnswer(source, Error("the bulk body could not be read")));
    // An empty list plans one request with no messages; null plans none.
    if (!plan.absent) plan.segments.push_back(Segment{0, 0, 0, 0, 1, BodyBytes(0, 0), -1});
    return plan;
  }
  plan.form = reader.form();
  reader.MeasureWith(AsIsBodyLength);
  Planner planner(settings, plan);
  for (;;) {
    auto next = reader.Next();
    if (!next) {
      // An entry too large for the reader's window becomes a fault on the entry at index
      // plan.messages, and reading stops there.
      if (next.error().message() == EntryReader::kTooLarge) {
        planner.Fault(plan.messages, 0,
                      i18n::Tr("larger than --max-request-bytes ({{.Bytes}} bytes)",
                               {{"Bytes", std::to_string(settings.max_request_bytes)}}));
        break;
      }
      // Broken between entries: after the last one found.
      auto answer = WholeBodyAnswer(source, next.error());
      // When the whole-body decoder fails too, its error is reported; otherwise the reader's own
      // error is.
      const Error& fault = answer ? next.error() : answer.error();
      if (plan.messages == 0) return Fail(fault);
      return Fail(i18n::Tr("after entry {{.Entry}}: {{.Reason}}",
                           {{"Entry", std::to_string(plan.messages)}, {"Reason", fault.message()}}));
    }
    if (!*next) break;
    planner.Entry(**next);
  }
  planner.Close();
  planner.JoinWhenItFits();
  // With no entry read, one request with no messages is planned, as for an empty list above.
  if (plan.messages == 0 && plan.segments.empty()) plan.segments.push_back(Segment{0, 0, 0, 0, 1, BodyBytes(0, 0), -1});
  if (settings.fingerprint) plan.fingerprint = hash.Value();
  return plan;
}

}  // namespace pn::commands::pushservicev1::bulk
