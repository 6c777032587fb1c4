/*
 * Turns a message command's flag value into a checked record, and turns its faults into text the
 * user reads. ReadJSONInput takes the text inline, from a file or from standard input. DecodeInput
 * decodes it, refusing members the record does not know, and holds the result to the input rules.
 * Every fault it returns passes through DescribeInputFault, which chooses a wording by the kind of
 * fault attached, and then through InputFault, which puts the flag in front.
 * OneStandardInputReader refuses a command line on which several flags read standard input, since
 * it can be read only once.
 */
#include "commands/pushservicev1/json_input.h"

#include <unistd.h>

#include "base/file.h"
#include "base/json/parse.h"
#include "i18n/i18n.h"
#include "push/direct_reader.h"
#include "push/input_rules.h"
#include "push/readers.h"

namespace pn::commands::pushservicev1 {

Result<std::string> ReadJSONInput(output::Utilities& utils, const std::string& value) {
  // "@-" is tested before the file case, since it also starts with "@"; at most kMaxInputBytes are
  // read.
  if (value == kStandardInput) return ReadBounded(STDIN_FILENO, "standard input", kMaxInputBytes);
  // substr(1) drops the "@", so "@msg.json" reads msg.json; a value that ReadAsFile turns down is
  // itself the JSON text.
  if (utils.ReadAsFile(value)) return ReadFile(value.substr(1), {.limit = kMaxInputBytes});
  return value;
}

Status OneStandardInputReader(const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<std::string> readers;
  for (const auto& [name, value] : given)
    if (value == kStandardInput) readers.push_back("--" + name);
  // No reader or a single reader is allowed.
  if (readers.size() < 2) return {};
  std::string names = readers.front();
  // Three readers --a, --b and --c give "--a, --b and --c"; two readers give "--a and --b".
  for (std::size_t i = 1; i < readers.size(); ++i) names += (i + 1 == readers.size() ? " and " : ", ") + readers[i];
  return Fail(i18n::Tr("Only one flag can read standard input, but {{.Flags}} are given as @-.", {{"Flags", names}}));
}

namespace {

namespace push = ::pn::pushservicev1;

std::string Describe(const push::UnknownMember& unknown) {
  // A suggestion wins over the list of valid members; with neither, only the path is named.
  if (!unknown.suggestion.empty())
    return i18n::Tr("unknown member \"{{.Path}}\" (did you mean \"{{.Suggestion}}\"?)",
                    {{"Path", unknown.path}, {"Suggestion", unknown.suggestion}});
  if (!unknown.valid.empty())
    return i18n::Tr("unknown member \"{{.Path}}\" (valid members: {{.Members}})",
                    {{"Path", unknown.path}, {"Members", push::JoinedMembers(unknown.valid)}});
  return i18n::Tr("unknown member \"{{.Path}}\"", {{"Path", unknown.path}});
}

std::string Describe(const json::TextFault& fault) {
  using Kind = json::TextFault::Kind;
  const i18n::Args where = {{"Path", fault.path},
                            {"Escape", fault.escape},
                            {"Line", std::to_string(fault.line)},
                            {"Column", std::to_string(fault.column)}};
  // The wordings without a path drop the quoted path but keep the line and column.
  const bool path = !fault.path.empty();
  switch (fault.kind) {
    case Kind::kInvalidUtf8:
      return path ? i18n::Tr("invalid UTF-8 in \"{{.Path}}\" (line {{.Line}}, column {{.Column}})", where)
                  : i18n::Tr("invalid UTF-8 (line {{.Line}}, column {{.Column}})", where);
    case Kind::kUnpairedSurrogate:
      return path ? i18n::Tr("unpaired surrogate {{.Escape}} in \"{{.Path}}\" (line {{.Line}}, column {{.Column}})",
                             where)
                  : i18n::Tr("unpaired surrogate {{.Escape}} (line {{.Line}}, column {{.Column}})", where);
    // A repeated member is always named by its path.
    case Kind::kRepeatedMember: return i18n::Tr("member \"{{.Path}}\" given twice", where);
  }
  // Reached only for a kind the switch does not list, which gives empty text.
  return {};
}

std::string Describe(const push::BrokenRule& broken, std::string_view flag) {
  using Rule = push::BrokenRule::Rule;
  switch (broken.rule) {
    case Rule::kTargetNamesNoRecipient:
      // An empty path means the flag's whole value names no recipient, so the message names the
      // flag instead; an empty flag (a bulk entry) falls back to "--target".
      if (broken.path.empty())
        return i18n::Tr("names no recipient; leave {{.Flag}} out to send to every device",
                        {{"Flag", "--" + std::string(flag.empty() ? "target" : flag)}});
      return i18n::Tr("\"{{.Path}}\" names no recipient; leave it out to send to every device",
                      {{"Path", broken.path}});
    case Rule::kNoMessage: return i18n::Tr("\"message\" is missing or null; every entry needs a message");
    case Rule::kNullEntry: return i18n::Tr("the entry is null; every entry needs a message");
  }
  return {};
}

}  // namespace

// The attached kinds are tried in this order and the first match decides the wording; an error
// with none of them keeps its own message.
std::string DescribeInputFault(const Error& fault, std::string_view flag) {
  if (const auto* unknown = fault.As<push::UnknownMember>()) return Describe(*unknown);
  if (const auto* text = fault.As<json::TextFault>()) return Describe(*text);
  if (const auto* broken = fault.As<push::BrokenRule>()) return Describe(*broken, flag);
  return fault.message();
}

Error InputFault(std::string_view flag, const Error& fault) {
  // For flag "message" and an unknown member "x", this gives `--message: unknown member "x"`.
  return Error("--" + std::string(flag) + ": " + DescribeInputFault(fault, flag));
}

template <class Record>
Result<std::optional<Record>> DecodeInput(output::Utilities& utils, std::string_view flag, const std::string& value) {
  // A file or standard input that cannot be read names itself after the flag.
  auto text = ReadJSONInput(utils, value);
  if (!text) return Fail(InputFault(flag, text.error()));
  // A null text gives an empty optional, which skips the rule check and is returned as it is.
  auto record = push::DecodeModel<Record>(*text, push::Members::kRefuseUnknown);
  if (!record) return Fail(InputFault(flag, record.error()));
  if (*record)
    if (Status rules = push::CheckInput(**record); !rules) return Fail(InputFault(flag, rules.error()));
  return record;
}

// These explicit instantiations let the template's definition stay in this file; DecodeInput for
// any other record type has no definition to link against.
#define PN_INPUT_DECODER(Record)                                                                                \
  template Result<std::optional<::pn::pushservicev1::Record>> DecodeInput(output::Utilities&, std::string_view, \
                                                                          const std::string&);
PN_INPUT_DECODER(Message)
PN_INPUT_DECODER(Settings)
PN_INPUT_DECODER(Target)
PN_INPUT_DECODER(SendMessageBody)
#undef PN_INPUT_DECODER

}  // namespace pn::commands::pushservicev1
