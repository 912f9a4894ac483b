// Tovrast: shows an HCN file's header and writes its raw stream into a capture file.

#include <QApplication>
#include <QIcon>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "uCommandLine.h"
#include "uLocalHandOver.h"
#include "uTovrast.h"

namespace {

// Writes what the program says before it ends: its text to standard output, a usage error to
// standard error. A failed write of the text (a full disk, a closed pipe) is an error; standard
// error that cannot be written leaves nowhere to tell of it.
int Finish(const TProgramExit& Exit) {
  if (!Exit.Err.empty())
    (void)std::fputs(Exit.Err.c_str(), stderr);
  if (Exit.Out.empty())
    return Exit.Status;
  const bool Ok = std::fwrite(Exit.Out.data(), 1, Exit.Out.size(), stdout) == Exit.Out.size() &&
                  std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (Ok)
    return Exit.Status;
  const int Error = errno;
  (void)std::fprintf(stderr, "%s: cannot write to standard output: %s\n", WindowProgramName,
                     std::strerror(Error));
  return 1;
}

std::string Environment(const char* Name) {
  return qEnvironmentVariable(Name).toStdString();
}

std::vector<std::string> Arguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

} // namespace

int main(int argc, char* argv[]) {
  // Before the application exists, so that --help and --version need no display.
  if (const std::optional<TProgramExit> Exit = WindowEarlyOptions(Arguments(argc, argv)))
    return Finish(*Exit);

  QApplication App(argc, argv);
  // The desktop entry's name, so that desktops match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tovrast.Tovrast"));
  std::vector<std::string> Files;
  // Qt has taken its own options out of argv.
  if (const std::optional<TProgramExit> Exit = WindowFileArguments(Arguments(argc, argv), Files))
    return Finish(*Exit);

  // The small sizes only: the window manager gets every size the icon has, and the large one
  // would cost start-up time for a picture no title bar shows. Desktops take the installed
  // icons.
  QIcon Icon;
  for (const int Size : {16, 32, 48})
    Icon.addFile(QStringLiteral(":/tovrast-%1.png").arg(Size), QSize(Size, Size));
  QApplication::setWindowIcon(Icon);

  // The FILEs go to the window already running for this user on this display when there is one
  // (uLocalHandOver); this program then ends. Without FILEs it opens a window of its own, taking
  // the place of the window that later starts hand their files to when it is free.
  TLocalHandOver HandOver(LocalHandOverDisplay(QGuiApplication::platformName().toStdString(),
                                               Environment("DISPLAY"),
                                               Environment("WAYLAND_DISPLAY")));
  std::vector<std::string> Given = Files;
  bool Absolute = false;
  try {
    Given = AbsoluteFileArguments(Files);
    Absolute = true;
  } catch (...) {
    // The window reports it when it takes its FILEs; nothing is handed over.
  }
  if (Files.empty()) {
    HandOver.Claim();
  } else if (Absolute) {
    Given = HandOver.Give(Given);
    if (Given.empty())
      return 0;
  }
  if (!HandOver.Refusal().empty())
    (void)std::fprintf(stderr, "%s: %s: %s\n", WindowProgramName,
                       Files.empty() ? "later starts cannot hand files to this window"
                                     : "files not handed to the running window",
                       HandOver.Refusal().c_str());

  {
    TForm1 Window;
    Form1 = &Window;
    Window.show();
    if (HandOver.Claimed()) {
      Window.TakeHandOvers(HandOver);
      // Its own FILEs form one group with those of the starts that come right after it.
      Window.GatherFiles(Given);
    } else {
      Window.OpenFileArguments(Given);
    }
    QApplication::exec();
    // The settings are saved here, after the event loop, whatever ended it.
    Window.FormDestroy();
  }
  return 0;
}
