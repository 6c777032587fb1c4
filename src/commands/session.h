#pragma once
// What a command knows about the host session and the plug-in's settings,
// made once by the plug-in start and handed to the command: what the start
// hands over (TRACE, ACCOUNT_ID, API_ENDPOINT, REGION, RESOURCE_GROUP_NAME,
// RESOURCE_GROUP_GUID, IAM_TOKEN, also set as environment variables for the
// host's children), the service addresses of commands/settings.h and whether
// the instance cache is on.
#include <string>

#include "base/error.h"

namespace pn::commands {

// What the plug-in start learns from the host configuration beyond the
// hand-off: whether it holds a session at all (an IAM token or a refresh
// token) and whether renewing the IAM token failed.
struct HostSession {
  bool logged_in = true;
  bool renewal_failed = false;
  std::string renewal_error;  // why, when it failed
};

// `failure` with one more line when the session renewal failed: a refused
// or empty answer then comes from the stale session.
Error WithRenewalHint(const HostSession& host, const Error& failure);

struct Session {
  // The hand-off; a variable that is not set reads as empty.
  std::string trace;
  std::string account_id;
  std::string api_endpoint;
  std::string region;
  std::string resource_group_name;
  std::string resource_group_guid;
  std::string iam_token;

  // The instance named by PN_INSTANCE; empty counts as not set.
  std::string instance;
  // As the plug-in start found the host session.
  HostSession host;

  // Service addresses (settings over built-in production values).
  std::string rc_host_label;
  std::string iam_token_url;
  std::string staging_iam_token_url;
  std::string push_host_suffix;
  std::string staging_push_host_suffix;
  std::string staging_api_endpoint;

  // The instance cache has a folder and is not switched off (PN_CACHE).
  bool cache = false;

  // The settings alone (service addresses, PN_INSTANCE, the cache), for the
  // plug-in start to complete with the hand-off.
  static Session WithSettings();
  // The settings and the hand-off as set in the environment, with `host`
  // as given (a command run in-process by tests, a tool of the project).
  static Session FromEnvironment(HostSession host = {});

  // API_ENDPOINT equals the staging API endpoint exactly.
  bool IsStaging() const;
  std::string TokenUrl() const;
  // "https://<REGION><suffix>/velora/v1"
  std::string PushServiceUrl() const;
  // "https://", the resource-controller label and API_ENDPOINT without its
  // first eight characters (the scheme is cut by length).
  std::string ResourceControllerEndpoint() const;

  // Fails with "Not logged in. Use 'orbit login' to log in." when the host
  // configuration holds no session: nothing could be asked of the platform.
  Status RequireLogin() const;
  // The free WithRenewalHint over this session's host facts.
  Error WithRenewalHint(const Error& failure) const { return commands::WithRenewalHint(host, failure); }
};

// What the plug-in start gives one run of the command tree: made with the
// tree and handed to the commands' runners, filled by Execute before the
// tree runs.
struct Invocation {
  Session session;
};

}  // namespace pn::commands
