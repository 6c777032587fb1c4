#include "plugin_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/json/parse.h"
#include "base/settings.h"

extern char** environ;

namespace pn::orbit {
namespace {

std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> out;
  for (auto& a : args) out.push_back(a.data());
  out.push_back(nullptr);
  return out;
}

bool DeclaresNamespace(const json::Value& metadata, std::string_view name) {
  const json::Value* spaces = metadata.find("Namespaces");
  if (!spaces || !spaces->is_array()) return false;
  for (const json::Value& ns : spaces->items()) {
    const json::Value* n = ns.is_object() ? ns.find("Name") : nullptr;
    if (n && n->is_string() && n->text() == name) return true;
  }
  return false;
}

}  // namespace

std::string PluginPath() {
  if (auto path = Getenv("ORBIT_PLUGIN"); path && !path->empty()) return *path;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "push-notifications";
  return (self.parent_path() / ".." / ".." / "push-notifications").lexically_normal().string();
}

Error ExecPlugin(const std::vector<std::string>& words) {
  std::vector<std::string> args{PluginPath()};
  args.insert(args.end(), words.begin(), words.end());
  auto argv = Argv(args);
  ::execv(argv[0], argv.data());
  return Error("cannot start the plug-in " + args[0] + ": " + std::strerror(errno));
}

Result<std::string> PluginMetadata() {
  std::vector<std::string> args{PluginPath(), "SendMetadata"};
  auto argv = Argv(args);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return Fail(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  if (rc == 0) {
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (rc != 0) return Fail("cannot start the plug-in " + args[0] + ": " + std::strerror(rc));
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Fail("the plug-in's metadata request failed");
  auto metadata = json::Parse(text);
  if (!metadata || !metadata->is_object()) return Fail("the plug-in's metadata is not a JSON object");
  if (!DeclaresNamespace(*metadata, "pn")) return Fail("the plug-in does not declare the namespace pn");
  return text;
}

}  // namespace pn::orbit
