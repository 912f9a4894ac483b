// Tovrast on Windows: shows an HCN file's header and writes its raw stream into a capture file.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "uTovrastWindows.h"

namespace {

bool WriteText(DWORD Which, const std::string& Text) {
  HANDLE Stream = GetStdHandle(Which);
  if (Stream == nullptr || Stream == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
      return false;
    Stream = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    if (Stream == INVALID_HANDLE_VALUE)
      return false;
  }
  DWORD Mode = 0;
  if (GetConsoleMode(Stream, &Mode)) {
    const std::wstring Wide = WidenUtf8(Text);
    DWORD Done = 0;
    return WriteConsoleW(Stream, Wide.c_str(), static_cast<DWORD>(Wide.size()), &Done, nullptr) &&
           Done == Wide.size();
  }
  DWORD Done = 0;
  return WriteFile(Stream, Text.data(), static_cast<DWORD>(Text.size()), &Done, nullptr) &&
         Done == Text.size();
}

// What the program says before it ends. Its texts go to a console where it has one; a GUI
// program started from Explorer has none, so the text shows in a message box then. A usage
// error always shows in a message box, as well as on standard error: a user who started the
// window program expects to see why no window came.
int Finish(const TProgramExit& Exit) {
  if (!Exit.Out.empty() && !WriteText(STD_OUTPUT_HANDLE, Exit.Out))
    MessageBoxW(nullptr, WidenUtf8(Exit.Out).c_str(), WidenUtf8(FormTitle).c_str(),
                MB_OK | MB_ICONINFORMATION);
  if (!Exit.Err.empty()) {
    (void)WriteText(STD_ERROR_HANDLE, Exit.Err);
    MessageBoxW(nullptr, WidenUtf8(Exit.Err).c_str(), WidenUtf8(FormTitle).c_str(),
                MB_OK | MB_ICONERROR);
  }
  return Exit.Status;
}

// The arguments after the program's name, as UTF-8.
std::vector<std::string> Arguments() {
  std::vector<std::string> Args;
  int Count = 0;
  LPWSTR* Wide = CommandLineToArgvW(GetCommandLineW(), &Count);
  if (!Wide)
    return Args;
  for (int I = 1; I < Count; ++I)
    Args.push_back(NarrowUtf16(Wide[I]));
  LocalFree(Wide);
  return Args;
}

// FILE as a full path, so that the box, and the name stored at the end, do not depend on the
// folder the program was started in.
std::string FullPath(const std::string& File) {
  const std::wstring Wide = WidenUtf8(File);
  const DWORD Size = GetFullPathNameW(Wide.c_str(), 0, nullptr, nullptr);
  if (Size == 0)
    return File;
  std::wstring Full(Size, L'\0');
  const DWORD Got = GetFullPathNameW(Wide.c_str(), Size, Full.data(), nullptr);
  if (Got == 0 || Got >= Size)
    return File;
  Full.resize(Got);
  return NarrowUtf16(Full);
}

} // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int ShowCommand) {
  const std::vector<std::string> Args = Arguments();
  std::optional<std::string> File;
  std::optional<TProgramExit> Exit = WindowEarlyOptions(Args);
  if (!Exit)
    Exit = WindowFileArgument(Args, File);
  if (Exit)
    return Finish(*Exit);

  INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Controls);

  try {
    TForm1 Window(Instance);
    Form1 = &Window;
    Window.Show(ShowCommand);
    // After the show, which restores the stored name: FILE takes its place.
    if (File)
      Window.OpenGivenFile(FullPath(*File));
    MSG Msg;
    while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
      // Tab, Return and the arrow keys move between the controls, as in a dialog.
      if (Window.Handle && IsDialogMessageW(Window.Handle, &Msg))
        continue;
      TranslateMessage(&Msg);
      DispatchMessageW(&Msg);
    }
  } catch (const std::exception& E) {
    MessageBoxW(nullptr, WidenUtf8(E.what()).c_str(), WidenUtf8(FormTitle).c_str(),
                MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
