/*
 * Checks the user's records against the rules of input_rules.h, turning the first broken one into
 * an Error with English text and a BrokenRule detail holding the rule and member path.
 */
#include "push/input_rules.h"

#include <utility>

namespace pn::pushservicev1 {
namespace {

Error Broken(BrokenRule::Rule rule, std::string path) {
  std::string text;
  switch (rule) {
    case BrokenRule::Rule::kTargetNamesNoRecipient:
      // An empty path means the whole input is a --target flag, so the text names no member.
      text = path.empty() ? "names no recipient; leave --target out to send to every device"
                          : "\"" + path + "\" names no recipient; leave it out to send to every device";
      break;
    case BrokenRule::Rule::kNoMessage: text = "\"message\" is missing or null; every entry needs a message"; break;
    case BrokenRule::Rule::kNullEntry: text = "the entry is null; every entry needs a message"; break;
  }
  BrokenRule detail;
  detail.rule = rule;
  detail.path = std::move(path);
  return Error::With(std::move(text), std::move(detail));
}

Status CheckTarget(const Target& target, std::string path) {
  if (NamesRecipient(target)) return {};
  return Fail(Broken(BrokenRule::Rule::kTargetNamesNoRecipient, std::move(path)));
}

}  // namespace

bool NamesRecipient(const Target& target) {
  bool named = false;
  ForEachField<Target>([&](const auto& field) {
    const auto& list = field.Of(target);
    // Any present list with one element is enough; absent and empty lists both count as naming no
    // one.
    named = named || (list && !list->empty());
  });
  return named;
}

Status CheckInput(const Target& target) { return CheckTarget(target, ""); }

Status CheckInput(const SendMessageBody& entry) {
  if (!entry.Message) return Fail(Broken(BrokenRule::Rule::kNoMessage, "message"));
  // An absent target passes; only a present one is held to the rule.
  if (entry.Target) return CheckTarget(*entry.Target, "target");
  return {};
}

Status CheckEntry(const std::optional<SendMessageBody>& entry) {
  if (!entry) return Fail(Broken(BrokenRule::Rule::kNullEntry, ""));
  return CheckInput(*entry);
}

}  // namespace pn::pushservicev1
