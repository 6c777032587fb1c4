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

Status UnmarshalMessage(const core::RawMap& raw, std::optional<Message>* result);
Status UnmarshalSettings(const core::RawMap& raw, std::optional<Settings>* result);
Status UnmarshalApns(const core::RawMap& raw, std::optional<Apns>* result);
Status UnmarshalGcm(const core::RawMap& raw, std::optional<Gcm>* result);
Status UnmarshalLights(const core::RawMap& raw, std::optional<Lights>* result);
Status UnmarshalStyle(const core::RawMap& raw, std::optional<Style>* result);
Status UnmarshalFirefoxWeb(const core::RawMap& raw, std::optional<FirefoxWeb>* result);
Status UnmarshalChromeWeb(const core::RawMap& raw, std::optional<ChromeWeb>* result);
Status UnmarshalSafariWeb(const core::RawMap& raw, std::optional<SafariWeb>* result);
Status UnmarshalChromeAppExt(const core::RawMap& raw, std::optional<ChromeAppExt>* result);
Status UnmarshalTarget(const core::RawMap& raw, std::optional<Target>* result);
Status UnmarshalSendMessageBody(const core::RawMap& raw, std::optional<SendMessageBody>* result);
Status UnmarshalMessageResponseModel(const core::RawMap& raw, std::optional<MessageResponseModel>* result);
Status UnmarshalMessageIdStatus(const core::RawMap& raw, std::optional<MessageIdStatus>* result);

}  // namespace pn::pushservicev1
