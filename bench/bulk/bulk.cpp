// Bulk-body throughput: decodes a bulk send body into records, checks each
// entry's required fields, and encodes the list back, as `message
// send-in-bulk` does with a user's file.
//
//   pn-bench-bulk generate FILE [COUNT]   writes a body of COUNT (20000) messages
//   pn-bench-bulk run FILE [ROUNDS]       prints the best throughput in MB/s
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/parse.h"
#include "core/validate.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"

namespace pn::pushservicev1 {
namespace {

// Builds one body with every settings group filled and a target; the alert, URL, badge and the
// device and user ids vary with i.
SendMessageBody Entry(int i) {
  std::string n = std::to_string(i);
  SendMessageBody body;
  body.Message = Message{.Alert = "Alert " + n + " <b>&", .URL = "https://ex.com/" + n};
  Apns apns{.Badge = i,
            .InteractiveCategory = "ic",
            .Category = "c",
            .IosActionKey = "k",
            .Payload = json::Parse(R"({"a":[1,2.5,{"b":null}],"s":"x"})").value(),
            .Sound = "s.wav",
            .TitleLocKey = "t",
            .LocKey = "l",
            .LaunchImage = "i.png",
            .TitleLocArgs = StringList{"a", "b"},
            .LocArgs = StringList{"c"},
            .Title = "T",
            .Subtitle = "S",
            .AttachmentURL = "https://a/b.png",
            .Type = "DEFAULT",
            .ApnsCollapseID = "c1",
            .ApnsThreadID = "t1",
            .ApnsGroupSummaryArg = "g",
            .ApnsGroupSummaryArgCount = 3};
  Gcm gcm{.CollapseKey = "ck",
          .InteractiveCategory = "ic",
          .Icon = "i.png",
          .DelayWhileIdle = false,
          .Sync = true,
          .Visibility = "public",
          .Redact = "r",
          .ChannelID = "ch",
          .Payload = json::Parse(R"({"k":"v"})").value(),
          .Priority = "high",
          .Sound = "s",
          .TimeToLive = 3600,
          .Lights = Lights{.LedArgb = "RED", .LedOnMs = 300, .LedOffMs = 100},
          .AndroidTitle = "at",
          .GroupID = "g",
          .Style = Style{.Type = "inbox", .Title = "t", .URL = "https://u", .Text = "x", .Lines = StringList{"l1"}},
          .Type = "DEFAULT"};
  FirefoxWeb firefox{.Title = "f", .IconURL = "https://i", .TimeToLive = 10, .Payload = "p"};
  ChromeWeb chrome{.Title = "c", .IconURL = "https://i", .TimeToLive = 10, .Payload = "p"};
  body.Settings = Settings{.Apns = std::move(apns),
                           .Gcm = std::move(gcm),
                           .FirefoxWeb = firefox,
                           .ChromeWeb = chrome,
                           .SafariWeb = SafariWeb{.Title = "s", .UrlArgs = StringList{"u"}, .Action = "View"},
                           .ChromeAppExt = ChromeAppExt{.CollapseKey = "k",
                                                        .DelayWhileIdle = true,
                                                        .Title = "t",
                                                        .IconURL = "https://i",
                                                        .TimeToLive = 5,
                                                        .Payload = "p"}};
  body.Validate = false;
  body.Target = Target{.DeviceIds = StringList{"d" + n},
                       .UserIds = StringList{"u" + n},
                       .Platforms = StringList{"A", "G"},
                       .TagNames = StringList{"t1"}};
  return body;
}

// Builds all count bodies in memory and encodes them as one list with ToJSON, so the file holds
// the writer's own form. The printed size adds one for the trailing newline.
int Generate(const char* path, int count) {
  std::vector<SendMessageBody> bodies;
  bodies.reserve(count);
  for (int i = 0; i < count; ++i) bodies.push_back(Entry(i));
  std::string text = ToJSON(bodies);
  std::ofstream out(path, std::ios::binary);
  out << text << '\n';
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%zu messages, %zu bytes\n", bodies.size(), text.size() + 1);
  return 0;
}

// Processor time of this process: the machine may be busy with other work,
// and the script compares against jq's processor time too.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

// Seconds spent in each phase of the best round, printed to the error stream.
struct Phases {
  double decode = 0, validate = 0, encode = 0;
};

// Returns the seconds since mark and moves mark to now, so back-to-back calls split one span into
// consecutive phases.
double Since(Clock::time_point& mark) {
  double now = Clock::now();
  double s = now - mark;
  mark = now;
  return s;
}

// One pass: decode, validate, encode, as `message send-in-bulk` does with a
// user's file. Returns the encoded text.
Result<std::string> Pass(const std::string& text, Phases& phases) {
  // A decode error returns through PN_TRY, and text that decodes as absent is reported as not a
  // list. The decode phase is measured only after that check.
  auto mark = Clock::now();
  PN_TRY(std::optional<std::vector<SendMessageBody>> bodies, DecodeModelList<SendMessageBody>(text));
  if (!bodies) return Fail("the body is not a list");
  phases.decode = Since(mark);
  // The first body that fails validation ends the pass with its error, so Run stops before
  // printing any rate.
  for (const SendMessageBody& body : *bodies) PN_CHECK(core::ValidateStruct(body, "body"));
  phases.validate = Since(mark);
  std::string out;
  // Reserving the input's size means an output of the same length needs no regrowth while it is
  // written.
  out.reserve(text.size());
  WriteJSON(out, *bodies);
  phases.encode = Since(mark);
  return out;
}

// Reads the whole file, then runs rounds passes over the same text and keeps the highest rate
// together with that round's phases. The rate is input megabytes (10^6 bytes) per second of
// processor time, so 40 MB in 0.25 s gives 160.0. With zero rounds it prints 0.0.
int Run(const char* path, int rounds) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open or read leaves the stream failed without reaching end of file, which tells it
  // apart from a read that simply ended.
  if (!in && !in.eof()) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  double best = 0;
  Phases best_phases;
  for (int r = 0; r < rounds; ++r) {
    Phases phases;
    auto start = Clock::now();
    auto out = Pass(text, phases);
    // The round time spans the whole pass, so it includes work outside the three phase marks.
    double seconds = Clock::now() - start;
    if (!out) {
      std::fprintf(stderr, "%s\n", out.error().message().c_str());
      return 1;
    }
    // The generated body is in written form already: the round trip must
    // reproduce it byte for byte.
    if (r == 0 && std::string_view(text).substr(0, out->size()) != *out)
      std::fprintf(stderr, "warning: re-encoded body differs\n");
    double rate = static_cast<double>(text.size()) / 1e6 / seconds;
    if (rate > best) best = rate, best_phases = phases;
  }
  std::fprintf(stderr, "phases (s): decode %.3f, validate %.3f, encode %.3f\n", best_phases.decode,
               best_phases.validate, best_phases.encode);
  std::printf("%.1f\n", best);
  return 0;
}

}  // namespace
}  // namespace pn::pushservicev1

int main(int argc, char** argv) {
  using namespace pn::pushservicev1;
  std::string mode = argc > 1 ? argv[1] : "";
  // generate defaults to 20000 messages, run to 3 rounds.
  if (mode == "generate" && argc >= 3) return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 20000);
  if (mode == "run" && argc >= 3) return Run(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
  std::fprintf(stderr, "usage: pn-bench-bulk generate FILE [COUNT] | run FILE [ROUNDS]\n");
  return 2;
}
