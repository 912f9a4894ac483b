// The pieces a run over many files is made of: which names are HCN files, the name order, the
// files a folder is found to hold, whether a capture is up to date, the summary line, and the
// step each file of a run goes through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Batch.h"
#include "ConvertStep.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

using testsupport::PrintTo;

// ---------------------------------------------------------------------------------------------
// IsHcnName: the last four bytes are ".hcn" in any letter case, and nothing else.

struct HcnNameRow {
  std::string Name;
  std::string Text;
  bool Hcn;
};

class HcnName : public testing::TestWithParam<HcnNameRow> {};

TEST_P(HcnName, ExtensionLetterCaseIgnored) {
  EXPECT_EQ(IsHcnName(GetParam().Text), GetParam().Hcn);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HcnName,
    testing::Values(HcnNameRow{"Lower", "base.hcn", true}, HcnNameRow{"Upper", "BASE.HCN", true},
                    HcnNameRow{"Mixed", "b.hCn", true}, HcnNameRow{"OnlyExtension", ".hcn", true},
                    HcnNameRow{"TwoDots", "a..hcn", true},
                    HcnNameRow{"InFolder", "d.cap/x.hcn", true},
                    HcnNameRow{"NoDot", "basehcn", false}, HcnNameRow{"Short", "hcn", false},
                    HcnNameRow{"Empty", "", false}, HcnNameRow{"Longer", "a.hcnx", false},
                    HcnNameRow{"Shorter", "a.hc", false},
                    HcnNameRow{"TrailingBlank", "a.hcn ", false},
                    HcnNameRow{"OtherExtension", "a.cap", false},
                    // Byte 0x0e is '.' without the case bit: only letters are folded.
                    HcnNameRow{"DotCaseBit", "a\x0ehcn", false}),
    RowName<HcnNameRow>);

// ---------------------------------------------------------------------------------------------
// NameOrderLess: ASCII letters folded first, then plain byte order to break ties; a strict weak
// order, so that a sort with it lists every name once and the same way every time.

struct OrderRow {
  std::string Name;
  std::string First;
  std::string Second; // First comes strictly before Second
};

class NameOrder : public testing::TestWithParam<OrderRow> {};

TEST_P(NameOrder, StrictlyBefore) {
  const OrderRow& R = GetParam();
  EXPECT_TRUE(NameOrderLess(R.First, R.Second));
  EXPECT_FALSE(NameOrderLess(R.Second, R.First));
  EXPECT_FALSE(NameOrderLess(R.First, R.First));
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, NameOrder,
    testing::Values(
        OrderRow{"CaseIgnored", "a.hcn", "B.hcn"},
        OrderRow{"CaseIgnoredUpperFirst", "A.hcn", "b.hcn"},
        OrderRow{"EqualFoldedUpperFirst", "Base.hcn", "base.hcn"},
        OrderRow{"PrefixFirst", "base", "base.hcn"},
        OrderRow{"DotBeforeDigit", "base.hcn", "base2.hcn"},
        OrderRow{"DigitsByBytes", "base10.hcn", "base9.hcn"},
        // '_' and '[' lie between the upper and lower letters: folded, they come before both.
        OrderRow{"UnderscoreBeforeUpper", "_x.hcn", "Ax.hcn"},
        OrderRow{"BracketBeforeLower", "[x.hcn", "ax.hcn"},
        OrderRow{"Utf8AfterAscii", "z.hcn", "\xc3\xa9t\xc3\xa9.hcn"},
        OrderRow{"EmptyFirst", "", "a"}),
    RowName<OrderRow>);

TEST(NameOrder, SortsAsAFileManagerLists) {
  std::vector<std::string> Names{"ROVER.hcn", "base2.hcn", "rover.hcn", "Base.hcn",
                                 "base.hcn",  "_old.hcn",  "Z.hcn",     "a.hcn"};
  std::sort(Names.begin(), Names.end(), NameOrderLess);
  EXPECT_EQ(Names, (std::vector<std::string>{"_old.hcn", "a.hcn", "Base.hcn", "base.hcn",
                                             "base2.hcn", "ROVER.hcn", "rover.hcn", "Z.hcn"}));
}

// ---------------------------------------------------------------------------------------------
// BatchSummary.

struct SummaryRow {
  std::string Name;
  TBatchCounts Counts;
  TFormatSettings Settings;
  std::string Text;
};

class Summary : public testing::TestWithParam<SummaryRow> {};

TEST_P(Summary, Text) {
  EXPECT_EQ(BatchSummary(GetParam().Counts, GetParam().Settings), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Summary,
    testing::Values(
        SummaryRow{"Nothing", {0, 0, 0}, {}, "0 files: 0 converted, 0 failed"},
        SummaryRow{"OneConverted", {1, 0, 0}, {}, "1 file: 1 converted, 0 failed"},
        SummaryRow{"OneFailed", {0, 1, 0}, {}, "1 file: 0 converted, 1 failed"},
        SummaryRow{"OneUpToDate", {0, 0, 1}, {}, "1 file: 0 converted, 0 failed, 1 up to date"},
        SummaryRow{"AllKinds", {2, 1, 5}, {}, "8 files: 2 converted, 1 failed, 5 up to date"},
        SummaryRow{"Interrupted",
                   {336, 0, 0, 2664},
                   {",", "."},
                   "3,000 files: 336 converted, 0 failed, 2,664 not converted"},
        SummaryRow{"InterruptedAllKinds",
                   {2, 1, 5, 7},
                   {},
                   "15 files: 2 converted, 1 failed, 5 up to date, 7 not converted"},
        SummaryRow{"RinexWrittenAndNot",
                   {1200, 0, 3, 0, 1202, 1},
                   {"~", "?"},
                   "1~203 files: 1~200 converted, 0 failed, 3 up to date; RINEX: 1~202 written, "
                   "1 not written"},
        SummaryRow{"GermanSeparators",
                   {1234, 5, 1000000},
                   {".", ","},
                   "1.001.239 files: 1.234 converted, 5 failed, 1.000.000 up to date"},
        SummaryRow{"NarrowNoBreakSpace",
                   {10000, 0, 0},
                   {"\xe2\x80\xaf", ","},
                   "10\xe2\x80\xaf"
                   "000 files: 10\xe2\x80\xaf"
                   "000 converted, 0 failed"}),
    RowName<SummaryRow>);

// ---------------------------------------------------------------------------------------------
// CaptureUpToDate: the capture a conversion of the input would write now, by size and time.

// 2021-06-01 12:00:00 UTC, an even second.
constexpr std::int64_t Noon = 1622548800;

void SetMTime(const std::string& Path, std::int64_t Seconds, bool OfLink = false) {
  const timespec Times[2] = {{static_cast<time_t>(Seconds), 0}, {static_cast<time_t>(Seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, OfLink ? AT_SYMLINK_NOFOLLOW : 0), 0)
      << Path;
}

struct UpToDateRow {
  std::string Name;
  std::int64_t SourceSize; // -1: no input
  std::int64_t SourceTime; // seconds since 1970
  // "file" of DestSize bytes at DestTime; "none"; "source": the input itself; "folder" and
  // "link" (a link to a file, itself and its target at DestTime): the input is then made as
  // large as the header and their size, so that only what they are tells them from a capture.
  std::string Dest;
  std::int64_t DestSize;
  std::int64_t DestTime;
  bool SourceIsLink = false; // the input is a link to the file of SourceSize and SourceTime
  bool UpToDate = false;
};

class UpToDate : public testing::TestWithParam<UpToDateRow> {};

TEST_P(UpToDate, BySizeAndTime) {
  const UpToDateRow& R = GetParam();
  TempDir Dir;
  std::int64_t SourceSize = R.SourceSize;
  std::string Dest = Dir.file("base.cap");
  if (R.Dest == "file") {
    writeFile(Dest, makeBytes(static_cast<std::size_t>(R.DestSize), 6));
    SetMTime(Dest, R.DestTime);
  } else if (R.Dest == "folder") {
    fs::create_directory(Dest);
    SetMTime(Dest, R.DestTime);
    struct stat St {};
    ASSERT_EQ(::lstat(Dest.c_str(), &St), 0);
    SourceSize = 512 + St.st_size;
  } else if (R.Dest == "link") {
    const std::string Target = Dir.file("right.cap");
    writeFile(Target, makeBytes(Target.size(), 6));
    SetMTime(Target, R.DestTime);
    fs::create_symlink(Target, Dest);
    SetMTime(Dest, R.DestTime, true);
    SourceSize = 512 + static_cast<std::int64_t>(Target.size());
  }
  const std::string Real = Dir.file("real.hcn");
  std::string Source = Real;
  if (SourceSize >= 0) {
    writeFile(Real, makeBytes(static_cast<std::size_t>(SourceSize), 5));
    SetMTime(Real, R.SourceTime);
    if (R.SourceIsLink) {
      Source = Dir.file("link.hcn");
      fs::create_symlink(Real, Source);
    }
  }
  if (R.Dest == "source")
    Dest = Source;
  bool Got = false;
  {
    // The even second is that of the local time: in UTC the rows' times are exact.
    EnvVar Tz("TZ", std::string("UTC"));
    ::tzset();
    Got = CaptureUpToDate(Source, Dest);
  }
  ::tzset();
  EXPECT_EQ(Got, R.UpToDate);
}

INSTANTIATE_TEST_SUITE_P(
    Files, UpToDate,
    testing::Values(
        UpToDateRow{"SizeAndTime", 3000, Noon, "file", 2488, Noon, false, true},
        // A conversion gives the capture the input's time cut to the even second below it.
        UpToDateRow{"OddSecondCut", 3000, Noon + 1, "file", 2488, Noon, false, true},
        UpToDateRow{"OddSecondKept", 3000, Noon + 1, "file", 2488, Noon + 1, false, false},
        UpToDateRow{"CaptureOlder", 3000, Noon, "file", 2488, Noon - 2, false, false},
        UpToDateRow{"CaptureNewer", 3000, Noon, "file", 2488, Noon + 2, false, false},
        UpToDateRow{"CaptureLarger", 3000, Noon, "file", 2489, Noon, false, false},
        UpToDateRow{"CaptureSmaller", 3000, Noon, "file", 2487, Noon, false, false},
        UpToDateRow{"CaptureAsLargeAsInput", 3000, Noon, "file", 3000, Noon, false, false},
        // An input of no more than the header converts to an empty capture.
        UpToDateRow{"ShortInputEmptyCapture", 100, Noon, "file", 0, Noon, false, true},
        UpToDateRow{"HeaderOnlyEmptyCapture", 512, Noon, "file", 0, Noon, false, true},
        UpToDateRow{"ShortInputNonEmptyCapture", 100, Noon, "file", 1, Noon, false, false},
        UpToDateRow{"OneBytePayload", 513, Noon, "file", 1, Noon, false, true},
        // Before 1980 or after 2107 a capture carries the time of its conversion: never up to
        // date, not even beside a capture at the input's time or at -1.
        UpToDateRow{"In1975", 3000, 157766400, "file", 2488, 157766400, false, false},
        UpToDateRow{"In1975CaptureAtMinusOne", 3000, 157766400, "file", 2488, -1, false, false},
        UpToDateRow{"In2108", 3000, 4354819200, "file", 2488, 4354819200, false, false},
        UpToDateRow{"NoCapture", 3000, Noon, "none", 0, 0, false, false},
        UpToDateRow{"NoInput", -1, Noon, "file", 0, Noon, false, false},
        UpToDateRow{"CaptureIsFolder", 0, Noon, "folder", 0, Noon, false, false},
        UpToDateRow{"CaptureIsLink", 0, Noon, "link", 0, Noon, false, false},
        UpToDateRow{"InputIsLink", 3000, Noon, "file", 2488, Noon, true, true},
        // An empty input named as its own capture has the size and the time, but is the input.
        UpToDateRow{"CaptureIsInput", 0, Noon, "source", 0, Noon, false, false}),
    RowName<UpToDateRow>);

// ---------------------------------------------------------------------------------------------
// HcnFilesIn: the paths are the folder's text as given with the names appended.

struct FolderTextRow {
  std::string Name;
  std::string Folder; // as given, relative to the work folder
  std::vector<std::string> Files;
};

class FolderText : public testing::TestWithParam<FolderTextRow> {};

TEST_P(FolderText, PathsStartWithIt) {
  TempDir Dir;
  fs::create_directories(Dir.path() / "d" / "sub");
  writeFile(Dir.file("d/b.hcn"), makeBytes(10));
  writeFile(Dir.file("d/A.HCN"), makeBytes(10));
  writeFile(Dir.file("d/sub/c.hcn"), makeBytes(10));
  CurrentDir In(Dir.path() / "d");
  const TFolderScan Scan = HcnFilesIn(GetParam().Folder, true);
  EXPECT_EQ(Scan.Files, GetParam().Files);
  EXPECT_TRUE(Scan.Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FolderText,
    testing::Values(FolderTextRow{"CurrentFolderEmpty", "", {"A.HCN", "b.hcn", "sub/c.hcn"}},
                    FolderTextRow{"Dot", ".", {"./A.HCN", "./b.hcn", "./sub/c.hcn"}},
                    FolderTextRow{"TrailingSlash", "./", {"./A.HCN", "./b.hcn", "./sub/c.hcn"}},
                    FolderTextRow{"Sub", "sub", {"sub/c.hcn"}},
                    FolderTextRow{"DotDot", "../d/sub", {"../d/sub/c.hcn"}}),
    RowName<FolderTextRow>);

// A folder that cannot be read is named in an error; the others are listed all the same.
TEST(FolderScan, UnreadableSubfolderReported) {
  TempDir Dir;
  fs::create_directories(Dir.path() / "d" / "locked");
  fs::create_directories(Dir.path() / "d" / "z");
  writeFile(Dir.file("d/a.hcn"), makeBytes(10));
  writeFile(Dir.file("d/locked/b.hcn"), makeBytes(10));
  writeFile(Dir.file("d/z/c.hcn"), makeBytes(10));
  ASSERT_EQ(::chmod(Dir.file("d/locked").c_str(), 0), 0);
  TFolderScan Scan;
  {
    WithoutFileOverrides NoOverride;
    const int Fd = ::open(Dir.file("d/locked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd >= 0) {
      ::close(Fd);
      GTEST_SKIP() << "this process reads a folder of mode 0";
    }
    Scan = HcnFilesIn(Dir.file("d"), true);
  }
  EXPECT_EQ(Scan.Files, (std::vector<std::string>{Dir.file("d/a.hcn"), Dir.file("d/z/c.hcn")}));
  EXPECT_EQ(Scan.Errors, std::vector<std::string>{"XCopyFile: ERROR! Cannot read folder '" +
                                                  Dir.file("d/locked") + "': Permission denied"});
}

// ---------------------------------------------------------------------------------------------
// TConversionRun: each file's capture name, refusal, skip or conversion, and the run's counts.
// The paths are relative to the test folder, which is the current folder; {D} in a text stands
// for the test folder's full path.

struct StepFile {
  TFileResult Result;
  std::string Dest;
  std::string Text; // the outcome's text, a completion's seconds written as "N"
};

struct StepRow {
  std::string Name;
  std::string OutputFolder; // empty: each capture beside its input
  bool Update = false;
  // Captures converted before the run (so up to date), each with its input.
  std::vector<std::pair<std::string, std::string>> Ready;
  std::vector<std::string> Old; // captures that hold "old capture" before the run
  // The files in turn, each made unless its name has "gone" in it; "!" and a text: a file
  // refused by the caller with that text.
  std::vector<std::string> Inputs;
  int StopAtBlock = 0; // the idle answers stop at this block of the run, and only there
  std::vector<StepFile> Files;
  TBatchCounts Counts;
  // Every capture there after the run, with the input whose payload it holds ("" for "old
  // capture"); nothing else is left beside the inputs.
  std::map<std::string, std::string> Captures;
};

class Step : public testing::TestWithParam<StepRow> {};

// The names of every file below Dir, relative to it.
std::set<std::string> FilesBelow(const fs::path& Dir) {
  std::set<std::string> Names;
  for (const auto& E : fs::recursive_directory_iterator(Dir))
    if (!E.is_directory())
      Names.insert(fs::relative(E.path(), Dir).string());
  return Names;
}

TEST_P(Step, FilesInTurn) {
  const StepRow& R = GetParam();
  TempDir Dir;
  CurrentDir In(Dir.path());
  const TFormatSettings English{",", "."};
  std::map<std::string, std::vector<unsigned char>> Contents;
  std::set<std::string> Expected;
  for (const std::string& Input : R.Inputs) {
    if (Input.starts_with("!") || Input.find("gone") != std::string::npos ||
        Contents.contains(Input))
      continue;
    fs::create_directories(fs::path(Input).parent_path());
    Contents[Input] = makeBytes(60000, static_cast<std::uint32_t>(Contents.size() + 1));
    writeFile(Input, Contents[Input]);
    Expected.insert(Input);
  }
  for (const auto& [Input, Capture] : R.Ready) {
    fs::create_directories(fs::path(Capture).parent_path());
    ASSERT_TRUE(XCopyFile(Input, Capture, {}, {}, English)) << Capture;
  }
  for (const std::string& Capture : R.Old)
    writeFile(Capture, std::string("old capture"));

  std::vector<std::string> Texts;
  int Blocks = 0;
  // The rules of the captures alone: the stream check after each (which the table of outcomes
  // covers) would count blocks of its own.
  TConversionOptions Options;
  Options.OutputFolder = R.OutputFolder;
  Options.Update = R.Update;
  Options.CheckStreams = false;
  TConversionRun Run(Options,
                     {[&](const std::string& Text) { Texts.push_back(Text); },
                      {},
                      [&] { return ++Blocks != R.StopAtBlock; },
                      {},
                      {}},
                     English);
  ASSERT_EQ(R.Inputs.size(), R.Files.size());
  const std::string Folder = Dir.path().string();
  const auto InFolder = [&](std::string Text) {
    for (std::size_t At; (At = Text.find("{D}")) != std::string::npos;)
      Text.replace(At, 3, Folder);
    return Text;
  };
  for (std::size_t I = 0; I < R.Inputs.size(); ++I) {
    SCOPED_TRACE(R.Inputs[I]);
    const std::size_t Shown = Texts.size();
    const TFileOutcome Got = R.Inputs[I].starts_with("!") ? Run.CountRefused(R.Inputs[I].substr(1))
                                                          : Run.ConvertFile(R.Inputs[I]);
    EXPECT_EQ(Got.Result, R.Files[I].Result);
    EXPECT_EQ(Got.Dest, InFolder(R.Files[I].Dest));
    static const std::regex Seconds("[0-9]+\\.[0-9][0-9] seconds\\.$");
    EXPECT_EQ(std::regex_replace(Got.Text, Seconds, "N seconds."), InFolder(R.Files[I].Text));
    // A skipped file's text is for the caller to show or not; every other one was shown, last.
    if (Got.Result == TFileResult::UpToDate) {
      EXPECT_EQ(Texts.size(), Shown);
    } else {
      ASSERT_GT(Texts.size(), Shown);
      EXPECT_EQ(Texts.back(), Got.Text);
    }
  }
  EXPECT_EQ(Run.Counts().Converted, R.Counts.Converted);
  EXPECT_EQ(Run.Counts().Failed, R.Counts.Failed);
  EXPECT_EQ(Run.Counts().UpToDate, R.Counts.UpToDate);
  EXPECT_EQ(Run.Counts().NotConverted, R.Counts.NotConverted);
  for (const auto& [Capture, Input] : R.Captures) {
    Expected.insert(Capture);
    if (Input.empty()) {
      EXPECT_EQ(ReadText(Capture), "old capture") << Capture;
    } else {
      EXPECT_EQ(readFile(Capture), Payload(Contents[Input])) << Capture;
    }
  }
  EXPECT_EQ(FilesBelow(Dir.path()), Expected);
}

const std::string Completion = " Converted {S} (60,000)  to {C} (59,488); N seconds.";

// The completion text of Source into Capture.
std::string Converted(const std::string& Source, const std::string& Capture) {
  std::string Text = Completion;
  Text.replace(Text.find("{S}"), 3, Source);
  Text.replace(Text.find("{C}"), 3, Capture);
  return Text;
}

StepFile ConvertedFile(const std::string& Source, const std::string& Capture) {
  return {TFileResult::Converted, Capture, Converted(Source, Capture)};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Step,
    testing::Values(
        StepRow{
            "BesideEachInput",
            "",
            false,
            {},
            {},
            {"a/base.hcn", "b/base.hcn"},
            0,
            {ConvertedFile("a/base.hcn", "a/base.cap"), ConvertedFile("b/base.hcn", "b/base.cap")},
            {2, 0, 0},
            {{"a/base.cap", "a/base.hcn"}, {"b/base.cap", "b/base.hcn"}}},
        // A relative output folder is named from the current folder, and made.
        StepRow{"IntoOutputFolder",
                "caps",
                false,
                {},
                {},
                {"a/base.hcn", "b/rover.hcn"},
                0,
                {ConvertedFile("a/base.hcn", "{D}/caps/base.cap"),
                 ConvertedFile("b/rover.hcn", "{D}/caps/rover.cap")},
                {2, 0, 0},
                {{"caps/base.cap", "a/base.hcn"}, {"caps/rover.cap", "b/rover.hcn"}}},
        StepRow{"WrittenTwiceRefused",
                "caps",
                false,
                {},
                {},
                {"a/base.hcn", "b/base.hcn"},
                0,
                {ConvertedFile("a/base.hcn", "{D}/caps/base.cap"),
                 {TFileResult::Failed, "{D}/caps/base.cap",
                  "XCopyFile: ERROR! Cannot copy 'b/base.hcn' to '{D}/caps/base.cap': it was "
                  "just written from 'a/base.hcn'"}},
                {1, 1, 0},
                {{"caps/base.cap", "a/base.hcn"}}},
        StepRow{"UpToDateSkippedThenKept",
                "caps",
                true,
                {{"a/base.hcn", "caps/base.cap"}},
                {},
                {"a/base.hcn", "b/base.hcn"},
                0,
                {{TFileResult::UpToDate, "{D}/caps/base.cap",
                  " Up to date: '{D}/caps/base.cap' (from 'a/base.hcn')"},
                 {TFileResult::Failed, "{D}/caps/base.cap",
                  "XCopyFile: ERROR! Cannot copy 'b/base.hcn' to '{D}/caps/base.cap': it is the "
                  "up-to-date capture of 'a/base.hcn'"}},
                {0, 1, 1},
                {{"caps/base.cap", "a/base.hcn"}}},
        StepRow{"UpToDateConvertedWithoutUpdate",
                "",
                false,
                {{"a/base.hcn", "a/base.cap"}},
                {},
                {"a/base.hcn"},
                0,
                {ConvertedFile("a/base.hcn", "a/base.cap")},
                {1, 0, 0},
                {{"a/base.cap", "a/base.hcn"}}},
        StepRow{"OutdatedConvertedWithUpdate",
                "",
                true,
                {},
                {"a/base.cap"},
                {"a/base.hcn"},
                0,
                {ConvertedFile("a/base.hcn", "a/base.cap")},
                {1, 0, 0},
                {{"a/base.cap", "a/base.hcn"}}},
        StepRow{"FailedCounted",
                "",
                false,
                {},
                {},
                {"a/gone.hcn", "a/base.hcn"},
                0,
                {{TFileResult::Failed, "a/gone.cap",
                  "XCopyFile: ERROR! Missing source file a/gone.hcn"},
                 ConvertedFile("a/base.hcn", "a/base.cap")},
                {1, 1, 0},
                {{"a/base.cap", "a/base.hcn"}}},
        StepRow{"RefusedByCallerCounted",
                "",
                false,
                {},
                {},
                {"!XCopyFile: ERROR! Cannot read folder 'x': Permission denied", "a/base.hcn"},
                0,
                {{TFileResult::Failed, "",
                  "XCopyFile: ERROR! Cannot read folder 'x': Permission denied"},
                 ConvertedFile("a/base.hcn", "a/base.cap")},
                {1, 1, 0},
                {{"a/base.cap", "a/base.hcn"}}},
        // A stop leaves the capture that was there as it was, and no temporary.
        StepRow{"StopKeepsOldCapture",
                "",
                false,
                {},
                {"a/base.cap"},
                {"a/base.hcn"},
                2,
                {{TFileResult::Interrupted, "a/base.cap",
                  "XCopyFile: ERROR! Interrupted; 'a/base.cap' left as it was"}},
                {0, 0, 0, 1},
                {{"a/base.cap", ""}}},
        // A stopped capture was never written: a later input may still write it.
        StepRow{"StoppedCaptureWrittenLater",
                "caps",
                false,
                {},
                {},
                {"a/base.hcn", "b/base.hcn"},
                2,
                {{TFileResult::Interrupted, "{D}/caps/base.cap",
                  "XCopyFile: ERROR! Interrupted; '{D}/caps/base.cap' left as it was"},
                 ConvertedFile("b/base.hcn", "{D}/caps/base.cap")},
                {1, 0, 0, 1},
                {{"caps/base.cap", "b/base.hcn"}}}),
    RowName<StepRow>);

} // namespace
