// PrintCustom: the field-by-field listing of a stored message.
#include <gtest/gtest.h>

#include "fixture.h"
#include "output/to_value.h"
#include "push/models.h"

namespace pn::output {
namespace {

using namespace pushservicev1;

// Spells out column padding in the expected listings; n is cast so a negative count is never
// passed as a size.
std::string Sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Renders a model through PrintCustom into a fresh Capture and returns only what went to stdout;
// the status defaults to "S" and colours are off.
std::string Listing(const MessageResponseModel& m, std::string_view status = "S", bool colors = false) {
  testing::Capture c(colors);
  c.utils->PrintCustom(ToValue(m), status);
  return c.out.str();
}

// Runs of blanks as one blank: the rows and their order, without the padding.
std::string Squeezed(const std::string& text) {
  std::string out;
  // A blank is appended only when the text so far is empty or does not already end in a blank, so
  // "a   b" becomes "a b" and a leading run becomes one blank.
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

// A message with both an alert and a URL plus a message ID, with no settings, target or validate
// flag.
MessageResponseModel Basic() {
  MessageResponseModel m;
  m.Message = Message{.Alert = "A", .URL = "U"};
  m.MessageID = "I";
  return m;
}

TEST(PrintCustom, ExampleLayoutColoursOff) {
  // The expected layout has two newlines, a row of padding only, then the "Message:" row. Its
  // alert and URL rows follow, indented by 13 blanks. A padding row comes next, then the MessageId
  // and Status rows. Every row keeps its trailing column padding.
  EXPECT_EQ(Listing(Basic()), "\n\n" + Sp(16) + "\n" +                          //
                                  "Message:" + Sp(5) + Sp(12) + Sp(3) + "\n" +  //
                                  Sp(13) + "Alert:" + Sp(3) + "A" + Sp(6) + "\n" + Sp(13) + "URL:" + Sp(5) + "U" +
                                  Sp(6) + "\n" +                               //
                                  Sp(16) + "\n" +                              //
                                  "MessageId:" + Sp(3) + "I" + Sp(3) + "\n" +  //
                                  "Status:" + Sp(6) + "S" + Sp(3) + "\n");
}

TEST(PrintCustom, ExampleLayoutColoursOn) {
  auto label = [](std::string_view text) { return "\x1b[36;1m" + std::string(text) + "\x1b[0m"; };
  const std::string bold = "\x1b[1m\x1b[0m";
  std::string section_title = bold + Sp(9) + bold + Sp(3);
  // With the escape codes stripped, this is exactly the uncoloured listing. Each row's blanks add
  // up to the same widths, e.g. 13 + 3 = 16 on the first row, and 5 + 9 + 3 + 3 = 20 on the
  // Message row. Labels are cyan bold, and empty title cells are an empty bold pair.
  EXPECT_EQ(Listing(Basic(), "S", true),
            "\n\n" + bold + Sp(13) + bold + Sp(3) + "\n" +                           //
                label("Message:") + Sp(5) + section_title + Sp(3) + "\n" +           //
                label("") + Sp(13) + label("Alert:") + Sp(3) + "A" + Sp(6) + "\n" +  //
                label("") + Sp(13) + label("URL:") + Sp(5) + "U" + Sp(6) + "\n" +    //
                label("") + Sp(16) + "\n" +                                          //
                label("MessageId:") + Sp(3) + "I" + Sp(3) + "\n" +                   //
                label("Status:") + Sp(6) + "S" + Sp(3) + "\n");
}

TEST(PrintCustom, AbsentPartsAndRowsAreLeftOut) {
  MessageResponseModel m;
  // With the URL absent, only the alert row of the message section remains. Validate=true must not
  // show up at all: neither the label nor the word "true" appears.
  m.Message = Message{.Alert = "only alert", .URL = std::nullopt};
  m.Validate = true;
  std::string out = Listing(m, "Delivered");
  EXPECT_NE(out.find("Alert:   only alert"), std::string::npos) << out;
  EXPECT_NE(out.find("Status:    Delivered   \n"), std::string::npos) << out;
  for (const char* absent : {"URL:", "Settings:", "Target:", "MessageId:", "Validate", "true"})
    EXPECT_EQ(out.find(absent), std::string::npos) << absent << " in\n" << out;

  // A default model with an empty status still yields the two newlines, a 13-blank row and the
  // Status row, with no Message section.
  EXPECT_EQ(Listing(MessageResponseModel{}, ""), "\n\n" + Sp(13) + "\n" + "Status:" + Sp(6) + "\n");
}

TEST(PrintCustom, SettingsSectionsAndLabels) {
  MessageResponseModel m = Basic();
  // The checks run on squeezed text, so each pattern has single blanks. Labels use "Url" and "Id"
  // spellings, e.g. AttachmentURL prints as "AttachmentUrl". A zero badge and a false flag are
  // still shown. Unset TitleLocArgs and LocArgs still get an empty row, and lists are joined with
  // commas.
  m.Settings = Settings{};
  m.Settings->Apns = Apns{};
  m.Settings->Apns->Badge = 0;
  m.Settings->Apns->AttachmentURL = "att";
  m.Settings->Apns->ApnsCollapseID = "col";
  m.Settings->Apns->ApnsThreadID = "thr";
  m.Settings->Apns->LocKey = "hidden-lockey";
  m.Settings->Apns->Payload = json::Value("hidden-payload");
  m.Settings->Gcm = Gcm{};
  m.Settings->Gcm->ChannelID = "chan";
  m.Settings->Gcm->GroupID = "grp";
  m.Settings->Gcm->DelayWhileIdle = false;
  m.Settings->Gcm->Sync = true;
  m.Settings->Gcm->Lights = Lights{.LedArgb = std::nullopt, .LedOnMs = 300, .LedOffMs = std::nullopt};
  m.Settings->Gcm->Style =
      Style{.Type = "t", .Title = std::nullopt, .URL = "su", .Text = std::nullopt, .Lines = StringList{"l1", "l2"}};
  m.Settings->ChromeWeb = ChromeWeb{.Title = std::nullopt, .IconURL = "icon", .TimeToLive = 5, .Payload = "hidden"};
  m.Settings->SafariWeb = SafariWeb{.Title = std::nullopt, .UrlArgs = StringList{"a", "b"}, .Action = std::nullopt};
  m.Settings->ChromeAppExt = ChromeAppExt{.CollapseKey = std::nullopt,
                                          .DelayWhileIdle = true,
                                          .Title = std::nullopt,
                                          .IconURL = "appicon",
                                          .TimeToLive = std::nullopt,
                                          .Payload = std::nullopt};
  std::string out = Squeezed(Listing(m));
  for (const char* shown : {"Badge: 0 \n",
                            "TitleLocArgs: \n",
                            "LocArgs: \n",
                            "AttachmentUrl: att \n",
                            "ApnsCollapseId: col \n",
                            "ApnsThreadId: thr \n",
                            "ChannelId: chan \n",
                            "GroupId: grp \n",
                            "DelayWhileIdle: false \n",
                            "Sync: true \n",
                            "Lights: \n LedOnMs: 300 \n \n",
                            "Lines: l1,l2 \n",
                            " URL: su \n",
                            "Style: \n Type: t \n",
                            "ChromeWeb: \n IconUrl: icon \n",
                            "TimeToLive: 5 \n",
                            "UrlArgs: a,b \n",
                            "ChromeAppExt: \n DelayWhileIdle: true \n",
                            "IconUrl: appicon \n",
                            "Settings: \n Apns: \n Badge: 0 \n",
                            " Gcm: \n"})
    EXPECT_NE(out.find(shown), std::string::npos) << "missing: " << shown << "\n" << out;
  // LocKey, every Payload, the unset light and style members and the unset FirefoxWeb section must
  // not appear.
  for (const char* hidden : {"hidden", "LocKey:", "Payload", "FirefoxWeb:", "LedArgb:", "LedOffMs:", "Text:"})
    EXPECT_EQ(out.find(hidden), std::string::npos) << "shown: " << hidden << "\n" << out;
}

TEST(PrintCustom, TargetListsOnlyNonEmptyLists) {
  MessageResponseModel m = Basic();
  // DeviceIds is set but empty, so it is left out like the unset Platforms and TagNames; UserIds
  // is joined with a comma.
  m.Target = Target{.DeviceIds = StringList{}, .UserIds = StringList{"u1", "u2"}};
  std::string out = Squeezed(Listing(m));
  EXPECT_NE(out.find("Target: \n UserIds: u1,u2 \n \n"), std::string::npos) << out;
  for (const char* hidden : {"DeviceIds:", "Platforms:", "TagNames:"})
    EXPECT_EQ(out.find(hidden), std::string::npos) << hidden << "\n" << out;
}

}  // namespace
}  // namespace pn::output
