#pragma once
// What the user's input must hold beyond its form: each rule stops a
// message that would go out to people nobody meant (a target naming no
// one is a broadcast) or fail only after others went out (a campaign entry
// without a message). The service's answers are not held to them.
#include <optional>
#include <string>
#include <type_traits>

#include "base/error.h"
#include "push/models.h"

namespace pn::pushservicev1 {

// A rule the input breaks, and the member that breaks it ("target" in an
// entry; empty when it is the whole input, a --target).
struct BrokenRule : ErrorDetail {
  enum class Rule { kTargetNamesNoRecipient, kNoMessage, kNullEntry };
  Rule rule = Rule::kNoMessage;
  std::string path;
};

// Whether the target names someone: one of its lists holds an element.
bool NamesRecipient(const Target& target);

// The rules of one record of the user's input, with the English text of the
// first one it breaks (carrying BrokenRule). A record without rules passes.
Status CheckInput(const Target& target);
Status CheckInput(const SendMessageBody& entry);
template <class R>
requires(!std::is_same_v<R, Target> && !std::is_same_v<R, SendMessageBody>) Status CheckInput(const R&) { return {}; }

// One entry of a campaign, which may be a bare null.
Status CheckEntry(const std::optional<SendMessageBody>& entry);

}  // namespace pn::pushservicev1
