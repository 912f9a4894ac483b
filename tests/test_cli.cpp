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
#include "Version.h"
#include "uUtility.h"

using namespace testsupport;

namespace {

using testsupport::PrintTo;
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
        UsageCase{"HeaderAndFiles", {"--header", "a.hcn", "b.hcn"}, 2, "", true, "takes one FILE"},
        UsageCase{"HeaderAndUpdate", {"--header", "a.hcn", "-u"}, 2, "", true, "takes one FILE"},
        UsageCase{"HeaderAndRecursive",
                  {"--recursive", "--header", "a.hcn"},
                  2,
                  "",
                  true,
                  "takes one FILE"},
        // Short options may share an argument, each one known; long ones are written in full.
        UsageCase{"UnknownInCluster", {"-ru", "-rx", "a.hcn"}, 2, "", true, "unknown option '-rx'"},
        UsageCase{"HelpLetterInCluster", {"-rhelp"}, 2, "", true, "unknown option '-rhelp'"},
        UsageCase{
            "AbbreviatedRecursive", {"--rec", "a.hcn"}, 2, "", true, "unknown option '--rec'"},
        UsageCase{"AbbreviatedUpdate", {"--up", "a.hcn"}, 2, "", true, "unknown option '--up'"},
        UsageCase{"UpdateWithValue", {"--update=yes", "a.hcn"}, 2, "", true, "'--update=yes'"},
        UsageCase{"CheckAndOutputDir",
                  {"--check", "-o", "out", "a.hcn"},
                  2,
                  "",
                  true,
                  "'--check' converts nothing"},
        UsageCase{
            "CheckAndRinex", {"--rinex", "--check", "a.hcn"}, 2, "", true, "converts nothing"},
        UsageCase{"CheckWithoutFile", {"--check"}, 2, "", true, "missing FILE"},
        UsageCase{"RinexVersionUnknown",
                  {"--rinex", "--rinex-version", "3.02", "a.hcn"},
                  2,
                  "",
                  true,
                  "takes 3.04 or 2.11"},
        UsageCase{"RinexVersionAlone",
                  {"--rinex-version=2.11", "a.hcn"},
                  2,
                  "",
                  true,
                  "'--rinex-version' needs --rinex"},
        UsageCase{"AbbreviatedRinex", {"--rin", "a.hcn"}, 2, "", true, "unknown option '--rin'"},
        UsageCase{"JobsZero",
                  {"--rinex", "-j", "0", "a.hcn"},
                  2,
                  "",
                  true,
                  "option '-j' takes a whole number of convbins from 1 to 1024"},
        UsageCase{"JobsNotANumber",
                  {"--rinex", "--jobs=two", "a.hcn"},
                  2,
                  "",
                  true,
                  "option '--jobs=two' takes a whole number"},
        UsageCase{"JobsWithASign",
                  {"--rinex", "-j+2", "a.hcn"},
                  2,
                  "",
                  true,
                  "option '-j+2' takes a whole number"},
        UsageCase{"JobsWithAUnit",
                  {"--rinex", "--jobs", "2x", "a.hcn"},
                  2,
                  "",
                  true,
                  "option '--jobs' takes a whole number"},
        UsageCase{"JobsTooMany",
                  {"--rinex", "-j", "1025", "a.hcn"},
                  2,
                  "",
                  true,
                  "option '-j' takes a whole number"},
        UsageCase{"JobsMissing",
                  {"a.hcn", "--rinex", "-j"},
                  2,
                  "",
                  true,
                  "option '-j' takes a whole number"},
        UsageCase{"AbbreviatedJobs",
                  {"--rinex", "--job=2", "a.hcn"},
                  2,
                  "",
                  true,
                  "unknown option '--job=2'"}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// --verbose: every status text, one per line, in order, as the window's status line gets them.

struct VerboseCase {
  std::string Name;
  std::size_t Size;
  std::vector<std::string> Progress;
  std::string SourceSize, DestSize; // as the completion text gives them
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
  EXPECT_TRUE(IsCompletionText(L.back(), Src, C.SourceSize, Dst, C.DestSize)) << L.back();
  EXPECT_EQ(readFile(Dst), Payload(Input));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliVerbose,
    ::testing::Values(VerboseCase{"Million", 1000000, MillionProgress(), "1,000,000", "999,488"},
                      VerboseCase{"OneBlockExactly",
                                  25512,
                                  {"25,000 / 25,512 bytes, 98.0%", "25,000 / 25,512 bytes, 98.0%"},
                                  "25,512",
                                  "25,000"}),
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
  EXPECT_TRUE(IsCompletionText(L[1], Src, "1,000,000", Dst, "999,488")) << L[1];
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
  EXPECT_TRUE(IsCompletionText(L[1], "a.hcn", "30,000", "a.cap", "29,488")) << L[1];
  EXPECT_EQ(L[2], "XCopyFile: ERROR! Missing source file missing.hcn");
  EXPECT_EQ(L[3], " Copy 'b.hcn' to 'b.cap'");
  EXPECT_TRUE(IsCompletionText(L[4], "b.hcn", "800", "b.cap", "288")) << L[4];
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
// Folder arguments: the files named *.hcn directly in them, in name order; with -r those of their
// subfolders too, each folder's files before its subfolders', links to folders inside never
// followed. A last line counts the files.

// Makes the tree below Dir: "path" a file (its contents seeded by its place in the list),
// "path/" a folder, "path -> target" a link.
void MakeTree(const TempDir& Dir, const std::vector<std::string>& Tree) {
  std::uint32_t Seed = 50;
  for (const std::string& Entry : Tree) {
    const fs::path Path = Dir.path() / Entry.substr(0, Entry.find(' '));
    fs::create_directories(Path.parent_path());
    if (const auto Arrow = Entry.find(" -> "); Arrow != std::string::npos)
      fs::create_symlink(Entry.substr(Arrow + 4), Path);
    else if (Entry.ends_with('/'))
      fs::create_directories(Path);
    else
      writeFile(Path.string(), makeBytes(600 + 37 * Seed, Seed));
    ++Seed;
  }
}

// Checks a run's standard error, its progress lines (--verbose) left out: each " Copy 'IN' to
// 'OUT'" line is followed by IN's completion line, and OUT then holds IN's payload; without the
// completion lines, the lines are Expected ("<tmp>" standing for Dir). Returns the captures the
// copy lines name, as found on the disk.
std::set<fs::path> CheckRun(const TempDir& Dir, const std::string& Err,
                            const std::vector<std::string>& Expected) {
  const std::string Tmp = Dir.path().string();
  const auto InDir = [&Dir](const std::string& Path) {
    return fs::path(Path).is_absolute() ? fs::path(Path) : Dir.path() / Path;
  };
  const testsupport::ConverterErr Run = testsupport::readConverterErr(Err);
  EXPECT_TRUE(Run.uncompleted.empty()) << Err;
  std::set<fs::path> Captures;
  for (const auto& [In, Out] : Run.copies) {
    if (fs::exists(InDir(Out))) {
      EXPECT_EQ(readFile(InDir(Out).string()), Payload(readFile(InDir(In).string()))) << Out;
      Captures.insert(fs::canonical(InDir(Out)));
    } else {
      ADD_FAILURE() << "no capture " << Out;
    }
  }
  std::vector<std::string> Want;
  for (const std::string& Line : Expected)
    Want.push_back(WithTmp(Line, Tmp));
  EXPECT_EQ(Run.shown, Want) << Err;
  return Captures;
}

// Every capture file below Dir (links not followed), with its inode.
std::map<fs::path, ino_t> CapturesIn(const TempDir& Dir) {
  std::map<fs::path, ino_t> Found;
  for (const auto& E : fs::recursive_directory_iterator(Dir.path()))
    if (E.is_regular_file() && !E.is_symlink() && E.path().extension() == ".cap") {
      struct stat St {};
      EXPECT_EQ(::lstat(E.path().c_str(), &St), 0);
      Found[fs::canonical(E.path())] = St.st_ino;
    }
  return Found;
}

std::set<fs::path> Keys(const std::map<fs::path, ino_t>& Map) {
  std::set<fs::path> Set;
  for (const auto& [Path, Inode] : Map)
    Set.insert(Path);
  return Set;
}

// The prefix that runs the converter where permission bits bite; false when that cannot be.
bool WherePermissionsBite(std::vector<std::string>& Prefix) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
    return false;
  Prefix = WithoutDacOverride();
  return true;
}

struct FolderCase {
  std::string Name;
  std::vector<std::string> Tree;   // see MakeTree
  std::vector<std::string> Locked; // folders closed (mode 0) for the run
  std::vector<std::string> Args;   // "<tmp>" is the work folder, where the run starts
  int Exit;
  std::vector<std::string> Err; // standard error without the completion lines
};

class CliFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(CliFolder, FilesFoundAndConverted) {
  const FolderCase& C = GetParam();
  TempDir Dir;
  MakeTree(Dir, C.Tree);
  std::vector<std::string> Prefix;
  if (!C.Locked.empty() && !WherePermissionsBite(Prefix))
    GTEST_SKIP() << "running as root needs setpriv to drop the override capabilities";
  for (const std::string& Folder : C.Locked)
    ASSERT_EQ(chmod(Dir.file(Folder).c_str(), 0), 0);
  std::vector<std::string> Args;
  for (const std::string& A : C.Args)
    Args.push_back(WithTmp(A, Dir.path().string()));

  const RunResult R = RunConverter(Args, Dir.path().string(), {}, Prefix);
  for (const std::string& Folder : C.Locked)
    chmod(Dir.file(Folder).c_str(), 0755);
  EXPECT_EQ(R.Exit, C.Exit) << R.Err;
  EXPECT_EQ(R.Out, "");
  const std::set<fs::path> Captures = CheckRun(Dir, R.Err, C.Err);
  // No capture but those the texts name: nothing converted through a link to a folder, nothing
  // from a subfolder without -r.
  EXPECT_EQ(Keys(CapturesIn(Dir)), Captures);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CliFolder,
    ::testing::Values(
        FolderCase{"NameOrderAnyCaseOthersIgnored",
                   {"d/b.hcn", "d/A.HCN", "d/c.Hcn", "d/B2.hcn", "d/notes.txt", "d/x.hcnx", "d/hcn",
                    "d/sub/s.hcn", "d/dir.hcn/in.hcn"},
                   {},
                   {"d"},
                   0,
                   {" Copy 'd/A.HCN' to 'd/A.cap'", " Copy 'd/b.hcn' to 'd/b.cap'",
                    " Copy 'd/B2.hcn' to 'd/B2.cap'", " Copy 'd/c.Hcn' to 'd/c.cap'",
                    "4 files: 4 converted, 0 failed"}},
        FolderCase{"RecursiveFolderBeforeSubfolders",
                   {"d/z.hcn", "d/a/x.hcn", "d/a/b/y.hcn", "d/B/w.HCN", "d/B/v.hcn", "d/a/b/c/"},
                   {},
                   {"--recursive", "d"},
                   0,
                   {" Copy 'd/z.hcn' to 'd/z.cap'", " Copy 'd/a/x.hcn' to 'd/a/x.cap'",
                    " Copy 'd/a/b/y.hcn' to 'd/a/b/y.cap'", " Copy 'd/B/v.hcn' to 'd/B/v.cap'",
                    " Copy 'd/B/w.HCN' to 'd/B/w.cap'", "5 files: 5 converted, 0 failed"}},
        // Links to folders, the tree's own among them (a loop), are passed by, as are links
        // named *.hcn that lead to a folder or nowhere; a link to a file is the file.
        FolderCase{"RecursiveLinksToFoldersNotFollowed",
                   {"d/a.hcn", "d/loop -> .", "d/up -> ..", "other/o.hcn", "other/p.hcn",
                    "d/other -> ../other", "d/o.hcn -> ../other/o.hcn", "d/dir.hcn/in.hcn",
                    "d/gone.hcn -> nowhere.hcn", "d/dirlink.hcn -> ../other"},
                   {},
                   {"-r", "d"},
                   0,
                   {" Copy 'd/a.hcn' to 'd/a.cap'", " Copy 'd/o.hcn' to 'd/o.cap'",
                    " Copy 'd/dir.hcn/in.hcn' to 'd/dir.hcn/in.cap'",
                    "3 files: 3 converted, 0 failed"}},
        // The folder the user names is followed even when it is a link.
        FolderCase{"LinkNamedAsArgumentFollowed",
                   {"real/a.hcn", "real/sub/b.hcn", "real/sub/back -> ..", "l -> real"},
                   {},
                   {"-r", "l"},
                   0,
                   {" Copy 'l/a.hcn' to 'l/a.cap'", " Copy 'l/sub/b.hcn' to 'l/sub/b.cap'",
                    "2 files: 2 converted, 0 failed"}},
        FolderCase{"NoHcnFiles",
                   {"d/notes.txt", "d/sub/a.hcn"},
                   {},
                   {"d"},
                   0,
                   {" No HCN files in 'd'", "0 files: 0 converted, 0 failed"}},
        FolderCase{"NoHcnFilesInTree",
                   {"d/sub/", "d/notes.txt"},
                   {},
                   {"-r", "d"},
                   0,
                   {" No HCN files in 'd' or its subfolders", "0 files: 0 converted, 0 failed"}},
        FolderCase{"FilesAndFolderInOrder",
                   {"x.dat", "d/a.hcn", "y.hcn"},
                   {},
                   {"x.dat", "d/", "y.hcn", "missing.hcn"},
                   1,
                   {" Copy 'x.dat' to 'x.cap'", " Copy 'd/a.hcn' to 'd/a.cap'",
                    " Copy 'y.hcn' to 'y.cap'", "XCopyFile: ERROR! Missing source file missing.hcn",
                    "4 files: 3 converted, 1 failed"}},
        // A missing file fails and counts; a folder without HCN files is no file and counts
        // nothing, as in the window's batch.
        FolderCase{"MissingFileAndEmptyFolder",
                   {"a.hcn", "b.hcn", "empty/"},
                   {},
                   {"missing.hcn", "empty", "a.hcn", "b.hcn"},
                   1,
                   {"XCopyFile: ERROR! Missing source file missing.hcn", " No HCN files in 'empty'",
                    " Copy 'a.hcn' to 'a.cap'", " Copy 'b.hcn' to 'b.cap'",
                    "3 files: 2 converted, 1 failed"}},
        // Files only: the texts as ever, no last line.
        FolderCase{"RecursiveWithFilesOnly",
                   {"a.hcn", "b.hcn"},
                   {},
                   {"-r", "a.hcn", "b.hcn"},
                   0,
                   {" Copy 'a.hcn' to 'a.cap'", " Copy 'b.hcn' to 'b.cap'"}},
        // Two files of a tree with one name, into one output folder: the later one is refused.
        FolderCase{"SameNameIntoOutputFolder",
                   {"d/day1/base.hcn", "d/day2/base.hcn", "d/day2/other.hcn"},
                   {},
                   {"-r", "-o", "caps", "<tmp>/d"},
                   1,
                   {" Copy '<tmp>/d/day1/base.hcn' to '<tmp>/caps/base.cap'",
                    "XCopyFile: ERROR! Cannot copy '<tmp>/d/day2/base.hcn' to "
                    "'<tmp>/caps/base.cap': it was just written from '<tmp>/d/day1/base.hcn'",
                    " Copy '<tmp>/d/day2/other.hcn' to '<tmp>/caps/other.cap'",
                    "3 files: 2 converted, 1 failed"}},
        // A folder that cannot be read fails the run, which goes on with the others.
        FolderCase{"UnreadableSubfolder",
                   {"d/a.hcn", "d/locked/b.hcn", "d/z/c.hcn"},
                   {"d/locked"},
                   {"-r", "d"},
                   1,
                   {"XCopyFile: ERROR! Cannot read folder 'd/locked': Permission denied",
                    " Copy 'd/a.hcn' to 'd/a.cap'", " Copy 'd/z/c.hcn' to 'd/z/c.cap'",
                    "3 files: 2 converted, 1 failed"}},
        FolderCase{"UnreadableFolderArgument",
                   {"d/a.hcn", "x.hcn"},
                   {"d"},
                   {"d", "x.hcn"},
                   1,
                   {"XCopyFile: ERROR! Cannot read folder 'd': Permission denied",
                    " Copy 'x.hcn' to 'x.cap'", "2 files: 1 converted, 1 failed"}}),
    [](const auto& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// -u: a second run skips the inputs whose captures are as a conversion would leave them, and
// converts the others: a changed input, a capture of another size, a missing one.

struct UpdateCase {
  std::string Name;
  std::vector<std::string> Tree;
  std::vector<std::string> First;             // the first run's arguments
  std::function<void(const TempDir&)> Change; // between the runs
  std::vector<std::string> Second;
  int Exit;
  std::vector<std::string> Err; // the second run's, without the completion lines
};

class CliUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(CliUpdate, SecondRun) {
  const UpdateCase& C = GetParam();
  TempDir Dir;
  MakeTree(Dir, C.Tree);
  const RunResult First = RunConverter(C.First, Dir.path().string());
  ASSERT_NE(First.Exit, 2) << First.Err;
  if (C.Change)
    C.Change(Dir);
  const std::map<fs::path, ino_t> Before = CapturesIn(Dir);

  const RunResult R = RunConverter(C.Second, Dir.path().string());
  EXPECT_EQ(R.Exit, C.Exit) << R.Err;
  EXPECT_EQ(R.Out, "");
  const std::set<fs::path> Written = CheckRun(Dir, R.Err, C.Err);
  // A skipped capture is the very file it was: not written again.
  for (const auto& [Path, Inode] : CapturesIn(Dir))
    if (!Written.count(Path)) {
      ASSERT_TRUE(Before.count(Path)) << Path;
      EXPECT_EQ(Before.at(Path), Inode) << Path << " was written again";
    }
}

// 2021-06-01 12:00:00 UTC: a time no capture of the first run has.
constexpr time_t Noon2021 = 1622548800;

void SetMTime(const std::string& Path, time_t Seconds) {
  const timespec Times[2] = {{Seconds, 0}, {Seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0) << Path;
}

time_t MTimeOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(stat(Path.c_str(), &St), 0) << Path;
  return St.st_mtime;
}

const std::vector<std::string> Tree3{"d/b.hcn", "d/A.hcn", "d/sub/c.hcn"};

INSTANTIATE_TEST_SUITE_P(
    Runs, CliUpdate,
    ::testing::Values(
        UpdateCase{"VerboseSaysEachOne",
                   Tree3,
                   {"-r", "d"},
                   {},
                   {"-u", "-r", "--verbose", "d"},
                   0,
                   {" Up to date: 'd/A.cap' (from 'd/A.hcn')",
                    " Up to date: 'd/b.cap' (from 'd/b.hcn')",
                    " Up to date: 'd/sub/c.cap' (from 'd/sub/c.hcn')",
                    "3 files: 0 converted, 0 failed, 3 up to date"}},
        UpdateCase{"QuietSaysTheCount",
                   Tree3,
                   {"-r", "d"},
                   {},
                   {"--update", "--recursive", "d"},
                   0,
                   {"3 files: 0 converted, 0 failed, 3 up to date"}},
        UpdateCase{
            "ChangedInputConvertedAlone",
            Tree3,
            {"-r", "d"},
            [](const TempDir& Dir) { SetMTime(Dir.file("d/b.hcn"), Noon2021); },
            {"-ru", "d"},
            0,
            {" Copy 'd/b.hcn' to 'd/b.cap'", "3 files: 1 converted, 0 failed, 2 up to date"}},
        UpdateCase{"CaptureOfOtherSizeConverted",
                   Tree3,
                   {"-r", "d"},
                   [](const TempDir& Dir) {
                     const std::string Cap = Dir.file("d/sub/c.cap");
                     const time_t Time = MTimeOf(Cap);
                     fs::resize_file(Cap, fs::file_size(Cap) - 1);
                     SetMTime(Cap, Time);
                   },
                   {"-u", "-r", "d"},
                   0,
                   {" Copy 'd/sub/c.hcn' to 'd/sub/c.cap'",
                    "3 files: 1 converted, 0 failed, 2 up to date"}},
        UpdateCase{
            "MissingCaptureConverted",
            Tree3,
            {"-r", "d"},
            [](const TempDir& Dir) { fs::remove(Dir.file("d/A.cap")); },
            {"-u", "-r", "d"},
            0,
            {" Copy 'd/A.hcn' to 'd/A.cap'", "3 files: 1 converted, 0 failed, 2 up to date"}},
        // Before 1980 a capture carries the time of its conversion, so it is never up to date.
        UpdateCase{
            "InputBefore1980AlwaysConverted",
            Tree3,
            {"-r", "d"},
            [](const TempDir& Dir) {
              SetMTime(Dir.file("d/b.hcn"), 157766400);
              SetMTime(Dir.file("d/b.cap"), 157766400);
            },
            {"-u", "-r", "d"},
            0,
            {" Copy 'd/b.hcn' to 'd/b.cap'", "3 files: 1 converted, 0 failed, 2 up to date"}},
        // The capture looked at is the one the run would write: in the output folder.
        UpdateCase{"OutputFolderUpToDate",
                   Tree3,
                   {"-r", "-o", "caps", "d"},
                   {},
                   {"-u", "-r", "--verbose", "-o", "caps", "d"},
                   0,
                   {" Up to date: '<tmp>/caps/A.cap' (from 'd/A.hcn')",
                    " Up to date: '<tmp>/caps/b.cap' (from 'd/b.hcn')",
                    " Up to date: '<tmp>/caps/c.cap' (from 'd/sub/c.hcn')",
                    "3 files: 0 converted, 0 failed, 3 up to date"}},
        UpdateCase{"CapturesBesideDoNotCountForOutputFolder",
                   {"d/b.hcn", "d/A.hcn"},
                   {"d"},
                   {},
                   {"-u", "-o", "caps", "d"},
                   0,
                   {" Copy 'd/A.hcn' to '<tmp>/caps/A.cap'",
                    " Copy 'd/b.hcn' to '<tmp>/caps/b.cap'", "2 files: 2 converted, 0 failed"}},
        // Names given one by one, whatever their extension, are skipped the same way.
        UpdateCase{"ExplicitNames",
                   {"d/b.hcn", "d/A.hcn", "x.dat"},
                   {"d/A.hcn", "x.dat"},
                   {},
                   {"-u", "--verbose", "x.dat", "d/A.hcn", "d/b.hcn"},
                   0,
                   {" Up to date: 'x.cap' (from 'x.dat')",
                    " Up to date: 'd/A.cap' (from 'd/A.hcn')", " Copy 'd/b.hcn' to 'd/b.cap'",
                    "3 files: 1 converted, 0 failed, 2 up to date"}},
        // A capture skipped as up to date belongs to its input for the run, as a written one
        // does: a later input with the same capture is refused, not written over it.
        UpdateCase{"SameNameAfterSkippedCapture",
                   {"d/day1/base.hcn", "d/day2/base.hcn"},
                   {"-r", "-o", "caps", "d"},
                   {},
                   {"-u", "-r", "-o", "caps", "d"},
                   1,
                   {"XCopyFile: ERROR! Cannot copy 'd/day2/base.hcn' to '<tmp>/caps/base.cap': it "
                    "is the up-to-date capture of 'd/day1/base.hcn'",
                    "2 files: 0 converted, 1 failed, 1 up to date"}}),
    [](const auto& Info) { return Info.param.Name; });

// Ten thousand small files in one folder, in name order; a second run with -u in this process,
// with the program's separators set to odd ones, finds every capture up to date.
TEST(Cli, TenThousandFilesInOneFolder) {
  TempDir Dir;
  fs::create_directory(Dir.path() / "d");
  const std::vector<unsigned char> Input = makeBytes(520, 60);
  constexpr int Count = 10000;
  auto NameOf = [](int I) {
    std::string N = std::to_string(I);
    return "d/f" + std::string(5 - N.size(), '0') + N;
  };
  for (int I = 0; I < Count; ++I)
    writeFile(Dir.file(NameOf(I) + ".hcn"), Input);

  const RunResult R = RunConverter({"-r", "d"}, Dir.path().string());
  EXPECT_EQ(R.Exit, 0);
  const auto L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u * Count + 1);
  for (int I = 0; I < Count; ++I)
    ASSERT_EQ(L[2 * I], " Copy '" + NameOf(I) + ".hcn' to '" + NameOf(I) + ".cap'");
  EXPECT_EQ(L.back(), "10,000 files: 10,000 converted, 0 failed");
  EXPECT_EQ(readFile(Dir.file(NameOf(Count - 1) + ".cap")), Payload(Input));

  const std::string Folder = Dir.file("d");
  const char* Argv[] = {"tovrast-convert", "-u", "-r", Folder.c_str()};
  std::ostringstream Out, Err;
  EXPECT_EQ(RunConvertCli(4, Argv, Out, Err, false, {"~", "?"}), 0);
  EXPECT_EQ(Err.str(), "10~000 files: 0 converted, 0 failed, 10~000 up to date\n");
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
  EXPECT_TRUE(IsCompletionText(L[1], C.Shown + ".hcn", "2,000", C.Shown + ".cap", "1,488")) << L[1];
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
// The RINEX header's values: each refused with a usage error that names the option and why, or
// taken (the run then fails only on its missing FILE, after the options were read).

struct HeaderValueCase {
  std::string Name;
  std::vector<std::string> Args; // before the FILE; --rinex is not added
  std::string Error;             // the usage error's first line; empty: the values are taken
};

// A value of Count letters, for the fields' widths.
std::string Letters(std::size_t Count) {
  return std::string(Count, 'a');
}

void PrintTo(const HeaderValueCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliRinexHeader : public ::testing::TestWithParam<HeaderValueCase> {};

TEST_P(CliRinexHeader, UsageErrorOrTaken) {
  const HeaderValueCase& C = GetParam();
  TempDir Dir;
  // No log there: a run past the options fails on it without starting convbin.
  const std::string Missing = Dir.file("missing.hcn");
  std::vector<std::string> Args{"tovrast-convert"};
  Args.insert(Args.end(), C.Args.begin(), C.Args.end());
  Args.push_back(Missing);
  std::vector<const char*> Argv;
  for (const std::string& Arg : Args)
    Argv.push_back(Arg.c_str());
  std::ostringstream Out, Err;
  const int Exit = RunConvertCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  EXPECT_EQ(Out.str(), "");
  if (C.Error.empty()) {
    EXPECT_EQ(Exit, 1) << Err.str();
    EXPECT_EQ(Err.str().find("tovrast-convert: option"), std::string::npos) << Err.str();
    EXPECT_EQ(Err.str().find("Try 'tovrast-convert --help'"), std::string::npos) << Err.str();
  } else {
    EXPECT_EQ(Exit, 2);
    EXPECT_EQ(Err.str(), "tovrast-convert: " + C.Error +
                             "\nTry 'tovrast-convert --help' for more information.\n");
  }
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{});
}

HeaderValueCase Taken(const std::string& Name, const std::string& Option,
                      const std::string& Value) {
  return {Name, {"--rinex", Option, Value}, ""};
}

HeaderValueCase Refused(const std::string& Name, const std::string& Option,
                        const std::string& Value, const std::string& Why) {
  return {Name, {"--rinex", Option, Value}, "option '" + Option + "' " + Why};
}

const std::string TooLong20 = "takes at most 20 characters (it has 21)";
const std::string NotAscii = "takes printable ASCII characters only";
const std::string NoSlash = "cannot hold '/', which convbin takes as the end of the value";
const std::string DeltaForm = "takes H or H,E,N in metres";
const std::string IntervalWhy = "takes a number of seconds above 0 and at most 86400, like 30";
const std::string TimeForm = "takes a GPS time as YYYY/MM/DD HH:MM:SS";
const std::string RealTime = TimeForm + ", a real date and time";
const std::string DeltaNumber = "takes H or H,E,N in metres, each a number like 1.523";

INSTANTIATE_TEST_SUITE_P(
    Rinex, CliRinexHeader,
    ::testing::Values(
        Taken("Marker", "--marker", "BASE 1"),
        // Only the values convbin splits at '/' refuse it.
        Taken("MarkerWithSlash", "--marker", "BASE/1"), Taken("Marker60", "--marker", Letters(60)),
        Refused("Marker61", "--marker", Letters(61), "takes at most 60 characters (it has 61)"),
        Refused("MarkerEmpty", "--marker", "", "needs a value"),
        Refused("MarkerUtf8", "--marker", "M\xC3\xA4rz", NotAscii),
        Refused("MarkerTab", "--marker", "a\tb", NotAscii),
        Refused("MarkerDelete", "--marker", "a\x7F", NotAscii),
        Taken("MarkerNumber", "--marker-number", "12345M001"),
        Taken("MarkerNumberWithSlash", "--marker-number", "12/34"),
        Refused("MarkerNumber21", "--marker-number", Letters(21), TooLong20),
        Taken("Observer20", "--observer", Letters(20)),
        Refused("Observer21", "--observer", Letters(21), TooLong20),
        Refused("ObserverWithSlash", "--observer", "J/D", NoSlash),
        Refused("ObserverLatin1", "--observer", "Jos\xE9", NotAscii),
        Taken("Agency40", "--agency", Letters(40)),
        Refused("Agency41", "--agency", Letters(41), "takes at most 40 characters (it has 41)"),
        Refused("AgencyWithSlash", "--agency", "A/B", NoSlash),
        Taken("Receiver", "--receiver", "5123K/CHC I80/1.2.3"),
        Taken("ReceiverTypeAlone", "--receiver", "/CHC I80/"),
        Taken("ReceiverAllEmpty", "--receiver", "//"),
        Refused("ReceiverTwoParts", "--receiver", "5123K/CHC I80",
                "takes NUMBER/TYPE/VERSION (any of them may be empty)"),
        Refused("ReceiverFourParts", "--receiver", "a/b/c/d",
                "takes NUMBER/TYPE/VERSION (any of them may be empty)"),
        HeaderValueCase{"ReceiverTypeLong",
                        {"--rinex", "--receiver", "1/" + Letters(21) + "/2"},
                        "option '--receiver': its TYPE " + TooLong20},
        HeaderValueCase{"ReceiverVersionUtf8",
                        {"--rinex", "--receiver", "1/I80/\xC3\xA4"},
                        "option '--receiver': its VERSION " + NotAscii},
        Refused("ReceiverEmpty", "--receiver", "", "needs a value"),
        Taken("AntennaIgs", "--antenna", "TRM57971.00     NONE"),
        Taken("AntennaCodeAlone", "--antenna", "CHCI80"),
        Taken("AntennaCodeAndRadome", "--antenna", "TRM57971.00 SCIS"),
        Refused("Antenna21", "--antenna", "TRM57971.00     NONEX", TooLong20),
        Refused("AntennaWithSlash", "--antenna", "TRM/57971", NoSlash),
        Refused("AntennaUtf8", "--antenna", "CHC\xC2\xB5", NotAscii),
        Taken("AntennaNumber", "--antenna-number", "A77"),
        Refused("AntennaNumber21", "--antenna-number", Letters(21), TooLong20),
        Refused("AntennaNumberWithSlash", "--antenna-number", "1/2", NoSlash),
        Taken("DeltaHeight", "--antenna-delta", "1.523"),
        Taken("DeltaAllThree", "--antenna-delta", "1.523,0.01,-0.02"),
        Taken("DeltaPlusSign", "--antenna-delta", "+1.5"),
        Taken("DeltaWhole", "--antenna-delta", "2"),
        // A decimal comma reads as two values, which the form does not allow.
        Refused("DeltaDecimalComma", "--antenna-delta", "1,523", DeltaForm),
        Refused("DeltaFourValues", "--antenna-delta", "1,2,3,4", DeltaForm),
        Refused("DeltaWord", "--antenna-delta", "high", DeltaNumber),
        Refused("DeltaNan", "--antenna-delta", "nan", DeltaNumber),
        Refused("DeltaInfinite", "--antenna-delta", "inf", DeltaNumber),
        Refused("DeltaExponent", "--antenna-delta", "1e3", DeltaNumber),
        Refused("DeltaLeadingSpace", "--antenna-delta", " 1.5", DeltaNumber),
        Refused("DeltaUnitAfter", "--antenna-delta", "1.5m", DeltaNumber),
        Refused("DeltaEmptyEast", "--antenna-delta", "1.5,,0", DeltaNumber),
        Refused("DeltaTooLarge", "--antenna-delta", "10000", "takes metres below 10000"),
        Refused("DeltaTooLow", "--antenna-delta", "1,0,-12000", "takes metres below 10000"),
        Refused("DeltaEmpty", "--antenna-delta", "", "needs a value"),
        Taken("Interval", "--rinex-interval", "30"),
        Taken("IntervalFraction", "--rinex-interval", "0.5"),
        Refused("IntervalZero", "--rinex-interval", "0", IntervalWhy),
        Refused("IntervalNegative", "--rinex-interval", "-15", IntervalWhy),
        Refused("IntervalDecimalComma", "--rinex-interval", "0,5", IntervalWhy),
        Refused("IntervalOverADay", "--rinex-interval", "86401", IntervalWhy),
        Taken("From", "--rinex-from", "2014/07/06 08:40:00"),
        Taken("ToLeapDay", "--rinex-to", "2016/02/29 23:59:59"),
        Refused("FromDashes", "--rinex-from", "2014-07-06 08:40:00", TimeForm),
        Refused("FromNoSeconds", "--rinex-from", "2014/07/06 08:40", TimeForm),
        Refused("FromFebruary30", "--rinex-from", "2014/02/30 08:40:00", RealTime),
        Refused("ToHour24", "--rinex-to", "2014/07/06 24:00:00", RealTime),
        Refused("FromBeforeGps", "--rinex-from", "1980/01/05 23:59:59",
                "takes a time from 1980/01/06 00:00:00 on"),
        Refused("ToYear2100", "--rinex-to", "2100/01/01 00:00:00",
                "takes a year from 1980 to 2099"),
        HeaderValueCase{
            "ToNotAfterFrom",
            {"--rinex", "--rinex-to", "2014/07/06 08:40:00", "--rinex-from", "2014/07/06 08:40:00"},
            "option '--rinex-to' takes a time after --rinex-from"},
        HeaderValueCase{"IntervalWithoutRinex",
                        {"--rinex-interval", "30"},
                        "option '--rinex-interval' needs --rinex"},
        HeaderValueCase{
            "MarkerWithoutRinex", {"--marker", "BASE"}, "option '--marker' needs --rinex"},
        HeaderValueCase{"FirstOfSeveralWithoutRinex",
                        {"--antenna-delta", "1.5", "--marker", "BASE"},
                        "option '--antenna-delta' needs --rinex"},
        HeaderValueCase{
            "AbbreviatedAntenna", {"--rinex", "--ant", "CHCI80"}, "unknown option '--ant'"}),
    RowName<HeaderValueCase>);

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
  EXPECT_TRUE(
      IsCompletionText(Last.substr(0, Last.size() - 1), Src, "1~000~000", Dst, "999~488", "?"))
      << Last;

  // In between: "\r" + a progress text + clear-to-end, the first block's always among them.
  const std::string Middle = Text.substr(First.size(), ClearAt - First.size());
  const std::regex Live("(\r[0-9~]+ / 1~000~000 bytes, [0-9]+\\?[0-9]%\x1b\\[K)+");
  EXPECT_TRUE(std::regex_match(Middle, Live)) << Middle;
  EXPECT_EQ(Middle.rfind("\r25~000 / 1~000~000 bytes, 2?5%\x1b[K", 0), 0u) << Middle;
}

} // namespace
