#pragma once
// What the Windows tests share: UTF-8 and UTF-16 text, a temporary folder of the test's own,
// whole files read and written with the W calls, and a child program run with its standard
// output and error in files.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace wintest {

inline std::wstring W(const std::string& S) {
  if (S.empty())
    return {};
  const int N = MultiByteToWideChar(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  std::wstring Out(static_cast<std::size_t>(N), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), Out.data(), N);
  return Out;
}

inline std::string U8(const std::wstring& S) {
  if (S.empty())
    return {};
  const int N = WideCharToMultiByte(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string Out(static_cast<std::size_t>(N), '\0');
  WideCharToMultiByte(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), Out.data(), N, nullptr,
                      nullptr);
  return Out;
}

inline void WriteBytes(const std::string& Path, const std::string& Bytes) {
  const HANDLE H = CreateFileW(W(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE) << Path;
  DWORD Done = 0;
  const BOOL Ok = WriteFile(H, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr);
  CloseHandle(H);
  ASSERT_TRUE(Ok && Done == Bytes.size()) << Path;
}

// The file's bytes; "<missing>" when it cannot be opened.
inline std::string ReadBytes(const std::string& Path) {
  const HANDLE H = CreateFileW(W(Path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (H == INVALID_HANDLE_VALUE)
    return "<missing>";
  std::string Bytes;
  char Buffer[65536];
  DWORD N = 0;
  while (ReadFile(H, Buffer, sizeof Buffer, &N, nullptr) && N > 0)
    Bytes.append(Buffer, N);
  CloseHandle(H);
  return Bytes;
}

// The names in Folder, "." and ".." left out.
inline std::vector<std::string> FolderNames(const std::string& Folder) {
  std::vector<std::string> Names;
  WIN32_FIND_DATAW Found{};
  const HANDLE H = FindFirstFileW(W(Folder + "\\*").c_str(), &Found);
  if (H == INVALID_HANDLE_VALUE)
    return Names;
  do {
    const std::wstring Name = Found.cFileName;
    if (Name != L"." && Name != L"..")
      Names.push_back(U8(Name));
  } while (FindNextFileW(H, &Found));
  FindClose(H);
  return Names;
}

inline void RemoveTree(const std::string& Path) {
  const DWORD Attributes = GetFileAttributesW(W(Path).c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES)
    return;
  SetFileAttributesW(W(Path).c_str(), Attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    DeleteFileW(W(Path).c_str());
    return;
  }
  for (const std::string& Name : FolderNames(Path))
    RemoveTree(Path + "\\" + Name);
  RemoveDirectoryW(W(Path).c_str());
}

// A folder of the test's own under the system's temporary folder, removed with all it holds.
class TTempFolder {
public:
  TTempFolder() {
    wchar_t Base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, Base);
    std::random_device Random;
    for (int Try = 0; Try < 100 && Path_.empty(); ++Try) {
      const std::string Name = U8(Base) + "tovrast-test-" + std::to_string(Random() % 1000000000u);
      if (CreateDirectoryW(W(Name).c_str(), nullptr))
        Path_ = Name;
    }
  }
  ~TTempFolder() { RemoveTree(Path_); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return Path_; }
  std::string File(const std::string& Name) const { return Path_ + "\\" + Name; }

private:
  std::string Path_;
};

// Argument as CommandLineToArgvW and the C library read it back: in quotes when it has blanks
// or quotes, with the backslashes before a quote doubled.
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
    if (Arg[I] == L'"')
      Out.append(Backslashes * 2 + 1, L'\\');
    else
      Out.append(Backslashes, L'\\');
    Out += Arg[I];
  }
  return Out + L"\"";
}

struct TChildResult {
  DWORD Exit = 0xFFFFFFFF;
  std::string Out;
  std::string Err;
};

// Runs Program with Args (UTF-8, passed as UTF-16), standard output and error into files of
// Scratch, and waits for it to end.
inline TChildResult RunChild(const std::string& Program, const std::vector<std::string>& Args,
                             const std::string& Scratch, DWORD CreationFlags = 0) {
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
  const BOOL Started = CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, TRUE,
                                      CreationFlags, nullptr, nullptr, &Start, &Process);
  CloseHandle(Out);
  CloseHandle(Err);
  EXPECT_TRUE(Started) << "CreateProcessW failed: " << GetLastError();
  if (Started) {
    EXPECT_EQ(WaitForSingleObject(Process.hProcess, INFINITE), WAIT_OBJECT_0);
    GetExitCodeProcess(Process.hProcess, &R.Exit);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
  }
  R.Out = ReadBytes(OutName);
  R.Err = ReadBytes(ErrName);
  DeleteFileW(W(OutName).c_str());
  DeleteFileW(W(ErrName).c_str());
  return R;
}

// Size bytes: a 512-byte header of printable text, then bytes from a generator seeded with Seed.
inline std::string HcnBytes(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Bytes(Size, '\0');
  for (std::size_t I = 0; I < Size; ++I)
    Bytes[I] = I < 512 ? static_cast<char>('A' + I % 26) : static_cast<char>(Random() & 0xFF);
  return Bytes;
}

} // namespace wintest
