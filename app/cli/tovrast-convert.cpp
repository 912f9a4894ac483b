// tovrast-convert: converts HCN files to capture files from the command line.

#include <iostream>
#include <string>
#include <vector>

#include "ConvertCli.h"
#include "uConsole.h"
#include "uSignals.h"
#include "uUtility.h"

#ifdef _WIN32
#include "uWidePath.h"
#endif

namespace {

int Main(int argc, const char* const* argv, std::ostream& Out) {
  IgnoreFileSizeLimitSignal();
  CatchInterruptSignals();
  // Standard error without a buffer of its own: every line goes out in one write call.
  TStdStreamBuf ErrBuffer(TStdStream::Error);
  std::ostream Err(&ErrBuffer);
  const int Status = RunConvertCli(argc, argv, Out, Err, IsTerminal(TStdStream::Error),
                                   FormatSettingsFromLocale());
  const int Closed = CloseStandardOutput(Status, Out, Err);
  // Ended by Ctrl+C, SIGTERM or SIGHUP: the files reported as converted stay, the unfinished
  // one was removed, and the program now ends by that signal so that a calling shell stops too.
  EndByInterruptSignal();
  return Closed;
}

} // namespace

#ifdef _WIN32
// The arguments as the system holds them, in UTF-16, so that every file name arrives whole
// (main's would come in the ANSI code page, with '?' for what it cannot hold); the program
// works on UTF-8, in which a lone surrogate of a Windows name has a form of its own that the
// file layer takes back.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> Args;
  Args.reserve(static_cast<std::size_t>(argc));
  for (int I = 0; I < argc; ++I)
    Args.push_back(uwide::WideToUtf8(argv[I]));
  std::vector<const char*> Pointers;
  Pointers.reserve(Args.size() + 1);
  for (const std::string& Arg : Args)
    Pointers.push_back(Arg.c_str());
  Pointers.push_back(nullptr);
  // Standard output through the same kind of buffer: UTF-8 text shown as such on a console, and
  // the bytes written unchanged to a file (the C library's stream would turn "\n" into "\r\n").
  TStdStreamBuf OutBuffer(TStdStream::Output);
  std::ostream Out(&OutBuffer);
  return Main(argc, Pointers.data(), Out);
}
#else
int main(int argc, char** argv) {
  return Main(argc, argv, std::cout);
}
#endif
