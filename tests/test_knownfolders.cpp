// Where the program keeps its per-user files: the XDG configuration folders.

#include "uKnownFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

using testsupport::EnvVar;
using testsupport::PrintTo;
using testsupport::RowName;

// The home folder the password database gives for this user.
std::string PasswdHome() {
  // getpwuid gives null when the user has no entry, and otherwise a pointer into storage that a
  // later call may overwrite, so the path is copied out at once. An empty result makes the test
  // below skip.
  const passwd* pw = ::getpwuid(::getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// A variable that is not set at all, as distinct from one set to an empty string. The rows use
// both, because they are two different inputs even where the expected folder is the same.
const std::nullopt_t Unset = std::nullopt;

struct FolderRow {
  const char* name;
  int csidl;
  std::optional<std::string> configHome; // XDG_CONFIG_HOME
  std::optional<std::string> home;       // HOME
  std::optional<std::string> configDirs; // XDG_CONFIG_DIRS
  std::string expected;                  // "<pw>" stands for the password database's home folder
};

class GetSpecialFolderTest : public testing::TestWithParam<FolderRow> {};

TEST_P(GetSpecialFolderTest, ResolvesTheXdgFolderWithOneTrailingSlash) {
  std::string expected = GetParam().expected;
  if (const auto at = expected.find("<pw>"); at != std::string::npos) {
    const std::string pw = PasswdHome();
    // GTEST_SKIP leaves the test body, so nothing below runs. Only the rows with the placeholder
    // depend on the machine's user and can be skipped.
    if (pw.empty() || pw.front() != '/')
      GTEST_SKIP() << "this user has no absolute home folder in the password database";
    // The 4 is the length of the placeholder. A home of "/" is replaced by nothing, so
    // "<pw>/.config/" becomes "/.config/" and not "//.config/".
    expected.replace(at, 4, pw == "/" ? "" : pw);
  }
  // Named objects, so that the three settings are still in scope when the folder is asked for
  // below.
  EnvVar configHome("XDG_CONFIG_HOME", GetParam().configHome);
  EnvVar home("HOME", GetParam().home);
  EnvVar configDirs("XDG_CONFIG_DIRS", GetParam().configDirs);
  EXPECT_EQ(GetSpecialFolder(GetParam().csidl), expected);
}

// For the per-user folder an absolute XDG_CONFIG_HOME wins; a relative or empty one is passed over
// for HOME. The password database counts only when HOME is unset or empty: a relative HOME gives
// an empty result instead.
INSTANTIATE_TEST_SUITE_P(
    Folders, GetSpecialFolderTest,
    testing::Values(
        FolderRow{"LocalFromConfigHome", CSIDL_LOCAL_APPDATA, "/cfg/home", "/home/u", Unset,
                  "/cfg/home/"},
        FolderRow{"LocalConfigHomeWithSlashes", CSIDL_LOCAL_APPDATA, "/cfg/home//", "/home/u",
                  Unset, "/cfg/home/"},
        FolderRow{"LocalConfigHomeRelative", CSIDL_LOCAL_APPDATA, "rel/cfg", "/home/u", Unset,
                  "/home/u/.config/"},
        FolderRow{"LocalConfigHomeEmpty", CSIDL_LOCAL_APPDATA, "", "/home/u", Unset,
                  "/home/u/.config/"},
        FolderRow{"LocalFromHome", CSIDL_LOCAL_APPDATA, Unset, "/home/u", Unset,
                  "/home/u/.config/"},
        FolderRow{"LocalHomeWithSlash", CSIDL_LOCAL_APPDATA, Unset, "/home/u/", Unset,
                  "/home/u/.config/"},
        FolderRow{"LocalHomeIsRoot", CSIDL_LOCAL_APPDATA, Unset, "/", Unset, "/.config/"},
        FolderRow{"LocalHomeRelative", CSIDL_LOCAL_APPDATA, Unset, "home/u", Unset, ""},
        FolderRow{"LocalHomeUnset", CSIDL_LOCAL_APPDATA, Unset, Unset, Unset, "<pw>/.config/"},
        FolderRow{"LocalHomeEmpty", CSIDL_LOCAL_APPDATA, Unset, "", Unset, "<pw>/.config/"},
        FolderRow{"LocalIgnoresConfigDirs", CSIDL_LOCAL_APPDATA, Unset, "/home/u", "/etc/other",
                  "/home/u/.config/"},
        FolderRow{"CommonDefault", CSIDL_COMMON_APPDATA, "/cfg/home", "/home/u", Unset,
                  "/etc/xdg/"},
        FolderRow{"CommonEmptyList", CSIDL_COMMON_APPDATA, Unset, "/home/u", "", "/etc/xdg/"},
        FolderRow{"CommonFirstEntry", CSIDL_COMMON_APPDATA, Unset, "/home/u", "/a:/b", "/a/"},
        FolderRow{"CommonSkipsRelative", CSIDL_COMMON_APPDATA, Unset, "/home/u", "rel:/b/", "/b/"},
        FolderRow{"CommonSkipsEmptyEntry", CSIDL_COMMON_APPDATA, Unset, "/home/u", ":/c", "/c/"},
        FolderRow{"CommonOnlyRelative", CSIDL_COMMON_APPDATA, Unset, "/home/u", "rel:other",
                  "/etc/xdg/"},
        FolderRow{"CommonEntryWithSlashes", CSIDL_COMMON_APPDATA, Unset, "/home/u", "/x//", "/x/"},
        FolderRow{"UnknownFolder", 0x0005, "/cfg/home", "/home/u", "/a", ""}),
    RowName<FolderRow>);

// The two variables name different folders, so the result shows which was read. The call without
// an argument must agree with the one given false, as long as UseCommonAppData is false.
TEST(GetAppDataFolder, IsThePerUserFolder) {
  EnvVar configHome("XDG_CONFIG_HOME", std::string("/cfg/home"));
  EnvVar configDirs("XDG_CONFIG_DIRS", std::string("/shared"));
  EXPECT_FALSE(UseCommonAppData);
  EXPECT_EQ(GetAppDataFolder(), "/cfg/home/");
  EXPECT_EQ(GetAppDataFolderFor(false), "/cfg/home/");
  EXPECT_EQ(GetAppDataFolderFor(true), "/shared/");
}

} // namespace
