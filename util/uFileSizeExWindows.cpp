// The 64-bit size of an open file on Windows.

#include "uFileSizeEx.h"

#include <windows.h>

bool GetFileSizeEx(TOsHandle Handle, std::int64_t& Size) {
  LARGE_INTEGER Value{};
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is the system's own value.
  if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(Handle), &Value))
    return false;
  Size = Value.QuadPart;
  return true;
}
