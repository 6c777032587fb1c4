#pragma once
// Readers of the configuration formats. Each turns a file's text into a JSON
// object (nested where the format nests); keys keep their letter case here.
#include <string_view>

#include "base/error.h"
#include "base/json/value.h"

namespace pn::kvstore {

// Dispatches on the extension ("json", "yaml", "toml", ...).
Result<json::Value> ParseConfig(std::string_view extension, std::string_view text);

Result<json::Value> ParseJsonConfig(std::string_view text);
Result<json::Value> ParseYamlConfig(std::string_view text);
Result<json::Value> ParseTomlConfig(std::string_view text);
Result<json::Value> ParsePropertiesConfig(std::string_view text);
Result<json::Value> ParseDotenvConfig(std::string_view text);
Result<json::Value> ParseIniConfig(std::string_view text);
Result<json::Value> ParseHclConfig(std::string_view text);

}  // namespace pn::kvstore
