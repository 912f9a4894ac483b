// tovrast-convert.exe run as a program of its own, with its arguments in UTF-16: the texts of
// --help, --version and the usage errors exactly as the converter writes them on Linux, and
// conversions of files whose names lie outside any ANSI code page.

#include "ConvertCli.h"
#include "version.h"

#include "TestSupport.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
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
  const std::string Head = " Converted " + Src + " (1,000,000)  to " + Dst + " (999,488); ";
  ASSERT_EQ(L.back().substr(0, Head.size()), Head);
  EXPECT_TRUE(
      std::regex_match(L.back().substr(Head.size()), std::regex("[0-9]+\\.[0-9][0-9] seconds\\.")))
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

} // namespace
