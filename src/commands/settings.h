#pragma once
// Host names and URLs of the platform services the commands talk to. Each is
// a setting: an environment variable, honoured even when empty, over a
// built-in production value, read once into the command's Session.
#include <string>
#include <string_view>

namespace pn::commands {

// Label put before the API endpoint's host to reach the resource controller.
inline constexpr const char* kRcHostLabel = "PN_RC_HOST_LABEL";
inline constexpr std::string_view kRcHostLabelDefault = "resource-controller.";
// Token URLs of the token service (production is the service core's default).
inline constexpr const char* kStagingIamTokenUrl = "PN_STAGING_IAM_TOKEN_URL";
inline constexpr std::string_view kStagingIamTokenUrlDefault = "https://iam.test.cloud.orbit.example/identity/token";
// Put after the region to form the push service's host.
inline constexpr const char* kPushHostSuffix = "PN_PUSH_HOST_SUFFIX";
inline constexpr std::string_view kPushHostSuffixDefault = ".imfpush.cloud.orbit.example";
inline constexpr const char* kStagingPushHostSuffix = "PN_STAGING_PUSH_HOST_SUFFIX";
inline constexpr std::string_view kStagingPushHostSuffixDefault = ".imfpush.test.cloud.orbit.example";
// The API endpoint that selects the staging services (exact comparison).
inline constexpr const char* kStagingApiEndpoint = "PN_STAGING_API_ENDPOINT";
inline constexpr std::string_view kStagingApiEndpointDefault = "https://test.cloud.orbit.example";

}  // namespace pn::commands
