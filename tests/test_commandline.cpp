// The window program's command line: --help, --version, unknown options and the FILEs, and the
// FILEs made full paths against the folder the program was started in.

#include "uCommandLine.h"

#include "TestSupport.h"
#include "Version.h"
#include "uUtility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// ---------------------------------------------------------------------------------------------
// The window program's command line

struct TArgsRow {
  std::string Name;
  std::vector<std::string> Args;
  int Status; // -1: the window shows
  std::string Out, Err;
  std::vector<std::string> Files;
};

class WindowArgumentsTest : public testing::TestWithParam<TArgsRow> {};

TEST_P(WindowArgumentsTest, ExitOrFile) {
  const TArgsRow& Row = GetParam();
  std::vector<std::string> Files;
  std::optional<TProgramExit> Exit = WindowEarlyOptions(Row.Args);
  if (!Exit)
    Exit = WindowFileArguments(Row.Args, Files);
  EXPECT_EQ(Exit ? Exit->Status : -1, Row.Status);
  EXPECT_EQ(Exit ? Exit->Out : "", Row.Out);
  EXPECT_EQ(Exit ? Exit->Err : "", Row.Err);
  if (!Exit) {
    EXPECT_EQ(Files, Row.Files);
  }
}

const std::string Version = std::string("tovrast ") + TOVRAST_VERSION + "\n" TOVRAST_LICENSE_LINES;

INSTANTIATE_TEST_SUITE_P(
    Args, WindowArgumentsTest,
    testing::Values(
        TArgsRow{"None", {}, -1, "", "", std::vector<std::string>{}},
        TArgsRow{"Help", {"--help"}, 0, WindowUsageText, "", std::vector<std::string>{}},
        TArgsRow{"HelpAfterAFile",
                 {"a.hcn", "--help"},
                 0,
                 WindowUsageText,
                 "",
                 std::vector<std::string>{}},
        TArgsRow{"Version", {"--version"}, 0, Version, "", std::vector<std::string>{}},
        TArgsRow{"UnknownLongOption",
                 {"--bogus"},
                 2,
                 "",
                 "tovrast: unknown option '--bogus'\nTry 'tovrast --help' for more information.\n",
                 std::vector<std::string>{}},
        TArgsRow{"UnknownShortOption",
                 {"-x"},
                 2,
                 "",
                 "tovrast: unknown option '-x'\nTry 'tovrast --help' for more information.\n",
                 std::vector<std::string>{}},
        TArgsRow{"TwoFiles", {"a.hcn", "b.hcn"}, -1, "", "", {"a.hcn", "b.hcn"}},
        TArgsRow{
            "FilesAroundDoubleDash", {"a.hcn", "--", "-b.hcn"}, -1, "", "", {"a.hcn", "-b.hcn"}},
        TArgsRow{"OneFile", {"a.hcn"}, -1, "", "", std::vector<std::string>{"a.hcn"}},
        TArgsRow{"DashedFileAfterDoubleDash",
                 {"--", "--help"},
                 -1,
                 "",
                 "",
                 std::vector<std::string>{"--help"}},
        TArgsRow{"LoneDashIsAFile", {"-"}, -1, "", "", std::vector<std::string>{"-"}}),
    RowName<TArgsRow>);

// ---------------------------------------------------------------------------------------------
// The FILEs as full paths

struct TAbsoluteRow {
  std::string Name;
  std::vector<std::string> Files;
  // "<cwd>" stands for the current folder with its separator.
  std::vector<std::string> Expected;
};

class AbsoluteFilesTest : public testing::TestWithParam<TAbsoluteRow> {};

TEST_P(AbsoluteFilesTest, AgainstTheCurrentFolder) {
  const std::string Cwd =
      testsupport::U8Text(std::filesystem::current_path()) + std::string(1, PathDelim);
  std::vector<std::string> Expected = GetParam().Expected;
  for (std::string& E : Expected)
    if (E.starts_with("<cwd>"))
      E.replace(0, 5, Cwd);
  EXPECT_EQ(AbsoluteFileArguments(GetParam().Files), Expected);
}

const std::string D(1, PathDelim);
#ifdef _WIN32
const std::string Root = "C:\\";
#else
const std::string Root = "/";
#endif

INSTANTIATE_TEST_SUITE_P(
    Files, AbsoluteFilesTest,
    testing::Values(
        TAbsoluteRow{"None", {}, {}}, TAbsoluteRow{"Relative", {"a.hcn"}, {"<cwd>a.hcn"}},
        TAbsoluteRow{"RelativeInAFolder", {"logs" + D + "b.hcn"}, {"<cwd>logs" + D + "b.hcn"}},
        TAbsoluteRow{"AbsoluteKept", {Root + "x" + D + "y.hcn"}, {Root + "x" + D + "y.hcn"}},
        TAbsoluteRow{"DashNamesAFile", {"-"}, {"<cwd>-"}},
        TAbsoluteRow{"DashedNameAfterDoubleDash", {"--help"}, {"<cwd>--help"}},
        TAbsoluteRow{"MixedInTheirOrder",
                     {"b.hcn", Root + "a.hcn", "-"},
                     {"<cwd>b.hcn", Root + "a.hcn", "<cwd>-"}}),
    RowName<TAbsoluteRow>);

} // namespace
