// tovrast-convert: converts HCN files to capture files from the command line.

#include <iostream>

#include "ConvertCli.h"
#include "uFileStream.h"
#include "uUtility.h"

int main(int argc, char** argv) {
  InitFormatSettings();
  IgnoreFileSizeLimitSignal();
  CatchInterruptSignals();
  // Standard error without a buffer of its own: every line goes out in one write call.
  TFdStreamBuf ErrBuffer(2);
  std::ostream Err(&ErrBuffer);
  return RunConvertCli(argc, argv, std::cout, Err, IsTerminal(2));
}
