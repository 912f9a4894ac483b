// The batch list without a window: its rows (a file, its refusal or its outcome), the rows it
// copies in the list's order, and the status text once the files are queued.

#include "uBatchQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// Three files: one waiting, one refused before it was read, one converted.
TBatchQueue ThreeFiles() {
  TBatchQueue Q;
  Q.Set({{"/d/a.hcn", ""}, {"/d/b.hcn", "File is too small to evaluate!"}, {"/d/c.hcn", ""}});
  Q[2].Outcome = " Converted /d/c.hcn (600)  to /d/c.cap (88); 0.01 seconds.";
  return Q;
}

TEST(BatchQueue, RowsShowTheFileAndItsRefusalOrOutcome) {
  TBatchQueue Q = ThreeFiles();
  EXPECT_EQ(Q.RowText(0), "/d/a.hcn");
  EXPECT_EQ(Q.RowText(1), "/d/b.hcn: File is too small to evaluate!");
  EXPECT_EQ(Q.RowText(2), "/d/c.hcn:  Converted /d/c.hcn (600)  to /d/c.cap (88); 0.01 seconds.");
  // The outcome of a conversion goes before the refusal it replaced.
  Q[1].Outcome = "XCopyFile: ERROR! Missing source file /d/b.hcn";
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
  std::string Folder;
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
  std::vector<std::string> Names;
  for (const TQueueRow& R : Q.Rows({}))
    Names.push_back(R.Name);
  EXPECT_EQ(Names, Row.Names);
  EXPECT_EQ(QueueNameHeadingFor(Q.Folder()), Row.Folder.empty() ? "File" : Row.Folder);
}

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
  EXPECT_EQ(Q.Add({{"/p/b/z.hcn", ""}}), 1u);
  EXPECT_EQ(Q.Folder(), "/p/");
  EXPECT_EQ(Q.Row(2, {}).Name, "b/z.hcn");
  EXPECT_EQ(Q.Remove({2}, 0), 1u);
  EXPECT_EQ(Q.Folder(), "/p/a/");
}

// A row in columns, in each state: its mark, its state in words (the reason of a failure without
// the prefix every error has), and its whole text as before.
struct TStateRow {
  std::string Name;
  TBatchState State;
  std::string Refusal, Outcome, Capture;
  std::int64_t CaptureBytes;
  TRowMark Mark;
  std::string Words;
};

class QueueRowStateTest : public testing::TestWithParam<TStateRow> {};

TEST_P(QueueRowStateTest, MarkAndWords) {
  const TStateRow& Row = GetParam();
  TBatchQueue Q;
  Q.Set({{"/d/a.hcn", Row.Refusal}, {"/d/b.hcn", ""}});
  Q[0].State = Row.State;
  Q[0].Outcome = Row.Outcome;
  Q[0].Capture = Row.Capture;
  Q[0].CaptureBytes = Row.CaptureBytes;
  const TQueueRow R = Q.Row(0, {"~", ","});
  EXPECT_EQ(R.Name, "a.hcn");
  EXPECT_EQ(R.Mark, Row.Mark);
  EXPECT_EQ(R.State, Row.Words);
  EXPECT_EQ(R.Whole, Q.RowText(0));
  // The file does not exist: no size is shown.
  EXPECT_EQ(R.Size, "");
}

INSTANTIATE_TEST_SUITE_P(
    States, QueueRowStateTest,
    testing::Values(
        TStateRow{"Waiting", TBatchState::Waiting, "", "", "", -1, TRowMark::None, "waiting"},
        TStateRow{"RefusedWhileWaiting", TBatchState::Waiting, "File is too small to evaluate!", "",
                  "", -1, TRowMark::None, "File is too small to evaluate!"},
        TStateRow{"Converting", TBatchState::Converting, "", "", "", -1, TRowMark::Running,
                  "converting"},
        TStateRow{"ConvertedNamesItsCaptureAndSize", TBatchState::Converted, "",
                  " Converted /d/a.hcn (2~000)  to /o/a.cap (1~488); 0,01 seconds.", "/o/a.cap",
                  1234567, TRowMark::Done, "converted: a.cap, 1,2 MB"},
        TStateRow{"UpToDate", TBatchState::UpToDate, "",
                  " Up to date: '/d/a.cap' (from '/d/a.hcn')", "/d/a.cap", 1488, TRowMark::Done,
                  "up to date: a.cap"},
        TStateRow{"FailedSaysWhyWithoutThePrefix", TBatchState::Failed, "",
                  "XCopyFile: ERROR! Cannot create '/ro/a.cap': Read-only file system", "", -1,
                  TRowMark::Failed, "failed: Cannot create '/ro/a.cap': Read-only file system"},
        TStateRow{"FailedOnARefusal", TBatchState::Failed, "File is too small to evaluate!",
                  "File is too small to evaluate!", "", -1, TRowMark::Failed,
                  "failed: File is too small to evaluate!"},
        TStateRow{"Stopped", TBatchState::NotConverted, "",
                  "Not converted: the batch was stopped before this file.", "", -1,
                  TRowMark::Stopped, "not converted"}),
    RowName<TStateRow>);

TEST(BatchQueue, RowShowsTheSizeReadWhenQueued) {
  TBatchQueue Q;
  const std::string Path = testing::TempDir() + "tovrast-queue-size.hcn";
  {
    std::ofstream Out(Path, std::ios::binary);
    Out << std::string(2500, 'x');
  }
  Q.Set({{Path, ""}, {Path + ".none", ""}});
  std::filesystem::remove(Path);
  // Read once, when queued: the file going afterwards does not change its row.
  EXPECT_EQ(Q.Row(0, {}).Size, "2.5 kB");
  EXPECT_EQ(Q.Row(1, {}).Size, "");
}

struct TSizeRow {
  std::string Name;
  std::int64_t Bytes;
  std::string DecimalSeparator;
  std::string Expected;
};

class ShortSizeTest : public testing::TestWithParam<TSizeRow> {};

TEST_P(ShortSizeTest, UnitAndOneDecimal) {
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
  for (const std::size_t I : Row.Expected)
    Expected += (Expected.empty() ? "" : Row.NewLine) + Q.RowText(I);
  EXPECT_EQ(Q.CopyText(Row.Selected, Row.NewLine), Expected);
}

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

} // namespace
