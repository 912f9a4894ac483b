// The utility routines on Windows: drive letters, UNC paths and the drive's colon in the path
// text, volumes that do not answer, sizes past 4 GiB, file times through the DOS form, the
// locale's separators, the system's error texts and the ANSI code page.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <windows.h>

#include "TestSupport.h"
#include "WinTestSupport.h"
#include "uFileSizeEx.h"
#include "uFiles.h"
#include "uUnicode.h"
#include "uUtility.h"
#include "uWidePath.h"

using namespace testsupport;

namespace {

using wintest::CurrentFolder;
using wintest::W;
using wintest::WriteTicks;

// A drive letter no volume has here, or 0 when every letter is taken.
char MissingDrive() {
  // Bit 0 of the mask is A, bit 1 is B and so on, so 'Y' is tested as bit 24.
  const DWORD Drives = ::GetLogicalDrives();
  // The search runs down from Y and stops at D, so A, B, C and Z are not offered even when they
  // are free.
  for (char L = 'Y'; L >= 'D'; --L)
    if ((Drives & (1u << (L - 'A'))) == 0)
      return L;
  // Callers must check for 0 before building a path from the letter: two tests skip, and one
  // leaves out its missing-drive half.
  return 0;
}

// The drive letter of the folder the tests write into.
std::string DriveOf(const std::string& Path) {
  // Gives the letter and its colon without a backslash, so callers add "\\" for the root or a name
  // for a drive-relative path. The path must start with a drive letter; a UNC path would give
  // "\\\\".
  return Path.substr(0, 2);
}

// Seconds since 1970 of a UTC date-time, counted independently of the code under test.
std::int64_t UtcSeconds(int Y, int Mo, int D, int H, int Mi, int S) {
  // Days from 1970-01-01 by the civil-calendar formula.
  Y -= Mo <= 2;
  // January and February were moved to the year before, so each counted year starts on March 1 and
  // a leap day is its last day. Taking 399 off a negative year makes the division round down
  // rather than towards zero.
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const std::int64_t Yoe = Y - Era * 400;
  // Day of the March-based year, from 0. July 22 has month index 4: (153 * 4 + 2) / 5 = 122 days
  // for March to June, plus 22 - 1 gives 143.
  const std::int64_t Doy = (153 * (Mo + (Mo > 2 ? -3 : 9)) + 2) / 5 + D - 1;
  // The day within the 400-year era. Yoe is at most 399, so the leap day of every 400th year needs
  // no term of its own.
  const std::int64_t Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  // An era has 146097 days, and 719468 is the count from March 1 of year 0 to 1970-01-01. For
  // 1970-01-01 itself: Era 4, Yoe 369, Doy 306, Doe 135080, and 584388 + 135080 - 719468 = 0.
  const std::int64_t Days = Era * 146097 + Doe - 719468;
  return Days * 86400 + H * 3600 + Mi * 60 + S;
}

// Packs the date into the high 16 bits and the time into the low 16, with the seconds halved.
// 2020-07-22 12:34:57 gives the date word 20726 and the time word 25692, whose last five bits hold
// 28, so it reads back as second 56. The fields are not checked, which lets the rows below build
// impossible dates on purpose.
std::int32_t DosForm(int Y, int Mo, int D, int H, int Mi, int S) {
  // The shifts are done unsigned because years from 2044 on reach the top bit; the packed value is
  // then negative, which is still a valid form.
  return static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(Y - 1980) << 25) | (static_cast<std::uint32_t>(Mo) << 21) |
      (static_cast<std::uint32_t>(D) << 16) | (static_cast<std::uint32_t>(H) << 11) |
      (static_cast<std::uint32_t>(Mi) << 5) | static_cast<std::uint32_t>(S / 2));
}

// Ticks of 100 ns counted from 1601-01-01, the FILETIME origin; the large constant is the distance
// from there to 1970. Ticks100ns adds a part of a second, so 5000000 is half a second.
FILETIME FileTimeOf(std::int64_t UnixSeconds, std::int64_t Ticks100ns = 0) {
  const auto T =
      static_cast<std::uint64_t>(UnixSeconds * 10000000 + 116444736000000000LL + Ticks100ns);
  FILETIME Ft{};
  Ft.dwLowDateTime = static_cast<DWORD>(T & 0xFFFFFFFFu);
  Ft.dwHighDateTime = static_cast<DWORD>(T >> 32);
  return Ft;
}

// Sets only the last-write time of an existing file; the null arguments leave the creation and
// access times alone. The open shares nothing, so it fails while the file is open elsewhere.
void SetWriteTime(const std::string& Path, const FILETIME& Ft) {
  const HANDLE H =
      ::CreateFileW(W(Path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (H == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + Path);
  // The result is kept until the handle is closed, so the throw below cannot leave the file open
  // and disturb later opens.
  const bool Ok = ::SetFileTime(H, nullptr, nullptr, &Ft) != 0;
  ::CloseHandle(H);
  if (!Ok)
    throw std::runtime_error("cannot set the time of " + Path);
}

// The two halves are joined by a shift into a plain 64-bit number, which the tests can compare
// directly.
std::uint64_t Ticks(const FILETIME& Ft) {
  return (static_cast<std::uint64_t>(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime;
}

// Another program's open of Path, sharing only what Share allows, for as long as it lives.
class HeldOpen {
public:
  // When the open fails the constructor throws, so the destructor does not run and there is no
  // handle to close.
  HeldOpen(const std::string& Path, DWORD Share)
      : H_(::CreateFileW(W(Path).c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING, 0,
                         nullptr)) {
    if (H_ == INVALID_HANDLE_VALUE)
      throw std::runtime_error("cannot hold " + Path);
  }
  // The hold ends with the scope. Tests declare it after their TempDir, so it is destroyed first
  // and the file is closed before the folder object goes.
  ~HeldOpen() { ::CloseHandle(H_); }
  // A copy would close the same handle a second time.
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;

private:
  HANDLE H_;
};

// Replaces the whole attribute set rather than one bit: switching off writes
// FILE_ATTRIBUTE_NORMAL, which drops other settable attributes such as hidden as well.
void SetReadOnly(const std::string& Path, bool On) {
  if (!::SetFileAttributesW(W(Path).c_str(), On ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
    throw std::runtime_error("cannot change the attributes of " + Path);
}

// ---------------------------------------------------------------------------------------------
// Path text

struct PartsRow {
  const char* Name;
  std::string Path;
  // Keeps its separator, so in each row Folder followed by File gives Path back unchanged.
  std::string Folder;
  std::string File;
};

class WindowsPathParts : public testing::TestWithParam<PartsRow> {};

// The forward slash is a separator here too, as the ForwardSlashes row shows; the cut comes after
// whichever separator stands last.
TEST_P(WindowsPathParts, SplitAtTheLastBackslashOrColon) {
  EXPECT_EQ(ExtractFilePath(GetParam().Path), GetParam().Folder);
  EXPECT_EQ(ExtractFileName(GetParam().Path), GetParam().File);
}

// In "C:\\logs\\a:b" the colon comes after the last backslash, so the folder part is
// "C:\\logs\\a:". A lone "D:" is all folder with an empty name, and a bare name has an empty
// folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsPathParts,
    testing::Values(PartsRow{"DrivePath", "C:\\logs\\base.hcn", "C:\\logs\\", "base.hcn"},
                    PartsRow{"DriveRoot", "C:\\", "C:\\", ""},
                    PartsRow{"DriveRelative", "C:base.hcn", "C:", "base.hcn"},
                    PartsRow{"DriveOnly", "D:", "D:", ""},
                    PartsRow{"UncPath", "\\\\server\\share\\x.hcn", "\\\\server\\share\\", "x.hcn"},
                    PartsRow{"UncDeep", "\\\\server\\share\\d\\x.hcn", "\\\\server\\share\\d\\",
                             "x.hcn"},
                    PartsRow{"ColonAfterBackslash", "C:\\logs\\a:b", "C:\\logs\\a:", "b"},
                    PartsRow{"ForwardSlashes", "C:/logs/base.hcn", "C:/logs/", "base.hcn"},
                    PartsRow{"RootOfCurrentDrive", "\\base.hcn", "\\", "base.hcn"},
                    PartsRow{"NameOnly", "base.hcn", "", "base.hcn"},
                    PartsRow{"NonAscii", "C:\\m\u011b\u0159en\u00ed\\\u6e2c\u91cf.hcn",
                             "C:\\m\u011b\u0159en\u00ed\\", "\u6e2c\u91cf.hcn"}),
    RowName<PartsRow>);

struct ChangeExtRow {
  const char* Name;
  std::string Path;
  std::string Expected;
};

class WindowsChangeFileExt : public testing::TestWithParam<ChangeExtRow> {};

TEST_P(WindowsChangeFileExt, ReplacesOnlyTheNamesOwnExtension) {
  // The new extension is passed with its dot. A dot counts only when it stands after the last
  // separator; otherwise ".cap" is appended and nothing is cut.
  EXPECT_EQ(ChangeFileExt(GetParam().Path, ".cap"), GetParam().Expected);
}

// In "C:\\logs.d\\base" and "C:\\a.b:c" the dots belong to the folder part, so both names only
// gain ".cap". With two dots in the name only the last piece goes: "base.day2.hcn" becomes
// "base.day2.cap".
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsChangeFileExt,
    testing::Values(
        ChangeExtRow{"DrivePath", "C:\\logs\\base.hcn", "C:\\logs\\base.cap"},
        ChangeExtRow{"TwoDots", "C:\\logs\\base.day2.hcn", "C:\\logs\\base.day2.cap"},
        ChangeExtRow{"DotInFolderOnly", "C:\\logs.d\\base", "C:\\logs.d\\base.cap"},
        ChangeExtRow{"DriveRelative", "C:base", "C:base.cap"},
        ChangeExtRow{"DriveOnly", "D:", "D:.cap"},
        ChangeExtRow{"DotBeforeColon", "C:\\a.b:c", "C:\\a.b:c.cap"},
        ChangeExtRow{"UncShareWithDot", "\\\\server\\share.x\\base",
                     "\\\\server\\share.x\\base.cap"},
        ChangeExtRow{"UncPath", "\\\\server\\share\\base.hcn", "\\\\server\\share\\base.cap"},
        ChangeExtRow{"ForwardSlashFolderWithDot", "C:/logs.d/base", "C:/logs.d/base.cap"}),
    RowName<ChangeExtRow>);

struct TrailingRow {
  const char* Name;
  std::string Path;
  std::string Expected;
};

class WindowsAddTrailingBackslash : public testing::TestWithParam<TrailingRow> {};

TEST_P(WindowsAddTrailingBackslash, AddsOneBackslashOnlyWhenMissing) {
  EXPECT_EQ(AddTrailingBackslash(GetParam().Path), GetParam().Expected);
}

// Empty text stays empty, because a lone backslash would name the root of the current drive. "C:"
// does gain one, which turns the drive's current folder into its root.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsAddTrailingBackslash,
    testing::Values(TrailingRow{"Empty", "", ""}, TrailingRow{"Folder", "C:\\data", "C:\\data\\"},
                    TrailingRow{"FolderWithBackslash", "C:\\data\\", "C:\\data\\"},
                    TrailingRow{"Drive", "C:", "C:\\"},
                    TrailingRow{"UncShare", "\\\\server\\share", "\\\\server\\share\\"}),
    RowName<TrailingRow>);

struct ExpandRow {
  const char* Name;
  std::string Path;     // "@" stands for the current folder's drive letter
  std::string Expected; // "<cwd>" stands for the current folder, without a trailing '\'
};

class WindowsExpandFileName : public testing::TestWithParam<ExpandRow> {};

// Both the path and the expected text go through Fill, so a row can name the temporary folder,
// which is known only at run time.
TEST_P(WindowsExpandFileName, ResolvesAgainstTheCurrentFolder) {
  TempDir Dir;
  const std::string Cwd = U8Text(Dir.path());
  // Declared after Dir so that it is destroyed first: Windows does not remove a folder that is
  // still some process's current one.
  CurrentFolder Enter(Cwd);
  // Replaces the first "<cwd>" and then the first "@"; rows without these marks pass through
  // unchanged. On drive C, "@:base.hcn" becomes "C:base.hcn".
  auto Fill = [&Cwd](std::string S) {
    if (const auto At = S.find("<cwd>"); At != std::string::npos)
      S.replace(At, 5, Cwd);
    if (const auto At = S.find('@'); At != std::string::npos)
      S.replace(At, 1, 1, Cwd[0]);
    return S;
  };
  EXPECT_EQ(ExpandFileName(Fill(GetParam().Path)), Fill(GetParam().Expected));
}

// The drive-relative row must use the current drive's letter, since a path such as "X:name" is
// resolved against that drive's own current folder. The folded paths on C: are not created first:
// the result is worked out from the text.
INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsExpandFileName,
    testing::Values(ExpandRow{"Empty", "", ""},
                    ExpandRow{"FullPathFolded", "C:\\a\\.\\b\\..\\c.hcn", "C:\\a\\c.hcn"},
                    ExpandRow{"ForwardSlashes", "C:/a/b.hcn", "C:\\a\\b.hcn"},
                    ExpandRow{"Relative", "sub\\base.hcn", "<cwd>\\sub\\base.hcn"},
                    ExpandRow{"DriveRelativeOnCurrentDrive", "@:base.hcn", "<cwd>\\base.hcn"},
                    ExpandRow{"UncFolded", "\\\\server\\share\\a\\..\\b.hcn",
                              "\\\\server\\share\\b.hcn"},
                    ExpandRow{"NonAscii", "C:\\\u017dlu\u0165ou\u010dk\u00fd\\\u6e2c.hcn",
                              "C:\\\u017dlu\u0165ou\u010dk\u00fd\\\u6e2c.hcn"}),
    RowName<ExpandRow>);

TEST(WindowsExpandFileNameUp, FoldsTheParentStep) {
  // "<cwd>\..\x" is folded by the system: compare with the folder above, found by text.
  TempDir Dir;
  const std::string Cwd = U8Text(Dir.path());
  CurrentFolder Enter(Cwd);
  // Keeping everything up to and including the last backslash gives the parent: "C:\\t\\run"
  // leaves "C:\\t\\", to which the name is added.
  EXPECT_EQ(ExpandFileName("..\\x.hcn"), Cwd.substr(0, Cwd.rfind('\\') + 1) + "x.hcn");
}

TEST(WindowsExecutablePath, NamesThisExecutable) {
  const std::string Path = ExecutablePath();
  // Needed before the substr below: with fewer than four characters the unsigned subtraction would
  // wrap and substr would throw.
  ASSERT_GE(Path.size(), 4u);
  EXPECT_EQ(Path.substr(Path.size() - 4), ".exe");
  EXPECT_TRUE(SafeFileExists(Path));
}

// ---------------------------------------------------------------------------------------------
// Volumes and existence

TEST(WindowsVolume, MissingDriveLetterDoesNotAnswer) {
  const char L = MissingDrive();
  if (L == 0)
    GTEST_SKIP() << "every drive letter is taken here";
  const std::string Root = std::string(1, L) + ":\\";
  // Starts with text so that a label cleared on failure can be told from one left untouched.
  std::string Label = "stale";
  EXPECT_FALSE(GetVolumeLabelOf(Root + "logs\\base.hcn", Label));
  EXPECT_EQ(Label, "");
  EXPECT_FALSE(DriveIsReady(Root));
  // The drive-relative form must lead to the same drive, although no backslash follows the colon.
  EXPECT_FALSE(DriveIsReady(std::string(1, L) + ":base.hcn"));
  EXPECT_FALSE(SafeFileExists(Root + "base.hcn"));
  EXPECT_FALSE(SafeDirectoryExists(Root));
  // A size of 0 also stands for a file that cannot be reached, so callers cannot tell it from an
  // empty one.
  EXPECT_EQ(FileSize64(Root + "base.hcn"), 0);
}

TEST(WindowsVolume, ExistingDriveAnswers) {
  TempDir Dir;
  const std::string Folder = U8Text(Dir.path());
  std::string Label = "stale";
  // Only the answer is checked, not the label's text, because a volume may have no label at all.
  EXPECT_TRUE(GetVolumeLabelOf(Folder, Label));
  EXPECT_TRUE(DriveIsReady(DriveOf(Folder) + "\\"));
  // Readiness is a matter of the volume alone; folders missing further down the path do not change
  // it.
  EXPECT_TRUE(DriveIsReady(Folder + "\\no\\such\\name"));
  EXPECT_TRUE(SafeDirectoryExists(DriveOf(Folder) + "\\"));
  // Relative names are resolved against the current folder, which is on an existing drive.
  CurrentFolder Enter(Folder);
  EXPECT_TRUE(DriveIsReady("base.hcn"));
}

TEST(WindowsVolume, LongFormNamesItsDrive) {
  TempDir Dir;
  std::string Label;
  // The drive letter comes after the four characters of the long-form prefix, so code that looked
  // only at the start of the path would take this for a UNC name.
  EXPECT_TRUE(GetVolumeLabelOf("\\\\?\\" + U8Text(Dir.path()) + "\\x.hcn", Label));
  const char L = MissingDrive();
  // Without a free letter only this half is left out; the check above has already run, so the test
  // is not marked as skipped.
  if (L != 0) {
    EXPECT_FALSE(GetVolumeLabelOf("\\\\?\\" + std::string(1, L) + ":\\x.hcn", Label));
  }
}

TEST(WindowsVolume, EmptyPathDoesNotAnswer) {
  std::string Label;
  EXPECT_FALSE(GetVolumeLabelOf("", Label));
  EXPECT_FALSE(SafeFileExists(""));
  EXPECT_FALSE(SafeDirectoryExists(""));
}

TEST(WindowsExists, FilesAndFoldersByAnyName) {
  TempDir Dir;
  const std::string Name = "\u017dlu\u0165ou\u010dk\u00fd k\u016f\u0148.hcn";
  writeFile(Dir.file(Name), makeBytes(10));
  // The name goes through U8Path because a narrow string given to std::filesystem on Windows would
  // be read in the ANSI code page rather than as UTF-8.
  std::filesystem::create_directory(U8Path(Dir.file("\u6e2c\u91cf")));
  EXPECT_TRUE(SafeFileExists(Dir.file(Name)));
  // Each of the two functions answers for its own kind only: a file is not a folder, and below, a
  // folder is not a file.
  EXPECT_FALSE(SafeDirectoryExists(Dir.file(Name)));
  EXPECT_TRUE(SafeDirectoryExists(Dir.file("\u6e2c\u91cf")));
  EXPECT_FALSE(SafeFileExists(Dir.file("\u6e2c\u91cf")));
  EXPECT_FALSE(SafeFileExists(Dir.file("missing.hcn")));
  // The name as the user may type it: another case, forward slashes.
  std::string Slashed = Dir.file(Name);
  for (char& C : Slashed)
    if (C == '\\')
      C = '/';
  EXPECT_TRUE(SafeFileExists(Slashed));
  // Only the case of the file's own name differs. The accented letters must match as well, which
  // the file system does by its own case table, not by an ASCII rule.
  EXPECT_TRUE(SafeFileExists(Dir.file("\u017dLU\u0164OU\u010cK\u00dd K\u016e\u0147.HCN")));
}

// ---------------------------------------------------------------------------------------------
// Folder creation

TEST(WindowsEnsureFolderOf, MakesMissingParentsWithBackslashes) {
  TempDir Dir;
  // The last part is a file name; the folders before it, "a", "b" and a non-ASCII one, are the
  // ones that have to be made.
  const std::string Path = Dir.file("a") + "\\b\\\u6e2c\\x.ini";
  EXPECT_TRUE(EnsureFolderOf(Path));
  EXPECT_TRUE(std::filesystem::is_directory(U8Path(Dir.file("a") + "\\b\\\u6e2c")));
}

TEST(WindowsEnsureFolderOf, DriveRelativeFolderInTheCurrentFolder) {
  TempDir Dir;
  const std::string Folder = U8Text(Dir.path());
  CurrentFolder Enter(Folder);
  // On drive C this is "C:ab\\x.ini". The folder must appear below the current folder, not at the
  // root of the drive, as the next check confirms.
  EXPECT_TRUE(EnsureFolderOf(DriveOf(Folder) + "ab\\x.ini"));
  EXPECT_TRUE(std::filesystem::is_directory(U8Path(Folder + "\\ab")));
}

TEST(WindowsEnsureFolderOf, FolderOnAMissingDriveFails) {
  const char L = MissingDrive();
  if (L == 0)
    GTEST_SKIP() << "every drive letter is taken here";
  // The failure comes back as false, not as an exception.
  EXPECT_FALSE(EnsureFolderOf(std::string(1, L) + ":\\logs\\x.ini"));
}

struct FolderErrorRow {
  const char* Name;
  const char* File;   // a file made first in the temporary folder ("" for none)
  const char* Folder; // the folder asked for, below the temporary folder
  std::errc Expected; // std::errc{} for no error
};

class WindowsFolderCreateError : public testing::TestWithParam<FolderErrorRow> {};

// Unlike EnsureFolderOf, the path given here is the folder itself, so its last part is created
// too.
TEST_P(WindowsFolderCreateError, NamesTheFirstFolderThatCannotBeMade) {
  TempDir Dir;
  if (*GetParam().File)
    writeFile(Dir.file(GetParam().File), makeBytes(1));
  const std::string Folder = Dir.file(GetParam().Folder);
  const std::error_code Err = FolderCreateError(Folder);
  // An errc of value zero marks success; the folder must then really exist, not merely be reported
  // without an error.
  if (GetParam().Expected == std::errc{}) {
    EXPECT_FALSE(Err) << SysErrorText(Err);
    EXPECT_TRUE(std::filesystem::is_directory(U8Path(Folder)));
  } else {
    EXPECT_EQ(Err, SysError(GetParam().Expected)) << SysErrorText(Err);
  }
}

// A file in the way gives not_a_directory both directly below it and one level further down, so
// the error does not depend on how many folders were still to be made.
INSTANTIATE_TEST_SUITE_P(
    Folders, WindowsFolderCreateError,
    testing::Values(FolderErrorRow{"MissingFoldersAreMade", "", "a\\b\\c", std::errc{}},
                    FolderErrorRow{"ForwardSlashesToo", "", "a/b/c", std::errc{}},
                    FolderErrorRow{"FileAlongThePath", "f", "f\\sub", std::errc::not_a_directory},
                    FolderErrorRow{"FileDeeperAlongThePath", "f", "f\\sub\\more",
                                   std::errc::not_a_directory}),
    RowName<FolderErrorRow>);

// ---------------------------------------------------------------------------------------------
// File size

TEST(WindowsFileSize64, OrdinaryFiles) {
  TempDir Dir;
  writeFile(Dir.file("empty"), std::vector<unsigned char>{});
  writeFile(Dir.file("million"), makeBytes(1000000));
  EXPECT_EQ(FileSize64(Dir.file("missing")), 0);
  EXPECT_EQ(FileSize64(Dir.file("empty")), 0);
  EXPECT_EQ(FileSize64(Dir.file("million")), 1000000);
  // A folder has no size of its own here and gives 0, like a missing file.
  EXPECT_EQ(FileSize64(U8Text(Dir.path())), 0);
}

TEST(WindowsFileSize64, FileHeldOpenElsewhereIsZero) {
  // The size is taken through an open without sharing, which fails while any other program
  // has the file open, even only for reading.
  TempDir Dir;
  writeFile(Dir.file("held"), makeBytes(1000));
  {
    // The holder shares everything, so the failure can only come from FileSize64 itself refusing
    // to share.
    HeldOpen Other(Dir.file("held"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_EQ(FileSize64(Dir.file("held")), 0);
  }
  // The same file gives its size once the holder is gone, which shows that the 0 came from the
  // hold and not from the file.
  EXPECT_EQ(FileSize64(Dir.file("held")), 1000);
}

TEST(WindowsFileSize64, CountsPastFourGibibytes) {
  TempDir Dir;
  const std::string Path = Dir.file("big");
  // This is 5368709123 bytes. Cut to 32 bits it would be 1073741827, so a lost high half shows up
  // at once. The shift is done in 64 bits because 5 << 30 does not fit an int.
  const std::int64_t Size = (std::int64_t{5} << 30) + 3;
  {
    // Set by its end of file: the file system keeps it sparse where it can.
    const HANDLE H = ::CreateFileW(W(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(H, INVALID_HANDLE_VALUE);
    // The count must be passed because the call has no OVERLAPPED. The result of the sparse
    // request is ignored: without it the file only takes more room on disk.
    DWORD Returned = 0;
    ::DeviceIoControl(H, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr);
    LARGE_INTEGER At{};
    At.QuadPart = Size;
    // The end is set only after the pointer has moved. The result is checked after the handle is
    // closed, since a failing ASSERT leaves the function at once and would leave the file open.
    const bool Ok = ::SetFilePointerEx(H, At, nullptr, FILE_BEGIN) && ::SetEndOfFile(H);
    ::CloseHandle(H);
    ASSERT_TRUE(Ok);
  }
  // The block above has to be over by now, because FileSize64 cannot open a file that another
  // handle still holds.
  EXPECT_EQ(FileSize64(Path), Size);
  TFileHandle File;
  std::error_code Err;
  ASSERT_TRUE(File.OpenRead(Path, Err)) << SysErrorText(Err);
  std::int64_t Got = 0;
  // The program's own function of this name, which takes a 64-bit integer by reference; it must
  // agree with the size found by path.
  EXPECT_TRUE(GetFileSizeEx(File.Handle(), Got));
  EXPECT_EQ(Got, Size);
}

TEST(WindowsGetFileSizeEx, FailsForAHandleThatIsNotOpen) {
  std::int64_t Size = 77;
  // Only the returned false is checked; what Size holds after a failure is not part of the test.
  EXPECT_FALSE(GetFileSizeEx(TFileHandle::NoHandle, Size));
}

// ---------------------------------------------------------------------------------------------
// File times through the DOS form (the tests run with TZ=UTC, so local time is UTC)

struct DosRow {
  const char* Name;
  std::int64_t UnixSeconds;
  std::int32_t Expected; // -1 outside the form's range
};

class WindowsDateTimeToFileDate : public testing::TestWithParam<DosRow> {};

TEST_P(WindowsDateTimeToFileDate, PacksLocalTimeOrGivesMinusOne) {
  EXPECT_EQ(DateTimeToFileDate(GetParam().UnixSeconds), GetParam().Expected);
  // -1 is the failure mark in both directions. Times that do fit lie in 1980 or later, so the
  // remainder by 2 is 0 or 1 and subtracting it rounds down.
  if (GetParam().Expected != -1) {
    // Back from the DOS form: the same instant cut to its even second.
    EXPECT_EQ(FileDateToDateTime(GetParam().Expected),
              GetParam().UnixSeconds - GetParam().UnixSeconds % 2);
    EXPECT_EQ(CaptureFileTime(GetParam().UnixSeconds),
              GetParam().UnixSeconds - GetParam().UnixSeconds % 2);
  } else {
    EXPECT_EQ(CaptureFileTime(GetParam().UnixSeconds), -1);
  }
}

// The year field has seven bits, so 1980 + 127 = 2107 is the last year, and both edges are tested
// from inside and outside. The odd last second of 2107 still fits, cut to 58. Before1601 lies a
// day and a second before the FILETIME origin.
INSTANTIATE_TEST_SUITE_P(
    Times, WindowsDateTimeToFileDate,
    testing::Values(
        DosRow{"FirstSecondOf1980", UtcSeconds(1980, 1, 1, 0, 0, 0), DosForm(1980, 1, 1, 0, 0, 0)},
        DosRow{"LastSecondBefore1980", UtcSeconds(1979, 12, 31, 23, 59, 59), -1},
        DosRow{"LastEvenSecondOf2107", UtcSeconds(2107, 12, 31, 23, 59, 58),
               DosForm(2107, 12, 31, 23, 59, 58)},
        DosRow{"OddLastSecondOf2107", UtcSeconds(2107, 12, 31, 23, 59, 59),
               DosForm(2107, 12, 31, 23, 59, 58)},
        DosRow{"FirstSecondOf2108", UtcSeconds(2108, 1, 1, 0, 0, 0), -1},
        DosRow{"OddSecondCut", UtcSeconds(2020, 7, 22, 12, 34, 57),
               DosForm(2020, 7, 22, 12, 34, 56)},
        DosRow{"LeapDay", UtcSeconds(2024, 2, 29, 23, 0, 1), DosForm(2024, 2, 29, 23, 0, 0)},
        DosRow{"Before1601", -11644473601LL - 86400, -1}, DosRow{"Epoch1970", 0, -1}),
    RowName<DosRow>);

struct DosBackRow {
  const char* Name;
  std::int32_t FileDate;
  std::int64_t Expected;
};

class WindowsFileDateToDateTime : public testing::TestWithParam<DosBackRow> {};

TEST_P(WindowsFileDateToDateTime, UnpacksValidFormsOnly) {
  EXPECT_EQ(FileDateToDateTime(GetParam().FileDate), GetParam().Expected);
}

// The wrong values still fit their bit fields: month 13 in four bits, hour 24 in five, and second
// 60 as 30 in five. Nothing spills into a neighbouring field, so each row tests the calendar and
// clock check itself.
INSTANTIATE_TEST_SUITE_P(
    Times, WindowsFileDateToDateTime,
    testing::Values(
        DosBackRow{"First", DosForm(1980, 1, 1, 0, 0, 0), UtcSeconds(1980, 1, 1, 0, 0, 0)},
        DosBackRow{"Last", DosForm(2107, 12, 31, 23, 59, 58), UtcSeconds(2107, 12, 31, 23, 59, 58)},
        DosBackRow{"MonthZero", DosForm(2000, 0, 1, 0, 0, 0), -1},
        DosBackRow{"MonthThirteen", DosForm(2000, 13, 1, 0, 0, 0), -1},
        DosBackRow{"FebruaryThirtieth", DosForm(2000, 2, 30, 0, 0, 0), -1},
        DosBackRow{"LeapDayOfCommonYear", DosForm(2001, 2, 29, 0, 0, 0), -1},
        DosBackRow{"Hour24", DosForm(2000, 1, 1, 24, 0, 0), -1},
        DosBackRow{"Seconds60", DosForm(2000, 1, 1, 0, 0, 60), -1}),
    RowName<DosBackRow>);

struct CopyDateRow {
  const char* Name;
  std::int64_t Source; // the source's last-write time, whole seconds
  std::int64_t Ticks;  // and 100 ns ticks past it
  bool Expected;
};

class WindowsCopyFileDate : public testing::TestWithParam<CopyDateRow> {};

TEST_P(WindowsCopyFileDate, CopiesTheTimeCutToAnEvenSecond) {
  TempDir Dir;
  const std::string Src = Dir.file("src.hcn");
  const std::string Dst = Dir.file("\u6e2c\u91cf.cap");
  writeFile(Src, makeBytes(600));
  writeFile(Dst, makeBytes(88));
  // The destination gets a known time of its own, so that a refused copy can be shown to have left
  // it alone.
  const FILETIME Before = FileTimeOf(UtcSeconds(2001, 2, 3, 4, 5, 6));
  SetWriteTime(Dst, Before);
  SetWriteTime(Src, FileTimeOf(GetParam().Source, GetParam().Ticks));
  EXPECT_EQ(CopyFileDate(Src, Dst), GetParam().Expected);
  // The fraction goes along with the odd second: a source at 57 seconds and 5000000 ticks, that is
  // 57.5, leaves the destination at exactly 56.
  if (GetParam().Expected)
    EXPECT_EQ(WriteTicks(Dst), Ticks(FileTimeOf(GetParam().Source - GetParam().Source % 2)));
  else
    EXPECT_EQ(WriteTicks(Dst), Ticks(Before));
}

INSTANTIATE_TEST_SUITE_P(
    Times, WindowsCopyFileDate,
    testing::Values(CopyDateRow{"EvenSecond", UtcSeconds(2020, 7, 22, 12, 34, 56), 0, true},
                    CopyDateRow{"OddSecondAndFractionCut", UtcSeconds(2020, 7, 22, 12, 34, 57),
                                5000000, true},
                    CopyDateRow{"FirstSecondOf1980", UtcSeconds(1980, 1, 1, 0, 0, 0), 0, true},
                    CopyDateRow{"LastSecondOf2107", UtcSeconds(2107, 12, 31, 23, 59, 59), 0, true},
                    CopyDateRow{"Before1980", UtcSeconds(1979, 12, 31, 23, 59, 58), 0, false},
                    CopyDateRow{"After2107", UtcSeconds(2108, 1, 1, 0, 0, 0), 0, false}),
    RowName<CopyDateRow>);

TEST(WindowsCopyFileDateFails, DestHeldOpenElsewhere) {
  TempDir Dir;
  writeFile(Dir.file("src"), makeBytes(10));
  writeFile(Dir.file("dst"), makeBytes(10));
  SetWriteTime(Dir.file("src"), FileTimeOf(UtcSeconds(2020, 1, 1, 0, 0, 0)));
  // The source is readable and its time fits the DOS form, so the held destination is the only
  // obstacle.
  HeldOpen Other(Dir.file("dst"), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_FALSE(CopyFileDate(Dir.file("src"), Dir.file("dst")));
}

TEST(WindowsCopyFileDateFails, ReadOnlyDest) {
  TempDir Dir;
  writeFile(Dir.file("src"), makeBytes(10));
  writeFile(Dir.file("dst"), makeBytes(10));
  SetWriteTime(Dir.file("src"), FileTimeOf(UtcSeconds(2020, 1, 1, 0, 0, 0)));
  // Read before the attribute changes, to show that the refused copy did not touch the time.
  const std::uint64_t Before = WriteTicks(Dir.file("dst"));
  SetReadOnly(Dir.file("dst"), true);
  EXPECT_FALSE(CopyFileDate(Dir.file("src"), Dir.file("dst")));
  EXPECT_EQ(WriteTicks(Dir.file("dst")), Before);
  // Windows refuses to delete a read-only file, so the attribute is cleared before Dir is
  // destroyed. The checks above are EXPECT, so a failing one still reaches this line.
  SetReadOnly(Dir.file("dst"), false);
}

TEST(WindowsCopyFileDateFails, MissingSourceOrDest) {
  TempDir Dir;
  writeFile(Dir.file("file"), makeBytes(10));
  EXPECT_FALSE(CopyFileDate(Dir.file("missing"), Dir.file("file")));
  EXPECT_FALSE(CopyFileDate(Dir.file("file"), Dir.file("missing")));
  // The failed copy must not have created the missing destination.
  EXPECT_FALSE(SafeFileExists(Dir.file("missing")));
}

// ---------------------------------------------------------------------------------------------
// Locale, error texts, ANSI code page

// The number of Unicode characters in a UTF-8 text.
std::size_t Characters(const std::string& S) {
  // Gives 0 for text that does not decode as well as for empty text, so a check for exactly 1
  // fails on both.
  std::size_t N = 0;
  for (std::size_t I = 0; I < S.size();) {
    char32_t C = 0;
    const std::size_t L = uunicode::DecodeUtf8At(S, I, C);
    // A length of 0 means that nothing could be decoded at I; going on would repeat the same
    // position without end.
    if (L == 0)
      return 0;
    I += L;
    ++N;
  }
  return N;
}

TEST(WindowsFormatSettings, OneCharacterEachFromTheUsersLocale) {
  const TFormatSettings S = FormatSettingsFromLocale();
  // Counted in characters, not bytes: a separator such as the no-break space is one character but
  // two bytes in UTF-8.
  EXPECT_EQ(Characters(S.ThousandSeparator), 1u) << S.ThousandSeparator;
  EXPECT_EQ(Characters(S.DecimalSeparator), 1u) << S.DecimalSeparator;
  wchar_t Decimal[8] = {};
  // The returned length includes the closing null, so more than 1 means at least one real
  // character, and Decimal[0] can be compared below.
  ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, Decimal, 8), 1);
  EXPECT_EQ(W(S.DecimalSeparator), std::wstring(1, Decimal[0]));
}

TEST(WindowsSysErrorText, SystemTextWithoutTheSentenceEnd) {
  // System messages usually end with a full stop and a line break; both must be gone so that the
  // text can stand inside a longer message.
  for (const DWORD Code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    const std::string Text = SysErrorText({static_cast<int>(Code), std::system_category()});
    ASSERT_FALSE(Text.empty());
    EXPECT_NE(Text.back(), '.') << Text;
    EXPECT_EQ(Text.find_first_of("\r\n"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Unknown error"), std::string::npos) << Text;
  }
  // What the program finds itself compares equal to the portable condition.
  for (const std::errc E : {std::errc::no_such_file_or_directory, std::errc::file_exists,
                            std::errc::permission_denied, std::errc::is_a_directory,
                            std::errc::no_space_on_device, std::errc::operation_not_supported})
    EXPECT_EQ(SysError(E), E) << static_cast<int>(E);
}

TEST(WindowsAnsiCodePage, HeaderBytesDecodeThroughIt) {
  // The rows hold for the Western European code page, which wine and an English Windows use.
  if (::GetACP() != 1252)
    GTEST_SKIP() << "ANSI code page " << ::GetACP();
  // 0x80 and 0x9F tell Windows-1252 from Latin-1, where they are control codes: here they must
  // give the euro sign and a capital Y with diaeresis. The carriage return and line feed pass
  // through unchanged.
  const unsigned char Bytes[] = {'C', 'a', 'f', 0xE9, ' ', 0x80, 0x9F, 0xFF, 0xA0, '\r', '\n'};
  EXPECT_EQ(AnsiBytesToUtf8(Bytes, sizeof Bytes), "Caf\u00e9 \u20ac\u0178\u00ff\u00a0\r\n");
}

TEST(WindowsAnsiCodePage, EachByteOnItsOwn) {
  // A byte decodes alone, whatever follows it: in the whole range, two bytes give the text of
  // each one after the other.
  for (int A = 1; A < 256; A += 7)
    for (int B = 1; B < 256; B += 11) {
      // In a double-byte code page some values are lead bytes that would join with the byte after
      // them, which is what this test rules out. It runs under whatever ANSI code page is set. The
      // steps of 7 and 11 give 37 * 24 = 888 pairs, and byte 0 is left out.
      const unsigned char Pair[] = {static_cast<unsigned char>(A), static_cast<unsigned char>(B)};
      ASSERT_EQ(AnsiBytesToUtf8(Pair, 2), AnsiBytesToUtf8(Pair, 1) + AnsiBytesToUtf8(Pair + 1, 1))
          << A << " " << B;
    }
}

} // namespace
