// Fuzz target: arbitrary bytes through the JSON reader and the generic model
// decoder, in every target shape, and through the push models' readers as a
// message, a bulk body and a response.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/parse.h"
#include "core/unmarshal.h"
#include "push/readers.h"

namespace {

using namespace pn;

// One optional field of each primitive kind the generic decoder reads: integer, string, bool,
// double, string list and raw JSON value.
struct Leaf {
  static constexpr std::string_view kTypeName = "fuzz.Leaf";
  std::optional<std::int64_t> n;
  std::optional<std::string> s;
  std::optional<bool> b;
  std::optional<double> d;
  std::optional<std::vector<std::string>> l;
  std::optional<json::Value> j;
};

// Nests Leaf as a single model, a list, a map by name and a map of lists, so each container form
// of UnmarshalModel is reached.
struct Node {
  static constexpr std::string_view kTypeName = "fuzz.Node";
  std::optional<Leaf> one;
  std::optional<std::vector<Leaf>> many;
  std::optional<std::map<std::string, Leaf>> byName;
  std::optional<std::map<std::string, std::vector<Leaf>>> groups;
};

// Each PN_CHECK returns the first error at once and leaves *out untouched; only a fully read leaf
// is stored.
Status ReadLeaf(const core::RawMap& raw, std::optional<Leaf>* out) {
  Leaf leaf;
  PN_CHECK(core::UnmarshalPrimitive(raw, "n", &leaf.n));
  PN_CHECK(core::UnmarshalPrimitive(raw, "s", &leaf.s));
  PN_CHECK(core::UnmarshalPrimitive(raw, "b", &leaf.b));
  PN_CHECK(core::UnmarshalPrimitive(raw, "d", &leaf.d));
  PN_CHECK(core::UnmarshalPrimitive(raw, "l", &leaf.l));
  PN_CHECK(core::UnmarshalPrimitive(raw, "j", &leaf.j));
  *out = std::move(leaf);
  return {};
}

Status ReadNode(const core::RawMap& raw, std::optional<Node>* out) {
  Node node;
  PN_CHECK(core::UnmarshalModel(raw, "one", &node.one, ReadLeaf));
  PN_CHECK(core::UnmarshalModel(raw, "many", &node.many, ReadLeaf));
  PN_CHECK(core::UnmarshalModel(raw, "byName", &node.byName, ReadLeaf));
  PN_CHECK(core::UnmarshalModel(raw, "groups", &node.groups, ReadLeaf));
  *out = std::move(node);
  return {};
}

// Decodes doc as one model if it is an object and as a list of models if it is an array;
// Slot::value_type is the model inside the optional. Results are discarded, because only crashes
// and sanitizer reports count.
template <class Slot, class Reader>
void DecodeEveryWay(const json::Value& doc, Reader reader) {
  if (auto map = core::RawMap::Of(doc)) {
    Slot single;
    (void)core::UnmarshalModel(*map, "", &single, reader);
  }
  if (auto list = core::RawList::Of(doc)) {
    std::vector<typename Slot::value_type> many;
    (void)core::UnmarshalModel(*list, "", &many, reader);
  }
}

}  // namespace

// Input that does not parse as JSON ends the run. A parsed document goes through the test models
// and then four push readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  DecodeEveryWay<std::optional<Node>>(*doc, ReadNode);
  using namespace pn::pushservicev1;
  DecodeEveryWay<std::optional<Message>>(*doc, UnmarshalMessage);
  DecodeEveryWay<std::optional<SendMessageBody>>(*doc, UnmarshalSendMessageBody);
  DecodeEveryWay<std::optional<MessageResponseModel>>(*doc, UnmarshalMessageResponseModel);
  DecodeEveryWay<std::optional<Settings>>(*doc, UnmarshalSettings);
  return 0;
}
