#pragma once
// The program's version: the version and licence texts that --version prints
// (TOVRAST_VERSION, TOVRAST_LICENSE_LINES, ...), which the build writes from the project version
// into VersionValues.h, and the build text of the window caption.

#include <string>

#include "VersionValues.h"

// "Build " + the part of FileVersion after its last '.'; worked out once and cached.
std::string GetBuildText();
// Forgets the cached build number, so that the next GetBuildText works it out again.
void ResetBuildText();
