// The utility routines on Linux: path text, file-system checks, folder creation, file size and
// time, and the locale's separators (the number texts are in test_numbertext.cpp).

#include "TestSupport.h"
#include "uFileSizeEx.h"
#include "uFiles.h"
#include "uUtility.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <locale.h>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::makeBytes;
using testsupport::TempDir;
using testsupport::writeFile;

using testsupport::CurrentDir;
using testsupport::EnvVar;
using testsupport::PrintTo;
using testsupport::RowName;
using testsupport::WithoutFileOverrides;

// ---------------------------------------------------------------------------------------------
// Path text

struct TextRow {
  // gtest accepts only letters, digits and underscores in generated test names and wants them
  // unique within a suite, so keep every row name in this file to that form.
  const char* name;
  std::string input;
  std::string expected;
};

class AddTrailingBackslashTest : public testing::TestWithParam<TextRow> {};

TEST_P(AddTrailingBackslashTest, AddsOneSlashOnlyWhenMissing) {
  EXPECT_EQ(AddTrailingBackslash(GetParam().input), GetParam().expected);
}

// Empty text stays empty: adding a slash to it would turn "no folder" into the root folder. A text
// that already ends in a slash, the root included, comes back as it was, so calling the function
// twice does no harm.
INSTANTIATE_TEST_SUITE_P(
    Paths, AddTrailingBackslashTest,
    testing::Values(TextRow{"Empty", "", ""}, TextRow{"Folder", "/data", "/data/"},
                    TextRow{"FolderWithSlash", "/data/", "/data/"}, TextRow{"Root", "/", "/"},
                    TextRow{"Relative", "data", "data/"}, TextRow{"ColonIsOrdinary", "c:", "c:/"}),
    RowName<TextRow>);

struct ChangeExtRow {
  const char* name;
  std::string input;
  // The new extension carries its own dot; an empty one removes the old extension together with
  // its dot.
  std::string ext;
  std::string expected;
};

class ChangeFileExtTest : public testing::TestWithParam<ChangeExtRow> {};

// Only a dot after the last slash starts an extension, and the last such dot wins: "base.day2.hcn"
// becomes "base.day2.cap", while "/logs.d/base" has no extension of its own and gets ".cap"
// appended. A leading dot counts too, so ".hidden" is all extension and turns into ".cap".
TEST_P(ChangeFileExtTest, ReplacesOnlyTheNamesOwnExtension) {
  EXPECT_EQ(ChangeFileExt(GetParam().input, GetParam().ext), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ChangeFileExtTest,
    testing::Values(ChangeExtRow{"Plain", "/logs/base.hcn", ".cap", "/logs/base.cap"},
                    ChangeExtRow{"TwoDots", "base.day2.hcn", ".cap", "base.day2.cap"},
                    ChangeExtRow{"DotInFolderOnly", "/logs.d/base", ".cap", "/logs.d/base.cap"},
                    ChangeExtRow{"DottedFolderName", "/a.b/c", ".cap", "/a.b/c.cap"},
                    ChangeExtRow{"HiddenName", ".hidden", ".cap", ".cap"},
                    ChangeExtRow{"ColonIsOrdinary", "c:base.hcn", ".cap", "c:base.cap"},
                    ChangeExtRow{"FolderOnly", "/logs/", ".cap", "/logs/.cap"},
                    ChangeExtRow{"EmptyText", "", ".cap", ".cap"},
                    ChangeExtRow{"EmptyExtension", "/logs/base.hcn", "", "/logs/base"}),
    RowName<ChangeExtRow>);

struct PartsRow {
  const char* name;
  std::string path;
  std::string folder;
  std::string file;
};

class ExtractPartsTest : public testing::TestWithParam<PartsRow> {};

TEST_P(ExtractPartsTest, SplitsAtTheLastSlash) {
  EXPECT_EQ(ExtractFilePath(GetParam().path), GetParam().folder);
  EXPECT_EQ(ExtractFileName(GetParam().path), GetParam().file);
  // The slash belongs to the folder part, so the two parts joined must give the path back with
  // nothing lost or doubled. For "/logs/base.hcn" that is "/logs/" and "base.hcn"; a name without
  // a slash has an empty folder part, even with a colon in it.
  EXPECT_EQ(ExtractFilePath(GetParam().path) + ExtractFileName(GetParam().path), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtractPartsTest,
    testing::Values(PartsRow{"Absolute", "/logs/base.hcn", "/logs/", "base.hcn"},
                    PartsRow{"NameOnly", "base.hcn", "", "base.hcn"},
                    PartsRow{"FolderOnly", "/logs/", "/logs/", ""}, PartsRow{"Root", "/", "/", ""},
                    PartsRow{"ColonIsOrdinary", "c:base", "", "c:base"},
                    PartsRow{"Relative", "a/b/c", "a/b/", "c"}, PartsRow{"Empty", "", "", ""}),
    RowName<PartsRow>);

// A Windows name's stream part: the first ':' past the drive's, a "\\?\" or "\\.\" prefix not
// counted. The rule is text alone; only Windows applies it (NamesHoldStreams).
TEST(StreamPartAt, FirstColonPastTheDriveAndPrefix) {
  const std::size_t None = std::string::npos;
  // Positions count from zero over the whole name, prefix included. In "C:\logs\base.hcn:x" the
  // drive's colon at 1 is passed over and the next stands at 16; the four characters of "\\?\"
  // move it to 20. In "1:\base.hcn" the colon at 1 does count, because a digit is no drive letter.
  for (const auto& [Name, At] :
       std::vector<std::pair<std::string, std::size_t>>{{"C:\\logs\\base.hcn", None},
                                                        {"C:base.hcn", None},
                                                        {"base.hcn", None},
                                                        {"C:\\logs\\base.hcn:x", 16},
                                                        {"C:\\logs\\base.hcn:x.cap", 16},
                                                        {"base.hcn:x", 8},
                                                        {"base.hcn::$DATA", 8},
                                                        {"C:\\logs:x\\base.hcn", 7},
                                                        {"\\\\server\\share\\a:b.hcn", 16},
                                                        {"\\\\?\\C:\\logs\\base.hcn", None},
                                                        {"\\\\.\\C:\\logs\\base.hcn", None},
                                                        {"//?/C:/logs/base.hcn", None},
                                                        {"\\\\?\\C:\\logs\\base.hcn:x", 20},
                                                        {"\\\\?\\UNC\\server\\share\\a.hcn", None},
                                                        {"1:\\base.hcn", 1},
                                                        {"", None}}) {
    EXPECT_EQ(StreamPartAt(Name), At) << Name;
  }
  EXPECT_FALSE(NamesHoldStreams); // on Linux ':' is a character like any other
}

struct CharAtRow {
  const char* name;
  std::string text;
  // Counted from one, so 0 is as much out of range as the length plus one. Both give a space
  // instead of failing, which lets a caller ask for a character without checking the length first.
  std::size_t index;
  char expected;
};

class CharAtTest : public testing::TestWithParam<CharAtRow> {};

TEST_P(CharAtTest, CountsFromOneAndGivesASpacePastTheEnd) {
  EXPECT_EQ(CharAt(GetParam().text, GetParam().index), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, CharAtTest,
                         testing::Values(CharAtRow{"First", "abc", 1, 'a'},
                                         CharAtRow{"Last", "abc", 3, 'c'},
                                         CharAtRow{"PastTheEnd", "abc", 4, ' '},
                                         CharAtRow{"EmptyText", "", 1, ' '},
                                         CharAtRow{"IndexZero", "abc", 0, ' '}),
                         RowName<CharAtRow>);

// '@' in the expected text stands for the current folder.
class ExpandFileNameTest : public testing::TestWithParam<TextRow> {};

TEST_P(ExpandFileNameTest, ResolvesAgainstTheCurrentFolderAndFoldsDots) {
  TempDir dir;
  // Local objects are destroyed in reverse order, so cd goes before dir; keep the two declarations
  // in this order wherever they appear together.
  CurrentDir cd(dir.path());
  std::string expected = GetParam().expected;
  // The system reports the current folder with symbolic links resolved, while the temporary
  // folder's own path may lead through one. The expected text therefore uses the canonical path;
  // without it the rows with '@' could fail on a machine whose temporary folder is a link.
  if (const auto at = expected.find('@'); at != std::string::npos)
    expected.replace(at, 1, fs::canonical(dir.path()).string());
  EXPECT_EQ(ExpandFileName(GetParam().input), expected);
}

// The dots are folded as text, since folders such as "/a/b" need not exist. Going above the root
// stays at the root, repeated slashes shrink to one, and a trailing slash survives only if the
// input had it: "//a//b/" gives "/a/b/" but "/a/b/.." gives "/a". Empty input stays empty and does
// not become the current folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExpandFileNameTest,
    testing::Values(TextRow{"AbsoluteWithDots", "/a/./b/../c", "/a/c"},
                    TextRow{"AboveTheRoot", "/../..", "/"},
                    TextRow{"RepeatedSlashes", "//a//b/", "/a/b/"},
                    TextRow{"EndsInDotDot", "/a/b/..", "/a"}, TextRow{"RelativeName", "x", "@/x"},
                    TextRow{"RelativeWithDots", "./x/../y", "@/y"},
                    TextRow{"CurrentFolder", ".", "@"}, TextRow{"RelativeFolder", "x/", "@/x/"},
                    TextRow{"ColonIsOrdinary", "a:b", "@/a:b"}, TextRow{"Empty", "", ""}),
    RowName<TextRow>);

// ---------------------------------------------------------------------------------------------
// File-system checks

enum class Entry {
  Missing,
  Regular,
  Empty,
  Million,
  Folder,
  Fifo,
  LinkToFile,
  LinkToFolder,
  DanglingLink,
  BelowAFile,
};

// Makes an entry of the given kind in DIR and returns its path.
std::string MakeEntry(const TempDir& dir, Entry kind) {
  const std::string p = dir.file("entry");
  switch (kind) {
  case Entry::Missing:
    // Nothing is made, yet the path is still returned, so a caller can check that the name stays
    // missing.
    break;
  case Entry::Regular:
    writeFile(p, makeBytes(100));
    break;
  case Entry::Empty:
    writeFile(p, std::string());
    break;
  case Entry::Million:
    writeFile(p, makeBytes(1000000));
    break;
  case Entry::Folder:
    fs::create_directory(p);
    break;
  case Entry::Fifo:
    // Opening a FIFO for reading normally blocks until a writer appears. A routine that opens this
    // entry in blocking mode before looking at its type would hang the test instead of failing it.
    if (::mkfifo(p.c_str(), 0600) != 0)
      throw std::runtime_error("mkfifo failed");
    break;
  case Entry::LinkToFile:
    // The target's size is far from that of the link itself, whose length would be the 6
    // characters of "target". A size of 1000000 thus shows that the link was followed.
    writeFile(dir.file("target"), makeBytes(1000000));
    // A relative link target is resolved from the folder that holds the link, not from the current
    // folder, so this works in tests that never change folder.
    fs::create_symlink("target", p);
    break;
  case Entry::LinkToFolder:
    fs::create_directory(dir.file("target"));
    fs::create_symlink("target", p);
    break;
  case Entry::DanglingLink:
    // The link itself exists but its target does not: calls that follow links see nothing here,
    // while symlink_status still finds an entry.
    fs::create_symlink("no-such-target", p);
    break;
  case Entry::BelowAFile:
    writeFile(p, makeBytes(10));
    // This path runs through a regular file, so the system refuses it with "not a directory" and
    // not with "no such file". Callers must treat both as absent.
    return p + "/below";
  }
  return p;
}

struct KindRow {
  const char* name;
  Entry kind;
  const char* suffix; // appended to the path
  bool relative;      // pass the name relative to the current folder
  bool isFile;
  bool isFolder;
};

class ExistsTest : public testing::TestWithParam<KindRow> {};

// The two answers are never both true, and both are false for a FIFO or a dangling link. A
// trailing slash demands a folder, so "entry/" is not a file when the entry is a regular file,
// while a real folder is accepted with or without the slash.
TEST_P(ExistsTest, CountsOnlyRegularFilesAsFilesAndFollowsLinks) {
  TempDir dir;
  CurrentDir cd(dir.path());
  std::string p = MakeEntry(dir, GetParam().kind) + GetParam().suffix;
  if (GetParam().relative)
    p = fs::relative(p, dir.path()).string() + GetParam().suffix;
  EXPECT_EQ(SafeFileExists(p), GetParam().isFile);
  EXPECT_EQ(SafeDirectoryExists(p), GetParam().isFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExistsTest,
    testing::Values(KindRow{"RegularFile", Entry::Regular, "", false, true, false},
                    KindRow{"RegularFileRelative", Entry::Regular, "", true, true, false},
                    KindRow{"FileWithSlash", Entry::Regular, "/", false, false, false},
                    KindRow{"Folder", Entry::Folder, "", false, false, true},
                    KindRow{"FolderWithSlash", Entry::Folder, "/", false, false, true},
                    KindRow{"FolderRelative", Entry::Folder, "", true, false, true},
                    KindRow{"Fifo", Entry::Fifo, "", false, false, false},
                    KindRow{"LinkToFile", Entry::LinkToFile, "", false, true, false},
                    KindRow{"LinkToFolder", Entry::LinkToFolder, "", false, false, true},
                    KindRow{"DanglingLink", Entry::DanglingLink, "", false, false, false},
                    KindRow{"Missing", Entry::Missing, "", false, false, false},
                    KindRow{"BelowAFile", Entry::BelowAFile, "", false, false, false}),
    RowName<KindRow>);

struct FixedPathRow {
  const char* name;
  std::string path;
  bool isFile;
  bool isFolder;
};

class FixedPathExistsTest : public testing::TestWithParam<FixedPathRow> {};

// The empty path is neither file nor folder, and it must not be taken for the current folder.
// Devices such as /dev/null exist but are not regular files, so both answers are false for them
// too.
TEST_P(FixedPathExistsTest, AnswersForPathsEverySystemHas) {
  EXPECT_EQ(SafeFileExists(GetParam().path), GetParam().isFile);
  EXPECT_EQ(SafeDirectoryExists(GetParam().path), GetParam().isFolder);
}

INSTANTIATE_TEST_SUITE_P(Files, FixedPathExistsTest,
                         testing::Values(FixedPathRow{"EmptyPath", "", false, false},
                                         FixedPathRow{"Root", "/", false, true},
                                         FixedPathRow{"CharacterDevice", "/dev/zero", false, false},
                                         FixedPathRow{"NullDevice", "/dev/null", false, false}),
                         RowName<FixedPathRow>);

struct DriveRow {
  const char* name;
  std::string path; // '@' stands for a fresh temporary folder
  bool ready;
};

class DriveIsReadyTest : public testing::TestWithParam<DriveRow> {};

// A path need not exist to be ready: "@/no/such/deep/name" is answered by the temporary folder
// above it, and a relative name ends at the current folder. Only the empty path, which has nothing
// to walk up to, is not ready. Both functions must agree on every row.
TEST_P(DriveIsReadyTest, WalksUpToTheNearestExistingFolder) {
  TempDir dir;
  CurrentDir cd(dir.path());
  // Needed by the rows "@/file" and "@/file/below"; in the second the walk up has to pass a
  // regular file on its way to a folder.
  writeFile(dir.file("file"), makeBytes(10));
  std::string p = GetParam().path;
  if (const auto at = p.find('@'); at != std::string::npos)
    p.replace(at, 1, dir.path().string());
  std::string label = "stale";
  EXPECT_EQ(GetVolumeLabelOf(p, label), GetParam().ready);
  EXPECT_EQ(label, ""); // no volume name on this system, and none left over on failure
  EXPECT_EQ(DriveIsReady(p), GetParam().ready);
}

INSTANTIATE_TEST_SUITE_P(Files, DriveIsReadyTest,
                         testing::Values(DriveRow{"ExistingFolder", "@", true},
                                         DriveRow{"ExistingFile", "@/file", true},
                                         DriveRow{"MissingDeepPath", "@/no/such/deep/name", true},
                                         DriveRow{"BelowAFile", "@/file/below", true},
                                         DriveRow{"RelativeMissing", "no/such/name", true},
                                         DriveRow{"Root", "/", true},
                                         DriveRow{"EmptyPath", "", false}),
                         RowName<DriveRow>);

struct SizeRow {
  const char* name;
  Entry kind;
  // Zero stands for an empty file as well as for a missing one, a folder, a FIFO or a failure, so
  // the size alone cannot tell a caller whether the file exists.
  std::int64_t expected;
};

class FileSize64Test : public testing::TestWithParam<SizeRow> {};

TEST_P(FileSize64Test, GivesTheSizeOfRegularFilesOnly) {
  TempDir dir;
  EXPECT_EQ(FileSize64(MakeEntry(dir, GetParam().kind)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, FileSize64Test,
                         testing::Values(SizeRow{"Missing", Entry::Missing, 0},
                                         SizeRow{"EmptyFile", Entry::Empty, 0},
                                         SizeRow{"MillionBytes", Entry::Million, 1000000},
                                         SizeRow{"Folder", Entry::Folder, 0},
                                         SizeRow{"Fifo", Entry::Fifo, 0},
                                         SizeRow{"LinkToFile", Entry::LinkToFile, 1000000},
                                         SizeRow{"DanglingLink", Entry::DanglingLink, 0},
                                         SizeRow{"BelowAFile", Entry::BelowAFile, 0}),
                         RowName<SizeRow>);

TEST(FileSize64, CountsPastFourGibibytes) {
  TempDir dir;
  const std::string p = dir.file("big");
  // 5 GiB plus 3 is 5368709123. Cut to 32 bits it would be 1073741827, a plausible positive size,
  // so the exact comparison below is what exposes a narrow type. The odd 3 bytes also rule out a
  // size rounded to whole blocks.
  const std::int64_t size = (std::int64_t{5} << 30) + 3;
  {
    // Sparse: the file takes no room on disk, so the test stays cheap.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Growing an empty file this way leaves a hole instead of written data. The result is kept and
    // checked only after the close, because a failed ASSERT returns from the test at once and
    // would leave the descriptor open.
    const int rc = ::ftruncate(fd, static_cast<off_t>(size));
    ::close(fd);
    ASSERT_EQ(rc, 0) << std::strerror(errno);
  }
  EXPECT_EQ(FileSize64(p), size);
}

TEST(FileSize64, RelativeNameResolvesAgainstTheCurrentFolder) {
  TempDir dir;
  CurrentDir cd(dir.path());
  writeFile("rel.bin", makeBytes(1234));
  EXPECT_EQ(FileSize64("rel.bin"), 1234);
}

TEST(GetFileSizeEx, FailsForADescriptorThatIsNotOpen) {
  std::int64_t size = 77;
  // No open file ever has descriptor -1, so the call must report failure through its return value.
  // What it leaves in size is not checked, so callers should not rely on it after a failure.
  EXPECT_FALSE(GetFileSizeEx(-1, size));
}

// ---------------------------------------------------------------------------------------------
// File times through the DOS form

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Reads the fields as local time in the process's current zone, so rows written as local times
// hold in whatever zone the tests run. During the hour that occurs twice, the choice between the
// two instants is left to mktime; rows about that hour need plain UTC seconds instead.
time_t ToUnix(const LocalTime& t) {
  tm lt{};
  lt.tm_year = t.year - 1900;
  lt.tm_mon = t.month - 1;
  lt.tm_mday = t.day;
  lt.tm_hour = t.hour;
  lt.tm_min = t.minute;
  lt.tm_sec = t.second;
  // A negative value lets mktime work out whether summer time applies. The zero left by the
  // initialiser would mean standard time and shift summer dates such as 2020-07-22 by an hour in
  // zones that have summer time.
  lt.tm_isdst = -1;
  return ::mktime(&lt);
}

void SetTimes(const std::string& path, time_t mtime, long mtimeNsec, time_t atime) {
  // utimensat fixes the order: element 0 is the access time and element 1 the modification time.
  // The initialiser leaves the access time's nanoseconds at zero.
  timespec times[2]{};
  times[0].tv_sec = atime;
  times[1].tv_sec = mtime;
  times[1].tv_nsec = mtimeNsec;
  // With flags 0 a symbolic link is followed, so the target's times change. Setting explicit times
  // takes ownership of the file, not permission to read or write it.
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
    throw std::runtime_error("utimensat failed: " + path);
}

timespec MTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw std::runtime_error("stat failed: " + path);
  return st.st_mtim;
}

timespec ATime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw std::runtime_error("stat failed: " + path);
  return st.st_atim;
}

// Lies inside the DOS range but matches no expected time in the rows, so a destination that was
// wrongly left alone, or wrongly changed, shows up.
const LocalTime kDestBefore{2001, 2, 3, 4, 5, 6};
// The odd second is useful: if the access time also went through the two-second DOS form, 7 would
// become 6 and the check on it would fail.
const LocalTime kDestAccess{2002, 3, 4, 5, 6, 7};

struct CopyDateRow {
  const char* name;
  LocalTime source;
  long sourceNsec;
  std::optional<LocalTime> expected; // nullopt: the call fails and Dest keeps its time
};

class CopyFileDateTest : public testing::TestWithParam<CopyDateRow> {};

// In the row OddSecond the source stands at 13:45:37.6 and the destination must end at 13:45:36
// with no nanoseconds. The time is cut, never rounded up, because the DOS form holds seconds
// divided by two.
TEST_P(CopyFileDateTest, CopiesTheTimeCutToAnEvenSecond) {
  TempDir dir;
  const std::string src = dir.file("src.hcn");
  const std::string dst = dir.file("dst.cap");
  writeFile(src, makeBytes(600));
  writeFile(dst, makeBytes(88));
  SetTimes(src, ToUnix(GetParam().source), GetParam().sourceNsec, ToUnix(kDestAccess));
  SetTimes(dst, ToUnix(kDestBefore), 0, ToUnix(kDestAccess));

  const bool ok = CopyFileDate(src, dst);

  const timespec m = MTime(dst);
  if (GetParam().expected) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(m.tv_sec, ToUnix(*GetParam().expected));
    EXPECT_EQ(m.tv_nsec, 0);
  } else {
    EXPECT_FALSE(ok);
    // A refused date must leave the old time in place, not replace it with a clamped or zero one.
    EXPECT_EQ(m.tv_sec, ToUnix(kDestBefore));
  }
  // This has to come before the contents are read below, since reading a file can itself move its
  // access time.
  EXPECT_EQ(ATime(dst).tv_sec, ToUnix(kDestAccess));    // the access time is not touched
  EXPECT_EQ(testsupport::readFile(dst), makeBytes(88)); // nor the contents
}

// The DOS year is a 7-bit offset from 1980, so the last year is 1980 + 127 = 2107. The rows stand
// on both sides of each limit; the one for 2050 also lies past the largest signed 32-bit count of
// seconds.
INSTANTIATE_TEST_SUITE_P(
    Times, CopyFileDateTest,
    testing::Values(
        CopyDateRow{
            "OddSecond", {2020, 7, 22, 13, 45, 37}, 600000000, LocalTime{2020, 7, 22, 13, 45, 36}},
        CopyDateRow{"EvenSecond", {2020, 7, 22, 13, 45, 36}, 0, LocalTime{2020, 7, 22, 13, 45, 36}},
        CopyDateRow{"LeapDay", {2024, 2, 29, 8, 0, 3}, 0, LocalTime{2024, 2, 29, 8, 0, 2}},
        CopyDateRow{"FirstDosDay", {1980, 1, 1, 0, 0, 1}, 0, LocalTime{1980, 1, 1, 0, 0, 0}},
        CopyDateRow{"After2038", {2050, 6, 15, 23, 59, 59}, 0, LocalTime{2050, 6, 15, 23, 59, 58}},
        CopyDateRow{
            "LastDosSecond", {2107, 12, 31, 23, 59, 59}, 0, LocalTime{2107, 12, 31, 23, 59, 58}},
        CopyDateRow{"Before1980", {1975, 6, 1, 12, 0, 0}, 0, std::nullopt},
        CopyDateRow{"LastSecondOf1979", {1979, 12, 31, 23, 59, 59}, 0, std::nullopt},
        CopyDateRow{"After2107", {2108, 1, 1, 0, 0, 0}, 0, std::nullopt}),
    RowName<CopyDateRow>);

// In the hour that occurs twice when clocks go back, a local date-time names two instants.
// The capture's time must be the input's own instant cut to an even second, whichever of the
// two it was in; so must it be in a zone that moves its clocks by half an hour.
struct RepeatedHourRow {
  const char* name;
  const char* tz;
  std::int64_t source;   // seconds since 1970, UTC
  std::int64_t expected; // the same, cut to an even second
};

class CopyFileDateRepeatedHourTest : public testing::TestWithParam<RepeatedHourRow> {};

// The rows come in pairs with the same local clock reading. In Berlin 1635640201 and 1635643801
// both read 02:30:01 but lie 3600 seconds apart; at Lord Howe the distance is 1800. A conversion
// that goes through the local reading and back without knowing which pass it was would land both
// on the same instant.
TEST_P(CopyFileDateRepeatedHourTest, KeepsTheInstant) {
  TempDir dir;
  const std::string src = dir.file("src.hcn");
  const std::string dst = dir.file("dst.cap");
  writeFile(src, makeBytes(600));
  writeFile(dst, makeBytes(88));
  // Set before the zone changes, from absolute seconds, so the source's instant does not depend on
  // TZ. The quarter second has to vanish from the result.
  SetTimes(src, static_cast<time_t>(GetParam().source), 250000000, ToUnix(kDestAccess));
  bool ok = false;
  std::int64_t cut = 0;
  {
    // The block bounds the life of this variable. It must be gone before the tzset after the
    // block, which reads TZ again; otherwise later tests would convert times in this row's zone.
    EnvVar tz("TZ", std::string(GetParam().tz));
    ::tzset();
    ok = CopyFileDate(src, dst);
    // Takes the source's seconds directly and must arrive at the same instant as the copied file
    // time, so both ways of dating a capture agree.
    cut = CaptureFileTime(GetParam().source);
  }
  ::tzset(); // back to the zone the process had
  EXPECT_TRUE(ok);
  EXPECT_EQ(MTime(dst).tv_sec, static_cast<time_t>(GetParam().expected));
  EXPECT_EQ(MTime(dst).tv_nsec, 0);
  EXPECT_EQ(cut, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, CopyFileDateRepeatedHourTest,
    testing::Values(
        // 2021-10-31 02:30:01 CEST and, an hour later, 02:30:01 CET
        RepeatedHourRow{"BerlinFirstPass", "Europe/Berlin", 1635640201, 1635640200},
        RepeatedHourRow{"BerlinSecondPass", "Europe/Berlin", 1635643801, 1635643800},
        // 2021-11-07 01:30:03 EDT and 01:30:03 EST
        RepeatedHourRow{"NewYorkFirstPass", "America/New_York", 1636263003, 1636263002},
        RepeatedHourRow{"NewYorkSecondPass", "America/New_York", 1636266603, 1636266602},
        // 2021-04-04 01:45:05 at +11 and at +10:30
        RepeatedHourRow{"LordHoweFirstPass", "Australia/Lord_Howe", 1617461105, 1617461104},
        RepeatedHourRow{"LordHoweSecondPass", "Australia/Lord_Howe", 1617462905, 1617462904}),
    RowName<RepeatedHourRow>);

struct CopyDateFailRow {
  const char* name;
  Entry source;
  Entry dest;
};

class CopyFileDateFailTest : public testing::TestWithParam<CopyDateFailRow> {};

TEST_P(CopyFileDateFailTest, FailsWithoutCreatingAnything) {
  // MakeEntry uses the same name each time, so the source and the destination need a folder each.
  TempDir src;
  TempDir dst;
  const std::string s = MakeEntry(src, GetParam().source);
  const std::string d = MakeEntry(dst, GetParam().dest);
  // symlink_status does not follow links, so a dangling link counts as existing. With fs::exists
  // on the path alone it would look missing both before and after the call.
  const bool destExisted = fs::exists(fs::symlink_status(d));
  EXPECT_FALSE(CopyFileDate(s, d));
  EXPECT_EQ(fs::exists(fs::symlink_status(d)), destExisted);
}

INSTANTIATE_TEST_SUITE_P(
    Times, CopyFileDateFailTest,
    testing::Values(CopyDateFailRow{"MissingSource", Entry::Missing, Entry::Regular},
                    CopyDateFailRow{"MissingDest", Entry::Regular, Entry::Missing},
                    CopyDateFailRow{"DanglingDest", Entry::Regular, Entry::DanglingLink},
                    CopyDateFailRow{"DestIsFolder", Entry::Regular, Entry::Folder},
                    CopyDateFailRow{"BothMissing", Entry::Missing, Entry::Missing}),
    RowName<CopyDateFailRow>);

// Packs, from the top bit down, 7 bits of year since 1980, 4 of month, 5 of day, 5 of hour, 6 of
// minute and 5 of seconds halved. It checks nothing, so rows can build impossible dates: month 13,
// hour 24, minute 60 and 60 / 2 = 30 all fit their fields without spilling into the next.
constexpr std::uint32_t Dos(int year, int month, int day, int hour, int minute, int second) {
  return (static_cast<std::uint32_t>(year - 1980) << 25) |
         (static_cast<std::uint32_t>(month) << 21) | (static_cast<std::uint32_t>(day) << 16) |
         (static_cast<std::uint32_t>(hour) << 11) | (static_cast<std::uint32_t>(minute) << 5) |
         static_cast<std::uint32_t>(second / 2);
}

struct ToDosRow {
  const char* name;
  LocalTime local;
  std::uint32_t expected;
};

class DateTimeToFileDateTest : public testing::TestWithParam<ToDosRow> {};

TEST_P(DateTimeToFileDateTest, PacksLocalTimeOrGivesMinusOne) {
  const auto packed = DateTimeToFileDate(static_cast<std::int64_t>(ToUnix(GetParam().local)));
  // Compared as unsigned bits because a year offset of 64 or more, from 2044 on, sets the top bit
  // and makes a signed 32-bit value negative. Failure is 0xFFFFFFFF, which no real date can
  // produce, since its month field would be 15.
  EXPECT_EQ(static_cast<std::uint32_t>(packed), GetParam().expected);
}

// The first row spells its value out instead of calling Dos, which ties the layout to a fixed
// number: month 1 is 1 << 21 and day 1 is 1 << 16, together 0x00210000.
INSTANTIATE_TEST_SUITE_P(
    Times, DateTimeToFileDateTest,
    testing::Values(ToDosRow{"FirstDosSecond", {1980, 1, 1, 0, 0, 0}, 0x00210000u},
                    ToDosRow{"OddSecond", {2020, 7, 22, 13, 45, 37}, Dos(2020, 7, 22, 13, 45, 36)},
                    ToDosRow{
                        "LastDosSecond", {2107, 12, 31, 23, 59, 59}, Dos(2107, 12, 31, 23, 59, 58)},
                    ToDosRow{"Before1980", {1979, 12, 31, 23, 59, 59}, 0xFFFFFFFFu},
                    ToDosRow{"After2107", {2108, 1, 1, 0, 0, 0}, 0xFFFFFFFFu}),
    RowName<ToDosRow>);

struct FromDosRow {
  const char* name;
  std::uint32_t packed;
  std::optional<LocalTime> expected; // nullopt: not a valid DOS date-time
};

class FileDateToDateTimeTest : public testing::TestWithParam<FromDosRow> {};

// Failure is -1, which cannot be mistaken for a result: as seconds since 1970 it lies before that
// year, while a DOS date starts in 1980.
TEST_P(FileDateToDateTimeTest, UnpacksValidFormsOnly) {
  const auto t = FileDateToDateTime(static_cast<std::int32_t>(GetParam().packed));
  if (GetParam().expected)
    EXPECT_EQ(t, static_cast<std::int64_t>(ToUnix(*GetParam().expected)));
  else
    EXPECT_EQ(t, -1);
}

// HighBitSet is negative as a signed number yet valid, so the sign alone must not decide. The day
// has to be checked against its month and year: mktime would quietly turn 2020-02-30 into
// 2020-03-01 instead of refusing it.
INSTANTIATE_TEST_SUITE_P(
    Times, FileDateToDateTimeTest,
    testing::Values(
        FromDosRow{"Ordinary", Dos(2020, 7, 22, 13, 45, 36), LocalTime{2020, 7, 22, 13, 45, 36}},
        FromDosRow{"LeapDay", Dos(2024, 2, 29, 0, 0, 0), LocalTime{2024, 2, 29, 0, 0, 0}},
        FromDosRow{"HighBitSet", Dos(2107, 12, 31, 23, 59, 58),
                   LocalTime{2107, 12, 31, 23, 59, 58}},
        FromDosRow{"MinusOne", 0xFFFFFFFFu, std::nullopt},
        FromDosRow{"MonthZero", Dos(2020, 0, 1, 0, 0, 0), std::nullopt},
        FromDosRow{"MonthThirteen", Dos(2020, 13, 1, 0, 0, 0), std::nullopt},
        FromDosRow{"DayZero", Dos(2020, 1, 0, 0, 0, 0), std::nullopt},
        FromDosRow{"February30", Dos(2020, 2, 30, 0, 0, 0), std::nullopt},
        FromDosRow{"February29NotLeap", Dos(2021, 2, 29, 0, 0, 0), std::nullopt},
        FromDosRow{"April31", Dos(2021, 4, 31, 0, 0, 0), std::nullopt},
        FromDosRow{"Hour24", Dos(2020, 1, 1, 24, 0, 0), std::nullopt},
        FromDosRow{"Minute60", Dos(2020, 1, 1, 0, 60, 0), std::nullopt},
        FromDosRow{"Second60", Dos(2020, 1, 1, 0, 0, 60), std::nullopt}),
    RowName<FromDosRow>);

// ---------------------------------------------------------------------------------------------
// Folder creation

enum class Outcome { Made, Fails, Throws };

struct EnsureRow {
  const char* name;
  std::string path; // '@' stands for the temporary folder, which is also the current folder
  std::vector<std::string> folders; // made before the call
  std::vector<std::string> files;   // made before the call
  // Made means true is returned, Fails means false, and Throws means EInOutError. A caller has to
  // handle both kinds of failure.
  Outcome outcome;
  std::vector<std::string> present; // folders that exist afterwards
  std::vector<std::string> absent;  // names that must not exist afterwards
};

class EnsureFolderOfTest : public testing::TestWithParam<EnsureRow> {};

// Only the part up to the last slash is treated as a folder, so the final name is never created:
// "@/a/b/c/x.ini" makes a, a/b and a/b/c, while "@/a/b/" makes b as well because nothing follows
// the slash.
TEST_P(EnsureFolderOfTest, MakesMissingParentsFirst) {
  TempDir dir;
  CurrentDir cd(dir.path());
  // Folders come first so that a row may place a file inside one of them.
  for (const auto& f : GetParam().folders)
    fs::create_directories(dir.path() / f);
  for (const auto& f : GetParam().files)
    writeFile(dir.file(f), makeBytes(5));
  std::string p = GetParam().path;
  if (const auto at = p.find('@'); at != std::string::npos)
    p.replace(at, 1, dir.path().string());

  switch (GetParam().outcome) {
  case Outcome::Made:
    EXPECT_TRUE(EnsureFolderOf(p));
    break;
  case Outcome::Fails:
    EXPECT_FALSE(EnsureFolderOf(p));
    break;
  case Outcome::Throws:
    try {
      EnsureFolderOf(p);
      // Reached only if the call returned normally. An exception of another type is not caught
      // here and gtest reports it as a failure of the test.
      ADD_FAILURE() << "no EInOutError";
    } catch (const EInOutError& e) {
      EXPECT_STREQ(e.what(), "Unable to create directory");
    }
    break;
  }
  for (const auto& f : GetParam().present)
    EXPECT_TRUE(fs::is_directory(dir.path() / f)) << f;
  for (const auto& f : GetParam().absent)
    EXPECT_FALSE(fs::exists(dir.path() / f)) << f;
}

// A missing first folder of a relative path is made when it is "ab" but refused with an exception
// when it is "abc"; once "abc" exists, the folders below it are made. "./new/x.ini" does make its
// folder. An empty folder part throws, whereas a regular file in the way only gives false.
INSTANTIATE_TEST_SUITE_P(
    Folders, EnsureFolderOfTest,
    testing::Values(
        EnsureRow{"NestedAbsolute",
                  "@/a/b/c/x.ini",
                  {},
                  {},
                  Outcome::Made,
                  {"a", "a/b", "a/b/c"},
                  {"a/b/c/x.ini"}},
        EnsureRow{"ExistingFolder", "@/x.ini", {}, {}, Outcome::Made, {}, {"x.ini"}},
        EnsureRow{"FolderPathItself", "@/a/b/", {}, {}, Outcome::Made, {"a/b"}, {}},
        EnsureRow{"DoubleSlash", "@/a//x.ini", {}, {}, Outcome::Made, {"a"}, {}},
        EnsureRow{"ShortRelativeTop", "ab/x.ini", {}, {}, Outcome::Made, {"ab"}, {}},
        EnsureRow{"ShortRelativeTopNested", "ab/cd/x.ini", {}, {}, Outcome::Made, {"ab/cd"}, {}},
        EnsureRow{"LongRelativeTopMissing", "abc/x.ini", {}, {}, Outcome::Throws, {}, {"abc"}},
        EnsureRow{
            "LongRelativeTopMissingNested", "abc/d/x.ini", {}, {}, Outcome::Throws, {}, {"abc"}},
        EnsureRow{
            "LongRelativeTopExisting", "abc/d/x.ini", {"abc"}, {}, Outcome::Made, {"abc/d"}, {}},
        EnsureRow{"DotRelative", "./new/x.ini", {}, {}, Outcome::Made, {"new"}, {}},
        EnsureRow{"NoFolderPart", "x.ini", {}, {}, Outcome::Throws, {}, {}},
        EnsureRow{"EmptyPath", "", {}, {}, Outcome::Throws, {}, {}},
        EnsureRow{
            "FileInTheWay", "@/file/sub/x.ini", {}, {"file"}, Outcome::Fails, {}, {"file/sub"}},
        EnsureRow{"FileNamedLikeTheFolder", "@/file/x.ini", {}, {"file"}, Outcome::Fails, {}, {}}),
    RowName<EnsureRow>);

TEST(EnsureFolderOf, RootNeedsNothing) {
  // The folder part is "/", which always exists, so the answer is true without anything being made
  // and without write access to the root.
  EXPECT_TRUE(EnsureFolderOf("/x.ini"));
}

// ---------------------------------------------------------------------------------------------
// Permissions. The tests run as root in CI, so each one first drops the capabilities that would
// let it past the permission bits.

class PermissionTest : public testing::Test {
protected:
  // A skip in SetUp also keeps the test's body from running. The probe checks the effect itself: a
  // file with no permission bits must refuse to open, or the tests below would prove nothing.
  void SetUp() override {
    if (!caps_.ok())
      GTEST_SKIP() << "cannot drop the file-permission capabilities of this process";
    const std::string probe = dir_.file("probe");
    writeFile(probe, makeBytes(1));
    fs::permissions(probe, fs::perms::none);
    // access() would ask with the permitted capabilities, so try a real open instead.
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    // Closed in a step of its own because GTEST_SKIP returns from the function, and the descriptor
    // would stay open.
    if (fd >= 0)
      ::close(fd);
    if (fd >= 0)
      GTEST_SKIP() << "permission bits do not bite here even without the capabilities";
  }
  // Members are built in the order written and destroyed in reverse, so dir_ is created after the
  // capabilities are dropped and cleaned up before caps_ is destroyed. Swapping the two would
  // change the rights under which the folder is made and removed.
  WithoutFileOverrides caps_;
  TempDir dir_;
};

TEST_F(PermissionTest, UnreadableFileExistsButHasSizeZero) {
  const std::string p = dir_.file("locked");
  writeFile(p, makeBytes(1000));
  fs::permissions(p, fs::perms::none);
  // Looking a file up needs search permission on its folder, not read permission on the file, so
  // it is still found. The size of 0 shows that FileSize64 needs to read the file, as the lookup
  // alone would have told 1000.
  EXPECT_TRUE(SafeFileExists(p));
  EXPECT_EQ(FileSize64(p), 0);
}

TEST_F(PermissionTest, CopyFileDateFromUnreadableSourceFails) {
  const std::string src = dir_.file("src");
  const std::string dst = dir_.file("dst");
  writeFile(src, makeBytes(10));
  writeFile(dst, makeBytes(10));
  SetTimes(src, ToUnix({2020, 7, 22, 13, 45, 36}), 0, ToUnix(kDestAccess));
  SetTimes(dst, ToUnix(kDestBefore), 0, ToUnix(kDestAccess));
  // Taken away last, because writing the contents needs the permission bits. The source date is
  // within the DOS range and even, so only the missing read permission can make the call fail.
  fs::permissions(src, fs::perms::none);
  EXPECT_FALSE(CopyFileDate(src, dst));
  EXPECT_EQ(MTime(dst).tv_sec, ToUnix(kDestBefore));
}

TEST_F(PermissionTest, CopyFileDateOntoReadOnlyDestFails) {
  const std::string src = dir_.file("src");
  const std::string dst = dir_.file("dst");
  writeFile(src, makeBytes(10));
  writeFile(dst, makeBytes(10));
  SetTimes(src, ToUnix({2020, 7, 22, 13, 45, 36}), 0, ToUnix(kDestAccess));
  SetTimes(dst, ToUnix(kDestBefore), 0, ToUnix(kDestAccess));
  // An owner may set explicit times on a read-only file, as SetTimes could here. The expected
  // failure therefore means that CopyFileDate needs write access to the destination.
  fs::permissions(dst, fs::perms::owner_read);
  EXPECT_FALSE(CopyFileDate(src, dst));
  EXPECT_EQ(MTime(dst).tv_sec, ToUnix(kDestBefore));
}

TEST_F(PermissionTest, EnsureFolderOfInReadOnlyFolderFailsQuietly) {
  const fs::path ro = dir_.path() / "ro";
  fs::create_directory(ro);
  // Search permission stays on so that names below can still be looked up; without it the
  // existence check at the end could not tell a missing folder from a hidden one.
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  // Starts as true so that the check below fails if the assignment never takes place.
  bool made = true;
  EXPECT_NO_THROW(made = EnsureFolderOf((ro / "a" / "b" / "x.ini").string()));
  EXPECT_FALSE(made);
  EXPECT_FALSE(fs::exists(ro / "a"));
}

TEST_F(PermissionTest, FileInUnsearchableFolderIsNotFound) {
  const fs::path closed = dir_.path() / "closed";
  fs::create_directory(closed);
  writeFile((closed / "f").string(), makeBytes(10));
  // Without the search bit the names inside cannot be resolved, even though the folder may be read
  // and written. The lookup is refused, and both functions must report that as an absent file,
  // without an exception. The file has to be written before the bit goes.
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(SafeFileExists((closed / "f").string()));
  EXPECT_EQ(FileSize64((closed / "f").string()), 0);
}

// ---------------------------------------------------------------------------------------------
// Locale separators

struct LocaleRow {
  const char* name;
  const char* locale; // the user's LC_ALL
  const char* source; // glibc locale source to compile for the row, or nullptr for a built-in one
  // A string and not a single character: in UTF-8 the French U+202F and the Swiss U+2019 take
  // three bytes each.
  std::string thousands;
  std::string decimal;
};

class FormatSettingsFromLocaleTest : public testing::TestWithParam<LocaleRow> {};

TEST_P(FormatSettingsFromLocaleTest, ReadsTheUsersLocaleWithoutSwitchingToIt) {
  // Real locales are compiled into a folder of the test's own with localedef and found through
  // LOCPATH, so the rows do not depend on which locales the machine has installed. Without
  // localedef and glibc's locale sources the rows cannot run and are skipped.
  TempDir localeDir;
  std::optional<EnvVar> locPath;
  if (GetParam().source) {
    // The compiled locale must sit in a folder named after it directly below the one LOCPATH
    // points to. The slash in this path also makes localedef write a folder instead of adding to
    // the system's locale archive.
    const std::string out = localeDir.file(GetParam().locale);
    const std::string cmd = std::string("localedef -i ") + GetParam().source + " -f UTF-8 '" + out +
                            "' >/dev/null 2>&1";
    // Warnings give a non-zero status, so the output decides, not the status.
    [[maybe_unused]] const int status = std::system(cmd.c_str());
    if (!fs::exists(fs::path(out) / "LC_NUMERIC"))
      GTEST_SKIP() << "localedef cannot build " << GetParam().locale << " here";
    locPath.emplace("LOCPATH", localeDir.path().string());
  }
  // LC_ALL outranks LC_NUMERIC and LANG, so the machine's own settings cannot change the row.
  // Setting the variable does not switch the process's locale; only a call to setlocale would.
  EnvVar lcAll("LC_ALL", GetParam().locale);
  // A null locale only asks for the current one. The answer is copied at once because a later
  // setlocale call may overwrite the buffer it points to.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);

#if defined(__SANITIZE_ADDRESS__)
  // With LOCPATH set, glibc's newlocale keeps the folder list it splits from it and never frees
  // it. That allocation belongs to the C library, and the program itself never sets LOCPATH.
  if (locPath)
    __lsan_disable();
#endif
  const TFormatSettings s = FormatSettingsFromLocale();
#if defined(__SANITIZE_ADDRESS__)
  // Leak tracking is turned off just around the one call, under the same condition as above, so
  // each disable has its enable and leaks elsewhere in the test still count.
  if (locPath)
    __lsan_enable();
#endif

  // The process must keep its own numeric locale: a switch would change how printf and strtod
  // treat the decimal point in the whole program.
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
  EXPECT_EQ(s.ThousandSeparator, GetParam().thousands);
  EXPECT_EQ(s.DecimalSeparator, GetParam().decimal);
}

// The C locale defines no thousands separator, so the "," in the first three rows is the
// function's own default. A locale that cannot be loaded gives the same pair, "," and ".", instead
// of an error.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatSettingsFromLocaleTest,
    testing::Values(LocaleRow{"CLocale", "C", nullptr, ",", "."},
                    LocaleRow{"PosixLocale", "POSIX", nullptr, ",", "."},
                    LocaleRow{"CUtf8Locale", "C.UTF-8", nullptr, ",", "."},
                    LocaleRow{"MissingLocaleFallsBack", "xx_NOWHERE.UTF-8", nullptr, ",", "."},
                    LocaleRow{"German", "de_DE.UTF-8", "de_DE", ".", ","},
                    LocaleRow{"FrenchNarrowNoBreakSpace", "fr_FR.UTF-8", "fr_FR", "\u202f", ","},
                    LocaleRow{"SwissApostrophe", "de_CH.UTF-8", "de_CH", "\u2019", "."}),
    RowName<LocaleRow>);

// ---------------------------------------------------------------------------------------------
// Folder creation errors

struct FolderErrorRow {
  const char* name;
  const char* file;   // a file made first, relative to the temporary folder ("" for none)
  const char* folder; // the folder asked for, relative to the temporary folder
  std::errc expected; // std::errc{} for no error
};

class FolderCreateErrorTest : public testing::TestWithParam<FolderErrorRow> {};

TEST_P(FolderCreateErrorTest, NamesTheFirstFolderThatCannotBeMade) {
  TempDir dir;
  // An empty name means no file is made first; the pointer itself is never null in the rows.
  if (*GetParam().file)
    writeFile((dir.path() / GetParam().file).string(), makeBytes(1));
  const std::string folder = (dir.path() / GetParam().folder).string();
  const std::error_code err = FolderCreateError(folder);
  if (GetParam().expected == std::errc{}) {
    EXPECT_FALSE(err) << err.message();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  } else {
    // Comparing an error_code with std::errc goes through the portable error condition, so the
    // system's own number for "not a directory" matches. The next check then demands the same
    // message text as for an error built from the expected code.
    EXPECT_EQ(err, GetParam().expected) << err.message();
    EXPECT_EQ(SysErrorText(err), SysErrorText(SysError(GetParam().expected)));
  }
}

// In the last row the file "f" blocks the path two levels above the folder asked for. The error
// must still be "not a directory", the cause found at "f", and not "no such file" for the missing
// "f/sub".
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderCreateErrorTest,
    testing::Values(FolderErrorRow{"MissingFoldersAreMade", "", "a/b/c", std::errc{}},
                    FolderErrorRow{"FileAlongThePath", "f", "f/sub", std::errc::not_a_directory},
                    FolderErrorRow{"FileDeeperAlongThePath", "f", "f/sub/more",
                                   std::errc::not_a_directory}),
    RowName<FolderErrorRow>);

} // namespace
