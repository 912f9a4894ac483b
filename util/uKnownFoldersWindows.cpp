// The per-user and shared folders on Windows. Skeleton: to be completed.

#include "uKnownFolders.h"

const bool UseCommonAppData = false;

std::string GetSpecialFolder(int /*Csidl*/) {
  return {};
}

std::string GetAppDataFolderFor(bool Common) {
  return GetSpecialFolder(Common ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA);
}

std::string GetAppDataFolder() {
  return GetAppDataFolderFor(UseCommonAppData);
}
