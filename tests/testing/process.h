#pragma once
// Runs a program as a child process, the way a user or the host would, and
// captures what it prints. Every run is bounded in time.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pn::testing {

struct RunOptions {
  std::map<std::string, std::optional<std::string>> env;  // nullopt: unset
  std::string input;                                      // standard input
  std::string cwd;                                        // empty: inherit
  int timeout_ms = 30000;                                 // then SIGKILL
};

struct RunResult {
  int status = -1;  // exit status, or 128+signal
  std::string out;
  std::string err;
  bool timed_out = false;
  long max_rss_kib = 0;  // peak resident memory of the child (and the children it waited for)
};

RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options = {});

// The build folder, the plug-in executable and a built tool by name.
std::string BuildDir();
std::string SourceDir();
std::string PluginPath();
std::string ToolPath(const std::string& name);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

}  // namespace pn::testing
