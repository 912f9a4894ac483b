#pragma once
// Names and texts made safe to write to a terminal.

#include <string>
#include <string_view>

// Text as the converter shows it on standard error. Control characters (C0, DEL, and the C1
// controls U+0080 to U+009F) and bytes that are not valid UTF-8 are escaped, so that no name
// can move the cursor, set a terminal's title or start a line of its own: \a \b \t \n \v \f \r
// by name, the other C0 controls and DEL as three octal digits (\033, \177), C1 controls as
// \u0080 to \u009f, invalid bytes as \x80 to \xff. In a text with anything escaped, its own
// backslashes are doubled; any other text, all valid UTF-8 without controls, stays as it is.
std::string EscapeControlChars(std::string_view Text);
