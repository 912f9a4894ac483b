#pragma once
// The build text of the window caption.

#include <string>

// "Build " + the part of FileVersion after its last '.'; worked out once and cached.
std::string GetBuildText();
// Forgets the cached build number, so that the next GetBuildText works it out again.
void ResetBuildText();
