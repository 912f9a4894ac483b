// The command-line converter.

#include "ConvertCli.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Conversion.h"
#include "HeaderPreview.h"
#include "uFileStream.h"
#include "uUtility.h"
#include "version.h"

namespace {

constexpr const char* ProgramName = "tovrast-convert";
// The live progress line is rewritten at most this often.
constexpr std::int64_t LiveLineIntervalMs = 100;
// Carriage return to the line's start; the escape clears what an older, longer text left.
constexpr std::string_view ClearToEnd = "\x1b[K";

const char* const UsageText =
    "Usage: tovrast-convert [OPTION]... FILE...\n"
    "       tovrast-convert --header FILE\n"
    "Writes the raw data stream of each CHC HCN file FILE (everything after its 512-byte\n"
    "header) byte for byte into a capture file beside it, named like FILE with the extension\n"
    "\".cap\" and carrying FILE's last-write time.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR  write the capture files into DIR instead (made when missing)\n"
    "      --verbose         write every status text to standard error, one per line\n"
    "      --header FILE     write FILE's header text to standard output, exactly as it\n"
    "                        stands up to its first NUL byte, and convert nothing\n"
    "      --help            show this text and exit\n"
    "      --version         show the version and exit\n"
    "      --                end the options; every argument after it is a FILE\n"
    "\n"
    "Standard error shows each file's copy text and its final text (the completion or the\n"
    "error); on a terminal a progress line is kept up to date in between.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed, 2 for a usage error.\n";

// Writes one whole line in one piece, so that it reaches the descriptor in one write call.
void WriteLine(std::ostream& Err, std::string Text) {
  Text += '\n';
  Err.write(Text.data(), static_cast<std::streamsize>(Text.size()));
  Err.flush();
}

int UsageError(std::ostream& Err, const std::string& Message) {
  WriteLine(Err, std::string(ProgramName) + ": " + Message);
  WriteLine(Err, "Try '" + std::string(ProgramName) + " --help' for more information.");
  return 2;
}

// Turns a conversion's texts into the converter's output. The status texts (the copy text, the
// completion and the errors) are written as they come, one per line. The progress after each
// block is formed into text only when it is shown: every time with Verbose, otherwise only on a
// terminal as a live line, rewritten in place a few times a second and cleared before the next
// status text.
class TStatusWriter {
public:
  TStatusWriter(std::ostream& Err, bool Verbose, bool Live)
      : Err_(Err), Verbose_(Verbose), Live_(Live && !Verbose) {}

  void Status(const std::string& Text) {
    ClearLiveLine();
    WriteLine(Err_, Text);
  }

  void Progress(std::int64_t Written, std::int64_t Total) {
    if (Verbose_) {
      WriteLine(Err_, ProgressText(Written, Total));
      return;
    }
    if (!Live_)
      return;
    const std::int64_t NowMs = MonotonicMilliseconds();
    if (LiveShown_ && NowMs - LastLiveMs_ < LiveLineIntervalMs)
      return;
    LastLiveMs_ = NowMs;
    LiveShown_ = true;
    // Appended piece by piece: GCC 12 at -O3 wrongly reports an overlapping copy for
    // "\r" + text, which the warnings-as-errors Release build turns into a failure.
    std::string Line = "\r";
    Line += ProgressText(Written, Total);
    Line += ClearToEnd;
    Err_.write(Line.data(), static_cast<std::streamsize>(Line.size()));
    Err_.flush();
  }

  void ClearLiveLine() {
    if (!LiveShown_)
      return;
    LiveShown_ = false;
    std::string Clear = "\r";
    Clear += ClearToEnd;
    Err_.write(Clear.data(), static_cast<std::streamsize>(Clear.size()));
    Err_.flush();
  }

private:
  std::ostream& Err_;
  bool Verbose_;
  bool Live_;
  bool LiveShown_ = false;
  std::int64_t LastLiveMs_ = 0;
};

struct TOptions {
  bool Verbose = false;
  bool HaveOutputDir = false;
  std::string OutputDir;
  bool HaveHeader = false;
  std::string HeaderFile;
  std::vector<std::string> Files;
};

int ShowHeader(const std::string& Path, std::ostream& Out, std::ostream& Err) {
  try {
    const THeaderPreview Preview = ReadHeaderPreview(Path);
    if (!Preview.Ok) {
      WriteLine(Err, Preview.Text);
      return 1;
    }
    Out.write(Preview.Text.data(), static_cast<std::streamsize>(Preview.Text.size()));
    Out.flush();
    return 0;
  } catch (const EHeaderReadError& E) {
    WriteLine(Err, E.what());
    return 1;
  }
}

int Convert(const TOptions& Options, std::ostream& Err, bool ErrIsTerminal) {
  std::string OutputFolder;
  if (Options.HaveOutputDir)
    OutputFolder = AddTrailingBackslash(ExpandFileName(Options.OutputDir));

  TStatusWriter Writer(Err, Options.Verbose, ErrIsTerminal);
  const TStatusProc Stat = [&Writer](const std::string& Text) { Writer.Status(Text); };
  const TProgressProc Progress = [&Writer](std::int64_t Written, std::int64_t Total) {
    Writer.Progress(Written, Total);
  };
  int Status = 0;
  for (const std::string& Source : Options.Files) {
    std::string Dest = CaptureFileName(Source);
    if (Options.HaveOutputDir)
      Dest = OutputFolder + ExtractFileName(Dest);
    // An interrupt ends the conversion between two blocks, through the conversion's own error
    // path, so that no temporary file is left behind and an existing capture stays as it was.
    const TIdleProc StopWhenInterrupted = [&Dest] {
      if (InterruptSignal() != 0)
        throw std::runtime_error("Interrupted; '" + Dest + "' left as it was");
    };
    if (!XCopyFileWithProgress(Source, Dest, Stat, Progress, StopWhenInterrupted))
      Status = 1;
    Writer.ClearLiveLine();
    if (InterruptSignal() != 0)
      break;
  }
  return Status;
}

int Run(int argc, const char* const* argv, std::ostream& Out, std::ostream& Err,
        bool ErrIsTerminal) {
  TOptions Options;
  bool OptionsEnded = false;
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') {
      Options.Files.push_back(Arg);
      continue;
    }
    if (Arg == "--") {
      OptionsEnded = true;
    } else if (Arg == "--help" || Arg == "-h") {
      Out << UsageText;
      Out.flush();
      return 0;
    } else if (Arg == "--version") {
      Out << ProgramName << ' ' << TOVRAST_VERSION << '\n' << TOVRAST_LICENSE_LINES;
      Out.flush();
      return 0;
    } else if (Arg == "--verbose") {
      Options.Verbose = true;
    } else if (Arg == "-o" || Arg == "--output-dir" || Arg.starts_with("--output-dir=") ||
               Arg.starts_with("-o")) {
      std::string Value;
      if (Arg == "-o" || Arg == "--output-dir") {
        if (I + 1 >= argc)
          return UsageError(Err, "option '" + Arg + "' needs a folder");
        Value = argv[++I];
      } else {
        Value = Arg.substr(Arg[1] == 'o' ? 2 : std::string_view("--output-dir=").size());
      }
      if (Value.empty())
        return UsageError(Err, "option '" + Arg + "' needs a folder");
      Options.HaveOutputDir = true;
      Options.OutputDir = Value;
    } else if (Arg == "--header" || Arg.starts_with("--header=")) {
      std::string Value;
      if (Arg == "--header") {
        if (I + 1 >= argc)
          return UsageError(Err, "option '--header' needs a file");
        Value = argv[++I];
      } else {
        Value = Arg.substr(std::string_view("--header=").size());
      }
      if (Options.HaveHeader)
        return UsageError(Err, "option '--header' can be given only once");
      Options.HaveHeader = true;
      Options.HeaderFile = Value;
    } else {
      return UsageError(Err, "unknown option '" + Arg + "'");
    }
  }

  if (Options.HaveHeader) {
    if (!Options.Files.empty() || Options.HaveOutputDir)
      return UsageError(Err, "option '--header' takes one FILE and converts nothing");
    return ShowHeader(Options.HeaderFile, Out, Err);
  }
  if (Options.Files.empty())
    return UsageError(Err, "missing FILE");
  return Convert(Options, Err, ErrIsTerminal);
}

} // namespace

int RunConvertCli(int argc, const char* const* argv, std::ostream& Out, std::ostream& Err,
                  bool ErrIsTerminal) {
  try {
    return Run(argc, argv, Out, Err, ErrIsTerminal);
  } catch (const std::exception& E) {
    WriteLine(Err, std::string(ProgramName) + ": " + E.what());
    return 1;
  }
}
