// Other programs on Windows: CreateProcessW with a command line quoted so that the program's
// C runtime splits it back into exactly the arguments given, the child in a job that ends with
// this process.

#include "uProcess.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

#include "uWidePath.h"

namespace {

// One argument as the C runtime reads it back: in quotes when it holds a blank or a quote or is
// empty, with the backslashes before a quote (and before the closing quote) doubled.
void AppendQuoted(std::wstring& Line, const std::wstring& Arg) {
  if (!Arg.empty() && Arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    Line += Arg;
    return;
  }
  Line += L'"';
  std::size_t Backslashes = 0;
  for (const wchar_t C : Arg) {
    if (C == L'\\') {
      ++Backslashes;
      continue;
    }
    Line.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
    Backslashes = 0;
    Line += C;
  }
  Line.append(2 * Backslashes, L'\\');
  Line += L'"';
}

// The exit code a killed child gets: what a SIGKILL gives on Linux, so that a caller reads a
// killed child alike on both systems.
constexpr UINT KilledCode = 128 + 9;

HANDLE AsHandle(std::intptr_t Value) {
  return reinterpret_cast<HANDLE>(Value);
}

std::intptr_t AsValue(HANDLE Handle) {
  return reinterpret_cast<std::intptr_t>(Handle);
}

std::error_code LastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

} // namespace

std::string FindProgram(const std::string& Name) {
  std::wstring Wide;
  if (!uwide::Utf8ToWide(Name, Wide))
    return {};
  std::wstring Found(MAX_PATH, L'\0');
  const DWORD N = ::SearchPathW(nullptr, Wide.c_str(), L".exe", static_cast<DWORD>(Found.size()),
                                Found.data(), nullptr);
  if (N == 0 || N >= Found.size())
    return {};
  Found.resize(N);
  return uwide::WideToUtf8(Found);
}

bool TChildProcess::Start(const std::string& Program, const std::vector<std::string>& Args,
                          std::error_code& Err) {
  Kill();
  std::wstring Application;
  std::wstring Line;
  if (!uwide::Utf8ToWide(Program, Application)) {
    Err = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  for (const std::string& Arg : Args) {
    std::wstring Wide;
    if (!uwide::Utf8ToWide(Arg, Wide)) {
      Err = std::make_error_code(std::errc::invalid_argument);
      return false;
    }
    if (!Line.empty())
      Line += L' ';
    AppendQuoted(Line, Wide);
  }
  // The system ends every process of the job when its last handle closes, which is this
  // process's when it ends in any way.
  HANDLE Job = ::CreateJobObjectW(nullptr, nullptr);
  if (Job == nullptr) {
    Err = LastError();
    return false;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION Limits{};
  Limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(Job, JobObjectExtendedLimitInformation, &Limits, sizeof Limits)) {
    Err = LastError();
    ::CloseHandle(Job);
    return false;
  }
  SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE Null =
      ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &Inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdInput = Null;
  Startup.hStdOutput = Null;
  Startup.hStdError = Null;
  PROCESS_INFORMATION Process{};
  // Suspended until it is in the job, so that nothing it starts can escape it.
  const BOOL Started =
      ::CreateProcessW(Application.c_str(), Line.data(), nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &Startup, &Process);
  const std::error_code StartError = LastError();
  if (Null != INVALID_HANDLE_VALUE)
    ::CloseHandle(Null);
  if (!Started) {
    Err = StartError;
    ::CloseHandle(Job);
    return false;
  }
  if (!::AssignProcessToJobObject(Job, Process.hProcess)) {
    Err = LastError();
    ::TerminateProcess(Process.hProcess, KilledCode);
    ::WaitForSingleObject(Process.hProcess, INFINITE);
    ::CloseHandle(Process.hThread);
    ::CloseHandle(Process.hProcess);
    ::CloseHandle(Job);
    return false;
  }
  ::ResumeThread(Process.hThread);
  ::CloseHandle(Process.hThread);
  Id_ = Process.dwProcessId;
  Handle_ = AsValue(Process.hProcess);
  Job_ = AsValue(Job);
  Running_ = true;
  Status_ = -1;
  return true;
}

bool TChildProcess::Wait(int Milliseconds) {
  if (!Running_)
    return true;
  const DWORD Timeout = Milliseconds < 0 ? INFINITE : static_cast<DWORD>(Milliseconds);
  if (::WaitForSingleObject(AsHandle(Handle_), Timeout) != WAIT_OBJECT_0)
    return false;
  DWORD Code = 0;
  Ended(::GetExitCodeProcess(AsHandle(Handle_), &Code) ? static_cast<int>(Code) : -1);
  return true;
}

void TChildProcess::Kill() {
  if (!Running_)
    return;
  ::TerminateJobObject(AsHandle(Job_), KilledCode);
  ::WaitForSingleObject(AsHandle(Handle_), INFINITE);
  DWORD Code = 0;
  Ended(::GetExitCodeProcess(AsHandle(Handle_), &Code) ? static_cast<int>(Code) : -1);
}

void TChildProcess::Ended(int Status) {
  Status_ = Status;
  Running_ = false;
  ::CloseHandle(AsHandle(Handle_));
  // What the child started and left running in the job ends with it here.
  ::CloseHandle(AsHandle(Job_));
  Handle_ = -1;
  Job_ = -1;
}

std::int64_t CurrentProcessId() {
  return ::GetCurrentProcessId();
}

int UsableProcessors() {
  DWORD_PTR Process = 0, System = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &Process, &System) && Process != 0)
    return std::popcount(static_cast<std::uint64_t>(Process));
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

bool ProcessRunning(std::int64_t Id) {
  if (Id < 0 || Id > MAXDWORD)
    return false;
  HANDLE Process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(Id));
  if (Process == nullptr)
    // A process of another user that this one may not open still runs.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
  const bool Runs = ::WaitForSingleObject(Process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(Process);
  return Runs;
}
