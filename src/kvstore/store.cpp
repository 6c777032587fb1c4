/*
 * Finds, loads and layers the settings of one configuration file. ReadInConfig tries each folder
 * in order and, within each folder, each extension in SupportedExtensions order. It parses the
 * first regular file found in that extension's format and keeps it, keys lower-cased, as the file
 * layer. Set writes to a separate layer that Get consults first, with the same lower-casing.
 * AllSettings lays that layer over the file's member by member at the top level, and WriteConfigAs
 * saves the result as JSON.
 */
#include "kvstore/store.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "base/file.h"
#include "base/json/write.h"
#include "base/strings.h"
#include "kvstore/formats.h"

namespace pn::kvstore {
namespace {

// Folders, pipes and devices are passed over: reading them could block or
// never end.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string AbsolutePath(const std::string& dir) {
  char buffer[PATH_MAX];
  if (::realpath(dir.c_str(), buffer)) return buffer;
  return dir;
}

// Lower-cases every object key, nested ones included; of keys that become
// equal the last one wins.
json::Value Insensitivise(const json::Value& value) {
  if (value.is_array()) {
    json::Array items;
    for (const json::Value& item : value.items()) items.push_back(Insensitivise(item));
    return json::Value(std::move(items));
  }
  if (!value.is_object()) return value;
  json::Value out = json::Value::EmptyObject();
  for (const json::Member& m : value.members()) out.set(LowerKey(m.key), Insensitivise(m.value));
  return out;
}

// Exact member first (flat formats keep dotted keys whole), then the path.
const json::Value* Lookup(const json::Value& root, const std::string& key) {
  // With "a.b.c" it tries member "a.b.c", else a, then b inside it, then c inside that. A step
  // that is missing or not an object ends in nullptr.
  if (const json::Value* flat = root.find(key)) return flat;
  const json::Value* at = &root;
  std::size_t start = 0;
  while (at && at->is_object()) {
    std::size_t dot = key.find('.', start);
    if (dot == std::string::npos) return at->find(std::string_view(key).substr(start));
    at = at->find(std::string_view(key).substr(start, dot - start));
    start = dot + 1;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& SupportedExtensions() {
  static const std::vector<std::string> kExtensions = {"json", "toml", "yaml",   "yml", "properties", "props",
                                                       "prop", "hcl",  "dotenv", "env", "ini"};
  return kExtensions;
}

std::string LowerKey(std::string_view key) { return AsciiLower(key); }

Status Store::ReadInConfig() {
  // With no folder added, only the working folder is searched.
  std::vector<std::string> dirs = paths_.empty() ? std::vector<std::string>{"."} : paths_;
  for (const std::string& dir : dirs) {
    for (const std::string& ext : SupportedExtensions()) {
      std::string path = dir + "/" + name_ + "." + ext;
      if (!IsRegularFile(path)) continue;
      PN_TRY(std::string text, ReadFile(path));
      auto parsed = ParseConfig(ext, text);
      // A file that exists but fails to parse ends the search: later extensions and folders are
      // not tried, and the values held before are kept.
      if (!parsed) return Fail("While parsing config: " + parsed.error().message());
      file_values_ = Insensitivise(*parsed);
      file_used_ = path;
      return {};
    }
  }
  std::string searched;
  // Folders that realpath cannot resolve are listed as given.
  for (const std::string& dir : dirs) searched += (searched.empty() ? "" : " ") + AbsolutePath(dir);
  return Fail("Config File \"" + name_ + "\" Not Found in \"[" + searched + "]\"");
}

const json::Value* Store::Get(std::string_view key) const {
  std::string lower = LowerKey(key);
  if (const json::Value* v = Lookup(set_values_, lower)) return v;
  return Lookup(file_values_, lower);
}

std::string Store::GetString(std::string_view key) const {
  const json::Value* v = Get(key);
  if (!v) return "";
  switch (v->kind()) {
    case json::Kind::String:
    case json::Kind::Number: return v->text();
    case json::Kind::Bool: return v->as_bool() ? "true" : "false";
    default: return "";
  }
}

void Store::Set(std::string_view key, json::Value value) { set_values_.set(LowerKey(key), Insensitivise(value)); }

json::Value Store::AllSettings() const {
  json::Value all = file_values_;
  // The merge is per top-level member. A set object replaces the file's whole object of that name,
  // and a key set as "a.b" stays one flat member.
  for (const json::Member& m : set_values_.members()) all.set(m.key, m.value);
  return all;
}

Status Store::WriteConfigAs(const std::string& path) const {
  if (!path.ends_with(".json")) return Fail("cannot write \"" + path + "\": only JSON files are written");
  std::string text = json::Write(AllSettings(), {.indent = "  ", .escape_html = true, .sort_keys = true});
  // The file gets mode 0666 less the umask, for example 0644 under umask 022.
  return ReplaceFile(path, text, {.mode = 0666, .apply_umask = true});
}

}  // namespace pn::kvstore
