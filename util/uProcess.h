#pragma once
// Other programs: finding one on PATH and running it with an argument vector, never through a
// shell, so that no file name can be read as a command.

#include <string>
#include <system_error>
#include <vector>

// The path of the program Name found along PATH (on Windows with the extension ".exe" added);
// empty when there is none.
std::string FindProgram(const std::string& Name);

// Runs Program (a path) with the arguments Args (Args[0] is the name it is given), with its
// standard input, output and error on the null device, and waits for it to end. Its exit
// status, 128 + n when a signal n ended it; -1 with Err set when it could not be started.
int RunProgram(const std::string& Program, const std::vector<std::string>& Args,
               std::error_code& Err);
