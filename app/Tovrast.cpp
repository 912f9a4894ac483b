// Tovrast: shows an HCN file's header and writes its raw stream into a capture file.

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "uFormLogic.h"
#include "uTovrast.h"
#include "uUtility.h"
#include "version.h"

namespace {

constexpr const char* ProgramName = "tovrast";

// Standard error that cannot be written leaves nowhere to tell of it; its results are not used.
int UsageError(const std::string& Message) {
  (void)std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", ProgramName,
                     Message.c_str(), ProgramName);
  return 2;
}

// Writes a text to standard output; a failed write (a full disk, a closed pipe) is an error.
int PrintAndExit(const std::string& Text) {
  const bool Ok = std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() &&
                  std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (Ok)
    return 0;
  const int Error = errno;
  (void)std::fprintf(stderr, "%s: cannot write to standard output: %s\n", ProgramName,
                     std::strerror(Error));
  return 1;
}

// The program's own options all start with "--"; Qt's own (-platform, -style, ...) take a
// single '-'. They are looked at before the application exists, so that --help and --version
// need no display. Returns an exit status when the program is to end at once.
std::optional<int> EarlyOptions(int argc, const char* const* argv) {
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    if (Arg == "--")
      break;
    if (Arg == "--help")
      return PrintAndExit(WindowUsageText);
    if (Arg == "--version")
      return PrintAndExit(std::string(ProgramName) + " " + TOVRAST_VERSION + "\n" +
                          TOVRAST_LICENSE_LINES);
    if (Arg.starts_with("--"))
      return UsageError("unknown option '" + std::string(Arg) + "'");
  }
  return std::nullopt;
}

// FILE as a full path, so that the box, and the name stored at the end, do not depend on the
// folder the program was started in. Not folded: ".." after a link is for the kernel to walk.
std::string FullPath(const std::string& File) {
  if (File.empty() || File.front() == '/')
    return File;
  std::error_code Ec;
  const std::filesystem::path Cwd = std::filesystem::current_path(Ec);
  if (Ec)
    return File;
  return (Cwd / File).string();
}

} // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> Status = EarlyOptions(argc, argv))
    return *Status;

  QApplication App(argc, argv);
  // The desktop entry's name, so that desktops match the window to its entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tovrast.Tovrast"));
  std::optional<std::string> File;
  if (const std::string Error =
          TakeFileArgument(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), File);
      !Error.empty())
    return UsageError(Error);

  // The small sizes only: the window manager gets every size the icon has, and the large one
  // would cost start-up time for a picture no title bar shows. Desktops take the installed
  // icons.
  QIcon Icon;
  for (const int Size : {16, 32, 48})
    Icon.addFile(QStringLiteral(":/tovrast-%1.png").arg(Size), QSize(Size, Size));
  QApplication::setWindowIcon(Icon);

  {
    TForm1 Window;
    Form1 = &Window;
    Window.show();
    // After the show, which restores the stored name: FILE takes its place.
    if (File)
      Window.OpenGivenFile(FullPath(*File));
    QApplication::exec();
    // The settings are saved here, after the event loop, whatever ended it.
    Window.FormDestroy();
  }
  return 0;
}
