// The rules the user's input must meet beyond its form: a target names a
// recipient, a campaign entry carries a message.
#include "push/input_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "push/direct_reader.h"

namespace pn::pushservicev1 {
namespace {

template <class R>
std::string Checked(std::string_view text, Status (*check)(const std::optional<R>&)) {
  auto decoded = DecodeModel<R>(text, Members::kRefuseUnknown);
  if (!decoded) return "unreadable: " + decoded.error().message();
  Status status = check(*decoded);
  if (status) return "ok";
  const auto* broken = status.error().As<BrokenRule>();
  // An error that is not a BrokenRule gets a prefix, so a case expecting the bare message also
  // checks the error's type.
  return (broken ? "" : "no detail: ") + status.error().message();
}

// An absent target passes, since sending without one goes to every device.
Status TargetRule(const std::optional<Target>& target) { return target ? CheckInput(*target) : Status{}; }

TEST(InputRules, TargetNamesARecipient) {
  const char* const kNoOne = "names no recipient; leave --target out to send to every device";
  struct Case {
    const char* in;
    std::string want;
  };
  // Empty or null lists name no one, while one non-empty list of any kind is enough.
  const Case cases[] = {
      {"{}", kNoOne},
      {R"({"deviceIds":[]})", kNoOne},
      {R"({"deviceIds":[],"userIds":[],"platforms":[],"tagNames":[]})", kNoOne},
      {R"({"deviceIds":null,"tagNames":[]})", kNoOne},
      {R"({"deviceIds":[],"tagNames":["t"]})", "ok"},
      {R"({"platforms":["G"]})", "ok"},
      {"null", "ok"},  // the same as no target
  };
  for (const auto& c : cases) EXPECT_EQ(Checked<Target>(c.in, TargetRule), c.want) << c.in;
}

TEST(InputRules, EveryEntryCarriesAMessage) {
  const char* const kNoMessage = R"("message" is missing or null; every entry needs a message)";
  struct Case {
    const char* in;
    std::string want;
  };
  // Inside an entry, the empty-target message names "target" rather than the --target option. A
  // null entry has its own message.
  const Case cases[] = {
      {R"({"message":{"alert":"a"}})", "ok"},
      {R"({"message":{}})", "ok"},  // present, as the service's own check has it
      {R"({"target":{"deviceIds":["x"]}})", kNoMessage},
      {R"({"message":null,"target":{"deviceIds":["x"]}})", kNoMessage},
      {"{}", kNoMessage},
      {"null", "the entry is null; every entry needs a message"},
      {R"({"message":{"alert":"a"},"target":{"deviceIds":[]}})",
       R"("target" names no recipient; leave it out to send to every device)"},
      {R"({"message":{"alert":"a"},"target":null})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(Checked<SendMessageBody>(c.in, CheckEntry), c.want) << c.in;
}

}  // namespace
}  // namespace pn::pushservicev1
