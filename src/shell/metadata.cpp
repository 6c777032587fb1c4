/*
 * Turns a plug-in's self-description into the compact JSON the host reads, and answers which names
 * a namespace, command or plug-in goes by. MetadataJSON builds one json::Value tree through the
 * Text, Texts, Version and List helpers and the ToJSON overloads, then writes it with a single
 * json::Write call. Absent optional lists become null rather than empty arrays.
 */
#include "shell/metadata.h"

#include "base/json/write.h"

namespace pn::shell {
namespace {

using json::Value;

// The own name always comes first, then the aliases in their stored order; an absent list yields
// just {name}.
std::vector<std::string> WithAliases(const std::string& name, const TextList& aliases) {
  std::vector<std::string> out{name};
  if (aliases) out.insert(out.end(), aliases->begin(), aliases->end());
  return out;
}

Value Text(const std::string& s) { return Value(s); }

// An absent list gives null and a present but empty one gives [], so the host can tell the two
// apart.
Value Texts(const TextList& list) {
  if (!list) return Value();
  json::Array items;
  for (const auto& s : *list) items.emplace_back(s);
  return Value(std::move(items));
}

Value Version(const VersionType& v) {
  return Value(json::Object{{"Major", Value(v.Major)}, {"Minor", Value(v.Minor)}, {"Build", Value(v.Build)}});
}

// Shared by every optional list of structs: null when absent, else an array of each(item) in
// order.
template <class T, class F>
Value List(const std::optional<std::vector<T>>& list, F each) {
  if (!list) return Value();
  json::Array items;
  for (const auto& item : *list) items.push_back(each(item));
  return Value(std::move(items));
}

Value ToJSON(const Namespace& n) {
  return Value(json::Object{{"ParentName", Text(n.ParentName)},
                            {"Name", Text(n.Name)},
                            {"Aliases", Texts(n.Aliases)},
                            {"Description", Text(n.Description)},
                            {"Stage", Text(n.Stage)}});
}

Value ToJSON(const Flag& f) {
  return Value(json::Object{{"Name", Text(f.Name)},
                            {"Description", Text(f.Description)},
                            {"HasValue", Value(f.HasValue)},
                            {"Hidden", Value(f.Hidden)}});
}

Value ToJSON(const Command& c) {
  return Value(json::Object{{"Namespace", Text(c.Namespace)},
                            {"Name", Text(c.Name)},
                            {"Alias", Text(c.Alias)},
                            {"Aliases", Texts(c.Aliases)},
                            {"Description", Text(c.Description)},
                            {"Usage", Text(c.Usage)},
                            {"Flags", List(c.Flags, [](const Flag& f) { return ToJSON(f); })},
                            {"Hidden", Value(c.Hidden)},
                            {"Stage", Text(c.Stage)}});
}

}  // namespace

std::string VersionType::String() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

std::string SDKVersionType::String() const {
  // All-zero means no SDK version, so its text is empty rather than "0.0.0".
  if (Major == 0 && Minor == 0 && Build == 0) return "";
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Build);
}

std::vector<std::string> Namespace::NameAndAliases() const { return WithAliases(Name, Aliases); }

std::vector<std::string> Command::NameAndAliases() const {
  // The single Alias is used only when Aliases is absent or empty: Name "ls", Alias "l", Aliases
  // null gives {"ls", "l"}. Once Aliases has entries, Alias is ignored.
  if ((!Aliases || Aliases->empty()) && !Alias.empty()) return {Name, Alias};
  return WithAliases(Name, Aliases);
}

std::vector<std::string> PluginMetadata::NameAndAliases() const { return WithAliases(Name, Aliases); }

std::string MetadataJSON(const PluginMetadata& m) {
  // Members are listed in the order the header promises to write them, and SDKVersion is written
  // exactly as m holds it.
  Value doc(json::Object{
      {"Name", Text(m.Name)},
      {"Aliases", Texts(m.Aliases)},
      {"Version", Version(m.Version)},
      {"MinCliVersion", Version(m.MinCliVersion)},
      {"Namespaces", List(m.Namespaces, [](const Namespace& n) { return ToJSON(n); })},
      {"Commands", List(m.Commands, [](const Command& c) { return ToJSON(c); })},
      {"SDKVersion", Version(m.SDKVersion)},
      {"DelegateBashCompletion", Value(m.DelegateBashCompletion)},
  });
  return json::Write(doc);
}

}  // namespace pn::shell
