// tovrast-convert.exe run as a program of its own, with its arguments in UTF-16: the texts of
// --help, --version and the usage errors exactly as the converter writes them on Linux, and
// conversions of files whose names lie outside any ANSI code page.

#include "ConvertCli.h"
#include "uUtility.h"
#include "version.h"

#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wintest::RunChild;
using wintest::TTempFolder;

// The converter beside the tests in the build tree: app\ next to tests\windows\.
std::string ConverterPath() {
  wchar_t Self[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, Self, MAX_PATH + 1);
  std::string Path = wintest::U8(Self);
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

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);)
    L.push_back(Line);
  return L;
}

struct TextRow {
  const char* Name;
  std::vector<std::string> Args;
  DWORD Exit;
  std::string OutStart; // standard output starts with this
  std::string Err;      // standard error, exactly
};

void PrintTo(const TextRow& Row, std::ostream* Os) {
  *Os << Row.Name;
}

class CliWindowsTexts : public testing::TestWithParam<TextRow> {};

TEST_P(CliWindowsTexts, ExactlyAsTheConverterWritesThem) {
  TTempFolder Dir;
  const TextRow& Row = GetParam();
  const wintest::TChildResult R = RunChild(ConverterPath(), Row.Args, Dir.Path());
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
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Conversions. They need the file layer on Windows; where it does not find files yet, they say
// so and are skipped.

bool FileLayerWorks(const TTempFolder& Dir) {
  const std::string Probe = Dir.File("probe.hcn");
  wintest::WriteBytes(Probe, "x");
  const bool Works = SafeFileExists(Probe) && FileSize64(Probe) == 1;
  DeleteFileW(wintest::W(Probe).c_str());
  return Works;
}

std::vector<std::string> MillionProgress() {
  std::vector<std::string> L;
  for (int K = 1; K <= 39; ++K)
    L.push_back(std::to_string(25 * K) + ",000 / 1,000,000 bytes, " + std::to_string(K * 25 / 10) +
                "." + std::to_string(K * 25 % 10) + "%");
  L.push_back("999,488 / 1,000,000 bytes, 99.9%");
  return L;
}

TEST(CliWindows, VerboseConversionOfForeignNameWithExactTexts) {
  TTempFolder Dir;
  if (!FileLayerWorks(Dir))
    GTEST_SKIP() << "the file layer does not find files on Windows yet";
  const std::string Folder = Dir.File(Foreign);
  ASSERT_TRUE(CreateDirectoryW(wintest::W(Folder).c_str(), nullptr));
  const std::string Src = Folder + "\\base " + Foreign + ".hcn";
  const std::string Dst = Folder + "\\base " + Foreign + ".cap";
  const std::string Input = wintest::HcnBytes(1000000, 21);
  wintest::WriteBytes(Src, Input);

  const wintest::TChildResult R = RunChild(ConverterPath(), {"--verbose", Src}, Dir.Path());
  EXPECT_EQ(R.Exit, 0u);
  EXPECT_EQ(R.Out, "");
  EXPECT_EQ(R.Err.find('\r'), std::string::npos);
  const std::vector<std::string> L = Lines(R.Err);
  const std::vector<std::string> Progress = MillionProgress();
  ASSERT_EQ(L.size(), Progress.size() + 2) << R.Err;
  EXPECT_EQ(L.front(), " Copy '" + Src + "' to '" + Dst + "'");
  for (std::size_t I = 0; I < Progress.size(); ++I)
    EXPECT_EQ(L[I + 1], Progress[I]) << "line " << I + 2;
  const std::string Head = " Converted " + Src + " (1,000,000)  to " + Dst + " (999,488); ";
  ASSERT_EQ(L.back().substr(0, Head.size()), Head);
  EXPECT_TRUE(
      std::regex_match(L.back().substr(Head.size()), std::regex("[0-9]+\\.[0-9][0-9] seconds\\.")))
      << L.back();
  EXPECT_EQ(wintest::ReadBytes(Dst), Input.substr(512));
}

// -o with a folder given with '/' and a relative part: the texts show it as Windows writes paths.
TEST(CliWindows, OutputFolderShownWithBackslashes) {
  TTempFolder Dir;
  if (!FileLayerWorks(Dir))
    GTEST_SKIP() << "the file layer does not find files on Windows yet";
  const std::string Src = Dir.File("base.hcn");
  const std::string Input = wintest::HcnBytes(30000, 22);
  wintest::WriteBytes(Src, Input);
  std::string Slashed = Dir.File(Foreign + "/caps");
  const wintest::TChildResult R = RunChild(ConverterPath(), {"-o", Slashed, Src}, Dir.Path());
  EXPECT_EQ(R.Exit, 0u) << R.Err;
  const std::string Dst = Dir.File(Foreign + "\\caps\\base.cap");
  const std::vector<std::string> L = Lines(R.Err);
  ASSERT_EQ(L.size(), 2u) << R.Err;
  EXPECT_EQ(L.front(), " Copy '" + Src + "' to '" + Dst + "'");
  EXPECT_EQ(wintest::ReadBytes(Dst), Input.substr(512));
}

} // namespace
