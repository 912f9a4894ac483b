// Pulling a window back inside the usable screen area.

#include "uMonitors.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A monitor's area by its edges, Right and Bottom just outside it.
TBounds Area(int Left, int Top, int Right, int Bottom) {
  return {Left, Top, Right - Left, Bottom - Top};
}

using testsupport::PrintTo;
using testsupport::RowName;

struct FitCase {
  std::string Name;
  TScreenInfo Screen;
  TBounds Before;
  TBounds After;
};

TScreenInfo OneMonitor() {
  return {1, Area(0, 0, 1920, 1040), Area(0, 0, 1920, 1080)};
}
TScreenInfo TwoSideBySide() {
  return {2, Area(0, 0, 1920, 1040), Area(0, 0, 3840, 1080)};
}
// A 1920x1080 monitor beside a 1280x720 one: the bounding rectangle's lower right part is
// shown by neither.
TScreenInfo TwoOfDifferentHeights() {
  return {2, Area(0, 0, 1920, 1040), Area(0, 0, 3200, 1080)};
}

class FitFormToScreenTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitFormToScreenTest, MovesAndCutsAsExpected) {
  const FitCase& C = GetParam();
  TBounds Form = C.Before;
  FitFormToScreen(Form, C.Screen);
  EXPECT_EQ(Form.Left, C.After.Left);
  EXPECT_EQ(Form.Top, C.After.Top);
  EXPECT_EQ(Form.Width, C.After.Width);
  EXPECT_EQ(Form.Height, C.After.Height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitFormToScreenTest,
    testing::Values(
        FitCase{
            "BottomPulledUpToWorkArea", OneMonitor(), {100, 900, 635, 400}, {100, 640, 635, 400}},
        FitCase{"TooTallCutThenTopZero", OneMonitor(), {100, 100, 635, 1200}, {100, 0, 635, 1040}},
        FitCase{"LeftPushedToZero", OneMonitor(), {-300, 100, 635, 400}, {0, 100, 635, 400}},
        FitCase{"TopPushedToZero", OneMonitor(), {100, -5000, 635, 400}, {100, 0, 635, 400}},
        FitCase{"TooWideCutThenLeftZero", OneMonitor(), {500, 100, 2500, 400}, {0, 100, 1920, 400}},
        // The work area, not the whole monitor, counts with one monitor: the taskbar stays clear.
        FitCase{"TaskbarStripAvoided", OneMonitor(), {0, 1000, 635, 60}, {0, 980, 635, 60}},
        FitCase{"WorkAreaNotAtOrigin",
                {1, Area(100, 50, 1100, 850), Area(0, 0, 1200, 900)},
                {0, 0, 200, 200},
                {100, 50, 200, 200}},
        FitCase{"InsideUntouched", OneMonitor(), {10, 20, 635, 400}, {10, 20, 635, 400}},
        FitCase{"ExactlyFillingUntouched", OneMonitor(), {0, 0, 1920, 1040}, {0, 0, 1920, 1040}},
        FitCase{"RightEdgeOfSecondMonitor",
                TwoSideBySide(),
                {3500, 100, 635, 400},
                {3205, 100, 635, 400}},
        FitCase{"OnSecondMonitorUntouched",
                TwoSideBySide(),
                {2500, 100, 635, 400},
                {2500, 100, 635, 400}},
        // With several monitors the taskbar may be covered: the whole rectangle counts.
        FitCase{"SeveralMonitorsUseWholeHeight",
                TwoSideBySide(),
                {100, 1000, 635, 80},
                {100, 1000, 635, 80}},
        FitCase{"PartNoMonitorShowsUntouched",
                TwoOfDifferentHeights(),
                {2500, 800, 400, 200},
                {2500, 800, 400, 200}},
        FitCase{"NoMonitorCountUsesDesktop",
                {0, Area(0, 0, 800, 600), Area(0, 0, 1920, 1080)},
                {1000, 700, 400, 200},
                {1000, 700, 400, 200}},
        // Bounds read from a settings file can be anything an int holds; edge plus size must not
        // overflow.
        FitCase{"HugeTopNoOverflow", OneMonitor(), {100, INT_MAX, 635, 400}, {100, 640, 635, 400}},
        FitCase{
            "HugeLeftNoOverflow", OneMonitor(), {INT_MAX, 100, 635, 400}, {1285, 100, 635, 400}},
        FitCase{
            "HugeSizeCut", OneMonitor(), {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 1920, 1040}}),
    RowName<FitCase>);

} // namespace
