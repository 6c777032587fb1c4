#pragma once
// Text from outside the program (a server, a file, the command line) made
// safe to print on a terminal: control characters cannot move the cursor,
// clear the screen, retitle the window or start any other terminal command.
#include <string>
#include <string_view>

namespace pn {

// The text with every control character except tab and line feed shown as a
// backslash escape: C0 characters, ESC and DEL as "\x1b", C1 characters
// (U+0080 to U+009F) as "\u009b", and bytes 0x80 to 0x9F that are not part
// of a valid UTF-8 sequence as "\x9b". Everything else passes unchanged.
// With `keep_crlf`, a carriage return directly before a line feed stays too.
std::string EscapeControls(std::string_view text, bool keep_crlf = false);

}  // namespace pn
