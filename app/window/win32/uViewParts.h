#pragma once
// What the files of the Win32 view share beside TForm1 itself: the window's own message, the
// batch list's columns and key handling, and the helpers of the context menus and the clipboard.

#include <windows.h>

#include <string>

// Posted to show an error FormShow caught, once the window is visible.
constexpr UINT WM_SHOWPENDINGERROR = WM_APP + 1;

// The columns of the batch list.
enum : int { NameColumn, SizeColumn, StateColumn, StreamColumn };

// The batch list copies its rows with Ctrl+C, as lists that hold text do, and removes them with
// Delete. The mouse's moves tell the window which cell its tooltip is for.
LRESULT CALLBACK QueueSubclass(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT_PTR,
                               DWORD_PTR Form);

// Where a context menu goes: at the mouse, or from the keyboard (At is -1) at the control.
POINT MenuPoint(HWND Control, LPARAM At);
void AppendItem(HMENU Menu, int Command, const char* Caption, bool Enabled);
// Puts the text on the clipboard, as UTF-16, for the window Owner.
void PutTextOnClipboard(HWND Owner, const std::string& Utf8);
