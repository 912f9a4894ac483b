#pragma once
// Windows file times (100-nanosecond ticks since 1601, UTC) to and from whole seconds since
// 1970. Private to the utility library, Windows only.

#include <cstdint>

#include <windows.h>

namespace ufiletime {

inline constexpr std::int64_t UnixEpochAsFileTime = 116444736000000000LL; // 100 ns since 1601
inline constexpr std::int64_t FileTimeTicksPerSecond = 10000000;

// Whole seconds since 1970 of a file time, rounded down (also before 1970).
inline std::int64_t UnixSecondsOf(const FILETIME& Ft) {
  const auto Ticks = static_cast<std::int64_t>(
                         (static_cast<std::uint64_t>(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime) -
                     UnixEpochAsFileTime;
  std::int64_t Seconds = Ticks / FileTimeTicksPerSecond;
  if (Ticks % FileTimeTicksPerSecond < 0)
    --Seconds;
  return Seconds;
}

// The file time of UnixSeconds seconds since 1970.
inline FILETIME FileTimeOf(std::int64_t UnixSeconds) {
  const auto Ticks =
      static_cast<std::uint64_t>(UnixSeconds * FileTimeTicksPerSecond + UnixEpochAsFileTime);
  FILETIME Ft{};
  Ft.dwLowDateTime = static_cast<DWORD>(Ticks & 0xFFFFFFFFu);
  Ft.dwHighDateTime = static_cast<DWORD>(Ticks >> 32);
  return Ft;
}

} // namespace ufiletime
