#pragma once
// The system call that gives the 64-bit size of an open file.

#include <cstdint>

#include "uFiles.h"

// Size of the file open as Handle (TFileHandle::Handle); false when the system cannot tell.
bool GetFileSizeEx(TOsHandle Handle, std::int64_t& Size);
