// A process between the tests and a child: it starts the program on its command line through
// TChildProcess, writes the child's id to a file and then waits for the child. A test ends this
// process in ways that run none of its code (SIGKILL) and looks whether the child went with it.
//
// child_starter ID_FILE PROGRAM ARG0 [ARG...]

#include "uProcess.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: child_starter ID_FILE PROGRAM ARG0 [ARG...]\n");
    return 2;
  }
  const std::string IdFile = argv[1];
  const std::vector<std::string> Args(argv + 3, argv + argc);
  TChildProcess Child;
  std::error_code Err;
  if (!Child.Start(argv[2], Args, Err)) {
    std::fprintf(stderr, "cannot start %s: %s\n", argv[2], Err.message().c_str());
    return 1;
  }
  // Written under another name and renamed, so that the test never reads half a number.
  {
    std::ofstream Out(IdFile + ".part");
    Out << Child.Id() << '\n';
  }
  if (std::rename((IdFile + ".part").c_str(), IdFile.c_str()) != 0)
    return 1;
  Child.Wait(-1);
  return Child.Status();
}
