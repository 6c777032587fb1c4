#include "base/control_escape.h"

#include <gtest/gtest.h>

namespace pn {
namespace {

TEST(EscapeControls, EscapesControlsWhereverTheyStand) {
  struct Case {
    std::string text, want;
    bool keep_crlf = false;
  } cases[] = {
      {"m-0001-abcdef", "m-0001-abcdef"},
      {"", ""},
      {"id\x1b[2J", "id\\x1b[2J"},
      {"\x1b"
       "at the start",
       "\\x1bat the start"},
      {"at the end\x7f", "at the end\\x7f"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"a\r\nb", "a\\x0d\nb"},
      {"a\r\nb", "a\r\nb", true},
      {"caf\xc3\xa9 \xc2\x9b", "caf\xc3\xa9 \\u009b"},
      {"stray \x9b byte \xff", "stray \\x9b byte \xff"},
  };
  // The input text is printed on failure to identify the case.
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.text, c.keep_crlf), c.want) << c.text;
}

}  // namespace
}  // namespace pn
