// The operating-system half of uUtility for Linux and other POSIX systems: locale separators,
// clock, path resolution, file-system checks, folder creation, file size and file times.

#include "uFileSizeEx.h"
#include "uFileStream.h"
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
  const auto b0 = static_cast<unsigned char>(Text[0]);
  std::size_t len = b0 < 0x80             ? 1
                    : (b0 & 0xE0) == 0xC0 ? 2
                    : (b0 & 0xF0) == 0xE0 ? 3
                    : (b0 & 0xF8) == 0xF0 ? 4
                                          : 0;
  if (len == 0)
    return Fallback;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(Text[k]) & 0xC0) != 0x80)
      return Fallback;
  return std::string(Text, len);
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
  struct stat st {};
  return ::stat(P.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The local date-time of an instant, when the DOS form can hold it (1980 to 2107).
bool LocalTimeInDosRange(std::int64_t UnixSeconds, tm& Local) {
  const auto t = static_cast<time_t>(UnixSeconds);
  if (!::localtime_r(&t, &Local))
    return false;
  const int year = Local.tm_year + 1900;
  return year >= 1980 && year <= 2107;
}

} // namespace

TFormatSettings FormatSettingsFromLocale() {
  TFormatSettings result;
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (!loc)
    loc = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  if (!loc)
    return result;
  result.ThousandSeparator = FirstCharOr(::nl_langinfo_l(THOUSEP, loc), ",");
  result.DecimalSeparator = FirstCharOr(::nl_langinfo_l(RADIXCHAR, loc), ".");
  ::freelocale(loc);
  return result;
}

std::string ExpandFileName(const std::string& S) {
  if (S.empty())
    return std::string();
  std::string full;
  if (S.front() == PathDelim) {
    full = S;
  } else {
    std::error_code err;
    const std::filesystem::path current = std::filesystem::current_path(err);
    if (err)
      return std::string(); // no current folder (it was removed): nothing to resolve against
    full = current.string() + PathDelim + S;
  }

  // Fold "." and ".." and repeated '/' textually, as the path reads, without following links.
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < full.size()) {
    const auto j = std::min(full.find(PathDelim, i), full.size());
    const std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts)
    out += PathDelim + p;
  if (out.empty())
    return std::string(1, PathDelim);
  if (S.back() == PathDelim)
    out += PathDelim;
  return out;
}

std::string ExecutablePath() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0)
      return std::string();
    if (static_cast<std::size_t>(n) < buf.size())
      return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

bool GetVolumeLabelOf(const std::string& Path, std::string& Label) {
  Label.clear(); // Linux keeps no volume name that a path could report
  try {
    // The path as given, for the kernel to resolve: folding it as text would answer for
    // another folder when a step is a link followed by "..", and a full path made from the
    // current folder fails once that is deeper than the kernel takes in one path.
    std::string p = Path;
    if (p.empty())
      return false;
    // Walk up to the nearest folder that exists. Only a missing step lets the walk go on: a
    // mount that does not answer (EIO, ENOTCONN, ESTALE...) must not be answered for by the
    // file system it is mounted on.
    for (;;) {
      struct stat st {};
      if (::stat(p.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
          struct statvfs vfs {};
          return ::statvfs(p.c_str(), &vfs) == 0;
        }
      } else if (errno != ENOENT && errno != ENOTDIR) {
        return false;
      }
      if (p == std::string(1, PathDelim) || p == ".")
        return false;
      while (p.size() > 1 && p.back() == PathDelim)
        p.pop_back();
      // A relative name without a folder part lies in the current folder.
      std::string parent = ExtractFilePath(p);
      p = parent.empty() ? std::string(".") : std::move(parent);
    }
  } catch (...) {
    return false;
  }
}

bool SafeFileExists(const std::string& Path) {
  try {
    if (Path.empty() || !DriveIsReady(Path))
      return false;
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    TFileHandle f;
    std::error_code err;
    if (!f.OpenRead(Name, err))
      return 0;
    std::int64_t size = 0;
    if (!GetFileSizeEx(f.Handle(), size))
      size = 1;
    return size;
  } catch (...) {
    return 0;
  }
}

std::int32_t DateTimeToFileDate(std::int64_t UnixSeconds) {
  tm lt{};
  if (!LocalTimeInDosRange(UnixSeconds, lt))
    return -1;
  const int year = lt.tm_year + 1900;
  const int sec = lt.tm_sec > 59 ? 59 : lt.tm_sec; // a leap second stays in its minute
  const std::uint32_t packed = (static_cast<std::uint32_t>(year - 1980) << 25) |
                               (static_cast<std::uint32_t>(lt.tm_mon + 1) << 21) |
                               (static_cast<std::uint32_t>(lt.tm_mday) << 16) |
                               (static_cast<std::uint32_t>(lt.tm_hour) << 11) |
                               (static_cast<std::uint32_t>(lt.tm_min) << 5) |
                               static_cast<std::uint32_t>(sec / 2);
  return static_cast<std::int32_t>(packed);
}

std::int64_t FileDateToDateTime(std::int32_t FileDate) {
  const auto packed = static_cast<std::uint32_t>(FileDate);
  const int year = static_cast<int>(packed >> 25) + 1980;
  const int month = static_cast<int>((packed >> 21) & 0x0F);
  const int day = static_cast<int>((packed >> 16) & 0x1F);
  const int hour = static_cast<int>((packed >> 11) & 0x1F);
  const int minute = static_cast<int>((packed >> 5) & 0x3F);
  const int sec2 = static_cast<int>(packed & 0x1F);
  static const int daysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > daysIn[month - 1] || hour > 23 || minute > 59 ||
      sec2 > 29)
    return -1;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap)
    return -1;
  tm lt{};
  lt.tm_year = year - 1900;
  lt.tm_mon = month - 1;
  lt.tm_mday = day;
  lt.tm_hour = hour;
  lt.tm_min = minute;
  lt.tm_sec = sec2 * 2;
  lt.tm_isdst = -1;
  const time_t t = ::mktime(&lt);
  if (t == static_cast<time_t>(-1))
    return -1;
  return static_cast<std::int64_t>(t);
}

std::int64_t CaptureFileTime(std::int64_t UnixSeconds) {
  tm lt{};
  if (!LocalTimeInDosRange(UnixSeconds, lt))
    return -1;
  // The DOS form keeps the even second of the local time. Cut from the instant itself rather
  // than taken back through a local date-time, which in the hour repeated when clocks go back
  // names two instants, of which mktime may pick the other.
  return UnixSeconds - lt.tm_sec % 2;
}

bool CopyFileDate(const std::string& Source, const std::string& Dest) {
  try {
    std::int32_t T = -1;
    std::int64_t unixSeconds = -1;
    std::error_code err;
    {
      TFileHandle src;
      TFileInfo info;
      if (!src.OpenRead(Source, err) || !src.Stat(info, err))
        return false;
      T = DateTimeToFileDate(info.LastWriteSeconds);
      unixSeconds = CaptureFileTime(info.LastWriteSeconds);
    }
    if (T == -1 || unixSeconds == -1)
      return false;
    {
      // Opened for writing, as the time is set on the file the conversion just wrote; a
      // read-only Dest refuses, as it would on any system that honours the attribute.
      TFileHandle dst;
      if (!dst.OpenWrite(Dest, err) || !dst.SetLastWriteTime(unixSeconds, err))
        return false;
    }
    return FileDateOf(Dest) == T;
  } catch (...) {
    return false;
  }
}
