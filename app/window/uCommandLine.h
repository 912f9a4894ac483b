#pragma once
// The window program's command line, the same on every platform: "--help", "--version" and any
// number of FILEs, which the window opens once it is shown.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The program's name, as its messages name it.
extern const char* const WindowProgramName;

// A text of the program in its two forms: for a terminal (or a file), its paragraphs wrapped
// into lines of at most TerminalColumns characters; for a message box, which wraps them to its
// own width, each paragraph one line. Lines of a list (the options) are the same in both.
struct TProgramText {
  std::string Terminal;
  std::string Box;
};
constexpr std::size_t TerminalColumns = 88;

// --help's text.
TProgramText WindowUsageText();

// What the program does before (or instead of) showing its window: the texts for standard output
// and standard error and the exit status. Box is Out as a message box shows it where there is no
// terminal to write it to.
struct TProgramExit {
  int Status = 0;
  std::string Out;
  std::string Err;
  std::string Box;
};

// --help, --version and an unknown "--" option, looked at before a toolkit sees the arguments
// (Qt's own options take a single '-'); nothing when the window is to show.
std::optional<TProgramExit> WindowEarlyOptions(const std::vector<std::string>& Args);

// The FILEs among Args (the arguments after the program's name, the toolkit's own options already
// taken out), in their order. Returns the usage error to report ("unknown option ..."), empty
// text when there is none.
std::string TakeFileArguments(const std::vector<std::string>& Args,
                              std::vector<std::string>& Files);
// The same, with the usage error as the program's exit.
std::optional<TProgramExit> WindowFileArguments(const std::vector<std::string>& Args,
                                                std::vector<std::string>& Files);

// The FILEs as full paths, taken against the folder the program was started in: the window keeps
// the names it opens, and a relative one would be read against whatever folder is current later.
std::vector<std::string> AbsoluteFileArguments(const std::vector<std::string>& Files);
