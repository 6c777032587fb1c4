/*
 * Reads each service address from its setting and falls back to the built-in value. Every call
 * reads the setting again, while a Session keeps the values it read once.
 */
#include "commands/settings.h"

#include "base/settings.h"
#include "core/iam_authenticator.h"

namespace pn::commands {

std::string RcHostLabel() { return Setting(kRcHostLabel, kRcHostLabelDefault); }
std::string IamTokenUrl() { return Setting(core::kIamTokenUrlSetting, core::kIamTokenUrlDefault); }
std::string StagingIamTokenUrl() { return Setting(kStagingIamTokenUrl, kStagingIamTokenUrlDefault); }
std::string PushHostSuffix() { return Setting(kPushHostSuffix, kPushHostSuffixDefault); }
std::string StagingPushHostSuffix() { return Setting(kStagingPushHostSuffix, kStagingPushHostSuffixDefault); }
std::string StagingApiEndpoint() { return Setting(kStagingApiEndpoint, kStagingApiEndpointDefault); }

}  // namespace pn::commands
