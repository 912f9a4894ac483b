// The whole-file replacement with the Windows calls: the ways it fails, each leaving the old file
// as it was and no temporary behind, and the attributes a replaced file keeps.

#include "uWholeFile.h"

#include "TestSupport.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>

namespace {

using testsupport::Listing;
using testsupport::ReadText;
using testsupport::RowName;
using testsupport::TempDir;
using testsupport::writeFile;
using wintest::W;

const std::string OldText = "File,Size\r\nold list\r\n";
const std::string NewText = "File,Size\r\nnew list\r\n";

struct TFailureRow {
  std::string Name;
  // Makes the case in Folder and names the file to replace.
  std::function<void(const std::string& Folder, std::string& Target)> Make;
  std::error_code Expected;
};

std::ostream& operator<<(std::ostream& Out, const TFailureRow& Row) {
  return Out << Row.Name;
}

class WholeFileWindowsFailureTest : public testing::TestWithParam<TFailureRow> {};

TEST_P(WholeFileWindowsFailureTest, TargetKeptAndNoTemporaryLeft) {
  const TFailureRow& Row = GetParam();
  TempDir Dir;
  const std::string Folder = Dir.file("d");
  std::filesystem::create_directory(W(Folder));
  std::string Target;
  Row.Make(Folder, Target);
  const std::set<std::string> Before = Listing(W(Folder));
  const DWORD AttributesBefore = GetFileAttributesW(W(Target).c_str());
  const bool TargetWasFile = AttributesBefore != INVALID_FILE_ATTRIBUTES &&
                             (AttributesBefore & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const std::string TextBefore = TargetWasFile ? ReadText(Target) : std::string();

  std::error_code Err;
  EXPECT_FALSE(ReplaceWholeFile(Target, NewText, Err));
  // The system's own code, or one that stands for the same condition.
  EXPECT_TRUE(Err == Row.Expected || Err == Row.Expected.default_error_condition())
      << Err.value() << ": " << Err.message();
  EXPECT_EQ(Listing(W(Folder)), Before) << "a temporary was left behind";
  EXPECT_EQ(GetFileAttributesW(W(Target).c_str()), AttributesBefore);
  if (TargetWasFile) {
    EXPECT_EQ(ReadText(Target), TextBefore);
    SetFileAttributesW(W(Target).c_str(), FILE_ATTRIBUTE_NORMAL); // so that it can be removed
  }
}

INSTANTIATE_TEST_SUITE_P(
    WholeFileWindows, WholeFileWindowsFailureTest,
    testing::Values(TFailureRow{"TargetReadOnly",
                                [](const std::string& Folder, std::string& Target) {
                                  Target = Folder + "\\list.csv";
                                  writeFile(Target, OldText);
                                  SetFileAttributesW(W(Target).c_str(), FILE_ATTRIBUTE_READONLY);
                                },
                                std::error_code(ERROR_ACCESS_DENIED, std::system_category())},
                    TFailureRow{"TargetIsFolder",
                                [](const std::string& Folder, std::string& Target) {
                                  Target = Folder + "\\list.csv";
                                  std::filesystem::create_directory(W(Target));
                                  writeFile(Target + "\\inside", OldText);
                                },
                                std::make_error_code(std::errc::is_a_directory)},
                    TFailureRow{"FolderMissing",
                                [](const std::string& Folder, std::string& Target) {
                                  Target = Folder + "\\no such folder\\list.csv";
                                },
                                std::error_code(ERROR_PATH_NOT_FOUND, std::system_category())}),
    RowName<TFailureRow>);

// A replaced file keeps its hidden and system attributes, through a name with letters outside
// ASCII, and nothing else is left beside it.
TEST(WholeFileWindows, ReplacedFileKeepsHiddenAndSystem) {
  TempDir Dir;
  const std::string Target = Dir.file("Liste M\xC3\xBCller.csv");
  writeFile(Target, OldText);
  const DWORD Kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  ASSERT_TRUE(SetFileAttributesW(W(Target).c_str(), Kept));
  std::error_code Err;
  ASSERT_TRUE(ReplaceWholeFile(Target, NewText, Err)) << Err.message();
  EXPECT_EQ(ReadText(Target), NewText);
  EXPECT_EQ(GetFileAttributesW(W(Target).c_str()) & Kept, Kept);
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"Liste M\xC3\xBCller.csv"});
}

} // namespace
