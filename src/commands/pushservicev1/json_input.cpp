#include "commands/pushservicev1/json_input.h"

#include <unistd.h>

#include "base/file.h"
#include "i18n/i18n.h"
#include "push/direct_reader.h"
#include "push/readers.h"

namespace pn::commands::pushservicev1 {

Result<std::string> ReadJSONInput(output::Utilities& utils, const std::string& value) {
  if (value == kStandardInput) return ReadBounded(STDIN_FILENO, "standard input", kMaxInputBytes);
  if (utils.ReadAsFile(value)) return ReadFile(value.substr(1), {.limit = kMaxInputBytes});
  return value;
}

Status OneStandardInputReader(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<std::string> readers;
  for (const auto& [name, value] : given)
    if (value == kStandardInput) readers.push_back("--" + name);
  if (readers.size() < 2) return {};
  std::string names = readers.front();
  for (std::size_t i = 1; i + 1 < readers.size(); ++i) names += ", " + readers[i];
  names = i18n::Tr("{{.List}} and {{.Last}}", {{"List", names}, {"Last", readers.back()}});
  return Fail(i18n::Tr("Only one flag can read standard input, but {{.Flags}} are given as @-.", {{"Flags", names}}));
}

std::string DescribeInputFault(const Error& fault) {
  const auto* unknown = fault.As<::pn::pushservicev1::UnknownMember>();
  if (!unknown) return fault.message();
  if (unknown->suggestion.empty()) return i18n::Tr("unknown member \"{{.Path}}\"", {{"Path", unknown->path}});
  return i18n::Tr("unknown member \"{{.Path}}\" (did you mean \"{{.Suggestion}}\"?)",
                  {{"Path", unknown->path}, {"Suggestion", unknown->suggestion}});
}

Error InputFault(std::string_view flag, const Error& fault) {
  return Error("--" + std::string(flag) + ": " + DescribeInputFault(fault));
}

template <class Record>
Result<std::optional<Record>> DecodeInput(output::Utilities& utils, std::string_view flag, const std::string& value) {
  // A file or standard input that cannot be read names itself.
  PN_TRY(std::string text, ReadJSONInput(utils, value));
  auto record = ::pn::pushservicev1::DecodeModel<Record>(text, ::pn::pushservicev1::Members::kRefuseUnknown);
  if (!record) return Fail(InputFault(flag, record.error()));
  return record;
}

#define PN_INPUT_DECODER(Record)                                                                                \
  template Result<std::optional<::pn::pushservicev1::Record>> DecodeInput(output::Utilities&, std::string_view, \
                                                                          const std::string&);
PN_INPUT_DECODER(Message)
PN_INPUT_DECODER(Settings)
PN_INPUT_DECODER(Target)
PN_INPUT_DECODER(SendMessageBody)
#undef PN_INPUT_DECODER

}  // namespace pn::commands::pushservicev1
