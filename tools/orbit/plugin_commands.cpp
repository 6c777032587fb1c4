/*
 * Implements the `orbit plugin` subcommands and the lookup of the executable serving a namespace.
 * Install stages a copy of the given file inside the plug-in folder and asks that copy for its
 * metadata. It turns the metadata into a record, then takes the registry lock, checks for name and
 * namespace conflicts, renames the copy into place and saves the records. Uninstall drops the
 * record under the same lock before deleting the executable. List and metadata only read, and text
 * that comes from outside is printed with control characters escaped.
 */
#include "plugin_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/control_escape.h"
#include "base/json/write.h"
#include "base/settings.h"
#include "files.h"
#include "plugin_registry.h"
#include "plugin_runner.h"

namespace pn::orbit {
namespace {

namespace fs = std::filesystem;

// Names, paths and texts in messages come from outside (the command line, a
// plug-in's metadata, the records file): shown with their control
// characters escaped, as the plug-in shows outside text.
std::string Shown(std::string_view text) { return EscapeControls(text); }

// JSON for a terminal: DEL and the C1 controls, which JSON lets stand raw
// inside strings, written as \u escapes (C0 controls are escaped already).
std::string TerminalSafeJson(std::string_view json) {
  std::string out;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const auto byte = static_cast<unsigned char>(json[i]);
    // At the last byte, `next` is 0, so a trailing 0xc2 falls through and is copied as it is.
    const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json[i + 1]) : 0;
    char escaped[8];
    if (byte == 0x7f) {
      out += "\\u007f";
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      std::snprintf(escaped, sizeof escaped, "\\u00%02x", next);
      out += escaped;
      ++i;
    } else {
      out += json[i];
    }
  }
  return out;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "FAILED\n%s\n", Shown(why).c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr, "usage: orbit plugin install [-f] PATH | list | uninstall NAME | metadata\n");
  return 2;
}

// A copy of `source` in the plug-in folder, owner-only and executable,
// removed again unless Keep() is called.
class StagedCopy {
 public:
  ~StagedCopy() {
    // The staged file is removed on every early return, including a failed metadata read or a
    // failed registration.
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  Status Make(const std::string& source, const std::string& dir) {
    PN_TRY(std::string content, ReadAll(source));
    // Staging inside the plug-in folder keeps the later rename on one filesystem, where rename(2)
    // moves the file in one step.
    std::string tmp = (fs::path(dir) / ".install-XXXXXX").string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return Fail("cannot create a file in " + dir + ": " + std::strerror(errno));
    // The path is recorded right after creation, so the destructor removes it even when a later
    // write fails.
    path_ = tmp;
    // mkstemp creates the file with mode 0600; 0700 adds the owner's execute bit so that the copy
    // can be run for its metadata.
    bool ok = ::fchmod(fd, 0700) == 0;
    for (std::size_t done = 0; ok && done < content.size();) {
      ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      // write may write fewer bytes than asked, so the loop continues from `done`; a return of 0
      // or less stops with a failure.
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, because it is evaluated before `ok`.
    ok = ::close(fd) == 0 && ok;
    if (!ok) return Fail("cannot write " + tmp + ": " + std::strerror(errno));
    return {};
  }
  const std::string& path() const { return path_; }
  // After the rename the staged path no longer exists, so clearing it keeps the destructor from
  // unlinking anything.
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

std::string CommandList(const PluginRecord& r) {
  std::string out;
  for (const CommandRecord& c : r.commands) {
    // A command "a" with aliases "x" and "y", followed by a command "b", gives "a (x) (y), b".
    out += (out.empty() ? "" : ", ") + c.name;
    for (const std::string& a : c.aliases) out += " (" + a + ")";
  }
  return out.empty() ? "none" : out;
}

// Records `record` (its executable staged at `copy`) in place of any
// record of the same name.
Status Register(StagedCopy& copy, const PluginRecord& record, bool force) {
  // The lock is held from loading through saving, so a parallel install or uninstall cannot save a
  // list that lacks this record.
  PN_TRY(RegistryLock lock, RegistryLock::Take());
  PN_TRY(std::vector<PluginRecord> records, LoadRecords());
  for (const PluginRecord& r : records) {
    // -f only allows replacing a plug-in of the same name; another plug-in that owns the namespace
    // blocks the install even when it is forced.
    if (r.name == record.name && !force)
      return Fail("plug-in " + r.name + " " + r.version +
                  " is already installed; uninstall it first, or install with -f to replace it");
    if (r.name != record.name && r.ns == record.ns)
      return Fail("the namespace " + r.ns + " belongs to the installed plug-in " + r.name);
  }
  std::erase_if(records, [&](const PluginRecord& r) { return r.name == record.name; });
  records.push_back(record);
  std::string exe = ExecutablePath(record.name);
  PN_CHECK(MakeDirs(fs::path(exe).parent_path().string()));
  if (::rename(copy.path().c_str(), exe.c_str()) != 0) return Fail("cannot place " + exe + ": " + std::strerror(errno));
  copy.Keep();
  return SaveRecords(records);
}

int Install(const std::vector<std::string>& args) {
  // "-f PATH" and "--force PATH" set force, and "PATH" alone does not. "PATH -f" has two words
  // without force and gets the usage text.
  bool force = args.size() == 2 && (args[0] == "-f" || args[0] == "--force");
  if (args.size() != 1 + (force ? 1 : 0)) return Usage();
  const std::string& source = args.back();
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(source.c_str(), &st) != 0) return Failed("cannot install " + source + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Failed("cannot install " + source + ": not a regular file");
  std::printf("Installing plug-in %s...\n", Shown(source).c_str());
  // The line is flushed so that it shows before the metadata run, which can last up to the time
  // limit.
  std::fflush(stdout);
  std::string dir = PluginRepoDir();
  StagedCopy copy;
  auto made = MakeDirs(dir);
  if (made) made = copy.Make(source, dir);
  if (!made) return Failed("cannot install " + source + ": " + made.error().message());
  // The staged copy is asked rather than `source`, so the program that answers has the same bytes
  // that get installed.
  auto metadata = ReadMetadata(copy.path(), MetadataTimeoutMs());
  if (!metadata)
    return Failed("cannot install " + source + ": its metadata could not be read (" + metadata.error().message() +
                  "); nothing was installed");
  auto record = RecordFromMetadata(*metadata);
  if (!record)
    return Failed("cannot install " + source + ": its metadata cannot be used (" + record.error().message() +
                  "); nothing was installed");
  if (auto done = Register(copy, *record, force); !done) return Failed(done.error().message());
  std::printf("OK\nPlug-in %s %s installed: namespace %s, commands %s\n", Shown(record->name).c_str(),
              Shown(record->version).c_str(), Shown(record->ns).c_str(), Shown(CommandList(*record)).c_str());
  return 0;
}

int List() {
  auto records = LoadRecords();
  if (!records) return Failed(records.error().message());
  if (records->empty()) {
    std::printf("No plug-ins installed.\n");
    return 0;
  }
  std::size_t width = 4;
  // The column width is at least 4, the width of "Name", and is measured on the escaped names,
  // because those are printed.
  for (const PluginRecord& r : *records) width = std::max(width, Shown(r.name).size());
  int w = static_cast<int>(width);
  std::printf("%-*s   %-9s   %-9s   %s\n", w, "Name", "Version", "Namespace", "Commands");
  for (const PluginRecord& r : *records)
    std::printf("%-*s   %-9s   %-9s   %s\n", w, Shown(r.name).c_str(), Shown(r.version).c_str(), Shown(r.ns).c_str(),
                Shown(CommandList(r)).c_str());
  return 0;
}

Status Unregister(const std::string& name) {
  PN_TRY(RegistryLock lock, RegistryLock::Take());
  PN_TRY(std::vector<PluginRecord> records, LoadRecords());
  // Only a name found among the records goes on to build a path, and loaded record names have
  // already passed the file-name rule.
  if (std::erase_if(records, [&](const PluginRecord& r) { return r.name == name; }) == 0)
    return Fail("plug-in " + name + " is not installed");
  // The records are saved before the executable is deleted. An executable that is already gone
  // (ENOENT) still counts as success.
  PN_CHECK(SaveRecords(records));
  // The executable goes; the plug-in's own settings in its folder stay for
  // a later install.
  std::string exe = ExecutablePath(name);
  if (::unlink(exe.c_str()) != 0 && errno != ENOENT) return Fail("cannot remove " + exe + ": " + std::strerror(errno));
  ::rmdir(fs::path(exe).parent_path().c_str());
  return {};
}

int Uninstall(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  if (auto done = Unregister(args[0]); !done) return Failed(done.error().message());
  std::printf("OK\nPlug-in %s uninstalled\n", Shown(args[0]).c_str());
  return 0;
}

bool DeclaresNamespace(const json::Value& metadata, std::string_view name) {
  const json::Value* spaces = metadata.find("Namespaces");
  if (!spaces || !spaces->is_array()) return false;
  for (const json::Value& ns : spaces->items()) {
    // Unlike the namespace choice made at install, any entry counts here, whether or not it has a
    // parent.
    const json::Value* n = ns.is_object() ? ns.find("Name") : nullptr;
    if (n && n->is_string() && n->text() == name) return true;
  }
  return false;
}

int Metadata() {
  auto program = PluginFor("pn");
  if (!program) return Failed(program.error().message());
  // A `program` that holds nullopt means that no plug-in is found. A failed result means that the
  // records could not be read.
  if (!*program) return Failed(NoPluginFor("pn"));
  auto metadata = ReadMetadata(**program, MetadataTimeoutMs());
  if (!metadata) return Failed("the metadata of " + **program + " could not be read: " + metadata.error().message());
  if (!DeclaresNamespace(*metadata, "pn")) return Failed("the plug-in does not declare the namespace pn");
  std::printf("%s\n", TerminalSafeJson(json::Write(*metadata)).c_str());
  return 0;
}

}  // namespace

Result<std::optional<std::string>> PluginFor(const std::string& ns) {
  if (ns == "pn")
    if (auto path = Getenv("ORBIT_PLUGIN"); path && !path->empty()) return *path;
  PN_TRY(std::vector<PluginRecord> records, LoadRecords());
  for (const PluginRecord& r : records)
    if (r.ns == ns) return ExecutablePath(r.name);
  // Finding no plug-in is not an error, so callers can tell "none installed" apart from "records
  // unreadable".
  return std::nullopt;
}

std::string NoPluginFor(const std::string& ns) {
  return "no installed plug-in provides the namespace " + ns + "; install one with: orbit plugin install PATH";
}

int PluginCommand(const std::vector<std::string>& words) {
  std::string verb = words.empty() ? "" : words[0];
  std::vector<std::string> rest(words.begin() + (words.empty() ? 0 : 1), words.end());
  if (verb == "install") return Install(rest);
  // "list" and "metadata" take no further words; "install" and "uninstall" check their own
  // arguments.
  if (verb == "list" && rest.empty()) return List();
  if (verb == "uninstall") return Uninstall(rest);
  if (verb == "metadata" && rest.empty()) return Metadata();
  return Usage();
}

}  // namespace pn::orbit
