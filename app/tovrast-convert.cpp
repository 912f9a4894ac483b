// tovrast-convert: converts HCN files to capture files from the command line.

#include <iostream>

#include "ConvertCli.h"
#include "uConsole.h"
#include "uSignals.h"
#include "uUtility.h"

int main(int argc, char** argv) {
  IgnoreFileSizeLimitSignal();
  CatchInterruptSignals();
  // Standard error without a buffer of its own: every line goes out in one write call.
  TStdStreamBuf ErrBuffer(TStdStream::Error);
  std::ostream Err(&ErrBuffer);
  const int Status = RunConvertCli(argc, argv, std::cout, Err, IsTerminal(TStdStream::Error),
                                   FormatSettingsFromLocale());
  const int Closed = CloseStandardOutput(Status, std::cout, Err);
  // Ended by Ctrl+C, SIGTERM or SIGHUP: the files reported as converted stay, the unfinished
  // one was removed, and the program now ends by that signal so that a calling shell stops too.
  EndByInterruptSignal();
  return Closed;
}
