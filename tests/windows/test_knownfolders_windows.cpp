// The per-user and shared application data folders as the shell gives them.

#include "uKnownFolders.h"

#include "TestSupport.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using testsupport::PrintTo;

// The environment's name for the folder (the system sets both for every process).
std::string FromEnvironment(const wchar_t* Name) {
  const wchar_t* Value = _wgetenv(Name);
  return Value ? uwide::WideToUtf8(Value) : std::string();
}

struct FolderRow {
  const char* Name;
  bool Common;
  const wchar_t* Variable;
};

class AppDataFolderTest : public testing::TestWithParam<FolderRow> {};

// The run's private wine prefix gives C:\users\<user>\AppData\Local and C:\ProgramData; what
// matters is that the shell's folder comes back whole, in UTF-8, with one '\' at its end.
TEST_P(AppDataFolderTest, IsTheShellFolderWithOneTrailingBackslash) {
  const std::string Expected = FromEnvironment(GetParam().Variable);
  ASSERT_FALSE(Expected.empty());
  const std::string Folder = GetAppDataFolderFor(GetParam().Common);
  EXPECT_EQ(Folder, Expected + "\\");
  ASSERT_GE(Folder.size(), 2u);
  EXPECT_NE(Folder[Folder.size() - 2], '\\');
  const DWORD Attributes = GetFileAttributesW(wintest::W(Folder).c_str());
  ASSERT_NE(Attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(Attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

INSTANTIATE_TEST_SUITE_P(Folders, AppDataFolderTest,
                         testing::Values(FolderRow{"PerUser", false, L"LOCALAPPDATA"},
                                         FolderRow{"AllUsers", true, L"ProgramData"}),
                         testsupport::RowName<FolderRow>);

TEST(AppDataFolder, IsThePerUserOne) {
  EXPECT_EQ(GetAppDataFolder(), GetSpecialFolder(CSIDL_LOCAL_APPDATA));
  EXPECT_EQ(GetAppDataFolder(), FromEnvironment(L"LOCALAPPDATA") + "\\");
}

// A folder the shell does not know gives empty text, not an error.
TEST(AppDataFolder, UnknownFolderIsEmptyText) {
  EXPECT_EQ(GetSpecialFolder(0x00FE), "");
}

} // namespace
