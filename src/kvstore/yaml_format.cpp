// YAML through yaml-cpp. Plain scalars stay texts except null and the
// booleans; quoted scalars are always texts.
#include <yaml-cpp/yaml.h>

#include <string>

#include "kvstore/formats.h"

namespace pn::kvstore {
namespace {

// Aliases share nodes, so a small document can stand for a huge tree; the
// conversion stops well before that exhausts memory.
constexpr std::size_t kMaxNodes = 100'000;
// Depth counts nested sequences and maps, starting from 0 at the root.
constexpr int kMaxDepth = 512;

json::Value PlainScalar(const std::string& s) {
  // An empty plain scalar is null, so "key:" with no value yields null.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return json::Value();
  if (s == "true" || s == "True" || s == "TRUE") return json::Value(true);
  if (s == "false" || s == "False" || s == "FALSE") return json::Value(false);
  return json::Value(s);
}

Result<json::Value> Convert(const YAML::Node& node, int depth, std::size_t& count) {
  // count is shared by reference across the whole recursion, so it counts every node visited, and
  // an aliased node is counted each time it is reached.
  if (++count > kMaxNodes || depth > kMaxDepth) return Fail("the YAML document is too large or too deeply nested");
  switch (node.Type()) {
    // yaml-cpp tags quoted scalars "!" and plain ones "?", so only plain scalars are checked for
    // null and booleans. Words such as "yes" or "1" stay texts.
    case YAML::NodeType::Scalar: return node.Tag() == "!" ? json::Value(node.Scalar()) : PlainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
      json::Array items;
      for (const YAML::Node& item : node) {
        PN_TRY(json::Value v, Convert(item, depth + 1, count));
        items.push_back(std::move(v));
      }
      return json::Value(std::move(items));
    }
    case YAML::NodeType::Map: {
      json::Value object = json::Value::EmptyObject();
      for (const auto& entry : node) {
        // Keys are taken as raw text, so a key "true" or "null" stays that text.
        if (!entry.first.IsScalar()) return Fail("a mapping key is not a scalar");
        PN_TRY(json::Value v, Convert(entry.second, depth + 1, count));
        object.set(entry.first.Scalar(), std::move(v));
      }
      return object;
    }
    default: return json::Value();
  }
}

}  // namespace

Result<json::Value> ParseYamlConfig(std::string_view text) {
  try {
    YAML::Node root = YAML::Load(std::string(text));
    // An empty document gives an empty object rather than an error.
    if (!root.IsDefined() || root.IsNull()) return json::Value::EmptyObject();
    if (!root.IsMap()) return Fail("the YAML document is not a mapping");
    std::size_t count = 0;
    return Convert(root, 0, count);
  } catch (const YAML::Exception& e) {
    return Fail(std::string("yaml: ") + e.what());
  } catch (const std::exception& e) {
    return Fail(std::string("yaml: ") + e.what());
  }
}

}  // namespace pn::kvstore
