// The program itself, started with a hostile settings file and asked to end with SIGTERM, as a
// session manager does. Whatever the file holds, the program must start, show its window inside
// the screen, end normally, and save its settings only where it may; a file it cannot write is
// left exactly as it was, with no temporary file beside it.
//
// The fault library holds the program at its first opening of the settings file (the signal
// handler is in place by then) and tells the test, which then sends SIGTERM: no timing involved.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "FaultSupport.h"
#include "TestSupport.h"
#include "uSettings.h"

using namespace faults;
using testsupport::AwaitPause;
using testsupport::makeBytes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using testsupport::PrintTo;

// The offscreen platform's one screen (Qt 6.4). The window is fitted before a frame is known, so
// the stored outer bounds may stick out by the frame's few pixels.
constexpr int ScreenWidth = 800;
constexpr int ScreenHeight = 800;
constexpr int FrameAllowance = 8;

struct ProgramCase {
  std::string Name;
  // Puts something at the settings file's path (Folder/tovrast.ini).
  std::function<void(const fs::path& Folder)> Setup;
  bool Saves; // the settings may be written: afterwards they hold the window's bounds
  bool NoDac; // run without the capabilities that let root ignore permission bits
};

void WriteText(const fs::path& P, const std::string& Text) {
  writeFile(P.string(), Text);
}

class ProgramSettings : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramSettings, StartsShowsAndEndsCleanly) {
  const ProgramCase& C = GetParam();
  std::vector<std::string> Argv;
  if (C.NoDac) {
    if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0)
      GTEST_SKIP() << "running as root needs setpriv to drop the override capabilities";
    Argv = WithoutDacOverride();
  }
  TempDir Config;
  const fs::path Folder = Config.path() / "Korvane" / "Velmora";
  fs::create_directories(Folder);
  const fs::path Ini = Folder / "tovrast.ini";
  C.Setup(Folder);
  const std::set<std::string> Before = Listing(Folder);
  const bool WasFile = fs::is_regular_file(Ini);
  const std::vector<unsigned char> Old =
      WasFile ? readFile(Ini.string()) : std::vector<unsigned char>{};

  int Fds[2];
  ASSERT_EQ(pipe2(Fds, O_CLOEXEC), 0);
  Argv.push_back(TOVRAST_GUI_EXE);
  TChild Child;
  ASSERT_TRUE(Child.Start(
      Argv,
      ShimEnv({"TOVRAST_FAULT_SUFFIX=/tovrast.ini", "TOVRAST_FAULT_OP=open", "TOVRAST_FAULT_N=1",
               "TOVRAST_FAULT_ACTION=pause", "TOVRAST_FAULT_NOTIFY_FD=" + std::to_string(Fds[1]),
               "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + Config.path().string()}),
      Config.path().string(), Fds[1]));
  const ssize_t Got = AwaitPause(Fds);
  ASSERT_EQ(Got, 1) << "the program never opened its settings file";
  ASSERT_EQ(kill(Child.Pid(), SIGTERM), 0);
  const TRunResult R = Child.Finish();
  fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::add);

  EXPECT_FALSE(R.Signalled) << "ended by signal " << R.Exit - 128 << "\n" << R.Err;
  EXPECT_EQ(R.Exit, 0) << R.Err;
  if (!C.Saves) {
    EXPECT_EQ(Listing(Folder), Before) << "a temporary file was left";
    if (WasFile) {
      EXPECT_EQ(readFile(Ini.string()), Old);
    } else {
      EXPECT_TRUE(fs::is_directory(Ini));
    }
    return;
  }
  EXPECT_EQ(Listing(Folder), std::set<std::string>{"tovrast.ini"});
  const TIniFile Saved(Ini.string());
  const int Left = Saved.ReadInteger("FORM", "Left", -1);
  const int Top = Saved.ReadInteger("FORM", "Top", -1);
  const int Width = Saved.ReadInteger("FORM", "Width", -1);
  const int Height = Saved.ReadInteger("FORM", "Height", -1);
  EXPECT_GE(Left, 0);
  EXPECT_GE(Top, 0);
  EXPECT_GT(Width, 0);
  EXPECT_GT(Height, 0);
  EXPECT_LE(Left + Width, ScreenWidth + FrameAllowance);
  EXPECT_LE(Top + Height, ScreenHeight + FrameAllowance);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgramSettings,
    ::testing::Values(
        ProgramCase{
            "BinaryGarbage",
            [](const fs::path& F) { writeFile((F / "tovrast.ini").string(), makeBytes(4096, 71)); },
            true, false},
        ProgramCase{"NulBytes",
                    [](const fs::path& F) {
                      static const char Text[] =
                          "[FORM]\nTop=1\0\0\nLeft\0=5\n\0[OPTIONS]\nLastFN=/x\0y\n";
                      WriteText(F / "tovrast.ini", std::string(Text, sizeof Text - 1));
                    },
                    true, false},
        ProgramCase{"MegabyteLine",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini",
                                "[FORM]\nTop=" + std::string(1 << 20, '9') +
                                    "\n[OPTIONS]\nLastFN=" + std::string(1 << 20, 'f') + "\n");
                    },
                    true, false},
        ProgramCase{"DuplicateSectionsAndKeys",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini", "[FORM]\nTop=10\nTop=20\n[FORM]\nLeft=30\n"
                                                   "[form]\nWidth=40\n[OPTIONS]\n[OPTIONS]\n");
                    },
                    true, false},
        ProgramCase{"ValuesOutOf32Bits",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini",
                                "[FORM]\nTop=2147483648\nLeft=-2147483649\nWidth=0x100000000\n"
                                "Height=99999999999999999999\n");
                    },
                    true, false},
        ProgramCase{"HugeAndNegativeBounds",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini",
                                "[FORM]\nTop=-2147483648\nLeft=2147483647\nWidth=2147483647\n"
                                "Height=-5\n");
                    },
                    true, false},
        ProgramCase{"NegativeSize",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini",
                                "[FORM]\nTop=$7FFFFFFF\nLeft=-100\nWidth=-2147483648\nHeight=0\n");
                    },
                    true, false},
        ProgramCase{"SettingsFileIsFolder",
                    [](const fs::path& F) { fs::create_directory(F / "tovrast.ini"); }, false,
                    false},
        ProgramCase{"ReadOnlySettingsFile",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini", "[FORM]\nTop=5\n");
                      fs::permissions(F / "tovrast.ini",
                                      fs::perms::owner_read | fs::perms::group_read);
                    },
                    false, true},
        ProgramCase{"ReadOnlySettingsFolder",
                    [](const fs::path& F) {
                      WriteText(F / "tovrast.ini", "[FORM]\nTop=5\n");
                      fs::permissions(F, fs::perms::owner_read | fs::perms::owner_exec);
                    },
                    false, true}),
    [](const auto& Info) { return Info.param.Name; });

} // namespace
