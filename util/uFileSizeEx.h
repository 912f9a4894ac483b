#pragma once
// The system call that gives the 64-bit size of an open file.

#include <cstdint>

// Size of the file open as descriptor Fd; false when the system cannot tell.
bool GetFileSizeEx(int Fd, std::int64_t& Size);
