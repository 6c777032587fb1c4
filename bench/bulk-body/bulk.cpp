// Writes the bodies of the benchmark bench/bulk, in the shapes campaigns
// come in, and the same bodies cut into the batches a send makes.
//
//   pn-bench-bulk generate FILE [COUNT] [SHAPE]
//       COUNT (100000) messages of one SHAPE, as JSON Lines unless said:
//       full     every setting and a target, in the JSON writer's form
//       short    {"message":{"alert":"jl 000001"}}
//       payloads every setting with large payloads (raw &, <, >, nested
//                lists, numbers in several forms), members in reverse order
//       python   as Python's json.dumps writes them: a blank after , and :,
//                url before alert, & in the URL, non-ASCII escaped, a target
//       utf8     the same with non-ASCII as it is
//       pretty   a list of full-size messages, indented by two blanks
//   pn-bench-bulk split FILE DIR N1 N2 ...
//       DIR/1.json, DIR/2.json, ...: the request bodies of batches of N1,
//       N2, ... entries of FILE (JSON Lines or a list), blanks outside
//       strings dropped
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/parse.h"
#include "base/json/write.h"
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

// How a script's JSON library lays a value out.
struct Style {
  std::string_view item = ",", key = ":";
  int indent = 0;  // blanks per level; 0: one line
  bool ascii = false;
  bool reverse = false;  // members last to first
};

void Text(std::string& out, std::string_view text, bool ascii) {
  std::string plain;
  json::WriteString(plain, text, false);
  if (!ascii) {
    out += plain;
    return;
  }
  for (std::size_t i = 0; i < plain.size();) {
    auto c = static_cast<unsigned char>(plain[i]);
    if (c < 0x80) {
      out += plain[i++];
      continue;
    }
    int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char32_t cp = c & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(plain[i + k]) & 0x3F);
    i += n;
    auto unit = [&out](unsigned v) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", v);
      out += buf;
    };
    // Code points above 0xFFFF need a UTF-16 surrogate pair. For U+1F4E6, cp - 0x10000 = 0xF4E6,
    // which gives a high unit of 0xD800 + 0x3D = 0xD83D and a low unit of 0xDC00 + 0xE6 = 0xDCE6.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
}

// Writes v recursively in layout s. level is the depth of v: its children are indented at level +
// 1 and its closing bracket at level. Numbers are copied as the value's text, so forms such as 5E2
// or -0.50 keep the spelling the value holds.
void Emit(std::string& out, const json::Value& v, const Style& s, int level) {
  auto newline = [&](int l) {
    if (s.indent == 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(l * s.indent), ' ');
  };
  // With indentation the newline that follows does the separating, so a bare comma is used even
  // when item carries a blank.
  std::string_view item = s.indent ? std::string_view(",") : s.item;
  switch (v.kind()) {
    case json::Kind::Null: out += "null"; break;
    case json::Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case json::Kind::Number: out += v.text(); break;
    case json::Kind::String: Text(out, v.text(), s.ascii); break;
    case json::Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < v.items().size(); ++i) {
        if (i) out += item;
        newline(level + 1);
        Emit(out, v.items()[i], s, level + 1);
      }
      // Empty lists and objects get no newline, so they print as [] and {} at any indent.
      if (!v.items().empty()) newline(level);
      out += ']';
      break;
    case json::Kind::Object: {
      out += '{';
      const auto& m = v.members();
      for (std::size_t k = 0; k < m.size(); ++k) {
        // With reverse, member k is read from the end, so the last member comes first; list items
        // keep their order.
        const auto& member = m[s.reverse ? m.size() - 1 - k : k];
        if (k) out += item;
        newline(level + 1);
        Text(out, member.key, s.ascii);
        out += s.key;
        Emit(out, member.value, s, level + 1);
      }
      if (!m.empty()) newline(level);
      out += '}';
      break;
    }
  }
}

// Round-trips an Entry through the JSON writer and the parser. The result is a json::Value with
// the writer's members and order, which Emit can lay out anew. value() expects the writer's output
// to parse.
json::Value FullValue(int i) {
  std::string line;
  WriteJSON(line, Entry(i));
  return json::Parse(line).value();
}

// Payloads as an application sends them: an order with its items.
json::Value Payload(long i) {
  char text[2048];
  std::snprintf(text, sizeof text,
                R"({"order":{"id":"%06ld","note":"<b>Thanks & welcome</b> > all","ratio":1.5e-3,"total":-0.50,)"
                R"("items":[{"sku":"A-1","qty":2,"price":19.90,"tags":["x<y","a&b"]},)"
                R"({"sku":"B-22","qty":1,"price":5E2,"tags":["gift","wrap & ribbon"]},)"
                R"({"sku":"C-333","qty":10,"price":0.01,"tags":[]}],)"
                R"("flags":[true,false,null],"matrix":[[1,2],[3,[4,5]],[]],)"
                R"("deep":{"a":{"b":{"c":{"d":"e<f>g&h"}}}}},)"
                R"("links":["https://shop.example/o?id=%06ld&src=push&utm=a<b","https://shop.example/t?x=1&y=2"]})",
                i, i);
  return json::Parse(text).value();
}

// Returns one message in the given shape, without a trailing newline. The id is i + 1 padded to
// six digits (i = 0 gives "000001"), while full, pretty and payloads pass i itself to Entry. Any
// shape not matched above the payloads step falls through to it; Generate lets only the six known
// names in.
std::string Line(long i, std::string_view shape) {
  std::string out;
  char id[16];
  std::snprintf(id, sizeof id, "%06ld", i + 1);
  if (shape == "short") return std::string(R"({"message":{"alert":"jl )") + id + "\"}}";
  if (shape == "full") {
    WriteJSON(out, Entry(static_cast<int>(i)));
    return out;
  }
  // python and utf8 build the same object, with target first and url before alert; they differ
  // only in ascii.
  if (shape == "python" || shape == "utf8") {
    json::Value v(json::Object{
        {"target", json::Value(json::Object{{"deviceIds", json::Value(json::Array{std::string("d") + id})}})},
        {"message", json::Value(json::Object{{"url", std::string("https://shop.example/o?id=") + id + "&src=push"},
                                             {"alert", std::string("Commande ") + id +
                                                           " exp\u00e9di\u00e9e \u2014 "
                                                           "\u8a02\u55ae \U0001F4E6"}})}});
    Emit(out, v, Style{.item = ", ", .key = ": ", .ascii = shape == "python"}, 0);
    return out;
  }
  json::Value v = FullValue(static_cast<int>(i));
  if (shape == "pretty") {
    // Level 1 because Generate puts two blanks before each line, so members line up at four blanks
    // and the closing brace at two.
    Emit(out, v, Style{.key = ": ", .indent = 2}, 1);
    return out;
  }
  // payloads
  json::Value& settings = *v.find("settings");
  settings.find("apns")->set("payload", Payload(i));
  // i + 1 gives the gcm payload a different order id from the apns one.
  settings.find("gcm")->set("payload", Payload(i + 1));
  v.find("message")->set("alert", "Order " + std::string(id) + " <b>shipped</b> & on its way > today");
  // Compact layout with every object's members reversed, nested payloads included.
  Emit(out, v, Style{.reverse = true}, 0);
  return out;
}

// Checks the shape before opening the file, so an unknown shape creates no file and returns 2; a
// write failure returns 1. bytes counts the message lines only, not the brackets of the pretty
// list.
int Generate(const char* path, long count, std::string_view shape) {
  static constexpr std::string_view kShapes[] = {"full", "short", "payloads", "python", "utf8", "pretty"};
  if (std::find(std::begin(kShapes), std::end(kShapes), shape) == std::end(kShapes)) {
    std::fprintf(stderr, "unknown shape %.*s\n", static_cast<int>(shape.size()), shape.data());
    return 2;
  }
  std::ofstream out(path, std::ios::binary);
  std::size_t bytes = 0;
  bool list = shape == "pretty";
  std::string text;
  if (list) out << "[\n";
  for (long i = 0; i < count; ++i) {
    // In the list each element is indented by two blanks and followed by a comma, except the last.
    // Other shapes write one message per line.
    text = list ? "  " + Line(i, shape) + (i + 1 < count ? ",\n" : "\n") : Line(i, shape) + "\n";
    out << text;
    bytes += text.size();
  }
  if (list) out << "]\n";
  // A file that could not be opened leaves the stream failed, so this check reports that case too.
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%ld messages, %zu bytes\n", count, bytes);
  return 0;
}

// Entries of a body, JSON Lines or a list, blanks outside strings dropped.
class Entries {
 public:
  // Each Next reads on from where the previous call stopped, so successive calls return
  // consecutive entries of the file.
  explicit Entries(const char* path) : in_(path, std::ios::binary) {}

  // Copies the next top-level object or array into entry, dropping blanks outside strings, and
  // returns true once its brackets balance. At end of input it returns false.
  bool Next(std::string& entry) {
    entry.clear();
    int depth = 0;
    bool text = false, escape = false;
    char c;
    while (in_.get(c)) {
      // Inside a string every byte is kept. escape keeps the byte after a backslash from ending
      // the string, so \" stays inside.
      if (text) {
        entry += c;
        if (escape)
          escape = false;
        else if (c == '\\')
          escape = true;
        else if (c == '"')
          text = false;
        continue;
      }
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
      // Only a [ seen before any other non-blank byte opens a list. started_ then stays true, so a
      // later [ at depth 0 begins an entry.
      if (depth == 0 && !started_ && c == '[') {  // a list
        started_ = true;
        continue;
      }
      started_ = true;
      // At depth 0, commas and the list's closing bracket only separate entries and are dropped.
      if (depth == 0 && (c == ',' || c == ']')) continue;
      entry += c;
      if (c == '"') text = true;
      if (c == '{' || c == '[') ++depth;
      // For {"a":[1]}, depth rises to 2 and the call returns on the final brace, when depth falls
      // back to 0.
      if ((c == '}' || c == ']') && --depth == 0) return true;
    }
    return false;
  }

 private:
  std::ifstream in_;
  bool started_ = false;
};

// Writes n batch files numbered from 1, each a JSON list of the next atol(sizes[k]) entries. One
// Entries reader is shared, so batches take consecutive entries. Once the input runs out, a batch
// is written short and any later files are written as [].
int Split(const char* path, const std::string& dir, char** sizes, int n) {
  Entries entries(path);
  std::string entry;
  for (int k = 0; k < n; ++k) {
    std::ofstream out(dir + "/" + std::to_string(k + 1) + ".json", std::ios::binary);
    out << '[';
    long count = std::atol(sizes[k]);
    for (long i = 0; i < count && entries.Next(entry); ++i) out << (i ? "," : "") << entry;
    out << "]\n";
  }
  return 0;
}

}  // namespace
}  // namespace pn::pushservicev1

// Without a count, generate writes 100000 full messages. split takes every argument after DIR as a
// batch size. Anything else prints the usage and returns 2.
int main(int argc, char** argv) {
  using namespace pn::pushservicev1;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "generate" && argc >= 3)
    return Generate(argv[2], argc > 3 ? std::atol(argv[3]) : 100000, argc > 4 ? argv[4] : "full");
  if (mode == "split" && argc >= 4) return Split(argv[2], argv[3], argv + 4, argc - 4);
  std::fprintf(stderr,
               "usage: pn-bench-bulk generate FILE [COUNT] [SHAPE]\n       pn-bench-bulk split FILE DIR N...\n");
  return 2;
}
