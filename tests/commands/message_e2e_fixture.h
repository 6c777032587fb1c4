#pragma once
// A logged-in user in a fresh working folder: the platform stand-in, a host
// configuration written by `orbit login`, and "config.json" naming the
// demo instance. Commands run as the real executables.
#include <string>
#include <vector>

#include "base/json/parse.h"
#include "testing/process.h"
#include "testing/sandbox.h"

namespace pn::testing::e2e {

class Session {
 public:
  // `sandbox_args`: more options of the stand-in, e.g. {"--body-limit", "4096"}.
  explicit Session(const std::vector<std::string>& sandbox_args = {}) : Session(SandboxOptions{}, sandbox_args) {}
  // `options`: which stand-in to start and for how long.
  Session(SandboxOptions options, const std::vector<std::string>& sandbox_args) : sandbox_(options, sandbox_args) {
    RunOptions login = Options();
    login.env["ORBIT_API_KEY"] = "sandbox-user-apikey";
    auto r = Run(ToolPath("orbit"), {"login", "--endpoint", sandbox_.url(), "--region", "us-south"}, login);
    if (r.status != 0) throw std::runtime_error("orbit login failed: " + r.out + r.err);
    WriteFile(work_.File("config.json"), R"({"instance_name": "push-demo"})");
  }

  RunOptions Options() const {
    RunOptions o;
    for (const auto& [name, value] : sandbox_.Env()) o.env[name] = value;
    o.env["IAM_ENDPOINT"] = std::nullopt;
    o.env["HOME"] = home_.path();
    o.env["ORBIT_CONFIG_HOME"] = home_.File("orbit");
    o.env["ORBIT_PLUGIN"] = PluginPath();
    o.env["PATH"] = BuildDir() + "/tools/orbit:/usr/bin:/bin";
    o.env["ORBIT_COLOR"] = "false";
    o.env["ORBIT_TRACE"] = std::nullopt;
    o.env["TRACE"] = std::nullopt;
    o.env["LANG"] = "C.UTF-8";
    o.env["LC_ALL"] = std::nullopt;
    o.cwd = work_.path();
    return o;
  }

  RunResult Pn(const std::vector<std::string>& args, RunOptions options) const {
    return Run(PluginPath(), args, options);
  }
  RunResult Pn(const std::vector<std::string>& args) const { return Pn(args, Options()); }

  // Paths of the push service requests the sandbox received.
  std::vector<std::string> PushRequests() const {
    std::vector<std::string> out;
    json::Value requests = sandbox_.Requests();
    for (const auto& r : requests.items()) {
      const std::string& path = r.find("path")->text();
      if (path.rfind("/velora/", 0) == 0) out.push_back(r.find("method")->text() + " " + path);
    }
    return out;
  }

  // Requests to the resource controller or the push service so far: those
  // of the commands, as opposed to the token renewals at start.
  std::size_t CommandRequests() const {
    std::size_t n = 0;
    const json::Value requests = sandbox_.Requests();
    for (const auto& r : requests.items()) {
      const std::string& path = r.find("path")->text();
      if (path.rfind("/v2/", 0) == 0 || path.rfind("/velora/", 0) == 0) ++n;
    }
    return n;
  }

  const Sandbox& sandbox() const { return sandbox_; }
  const TempDir& work() const { return work_; }
  std::string HostConfigPath() const { return home_.File("orbit") + "/config.json"; }

 private:
  Sandbox sandbox_;
  TempDir home_;
  TempDir work_;
};

// Standard output of a command run with --output json: one JSON document.
inline json::Value JsonOutput(const std::string& out) {
  auto doc = json::Parse(out);
  if (!doc) throw std::runtime_error("not JSON: " + out);
  return *doc;
}

}  // namespace pn::testing::e2e
