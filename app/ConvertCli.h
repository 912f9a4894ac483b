#pragma once
// The command-line converter tovrast-convert: converts the files named on its command line
// with the same conversion as the window and writes the status texts to standard error.

#include <ostream>

// Runs the converter with the program's arguments (argv[0] is the program name). Out gets the
// help, version and header texts, Err the status texts and usage errors, one line per write.
// ErrIsTerminal: Err is a terminal, so a live progress line is shown there. Returns the exit
// status: 0 when every file was converted, 1 when any failed, 2 for a usage error.
int RunConvertCli(int argc, const char* const* argv, std::ostream& Out, std::ostream& Err,
                  bool ErrIsTerminal = false);
