// The operating-system half of uUtility for Windows: locale separators, path resolution, volume
// and file checks, folder creation, file size and file times through the DOS date-time form,
// and the ANSI code page. Every call in its UTF-16 form.

#include "uFileSizeEx.h"
#include "uFileTime.h"
#include "uFiles.h"
#include "uUtility.h"
#include "uUtilityPlatform.h"
#include "uWidePath.h"

#include <vector>

#include <windows.h>

namespace {

using ufiletime::FileTimeOf;
using ufiletime::UnixSecondsOf;

// The first character of a separator text from the locale, or Fallback when there is none.
std::string FirstCharOr(const std::wstring& Text, const char* Fallback) {
  if (Text.empty())
    return Fallback;
  const std::size_t Length = Text.size() > 1 && Text[0] >= 0xD800 && Text[0] <= 0xDBFF &&
                                     Text[1] >= 0xDC00 && Text[1] <= 0xDFFF
                                 ? 2
                                 : 1;
  return uwide::WideToUtf8(std::wstring_view(Text.data(), Length));
}

std::wstring LocaleText(LCTYPE Type) {
  wchar_t Buf[16] = {};
  const int N = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, Type, Buf, 16);
  return N > 1 ? std::wstring(Buf, static_cast<std::size_t>(N - 1)) : std::wstring();
}

// Keeps the system from asking the user about a drive without a medium (the "There is no disk
// in the drive" box) while a check runs: such a drive is simply one that does not answer.
class TNoCriticalErrorBox {
public:
  TNoCriticalErrorBox() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &Old_); }
  ~TNoCriticalErrorBox() { ::SetThreadErrorMode(Old_, nullptr); }
  TNoCriticalErrorBox(const TNoCriticalErrorBox&) = delete;
  TNoCriticalErrorBox& operator=(const TNoCriticalErrorBox&) = delete;

private:
  DWORD Old_ = 0;
};

// What the file at Path is after following links: 1 a file, 2 a folder, 0 neither or missing.
int KindOf(const std::string& Path) {
  TFileInfo Info;
  std::error_code Err;
  TNoCriticalErrorBox Quiet;
  if (!FileStatPath(Path, true, Info, Err))
    return 0;
  return Info.IsRegular ? 1 : Info.IsDirectory ? 2 : 0;
}

// The local date-time of a UTC file time, by the time-zone rules in force at that date (as
// localtime does on Linux; FileTimeToLocalFileTime would apply today's daylight saving to
// every date), when the DOS form can hold it (1980 to 2107).
bool LocalTimeInDosRange(const FILETIME& Utc, SYSTEMTIME& Local) {
  if (static_cast<LONG>(Utc.dwHighDateTime) < 0)
    return false;
  SYSTEMTIME UtcSt{};
  if (!::FileTimeToSystemTime(&Utc, &UtcSt) ||
      !::SystemTimeToTzSpecificLocalTime(nullptr, &UtcSt, &Local))
    return false;
  return Local.wYear >= 1980 && Local.wYear <= 2107;
}

// The DOS local date-time of a UTC file time; -1 outside the form's range.
std::int32_t DosDateTimeOf(const FILETIME& Utc) {
  SYSTEMTIME Local{};
  FILETIME LocalFt{};
  WORD Date = 0;
  WORD Time = 0;
  if (!LocalTimeInDosRange(Utc, Local) || !::SystemTimeToFileTime(&Local, &LocalFt) ||
      !::FileTimeToDosDateTime(&LocalFt, &Date, &Time))
    return -1;
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(Date) << 16) | Time);
}

// A file opened for nothing but the given access, shared with no one: the open fails while
// another program has the file open.
HANDLE OpenUnshared(const std::string& Name, DWORD Access) {
  std::wstring W;
  if (!uwide::SystemPath(Name, W))
    return INVALID_HANDLE_VALUE;
  return ::CreateFileW(W.c_str(), Access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The DOS local date-time of the file at Name, read through an unshared open; -1 when it cannot
// be read or is out of range.
std::int32_t FileDateOf(const std::string& Name, std::int64_t* UnixSeconds = nullptr) {
  const HANDLE H = OpenUnshared(Name, GENERIC_READ);
  if (H == INVALID_HANDLE_VALUE)
    return -1;
  FILETIME Written{};
  const bool Ok = ::GetFileTime(H, nullptr, nullptr, &Written) != 0;
  ::CloseHandle(H);
  if (!Ok)
    return -1;
  if (UnixSeconds)
    *UnixSeconds = UnixSecondsOf(Written);
  return DosDateTimeOf(Written);
}

} // namespace

std::string AnsiBytesToUtf8(const unsigned char* Bytes, std::size_t Count) {
  // Each byte on its own, as a text file reads one character at a time: a lead byte of a
  // double-byte code page then decodes to nothing.
  std::wstring Wide;
  Wide.reserve(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    wchar_t Out[2] = {};
    const int N = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS,
                                        reinterpret_cast<const char*>(Bytes + I), 1, Out, 2);
    Wide.append(Out, static_cast<std::size_t>(N > 0 ? N : 0));
  }
  return uwide::WideToUtf8(Wide);
}

std::filesystem::path PathFromUtf8(const std::string& S) {
  std::wstring W;
  if (!uwide::Utf8ToWide(S, W)) {
    // Not UTF-8: the replacement character names no file of the user's.
    W.clear();
    for (const char C : S)
      W.push_back(static_cast<unsigned char>(C) < 0x80 ? static_cast<wchar_t>(C) : L'\uFFFD');
  }
  return std::filesystem::path(W);
}

TFormatSettings FormatSettingsFromLocale() {
  TFormatSettings Result;
  Result.ThousandSeparator = FirstCharOr(LocaleText(LOCALE_STHOUSAND), ",");
  Result.DecimalSeparator = FirstCharOr(LocaleText(LOCALE_SDECIMAL), ".");
  return Result;
}

std::string AbsoluteFileName(const std::string& S) {
  const std::string Full = ExpandFileName(S);
  return Full.empty() ? S : Full;
}

std::string ExpandFileName(const std::string& S) {
  std::wstring W;
  if (S.empty() || !uwide::Utf8ToWide(S, W))
    return std::string();
  return uwide::WideToUtf8(uwide::FullWidePath(W));
}

std::string ExecutablePath() {
  std::vector<wchar_t> Buf(MAX_PATH);
  for (;;) {
    const DWORD N = ::GetModuleFileNameW(nullptr, Buf.data(), static_cast<DWORD>(Buf.size()));
    if (N == 0)
      return std::string();
    // A name cut to the buffer fills it completely.
    if (N < Buf.size())
      return uwide::WideToUtf8(std::wstring_view(Buf.data(), N));
    if (Buf.size() >= 32768)
      return std::string();
    Buf.resize(Buf.size() * 2);
  }
}

bool GetVolumeLabelOf(const std::string& Path, std::string& Label) {
  Label.clear();
  try {
    std::wstring W;
    if (!uwide::Utf8ToWide(Path, W))
      return false;
    std::wstring P = uwide::FullWidePath(W);
    // A path in the long form names its drive or share after the prefix.
    if (P.rfind(L"\\\\?\\UNC\\", 0) == 0)
      P = L"\\\\" + P.substr(8);
    else if (P.rfind(L"\\\\?\\", 0) == 0)
      P = P.substr(4);
    // The drive part: "C:" for a drive, "\\server\share" for a share.
    std::wstring Root;
    if (P.size() >= 2 && P[1] == L':') {
      Root = P.substr(0, 1) + L":\\";
    } else if (P.rfind(L"\\\\", 0) == 0) {
      std::size_t End = P.find(L'\\', 2);
      if (End != std::wstring::npos)
        End = P.find(L'\\', End + 1);
      Root = P.substr(0, End);
      if (Root.back() != L'\\')
        Root += L'\\';
    } else {
      return false; // no drive: " :\" in the old form, which no volume answers
    }
    TNoCriticalErrorBox Quiet;
    wchar_t Name[MAX_PATH + 1] = {};
    DWORD Serial = 0;
    DWORD MaxComponent = 0;
    DWORD Flags = 0;
    wchar_t FileSystem[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationW(Root.c_str(), Name, MAX_PATH + 1, &Serial, &MaxComponent, &Flags,
                                 FileSystem, MAX_PATH + 1))
      return false;
    Label = uwide::WideToUtf8(Name);
    return true;
  } catch (...) {
    return false;
  }
}

bool SafeFileExists(const std::string& Path) {
  try {
    const std::string P = ExpandFileName(Path);
    return !P.empty() && DriveIsReady(P) && KindOf(P) == 1;
  } catch (...) {
    return false;
  }
}

bool SafeDirectoryExists(const std::string& Path) {
  try {
    const std::string P = ExpandFileName(Path);
    return !P.empty() && DriveIsReady(P) && KindOf(P) == 2;
  } catch (...) {
    return false;
  }
}

bool uutility_platform::CreateDir(const std::string& D) {
  std::wstring W;
  return !D.empty() && uwide::SystemPath(D, W) && ::CreateDirectoryW(W.c_str(), nullptr) != 0;
}

std::int64_t FileSize64(const std::string& Name) {
  try {
    if (!SafeFileExists(Name))
      return 0;
    const HANDLE H = OpenUnshared(Name, GENERIC_READ);
    if (H == INVALID_HANDLE_VALUE)
      return 0;
    std::int64_t Size = 0;
    if (!GetFileSizeEx(reinterpret_cast<TOsHandle>(H), Size))
      Size = 1;
    ::CloseHandle(H);
    return Size;
  } catch (...) {
    return 0;
  }
}

std::int32_t DateTimeToFileDate(std::int64_t UnixSeconds) {
  // FILETIME counts from 1601; anything earlier is far outside the DOS range anyway.
  if (UnixSeconds < -11644473600LL || UnixSeconds > 910692730085LL)
    return -1;
  return DosDateTimeOf(FileTimeOf(UnixSeconds));
}

std::int64_t uutility_platform::LocalToUnixSeconds(int Year, int Month, int Day, int Hour,
                                                   int Minute, int Second) {
  SYSTEMTIME Local{};
  Local.wYear = static_cast<WORD>(Year);
  Local.wMonth = static_cast<WORD>(Month);
  Local.wDay = static_cast<WORD>(Day);
  Local.wHour = static_cast<WORD>(Hour);
  Local.wMinute = static_cast<WORD>(Minute);
  Local.wSecond = static_cast<WORD>(Second);
  SYSTEMTIME Utc{};
  FILETIME UtcFt{};
  // Each date's own zone rules, as the other direction takes them.
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &Local, &Utc) ||
      !::SystemTimeToFileTime(&Utc, &UtcFt))
    return -1;
  return UnixSecondsOf(UtcFt);
}

std::int64_t CaptureFileTime(std::int64_t UnixSeconds) {
  if (UnixSeconds < -11644473600LL || UnixSeconds > 910692730085LL)
    return -1;
  SYSTEMTIME Local{};
  if (!LocalTimeInDosRange(FileTimeOf(UnixSeconds), Local))
    return -1;
  // The DOS form keeps the even second of the local time. Cut from the instant itself rather
  // than taken back through a local date-time, which in the hour repeated when clocks go back
  // names two instants.
  return UnixSeconds - Local.wSecond % 2;
}

bool CopyFileDate(const std::string& Source, const std::string& Dest) {
  try {
    std::int64_t SourceSeconds = 0;
    const std::int32_t T = FileDateOf(Source, &SourceSeconds);
    if (T == -1)
      return false;
    const std::int64_t UnixSeconds = CaptureFileTime(SourceSeconds);
    if (UnixSeconds == -1)
      return false;
    {
      const HANDLE H = OpenUnshared(Dest, GENERIC_READ | GENERIC_WRITE);
      if (H == INVALID_HANDLE_VALUE)
        return false;
      // A read-only Dest refuses its writers, so its time stays; asked of the open file too,
      // since a system that only emulates the attribute may let a privileged user open it.
      BY_HANDLE_FILE_INFORMATION Info{};
      const FILETIME Ft = FileTimeOf(UnixSeconds);
      const bool Set = ::GetFileInformationByHandle(H, &Info) &&
                       (Info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0 &&
                       ::SetFileTime(H, nullptr, nullptr, &Ft) != 0;
      ::CloseHandle(H);
      if (!Set)
        return false;
    }
    return FileDateOf(Dest) == T;
  } catch (...) {
    return false;
  }
}
