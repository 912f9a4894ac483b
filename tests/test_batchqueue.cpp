// The batch list without a window: its rows (a file, its refusal or its outcome), the rows it
// copies in the list's order, and the status text once the files are queued.

#include "uBatchQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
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
  EXPECT_EQ(Q.Rows(), (std::vector<std::string>{
                          "/d/a.hcn", "/d/b.hcn: File is too small to evaluate!",
                          "/d/c.hcn:  Converted /d/c.hcn (600)  to /d/c.cap (88); 0.01 seconds."}));
  // The outcome of a conversion goes before the refusal it replaced.
  Q[1].Outcome = "XCopyFile: ERROR! Missing source file /d/b.hcn";
  EXPECT_EQ(Q.RowText(1), "/d/b.hcn: XCopyFile: ERROR! Missing source file /d/b.hcn");
  Q.Clear();
  EXPECT_TRUE(Q.Empty());
  EXPECT_TRUE(Q.Rows().empty());
}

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
