#pragma once
// The command-line converter tovrast-convert: converts the files named on its command line
// with the same conversion as the window and writes the status texts to standard error.

#include <ostream>
#include <string>
#include <string_view>

#include "TerminalText.h"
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
