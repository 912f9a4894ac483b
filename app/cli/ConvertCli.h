#pragma once
// The command-line converter tovrast-convert: converts the files named on its command line
// with the same conversion as the window and writes the status texts to standard error.

#include <ostream>
#include <string>
#include <string_view>

#include "uUtility.h"

// Runs the converter with the program's arguments (argv[0] is the program name). Out gets the
// help, version and header texts, Err the status texts and usage errors, one line per write.
// ErrIsTerminal: Err is a terminal, so a live progress line is shown there. Returns the exit
// status: 0 when every file was converted, 1 when any failed, when Out could not be written
// or when a signal (InterruptSignal) cut the run short, 2 for a usage error. Numbers in the
// status texts are written with Settings' separators.
int RunConvertCli(int argc, const char* const* argv, std::ostream& Out, std::ostream& Err,
                  bool ErrIsTerminal = false, const TFormatSettings& Settings = {});

// Closes standard output once the run is over, so that an error the system reports only then
// (a network file system's deferred write) still counts; Out is the stream the run wrote it
// through. Returns Status, or 1 after writing the error to Err.
int CloseStandardOutput(int Status, const std::ostream& Out, std::ostream& Err);

// Text as the converter shows it on standard error. Control characters (C0, DEL, and the C1
// controls U+0080 to U+009F) and bytes that are not valid UTF-8 are escaped, so that no name
// can move the cursor, set a terminal's title or start a line of its own: \a \b \t \n \v \f \r
// by name, the other C0 controls and DEL as three octal digits (\033, \177), C1 controls as
// \u0080 to \u009f, invalid bytes as \x80 to \xff. In a text with anything escaped, its own
// backslashes are doubled; any other text, all valid UTF-8 without controls, stays as it is.
std::string EscapeControlChars(std::string_view Text);
