#pragma once
// Starts the local platform stand-in (orbit-sandbox) for one test: token
// service, resource controller and push service over HTTPS on 127.0.0.1, on
// a free port, with a temporary state folder. Stopped when the object goes.
#include <map>
#include <string>
#include <vector>

#include "base/json/value.h"

namespace pn::testing {

struct SandboxOptions {
  std::string seed_json{};  // empty: the built-in default seed
  int exit_after_seconds = 300;
  std::string program{};  // empty: the orbit-sandbox of this build (ToolPath)
};

class Sandbox {
 public:
  // Starts orbit-sandbox on a free port with a temporary state folder and
  // waits until it answers. Fails the test (throws) when it cannot start.
  // `extra_args`: more orbit-sandbox options, e.g. {"--body-limit", "4096"}.
  explicit Sandbox(SandboxOptions options = {}, const std::vector<std::string>& extra_args = {});
  // Stops it (SIGTERM, then SIGKILL) and removes the state folder.
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "https://127.0.0.1:PORT"
  std::string ca_file() const;
  std::string state_dir() const { return state_dir_; }

  // Variables that point the plug-in at this sandbox: SSL_CERT_FILE,
  // PN_RC_HOST_LABEL (empty), PN_IAM_TOKEN_URL, PN_STAGING_IAM_TOKEN_URL,
  // PN_PUSH_HOST_SUFFIX (".localhost:PORT"), PN_STAGING_PUSH_HOST_SUFFIX,
  // IAM_ENDPOINT.
  std::map<std::string, std::string> Env() const;

  // The requests the sandbox received so far, oldest first: a list of
  // {"peer","method","path","query","headers":{...},"body"}, where "peer"
  // is the client's "address:port", one value per connection.
  json::Value Requests() const;

  // Replaces the sandbox's fault rules (a JSON list, see the sandbox's
  // faults.h) while it runs. Throws when the sandbox refuses them.
  void SetFaults(const std::string& rules_json) const;

 private:
  int pid_ = -1;
  int port_ = 0;
  std::string state_dir_;
};

}  // namespace pn::testing
