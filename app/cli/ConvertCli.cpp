// The command-line converter.

#include "ConvertCli.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <getopt.h>

#include "Batch.h"
#include "Conversion.h"
#include "ConvertStep.h"
#include "HeaderPreview.h"
#include "Rinex.h"
#include "StreamCheck.h"
#include "StreamText.h"
#include "Version.h"
#include "uClock.h"
#include "uConsole.h"
#include "uFiles.h"
#include "uSignals.h"
#include "uUtility.h"

namespace {

constexpr const char* ProgramName = "tovrast-convert";
// The live progress line is rewritten at most this often.
constexpr std::chrono::milliseconds LiveLineInterval{100};
// Carriage return to the line's start; the escape clears what an older, longer text left.
constexpr std::string_view ClearToEnd = "\x1b[K";

const char* const UsageText =
    "Usage: tovrast-convert [OPTION]... FILE...\n"
    "       tovrast-convert --check [-r] FILE...\n"
    "       tovrast-convert --header FILE\n"
    "Writes the raw data stream of each CHC HCN file FILE (everything after its 512-byte\n"
    "header) byte for byte into a capture file beside it, named like FILE with the extension\n"
    "\".cap\" and carrying FILE's last-write time. A FILE that is a folder stands for the\n"
    "files named *.hcn (in any letter case) directly in it, in name order.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR  write the capture files into DIR instead (made when missing)\n"
    "  -r, --recursive       with a folder, also the files named *.hcn in its subfolders,\n"
    "                        each folder's before its subfolders'; links to folders inside\n"
    "                        it are not followed\n"
    "  -u, --update          skip a file whose capture file is up to date: as large as its\n"
    "                        data stream and carrying the time a conversion would give it\n"
    "      --rinex           after each capture written or up to date, write its RINEX\n"
    "                        observation and navigation files beside it (\".obs\", \".nav\")\n"
    "                        with RTKLIB's convbin, the marker named after FILE:\n"
    "                        code, phase, Doppler and signal strength\n"
    "      --rinex-version V RINEX version 3.04 (the default) or 2.11\n"
    "      --rinex-interval S\n"
    "                        keep one observation epoch every S seconds (convbin keeps\n"
    "                        those whose GPS time is a multiple of S)\n"
    "      --rinex-from \"YYYY/MM/DD HH:MM:SS\"\n"
    "      --rinex-to \"YYYY/MM/DD HH:MM:SS\"\n"
    "                        keep only the epochs from or to that GPS time\n"
    "  -j, --jobs N          with --rinex, run up to N convbins at once (default: the\n"
    "                        number of cores): a capture's RINEX files are written while\n"
    "                        the next captures are made; the RINEX lines still come in\n"
    "                        the order of the files, each when its convbin has ended\n"
    "      --rinex-names plain|standard\n"
    "                        plain (the default): named like the capture (\".obs\",\n"
    "                        \".nav\"); standard: named after the marker's first four\n"
    "                        characters and the first epoch, \"base1870.14o\" in 2.11,\n"
    "                        \"BASE00XXX_R_20141870837_33M_15S_GO.rnx\" in 3.04\n"
    "    the RINEX header's values, each only with --rinex (printable ASCII, no longer\n"
    "    than its field; '/' only in the marker's name and number):\n"
    "      --marker NAME     the marker's name, at most 60 characters (default: FILE's name\n"
    "                        without its extension)\n"
    "      --marker-number N the marker's number (a DOMES number), at most 20 characters\n"
    "      --observer NAME   who observed, at most 20 characters\n"
    "      --agency NAME     for whom, at most 40 characters\n"
    "      --receiver NUMBER/TYPE/VERSION\n"
    "                        the receiver's serial number, type and firmware version, at\n"
    "                        most 20 characters each; any of them may be empty (\"/CHC I80/\")\n"
    "      --antenna TYPE    the IGS antenna type, at most 20 characters: the code in 16\n"
    "                        columns, then the radome (\"TRM57971.00     NONE\"); a code alone\n"
    "                        gets the radome NONE, and \"CODE RADOME\" is laid out so\n"
    "      --antenna-number N\n"
    "                        the antenna's serial number, at most 20 characters\n"
    "      --antenna-delta H[,E,N]\n"
    "                        the antenna reference point's vertical height above the mark,\n"
    "                        then its east and north offsets, in metres (\"1.523\")\n"
    "      --check           convert nothing; write one line per FILE to standard output\n"
    "                        saying what its stream holds: the Trimble packets by kind,\n"
    "                        the GPS observation epochs' first and last time (GPS time) and\n"
    "                        interval, and any damage (a FILE named *.cap is checked whole)\n"
    "      --verbose         write every status text to standard error, one per line\n"
    "      --header FILE     write FILE's header text to standard output, exactly as it\n"
    "                        stands up to its first NUL byte, and convert nothing\n"
    "      --help            show this text and exit\n"
    "      --version         show the version and exit\n"
    "      --                end the options; every argument after it is a FILE\n"
    "\n"
    "Standard error shows each file's copy text and its final text (the completion or the\n"
    "error); on a terminal a progress line is kept up to date in between. With --verbose\n"
    "each file that --update skips is named too. After a folder, or with --update, a last\n"
    "line counts the files converted, failed and up to date, and those an interrupt left\n"
    "not converted.\n"
    "\n"
    "A FILE shorter than its 512-byte header is refused. A capture whose stream is\n"
    "empty, holds no Trimble packets or is damaged is converted with a warning, in a line\n"
    "after its completion, and counted as such in the last line.\n"
    "\n"
    "With --rinex a file whose stream holds no GPS observation records (RT17) gets no\n"
    "RINEX; RTKLIB cannot read GNSS records (RT27), Trimble's \"Convert to RINEX\" reads\n"
    "their capture. RINEX files are read back and replace earlier ones only when whole.\n"
    "The last line then counts the RINEX written too.\n"
    "\n"
    "Exit status: 0 when every file was converted or up to date (with --rinex: and has its\n"
    "RINEX; with --check: is a whole Trimble stream), 1 when any failed, has no RINEX, is\n"
    "damaged or holds no Trimble packets, or a folder could not be read (with --check:\n"
    "or nothing was checked), 2 for a usage error.\n";

// Writes one whole line in one piece, so that it reaches the descriptor in one write call.
// Every line goes through EscapeControlChars: the names in it come from the command line and
// the file system, and a terminal must only ever show them.
void WriteLine(std::ostream& Err, const std::string& Line) {
  std::string Text = EscapeControlChars(Line);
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
  TStatusWriter(std::ostream& Err, bool Verbose, bool Live, const TFormatSettings& Settings)
      : Err_(Err), Verbose_(Verbose), Live_(Live && !Verbose), Settings_(Settings) {}

  void Status(const std::string& Text) {
    ClearLiveLine();
    WriteLine(Err_, Text);
  }

  void Progress(std::int64_t Written, std::int64_t Total) {
    if (Verbose_) {
      WriteLine(Err_, ProgressText(Written, Total, Settings_));
      return;
    }
    if (!Live_)
      return;
    const TCoarseSteadyClock::time_point Now = TCoarseSteadyClock::now();
    if (LiveShown_ && Now - LastLive_ < LiveLineInterval)
      return;
    LastLive_ = Now;
    LiveShown_ = true;
    // Appended piece by piece: GCC 12 at -O3 wrongly reports an overlapping copy for
    // "\r" + text, which the warnings-as-errors Release build turns into a failure.
    std::string Line = "\r";
    Line += ProgressText(Written, Total, Settings_);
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
  const TFormatSettings& Settings_;
  bool LiveShown_ = false;
  TCoarseSteadyClock::time_point LastLive_{};
};

struct TOptions {
  bool Verbose = false;
  bool Recursive = false;
  bool Update = false;
  bool HaveOutputDir = false;
  std::string OutputDir;
  bool HaveHeader = false;
  std::string HeaderFile;
  bool Check = false;
  bool Rinex = false;
  bool HaveRinexVersion = false;
  std::string RinexVersion; // with HaveRinexVersion
  TRinexHeader RinexHeader;
  double RinexInterval = 0.0;
  std::string RinexFrom;
  std::string RinexTo;
  TRinexNaming RinexNaming = TRinexNaming::Plain;
  int Jobs = DefaultRinexJobs();
  // The first option given that means something only with --rinex ("--marker"); empty for none.
  std::string NeedsRinex;
  std::vector<std::string> Files;
};

int ShowHeader(const std::string& Path, std::ostream& Out, std::ostream& Err) {
  const THeaderPreview Preview = ReadHeaderPreview(Path);
  if (!Preview.Ok) {
    WriteLine(Err, Preview.Text);
    return 1;
  }
  Out.write(Preview.Text.data(), static_cast<std::streamsize>(Preview.Text.size()));
  Out.flush();
  return 0;
}

// Whether Arg names a folder (a link to one included: the user named it).
bool IsFolder(const std::string& Arg) {
  TFileInfo Info;
  std::error_code Ec;
  return FileStatPath(Arg, true, Info, Ec) && Info.IsDirectory;
}

// One run over the command line's FILEs: each file converted (or, with --update, skipped when its
// capture is up to date), each folder's HCN files in turn, and the counts of the summary.
class TRun {
public:
  TRun(const TOptions& Options, std::ostream& Err, bool ErrIsTerminal,
       const TFormatSettings& Settings)
      : Options_(Options), Settings_(Settings),
        Writer_(Err, Options.Verbose, ErrIsTerminal, Settings),
        Run_(
            RunOptions(Options),
            {[this](const std::string& Text) { Writer_.Status(Text); },
             [this](std::int64_t Written, std::int64_t Total) { Writer_.Progress(Written, Total); },
             // An interrupt ends the conversion between two blocks, through the conversion's
             // own error path, so that no temporary file is left behind and an existing
             // capture stays as it was; it ends convbin at once.
             [] { return InterruptSignal() == 0; },
             [] { return InterruptSignal() != 0; },
             // A RINEX line that comes late says all there is: nothing to add to it.
             {}},
            Settings) {}

  static TConversionOptions RunOptions(const TOptions& Options) {
    TConversionOptions Run;
    Run.OutputFolder = Options.HaveOutputDir ? Options.OutputDir : std::string();
    Run.Update = Options.Update;
    Run.Rinex = Options.Rinex;
    if (Options.HaveRinexVersion)
      Run.RinexOptions.Version = Options.RinexVersion;
    Run.RinexOptions.Header = Options.RinexHeader;
    Run.RinexOptions.IntervalSeconds = Options.RinexInterval;
    Run.RinexOptions.From = Options.RinexFrom;
    Run.RinexOptions.To = Options.RinexTo;
    Run.RinexOptions.Naming = Options.RinexNaming;
    Run.Jobs = Options.Jobs;
    return Run;
  }

  bool ConvbinMissing() const { return Run_.ConvbinMissing(); }

  int Convert() {
    // Runs with explicit names alone (and no --update) show the texts of the files and nothing
    // more; a folder's files or skipped ones are counted in a last line.
    Summary_ = Options_.Update || Options_.Rinex;
    const std::vector<std::string>& Args = Options_.Files;
    for (std::size_t I = 0; I < Args.size() && !Stopped_; ++I) {
      if (IsFolder(Args[I])) {
        Summary_ = true;
        ConvertFolder(Args[I], I + 1);
      } else {
        ConvertNext(std::span(Args).subspan(I, 1), I + 1);
      }
    }
    // The RINEX still being written: their lines, and their counts in the summary.
    Run_.Finish();
    if (Summary_)
      Writer_.Status(BatchSummary(Run_.Counts(), Settings_));
    // A run cut short by a signal did not convert every file: the caller ends by the signal
    // (EndByInterruptSignal), or, after a broken pipe alone, exits with the failure status.
    return Run_.Counts().Failed > 0 || Run_.Counts().RinexNotWritten > 0 || InterruptSignal() != 0
               ? 1
               : 0;
  }

private:
  // Folder's HCN files; NextArg: the argument after it.
  void ConvertFolder(const std::string& Folder, std::size_t NextArg) {
    const TFolderScan Scan = HcnFilesIn(Folder, Options_.Recursive);
    // A folder that could not be read fails the run; the others are converted all the same.
    for (const std::string& Error : Scan.Errors)
      Run_.CountRefused(Error);
    if (Scan.Files.empty() && Scan.Errors.empty())
      Writer_.Status(" No HCN files in '" + Folder + "'" +
                     (Options_.Recursive ? " or its subfolders" : ""));
    for (std::size_t I = 0; I < Scan.Files.size() && !Stopped_; ++I)
      ConvertNext(std::span(Scan.Files).subspan(I), NextArg);
  }

  // Converts the first of Files, the rest of its folder (or nothing, for a file named on the
  // command line) following it, and NextArg the argument after them; unless a signal came since
  // the last file, which stops the run before it.
  void ConvertNext(std::span<const std::string> Files, std::size_t NextArg) {
    if (InterruptSignal() != 0) {
      Stop(Files, NextArg, true);
      return;
    }
    const TFileOutcome Outcome = Run_.ConvertFile(Files.front());
    if (Outcome.Result == TFileResult::UpToDate && Options_.Verbose)
      Writer_.Status(Outcome.Text);
    Writer_.ClearLiveLine();
    // Stopped during its copy: its own text ("Interrupted; '<Dest>' left as it was") said so.
    if (Outcome.Result == TFileResult::Interrupted)
      Stop(Files.subspan(1), NextArg, false);
  }

  // Ends the run after a signal. The files the run was given and did not reach count as not
  // converted: NotReached, the rest of the folder being converted, and those of the arguments
  // from NextArg on, whose folders are scanned for this but not converted (one that cannot be
  // read adds nothing). Announce: a line names the first of them, so that a signal between two
  // files is reported as one during a copy is. After the last file nothing is left to name.
  void Stop(std::span<const std::string> NotReached, std::size_t NextArg, bool Announce) {
    Stopped_ = true;
    // The signal ends the convbins still running: their lines come before the run's last ones.
    Run_.Finish();
    auto Count = static_cast<std::int64_t>(NotReached.size());
    std::optional<std::string> First;
    if (!NotReached.empty())
      First = NotReached.front();
    const std::vector<std::string>& Args = Options_.Files;
    for (std::size_t I = NextArg; I < Args.size(); ++I) {
      if (IsFolder(Args[I])) {
        // The run was given a folder, so it ends with the summary as one that reached it does.
        Summary_ = true;
        const TFolderScan Scan = HcnFilesIn(Args[I], Options_.Recursive);
        Count += static_cast<std::int64_t>(Scan.Files.size());
        if (!First && !Scan.Files.empty())
          First = Scan.Files.front();
      } else {
        ++Count;
        if (!First)
          First = Args[I];
      }
    }
    Run_.CountNotReached(Count);
    if (Announce && First)
      Writer_.Status(ErrorPrefix + "Interrupted before '" + *First + "'");
  }

  const TOptions& Options_;
  const TFormatSettings& Settings_;
  TStatusWriter Writer_;
  TConversionRun Run_;
  bool Summary_ = false; // the run ends with the summary line
  bool Stopped_ = false; // a signal ended the run
};

int Convert(const TOptions& Options, std::ostream& Err, bool ErrIsTerminal,
            const TFormatSettings& Settings) {
  TRun Run(Options, Err, ErrIsTerminal, Settings);
  const int Status = Run.Convert();
  // The captures are written all the same; one line says what the RINEX need.
  if (Run.ConvbinMissing() && InterruptSignal() == 0) {
    WriteLine(Err, std::string(ProgramName) + ": " + ConvbinMissingText);
    return 1;
  }
  return Status;
}

// --check: each FILE's (each folder's HCN files') stream checked, one line each on Out; after a
// folder or several FILEs a last line on Err counts them, as a conversion's summary does.
int Check(const TOptions& Options, std::ostream& Out, std::ostream& Err,
          const TFormatSettings& Settings) {
  std::int64_t Whole = 0, Warnings = 0, NotRead = 0;
  bool Summary = Options.Files.size() > 1;
  const auto CheckOne = [&](const std::string& Path) {
    TStreamSummary Stream;
    std::string Error;
    if (!CheckStreamFile(Path, StreamStartOf(Path), Stream, Error,
                         [] { return InterruptSignal() == 0; })) {
      if (InterruptSignal() == 0) {
        WriteLine(Err, ErrorPrefix + Error);
        ++NotRead;
      }
      return;
    }
    ++(StreamWarning(Stream).empty() ? Whole : Warnings);
    const std::string Line =
        EscapeControlChars(Path + ": " + StreamSummaryText(Stream, Settings)) + "\n";
    Out.write(Line.data(), static_cast<std::streamsize>(Line.size()));
    Out.flush();
  };
  bool FolderFailed = false;
  for (const std::string& Arg : Options.Files) {
    if (InterruptSignal() != 0)
      break;
    if (!IsFolder(Arg)) {
      CheckOne(Arg);
      continue;
    }
    Summary = true;
    const TFolderScan Scan = HcnFilesIn(Arg, Options.Recursive);
    for (const std::string& Error : Scan.Errors) {
      WriteLine(Err, Error);
      FolderFailed = true;
    }
    if (Scan.Files.empty() && Scan.Errors.empty())
      WriteLine(Err,
                " No HCN files in '" + Arg + "'" + (Options.Recursive ? " or its subfolders" : ""));
    for (const std::string& File : Scan.Files) {
      if (InterruptSignal() != 0)
        break;
      CheckOne(File);
    }
  }
  const std::int64_t Checked = Whole + Warnings;
  if (Summary && InterruptSignal() == 0) {
    std::string Line = FormatGroupedInt(Checked, Settings) +
                       (Checked == 1 ? " file checked: " : " files checked: ") +
                       FormatGroupedInt(Whole, Settings) + " whole, " +
                       FormatGroupedInt(Warnings, Settings) + " with a warning";
    if (NotRead > 0)
      Line += ", " + FormatGroupedInt(NotRead, Settings) + " not read";
    WriteLine(Err, Line);
  }
  // A run that checked nothing found no whole stream either.
  return Checked > 0 && Warnings == 0 && NotRead == 0 && !FolderFailed && InterruptSignal() == 0
             ? 0
             : 1;
}

// The long options, each exactly as it must be written: getopt_long would also take an
// abbreviation ("--verb"), which this command line has never accepted.
constexpr int HeaderOption = 256;
constexpr int VerboseOption = 257;
constexpr int VersionOption = 258;
constexpr int CheckOption = 259;
constexpr int RinexOption = 260;
constexpr int RinexVersionOption = 261;
constexpr int MarkerOption = 262;
constexpr int MarkerNumberOption = 263;
constexpr int ObserverOption = 264;
constexpr int AgencyOption = 265;
constexpr int ReceiverOption = 266;
constexpr int AntennaOption = 267;
constexpr int AntennaNumberOption = 268;
constexpr int AntennaDeltaOption = 269;
constexpr int RinexIntervalOption = 270;
constexpr int RinexFromOption = 271;
constexpr int RinexToOption = 272;
constexpr int RinexNamesOption = 273;
const option LongOptions[] = {
    {"output-dir", required_argument, nullptr, 'o'},
    {"recursive", no_argument, nullptr, 'r'},
    {"update", no_argument, nullptr, 'u'},
    {"jobs", required_argument, nullptr, 'j'},
    {"verbose", no_argument, nullptr, VerboseOption},
    {"header", required_argument, nullptr, HeaderOption},
    {"check", no_argument, nullptr, CheckOption},
    {"rinex", no_argument, nullptr, RinexOption},
    {"rinex-version", required_argument, nullptr, RinexVersionOption},
    {"marker", required_argument, nullptr, MarkerOption},
    {"marker-number", required_argument, nullptr, MarkerNumberOption},
    {"observer", required_argument, nullptr, ObserverOption},
    {"agency", required_argument, nullptr, AgencyOption},
    {"receiver", required_argument, nullptr, ReceiverOption},
    {"antenna", required_argument, nullptr, AntennaOption},
    {"antenna-number", required_argument, nullptr, AntennaNumberOption},
    {"antenna-delta", required_argument, nullptr, AntennaDeltaOption},
    {"rinex-interval", required_argument, nullptr, RinexIntervalOption},
    {"rinex-from", required_argument, nullptr, RinexFromOption},
    {"rinex-to", required_argument, nullptr, RinexToOption},
    {"rinex-names", required_argument, nullptr, RinexNamesOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VersionOption},
    {nullptr, 0, nullptr, 0},
};

// Whether Arg, an argument getopt_long took as an option, is one this command line knows in
// exactly that spelling: a long option by its full name (with "=VALUE" where it takes one), or
// short options, several of "-h", "-r" and "-u" in one argument allowed ("-ru"), the last of
// them maybe "-o" or "-j" with its value attached or following.
bool WrittenInFull(std::string_view Arg) {
  if (Arg.starts_with("--")) {
    const std::string_view Name = Arg.substr(2, Arg.find('=') - 2);
    for (const option& Option : LongOptions)
      if (Option.name != nullptr && Name == Option.name)
        return true;
    return false;
  }
  for (std::size_t I = 1; I < Arg.size(); ++I) {
    if (Arg[I] == 'o' || Arg[I] == 'j')
      return true;
    if (Arg[I] != 'h' && Arg[I] != 'r' && Arg[I] != 'u')
      return false;
  }
  return Arg.size() > 1;
}

// More convbins than any machine has cores only cost memory; a larger number is a typing error.
constexpr int MaxJobs = 1024;

// The number of --jobs: digits alone, from 1 to MaxJobs.
bool ParseJobs(const std::string& Text, int& Jobs) {
  int Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Next, Ec] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Text.front() < '0' || Text.front() > '9' || Ec != std::errc() ||
      Next != End || Value < 1 || Value > MaxJobs)
    return false;
  Jobs = Value;
  return true;
}

// The long option Which, without its dashes; nullptr for a short one.
const char* LongName(int Which) {
  for (const option& Option : LongOptions)
    if (Option.name != nullptr && Option.val == Which)
      return Option.name;
  return nullptr;
}

// One of the RINEX header's values, or of the observations' selection, from its option Which: the
// usage error's text, or empty when Value is taken into Options.
std::string TakeHeaderValue(int Which, const std::string& Value, TOptions& Options) {
  const std::string Name = std::string("--") + LongName(Which);
  if (Options.NeedsRinex.empty())
    Options.NeedsRinex = Name;
  TRinexHeader& Header = Options.RinexHeader;
  if (Value.empty())
    return "option '" + Name + "' needs a value";
  if (Which == RinexNamesOption) {
    if (Value != "plain" && Value != "standard")
      return "option '" + Name + "' takes plain or standard";
    Options.RinexNaming = Value == "plain" ? TRinexNaming::Plain : TRinexNaming::Standard;
    return {};
  }
  if (Which == RinexIntervalOption) {
    const std::string Why = ParseRinexInterval(Value, Options.RinexInterval);
    return Why.empty() ? Why : "option '" + Name + "' " + Why;
  }
  if (Which == RinexFromOption || Which == RinexToOption) {
    if (const std::string Why = RinexTimeError(Value); !Why.empty())
      return "option '" + Name + "' " + Why;
    (Which == RinexFromOption ? Options.RinexFrom : Options.RinexTo) = Value;
    return {};
  }
  if (Which == AntennaDeltaOption) {
    const std::string Why = ParseAntennaDelta(Value, Header);
    return Why.empty() ? Why : "option '" + Name + "' " + Why;
  }
  if (Which == ReceiverOption) {
    const std::size_t First = Value.find('/');
    const std::size_t Second = First == std::string::npos ? First : Value.find('/', First + 1);
    if (Second == std::string::npos || Value.find('/', Second + 1) != std::string::npos)
      return "option '" + Name + "' takes NUMBER/TYPE/VERSION (any of them may be empty)";
    const std::string Parts[] = {Value.substr(0, First),
                                 Value.substr(First + 1, Second - First - 1),
                                 Value.substr(Second + 1)};
    const TRinexField Fields[] = {TRinexField::ReceiverNumber, TRinexField::ReceiverType,
                                  TRinexField::ReceiverVersion};
    const char* const Names[] = {"NUMBER", "TYPE", "VERSION"};
    for (int I = 0; I < 3; ++I)
      if (const std::string Why = RinexFieldError(Fields[I], Parts[I]); !Why.empty())
        return "option '" + Name + "': its " + Names[I] + " " + Why;
    Header.ReceiverNumber = Parts[0];
    Header.ReceiverType = Parts[1];
    Header.ReceiverVersion = Parts[2];
    return {};
  }
  TRinexField Field = TRinexField::Marker;
  std::string* Into = &Header.Marker;
  std::string Taken = Value;
  switch (Which) {
  case MarkerNumberOption:
    Field = TRinexField::MarkerNumber;
    Into = &Header.MarkerNumber;
    break;
  case ObserverOption:
    Field = TRinexField::Observer;
    Into = &Header.Observer;
    break;
  case AgencyOption:
    Field = TRinexField::Agency;
    Into = &Header.Agency;
    break;
  case AntennaOption:
    Field = TRinexField::AntennaType;
    Into = &Header.AntennaType;
    Taken = IgsAntennaType(Value);
    break;
  case AntennaNumberOption:
    Field = TRinexField::AntennaNumber;
    Into = &Header.AntennaNumber;
    break;
  default:
    break;
  }
  // The value as the user typed it is judged first, so that the text names its own length; the
  // antenna type's layout only adds spaces, which must still fit.
  if (const std::string Why = RinexFieldError(Field, Value); !Why.empty())
    return "option '" + Name + "' " + Why;
  if (const std::string Why = RinexFieldError(Field, Taken); !Why.empty())
    return "option '" + Name + "' " + Why;
  *Into = Taken;
  return {};
}

int Run(int argc, const char* const* argv, std::ostream& Out, std::ostream& Err, bool ErrIsTerminal,
        const TFormatSettings& Settings) {
  // getopt_long takes its arguments as modifiable strings; these copies are the ones it sees.
  std::vector<std::string> Args(argv, argv + argc);
  std::vector<char*> ArgPointers;
  ArgPointers.reserve(Args.size() + 1);
  for (std::string& Arg : Args)
    ArgPointers.push_back(Arg.data());
  ArgPointers.push_back(nullptr);

  TOptions Options;
  // Options and FILEs may come in any order, as GNU programs take them, and "--" ends the
  // options. The options are read in order ("+": getopt_long stops at each FILE, which is taken
  // here and stepped over), so that the argument each option came from is known for the texts
  // of a usage error. getopt_long's own texts are off (opterr, the leading ':'); optind = 0
  // starts it afresh, also for a second run in the same process.
  opterr = 0;
  optind = 0;
  for (;;) {
    const int At = optind == 0 ? 1 : optind;
    const int Option = getopt_long(argc, ArgPointers.data(), "+:ho:ruj:", LongOptions, nullptr);
    if (Option == -1) {
      if (optind >= argc)
        break;
      if (optind > At) {
        // "--": every argument after it is a FILE.
        Options.Files.insert(Options.Files.end(), Args.begin() + optind, Args.end());
        break;
      }
      Options.Files.push_back(Args[static_cast<std::size_t>(optind)]);
      ++optind;
      continue;
    }
    const std::string& Arg = Args[static_cast<std::size_t>(At)];
    if (Option == '?' || !WrittenInFull(Arg))
      return UsageError(Err, "unknown option '" + Arg + "'");
    const bool Missing = Option == ':';
    const int Which = Missing ? optopt : Option;
    const std::string Value = Missing ? std::string() : optarg != nullptr ? optarg : "";
    if (Which == 'h') {
      Out << UsageText;
      Out.flush();
      return 0;
    }
    if (Which == VersionOption) {
      Out << ProgramName << ' ' << TOVRAST_VERSION << '\n' << TOVRAST_LICENSE_LINES;
      Out.flush();
      return 0;
    }
    if (Which == VerboseOption) {
      Options.Verbose = true;
    } else if (Which == 'r') {
      Options.Recursive = true;
    } else if (Which == 'u') {
      Options.Update = true;
    } else if (Which == 'o') {
      if (Value.empty())
        return UsageError(Err, "option '" + Arg + "' needs a folder");
      Options.HaveOutputDir = true;
      Options.OutputDir = Value;
    } else if (Which == 'j') {
      if (!ParseJobs(Value, Options.Jobs))
        return UsageError(Err, "option '" + Arg + "' takes a whole number of convbins from 1 to " +
                                   std::to_string(MaxJobs));
    } else if (Which == CheckOption) {
      Options.Check = true;
    } else if (Which == RinexOption) {
      Options.Rinex = true;
    } else if (Which == RinexVersionOption) {
      if (!IsRinexVersion(Value))
        return UsageError(Err, "option '--rinex-version' takes " + DefaultRinexVersion + " or " +
                                   OtherRinexVersion);
      Options.HaveRinexVersion = true;
      Options.RinexVersion = Value;
    } else if (Which >= MarkerOption && Which <= RinexNamesOption) {
      if (const std::string Why = TakeHeaderValue(Which, Value, Options); !Why.empty())
        return UsageError(Err, Why);
    } else if (Which == HeaderOption) {
      if (Missing)
        return UsageError(Err, "option '--header' needs a file");
      if (Options.HaveHeader)
        return UsageError(Err, "option '--header' can be given only once");
      Options.HaveHeader = true;
      Options.HeaderFile = Value;
    }
  }

  if (Options.HaveHeader) {
    if (!Options.Files.empty() || Options.HaveOutputDir || Options.Recursive || Options.Update ||
        Options.Check || Options.Rinex || Options.HaveRinexVersion || !Options.NeedsRinex.empty())
      return UsageError(Err, "option '--header' takes one FILE and converts nothing");
    return ShowHeader(Options.HeaderFile, Out, Err);
  }
  if (Options.Check && (Options.Rinex || Options.HaveOutputDir || Options.Update))
    return UsageError(Err, "option '--check' converts nothing; it takes no -o, -u or --rinex");
  if (Options.HaveRinexVersion && !Options.Rinex)
    return UsageError(Err, "option '--rinex-version' needs --rinex");
  if (!Options.NeedsRinex.empty() && !Options.Rinex)
    return UsageError(Err, "option '" + Options.NeedsRinex + "' needs --rinex");
  if (std::int64_t From = 0, To = 0; !Options.RinexFrom.empty() && !Options.RinexTo.empty() &&
                                     RinexTimeError(Options.RinexFrom, &From).empty() &&
                                     RinexTimeError(Options.RinexTo, &To).empty() && To <= From)
    return UsageError(Err, "option '--rinex-to' takes a time after --rinex-from");
  if (Options.Files.empty())
    return UsageError(Err, "missing FILE");
  if (Options.Check)
    return Check(Options, Out, Err, Settings);
  return Convert(Options, Err, ErrIsTerminal, Settings);
}

// Why writing to Out failed: the reason its stream buffer kept when it is one of ours (on
// Windows the system's reason is no errno value), otherwise errno, which the failed write set.
std::error_code WriteErrorOf(const std::ostream& Out) {
  if (const auto* Buffer = dynamic_cast<const TStdStreamBuf*>(Out.rdbuf());
      Buffer && Buffer->Error())
    return Buffer->Error();
  return {errno, std::generic_category()};
}

void WriteErrorLine(std::ostream& Err, const std::error_code& Error) {
  WriteLine(Err, std::string(ProgramName) + ": write error" +
                     (Error ? ": " + SysErrorText(Error) : std::string()));
}

} // namespace

int CloseStandardOutput(int Status, const std::ostream& Out, std::ostream& Err) {
  // A failed write was reported already. A descriptor closed from the start (">&-") had
  // nothing written to it when this is reached, or its write failed and was reported.
  if (Out.fail())
    return Status;
  std::error_code Error;
  if (!CloseStdStream(TStdStream::Output, Error)) {
    WriteErrorLine(Err, Error);
    return 1;
  }
  return Status;
}

int RunConvertCli(int argc, const char* const* argv, std::ostream& Out, std::ostream& Err,
                  bool ErrIsTerminal, const TFormatSettings& Settings) {
  int Status;
  try {
    Status = Run(argc, argv, Out, Err, ErrIsTerminal, Settings);
  } catch (const std::exception& E) {
    WriteLine(Err, std::string(ProgramName) + ": " + E.what());
    Status = 1;
  }
  // Help, version and header texts that did not reach standard output (a full disk, a closed
  // pipe, a closed descriptor) are a failure, not a success with nothing to show. Those texts
  // are flushed as the last step of their run, so errno still holds the reason.
  if (Out.fail()) {
    WriteErrorLine(Err, WriteErrorOf(Out));
    Status = 1;
  } else {
    errno = 0;
    if (!Out.flush()) {
      WriteErrorLine(Err, WriteErrorOf(Out));
      Status = 1;
    }
  }
  return Status;
}
