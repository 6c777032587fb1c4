#include "trace/sanitize.h"

#include <re2/re2.h>

namespace pn::trace {

std::string Sanitize(std::string_view text) {
  // Header names are matched in any letter case: HTTP names are
  // case-insensitive, and an "authorization:" line must not leak either.
  static const RE2 header(R"((?mi)^(Authorization|X-Auth\S*): .*)");
  static const RE2 form(R"((?i)(password|token|apikey|passcode)=[^&]*(&|$))");
  static const RE2 json(R"re((?i)"([^"]*(password|token|apikey)[^"_]*)":\s*"[^\,]*")re");
  const std::string placeholder(kPrivateDataPlaceholder);
  std::string out(text);
  RE2::GlobalReplace(&out, header, "\\1: " + placeholder);
  RE2::GlobalReplace(&out, form, "\\1=" + placeholder + "\\2");
  RE2::GlobalReplace(&out, json, "\"\\1\":\"" + placeholder + "\"");
  return out;
}

}  // namespace pn::trace
