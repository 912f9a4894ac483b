// The Win32 window's status line: its text fitted to the bar, its context menu with Copy and
// Check stream, and the clipboard and menu helpers the batch list's menu uses too.

#include "uTovrastWindows.h"

#include <commctrl.h>

#include <cstring>
#include <string>

#include "uDrawing.h"
#include "uViewParts.h"

void TForm1::RepaintStatus() {
  Whole_ = Logic.StatusText();
  ShowStatusText();
}

void TForm1::ShowStatusText() {
  if (!StatusBar)
    return;
  RECT Client;
  GetClientRect(StatusBar, &Client);
  const int Room =
      StatusTextRoom(Client.right, GetSystemMetrics(SM_CXVSCROLL), static_cast<int>(Dpi_)).Width;
  ShownText_ = FitInFont(StatusBar, StatusFont_, Whole_, Room, FitStatusText);
  SendMessageW(StatusBar, SB_SETTEXTW, SB_SIMPLEID,
               reinterpret_cast<LPARAM>(WidenUtf8(ShownText_).c_str()));
}

// Where a context menu goes: at the mouse, or from the keyboard (At is -1) at the control.
POINT MenuPoint(HWND Control, LPARAM At) {
  POINT P{static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
  if (At == -1) {
    RECT R;
    GetWindowRect(Control, &R);
    P = {R.left, R.top};
  }
  return P;
}

void AppendItem(HMENU Menu, int Command, const char* Caption, bool Enabled) {
  AppendMenuW(Menu, MF_STRING | (Enabled ? 0 : MF_GRAYED), static_cast<UINT_PTR>(Command),
              WidenUtf8(Caption).c_str());
}

void TForm1::StatusMenu(LPARAM At) {
  HMENU Menu = CreatePopupMenu();
  if (!Menu)
    return;
  AppendItem(Menu, IdCopyStatus, CopyCaption, StatusCopyEnabled(Whole_));
  AppendItem(Menu, IdCheckStream, CheckStreamCaption, true);
  const POINT P = MenuPoint(StatusBar, At);
  TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, P.x, P.y, 0, Handle, nullptr);
  DestroyMenu(Menu);
}

void PutTextOnClipboard(HWND Owner, const std::string& Utf8) {
  const std::wstring Text = WidenUtf8(Utf8);
  if (!OpenClipboard(Owner))
    return;
  EmptyClipboard();
  const std::size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
    void* To = GlobalLock(Memory);
    if (To) {
      std::memcpy(To, Text.c_str(), Bytes);
      GlobalUnlock(Memory);
    }
    // The clipboard owns the memory once it has taken it.
    if (!To || !SetClipboardData(CF_UNICODETEXT, Memory))
      GlobalFree(Memory);
  }
  CloseClipboard();
}

void TForm1::CopyStatusText() {
  PutTextOnClipboard(Handle, Whole_);
}

void TForm1::StatusSet(const std::string& S) {
  if (StatusChanged)
    StatusChanged(S);
}
