#include "commands/pushservicev1/instance_file.h"

#include "base/control_escape.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "base/strings.h"
#include "kvstore/store.h"

namespace pn::commands::pushservicev1 {

Result<std::string> LoadFromInstanceFile(const std::string& key, std::ostream& notices) {
  kvstore::Store store;
  store.SetConfigName("config");
  store.AddConfigPath(".");
  if (auto read = store.ReadInConfig(); !read) {
    notices << "Config not found... " << EscapeControls(read.error().message()) << "\n";
    return std::string();
  }
  return store.GetString(key);
}

namespace {

std::string Member(const std::string& name) {
  std::string out = "\"instance_name\": ";
  json::WriteString(out, name);
  return out;
}

// What comes between "{" and the first member: the file's own line break
// and indent, so that an added member lines up with the others; a blank in
// a file written on one line.
std::string Separator(std::string_view text) {
  std::size_t brace = text.find('{');
  std::size_t first = text.find_first_not_of(" \t\r\n", brace + 1);
  std::string_view blanks = text.substr(brace + 1, first - brace - 1);
  return blanks.find('\n') == std::string_view::npos ? " " : std::string(blanks);
}

}  // namespace

Result<std::string> WithInstanceName(std::string_view text, const std::string& instanceName) {
  if (Trim(text).empty()) return "{\n  " + Member(instanceName) + "\n}";
  PN_TRY(auto members, json::ParseRawObject(text));
  if (members.empty()) return "{\n  " + Member(instanceName) + "\n}";
  std::string out(text);
  std::string value;
  json::WriteString(value, instanceName);
  bool found = false;
  // From the last member back, so that the offsets of earlier ones hold.
  for (auto m = members.rbegin(); m != members.rend(); ++m) {
    if (kvstore::LowerKey(m->key) != "instance_name") continue;
    out.replace(static_cast<std::size_t>(m->raw.data() - text.data()), m->raw.size(), value);
    found = true;
  }
  if (!found) {
    const json::RawMember& last = members.back();
    std::size_t end = static_cast<std::size_t>(last.raw.data() - text.data()) + last.raw.size();
    out.insert(end, "," + Separator(text) + Member(instanceName));
  }
  return out;
}

LoadFromConfigFunc LoadFromConfig = LoadFromInstanceFile;

}  // namespace pn::commands::pushservicev1
