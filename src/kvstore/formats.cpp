/*
 * Chooses a format reader by file extension and reads JSON configs. Extensions match exactly and
 * case-sensitively, so "JSON" or ".json" is reported as unsupported.
 */
#include "kvstore/formats.h"

#include <string>

#include "base/json/parse.h"

namespace pn::kvstore {

Result<json::Value> ParseConfig(std::string_view extension, std::string_view text) {
  if (extension == "json") return ParseJsonConfig(text);
  if (extension == "toml") return ParseTomlConfig(text);
  if (extension == "yaml" || extension == "yml") return ParseYamlConfig(text);
  if (extension == "properties" || extension == "props" || extension == "prop") return ParsePropertiesConfig(text);
  if (extension == "hcl") return ParseHclConfig(text);
  if (extension == "dotenv" || extension == "env") return ParseDotenvConfig(text);
  if (extension == "ini") return ParseIniConfig(text);
  return Fail("unsupported config type \"" + std::string(extension) + "\"");
}

Result<json::Value> ParseJsonConfig(std::string_view text) {
  PN_TRY(json::Value doc, json::Parse(text));
  // A document such as [1, 2] parses but is refused because the top level must be an object.
  if (!doc.is_object()) return Fail("the JSON document is not an object");
  return doc;
}

}  // namespace pn::kvstore
