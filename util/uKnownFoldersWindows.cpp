// The per-user and shared application data folders, as the shell names them.

#include "uKnownFolders.h"

#include "uUtility.h"
#include "uWidePath.h"

#include <shlobj.h>

const bool UseCommonAppData = false;

std::string GetSpecialFolder(int Csidl) {
  try {
    // MAX_PATH characters and the NUL are all the call may write; the folder is not made when
    // it is missing (the settings code makes the folders it needs).
    wchar_t Path[MAX_PATH + 1] = {};
    if (!SHGetSpecialFolderPathW(nullptr, Path, Csidl, FALSE) || Path[0] == L'\0')
      return {};
    return AddTrailingBackslash(uwide::WideToUtf8(Path));
  } catch (...) {
    return {};
  }
}

std::string GetAppDataFolderFor(bool Common) {
  return GetSpecialFolder(Common ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA);
}

std::string GetAppDataFolder() {
  return GetAppDataFolderFor(UseCommonAppData);
}
