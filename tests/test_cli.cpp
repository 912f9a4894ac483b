// The command-line converter, run as its own program: exit statuses, the status lines on
// standard error, the output folder, the header text and the failures that must keep an older
// capture.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ConvertCli.h"
#include "HeaderPreview.h"
#include "TestSupport.h"
#include "uUtility.h"
#include "version.h"

using namespace testsupport;

namespace {

using RunResult = TRunResult;

// Runs the converter with Args in Cwd under the C locale (',' and '.'), standard output and
// error going to files. PreExec runs in the child just before the exec; Prefix goes in front
// of the converter's path (a program that then runs it).
RunResult RunConverter(const std::vector<std::string>& Args, const std::string& Cwd = {},
                       const std::function<void()>& PreExec = {},
                       const std::vector<std::string>& Prefix = {}) {
  std::vector<std::string> Argv = Prefix;
  Argv.push_back(TOVRAST_CONVERT_EXE);
  Argv.insert(Argv.end(), Args.begin(), Args.end());
  return RunChild(Argv, {}, Cwd, PreExec);
}

void ExpectCompletionLine(const std::string& Line, const std::string& Head, char Decimal) {
  ASSERT_EQ(Line.substr(0, Head.size()), Head);
  const std::regex Tail(std::string("[0-9]+\\") + Decimal + "[0-9][0-9] seconds\\.");
  EXPECT_TRUE(std::regex_match(Line.substr(Head.size()), Tail)) << Line;
}

// ---------------------------------------------------------------------------------------------
// Usage: exit status, what goes to which stream.

struct UsageCase {
  std::string Name;
  std::vector<std::string> Args;
  int Exit;
  std::string OutPrefix; // standard output starts with this ...
  bool OutExact;         // ... or is exactly this
  std::string ErrPart;   // standard error holds this (empty: standard error is empty)
};

void PrintTo(const UsageCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, ExitAndStreams) {
  const UsageCase& C = GetParam();
  const RunResult R = RunConverter(C.Args);
  EXPECT_EQ(R.Exit, C.Exit);
  if (C.OutExact) {
    EXPECT_EQ(R.Out, C.OutPrefix);
  } else {
    EXPECT_EQ(R.Out.substr(0, C.OutPrefix.size()), C.OutPrefix);
  }
  if (C.ErrPart.empty()) {
    EXPECT_EQ(R.Err, "");
  } else {
    EXPECT_NE(R.Err.find(C.ErrPart), std::string::npos) << R.Err;
  }
  if (C.Exit == 2) {
    EXPECT_NE(R.Err.find("Try 'tovrast-convert --help'"), std::string::npos) << R.Err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, CliUsage,
    ::testing::Values(
        UsageCase{"Version",
                  {"--version"},
                  0,
                  std::string("tovrast-convert ") + TOVRAST_VERSION + "\n" + TOVRAST_LICENSE_LINES,
                  true,
                  ""},
        UsageCase{"Help", {"--help"}, 0, "Usage: tovrast-convert ", false, ""},
        UsageCase{"HelpWinsOverFiles", {"a.hcn", "--help"}, 0, "Usage: ", false, ""},
        UsageCase{"UnknownOption",
                  {"--frobnicate", "a.hcn"},
                  2,
                  "",
                  true,
                  "unknown option '--frobnicate'"},
        // An argument shows with its control characters escaped, as a name does.
        UsageCase{"UnknownOptionWithEscape",
                  {"--x\x1b[2J\x1b]0;owned\x07"},
                  2,
                  "",
                  true,
                  "unknown option '--x\\033[2J\\033]0;owned\\a'"},
        UsageCase{"NoFile", {}, 2, "", true, "missing FILE"},
        UsageCase{"OnlyOptions", {"--verbose", "-o", "out"}, 2, "", true, "missing FILE"},
        UsageCase{"OutputDirWithoutFolder", {"a.hcn", "-o"}, 2, "", true, "needs a folder"},
        UsageCase{"EmptyOutputDir", {"--output-dir=", "a.hcn"}, 2, "", true, "needs a folder"},
        UsageCase{"HeaderWithoutFile", {"--header"}, 2, "", true, "needs a file"},
        UsageCase{"HeaderAndFiles", {"--header", "a.hcn", "b.hcn"}, 2, "", true, "takes one FILE"}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// --verbose: every status text, one per line, in order, as the window's status line gets them.

struct VerboseCase {
  std::string Name;
  std::size_t Size;
  std::vector<std::string> Progress;
  std::string Head; // completion text up to the seconds, with "<src>" and "<dst>"
};

void PrintTo(const VerboseCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::vector<std::string> MillionProgress() {
  std::vector<std::string> L;
  for (int K = 1; K <= 39; ++K) {
    L.push_back(std::to_string(25 * K) + ",000" + " / 1,000,000 bytes, " +
                std::to_string(K * 25 / 10) + "." + std::to_string(K * 25 % 10) + "%");
  }
  L.push_back("999,488 / 1,000,000 bytes, 99.9%");
  return L;
}

class CliVerbose : public ::testing::TestWithParam<VerboseCase> {};

TEST_P(CliVerbose, EveryStatusTextInOrder) {
  const VerboseCase& C = GetParam();
  TempDir Dir;
  const std::string Src = Dir.file("base.hcn"), Dst = Dir.file("base.cap");
  const auto Input = makeBytes(C.Size, 21);
  writeFile(Src, Input);

  const RunResult R = RunConverter({"--verbose", Src});
  EXPECT_EQ(R.Exit, 0);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err.find('\r'), std::string::npos);
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), C.Progress.size() + 2) << R.Err;
  EXPECT_EQ(L.front(), " Copy '" + Src + "' to '" + Dst + "'");
  for (std::size_t I = 0; I < C.Progress.size(); ++I)
    EXPECT_EQ(L[I + 1], C.Progress[I]) << "line " << I + 2;
  std::string Head = C.Head;
  Head.replace(Head.find("<src>"), 5, Src);
  Head.replace(Head.find("<dst>"), 5, Dst);
  ExpectCompletionLine(L.back(), Head, '.');
  EXPECT_EQ(readFile(Dst), Payload(Input));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliVerbose,
    ::testing::Values(VerboseCase{"Million", 1000000, MillionProgress(),
                                  " Converted <src> (1,000,000)  to <dst> (999,488); "},
                      VerboseCase{"OneBlockExactly",
                                  25512,
                                  {"25,000 / 25,512 bytes, 98.0%", "25,000 / 25,512 bytes, 98.0%"},
                                  " Converted <src> (25,512)  to <dst> (25,000); "}),
    [](const auto& Info) { return Info.param.Name; });

// Without --verbose and with standard error not a terminal: the copy text and the final text,
// and nothing in between.
TEST(Cli, DefaultModeShowsCopyAndFinalText) {
  TempDir Dir;
  const std::string Src = Dir.file("base.hcn"), Dst = Dir.file("base.cap");
  writeFile(Src, makeBytes(1000000, 22));
  const RunResult R = RunConverter({Src});
  EXPECT_EQ(R.Exit, 0);
  EXPECT_EQ(R.Err.find('\r'), std::string::npos);
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  EXPECT_EQ(L[0], " Copy '" + Src + "' to '" + Dst + "'");
  ExpectCompletionLine(L[1], " Converted " + Src + " (1,000,000)  to " + Dst + " (999,488); ", '.');
}

// Several files: each is tried, one failure makes the status 1, the others are converted.
TEST(Cli, OneFailingFileAmongSeveral) {
  TempDir Dir;
  const auto A = makeBytes(30000, 23), B = makeBytes(800, 24);
  writeFile(Dir.file("a.hcn"), A);
  writeFile(Dir.file("b.hcn"), B);
  const RunResult R = RunConverter({"a.hcn", "missing.hcn", "b.hcn"}, Dir.path().string());
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(readFile(Dir.file("a.cap")), Payload(A));
  EXPECT_EQ(readFile(Dir.file("b.cap")), Payload(B));
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 5u) << R.Err;
  EXPECT_EQ(L[0], " Copy 'a.hcn' to 'a.cap'");
  ExpectCompletionLine(L[1], " Converted a.hcn (30,000)  to a.cap (29,488); ", '.');
  EXPECT_EQ(L[2], "XCopyFile: ERROR! Missing source file missing.hcn");
  EXPECT_EQ(L[3], " Copy 'b.hcn' to 'b.cap'");
  ExpectCompletionLine(L[4], " Converted b.hcn (800)  to b.cap (288); ", '.');
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"a.hcn", "a.cap", "b.hcn", "b.cap"}));
}

// ---------------------------------------------------------------------------------------------
// -o DIR: the captures go into DIR, made when missing, named by its full path as given; its ".."
// steps are the kernel's, so after a link they lead beside the link's target.

struct OutputDirCase {
  std::string Name;
  std::vector<std::string> Options; // "<tmp>" stands for the temporary folder
  std::string Folder;               // where the capture lands, below the temporary folder
  std::string Shown;                // the folder the texts name, below the temporary folder
};

void PrintTo(const OutputDirCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliOutputDir : public ::testing::TestWithParam<OutputDirCase> {};

TEST_P(CliOutputDir, CaptureLandsThere) {
  const OutputDirCase& C = GetParam();
  TempDir Dir;
  fs::create_directories(Dir.path() / "in" / "sub");
  fs::create_directory_symlink(Dir.path() / "in" / "sub", Dir.path() / "lnk");
  const std::string Src = Dir.file("in/base.hcn");
  const auto Input = makeBytes(5000, 25);
  writeFile(Src, Input);
  std::vector<std::string> Args;
  for (std::string A : C.Options) {
    if (const auto At = A.find("<tmp>"); At != std::string::npos)
      A.replace(At, 5, Dir.path().string());
    Args.push_back(A);
  }
  Args.push_back(Src);

  const RunResult R = RunConverter(Args, Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  const std::string Dst = Dir.file(C.Folder + "/base.cap");
  EXPECT_EQ(readFile(Dst), Payload(Input));
  // The one capture of the run, and nowhere else (not in the folder the text seems to name).
  std::set<std::string> Captures;
  for (const auto& E : fs::recursive_directory_iterator(Dir.path()))
    if (E.path().extension() == ".cap")
      Captures.insert(fs::relative(E.path(), Dir.path()).string());
  EXPECT_EQ(Captures, std::set<std::string>{C.Folder + "/base.cap"});
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  EXPECT_EQ(L[0], " Copy '" + Src + "' to '" + Dir.file(C.Shown + "/base.cap") + "'");
}

INSTANTIATE_TEST_SUITE_P(
    Folders, CliOutputDir,
    ::testing::Values(
        OutputDirCase{"ShortOptionNestedMissing", {"-o", "<tmp>/out/sub"}, "out/sub", "out/sub"},
        OutputDirCase{"LongOptionRelative", {"--output-dir", "out"}, "out", "out"},
        OutputDirCase{"LongOptionAttached", {"--output-dir=out/"}, "out", "out"},
        // Shown as given (the texts once showed "out", the folded text).
        OutputDirCase{"DotDot", {"-o", "in/../out"}, "out", "in/../out"},
        OutputDirCase{"DotDotAfterLink", {"-o", "lnk/../caps"}, "in/caps", "lnk/../caps"}),
    [](const auto& Info) { return Info.param.Name; });

// "--" ends the options, so a file whose name starts with '-' can be converted.
TEST(Cli, DoubleDashEndsOptions) {
  TempDir Dir;
  const auto Input = makeBytes(1000, 26);
  writeFile(Dir.file("-x.hcn"), Input);
  EXPECT_EQ(RunConverter({"-x.hcn"}, Dir.path().string()).Exit, 2);
  const RunResult R = RunConverter({"--", "-x.hcn"}, Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile(Dir.file("-x.cap")), Payload(Input));
}

// ---------------------------------------------------------------------------------------------
// Two inputs of one run whose captures are the same file: the later one is refused, naming both
// inputs, and the capture of the earlier one stays; the run goes on with the next file. The
// captures are compared as files, so another name for the same file clashes too.

struct ClashCase {
  std::string Name;
  std::vector<std::string> Folders;                       // made in the work folder
  std::vector<std::pair<std::string, std::string>> Links; // link, target
  std::vector<std::string> Args;                          // "<tmp>" is the work folder
  std::string Refusal;                                    // standard error's refusal line
  std::vector<std::pair<std::string, std::string>> Holds; // capture, input it holds
};

void PrintTo(const ClashCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::string WithTmp(std::string Text, const std::string& Tmp) {
  for (auto At = Text.find("<tmp>"); At != std::string::npos; At = Text.find("<tmp>"))
    Text.replace(At, 5, Tmp);
  return Text;
}

class CliNameClash : public ::testing::TestWithParam<ClashCase> {};

TEST_P(CliNameClash, EarlierCaptureStays) {
  const ClashCase& C = GetParam();
  TempDir Dir;
  for (const auto& F : C.Folders)
    fs::create_directories(Dir.path() / F);
  for (const auto& [Link, Target] : C.Links)
    fs::create_directory_symlink(Target, Dir.path() / Link);
  // Every input named on the command line gets its own contents, seeded by its position.
  std::vector<std::string> Args;
  std::map<std::string, std::vector<unsigned char>> Inputs;
  std::uint32_t Seed = 30;
  for (const auto& A : C.Args) {
    Args.push_back(WithTmp(A, Dir.path().string()));
    if (A.ends_with(".hcn") || A.ends_with(".dat")) {
      if (!fs::exists(Dir.path() / A)) {
        Inputs[A] = makeBytes(3000, Seed++);
        writeFile(Dir.file(A), Inputs[A]);
      } else if (!Inputs.count(A)) {
        Inputs[A] = readFile(Dir.file(A));
      }
    }
  }

  const RunResult R = RunConverter(Args, Dir.path().string());
  EXPECT_EQ(R.Exit, 1) << R.Err;
  const auto L = Lines(R.Err);
  EXPECT_NE(std::find(L.begin(), L.end(), WithTmp(C.Refusal, Dir.path().string())), L.end())
      << R.Err;
  for (const auto& [Capture, Input] : C.Holds)
    EXPECT_EQ(readFile(Dir.file(Capture)), Payload(Inputs.at(Input))) << Capture;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliNameClash,
    ::testing::Values(
        ClashCase{"SameNameIntoOutputFolder",
                  {"day1", "day2", "day3"},
                  {},
                  {"-o", "caps", "day1/base.hcn", "day2/base.hcn", "day3/other.hcn"},
                  "XCopyFile: ERROR! Cannot copy 'day2/base.hcn' to '<tmp>/caps/base.cap': it was "
                  "just written from 'day1/base.hcn'",
                  {{"caps/base.cap", "day1/base.hcn"}, {"caps/other.cap", "day3/other.hcn"}}},
        ClashCase{"SameInputTwice",
                  {"d"},
                  {},
                  {"d/base.hcn", "d/base.hcn", "d/next.hcn"},
                  "XCopyFile: ERROR! Cannot copy 'd/base.hcn' to 'd/base.cap': it was just "
                  "written from 'd/base.hcn'",
                  {{"d/base.cap", "d/base.hcn"}, {"d/next.cap", "d/next.hcn"}}},
        ClashCase{"OtherExtensionSameBase",
                  {"d"},
                  {},
                  {"d/base.hcn", "d/base.dat"},
                  "XCopyFile: ERROR! Cannot copy 'd/base.dat' to 'd/base.cap': it was just "
                  "written from 'd/base.hcn'",
                  {{"d/base.cap", "d/base.hcn"}}},
        ClashCase{"SameFileThroughLinkedFolder",
                  {"d"},
                  {{"l", "d"}},
                  {"d/base.hcn", "l/base.dat"},
                  "XCopyFile: ERROR! Cannot copy 'l/base.dat' to 'l/base.cap': it was just "
                  "written from 'd/base.hcn'",
                  {{"d/base.cap", "d/base.hcn"}}},
        ClashCase{"SameFileThroughDotDot",
                  {"d/sub"},
                  {},
                  {"d/base.hcn", "d/sub/../base.dat"},
                  "XCopyFile: ERROR! Cannot copy 'd/sub/../base.dat' to 'd/sub/../base.cap': it "
                  "was just written from 'd/base.hcn'",
                  {{"d/base.cap", "d/base.hcn"}}}),
    [](const auto& Info) { return Info.param.Name; });

// Captures that only look alike are not a clash: an older capture from before the run is
// replaced as always, and equal names in different folders are different files.
TEST(Cli, DifferentCapturesOfOneRunAllConverted) {
  TempDir Dir;
  fs::create_directories(Dir.path() / "day1");
  fs::create_directories(Dir.path() / "day2");
  const auto A = makeBytes(3000, 40), B = makeBytes(3000, 41);
  writeFile(Dir.file("day1/base.hcn"), A);
  writeFile(Dir.file("day2/base.hcn"), B);
  writeFile(Dir.file("day1/base.cap"), std::string("old capture"));
  const RunResult R = RunConverter({"day1/base.hcn", "day2/base.hcn"}, Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile(Dir.file("day1/base.cap")), Payload(A));
  EXPECT_EQ(readFile(Dir.file("day2/base.cap")), Payload(B));
}

// ---------------------------------------------------------------------------------------------
// Names with control characters or bytes that are not UTF-8 are converted exactly and shown
// escaped, so that no name can move the cursor, retitle the terminal or forge a line of its own.
// Every other name shows as it is.

struct NameCase {
  std::string Name;
  std::string Base;  // the input is Base + ".hcn"
  std::string Shown; // Base as standard error shows it
};

void PrintTo(const NameCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(CliNames, ShownEscaped) {
  const NameCase& C = GetParam();
  TempDir Dir;
  const auto Input = makeBytes(2000, 42);
  writeFile(Dir.file(C.Base + ".hcn"), Input);
  const RunResult R = RunConverter({C.Base + ".hcn"}, Dir.path().string());
  EXPECT_EQ(R.Exit, 0) << R.Err;
  EXPECT_EQ(readFile(Dir.file(C.Base + ".cap")), Payload(Input));
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  EXPECT_EQ(L[0], " Copy '" + C.Shown + ".hcn' to '" + C.Shown + ".cap'");
  ExpectCompletionLine(
      L[1], " Converted " + C.Shown + ".hcn (2,000)  to " + C.Shown + ".cap (1,488); ", '.');
}

INSTANTIATE_TEST_SUITE_P(
    Names, CliNames,
    ::testing::Values(
        NameCase{"TitleSequence", "a\x1b]0;owned\x07z", "a\\033]0;owned\\az"},
        NameCase{"ForgedLine", "x\nXCopyFile: ERROR! y", "x\\nXCopyFile: ERROR! y"},
        NameCase{"NamedControls", "t\tb\bv\vf\fr\r", "t\\tb\\bv\\vf\\fr\\r"},
        NameCase{"OtherC0AndDelete", "\x01q\x1f\x7f", "\\001q\\037\\177"},
        NameCase{"C1Csi",
                 "c\xc2\x9b"
                 "2J",
                 "c\\u009b2J"},
        NameCase{"C1FirstAndNextLine", "\xc2\x80n\xc2\x85", "\\u0080n\\u0085"},
        NameCase{"InvalidBytes", "bad\xff\xfe\x80", "bad\\xff\\xfe\\x80"},
        NameCase{"OverlongAndSurrogate", "o\xc0\xaf s\xed\xa0\x80", "o\\xc0\\xaf s\\xed\\xa0\\x80"},
        NameCase{"CutSequence", "cut\xe2\x82", "cut\\xe2\\x82"},
        NameCase{"PastLastCodePoint", "big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},
        NameCase{"BackslashBesideEscape", "a\\033\x1b", "a\\\\033\\033"},
        // Ordinary names, unchanged: backslashes, the first characters past the C1 controls,
        // and characters of two, three and four bytes.
        NameCase{"BackslashAlone", "a\\033b", "a\\033b"},
        NameCase{"PastC1", "\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},
        NameCase{"Utf8", "Mess\xc3\xbcng \xe5\x8c\x97\xf0\x9f\x93\xa1",
                 "Mess\xc3\xbcng \xe5\x8c\x97\xf0\x9f\x93\xa1"}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Standard output that cannot take the help, version or header text: a full disk, a pipe whose
// reader has gone, a closed descriptor. The converter says so on standard error and exits 1,
// instead of a success that showed nothing.

struct StdoutCase {
  std::string Name;
  std::vector<std::string> Args;
  std::string Target; // "full": /dev/full; "pipe": a pipe without a reader; "closed"
  int Exit;
  std::string Err;
};

void PrintTo(const StdoutCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliStdout : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(CliStdout, WriteErrorReported) {
  const StdoutCase& C = GetParam();
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(2000, 43));
  const std::string Target = C.Target;
  const auto Redirect = [Target] {
    if (Target == "full") {
      const int Fd = open("/dev/full", O_WRONLY);
      if (Fd < 0 || dup2(Fd, 1) < 0)
        _exit(123);
    } else if (Target == "pipe") {
      int Fds[2];
      if (pipe(Fds) != 0 || dup2(Fds[1], 1) < 0)
        _exit(123);
      close(Fds[0]);
    } else {
      close(1);
    }
  };
  const RunResult R = RunConverter(C.Args, Dir.path().string(), Redirect);
  EXPECT_EQ(R.Exit, C.Exit);
  EXPECT_EQ(R.Err.substr(0, C.Err.size()), C.Err);
  EXPECT_EQ(Lines(R.Err).size(), C.Exit == 0 ? 2u : 1u) << R.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CliStdout,
    ::testing::Values(
        StdoutCase{"HelpToFullDisk",
                   {"--help"},
                   "full",
                   1,
                   "tovrast-convert: write error: No space left on device\n"},
        StdoutCase{"VersionToFullDisk",
                   {"--version"},
                   "full",
                   1,
                   "tovrast-convert: write error: No space left on device\n"},
        StdoutCase{"HeaderToFullDisk",
                   {"--header", "base.hcn"},
                   "full",
                   1,
                   "tovrast-convert: write error: No space left on device\n"},
        StdoutCase{"HelpToClosedPipe",
                   {"--help"},
                   "pipe",
                   1,
                   "tovrast-convert: write error: Broken pipe\n"},
        StdoutCase{"VersionToClosedPipe",
                   {"--version"},
                   "pipe",
                   1,
                   "tovrast-convert: write error: Broken pipe\n"},
        StdoutCase{"HeaderToClosedPipe",
                   {"--header", "base.hcn"},
                   "pipe",
                   1,
                   "tovrast-convert: write error: Broken pipe\n"},
        StdoutCase{"HelpToClosedDescriptor",
                   {"--help"},
                   "closed",
                   1,
                   "tovrast-convert: write error: Bad file descriptor\n"},
        // A conversion writes nothing to standard output, so its state does not matter.
        StdoutCase{"ConversionWithClosedDescriptor", {"base.hcn"}, "closed", 0, " Copy "},
        StdoutCase{"ConversionToFullDisk", {"base.hcn"}, "full", 0, " Copy "}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// --header FILE: the header text exactly on standard output, or the refusal on standard error.

struct HeaderCase {
  std::string Name;
  std::string Content; // written to the file; "<none>": no file
  int Exit;
  std::string Out;
  std::string Err; // "<path>" stands for the file's path
};

void PrintTo(const HeaderCase& C, std::ostream* Os) {
  *Os << C.Name;
}

std::string HeaderFile(const std::string& Text) {
  std::string S = Text;
  S.resize(512, '\0');
  return S + "payload";
}

class CliHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(CliHeader, TextOrRefusal) {
  const HeaderCase& C = GetParam();
  TempDir Dir;
  const std::string Path = Dir.file("base.hcn");
  if (C.Content != "<none>")
    writeFile(Path, C.Content);
  std::string Err = C.Err;
  if (const auto At = Err.find("<path>"); At != std::string::npos)
    Err.replace(At, 6, Path);
  const RunResult R = RunConverter({"--header", Path});
  EXPECT_EQ(R.Exit, C.Exit);
  EXPECT_EQ(R.Out, C.Out);
  EXPECT_EQ(R.Err, Err);
  EXPECT_EQ(Listing(Dir.path()).count("base.cap"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliHeader,
    ::testing::Values(HeaderCase{"TextUpToNul", HeaderFile("CHC\r\nPoint A \xB0\x80\r\n"), 0,
                                 "CHC\r\nPoint A \u00B0\u20AC\r\n", ""},
                      HeaderCase{"TooSmall", std::string(511, 'x'), 1, "",
                                 "File is too small to evaluate!\n"},
                      HeaderCase{"Missing", "<none>", 1, "", "File '<path>' does not exist!\n"}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Failures after the copy has begun keep an older capture and leave no temporary behind.

// A destination folder the converter may not write to. CI runs as root, so the converter is
// started under setpriv without the capabilities that would let root write there anyway.
TEST(Cli, UnwritableFolderKeepsOldCapture) {
  std::vector<std::string> Prefix;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root needs setpriv to drop the override capabilities";
    Prefix = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search",
              "--inh-caps=-all"};
  }
  TempDir Dir;
  fs::create_directory(Dir.path() / "ro");
  writeFile(Dir.file("ro/base.hcn"), makeBytes(100000, 27));
  writeFile(Dir.file("ro/base.cap"), std::string("old capture"));
  ASSERT_EQ(chmod(Dir.file("ro").c_str(), 0555), 0);

  const RunResult R = RunConverter({"ro/base.hcn"}, Dir.path().string(), {}, Prefix);
  chmod(Dir.file("ro").c_str(), 0755);
  EXPECT_EQ(R.Exit, 1);
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  EXPECT_EQ(L[1], "XCopyFile: ERROR! Cannot create 'ro/base.cap': Permission denied");
  EXPECT_EQ(ReadText(Dir.file("ro/base.cap")), "old capture");
  EXPECT_EQ(Listing(Dir.path() / "ro"), (std::set<std::string>{"base.hcn", "base.cap"}));
}

// A write that crosses the file-size limit is cut short; the write of the rest then fails with
// EFBIG, as on a full disk. The signal that would end the program is left at its default, so
// the converter must keep it from ending the program itself.
TEST(Cli, ShortWriteKeepsOldCapture) {
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), makeBytes(1000000, 28));
  writeFile(Dir.file("base.cap"), std::string("old capture"));
  const auto Limit = [] {
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit L{60000, 60000};
    setrlimit(RLIMIT_FSIZE, &L);
  };
  const RunResult R = RunConverter({"--verbose", "base.hcn"}, Dir.path().string(), Limit);
  EXPECT_EQ(R.Exit, 1);
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 4u) << R.Err;
  EXPECT_EQ(L[1], "25,000 / 1,000,000 bytes, 2.5%");
  EXPECT_EQ(L[2], "50,000 / 1,000,000 bytes, 5.0%");
  EXPECT_EQ(L[3], "XCopyFile: ERROR! Cannot write 'base.cap': File too large");
  EXPECT_EQ(ReadText(Dir.file("base.cap")), "old capture");
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

// ---------------------------------------------------------------------------------------------
// On a terminal the progress shows as one line rewritten in place and cleared before the final
// text. Run in-process, telling the converter that its error stream is a terminal; separators
// are the program's own setting, set here to odd ones and put back.
TEST(Cli, LiveLineOnTerminal) {
  TempDir Dir;
  const std::string Src = Dir.file("base.hcn"), Dst = Dir.file("base.cap");
  writeFile(Src, makeBytes(1000000, 29));
  std::ostringstream Out, Err;
  const char* Argv[] = {"tovrast-convert", Src.c_str()};
  const int Exit = RunConvertCli(2, Argv, Out, Err, true, {"~", "?"});

  EXPECT_EQ(Exit, 0);
  EXPECT_EQ(Out.str(), "");
  const std::string Text = Err.str();
  const std::string First = " Copy '" + Src + "' to '" + Dst + "'\n";
  ASSERT_EQ(Text.substr(0, First.size()), First);
  const std::string Clear = "\r\x1b[K";
  const auto ClearAt = Text.rfind(Clear);
  ASSERT_NE(ClearAt, std::string::npos) << "the live line is cleared";
  const std::string Last = Text.substr(ClearAt + Clear.size());
  ASSERT_FALSE(Last.empty());
  EXPECT_EQ(Last.back(), '\n');
  ExpectCompletionLine(Last.substr(0, Last.size() - 1),
                       " Converted " + Src + " (1~000~000)  to " + Dst + " (999~488); ", '?');

  // In between: "\r" + a progress text + clear-to-end, the first block's always among them.
  const std::string Middle = Text.substr(First.size(), ClearAt - First.size());
  const std::regex Live("(\r[0-9~]+ / 1~000~000 bytes, [0-9]+\\?[0-9]%\x1b\\[K)+");
  EXPECT_TRUE(std::regex_match(Middle, Live)) << Middle;
  EXPECT_EQ(Middle.rfind("\r25~000 / 1~000~000 bytes, 2?5%\x1b[K", 0), 0u) << Middle;
}

} // namespace
