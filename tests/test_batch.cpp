// The pieces a run over many files is made of: which names are HCN files, the name order, the
// files a folder is found to hold, whether a capture is up to date, and the summary line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Batch.h"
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

} // namespace
