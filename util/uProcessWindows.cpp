// Other programs on Windows: CreateProcessW with a command line quoted so that the program's
// C runtime splits it back into exactly the arguments given.

#include "uProcess.h"

#include <windows.h>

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

int RunProgram(const std::string& Program, const std::vector<std::string>& Args,
               std::error_code& Err) {
  std::wstring Application;
  std::wstring Line;
  if (!uwide::Utf8ToWide(Program, Application)) {
    Err = std::make_error_code(std::errc::invalid_argument);
    return -1;
  }
  for (const std::string& Arg : Args) {
    std::wstring Wide;
    if (!uwide::Utf8ToWide(Arg, Wide)) {
      Err = std::make_error_code(std::errc::invalid_argument);
      return -1;
    }
    if (!Line.empty())
      Line += L' ';
    AppendQuoted(Line, Wide);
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
  const BOOL Started = ::CreateProcessW(Application.c_str(), Line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &Startup, &Process);
  const DWORD StartError = ::GetLastError();
  if (Null != INVALID_HANDLE_VALUE)
    ::CloseHandle(Null);
  if (!Started) {
    Err = {static_cast<int>(StartError), std::system_category()};
    return -1;
  }
  ::WaitForSingleObject(Process.hProcess, INFINITE);
  DWORD Code = 1;
  ::GetExitCodeProcess(Process.hProcess, &Code);
  ::CloseHandle(Process.hThread);
  ::CloseHandle(Process.hProcess);
  return static_cast<int>(Code);
}
