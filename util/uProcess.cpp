// Other programs: what both systems do alike over their TChildProcess.

#include "uProcess.h"

#include "uUtility.h"

TChildProcess::TChildProcess() = default;

TChildProcess::~TChildProcess() {
  Kill();
}

int RunProgram(const std::string& Program, const std::vector<std::string>& Args,
               std::error_code& Err) {
  TChildProcess Child;
  if (!Child.Start(Program, Args, Err))
    return -1;
  Child.Wait(-1);
  // A child reaped elsewhere leaves no status to give.
  if (Child.Status() < 0)
    Err = std::make_error_code(std::errc::no_child_process);
  return Child.Status();
}

std::string ProgramFileName(const std::string& Name) {
  return OnWindows ? Name + ".exe" : Name;
}
