#pragma once
// The local instance file: "config" in the current folder (config.json as
// `init` writes it, or any format of the key-value store), naming the push
// service instance the message commands act on.
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pn::commands::pushservicev1 {

// Key of the instance name in the local instance file.
inline constexpr const char* kInstanceNameKey = "INSTANCE_NAME";

// The text of a local instance file `text` naming `instanceName`: only the
// value of its instance_name member (any letter case) changes, every other
// member keeps its text and place; the member is added last when absent.
// Empty text gives a file of that member alone. Fails when `text` is not a
// JSON object, which is then not to be replaced.
Result<std::string> WithInstanceName(std::string_view text, const std::string& instanceName);

// Reads one key of the local instance file; replaceable. The default never
// fails: when no file reads, it prints "Config not found... " and the reason
// to `notices` (standard output, or standard error when the command prints a
// document) and yields the empty text.
using LoadFromConfigFunc = std::function<Result<std::string>(const std::string& key, std::ostream& notices)>;
extern LoadFromConfigFunc LoadFromConfig;
Result<std::string> LoadFromInstanceFile(const std::string& key, std::ostream& notices);

}  // namespace pn::commands::pushservicev1
