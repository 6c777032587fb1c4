/*
 * Turns a plug-in's metadata into a checked record and stores the records as a "Plugins" array in
 * plugins.json under the configuration folder. Recorded names are checked again on every load, so
 * a name taken from the file can never place an executable path outside the plug-in folder. Saving
 * sorts by name and writes atomically. RegistryLock serialises the changes by holding flock on the
 * plug-in folder.
 */
#include "plugin_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "files.h"
#include "host_config.h"

namespace pn::orbit {
namespace {

namespace fs = std::filesystem;

// Letters, digits, '.', '_' and '-', not starting with '.': never a path
// of its own, whatever a plug-in says its name is.
bool SafeName(const std::string& name) {
  // At most 64 characters and no leading '.', so "." and ".." are refused; '/' is never allowed,
  // so "my-tool_1.2" passes and "../x" fails.
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

const std::string* Text(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  // The pointer refers into `object` and stays valid only while it does. Null means not an object,
  // no such key, or not a string.
  return v && v->is_string() ? &v->text() : nullptr;
}

Result<std::string> VersionText(const json::Value& metadata) {
  const json::Value* v = metadata.find("Version");
  std::string out;
  for (const char* part : {"Major", "Minor", "Build"}) {
    const json::Value* n = v && v->is_object() ? v->find(part) : nullptr;
    // Each of Major, Minor and Build must be a non-negative number:
    // {"Major":1,"Minor":2,"Build":30} gives "1.2.30".
    auto number = n && n->is_number() ? n->to_int64() : std::nullopt;
    if (!number || *number < 0) return Fail("it gives no valid Version");
    out += (out.empty() ? "" : ".") + std::to_string(*number);
  }
  return out;
}

Result<std::vector<std::string>> Aliases(const json::Value& command) {
  std::vector<std::string> out;
  const json::Value* list = command.find("Aliases");
  // A missing or null Aliases means no aliases; each listed alias must be a non-empty string.
  if (!list || list->is_null()) return out;
  if (!list->is_array()) return Fail("the Aliases of a command are not a list");
  for (const json::Value& a : list->items()) {
    if (!a.is_string() || a.text().empty()) return Fail("a command alias is not a name");
    out.push_back(a.text());
  }
  return out;
}

Result<std::vector<CommandRecord>> Commands(const json::Value& metadata) {
  std::vector<CommandRecord> out;
  const json::Value* list = metadata.find("Commands");
  // A missing or null Commands list is allowed and gives a plug-in with no commands.
  if (!list || list->is_null()) return out;
  if (!list->is_array()) return Fail("its Commands are not a list");
  for (const json::Value& c : list->items()) {
    const std::string* name = Text(c, "Name");
    if (!name || name->empty()) return Fail("a command has no Name");
    PN_TRY(std::vector<std::string> aliases, Aliases(c));
    out.push_back({*name, std::move(aliases)});
  }
  return out;
}

// The first top-level namespace.
Result<std::string> Namespace(const json::Value& metadata) {
  const json::Value* list = metadata.find("Namespaces");
  if (list && list->is_array())
    for (const json::Value& ns : list->items()) {
      const std::string* parent = Text(ns, "ParentName");
      const std::string* name = Text(ns, "Name");
      // Entries that have a non-empty ParentName are nested namespaces and are skipped; the first
      // top-level entry decides, and later ones are ignored.
      if (name && !name->empty() && (!parent || parent->empty())) {
        // "login", "plugin" and "help" are handled in main before any plug-in lookup, so a plug-in
        // using one of them could never be reached.
        if (!SafeName(*name) || *name == "login" || *name == "plugin" || *name == "help")
          return Fail("its namespace \"" + *name + "\" cannot be used");
        return *name;
      }
    }
  return Fail("it declares no namespace");
}

json::Value ToJson(const PluginRecord& r) {
  json::Array commands;
  for (const CommandRecord& c : r.commands) {
    json::Array aliases(c.aliases.begin(), c.aliases.end());
    commands.push_back(json::Object{{"Name", c.name}, {"Aliases", std::move(aliases)}});
  }
  // The command entries use the same Name/Aliases shape as metadata, so FromJson can read them
  // back with Commands().
  return json::Object{{"Name", r.name}, {"Version", r.version}, {"Namespace", r.ns}, {"Commands", std::move(commands)}};
}

Result<PluginRecord> FromJson(const json::Value& v) {
  const std::string* name = Text(v, "Name");
  const std::string* version = Text(v, "Version");
  const std::string* ns = Text(v, "Namespace");
  // The version and the namespace only need to be strings, while the name must again pass the
  // file-name rule.
  if (!name || !SafeName(*name) || !version || !ns) return Fail("a plug-in record is incomplete");
  PluginRecord r{*name, *version, *ns, {}};
  PN_TRY(r.commands, Commands(v));
  return r;
}

std::string RecordsPath() { return (fs::path(ConfigDir()) / "plugins.json").string(); }

}  // namespace

Result<PluginRecord> RecordFromMetadata(const json::Value& metadata) {
  const std::string* name = Text(metadata, "Name");
  if (!name || name->empty()) return Fail("it gives no Name");
  if (!SafeName(*name)) return Fail("its name \"" + *name + "\" cannot be used as a file name");
  PluginRecord r{*name, "", "", {}};
  PN_TRY(r.version, VersionText(metadata));
  PN_TRY(r.ns, Namespace(metadata));
  PN_TRY(r.commands, Commands(metadata));
  return r;
}

std::string PluginRepoDir() { return (fs::path(ConfigDir()) / "plugins").string(); }

std::string ExecutablePath(const std::string& name) { return (fs::path(PluginRepoDir()) / name / name).string(); }

Result<std::vector<PluginRecord>> LoadRecords() {
  std::vector<PluginRecord> out;
  std::string path = RecordsPath();
  // Only a file that does not exist gives an empty list. Any other access problem goes on to
  // ReadAll, which reports it.
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return out;
  PN_TRY(std::string text, ReadAll(path));
  auto doc = json::Parse(text);
  const json::Value* list = doc && doc->is_object() ? doc->find("Plugins") : nullptr;
  if (!list || !list->is_array()) return Fail(path + " is not a plug-in list; it was left unchanged");
  for (const json::Value& v : list->items()) {
    auto record = FromJson(v);
    // One bad entry fails the whole load. Since nothing is written, the file stays as it was.
    if (!record) return Fail(path + ": " + record.error().message());
    out.push_back(std::move(*record));
  }
  return out;
}

Status SaveRecords(const std::vector<PluginRecord>& records) {
  std::vector<PluginRecord> sorted = records;
  // Sorting by name gives the file a stable order, so records loaded from it come back in name
  // order.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  json::Array list;
  for (const PluginRecord& r : sorted) list.push_back(ToJson(r));
  json::Value doc(json::Object{{"Plugins", std::move(list)}});
  return WriteAtomically(RecordsPath(), json::Write(doc, {.indent = "  ", .escape_html = true, .sort_keys = false}));
}

Result<RegistryLock> RegistryLock::Take() {
  std::string dir = PluginRepoDir();
  PN_CHECK(MakeDirs(dir));
  // The folder itself is opened so that flock has an object to lock. O_CLOEXEC keeps the
  // descriptor, and so the lock, out of any program that is started.
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail("cannot open " + dir + ": " + std::strerror(errno));
  // flock blocks until the lock is free; an interrupted wait by a signal (EINTR) is retried.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    std::string why = std::strerror(errno);
    ::close(fd);
    return Fail("cannot lock " + dir + ": " + why);
  }
  return RegistryLock(fd);
}

RegistryLock::~RegistryLock() {
  // Closing the descriptor releases the flock. A moved-from lock holds -1 and closes nothing.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace pn::orbit
