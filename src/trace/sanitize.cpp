#include "trace/sanitize.h"

#include <re2/re2.h>

namespace pn::trace {
namespace {

// The words whose values are credentials: a form field whose name ends in
// one, or a JSON member whose key holds one with no "_" after it.
const std::string kWords = "(?:password|passcode|token|apikey|api_key|secret)";

}  // namespace

std::string Sanitize(std::string_view text) {
  // Header names are case-insensitive, so "authorization:" is masked too.
  // The rest of the line is replaced, its carriage return included.
  static const RE2 header(R"((?mi)^(Authorization|X-Auth\S*|appSecret): .*)");
  // A value runs to the next "&" or the end of its line, never further.
  static const RE2 form("(?i)(" + kWords + R"()=[^&\r\n]*)");
  // A string value ends at its closing quote (escaped quotes skipped) or,
  // unterminated, at the end of its line; any other value at the next
  // delimiter.
  static const RE2 json(R"re((?i)"([^"\n]*)re" + kWords +
                        R"re([^"_\n]*)"\s*:\s*(?:"(?:[^"\\\r\n]|\\.)*"?|[^\s,}\]"]+))re");
  const std::string placeholder(kPrivateDataPlaceholder);
  std::string out(text);
  RE2::GlobalReplace(&out, header, "\\1: " + placeholder);
  RE2::GlobalReplace(&out, form, "\\1=" + placeholder);
  RE2::GlobalReplace(&out, json, "\"\\1\":\"" + placeholder + "\"");
  return out;
}

}  // namespace pn::trace
