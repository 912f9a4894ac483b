// Tovrast on Windows: shows an HCN file's header and writes its raw stream into a capture file.

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "uCommandLine.h"
#include "uConsole.h"
#include "uHandOver.h"
#include "uTovrastWindows.h"

namespace {

// What the program says before it ends. Its texts go to a console or a file where it has one; a
// GUI program started from Explorer has none, nor has one whose console has no window, so the
// text shows in a message box then, each paragraph one line that the box wraps to its width. A
// usage error always shows in a message box, as well as on standard error: a user who started
// the window program expects to see why no window came. Its hint "Try 'tovrast --help'" holds
// without a console too, as --help then shows in a box.
int Finish(const TProgramExit& Exit) {
  if (!Exit.Out.empty() && !WriteStdText(TStdStream::Output, Exit.Out))
    MessageBoxW(nullptr, WidenUtf8(Exit.Box).c_str(), WidenUtf8(FormTitle).c_str(),
                MB_OK | MB_ICONINFORMATION);
  if (!Exit.Err.empty()) {
    (void)WriteStdText(TStdStream::Error, Exit.Err);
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

} // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int ShowCommand) {
  const std::vector<std::string> Args = Arguments();
  std::vector<std::string> Files;
  std::optional<TProgramExit> Exit = WindowEarlyOptions(Args);
  if (!Exit)
    Exit = WindowFileArguments(Args, Files);
  if (Exit)
    return Finish(*Exit);

  INITCOMMONCONTROLSEX Controls{sizeof(Controls),
                                ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&Controls);

  try {
    // The FILEs go to the window already running for this user when there is one (uHandOver);
    // this program then ends. Without FILEs it opens a window of its own, as always, taking the
    // place of the window that later starts hand their files to when it is free.
    THandOver HandOver;
    std::vector<std::string> Given;
    if (Files.empty()) {
      HandOver.Claim();
    } else {
      Given = HandOver.Give(AbsoluteFileArguments(Files));
      if (Given.empty())
        return 0;
    }
    TForm1 Window(Instance);
    Form1 = &Window;
    Window.Show(ShowCommand);
    if (HandOver.Claimed()) {
      Window.TakeHandOvers(HandOver.Mark());
      // Its own FILEs form one group with those of the starts that come right after it.
      Window.GatherFiles(Given);
    } else {
      Window.OpenGivenFiles(Given);
    }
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
