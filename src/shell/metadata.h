#pragma once
// The plug-in's self-description, sent to the host on "SendMetadata".
#include <optional>
#include <string>
#include <vector>

namespace pn::shell {

struct VersionType {
  int Major = 0;
  int Minor = 0;
  int Build = 0;
  std::string String() const;  // "1.0.0"
};

// The SDK version stamped into the metadata: 0.3.0. Its text form is empty
// when all three parts are zero.
struct SDKVersionType {
  int Major = 0;
  int Minor = 0;
  int Build = 0;
  std::string String() const;
};
inline constexpr SDKVersionType kSDKVersion{0, 3, 0};

// Lists are nullable: absent lists are written as null.
using TextList = std::optional<std::vector<std::string>>;

struct Namespace {
  std::string ParentName;
  std::string Name;
  TextList Aliases;
  std::string Description;
  std::string Stage;
  std::vector<std::string> NameAndAliases() const;
};

struct Flag {
  std::string Name;
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

struct Command {
  std::string Namespace;
  std::string Name;
  std::string Alias;
  TextList Aliases;
  std::string Description;
  std::string Usage;
  std::optional<std::vector<Flag>> Flags;
  bool Hidden = false;
  std::string Stage;
  std::vector<std::string> NameAndAliases() const;
};

struct PluginMetadata {
  std::string Name;
  TextList Aliases;
  VersionType Version;
  VersionType MinCliVersion;
  std::optional<std::vector<Namespace>> Namespaces;
  std::optional<std::vector<Command>> Commands;
  VersionType SDKVersion;
  bool DelegateBashCompletion = false;
  std::vector<std::string> NameAndAliases() const;
};

// Compact JSON: field order as declared, null for absent lists, no blanks,
// no trailing newline.
std::string MetadataJSON(const PluginMetadata& metadata);

}  // namespace pn::shell
