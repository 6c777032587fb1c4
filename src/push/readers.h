#pragma once
// Model readers of the push records, one per record. Each reads the members
// it knows in field order, ignores the others, treats a null member like an
// absent one, returns the first error (prefixed by every enclosing member)
// and stores nothing on failure. A null map yields a record with every field
// absent.
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"
#include "core/raw.h"
#include "push/models.h"

namespace pn::pushservicev1 {

// Every push record, for code that does one thing per record:
// PN_PUSH_RECORDS(X) expands to X(Message) X(Settings) ...
// clang-format off
#define PN_PUSH_RECORDS(X)                                                                        \
  X(Message) X(Settings) X(Apns) X(Gcm) X(Lights) X(Style) X(FirefoxWeb) X(ChromeWeb) X(SafariWeb) \
  X(ChromeAppExt) X(Target) X(SendMessageBody) X(MessageResponseModel) X(MessageIdStatus)
// clang-format on

#define PN_PUSH_DECLARE_READER(Record) Status Unmarshal##Record(const core::RawMap& raw, std::optional<Record>* result);
PN_PUSH_RECORDS(PN_PUSH_DECLARE_READER)
#undef PN_PUSH_DECLARE_READER

// A member of the user's input that the records do not know: its dotted
// path ("apns.badgee") and the member of the same object it is most likely
// meant to be (at most two edits away, letter case counting), or empty;
// the members that object may hold, for when none is that close.
struct UnknownMember : ErrorDetail {
  std::string path;
  std::string suggestion;
  std::vector<std::string> valid;
};

// `unknown member "PATH"`, with ` (did you mean "SUGGESTION"?)` when there
// is one, else ` (valid members: a, b, c)`, carrying UnknownMember.
Error UnknownMemberError(std::string path, std::string suggestion, std::vector<std::string> valid = {});

// "a, b, c".
std::string JoinedMembers(const std::vector<std::string>& members);

// Refuses the first member of `document`, at any level, that R and its
// nested records do not know; members are matched exactly, as the readers
// match them. The members of a free JSON field (a payload) are not checked,
// nor what is not an object where a record is expected (the reader fails
// on it). The readers themselves stay lenient: the service's answers may
// carry members added after this program was built.
template <Described R>
Status RefuseUnknownMembers(const json::Value& document);

}  // namespace pn::pushservicev1
