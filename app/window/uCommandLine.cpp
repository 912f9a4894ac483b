#include "uCommandLine.h"

#include "Version.h"
#include "uUtility.h"

const char* const WindowProgramName = "tovrast";

const char* const WindowUsageText =
    "Usage: tovrast [OPTION]... [FILE]...\n"
    "Shows the Tovrast window, which converts a CHC HCN file into a Trimble streamed data\n"
    "capture file (\".cap\") beside it. With FILE, the window starts with FILE chosen and its\n"
    "header shown, as after \"1. Select Input\". With several FILEs, or a folder (its HCN\n"
    "files), they are queued, and \"2. Convert\" converts them in order.\n"
    "\n"
    "Options:\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n";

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
              " --help' for more information.\n"};
}

} // namespace

std::optional<TProgramExit> WindowEarlyOptions(const std::vector<std::string>& Args) {
  for (const std::string& Arg : Args) {
    if (Arg == "--")
      break;
    if (Arg == "--help")
      return TProgramExit{0, WindowUsageText, {}};
    if (Arg == "--version")
      return TProgramExit{0,
                          std::string(WindowProgramName) + " " + TOVRAST_VERSION + "\n" +
                              TOVRAST_LICENSE_LINES,
                          {}};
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
