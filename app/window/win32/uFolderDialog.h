#pragma once
// The system's folder chooser, in a unit of its own: the shell header it needs declares names
// (Folder among them) that would clash with the window's own.

#include <windows.h>

#include <string>

// Asks for a folder over Owner, titled Title and opened at Start (UTF-8); the chosen folder's
// full path, empty when cancelled.
std::string BrowseForFolder(HWND Owner, const std::string& Title, const std::string& Start);
