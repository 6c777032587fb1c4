#pragma once
// The local instance file: "config" in the current folder (config.json as
// `init` writes it, or any format of the key-value store), naming the push
// service instance the message commands act on.
#include <functional>
#include <string>

#include "base/error.h"

namespace pn::commands::pushservicev1 {

// Key of the instance name in the local instance file.
inline constexpr const char* kInstanceNameKey = "INSTANCE_NAME";

// Reads one key of the local instance file; replaceable. The default never
// fails: when no file reads, it prints "Config not found... " and the reason
// on standard output and yields the empty text.
using LoadFromConfigFunc = std::function<Result<std::string>(const std::string& key)>;
extern LoadFromConfigFunc LoadFromConfig;
Result<std::string> LoadFromInstanceFile(const std::string& key);

}  // namespace pn::commands::pushservicev1
