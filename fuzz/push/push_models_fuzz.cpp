// Push records from arbitrary text: the one-pass decoder and the document
// path (parse, then the readers) must agree on every input, and whatever
// decodes must write out and read back to the same JSON value.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json/parse.h"
#include "base/json/write.h"
#include "core/raw.h"
#include "core/unmarshal.h"
#include "push/direct_reader.h"
#include "push/json_writer.h"
#include "push/readers.h"

namespace {

using namespace pn;
using namespace pn::pushservicev1;

template <class T>
std::string Show(const Result<std::optional<T>>& r) {
  if (!r) return "error: " + r.error().message();
  if (!*r) return "absent";
  return ToJSON(**r);
}

void Check(bool ok, const char* what, std::string_view input) {
  if (ok) return;
  std::fprintf(stderr, "%s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void OneRecord(std::string_view text) {
  auto direct = DecodeModel<MessageResponseModel>(text);
  Result<std::optional<MessageResponseModel>> by_document = [&]() -> Result<std::optional<MessageResponseModel>> {
    PN_TRY(json::Value document, json::Parse(text));
    std::optional<MessageResponseModel> out;
    PN_CHECK(core::UnmarshalModelFromValue(document, &out, UnmarshalMessageResponseModel));
    return out;
  }();
  Check(Show(direct) == Show(by_document), "one-pass and document decoding differ", text);
  if (!direct || !*direct) return;
  std::string written = ToJSON(**direct);
  Check(json::Write(ToJSONValue(**direct)) == written, "value form differs from written form", text);
  auto again = DecodeModel<MessageResponseModel>(written);
  // Empty lists are left out when written and invalid UTF-8 becomes U+FFFD,
  // so compare the written forms as JSON values.
  Check(again && *again, "written record does not read", text);
  auto first = json::Parse(written), second = json::Parse(ToJSON(**again));
  Check(first && second && *first == *second, "written record does not read back", text);
}

void List(std::string_view text) {
  auto direct = DecodeModelList<SendMessageBody>(text);
  Result<std::optional<std::vector<SendMessageBody>>> by_document =
      [&]() -> Result<std::optional<std::vector<SendMessageBody>>> {
    PN_TRY(json::Value document, json::Parse(text));
    auto list = core::RawList::Of(document);
    if (!list) return Fail(core::unmarshal_detail::Wrap("", "[]pushservicev1.SendMessageBody", list.error()));
    std::optional<std::vector<SendMessageBody>> out;
    PN_CHECK(core::UnmarshalModel(*list, "", &out, UnmarshalSendMessageBody));
    return out;
  }();
  Check(Show(direct) == Show(by_document), "one-pass and document list decoding differ", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  OneRecord(text);
  List(text);
  return 0;
}
