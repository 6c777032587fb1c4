#pragma once
// A small key-value store over one configuration file, as the local
// instance file needs it: looked up by base name in a list of folders with
// the first existing extension of a fixed list, read in that extension's
// format, keys case-insensitive, written back as indented JSON.
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::kvstore {

// The extensions looked for, in order; each names the file's format.
const std::vector<std::string>& SupportedExtensions();

class Store {
 public:
  // Base name of the file without extension ("config").
  void SetConfigName(std::string name) { name_ = std::move(name); }
  // A folder to search; folders are searched in the order added.
  void AddConfigPath(std::string dir) { paths_.push_back(std::move(dir)); }

  // Loads the first existing <dir>/<name>.<ext>. Fails when no file exists
  // or the file does not read or parse; the store then keeps what it had.
  Status ReadInConfig();
  // The file loaded by ReadInConfig, empty before.
  const std::string& ConfigFileUsed() const { return file_used_; }

  // The value of `key` (any letter case; "a.b" also looks inside nested
  // objects), or nullptr. Values set with Set win over the file's.
  const json::Value* Get(std::string_view key) const;
  // The value as text: texts as they are, numbers as written, booleans as
  // "true"/"false"; empty for absent, null, lists and objects.
  std::string GetString(std::string_view key) const;
  void Set(std::string_view key, json::Value value);

  // Every setting, keys in lower case, set values over the file's.
  json::Value AllSettings() const;
  // Writes AllSettings as JSON (sorted keys, two-blank indent, no final
  // line break) to `path`, which must end in ".json". The file is replaced
  // only once the new content is completely on disk.
  Status WriteConfigAs(const std::string& path) const;

 private:
  std::string name_ = "config";
  std::vector<std::string> paths_;
  std::string file_used_;
  json::Value file_values_ = json::Value::EmptyObject();
  json::Value set_values_ = json::Value::EmptyObject();
};

// ASCII lower case, as keys are compared.
std::string LowerKey(std::string_view key);

}  // namespace pn::kvstore
