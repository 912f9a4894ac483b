#pragma once
// Where the program may keep its per-user files.

#include <string>

// The two folders the program may ask for. On Linux the per-user one is $XDG_CONFIG_HOME (when
// absolute) or $HOME/.config, the shared one the first absolute entry of $XDG_CONFIG_DIRS or
// /etc/xdg.
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

// Selects the shared folder over the per-user one; false for the program's whole run.
extern const bool UseCommonAppData;

// The folder's path ending in '/', or empty text when it cannot be resolved.
std::string GetSpecialFolder(int Csidl);
std::string GetAppDataFolderFor(bool Common);
std::string GetAppDataFolder();
