// A window with an edit box and a status bar, laid out in 96-DPI pixels and checked through
// messages as the window tests will check TForm1: rectangles from GetWindowRect, texts from
// WM_GETTEXT and SB_GETTEXT, the font actually chosen. Prints one line per check and exits with
// the number of failed checks.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

int Failures = 0;

void Check(bool Ok, const char* What, const std::wstring& Got) {
  std::printf("%s %s: %ls\n", Ok ? "ok  " : "FAIL", What, Got.c_str());
  if (!Ok)
    ++Failures;
}

LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_SIZE) {
    // The status bar keeps itself along the bottom when told the parent's size changed.
    SendMessageW(GetDlgItem(Window, 2), WM_SIZE, 0, 0);
    return 0;
  }
  return DefWindowProcW(Window, Message, W, L);
}

// Runs every message already waiting, as the window does between blocks of a conversion.
void RunPendingMessages() {
  MSG Message;
  while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Message);
    DispatchMessageW(&Message);
  }
}

std::wstring Text(HWND Window) {
  std::wstring Result(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
  Result.resize(static_cast<std::size_t>(
      SendMessageW(Window, WM_GETTEXT, Result.size(), reinterpret_cast<LPARAM>(Result.data()))));
  return Result;
}

// The rectangle of a child in its parent's client coordinates, from GetWindowRect.
std::wstring ChildRect(HWND Parent, HWND Child) {
  RECT R;
  GetWindowRect(Child, &R);
  MapWindowPoints(HWND_DESKTOP, Parent, reinterpret_cast<POINT*>(&R), 2);
  return std::to_wstring(R.left) + L"," + std::to_wstring(R.top) + L" " +
         std::to_wstring(R.right - R.left) + L"x" + std::to_wstring(R.bottom - R.top);
}

} // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int) {
  INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Controls);

  WNDCLASSEXW Class{};
  Class.cbSize = sizeof(Class);
  Class.lpfnWndProc = WindowProc;
  Class.hInstance = Instance;
  Class.hIcon = LoadIconW(Instance, L"MAINICON");
  Class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
  Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  Class.lpszClassName = L"TForm1";
  Check(RegisterClassExW(&Class) != 0, "class with MAINICON", Class.hIcon ? L"icon" : L"none");

  // Client area 635 x 546 at 96 DPI.
  RECT Frame{0, 0, 635, 546};
  AdjustWindowRectEx(&Frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  HWND Form = CreateWindowExW(0, L"TForm1", L"Tovrast", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, Frame.right - Frame.left, Frame.bottom - Frame.top,
                              nullptr, nullptr, Instance, nullptr);
  Check(Form != nullptr, "window", L"");
  if (Form == nullptr)
    return Failures;

  HFONT Tahoma =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  HWND Edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 8,
                              24, 529, 21, Form, reinterpret_cast<HMENU>(1), Instance, nullptr);
  SendMessageW(Edit, WM_SETFONT, reinterpret_cast<WPARAM>(Tahoma), TRUE);
  HWND Status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                                0, 0, 0, Form, reinterpret_cast<HMENU>(2), Instance, nullptr);
  ShowWindow(Form, SW_SHOWNORMAL);
  UpdateWindow(Form);
  RunPendingMessages();

  RECT Client;
  GetClientRect(Form, &Client);
  Check(Client.right == 635 && Client.bottom == 546, "client area",
        std::to_wstring(Client.right) + L"x" + std::to_wstring(Client.bottom));
  Check(ChildRect(Form, Edit) == L"8,24 529x21", "edit rectangle", ChildRect(Form, Edit));

  // Texts set and read back through messages only, as a test drives the window.
  const std::wstring Name = L"C:\\Logs\\Ünïcode 1.HCN";
  SendMessageW(Edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Name.c_str()));
  Check(Text(Edit) == Name, "edit text", Text(Edit));

  const std::wstring Said = L"Converted 1,000,000 bytes";
  SendMessageW(Status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Said.c_str()));
  RunPendingMessages();
  const auto Length = LOWORD(SendMessageW(Status, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring Read(static_cast<std::size_t>(Length) + 1, L'\0');
  SendMessageW(Status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(Read.data()));
  Read.resize(Length);
  Check(Read == Said, "status text", Read);

  RECT StatusRect;
  GetWindowRect(Status, &StatusRect);
  MapWindowPoints(HWND_DESKTOP, Form, reinterpret_cast<POINT*>(&StatusRect), 2);
  Check(StatusRect.bottom == 546 && StatusRect.left == 0 && StatusRect.right == 635,
        "status bar along the bottom", ChildRect(Form, Status));

  // The face the font mapper really chose: Tahoma only when fonts-wine's file is found.
  HDC Dc = GetDC(Edit);
  HGDIOBJ Old = SelectObject(Dc, Tahoma);
  wchar_t Face[LF_FACESIZE] = {};
  GetTextFaceW(Dc, LF_FACESIZE, Face);
  TEXTMETRICW Metrics{};
  GetTextMetricsW(Dc, &Metrics);
  SelectObject(Dc, Old);
  ReleaseDC(Edit, Dc);
  Check(std::wstring(Face) == L"Tahoma", "font face", Face);
  // Height -11: 11 pixels of character height, 8 points at 96 DPI.
  Check(Metrics.tmHeight - Metrics.tmInternalLeading == 11, "font character height",
        std::to_wstring(Metrics.tmHeight - Metrics.tmInternalLeading));

  DestroyWindow(Form);
  RunPendingMessages();
  DeleteObject(Tahoma);
  std::printf("%d failed\n", Failures);
  return Failures;
}
