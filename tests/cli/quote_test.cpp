// Parser messages quote typed words with the same strict UTF-8 check as the
// JSON writer and the terminal escaping: a malformed sequence is shown byte
// by byte, never passed through.
#include "cli/quote.h"

#include <gtest/gtest.h>

#include "base/control_escape.h"
#include "base/json/write.h"
#include "base/utf8.h"

namespace pn::cli {
namespace {

struct Form {
  const char* name;
  std::string bytes;
  const char* quoted;  // as Quote shows it
};

const Form kMalformed[] = {
    {"overlong slash", "\xC0\xAF", R"("\xc0\xaf")"},
    {"overlong two-byte lead C1", "\xC1\xBF", R"("\xc1\xbf")"},
    {"overlong three-byte NUL", "\xE0\x80\x80", R"("\xe0\x80\x80")"},
    {"overlong four-byte", "\xF0\x80\x80\xAF", R"("\xf0\x80\x80\xaf")"},
    {"high surrogate", "\xED\xA0\x80", R"("\xed\xa0\x80")"},
    {"low surrogate", "\xED\xBF\xBF", R"("\xed\xbf\xbf")"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
    {"lead F5", "\xF5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
    {"stray continuation", "\x80", R"("\x80")"},
    {"cut-off sequence", "\xE2\x82", R"("\xe2\x82")"},
};

TEST(StrictUtf8, EveryCallerRefusesTheSameMalformedForms) {
  for (const Form& f : kMalformed) {
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(utf8::Valid(f.bytes));
    EXPECT_EQ(Quote(f.bytes), f.quoted);
    EXPECT_EQ(BackQuote(f.bytes), f.quoted);
    std::string json;
    json::WriteString(json, f.bytes);
    EXPECT_EQ(json.find(f.bytes), std::string::npos) << json;
    EXPECT_NE(json.find("\\ufffd"), std::string::npos) << json;
  }
}

TEST(StrictUtf8, WellFormedTextPassesEverywhere) {
  for (const std::string text :
       {"caf\xC3\xA9", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(utf8::Valid(text)) << text;
    EXPECT_EQ(Quote(text), "\"" + text + "\"");
    EXPECT_EQ(BackQuote(text), "`" + text + "`");
    EXPECT_EQ(EscapeControls(text), text);
  }
}

}  // namespace
}  // namespace pn::cli
