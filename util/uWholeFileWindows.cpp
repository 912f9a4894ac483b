// Reading and safely replacing a whole file with the Windows W calls.

#include "uWholeFileWindows.h"
#include "uWholeFile.h"

#include "uFiles.h"
#include "uWidePath.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace {

// Path as the file calls take it (any length); a path that is not UTF-8 names no file, and
// the call made with the empty text reports that.
std::wstring Wide(const std::string& Path) {
  std::wstring Out;
  if (!uwide::SystemPath(Path, Out))
    Out.clear();
  return Out;
}

std::error_code LastError() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

std::string Reason(const std::string& Path, const std::error_code& Err) {
  return Path + ": " + SysErrorText(Err);
}

// Closes the handle when it goes out of scope, on every way out.
class THandle {
public:
  explicit THandle(HANDLE H) : H_(H) {}
  ~THandle() {
    if (IsOpen())
      CloseHandle(H_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  bool IsOpen() const { return H_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return H_; }
  // Closes now, so that an error the system reports at the close counts.
  bool Close() {
    const HANDLE H = H_;
    H_ = INVALID_HANDLE_VALUE;
    return CloseHandle(H) != 0;
  }

private:
  HANDLE H_;
};

// The folder part of Path, up to and including its last '\', '/' or ':'.
std::string FolderOf(const std::string& Path) {
  const std::size_t At = Path.find_last_of("\\/:");
  return At == std::string::npos ? std::string() : Path.substr(0, At + 1);
}

bool WriteAllTo(HANDLE H, const std::string& Text, std::error_code& Err) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const DWORD Chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - Done, 1u << 20));
    DWORD Written = 0;
    if (!WriteFile(H, Text.data() + Done, Chunk, &Written, nullptr)) {
      Err = LastError();
      return false;
    }
    if (Written == 0) {
      Err = SysError(std::errc::io_error);
      return false;
    }
    Done += Written;
  }
  return true;
}

} // namespace

TWholeFileRead ReadWholeFile(const std::string& Path, std::size_t MaxBytes, std::string& Text,
                             std::string& Error) {
  Text.clear();
  const std::wstring WPath = Wide(Path);
  const DWORD Attributes = GetFileAttributesW(WPath.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD Code = GetLastError();
    Error = Reason(Path, {static_cast<int>(Code), std::system_category()});
    return Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND ? TWholeFileRead::Missing
                                                                        : TWholeFileRead::Failed;
  }
  if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Error = Reason(Path, SysError(std::errc::is_a_directory));
    return TWholeFileRead::Failed;
  }
  THandle File(CreateFileW(WPath.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!File.IsOpen()) {
    Error = Reason(Path, LastError());
    return TWholeFileRead::Failed;
  }
  // A device (CON, NUL, a named pipe) is no settings file, and reading it could block.
  LARGE_INTEGER Size{};
  if (GetFileType(File.Get()) != FILE_TYPE_DISK || !GetFileSizeEx(File.Get(), &Size)) {
    Error = Reason(Path, SysError(std::errc::invalid_argument));
    return TWholeFileRead::Failed;
  }
  if (static_cast<std::uint64_t>(Size.QuadPart) > MaxBytes) {
    Error = Reason(Path, SysError(std::errc::file_too_large));
    return TWholeFileRead::Failed;
  }
  char Buffer[65536];
  for (;;) {
    DWORD N = 0;
    if (!ReadFile(File.Get(), Buffer, sizeof Buffer, &N, nullptr)) {
      Error = Reason(Path, LastError());
      Text.clear();
      return TWholeFileRead::Failed;
    }
    if (N == 0)
      return TWholeFileRead::Read;
    if (Text.size() + N > MaxBytes) {
      Error = Reason(Path, SysError(std::errc::file_too_large));
      Text.clear();
      return TWholeFileRead::Failed;
    }
    Text.append(Buffer, N);
  }
}

namespace {

bool MakeTempBeside(const std::string& Path, const std::string& Text, std::string& TempPath,
                    std::error_code& Err) {
  const std::string Folder = FolderOf(Path);
  // A name no other program uses, tried until one is free; CREATE_NEW never opens a file that
  // is already there.
  static std::uint32_t Counter = 0;
  const std::uint32_t Seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
  for (int Try = 0; Try < 100; ++Try) {
    char Suffix[9];
    const std::uint32_t Value = (Seed + ++Counter * 40503u) & 0xFFFFFFu;
    for (int I = 5; I >= 0; --I)
      Suffix[5 - I] = "0123456789abcdef"[(Value >> (4 * I)) & 15];
    Suffix[6] = '\0';
    const std::string Name = Folder + ".tovrast-" + Suffix + ".part";
    const std::wstring WName = Wide(Name);
    THandle Out(CreateFileW(WName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!Out.IsOpen()) {
      Err = LastError();
      if (Err.value() == ERROR_FILE_EXISTS || Err.value() == ERROR_ALREADY_EXISTS)
        continue;
      return false;
    }
    bool Ok = WriteAllTo(Out.Get(), Text, Err);
    if (!Out.Close() && Ok) {
      Ok = false;
      Err = LastError();
    }
    if (!Ok) {
      DeleteFileW(WName.c_str());
      return false;
    }
    TempPath = Name;
    return true;
  }
  Err = SysError(std::errc::file_exists);
  return false;
}

bool PutTempInPlace(const std::string& TempPath, const std::string& Path, std::error_code& Err) {
  const std::wstring WTemp = Wide(TempPath);
  const std::wstring WPath = Wide(Path);
  {
    // On disk before it takes the old file's place, so that a power loss leaves one of the two.
    THandle Temp(CreateFileW(WTemp.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!Temp.IsOpen() || !FlushFileBuffers(Temp.Get())) {
      Err = LastError();
      return false;
    }
  }
  const DWORD Attributes = GetFileAttributesW(WPath.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD Code = GetLastError();
    if (Code != ERROR_FILE_NOT_FOUND) {
      Err = {static_cast<int>(Code), std::system_category()};
      return false;
    }
    if (!MoveFileExW(WTemp.c_str(), WPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Err = LastError();
      return false;
    }
    return true;
  }
  if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    Err = SysError(std::errc::is_a_directory);
    return false;
  }
  // A rename would replace a read-only file; its own attribute decides, as it would for
  // writing it in place.
  if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    Err = {ERROR_ACCESS_DENIED, std::system_category()};
    return false;
  }
  // ReplaceFileW keeps the old file's attributes, security and creation time, as a file
  // changed in place would.
  if (!ReplaceFileW(WPath.c_str(), WTemp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                    nullptr)) {
    Err = LastError();
    return false;
  }
  // Hidden and system given again: wine's ReplaceFileW leaves them behind. The file is in place
  // either way.
  const DWORD Kept = Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (Kept != 0)
    SetFileAttributesW(WPath.c_str(), GetFileAttributesW(WPath.c_str()) | Kept);
  return true;
}

} // namespace

bool CreateTempBeside(const std::string& Path, const std::string& Text, std::string& TempPath,
                      std::string& Error) {
  std::error_code Err;
  if (MakeTempBeside(Path, Text, TempPath, Err))
    return true;
  Error = Reason(Path, Err);
  return false;
}

bool ReplaceWithTemp(const std::string& TempPath, const std::string& Path, std::string& Error) {
  std::error_code Err;
  if (PutTempInPlace(TempPath, Path, Err))
    return true;
  Error = Reason(Path, Err);
  return false;
}

bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::error_code& Err) {
  Err.clear();
  std::string TempPath;
  if (!MakeTempBeside(Path, Text, TempPath, Err))
    return false;
  if (PutTempInPlace(TempPath, Path, Err))
    return true;
  DeleteFileW(Wide(TempPath).c_str());
  return false;
}

bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::string& Error) {
  std::error_code Err;
  if (ReplaceWholeFile(Path, Text, Err))
    return true;
  Error = Reason(Path, Err);
  return false;
}
