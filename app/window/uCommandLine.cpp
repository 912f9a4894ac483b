#include "uCommandLine.h"

#include "Version.h"
#include "uUtility.h"

const char* const WindowProgramName = "tovrast";

namespace {

// What the window program does, one paragraph.
const char* const UsageDescription =
    "Shows the Tovrast window, which converts a CHC HCN file into a Trimble streamed data "
    "capture file (\".cap\") beside it. With FILE, the window starts with FILE chosen and its "
    "header shown, as after \"1. Select Input\". With several FILEs, or a folder (its HCN "
    "files), they are queued, and \"2. Convert\" converts them in order.";

// --help's text as it is written: each line a paragraph, wrapped for a terminal; a line that
// starts with a space (an option) or is empty is kept as it is.
const char* const UsageParagraphs[] = {
    "Usage: tovrast [OPTION]... [FILE]...",
    UsageDescription,
    "",
    "Options:",
    "      --help     show this text and exit",
    "      --version  show the version and exit",
};

// Paragraph in lines of at most Columns characters, broken at spaces (a word longer than that
// on a line of its own), each line ended by a newline.
std::string Wrapped(const std::string& Paragraph, std::size_t Columns) {
  if (Paragraph.empty() || Paragraph.front() == ' ')
    return Paragraph + "\n";
  std::string Out, Line;
  std::size_t At = 0;
  while (At < Paragraph.size()) {
    const std::size_t Space = Paragraph.find(' ', At);
    const std::size_t End = Space == std::string::npos ? Paragraph.size() : Space;
    const std::string Word = Paragraph.substr(At, End - At);
    if (!Line.empty() && Line.size() + 1 + Word.size() > Columns) {
      Out += Line + "\n";
      Line.clear();
    }
    Line += (Line.empty() ? "" : " ") + Word;
    At = End + 1;
  }
  return Out + Line + "\n";
}

} // namespace

TProgramText WindowUsageText() {
  TProgramText Text;
  for (const char* Paragraph : UsageParagraphs) {
    Text.Terminal += Wrapped(Paragraph, TerminalColumns);
    Text.Box += std::string(Paragraph) + "\n";
  }
  return Text;
}

std::string TakeFileArguments(const std::vector<std::string>& Args,
                              std::vector<std::string>& Files) {
  bool OptionsEnded = false;
  for (const std::string& Arg : Args) {
    if (!OptionsEnded && Arg == "--") {
      OptionsEnded = true;
      continue;
    }
    if (!OptionsEnded && Arg.size() > 1 && Arg[0] == '-')
      return "unknown option '" + Arg + "'";
    Files.push_back(Arg);
  }
  return {};
}

namespace {

TProgramExit UsageExit(const std::string& Message) {
  return {2,
          {},
          std::string(WindowProgramName) + ": " + Message + "\nTry '" + WindowProgramName +
              " --help' for more information.\n",
          {}};
}

} // namespace

std::optional<TProgramExit> WindowEarlyOptions(const std::vector<std::string>& Args) {
  for (const std::string& Arg : Args) {
    if (Arg == "--")
      break;
    if (Arg == "--help") {
      const TProgramText Usage = WindowUsageText();
      return TProgramExit{0, Usage.Terminal, {}, Usage.Box};
    }
    if (Arg == "--version") {
      // A sentence a line already, each short.
      const std::string Version =
          std::string(WindowProgramName) + " " + TOVRAST_VERSION + "\n" + TOVRAST_LICENSE_LINES;
      return TProgramExit{0, Version, {}, Version};
    }
    if (Arg.starts_with("--"))
      return UsageExit("unknown option '" + Arg + "'");
  }
  return std::nullopt;
}

std::optional<TProgramExit> WindowFileArguments(const std::vector<std::string>& Args,
                                                std::vector<std::string>& Files) {
  if (const std::string Error = TakeFileArguments(Args, Files); !Error.empty())
    return UsageExit(Error);
  return std::nullopt;
}

std::vector<std::string> AbsoluteFileArguments(const std::vector<std::string>& Files) {
  std::vector<std::string> Full;
  Full.reserve(Files.size());
  for (const std::string& File : Files)
    Full.push_back(AbsoluteFileName(File));
  return Full;
}
