/*
 * Parses --wait and --until and fetches statuses again, with a growing back-off, until every
 * message is in a wanted status, the deadline passes or the stop flag is set. ParseWaitFlags
 * builds the WaitFlags, using ParseDuration for the time. StopOnInterrupt must be called with the
 * run's stop flag before the waiting, so that SIGINT has a flag to set. WaitForStatuses loops
 * through Fetch, Pending, a progress line and Sleep, with each round handed only the positions
 * still pending from the last.
 */
#include "commands/pushservicev1/report/wait.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <thread>

#include "commands/pushservicev1/bulk/progress.h"
#include "i18n/i18n.h"

namespace pn::commands::pushservicev1::report {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kFirstBackoff = std::chrono::seconds(1);
constexpr auto kMostBackoff = std::chrono::seconds(30);
// How often Sleep checks the stop flag, so an interrupt is seen within 100 ms.
constexpr auto kTick = std::chrono::milliseconds(100);

// The handler gets nothing but the signal number, so it reaches the stop flag only through this
// pointer.
std::atomic<bool>* interrupt_flag = nullptr;

void OnInterrupt(int) {
  // An atomic store is the handler's whole work; the waiting loop does the rest.
  if (interrupt_flag) interrupt_flag->store(true);
}

// Keeps the positions of `asked`, in order, that have no status yet (unfetched or failed) or whose
// status is not one of flags.until.
std::vector<std::uint32_t> Pending(const Statuses& statuses, const WaitFlags& flags,
                                   const std::vector<std::uint32_t>& asked) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i : asked) {
    auto status = statuses.StatusOf(i);
    if (!status || !flags.until.contains(*status)) out.push_back(i);
  }
  return out;
}

std::string UntilList(const WaitFlags& flags) {
  std::string out;
  // The set is ordered, so until {"failed", "delivered"} gives "delivered, failed".
  for (const auto& s : flags.until) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// Sleeps `wait`, waking early when the run is stopped.
void Sleep(Clock::duration wait, const std::atomic<bool>& stop) {
  auto end = Clock::now() + wait;
  while (!stop && Clock::now() < end) std::this_thread::sleep_for(std::min<Clock::duration>(kTick, end - Clock::now()));
}

}  // namespace

// Each part is a number and then one of h, m or s. `units` shrinks past the letter just used, so
// each unit comes at most once and in the order h, m, s: "1h30m" gives 3600 + 1800 = 5400 s, while
// "30m1h" fails because h is gone by then.
Result<std::chrono::seconds> ParseDuration(std::string_view text) {
  auto bad = [&] {
    return Fail(
        i18n::Tr("--wait: \"{{.Text}}\" is not a duration such as 90s, 10m or 1h", {{"Text", std::string(text)}}));
  };
  std::chrono::seconds total{0};
  std::string_view rest = text, units = "hms";
  if (rest.empty()) return bad();
  while (!rest.empty()) {
    long long n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // A number with no unit after it, "90" say, ends at the text's end and fails. The bound of
    // 1000000 keeps n * 3600 far inside long long.
    if (ec != std::errc() || end == rest.data() + rest.size() || n < 0 || n > 1000000) return bad();
    std::size_t unit = units.find(*end);
    if (unit == std::string_view::npos) return bad();
    total += std::chrono::seconds(n * (*end == 'h' ? 3600 : *end == 'm' ? 60 : 1));
    units = units.substr(unit + 1);
    // Skips the number and its unit letter.
    rest = rest.substr(static_cast<std::size_t>(end - rest.data()) + 1);
  }
  // "0s" or "0h0m" add up to nothing and fail.
  if (total.count() == 0) return bad();
  return total;
}

Result<std::optional<WaitFlags>> ParseWaitFlags(const std::string& wait, const std::string& until) {
  if (wait.empty() && until.empty()) return std::optional<WaitFlags>();
  if (wait.empty() || until.empty()) return Fail(i18n::Tr("--wait and --until go together: give both or neither."));
  WaitFlags flags;
  PN_TRY(flags.duration, ParseDuration(wait));
  // Splits --until at commas; "a,,b" or a trailing comma gives an empty item and fails, and a
  // repeated status goes into the set once.
  for (std::size_t start = 0;;) {
    std::size_t comma = until.find(',', start);
    // With no comma left, an npos length takes the rest of the text.
    std::string item = until.substr(start, comma == std::string::npos ? comma : comma - start);
    if (item.empty()) return Fail(i18n::Tr("--until: an empty status in \"{{.Text}}\"", {{"Text", until}}));
    flags.until.insert(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return std::optional<WaitFlags>(std::move(flags));
}

void StopOnInterrupt(std::atomic<bool>& stop) {
  interrupt_flag = &stop;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
}

std::vector<std::uint32_t> WaitForStatuses(FetchRun& run, const WaitFlags& flags) {
  auto deadline = Clock::now() + flags.duration;
  bulk::ProgressLine progress(bulk::ProgressLine::ForStderr());
  // The first round asks for every position, 0 to n-1.
  std::vector<std::uint32_t> pending(run.ids.size());
  for (std::uint32_t i = 0; i < pending.size(); ++i) pending[i] = i;
  auto backoff = std::chrono::duration_cast<Clock::duration>(kFirstBackoff);
  const std::size_t total = run.ids.size();
  for (;;) {
    Fetch(run, pending, [] {});
    pending = Pending(run.statuses, flags, pending);
    // The check comes after the fetch, so the last round's answers stand even when the time has
    // run out.
    if (pending.empty() || run.stop || Clock::now() >= deadline) break;
    // The wait never goes past the deadline: with 3 s left and a back-off of 8 s, it sleeps 3 s.
    auto wait = std::min<Clock::duration>(backoff, deadline - Clock::now());
    // Done is the number of messages already in a wanted status.
    progress.Show(i18n::Tr("{{.Done}} of {{.Total}} messages in {{.Statuses}}; asking again in {{.Wait}}",
                           {{"Done", std::to_string(total - pending.size())},
                            {"Total", std::to_string(total)},
                            {"Statuses", UntilList(flags)},
                            {"Wait", bulk::FormatDuration(std::chrono::duration<double>(wait).count())}}));
    Sleep(wait, run.stop);
    if (run.stop) break;
    // The back-off doubles 1, 2, 4, 8, 16 s, and then stays at 30 s.
    backoff = std::min<Clock::duration>(backoff * 2, kMostBackoff);
  }
  progress.Clear();
  // Empty when every message reached a wanted status; otherwise the positions that were still
  // pending when the time ran out or the run was stopped.
  return pending;
}

}  // namespace pn::commands::pushservicev1::report
