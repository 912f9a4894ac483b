#pragma once
// What the Windows tests of the converter, the console and the signals share beside
// TestSupport.h: UTF-16 text of a UTF-8 string, and a child program run with its arguments in
// UTF-16 and its standard output and error in files.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "uWidePath.h"

namespace wintest {

inline std::wstring W(const std::string& Utf8) {
  std::wstring Out;
  if (!uwide::Utf8ToWide(Utf8, Out))
    throw std::runtime_error("not UTF-8: " + Utf8);
  return Out;
}

// Makes a folder the current one for its lifetime.
class CurrentFolder {
public:
  // Path, not Folder: shlobj.h declares an interface of that name.
  explicit CurrentFolder(const std::string& Path) {
    wchar_t Buf[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, Buf);
    Saved_ = Buf;
    if (!::SetCurrentDirectoryW(W(Path).c_str()))
      throw std::runtime_error("cannot enter " + Path);
  }
  ~CurrentFolder() { ::SetCurrentDirectoryW(Saved_.c_str()); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
  std::wstring Saved_;
};

// A file's last-write time in the system's 100 ns ticks.
inline std::uint64_t WriteTicks(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data{};
  if (!::GetFileAttributesExW(W(Path).c_str(), GetFileExInfoStandard, &Data))
    throw std::runtime_error("cannot read the time of " + Path);
  return (static_cast<std::uint64_t>(Data.ftLastWriteTime.dwHighDateTime) << 32) |
         Data.ftLastWriteTime.dwLowDateTime;
}

// The running test program's own path.
inline std::string SelfPath() {
  wchar_t Self[MAX_PATH + 1] = {};
  const DWORD N = GetModuleFileNameW(nullptr, Self, MAX_PATH + 1);
  return uwide::WideToUtf8(std::wstring_view(Self, N));
}

// Arg as CommandLineToArgvW and the C library read it back: in quotes when it has blanks or
// quotes, with the backslashes before a quote doubled.
inline std::wstring Quoted(const std::wstring& Arg) {
  if (!Arg.empty() && Arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return Arg;
  std::wstring Out = L"\"";
  for (std::size_t I = 0;; ++I) {
    std::size_t Backslashes = 0;
    while (I < Arg.size() && Arg[I] == L'\\') {
      ++I;
      ++Backslashes;
    }
    if (I == Arg.size()) {
      Out.append(Backslashes * 2, L'\\');
      break;
    }
    Out.append(Arg[I] == L'"' ? Backslashes * 2 + 1 : Backslashes, L'\\');
    Out += Arg[I];
  }
  return Out + L"\"";
}

struct TChildResult {
  DWORD Exit = 0xFFFFFFFF;
  std::string Out;
  std::string Err;
};

// Runs Program with Args (UTF-8, passed as UTF-16), standard output and error into files in
// Scratch, and waits for it to end. With CREATE_NEW_CONSOLE in Flags it gets a console of its
// own (its standard streams stay the files).
inline TChildResult RunChild(const std::string& Program, const std::vector<std::string>& Args,
                             const std::string& Scratch, DWORD Flags = 0) {
  TChildResult R;
  std::wstring CommandLine = Quoted(W(Program));
  for (const std::string& Arg : Args)
    CommandLine += L" " + Quoted(W(Arg));
  SECURITY_ATTRIBUTES Inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const std::string OutName = Scratch + "\\child-stdout.txt";
  const std::string ErrName = Scratch + "\\child-stderr.txt";
  const HANDLE Out = CreateFileW(W(OutName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE Err = CreateFileW(W(ErrName).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW Start{};
  Start.cb = sizeof Start;
  Start.dwFlags = STARTF_USESTDHANDLES;
  Start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  Start.hStdOutput = Out;
  Start.hStdError = Err;
  PROCESS_INFORMATION Process{};
  const BOOL Started = CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, TRUE, Flags,
                                      nullptr, nullptr, &Start, &Process);
  CloseHandle(Out);
  CloseHandle(Err);
  EXPECT_TRUE(Started) << "CreateProcessW failed: " << GetLastError();
  if (Started) {
    EXPECT_EQ(WaitForSingleObject(Process.hProcess, INFINITE), WAIT_OBJECT_0);
    GetExitCodeProcess(Process.hProcess, &R.Exit);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
  }
  R.Out = testsupport::ReadText(OutName);
  R.Err = testsupport::ReadText(ErrName);
  // The console host made for a child with a console of its own inherits its streams too, and
  // may hold them for a moment after the child has ended.
  for (const std::string& Name : {OutName, ErrName})
    for (int Round = 0;
         Round < 1000 && !DeleteFileW(W(Name).c_str()) && GetLastError() == ERROR_SHARING_VIOLATION;
         ++Round)
      Sleep(10);
  return R;
}

} // namespace wintest
