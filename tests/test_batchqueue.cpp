// The batch list without a window: its rows (a file, its refusal or its outcome), the rows it
// copies in the list's order, and the status text once the files are queued.

#include "uBatchQueue.h"

#include "Batch.h"
#include "Conversion.h"
#include "ConvertStep.h"
#include "TestSupport.h"
#include "uBatchProgress.h"
#include "uFiles.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// Three files: one waiting, one refused before it was read, one converted.
TBatchQueue ThreeFiles() {
  TBatchQueue Q;
  Q.Set({{"/d/a.hcn", ""}, {"/d/b.hcn", "File is too small to evaluate!"}, {"/d/c.hcn", ""}});
  // The outcome is set through operator[] after Set, because the initialisers above give only a
  // path and a refusal. Row 0 keeps neither text, row 1 a refusal and row 2 an outcome, so the
  // three indices cover the three forms of RowText.
  Q[2].Outcome = " Converted /d/c.hcn (600)  to /d/c.cap (88); 0.01 seconds.";
  return Q;
}

TEST(BatchQueue, RowsShowTheFileAndItsRefusalOrOutcome) {
  TBatchQueue Q = ThreeFiles();
  EXPECT_EQ(Q.RowText(0), "/d/a.hcn");
  EXPECT_EQ(Q.RowText(1), "/d/b.hcn: File is too small to evaluate!");
  // RowText joins path and text with ": ", and this outcome starts with a space of its own, hence
  // the two spaces after the colon.
  EXPECT_EQ(Q.RowText(2), "/d/c.hcn:  Converted /d/c.hcn (600)  to /d/c.cap (88); 0.01 seconds.");
  // The outcome of a conversion goes before the refusal it replaced.
  Q[1].Outcome = "XCopyFile: ERROR! Missing source file /d/b.hcn";
  // Row 1 still holds its refusal from ThreeFiles, so this passes only while RowText looks at the
  // outcome first.
  EXPECT_EQ(Q.RowText(1), "/d/b.hcn: XCopyFile: ERROR! Missing source file /d/b.hcn");
  Q.Clear();
  EXPECT_TRUE(Q.Empty());
  EXPECT_TRUE(Q.Rows({}).empty());
  EXPECT_EQ(Q.Folder(), "");
}

// The folder the list names once, and each row's name below it.
struct TFolderRow {
  std::string Name;
  std::vector<std::string> Paths;
  // Ends with its separator; empty when the paths share no folder.
  std::string Folder;
  // In the order of Paths. In each case Folder followed by a name gives back the full path, so
  // nothing is lost by naming the folder once.
  std::vector<std::string> Names;
};

class QueueFolderTest : public testing::TestWithParam<TFolderRow> {};

TEST_P(QueueFolderTest, NamedOnceAndLeftOutOfTheRows) {
  const TFolderRow& Row = GetParam();
  TBatchQueue Q;
  std::vector<TBatchFile> Files;
  for (const std::string& Path : Row.Paths)
    Files.push_back({Path, ""});
  Q.Set(Files);
  EXPECT_EQ(Q.Folder(), Row.Folder);
  // The names are gathered and compared as a whole, so a missing, extra or reordered row fails as
  // well as a wrong name.
  std::vector<std::string> Names;
  for (const TQueueRow& R : Q.Rows({}))
    Names.push_back(R.Name);
  EXPECT_EQ(Names, Row.Names);
  // With no shared folder the heading falls back to "File", since an empty heading would leave the
  // column unnamed.
  EXPECT_EQ(QueueNameHeadingFor(Q.Folder()), Row.Folder.empty() ? "File" : Row.Folder);
}

// The shared part is cut back to the last separator: "/p/day1/a.hcn" and "/p/day2/b.hcn" agree up
// to "/p/day", but the folder is "/p/". A single file gives its own folder, not its whole path.
// The first string of each row is a GoogleTest parameter name, so it must be unique within the
// suite and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Folders, QueueFolderTest,
    testing::Values(
        TFolderRow{
            "OneFolder", {"/p/Day 3/a.hcn", "/p/Day 3/b.hcn"}, "/p/Day 3/", {"a.hcn", "b.hcn"}},
        TFolderRow{
            "SubfolderKeepsItsName", {"/p/a.hcn", "/p/s/b.hcn"}, "/p/", {"a.hcn", "s/b.hcn"}},
        // Folder names that begin alike are not cut in the middle.
        TFolderRow{"WholeFolderNamesOnly",
                   {"/p/day1/a.hcn", "/p/day2/b.hcn"},
                   "/p/",
                   {"day1/a.hcn", "day2/b.hcn"}},
        TFolderRow{"NothingShared", {"a.hcn", "/p/b.hcn"}, "", {"a.hcn", "/p/b.hcn"}},
        TFolderRow{"OneFile", {"/p/a.hcn"}, "/p/", {"a.hcn"}}),
    RowName<TFolderRow>);

TEST(BatchQueue, FolderFollowsAddedAndRemovedFiles) {
  TBatchQueue Q;
  Q.Set({{"/p/a/x.hcn", ""}, {"/p/a/y.hcn", ""}});
  EXPECT_EQ(Q.Folder(), "/p/a/");
  // Add returns how many files it took. The folder has to be worked out again afterwards: "/p/a/"
  // and "/p/b/" have only "/p/" in common.
  EXPECT_EQ(Q.Add({{"/p/b/z.hcn", ""}}), 1u);
  EXPECT_EQ(Q.Folder(), "/p/");
  // The added file goes to the end, at index 2, and its name now carries the subfolder that the
  // shorter shared folder no longer covers.
  EXPECT_EQ(Q.Row(2, {}).Name, "b/z.hcn");
  // Index 2 is the only file outside "/p/a/", so removing it must make the folder longer again. A
  // folder that was only ever shortened on Add would fail the next check.
  EXPECT_EQ(Q.Remove({2}, 0), 1u);
  EXPECT_EQ(Q.Folder(), "/p/a/");
}

// A row in columns, in each state: its mark, its state in words (the outcome, then why in a few
// words; the capture's name only in the whole text), and its whole text as before.
struct TStateRow {
  std::string Name;
  TBatchState State;
  std::string Refusal, Outcome, Capture;
  // -1 in the cases that have no capture.
  std::int64_t CaptureBytes;
  TRowMark Mark;
  std::string Words;
};

class QueueRowStateTest : public testing::TestWithParam<TStateRow> {};

TEST_P(QueueRowStateTest, MarkAndWords) {
  const TStateRow& Row = GetParam();
  TBatchQueue Q;
  Q.Set({{"/d/a.hcn", Row.Refusal}, {"/d/b.hcn", ""}});
  // The state and texts are set by hand, so each state can be checked without running a conversion
  // or having the files on disk.
  Q[0].State = Row.State;
  Q[0].Outcome = Row.Outcome;
  Q[0].Capture = Row.Capture;
  Q[0].CaptureBytes = Row.CaptureBytes;
  // The separators are thousands first, then decimal. Unusual ones show that the row uses those
  // passed in and not fixed ones.
  const TQueueRow R = Q.Row(0, {"~", ","});
  EXPECT_EQ(R.Name, "a.hcn");
  EXPECT_EQ(R.Mark, Row.Mark);
  EXPECT_EQ(R.State, Row.Words);
  // The columns shorten the text, but the whole text must stay identical to RowText, whatever the
  // state.
  EXPECT_EQ(R.Whole, Q.RowText(0));
  // The file does not exist: no size is shown.
  EXPECT_EQ(R.Size, "");
}

// The same refusal text reads "refused: too small" while the file waits and "failed: too small"
// once it is the outcome of a failed file; only the latter gets a mark. A converted row adds its
// capture's size, 1234567 bytes giving "1,2 MB" with the comma passed in, while an up-to-date row
// leaves its 1488 bytes out.
INSTANTIATE_TEST_SUITE_P(
    States, QueueRowStateTest,
    testing::Values(
        TStateRow{"Waiting", TBatchState::Waiting, "", "", "", -1, TRowMark::None, "waiting"},
        TStateRow{"RefusedWhileWaiting", TBatchState::Waiting, "File is too small to evaluate!", "",
                  "", -1, TRowMark::None, "refused: too small"},
        TStateRow{"Converting", TBatchState::Converting, "", "", "", -1, TRowMark::Running,
                  "converting"},
        TStateRow{"ConvertedNamesItsCaptureAndSize", TBatchState::Converted, "",
                  " Converted /d/a.hcn (2~000)  to /o/a.cap (1~488); 0,01 seconds.", "/o/a.cap",
                  1234567, TRowMark::Done, "converted, 1,2 MB"},
        TStateRow{"UpToDate", TBatchState::UpToDate, "",
                  " Up to date: '/d/a.cap' (from '/d/a.hcn')", "/d/a.cap", 1488, TRowMark::Done,
                  "up to date"},
        TStateRow{"FailedSaysWhyInAFewWords", TBatchState::Failed, "",
                  ErrorPrefix + "Cannot create '/ro/a.cap': " +
                      SysErrorText(SysError(std::errc::read_only_file_system)),
                  "", -1, TRowMark::Failed, "failed: read-only"},
        TStateRow{"FailedOnARefusal", TBatchState::Failed, "File is too small to evaluate!",
                  "File is too small to evaluate!", "", -1, TRowMark::Failed, "failed: too small"},
        TStateRow{"Stopped", TBatchState::NotConverted, "",
                  "Not converted: the batch was stopped before this file.", "", -1,
                  TRowMark::Stopped, "not converted"}),
    RowName<TStateRow>);

// A warning says why alone: the capture it names stays in the whole text.
TEST(BatchQueue, WarningRowSaysWhyAndKeepsTheCaptureInItsWholeText) {
  TBatchQueue Q;
  Q.Set({{"/d/BASE_0712.hcn", ""}});
  Q[0].State = TBatchState::Warning;
  Q[0].Outcome = " Converted /d/BASE_0712.hcn (2,000)  to /d/BASE_0712.cap (1,488); 0.01 seconds.";
  Q[0].Capture = "/d/BASE_0712.cap";
  // A size is known here, yet the state expected below has none: for a warning the reason stands
  // where a converted row shows its size.
  Q[0].CaptureBytes = 1488;
  // Two texts for one warning: the short one goes into the state column, the long one into the
  // whole text.
  Q[0].Warning = "no Trimble data";
  Q[0].WarningText = " Warning: no Trimble packets in '/d/BASE_0712.cap'.";
  const TQueueRow R = Q.Row(0, {});
  EXPECT_EQ(R.State, "warning: no Trimble data");
  EXPECT_NE(R.Whole.find("BASE_0712.cap"), std::string::npos) << R.Whole;
  // These words occur only in WarningText, so finding them proves that the long text was added.
  // The capture's name checked above also occurs in the outcome and would not prove it.
  EXPECT_NE(R.Whole.find("no Trimble packets"), std::string::npos) << R.Whole;
}

// A failure in a few words: the kinds the conversion names by their text, the system's reasons
// by what the system says for them; any other keeps its own reason.
struct TFailureRow {
  std::string Name;
  std::string Text;
  std::string Words;
};

class ShortFailureTest : public testing::TestWithParam<TFailureRow> {};

TEST_P(ShortFailureTest, SaysWhyInAFewWords) {
  EXPECT_EQ(ShortFailure(GetParam().Text), GetParam().Words);
}

// Builds the reason through the same helper as the expected messages elsewhere, so the cases do
// not depend on the wording the running system uses for an error.
std::string Sys(std::errc E) {
  return SysErrorText(SysError(E));
}

// Similar texts must stay apart: "not a regular file" means the capture after "Cannot create" but
// the input after "Cannot read". For an unknown failure the prefix and the quoted file are dropped
// and the reason stays. The name "it's.hcn" holds an apostrophe, so cutting at the first quote
// after the opening one would leave part of the path in the result.
INSTANTIATE_TEST_SUITE_P(
    Failures, ShortFailureTest,
    testing::Values(
        TFailureRow{"TooSmall", TConversionRun::TooSmallText("/d/BASE_0706.hcn", 100), "too small"},
        TFailureRow{"TooSmallRefusal", "File is too small to evaluate!", "too small"},
        TFailureRow{"PermissionDenied",
                    ErrorPrefix + "Cannot open '/d/a.hcn': " + Sys(std::errc::permission_denied),
                    "permission denied"},
        TFailureRow{"DiskFull",
                    ErrorPrefix + "Cannot write '/d/a.cap': " + Sys(std::errc::no_space_on_device),
                    "disk full"},
        TFailureRow{"Missing", ErrorPrefix + "Missing source file /d/a.hcn", "file missing"},
        TFailureRow{"SameFile",
                    ErrorPrefix + "Cannot copy '/d/a.hcn' to '/d/a.hcn': they are the same file",
                    "same file as capture"},
        TFailureRow{"CaptureALink", ErrorPrefix + "Cannot create '/d/a.cap': it is a symbolic link",
                    "capture is a link"},
        TFailureRow{"CaptureNotAFile",
                    ErrorPrefix + "Cannot create '/d/a.cap': it exists and is not a regular file",
                    "capture not a file"},
        TFailureRow{"InputNotAFile",
                    ErrorPrefix + "Cannot read '/d/a.hcn': it is not a regular file", "not a file"},
        TFailureRow{"CaptureJustWritten",
                    TWrittenCaptures::RefusalText("/e/a.hcn", "/o/a.cap", "/d/a.hcn"),
                    "capture taken"},
        TFailureRow{"Interrupted", ErrorPrefix + "Interrupted; '/d/a.cap' left as it was",
                    "stopped"},
        TFailureRow{"UnknownKeepsTheSystemsReason",
                    ErrorPrefix + "Cannot read '/d/it's.hcn': Stale file handle",
                    "Stale file handle"},
        TFailureRow{"UnknownWithoutAFileKeepsItsText", ErrorPrefix + "Unknown error",
                    "Unknown error"}),
    RowName<TFailureRow>);

TEST(BatchQueue, RowShowsTheSizeReadWhenQueued) {
  TBatchQueue Q;
  const std::string Path = testing::TempDir() + "tovrast-queue-size.hcn";
  {
    // The inner block closes the stream, so all 2500 bytes are in the file before Set reads its
    // size.
    std::ofstream Out(Path, std::ios::binary);
    Out << std::string(2500, 'x');
  }
  // The second path is never created; a size that cannot be read gives an empty column, not "0 B".
  Q.Set({{Path, ""}, {Path + ".none", ""}});
  std::filesystem::remove(Path);
  // Read once, when queued: the file going afterwards does not change its row.
  EXPECT_EQ(Q.Row(0, {}).Size, "2.5 kB");
  EXPECT_EQ(Q.Row(1, {}).Size, "");
}

struct TSizeRow {
  std::string Name;
  // 64 bits wide, since the gigabyte case, 4000000000, does not fit a signed 32-bit integer.
  std::int64_t Bytes;
  std::string DecimalSeparator;
  std::string Expected;
};

class ShortSizeTest : public testing::TestWithParam<TSizeRow> {};

TEST_P(ShortSizeTest, UnitAndOneDecimal) {
  // The thousands separator is "~" throughout, and no expected text holds one: the number before
  // the unit stays below 1000, so it is never grouped.
  EXPECT_EQ(ShortSizeText(GetParam().Bytes, {"~", GetParam().DecimalSeparator}),
            GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortSizeTest,
    testing::Values(TSizeRow{"Empty", 0, ".", "0 B"}, TSizeRow{"Bytes", 999, ".", "999 B"},
                    TSizeRow{"KiloBytes", 1000, ".", "1.0 kB"},
                    TSizeRow{"HundredBytesFile", 100, ".", "100 B"},
                    TSizeRow{"JustBelowAMegabyte", 999949, ".", "999.9 kB"},
                    // Rounded up to the next unit, never "1000.0 kB".
                    TSizeRow{"RoundsIntoTheNextUnit", 999950, ".", "1.0 MB"},
                    TSizeRow{"DecimalSeparatorPassedIn", 412345678, ",", "412,3 MB"},
                    TSizeRow{"Gigabytes", 4000000000, ".", "4.0 GB"}),
    RowName<TSizeRow>);

struct TCopyRow {
  std::string Name;
  std::vector<std::size_t> Selected; // in the order they were selected
  const char* NewLine;
  std::vector<std::size_t> Expected; // the rows copied
};

class BatchCopyTest : public testing::TestWithParam<TCopyRow> {};

TEST_P(BatchCopyTest, SelectedRowsWholeInListOrder) {
  const TCopyRow& Row = GetParam();
  const TBatchQueue Q = ThreeFiles();
  std::string Expected;
  // The expected text is built from RowText, so this checks which rows are copied and in what
  // order, not their wording. The line break goes between rows, never after the last.
  for (const std::size_t I : Row.Expected)
    Expected += (Expected.empty() ? "" : Row.NewLine) + Q.RowText(I);
  EXPECT_EQ(Q.CopyText(Row.Selected, Row.NewLine), Expected);
}

// An empty selection means the whole list, but a selection left empty because its rows do not
// exist copies nothing: {} gives rows 0 to 2, {3} gives an empty text. The two must not be
// confused when invalid rows are dropped.
INSTANTIATE_TEST_SUITE_P(
    Selections, BatchCopyTest,
    testing::Values(TCopyRow{"NoneSelectedCopiesAll", {}, "\n", {0, 1, 2}},
                    TCopyRow{"OneRow", {1}, "\n", {1}},
                    TCopyRow{"SelectedBackwardsCopiedInListOrder", {2, 1, 0}, "\r\n", {0, 1, 2}},
                    TCopyRow{"UnsortedWithRepeatsCountedOnce", {2, 0, 2, 0}, "\r\n", {0, 2}},
                    TCopyRow{"RowPastTheEndSkipped", {7, 1}, "\n", {1}},
                    TCopyRow{"OnlyRowsPastTheEndCopyNothing", {3}, "\n", {}}),
    RowName<TCopyRow>);

TEST(BatchQueue, EmptyListCopiesNothing) {
  EXPECT_EQ(TBatchQueue().CopyText({}, "\n"), "");
}

struct TQueuedRow {
  std::string Name;
  std::size_t Files;
  TFormatSettings Settings;
  std::string Expected;
};

class QueuedTextTest : public testing::TestWithParam<TQueuedRow> {};

TEST_P(QueuedTextTest, NumberOfFilesAndWhatConvertDoes) {
  TBatchQueue Q;
  // One path repeated: Set keeps each copy as its own entry, otherwise the counts expected here
  // would be 1.
  Q.Set(std::vector<TBatchFile>(GetParam().Files, TBatchFile{"/d/a.hcn", ""}));
  EXPECT_EQ(Q.QueuedText(GetParam().Settings), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, QueuedTextTest,
    testing::Values(
        TQueuedRow{"Two", 2, {",", "."}, "2 files queued; \"2. Convert\" converts them in order."},
        TQueuedRow{"ThousandsGrouped",
                   10000,
                   {"~", "?"},
                   "10~000 files queued; \"2. Convert\" converts them in order."}),
    RowName<TQueuedRow>);

// The running row's state: the file's per cent, its place in the batch, the batch's share of
// its bytes, and an estimate once it means something.
struct TRunningRow {
  std::string Name;
  TBatchProgress Progress;
  // Number is the running file's place counted from 1, not an index.
  std::size_t Number, Count;
  std::int64_t NowMs;
  std::string Expected;
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay beside
// TRunningRow; failures then show the case's name.
void PrintTo(const TRunningRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class RunningStateTest : public testing::TestWithParam<TRunningRow> {};

TEST_P(RunningStateTest, Words) {
  const TRunningRow& Row = GetParam();
  EXPECT_EQ(RunningStateText(Row.Progress, Row.Number, Row.Count, Row.NowMs, {",", "."}),
            Row.Expected);
}

// Progress of a batch of 4,000 bytes begun at 0 ms: Done of it before the running file of
// Current bytes, whose copy has come to FileDone of FileTotal.
TBatchProgress At(std::int64_t Done, std::int64_t Current, std::int64_t FileDone,
                  std::int64_t FileTotal, std::int64_t Batch = 4000) {
  TBatchProgress P;
  P.BatchBytes = Batch;
  P.DoneBytes = Done;
  P.CurrentBytes = Current;
  // With a FileTotal of 0 the file's progress stays unset, which the text shows as 0 %.
  if (FileTotal > 0)
    P.File = std::pair{FileDone, FileTotal};
  return P;
}

// The batch's share counts the running file's part: 1000 bytes done plus half of 1000 is 1500 of
// 4000, 37.5 %, cut to 37 %. The estimate keeps the pace so far: 1500 bytes in 6 s leave 2500 for
// about 10 s, and 1000 in 60 s leave 3000 for 3 min. It is left out at 2999 ms, at 39 of 4000
// bytes (under 1 %) however long that took, and when nothing remains. Without batch bytes the
// share is left out too.
INSTANTIATE_TEST_SUITE_P(
    Batch, RunningStateTest,
    testing::Values(
        TRunningRow{"NothingYet", {}, 1, 3, 0, "converting 0 % (file 1 of 3)"},
        TRunningRow{"HalfAFileNoEstimateYet", At(1000, 1000, 50, 100), 2, 3, 2999,
                    "converting 50 % (file 2 of 3; batch 37 % of 4.0 kB)"},
        TRunningRow{"SecondsLeft", At(1000, 1000, 50, 100), 2, 3, 6000,
                    "converting 50 % (file 2 of 3; batch 37 % of 4.0 kB, about 10 s left)"},
        TRunningRow{"MinutesLeft", At(1000, 1000, 0, 100), 2, 4, 60000,
                    "converting 0 % (file 2 of 4; batch 25 % of 4.0 kB, about 3 min left)"},
        TRunningRow{"LessThanAHundredthDone", At(39, 0, 0, 0), 1, 2, 60000,
                    "converting 0 % (file 1 of 2; batch 0 % of 4.0 kB)"},
        TRunningRow{"AllDoneNoEstimate", At(4000, 0, 0, 0), 2, 2, 60000,
                    "converting 0 % (file 2 of 2; batch 100 % of 4.0 kB)"},
        TRunningRow{"GroupedCounts", {}, 1234, 5678, 0, "converting 0 % (file 1,234 of 5,678)"}),
    RowName<TRunningRow>);

} // namespace
