/*
 * Builds the report lines that ValidateStruct joins, and tests media types by matching the whole
 * string against case-insensitive patterns that are compiled once.
 */
#include "core/validate.h"

#include <re2/re2.h>

namespace pn::core {
namespace validate_detail {

std::string StructName(std::string_view typeName) {
  // Drops everything up to the last dot, e.g. "pushservicev1.SendMessageOptions" becomes
  // "SendMessageOptions"; a name without a dot is kept whole.
  const auto dot = typeName.rfind('.');
  return std::string(dot == std::string_view::npos ? typeName : typeName.substr(dot + 1));
}

std::string ReportLine(std::string_view typeName, std::string_view field) {
  return "Key: '" + StructName(typeName) + "." + std::string(field) + "' Error:Field validation for '" +
         std::string(field) + "' failed on the 'required' tag";
}

}  // namespace validate_detail

namespace {

// A pattern that does not compile matches nothing.
bool Matches(std::string_view text, const RE2& pattern) {
  // Empty text is never a match, and neither is any text when the pattern did not compile;
  // RE2::Quiet keeps that failure out of the log.
  return !text.empty() && pattern.ok() && RE2::FullMatch(text, pattern);
}

}  // namespace

bool IsJSONMimeType(std::string_view mimeType) {
  // The static local is compiled once, on first call.
  static const RE2 pattern(R"((?i)^application\/((json)|(merge\-patch\+json))(;.*)?$)", RE2::Quiet);
  return Matches(mimeType, pattern);
}

bool IsJSONPatchMimeType(std::string_view mimeType) {
  static const RE2 pattern(R"((?i)^application\/json\-patch\+json(;.*)?$)", RE2::Quiet);
  return Matches(mimeType, pattern);
}

}  // namespace pn::core
