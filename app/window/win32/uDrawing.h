#pragma once
// The Win32 view's drawing helpers (uDrawing.cpp): the DPI functions of Windows 10 1607 and
// later where the system has them, fonts, text measures and fitting, and the batch list's marks.

#include <windows.h>

#include <string>

#include "uLayout.h"

// The DPI functions of Windows 10 1607 and later, looked up at run time so that the program
// still starts on the older systems its manifest names; null where the system lacks them.
struct TDpiFunctions {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  TGetDpiForWindow GetDpiForWindow = nullptr;
  TAdjustWindowRectExForDpi AdjustWindowRectExForDpi = nullptr;
  TSystemParametersInfoForDpi SystemParametersInfoForDpi = nullptr;

  TDpiFunctions();
};

const TDpiFunctions& Dpi();
// The screen's DPI, for systems without per-window DPI.
UINT ScreenDpi();
UINT WindowDpi(HWND Window);
HFONT MakeFont(int CharHeight, const wchar_t* Face, BYTE Pitch);
// The system's status-bar font at ForDpi.
HFONT MakeStatusFont(UINT ForDpi);
SIZE TextExtent(HWND Window, HFONT Font, const std::wstring& Text);
int TextHeight(HWND Window, HFONT Font);
// How tall Text is when wrapped into Width, as a static control wraps it.
int WrappedHeight(HWND Window, HFONT Font, const std::wstring& Text, int Width);
// Text shortened by Fit to Room pixels in a control's font.
using TFit = std::string (*)(const std::string& Text, const TTextWidth& Width, int Room);
std::string FitInFont(HWND Control, HFONT Font, const std::string& Text, int Room, TFit Fit);
// A mark of the batch list, Side pixels square, drawn from its shape on Mask, the colour the
// image list leaves transparent.
HBITMAP DrawMark(const TMarkShape& Shape, int Side, COLORREF Mask);
