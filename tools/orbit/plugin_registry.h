#pragma once
// The installed plug-ins: one executable per plug-in in
// "plugins/NAME/NAME" under the host configuration folder, and their
// records (name, version, namespace, commands) in "plugins.json" there.
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::orbit {

struct CommandRecord {
  std::string name;
  std::vector<std::string> aliases;
};

struct PluginRecord {
  std::string name;
  std::string version;  // "MAJOR.MINOR.BUILD"
  std::string ns;       // the namespace its commands live under
  std::vector<CommandRecord> commands;
};

// The record of a plug-in's metadata, or why the metadata cannot be used.
// Names must be safe as file names; the namespace must not hide one of
// the host's own commands.
Result<PluginRecord> RecordFromMetadata(const json::Value& metadata);

std::string PluginRepoDir();
std::string ExecutablePath(const std::string& name);

// The recorded plug-ins, in name order; none when nothing is recorded.
Result<std::vector<PluginRecord>> LoadRecords();
// Replaces the records (temporary file and rename, mode 0600).
Status SaveRecords(const std::vector<PluginRecord>& records);

// Holds an exclusive lock on the plug-in folder (created when missing), so
// that installs and uninstalls in parallel do not lose each other's records.
class RegistryLock {
 public:
  static Result<RegistryLock> Take();
  RegistryLock(RegistryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  RegistryLock& operator=(RegistryLock&&) = delete;
  ~RegistryLock();

 private:
  explicit RegistryLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pn::orbit
