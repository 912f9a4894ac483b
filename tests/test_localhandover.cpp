// The Linux hand-over between two starts of the window program, in one process: the display's
// socket name, files given by one and taken by the other (also while the first starts to
// listen, and in several messages), and the refusals a start reports.

#include "uLocalHandOver.h"

#include "TestSupport.h"
#include "uHandOverMessage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::EnvVar;
using testsupport::PrintTo;
using testsupport::RowName;
using testsupport::TempDir;

struct TDisplayRow {
  std::string Name;
  std::string Platform, X11, Wayland;
  std::string Display;
  std::string Socket;
};

class HandOverDisplayTest : public testing::TestWithParam<TDisplayRow> {};

TEST_P(HandOverDisplayTest, DisplayAndSocketName) {
  const TDisplayRow& Row = GetParam();
  const std::string Display = LocalHandOverDisplay(Row.Platform, Row.X11, Row.Wayland);
  EXPECT_EQ(Display, Row.Display);
  if (!Display.empty()) {
    EXPECT_EQ(LocalHandOverSocketName(Display), Row.Socket);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Displays, HandOverDisplayTest,
    testing::Values(
        TDisplayRow{"X", "xcb", ":0", "", "x11:0", "io.github.tovrast.Tovrast-x11:0.socket"},
        TDisplayRow{"XScreenDropped", "xcb", ":1.2", "w", "x11:1",
                    "io.github.tovrast.Tovrast-x11:1.socket"},
        TDisplayRow{"XRemote", "xcb", "host.example:10.0", "", "x11host.example:10",
                    "io.github.tovrast.Tovrast-x11host.example:10.socket"},
        TDisplayRow{"XWithoutDisplay", "xcb", "", "", "", ""},
        TDisplayRow{"Wayland", "wayland", ":0", "wayland-1", "wayland:wayland-1",
                    "io.github.tovrast.Tovrast-wayland:wayland-1.socket"},
        TDisplayRow{"WaylandDefault", "wayland-egl", "", "", "wayland:wayland-0",
                    "io.github.tovrast.Tovrast-wayland:wayland-0.socket"},
        TDisplayRow{"WaylandPath", "wayland", "", "/run/user/1000/w 1",
                    "wayland:/run/user/1000/w 1",
                    "io.github.tovrast.Tovrast-wayland:%2Frun%2Fuser%2F1000%2Fw%201.socket"},
        TDisplayRow{"Offscreen", "offscreen", ":0", "wayland-0", "", ""}),
    RowName<TDisplayRow>);

// A private runtime folder for the test's sockets.
class LocalHandOver : public testing::Test {
protected:
  LocalHandOver() : Runtime_("XDG_RUNTIME_DIR", Temp_.path().string()) {
    ::chmod(Temp_.path().c_str(), 0700);
  }
  TempDir Temp_;
  EnvVar Runtime_;
};

// Takes what arrives at Window until Count files came or a few seconds passed.
std::vector<std::string> TakeFiles(TLocalHandOver& Window, std::size_t Count) {
  std::vector<std::string> Files;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Files.size() < Count && std::chrono::steady_clock::now() < Deadline) {
    if (const std::optional<std::vector<std::string>> Taken = Window.Take())
      Files.insert(Files.end(), Taken->begin(), Taken->end());
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Files;
}

TEST_F(LocalHandOver, LaterStartGivesItsFiles) {
  TLocalHandOver Window("x11:5");
  ASSERT_TRUE(Window.Claim());
  TLocalHandOver Other("x11:5");
  EXPECT_FALSE(Other.Claim());
  EXPECT_EQ(Other.Refusal(), "");
  // Enough paths for several messages, with bytes that are no UTF-8.
  std::vector<std::string> Files;
  for (int I = 0; I < 3; ++I)
    Files.push_back("/" + std::string(HandOverMessageLimit / 2, static_cast<char>('a' + I)));
  Files.push_back("/logs/\xff\n.hcn");
  auto Given = std::async(std::launch::async, [&] { return TLocalHandOver("x11:5").Give(Files); });
  EXPECT_EQ(TakeFiles(Window, Files.size()), Files);
  EXPECT_EQ(Given.get(), std::vector<std::string>{});
  // Another display's window is another place.
  TLocalHandOver Elsewhere("x11:6");
  EXPECT_TRUE(Elsewhere.Claim());
}

TEST_F(LocalHandOver, NobodyTakesThemBack) {
  TLocalHandOver Window("x11:8");
  ASSERT_TRUE(Window.Claim());
  // The window never answers: the files stay the start's, with the reason.
  TLocalHandOver Start("x11:8");
  EXPECT_EQ(Start.Give({"/a.hcn", "relative.hcn"}, 100),
            (std::vector<std::string>{"/a.hcn", "relative.hcn"}));
  EXPECT_NE(Start.Refusal().find("timed out"), std::string::npos) << Start.Refusal();
}

TEST_F(LocalHandOver, RuntimeFolderOpenToOthers) {
  ::chmod(Temp_.path().c_str(), 0755);
  TLocalHandOver Start("x11:9");
  EXPECT_FALSE(Start.Claim());
  EXPECT_EQ(Start.Give({"/a.hcn"}), std::vector<std::string>{"/a.hcn"});
  EXPECT_EQ(Start.Refusal(), "'" + Temp_.path().string() + "': other users may use it");
  EXPECT_EQ(TLocalHandOver("").Give({"/a.hcn"}), std::vector<std::string>{"/a.hcn"});
}

} // namespace
