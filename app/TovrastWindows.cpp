// Tovrast on Windows: shows an HCN file's header and writes its raw stream into a capture file.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "uTovrastWindows.h"
#include "version.h"

namespace {

constexpr const char* ProgramName = "tovrast";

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

void Tell(DWORD Which, const std::string& Text) {
  if (!WriteText(Which, Text))
    MessageBoxW(nullptr, WidenUtf8(Text).c_str(), L"Tovrast",
                MB_OK | (Which == STD_ERROR_HANDLE ? MB_ICONERROR : MB_ICONINFORMATION));
}

int UsageError(const std::string& Message) {
  Tell(STD_ERROR_HANDLE, std::string(ProgramName) + ": " + Message + "\nTry '" + ProgramName +
                             " --help' for more information.\n");
  return 2;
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

// --help and --version end the program at once; any other option, or a second FILE, is a usage
// error. Sets File when one is given; returns an exit status when the program is to end.
std::optional<int> ParseArguments(const std::vector<std::string>& Args,
                                  std::optional<std::string>& File) {
  for (const std::string& Arg : Args) {
    if (Arg == "--")
      break;
    if (Arg == "--help") {
      Tell(STD_OUTPUT_HANDLE, WindowUsageText);
      return 0;
    }
    if (Arg == "--version") {
      Tell(STD_OUTPUT_HANDLE,
           std::string(ProgramName) + " " + TOVRAST_VERSION + "\n" + TOVRAST_LICENSE_LINES);
      return 0;
    }
  }
  if (const std::string Error = TakeFileArgument(Args, File); !Error.empty())
    return UsageError(Error);
  return std::nullopt;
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
  std::optional<std::string> File;
  if (const std::optional<int> Status = ParseArguments(Arguments(), File))
    return *Status;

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
    MessageBoxW(nullptr, WidenUtf8(E.what()).c_str(), L"Tovrast", MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}
