#pragma once
// Model readers of the push records, one per record. Each reads the members
// it knows in field order, ignores the others, treats a null member like an
// absent one, returns the first error (prefixed by every enclosing member)
// and stores nothing on failure. A null map yields a record with every field
// absent.
#include <optional>

#include "base/error.h"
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

}  // namespace pn::pushservicev1
