// The 64-bit size of an open file, from fstat.

#include "uFileSizeEx.h"

#include <sys/stat.h>

bool GetFileSizeEx(TOsHandle Handle, std::int64_t& Size) {
  struct stat St {};
  if (::fstat(static_cast<int>(Handle), &St) != 0)
    return false;
  Size = static_cast<std::int64_t>(St.st_size);
  return true;
}
