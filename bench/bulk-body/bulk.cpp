// Writes the bodies of the benchmark bench/bulk, as JSON Lines in the JSON
// writer's form, and the same bodies cut into the batches a send makes.
//
//   pn-bench-bulk generate FILE [COUNT] [full|short]
//       COUNT (100000) messages: full-size ones with every setting and a
//       target, or short ones ({"message":{"alert":"jl 000001"}})
//   pn-bench-bulk split FILE DIR N1 N2 ...
//       DIR/1.json, DIR/2.json, ...: the request bodies of batches of N1,
//       N2, ... lines of FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/json/parse.h"
#include "push/json_writer.h"
#include "push/models.h"

namespace pn::pushservicev1 {
namespace {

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

int Generate(const char* path, long count, bool short_ones) {
  std::ofstream out(path, std::ios::binary);
  std::size_t bytes = 0;
  std::string line;
  char alert[32];
  for (long i = 0; i < count; ++i) {
    line.clear();
    if (short_ones) {
      std::snprintf(alert, sizeof alert, "jl %06ld", i + 1);
      line = std::string(R"({"message":{"alert":")") + alert + "\"}}";
    } else {
      WriteJSON(line, Entry(static_cast<int>(i)));
    }
    line += '\n';
    out << line;
    bytes += line.size();
  }
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%ld messages, %zu bytes\n", count, bytes);
  return 0;
}

int Split(const char* path, const std::string& dir, char** sizes, int n) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  for (int k = 0; k < n; ++k) {
    std::ofstream out(dir + "/" + std::to_string(k + 1) + ".json", std::ios::binary);
    out << '[';
    long count = std::atol(sizes[k]);
    for (long i = 0; i < count && std::getline(in, line); ++i) out << (i ? "," : "") << line;
    out << "]\n";
  }
  return 0;
}

}  // namespace
}  // namespace pn::pushservicev1

int main(int argc, char** argv) {
  using namespace pn::pushservicev1;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc >= 3)
    return Generate(argv[2], argc > 3 ? std::atol(argv[3]) : 100000, argc > 4 && std::string(argv[4]) == "short");
  if (mode == "split" && argc >= 4) return Split(argv[2], argv[3], argv + 4, argc - 4);
  std::fprintf(stderr,
               "usage: pn-bench-bulk generate FILE [COUNT] [full|short]\n       pn-bench-bulk split FILE DIR N...\n");
  return 2;
}
