// The operating-system half of uUtility for Linux and other POSIX systems: locale separators,
// clock, path resolution, file-system checks, folder creation, file size and file times.

#include "uFileSizeEx.h"
#include "uFiles.h"
#include "uUnicode.h"
#include "uUtility.h"
#include "uUtilityPlatform.h"

#include <cerrno>
#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

// The first character of a separator text from the locale, or Fallback when there is none. A
// text that is not UTF-8 (a locale with another character set) is not used either, since the
// formatting routines work on UTF-8.
std::string FirstCharOr(const char* Text, const char* Fallback) {
  if (!Text || !*Text)
    return Fallback;
  const auto B0 = static_cast<unsigned char>(Text[0]);
  std::size_t Len = B0 < 0x80             ? 1
                    : (B0 & 0xE0) == 0xC0 ? 2
                    : (B0 & 0xF0) == 0xE0 ? 3
                    : (B0 & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (Len == 0)
    return Fallback;
  for (std::size_t K = 1; K < Len; ++K)
    if ((static_cast<unsigned char>(Text[K]) & 0xC0) != 0x80)
      return Fallback;
  return std::string(Text, Len);
}

// The DOS local date-time of the file at Name; -1 when it cannot be read or is out of range.
std::int32_t FileDateOf(const std::string& Name) {
  TFileHandle File;
  TFileInfo Info;
  std::error_code Err;
  if (!File.OpenRead(Name, Err) || !File.Stat(Info, Err))
    return -1;
  return DateTimeToFileDate(Info.LastWriteSeconds);
}

bool IsDirectory(const std::string& P) {
  struct stat St {};
  return ::stat(P.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// The local date-time of an instant, when the DOS form can hold it (1980 to 2107).
bool LocalTimeInDosRange(std::int64_t UnixSeconds, tm& Local) {
  const auto T = static_cast<time_t>(UnixSeconds);
  if (!::localtime_r(&T, &Local))
    return false;
  const int Year = Local.tm_year + 1900;
  return Year >= 1980 && Year <= 2107;
}

// Windows-1252 for 0x80..0x9F; 0 marks the five bytes that code page leaves undefined.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::string AnsiBytesToUtf8(const unsigned char* Bytes, std::size_t Count) {
  // Linux has no ANSI code page; Windows-1252 is the one of the systems the files come from.
  std::string Text;
  Text.reserve(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const unsigned char B = Bytes[I];
    if (B >= 0x80 && B <= 0x9F) {
      const char16_t C = Cp1252High[B - 0x80];
      if (C != 0)
        uunicode::AppendUtf8(Text, C);
    } else {
      uunicode::AppendUtf8(Text, B); // ASCII and Latin-1 share their code points with Unicode
    }
  }
  return Text;
}

std::filesystem::path PathFromUtf8(const std::string& S) {
  return std::filesystem::path(S); // the bytes as they are, UTF-8 or not
}

TFormatSettings FormatSettingsFromLocale() {
  TFormatSettings Result;
  locale_t Loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!Loc)
    Loc = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  if (!Loc)
    return Result;
  Result.ThousandSeparator = FirstCharOr(::nl_langinfo_l(THOUSEP, Loc), ",");
  Result.DecimalSeparator = FirstCharOr(::nl_langinfo_l(RADIXCHAR, Loc), ".");
  ::freelocale(Loc);
  return Result;
}

std::string AbsoluteFileName(const std::string& S) {
  if (S.empty() || S.front() == PathDelim)
    return S;
  std::error_code Err;
  const std::filesystem::path Current = std::filesystem::current_path(Err);
  if (Err)
    return S;
  return (Current / S).string();
}

std::string ExpandFileName(const std::string& S) {
  if (S.empty())
    return std::string();
  std::string Full;
  if (S.front() == PathDelim) {
    Full = S;
  } else {
    std::error_code Err;
    const std::filesystem::path Current = std::filesystem::current_path(Err);
    if (Err)
      return std::string(); // no current folder (it was removed): nothing to resolve against
    Full = Current.string() + PathDelim + S;
  }

  // Fold "." and ".." and repeated '/' textually, as the path reads, without following links.
  std::vector<std::string> Parts;
  std::size_t I = 0;
  while (I < Full.size()) {
    const auto J = std::min(Full.find(PathDelim, I), Full.size());
    const std::string Part = Full.substr(I, J - I);
    if (Part == "..") {
      if (!Parts.empty())
        Parts.pop_back();
    } else if (!Part.empty() && Part != ".") {
      Parts.push_back(Part);
    }
    I = J + 1;
  }
  std::string Out;
  for (const auto& P : Parts)
    Out += PathDelim + P;
  if (Out.empty())
    return std::string(1, PathDelim);
  if (S.back() == PathDelim)
    Out += PathDelim;
  return Out;
}

std::string ExecutablePath() {
  std::vector<char> Buf(256);
  for (;;) {
    const ssize_t N = ::readlink("/proc/self/exe", Buf.data(), Buf.size());
    if (N < 0)
      return std::string();
    if (static_cast<std::size_t>(N) < Buf.size())
      return std::string(Buf.data(), static_cast<std::size_t>(N));
    Buf.resize(Buf.size() * 2);
  }
}

bool GetVolumeLabelOf(const std::string& Path, std::string& Label) {
  Label.clear(); // Linux keeps no volume name that a path could report
  try {
    // The path as given, for the kernel to resolve: folding it as text would answer for
    // another folder when a step is a link followed by "..", and a full path made from the
    // current folder fails once that is deeper than the kernel takes in one path.
    std::string P = Path;
    if (P.empty())
      return false;
    // Walk up to the nearest folder that exists. Only a missing step lets the walk go on: a
    // mount that does not answer (EIO, ENOTCONN, ESTALE...) must not be answered for by the
    // file system it is mounted on.
    for (;;) {
      struct stat St {};
      if (::stat(P.c_str(), &St) == 0) {
        if (S_ISDIR(St.st_mode)) {
          struct statvfs Vfs {};
          return ::statvfs(P.c_str(), &Vfs) == 0;
        }
      } else if (errno != ENOENT && errno != ENOTDIR) {
        return false;
      }
      if (P == std::string(1, PathDelim) || P == ".")
        return false;
      while (P.size() > 1 && P.back() == PathDelim)
        P.pop_back();
      // A relative name without a folder part lies in the current folder.
      std::string Parent = ExtractFilePath(P);
      P = Parent.empty() ? std::string(".") : std::move(Parent);
    }
  } catch (...) {
    return false;
  }
}

bool SafeFileExists(const std::string& Path) {
  try {
    if (Path.empty() || !DriveIsReady(Path))
      return false;
    struct stat St {};
    return ::stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
  } catch (...) {
    return false;
  }
}

bool SafeDirectoryExists(const std::string& Path) {
  try {
    return !Path.empty() && DriveIsReady(Path) && IsDirectory(Path);
  } catch (...) {
    return false;
  }
}

bool uutility_platform::CreateDir(const std::string& D) {
  return !D.empty() && ::mkdir(D.c_str(), 0777) == 0;
}

std::int64_t FileSize64(const std::string& Name) {
  try {
    if (!SafeFileExists(Name))
      return 0;
    // Linux has no sharing modes, so a plain open is the whole of "open without sharing".
    TFileHandle F;
    std::error_code Err;
    if (!F.OpenRead(Name, Err))
      return 0;
    std::int64_t Size = 0;
    if (!GetFileSizeEx(F.Handle(), Size))
      Size = 1;
    return Size;
  } catch (...) {
    return 0;
  }
}

std::int32_t DateTimeToFileDate(std::int64_t UnixSeconds) {
  tm Lt{};
  if (!LocalTimeInDosRange(UnixSeconds, Lt))
    return -1;
  const int Year = Lt.tm_year + 1900;
  const int Sec = Lt.tm_sec > 59 ? 59 : Lt.tm_sec; // a leap second stays in its minute
  const std::uint32_t Packed = (static_cast<std::uint32_t>(Year - 1980) << 25) |
                               (static_cast<std::uint32_t>(Lt.tm_mon + 1) << 21) |
                               (static_cast<std::uint32_t>(Lt.tm_mday) << 16) |
                               (static_cast<std::uint32_t>(Lt.tm_hour) << 11) |
                               (static_cast<std::uint32_t>(Lt.tm_min) << 5) |
                               static_cast<std::uint32_t>(Sec / 2);
  return static_cast<std::int32_t>(Packed);
}

std::int64_t uutility_platform::LocalToUnixSeconds(int Year, int Month, int Day, int Hour,
                                                   int Minute, int Second) {
  tm Lt{};
  Lt.tm_year = Year - 1900;
  Lt.tm_mon = Month - 1;
  Lt.tm_mday = Day;
  Lt.tm_hour = Hour;
  Lt.tm_min = Minute;
  Lt.tm_sec = Second;
  Lt.tm_isdst = -1;
  const time_t T = ::mktime(&Lt);
  if (T == static_cast<time_t>(-1))
    return -1;
  return static_cast<std::int64_t>(T);
}

std::int64_t CaptureFileTime(std::int64_t UnixSeconds) {
  tm Lt{};
  if (!LocalTimeInDosRange(UnixSeconds, Lt))
    return -1;
  // The DOS form keeps the even second of the local time. Cut from the instant itself rather
  // than taken back through a local date-time, which in the hour repeated when clocks go back
  // names two instants, of which mktime may pick the other.
  return UnixSeconds - Lt.tm_sec % 2;
}

bool CopyFileDate(const std::string& Source, const std::string& Dest) {
  try {
    std::int32_t T = -1;
    std::int64_t UnixSeconds = -1;
    std::error_code Err;
    {
      TFileHandle Src;
      TFileInfo Info;
      if (!Src.OpenRead(Source, Err) || !Src.Stat(Info, Err))
        return false;
      T = DateTimeToFileDate(Info.LastWriteSeconds);
      UnixSeconds = CaptureFileTime(Info.LastWriteSeconds);
    }
    if (T == -1 || UnixSeconds == -1)
      return false;
    {
      // Opened for writing, as the time is set on the file the conversion just wrote; a
      // read-only Dest refuses, as it would on any system that honours the attribute.
      TFileHandle Dst;
      if (!Dst.OpenWrite(Dest, Err) || !Dst.SetLastWriteTime(UnixSeconds, Err))
        return false;
    }
    return FileDateOf(Dest) == T;
  } catch (...) {
    return false;
  }
}
