#pragma once
// `orbit login`: the API-key grant at the platform's token service, the
// account from the token's claims, the resource group from the listing, and
// the session written to the host's configuration file.
#include <string>

#include "base/error.h"

namespace pn::orbit {

struct LoginOptions {
  std::string endpoint;  // API endpoint, also the token service's base URL
  std::string apikey;
  std::string region = "us-south";
  std::string resource_group;  // name or GUID; empty: the account's default
};

// Logs in and saves the session; prints progress on standard output.
Status Login(const LoginOptions& options);

}  // namespace pn::orbit
