// Writes the body of a bulk send for the benchmark bench/bulk: COUNT
// messages with every setting and a target, in the JSON writer's form.
//
//   pn-bench-bulk generate FILE [COUNT]   writes a body of COUNT (100000) messages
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

}  // namespace
}  // namespace pn::pushservicev1

int main(int argc, char** argv) {
  using namespace pn::pushservicev1;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc >= 3) return Generate(argv[2], argc > 3 ? std::atoi(argv[3]) : 100000);
  std::fprintf(stderr, "usage: pn-bench-bulk generate FILE [COUNT]\n");
  return 2;
}
