// tovrast-convert.exe run as a program of its own, with its arguments in UTF-16: the texts of
// --help, --version and the usage errors exactly as the converter writes them on Linux, and
// conversions of files whose names lie outside any ANSI code page.

#include "ConvertCli.h"
#include "Version.h"

#include "TestSupport.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::Lines;
using testsupport::PrintTo;
using testsupport::TempDir;
using wintest::RunChild;

// The converter beside the tests in the build tree: app\ next to tests\windows\.
std::string ConverterPath() {
  std::string Path = wintest::SelfPath();
  Path.resize(Path.find_last_of('\\') + 1);
  return Path + "..\\..\\app\\" TOVRAST_CONVERT_EXE;
}

// What the converter's own code writes for Args in this process, for the child to match.
struct TInProcess {
  int Exit;
  std::string Out;
  std::string Err;
};

TInProcess RunInProcess(const std::vector<std::string>& Args) {
  std::vector<const char*> Argv{"tovrast-convert"};
  for (const std::string& Arg : Args)
    Argv.push_back(Arg.c_str());
  std::ostringstream Out, Err;
  const int Exit = RunConvertCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err);
  return {Exit, Out.str(), Err.str()};
}

struct TextRow {
  const char* Name;
  std::vector<std::string> Args;
  DWORD Exit;
  std::string OutStart; // standard output starts with this
  std::string Err;      // standard error, exactly
};

class CliWindowsTexts : public testing::TestWithParam<TextRow> {};

TEST_P(CliWindowsTexts, ExactlyAsTheConverterWritesThem) {
  TempDir Dir;
  const TextRow& Row = GetParam();
  const wintest::TChildResult R =
      RunChild(ConverterPath(), Row.Args, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, Row.Exit);
  EXPECT_EQ(R.Out.substr(0, Row.OutStart.size()), Row.OutStart);
  EXPECT_EQ(R.Err, Row.Err);
  // Byte for byte what the same code gives in this process: no "\r\n" put in, no name changed.
  const TInProcess Expected = RunInProcess(Row.Args);
  EXPECT_EQ(R.Out, Expected.Out);
  EXPECT_EQ(R.Err, Expected.Err);
  EXPECT_EQ(static_cast<int>(R.Exit), Expected.Exit);
}

const std::string TryHelp = "Try 'tovrast-convert --help' for more information.\n";
// "Müller", "測量" and an emoji outside the Basic Multilingual Plane, in UTF-8.
const std::string Foreign = "M\xC3\xBCller-\xE6\xB8\xAC\xE9\x87\x8F-\xF0\x9F\x98\x80";

INSTANTIATE_TEST_SUITE_P(
    Options, CliWindowsTexts,
    testing::Values(
        TextRow{"Help",
                {"--help"},
                0,
                "Usage: tovrast-convert [OPTION]... FILE...\n"
                "       tovrast-convert --check [-r] FILE...\n"
                "       tovrast-convert --header FILE\n",
                ""},
        TextRow{"Version",
                {"--version"},
                0,
                std::string("tovrast-convert ") + TOVRAST_VERSION + "\n" + TOVRAST_LICENSE_LINES,
                ""},
        TextRow{"UnknownOptionInUtf16",
                {"--" + Foreign},
                2,
                "",
                "tovrast-convert: unknown option '--" + Foreign + "'\n" + TryHelp},
        TextRow{"UnknownOptionWithBlanks",
                {"--a b \"c\"\\"},
                2,
                "",
                "tovrast-convert: unknown option '--a b \"c\"\\'\n" + TryHelp},
        TextRow{"NoFile", {"--verbose"}, 2, "", "tovrast-convert: missing FILE\n" + TryHelp}),
    testsupport::RowName<TextRow>);

// ---------------------------------------------------------------------------------------------
// Conversions of files whose names no ANSI code page holds.

std::vector<std::string> MillionProgress() {
  std::vector<std::string> L;
  for (int K = 1; K <= 39; ++K)
    L.push_back(std::to_string(25 * K) + ",000 / 1,000,000 bytes, " + std::to_string(K * 25 / 10) +
                "." + std::to_string(K * 25 % 10) + "%");
  L.push_back("999,488 / 1,000,000 bytes, 99.9%");
  return L;
}

TEST(CliWindows, VerboseConversionOfForeignNameWithExactTexts) {
  TempDir Dir;
  const std::string Folder = Dir.file(Foreign);
  ASSERT_TRUE(CreateDirectoryW(wintest::W(Folder).c_str(), nullptr));
  const std::string Src = Folder + "\\base " + Foreign + ".hcn";
  const std::string Dst = Folder + "\\base " + Foreign + ".cap";
  const std::vector<unsigned char> Input = testsupport::makeBytes(1000000, 21);
  testsupport::writeFile(Src, Input);

  const wintest::TChildResult R =
      RunChild(ConverterPath(), {"--verbose", Src}, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0u);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err.find('\r'), std::string::npos);
  const std::vector<std::string> L = Lines(R.Err);
  const std::vector<std::string> Progress = MillionProgress();
  ASSERT_EQ(L.size(), Progress.size() + 2) << R.Err;
  EXPECT_EQ(L.front(), " Copy '" + Src + "' to '" + Dst + "'");
  for (std::size_t I = 0; I < Progress.size(); ++I)
    EXPECT_EQ(L[I + 1], Progress[I]) << "line " << I + 2;
  EXPECT_TRUE(testsupport::IsCompletionText(L.back(), Src, "1,000,000", Dst, "999,488"))
      << L.back();
  EXPECT_EQ(testsupport::readFile(Dst), testsupport::Payload(Input));
}

// -o with a folder given with '/' and a relative part: the texts show it as Windows writes paths.
TEST(CliWindows, OutputFolderShownWithBackslashes) {
  TempDir Dir;
  const std::string Src = Dir.file("base.hcn");
  const std::vector<unsigned char> Input = testsupport::makeBytes(30000, 22);
  testsupport::writeFile(Src, Input);
  std::string Slashed = Dir.file(Foreign + "/caps");
  const wintest::TChildResult R =
      RunChild(ConverterPath(), {"-o", Slashed, Src}, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0u) << R.Err;
  const std::string Dst = Dir.file(Foreign + "\\caps\\base.cap");
  const std::vector<std::string> L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  EXPECT_EQ(L.front(), " Copy '" + Src + "' to '" + Dst + "'");
  EXPECT_EQ(testsupport::readFile(Dst), testsupport::Payload(Input));
}

// --header: the header text on standard output byte for byte, "\r\n" as it stands in the file,
// from a file whose name no ANSI code page holds; a missing one named whole on standard error.
TEST(CliWindows, HeaderOfForeignNameToStandardOutput) {
  TempDir Dir;
  const std::string Src = Dir.file("kopf " + Foreign + ".hcn");
  const std::string Text = "CHC HCN\r\nReceiver: base\r\nAntenna: 1.500 m\r\n";
  std::vector<unsigned char> Input = testsupport::makeBytes(2000, 23);
  std::copy(Text.begin(), Text.end(), Input.begin());
  Input[Text.size()] = 0;
  testsupport::writeFile(Src, Input);
  const wintest::TChildResult R =
      RunChild(ConverterPath(), {"--header", Src}, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0u) << R.Err;
  EXPECT_EQ(R.Out, Text);
  EXPECT_EQ(R.Err, "");

  const std::string Missing = Dir.file("weg " + Foreign + ".hcn");
  const wintest::TChildResult M =
      RunChild(ConverterPath(), {"--header", Missing}, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(M.Exit, 1u);
  EXPECT_EQ(M.Out, "");
  EXPECT_EQ(M.Err, "File '" + Missing + "' does not exist!\n");
}

// ---------------------------------------------------------------------------------------------
// Folder arguments, -r and -u, run in the work folder with names as the user types them.

// Makes Path's folders and a file of Size bytes there, its contents seeded by Size.
void MakeFile(const std::string& Path, std::size_t Size) {
  std::filesystem::create_directories(testsupport::U8Path(Path).parent_path());
  testsupport::writeFile(Path, testsupport::makeBytes(Size, static_cast<std::uint32_t>(Size)));
}

// Standard error without the progress and completion lines; each " Copy 'IN' to 'OUT'" must be
// followed by IN's completion, and OUT then holds IN's payload (names relative to Dir).
std::vector<std::string> StatusLines(const TempDir& Dir, const std::string& Err) {
  const testsupport::ConverterErr Run = testsupport::readConverterErr(Err);
  EXPECT_TRUE(Run.uncompleted.empty()) << Err;
  for (const auto& [In, Out] : Run.copies)
    EXPECT_EQ(testsupport::readFile(Dir.file(Out)),
              testsupport::Payload(testsupport::readFile(Dir.file(In))))
        << Out;
  return Run.shown;
}

struct FolderRow {
  const char* Name;
  std::vector<std::string> Args;
  std::vector<std::string> Err; // standard error without the progress and completion lines
};

class CliWindowsFolder : public testing::TestWithParam<FolderRow> {};

TEST_P(CliWindowsFolder, FilesFoundAndConverted) {
  TempDir Dir;
  MakeFile(Dir.file("d\\b.hcn"), 3000);
  MakeFile(Dir.file("d\\A.HCN"), 2000);
  MakeFile(Dir.file("d\\c.Hcn"), 1000);
  MakeFile(Dir.file("d\\notes.txt"), 700);
  MakeFile(Dir.file("d\\sub\\e.hcn"), 600);
  wintest::CurrentFolder In(Dir.file(""));
  const wintest::TChildResult R =
      RunChild(ConverterPath(), GetParam().Args, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0u) << R.Err;
  EXPECT_EQ(StatusLines(Dir, R.Err), GetParam().Err) << R.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliWindowsFolder,
    testing::Values(
        FolderRow{"NameOrderAnyCase",
                  {"d"},
                  {" Copy 'd\\A.HCN' to 'd\\A.cap'", " Copy 'd\\b.hcn' to 'd\\b.cap'",
                   " Copy 'd\\c.Hcn' to 'd\\c.cap'", "3 files: 3 converted, 0 failed"}},
        // A folder given with '/' keeps it, and no '\' is put after it.
        FolderRow{"SlashAfterFolder",
                  {"d/"},
                  {" Copy 'd/A.HCN' to 'd/A.cap'", " Copy 'd/b.hcn' to 'd/b.cap'",
                   " Copy 'd/c.Hcn' to 'd/c.cap'", "3 files: 3 converted, 0 failed"}},
        FolderRow{"Recursive",
                  {"--recursive", "d"},
                  {" Copy 'd\\A.HCN' to 'd\\A.cap'", " Copy 'd\\b.hcn' to 'd\\b.cap'",
                   " Copy 'd\\c.Hcn' to 'd\\c.cap'", " Copy 'd\\sub\\e.hcn' to 'd\\sub\\e.cap'",
                   "4 files: 4 converted, 0 failed"}},
        FolderRow{"DotDotInFolder",
                  {"-r", "d\\sub\\..\\sub\\.."},
                  {" Copy 'd\\sub\\..\\sub\\..\\A.HCN' to 'd\\sub\\..\\sub\\..\\A.cap'",
                   " Copy 'd\\sub\\..\\sub\\..\\b.hcn' to 'd\\sub\\..\\sub\\..\\b.cap'",
                   " Copy 'd\\sub\\..\\sub\\..\\c.Hcn' to 'd\\sub\\..\\sub\\..\\c.cap'",
                   " Copy 'd\\sub\\..\\sub\\..\\sub\\e.hcn' to 'd\\sub\\..\\sub\\..\\sub\\e.cap'",
                   "4 files: 4 converted, 0 failed"}}),
    testsupport::RowName<FolderRow>);

// Makes Link a junction (a mount-point reparse point) to the folder Target, both full paths;
// false where the system does not make one.
bool MakeJunction(const std::string& Link, const std::string& Target) {
  if (!CreateDirectoryW(wintest::W(Link).c_str(), nullptr))
    return false;
  // The reparse data of a mount point: the target as the system names it ("\??\C:\...") and as
  // it is shown, each ending in a NUL.
  const std::wstring Substitute = L"\\??\\" + wintest::W(Target);
  const std::wstring Print = wintest::W(Target);
  const std::size_t PathBytes = (Substitute.size() + 1 + Print.size() + 1) * sizeof(wchar_t);
  std::vector<unsigned char> Buffer(8 + 8 + PathBytes);
  const auto Put16 = [&Buffer](std::size_t At, std::size_t Value) {
    Buffer[At] = static_cast<unsigned char>(Value & 0xFF);
    Buffer[At + 1] = static_cast<unsigned char>(Value >> 8);
  };
  const DWORD Tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(Buffer.data(), &Tag, 4);
  Put16(4, 8 + PathBytes);                              // ReparseDataLength
  Put16(8, 0);                                          // SubstituteNameOffset
  Put16(10, Substitute.size() * sizeof(wchar_t));       // SubstituteNameLength
  Put16(12, (Substitute.size() + 1) * sizeof(wchar_t)); // PrintNameOffset
  Put16(14, Print.size() * sizeof(wchar_t));            // PrintNameLength
  std::memcpy(Buffer.data() + 16, Substitute.c_str(), (Substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(Buffer.data() + 16 + (Substitute.size() + 1) * sizeof(wchar_t), Print.c_str(),
              (Print.size() + 1) * sizeof(wchar_t));
  const HANDLE H = CreateFileW(wintest::W(Link).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (H == INVALID_HANDLE_VALUE)
    return false;
  DWORD Returned = 0;
  const BOOL Made =
      DeviceIoControl(H, FSCTL_SET_REPARSE_POINT, Buffer.data(), static_cast<DWORD>(Buffer.size()),
                      nullptr, 0, &Returned, nullptr);
  CloseHandle(H);
  return Made != 0;
}

// -r past links to folders inside the tree, one to another folder and one back to the tree's own
// top: directory symbolic links, or junctions where the system makes no such link. Neither is
// followed. Skipped where the system makes neither (or makes one that leads nowhere).
TEST(CliWindows, RecursiveLinksToFoldersNotFollowed) {
  TempDir Dir;
  MakeFile(Dir.file("d\\a.hcn"), 2000);
  MakeFile(Dir.file("other\\o.hcn"), 1500);
  const auto Reaches = [&Dir] {
    return std::filesystem::exists(testsupport::U8Path(Dir.file("d\\out\\o.hcn"))) &&
           std::filesystem::exists(testsupport::U8Path(Dir.file("d\\loop\\a.hcn")));
  };
  for (const auto& [Link, Target] : {std::pair{"d\\out", "other"}, std::pair{"d\\loop", "d"}})
    CreateSymbolicLinkW(wintest::W(Dir.file(Link)).c_str(), wintest::W(Dir.file(Target)).c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY |
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (!Reaches()) {
    for (const char* Link : {"d\\out", "d\\loop"})
      RemoveDirectoryW(wintest::W(Dir.file(Link)).c_str());
    if (!MakeJunction(Dir.file("d\\out"), Dir.file("other")) ||
        !MakeJunction(Dir.file("d\\loop"), Dir.file("d")) || !Reaches())
      GTEST_SKIP() << "this system makes neither directory symbolic links nor junctions";
  }
  wintest::CurrentFolder In(Dir.file(""));
  const wintest::TChildResult R =
      RunChild(ConverterPath(), {"-r", "d"}, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0u) << R.Err;
  EXPECT_EQ(StatusLines(Dir, R.Err), (std::vector<std::string>{" Copy 'd\\a.hcn' to 'd\\a.cap'",
                                                               "1 file: 1 converted, 0 failed"}))
      << R.Err;
  EXPECT_FALSE(std::filesystem::exists(testsupport::U8Path(Dir.file("other\\o.cap"))));
}

// -u: a second run converts nothing and with --verbose names each file; an input given another
// time is converted alone.
TEST(CliWindows, UpdateSecondRun) {
  TempDir Dir;
  MakeFile(Dir.file("d\\b.hcn"), 3000);
  MakeFile(Dir.file("d\\A.hcn"), 2000);
  MakeFile(Dir.file("d\\sub\\c.hcn"), 1000);
  wintest::CurrentFolder In(Dir.file(""));
  const std::string Scratch = testsupport::U8Text(Dir.path());
  const wintest::TChildResult First = RunChild(ConverterPath(), {"-r", "d"}, Scratch);
  ASSERT_EQ(First.Exit, 0u) << First.Err;
  const std::uint64_t Written = wintest::WriteTicks(Dir.file("d\\b.cap"));

  const wintest::TChildResult Second =
      RunChild(ConverterPath(), {"-u", "-r", "--verbose", "d"}, Scratch);
  EXPECT_EQ(Second.Exit, 0u) << Second.Err;
  EXPECT_EQ(Second.Err, " Up to date: 'd\\A.cap' (from 'd\\A.hcn')\n"
                        " Up to date: 'd\\b.cap' (from 'd\\b.hcn')\n"
                        " Up to date: 'd\\sub\\c.cap' (from 'd\\sub\\c.hcn')\n"
                        "3 files: 0 converted, 0 failed, 3 up to date\n");

  // The input's time moved on by an hour.
  const HANDLE H = CreateFileW(wintest::W(Dir.file("d\\b.hcn")).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(H, INVALID_HANDLE_VALUE);
  const std::uint64_t Later = Written + 36000000000ULL;
  const FILETIME Ft{static_cast<DWORD>(Later), static_cast<DWORD>(Later >> 32)};
  EXPECT_TRUE(SetFileTime(H, nullptr, nullptr, &Ft));
  CloseHandle(H);
  const wintest::TChildResult Third = RunChild(ConverterPath(), {"-ru", "d"}, Scratch);
  EXPECT_EQ(Third.Exit, 0u) << Third.Err;
  EXPECT_EQ(StatusLines(Dir, Third.Err),
            (std::vector<std::string>{" Copy 'd\\b.hcn' to 'd\\b.cap'",
                                      "3 files: 1 converted, 0 failed, 2 up to date"}))
      << Third.Err;
  EXPECT_EQ(wintest::WriteTicks(Dir.file("d\\b.cap")), Later);
}

} // namespace
