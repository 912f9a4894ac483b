#pragma once
// Where the program may keep its per-user files.

#include <string>

// The two folders the program may ask for. On Windows they are the shell's folders of these
// numbers: the user's local (not roaming) application data and the one all users share. On
// Linux the per-user one is $XDG_CONFIG_HOME (when absolute) or $HOME/.config, the shared one the
// first absolute entry of $XDG_CONFIG_DIRS or /etc/xdg. The Windows headers define the same
// names as macros of the same values; where they came first, theirs stand.
#ifndef CSIDL_LOCAL_APPDATA
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
#endif

// Selects the shared folder over the per-user one; false for the program's whole run.
extern const bool UseCommonAppData;

// The folder's path ending in one separator ('\' on Windows, '/' on Linux), or empty text when it
// cannot be resolved.
std::string GetSpecialFolder(int Csidl);
std::string GetAppDataFolderFor(bool Common);
std::string GetAppDataFolder();
