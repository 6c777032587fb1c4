#pragma once
// What a command knows about the host session and the plug-in's settings,
// read once when the command starts: the variables the plug-in start hands
// over (TRACE, ACCOUNT_ID, API_ENDPOINT, REGION, RESOURCE_GROUP_NAME,
// RESOURCE_GROUP_GUID, IAM_TOKEN), the service addresses of
// commands/settings.h and whether the instance cache is on. Nothing else in
// the command layer reads the environment.
#include <string>

namespace pn::commands {

struct Session {
  // The hand-off; a variable that is not set reads as empty.
  std::string trace;
  std::string account_id;
  std::string api_endpoint;
  std::string region;
  std::string resource_group_name;
  std::string resource_group_guid;
  std::string iam_token;

  // Service addresses (settings over built-in production values).
  std::string rc_host_label;
  std::string iam_token_url;
  std::string staging_iam_token_url;
  std::string push_host_suffix;
  std::string staging_push_host_suffix;
  std::string staging_api_endpoint;

  // The instance cache has a folder and is not switched off (PN_CACHE).
  bool cache = false;

  static Session FromEnvironment();

  // API_ENDPOINT equals the staging API endpoint exactly.
  bool IsStaging() const;
  std::string TokenUrl() const;
  // "https://<REGION><suffix>/velora/v1"
  std::string PushServiceUrl() const;
  // "https://", the resource-controller label and API_ENDPOINT without its
  // first eight characters (the scheme is cut by length).
  std::string ResourceControllerEndpoint() const;
};

}  // namespace pn::commands
