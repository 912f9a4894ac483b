#pragma once
// The few operating-system steps that the platform-free routines of uUtility.cpp need. Private
// to the utility library: callers outside util/ use uUtility.h.

#include <string>

namespace uutility_platform {

// Makes the one folder D (its parent must exist); true when the folder was made.
bool CreateDir(const std::string& D);

} // namespace uutility_platform
