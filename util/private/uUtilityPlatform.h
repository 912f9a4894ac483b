#pragma once
// The few operating-system steps that the platform-free routines of uUtility.cpp need. Private
// to the utility library: callers outside util/ use uUtility.h.

#include <cstdint>
#include <string>

namespace uutility_platform {

// Makes the one folder D (its parent must exist); true when the folder was made.
bool CreateDir(const std::string& D);

// The instant a valid local date-time names, in seconds since 1970 (UTC); -1 when the system
// cannot tell.
std::int64_t LocalToUnixSeconds(int Year, int Month, int Day, int Hour, int Minute, int Second);

} // namespace uutility_platform
