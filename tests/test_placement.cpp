// Where the window goes and what is stored, without a window: which stored settings apply and
// how the window is fitted when shown, the show plan applied to a window whose frame a window
// manager adds later, which bounds are stored and when the file is saved at close.

#include "uPlacement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::TempDir;

// One screen of 1920 x 1080 with a 40-pixel taskbar at the bottom.
TScreenInfo OneScreen() {
  TScreenInfo S;
  S.MonitorCount = 1;
  S.PrimaryWorkArea = {0, 0, 1920, 1040};
  S.DesktopRect = {0, 0, 1920, 1080};
  return S;
}

TScreenInfo NoScreen() {
  TScreenInfo S;
  S.MonitorCount = 0;
  return S;
}

std::string Text(const std::optional<TBounds>& B) {
  if (!B)
    return "-";
  return std::to_string(B->Left) + "," + std::to_string(B->Top) + "," + std::to_string(B->Width) +
         "," + std::to_string(B->Height);
}

std::string Text(const std::optional<int>& V) {
  return V ? std::to_string(*V) : "-";
}

// ---------------------------------------------------------------------------------------------
// FormShow: which settings apply and how the window is fitted.

struct ShowCase {
  std::string Name;
  TStoredFormSettings Stored;
  TBounds Outer;
  TScreenInfo Screens;
  bool Minimized;
  // What the plan says, as text: "partial W H" or "move M resize R", then the name taken.
  std::string Expected;
};

std::ostream& operator<<(std::ostream& Out, const ShowCase& C) {
  return Out << C.Name;
}

std::string Describe(const TShowPlan& P) {
  std::string S = P.Partial ? "partial " + Text(P.OuterWidth) + " " + Text(P.OuterHeight)
                            : "move " + Text(P.Move) + " resize " + Text(P.Resize);
  if (P.InputName)
    S += " name " + *P.InputName;
  if (P.Unminimize)
    S += " unminimize";
  return S;
}

TStoredFormSettings Stored(std::optional<int> Top, std::optional<int> Left,
                           std::optional<int> Width, std::optional<int> Height,
                           std::optional<std::string> LastFN = std::nullopt) {
  return {Top, Left, Width, Height, std::move(LastFN)};
}

const TBounds Own{100, 80, 651, 585}; // where the desktop puts a window without settings

std::vector<ShowCase> ShowCases() {
  const auto N = std::nullopt;
  return {
      {"NothingStoredKeepsItsOwn", {}, Own, OneScreen(), false, "move - resize -"},
      {"AllStoredMovedAndResized", Stored(40, 30, 500, 400), Own, OneScreen(), false,
       "move 30,40,500,400 resize 30,40,500,400"},
      {"StoredAsItIsStillApplied", Stored(80, 100, 651, 585), Own, OneScreen(), false,
       "move 100,80,651,585 resize 100,80,651,585"},
      {"TopAboveScreenPulledBack", Stored(-5000, 30, 500, 400), Own, OneScreen(), false,
       "move 30,0,500,400 resize 30,0,500,400"},
      {"TooLargeCutToWorkArea", Stored(10, 10, 5000, 4000), Own, OneScreen(), false,
       "move 0,0,1920,1040 resize 0,0,1920,1040"},
      {"OffToTheRightPulledIn", Stored(10, 1700, 500, 400), Own, OneScreen(), false,
       "move 1420,10,500,400 resize 1420,10,500,400"},
      // The lowest integer is a value like any other: pulled onto the screen.
      {"TopLowestIntegerIsAValue", Stored(INT32_MIN, 30, 500, 400), Own, OneScreen(), false,
       "move 30,0,500,400 resize 30,0,500,400"},
      {"HugeEdgesDoNotOverflow", Stored(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX), Own,
       OneScreen(), false, "move 0,0,1920,1040 resize 0,0,1920,1040"},
      {"NoScreenTakenAsStored", Stored(10, 10, 5000, 4000), Own, NoScreen(), false,
       "move 10,10,5000,4000 resize 10,10,5000,4000"},
      {"OwnPlaceOffScreenMovedOnly",
       {},
       {1800, 80, 651, 585},
       OneScreen(),
       false,
       "move 1269,80,651,585 resize -"},
      {"OwnSizeTooLargeResized",
       {},
       {0, 0, 2500, 585},
       OneScreen(),
       false,
       "move - resize 0,0,1920,585"},
      {"OnlyWidthPartial", Stored(N, N, 500, N), Own, OneScreen(), false, "partial 500 -"},
      {"OnlyHeightPartial", Stored(N, N, N, 400), Own, OneScreen(), false, "partial - 400"},
      {"OnlyPlacePartial", Stored(20, 5000, N, N), Own, OneScreen(), false, "partial - -"},
      {"WidthZeroCountsAsMissing", Stored(40, 30, 0, 400), Own, OneScreen(), false,
       "partial - 400"},
      {"HeightNegativeCountsAsMissing", Stored(40, 30, 500, -5), Own, OneScreen(), false,
       "partial 500 -"},
      {"WidthAndHeightBelowOneLikeNothingStored", Stored(N, N, 0, -1), Own, OneScreen(), false,
       "move - resize -"},
      {"PartialWidthFittedAlready", Stored(N, N, 5000, N), Own, OneScreen(), false,
       "partial 1920 -"},
      {"StoredNameTaken", Stored(N, N, N, N, "/x/y.hcn"), Own, OneScreen(), false,
       "move - resize - name /x/y.hcn"},
      {"StoredNameNotUtf8TakenAsBytes", Stored(N, N, N, N, "/x/\xFF.hcn"), Own, OneScreen(), false,
       "move - resize - name /x/\xFF.hcn"},
      {"StoredEmptyNameTaken", Stored(N, N, N, N, ""), Own, OneScreen(), false,
       "move - resize - name "},
      {"MinimizedRestored", Stored(40, 30, 500, 400), Own, OneScreen(), true,
       "move 30,40,500,400 resize 30,40,500,400 unminimize"},
  };
}

class ShowPlanTest : public testing::TestWithParam<ShowCase> {};

TEST_P(ShowPlanTest, AppliesStoredBoundsFitted) {
  TShowFacts Facts;
  Facts.Stored = GetParam().Stored;
  Facts.BoxName = "box.hcn";
  Facts.Outer = GetParam().Outer;
  Facts.Screens = GetParam().Screens;
  Facts.Minimized = GetParam().Minimized;
  EXPECT_EQ(Describe(PlanFormShow(Facts)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowPlanTest, testing::ValuesIn(ShowCases()),
                         [](const testing::TestParamInfo<ShowCase>& Info) {
                           return Info.param.Name;
                         });

TEST(ShowPlan, NameTheBoxHoldsAlreadyLeftAlone) {
  TShowFacts Facts;
  Facts.Stored.LastFN = "box.hcn";
  Facts.BoxName = "box.hcn";
  Facts.Outer = Own;
  EXPECT_FALSE(PlanFormShow(Facts).InputName);
}

// The missing bounds of a partial set are completed from where the desktop placed the window.
struct PartialCase {
  std::string Name;
  TStoredBounds Bounds;
  TBounds Placed;
  TBounds Expected;
};

std::ostream& operator<<(std::ostream& Out, const PartialCase& C) {
  return Out << C.Name;
}

class CompletePartialTest : public testing::TestWithParam<PartialCase> {};

TEST_P(CompletePartialTest, MissingOnesFromThePlacedWindow) {
  const TBounds P = FitStoredBounds(GetParam().Bounds, GetParam().Placed, OneScreen());
  EXPECT_EQ(Text(TBounds{P.Left, P.Top, P.Width, P.Height}), Text(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletePartialTest,
    testing::Values(PartialCase{"WidthOnly",
                                {std::nullopt, std::nullopt, 500, std::nullopt},
                                {100, 80, 510, 585},
                                {100, 80, 500, 585}},
                    PartialCase{"LeftFarRightPulledInByFramedWidth",
                                {5000, 20, std::nullopt, std::nullopt},
                                {100, 80, 651, 585},
                                {1269, 20, 651, 585}},
                    PartialCase{"TopOnlyBelowScreenPulledUp",
                                {std::nullopt, 2000, std::nullopt, std::nullopt},
                                {100, 80, 651, 585},
                                {100, 455, 651, 585}}),
    [](const testing::TestParamInfo<PartialCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// FormDestroy: which bounds are stored.

struct StoreCase {
  std::string Name;
  TCloseFacts Facts;
  TBounds Expected;
};

std::ostream& operator<<(std::ostream& Out, const StoreCase& C) {
  return Out << C.Name;
}

TCloseFacts Facts(TBounds Client, TBounds Normal, bool Maximized, bool Minimized,
                  std::optional<TBounds> Restored = std::nullopt,
                  std::optional<TBounds> RestoredClient = std::nullopt,
                  std::optional<TBounds> Closed = std::nullopt) {
  TCloseFacts F;
  F.Client = Client;
  F.NormalClient = Normal;
  F.Maximized = Maximized;
  F.Minimized = Minimized;
  F.Frame = {4, 30, 4, 4};
  F.Restored = Restored;
  F.RestoredClient = RestoredClient;
  F.ClosedBounds = Closed;
  return F;
}

class BoundsToStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(BoundsToStoreTest, StoresOuterBounds) {
  EXPECT_EQ(Text(BoundsToStore(GetParam().Facts)), Text(GetParam().Expected));
}

const TBounds Client{34, 70, 492, 366};
const TBounds Moved{200, 300, 492, 366};

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsToStoreTest,
    testing::Values(
        StoreCase{"ClientWithFrame", Facts(Moved, Moved, false, false), {196, 270, 500, 400}},
        StoreCase{"UnchangedStoresTheRestoredBounds",
                  Facts(Client, Client, false, false, TBounds{30, 40, 500, 401}, Client),
                  {30, 40, 500, 401}},
        StoreCase{"MovedAfterRestoreStoresWhereItIs",
                  Facts(Moved, Moved, false, false, TBounds{30, 40, 500, 401}, Client),
                  {196, 270, 500, 400}},
        StoreCase{"MaximizedStoresMaximizedBounds",
                  Facts({4, 30, 1912, 1006}, Client, true, false),
                  {0, 0, 1920, 1040}},
        StoreCase{"MinimizedStoresNormalBounds",
                  Facts({0, 0, 0, 0}, Moved, false, true),
                  {196, 270, 500, 400}},
        StoreCase{"MinimizedFromMaximizedStoresNormalBounds",
                  Facts({0, 0, 0, 0}, Moved, true, true),
                  {196, 270, 500, 400}},
        StoreCase{"MinimizedUnchangedStoresTheRestoredBounds",
                  Facts({0, 0, 0, 0}, Client, false, true, TBounds{30, 40, 500, 401}, Client),
                  {30, 40, 500, 401}},
        StoreCase{"TakenAtCloseWins",
                  Facts(Moved, Moved, true, false, std::nullopt, std::nullopt, TBounds{1, 2, 3, 4}),
                  {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<StoreCase>& Info) { return Info.param.Name; });

#ifndef _WIN32
// The settings file on Windows is written by the system's own profile calls, with their own
// line ends; its tests are among the Windows tests.

// When the file is saved at close, and what it then holds.
struct SaveCase {
  std::string Name;
  std::optional<std::string> Before;
  TFormSettings Values;
  bool Saves;
  std::optional<std::string> After; // the file as it was, when empty
};

std::ostream& operator<<(std::ostream& Out, const SaveCase& C) {
  return Out << C.Name;
}

class SaveSettingsTest : public testing::TestWithParam<SaveCase> {};

std::string ReadText(const std::string& Path) {
  const std::vector<unsigned char> Bytes = testsupport::readFile(Path);
  return {Bytes.begin(), Bytes.end()};
}

TEST_P(SaveSettingsTest, SavesOnlyWhatChanged) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  if (GetParam().Before)
    testsupport::writeFile(Path, *GetParam().Before);
  EXPECT_EQ(SaveFormSettings(Path, GetParam().Values), GetParam().Saves);
  EXPECT_EQ(ReadText(Path), GetParam().After.value_or(GetParam().Before.value_or("")));
}

const std::string Spelled = "[FORM]\nTop=$28\nLeft=+30\nWidth=\"500\"\nHeight=0x190\n"
                            "[OPTIONS]\nLastFN=/a.hcn\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveSettingsTest,
    testing::Values(
        SaveCase{"FirstRunSaves",
                 std::nullopt,
                 {40, 30, 500, 400, "/a.hcn"},
                 true,
                 "[FORM]\nTop=40\nLeft=30\nWidth=500\nHeight=400\n[OPTIONS]\nLastFN=/a.hcn\n"},
        SaveCase{"SameValuesOtherSpellingLeftAlone",
                 Spelled,
                 {40, 30, 500, 400, "/a.hcn"},
                 false,
                 std::nullopt},
        SaveCase{"OneBoundChangedSaves",
                 Spelled,
                 {41, 30, 500, 400, "/a.hcn"},
                 true,
                 "[FORM]\nTop=41\nLeft=30\nWidth=500\nHeight=400\n[OPTIONS]\nLastFN=/a.hcn\n"},
        SaveCase{"NameChangedSaves",
                 Spelled,
                 {40, 30, 500, 400, "/b.hcn"},
                 true,
                 "[FORM]\nTop=40\nLeft=30\nWidth=500\nHeight=400\n[OPTIONS]\nLastFN=/b.hcn\n"},
        SaveCase{"EmptyNameIsNotAMissingOne", "[FORM]\nTop=40\nLeft=30\nWidth=500\nHeight=400\n",
                 TFormSettings{40, 30, 500, 400, ""}, true,
                 "[FORM]\nTop=40\nLeft=30\nWidth=500\nHeight=400\n[OPTIONS]\nLastFN=\n"}),
    [](const testing::TestParamInfo<SaveCase>& Info) { return Info.param.Name; });

// A name with a line break is refused; the four bounds before it are still saved, once.
TEST(SaveSettings, NameWithLineBreakRefusedBoundsSaved) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  EXPECT_THROW(SaveFormSettings(Path, {1, 2, 3, 4, "/a\n[FORM]\nTop=666"}), EIniFileError);
  EXPECT_EQ(ReadText(Path), "[FORM]\nTop=1\nLeft=2\nWidth=3\nHeight=4\n");
}
#endif

// ---------------------------------------------------------------------------------------------
// The show plan applied to a framed window, and the bounds stored for it.

// A window as the placement sees it. The window manager frames it when the test says so: the
// frame then takes the window's place and the client moves inside it.
class TFakeFramedWindow : public IFramedWindow {
public:
  TMargins Frame; // none until framed
  TBounds Client{100, 80, 635, 546};
  bool Normal = true;
  bool IsExposed = false;
  std::vector<std::string> Calls; // "resize W H" and "move L T", in order

  void FrameIt(const TMargins& M) {
    Frame = M;
    Client.Left += M.Left;
    Client.Top += M.Top;
  }

  TMargins CurrentFrame() const override { return Frame; }
  TBounds ClientBounds() const override { return Client; }
  void ResizeClient(int Width, int Height) override {
    Client.Width = Width;
    Client.Height = Height;
    Calls.push_back("resize " + std::to_string(Width) + " " + std::to_string(Height));
  }
  void MoveFrameTo(int Left, int Top) override {
    Client.Left = Left + Frame.Left;
    Client.Top = Top + Frame.Top;
    Calls.push_back("move " + std::to_string(Left) + " " + std::to_string(Top));
  }
  bool InNormalState() const override { return Normal; }
  bool Exposed() const override { return IsExposed; }
  TScreenInfo Screens() const override { return OneScreen(); }
};

const TMargins Frame{4, 30, 4, 4};

TShowPlan PlanFor(const TStoredFormSettings& S, const TFakeFramedWindow& Window) {
  TShowFacts Facts;
  Facts.Stored = S;
  Facts.Outer = WithFrame(Window.Client, Window.Frame);
  Facts.Screens = OneScreen();
  return PlanFormShow(Facts);
}

using TCalls = std::vector<std::string>;

TEST(FramedPlacement, BoundsAppliedAgainOnceTheFrameIsKnown) {
  TFakeFramedWindow Window;
  TFramedPlacement Placement(Window);
  Placement.Apply(PlanFor(Stored(40, 30, 500, 400), Window));
  // Without a frame the outer bounds are taken for the client's.
  EXPECT_EQ(Window.Calls, (TCalls{"resize 500 400", "move 30 40"}));
  EXPECT_TRUE(Placement.Pending());
  Placement.Settle(); // not framed yet: nothing to do
  EXPECT_EQ(Window.Calls.size(), 2u);
  Window.FrameIt(Frame);
  Window.Normal = false; // maximized meanwhile: its bounds are not the user's own
  Placement.Settle();
  EXPECT_EQ(Window.Calls.size(), 2u);
  Window.Normal = true;
  Placement.Settle();
  EXPECT_FALSE(Placement.Pending());
  EXPECT_EQ(Window.Calls, (TCalls{"resize 500 400", "move 30 40", "resize 492 366", "move 30 40"}));
  EXPECT_EQ(Window.Client, (TBounds{34, 70, 492, 366}));
  Placement.Settle(); // once only
  EXPECT_EQ(Window.Calls.size(), 4u);
  EXPECT_EQ(Placement.ToStore(false, false, Window.Client), (TBounds{30, 40, 500, 400}));
}

TEST(FramedPlacement, FramedAlreadyAppliedAtOnce) {
  TFakeFramedWindow Window;
  Window.FrameIt(Frame);
  TFramedPlacement Placement(Window);
  Placement.Apply(PlanFor(Stored(40, 30, 500, 400), Window));
  EXPECT_EQ(Window.Calls, (TCalls{"resize 492 366", "move 30 40"}));
  EXPECT_FALSE(Placement.Pending());
}

TEST(FramedPlacement, NothingStoredLeavesTheWindowAlone) {
  TFakeFramedWindow Window;
  TFramedPlacement Placement(Window);
  Placement.Apply(PlanFor({}, Window));
  EXPECT_FALSE(Placement.Pending());
  Window.FrameIt(Frame);
  Placement.Settle();
  EXPECT_TRUE(Window.Calls.empty());
  // Its own bounds, with the frame, are stored.
  EXPECT_EQ(Placement.ToStore(false, false, Window.Client), (TBounds{100, 80, 643, 580}));
}

// Bounds stored in part: the stored width now, the rest from where the desktop placed and
// framed the window, once it is exposed.
TEST(FramedPlacement, PartialBoundsCompletedWhenExposed) {
  TFakeFramedWindow Window;
  TFramedPlacement Placement(Window);
  Placement.Apply(PlanFor(Stored(std::nullopt, std::nullopt, 500, std::nullopt), Window));
  EXPECT_EQ(Window.Calls, (TCalls{"resize 500 546"}));
  EXPECT_TRUE(Placement.Pending());
  Window.FrameIt(Frame);
  Placement.Settle(); // framed but not yet exposed
  EXPECT_EQ(Window.Calls.size(), 1u);
  Window.IsExposed = true;
  Placement.Settle();
  EXPECT_FALSE(Placement.Pending());
  EXPECT_EQ(Window.Calls, (TCalls{"resize 500 546", "resize 492 546", "move 100 80"}));
  EXPECT_EQ(Placement.ToStore(false, false, Window.Client), (TBounds{100, 80, 500, 580}));
}

// The bounds stored at close, after the stored ones {30, 40, 500, 400} were applied to a framed
// window: the very restored bounds while the client is as they left it.
struct TToStoreRow {
  std::string Name;
  TBounds Client; // the client bounds at close
  bool Maximized, Minimized;
  TBounds NormalClient;
  TBounds Expected;
};

class FramedToStoreTest : public testing::TestWithParam<TToStoreRow> {};

TEST_P(FramedToStoreTest, OuterBounds) {
  const TToStoreRow& Row = GetParam();
  TFakeFramedWindow Window;
  Window.FrameIt(Frame);
  TFramedPlacement Placement(Window);
  Placement.Apply(PlanFor(Stored(40, 30, 500, 400), Window));
  Window.Client = Row.Client;
  EXPECT_EQ(Placement.ToStore(Row.Maximized, Row.Minimized, Row.NormalClient), Row.Expected);
}

// The client bounds the stored ones came to.
const TBounds Restored = Client;

INSTANTIATE_TEST_SUITE_P(
    States, FramedToStoreTest,
    testing::Values(TToStoreRow{"UnchangedStoresTheRestoredBounds",
                                Restored,
                                false,
                                false,
                                Restored,
                                {30, 40, 500, 400}},
                    TToStoreRow{
                        "MovedStoresWhereItIs", Moved, false, false, Moved, {196, 270, 500, 400}},
                    TToStoreRow{"ResizedStoresItsSize",
                                {34, 70, 600, 366},
                                false,
                                false,
                                {34, 70, 600, 366},
                                {30, 40, 608, 400}},
                    TToStoreRow{"MaximizedStoresTheMaximizedBounds",
                                {4, 30, 1912, 1006},
                                true,
                                false,
                                Restored,
                                {0, 0, 1920, 1040}},
                    TToStoreRow{"MinimizedUnchangedStoresTheRestoredBounds",
                                {0, 0, 0, 0},
                                false,
                                true,
                                Restored,
                                {30, 40, 500, 400}},
                    TToStoreRow{"MinimizedAfterAMoveStoresItsNormalBounds",
                                {0, 0, 0, 0},
                                false,
                                true,
                                Moved,
                                {196, 270, 500, 400}}),
    testsupport::RowName<TToStoreRow>);

// Hidden as it closes, a window loses its frame: the last frame seen still counts.
TEST(FramedPlacement, LastFrameSeenCountsOnceUnframed) {
  TFakeFramedWindow Window;
  Window.FrameIt(Frame);
  TFramedPlacement Placement(Window);
  Placement.SeeFrame();
  Window.Client = Moved;
  Window.Frame = {};
  EXPECT_EQ(Placement.KnownFrame(), Frame);
  EXPECT_EQ(Placement.ToStore(false, false, Window.Client), (TBounds{196, 270, 500, 400}));
}

// The bounds taken as the window closed are stored, whatever it does after; shown again, they
// are taken anew.
TEST(FramedPlacement, ClosingTakesTheBoundsReshownForgetsThem) {
  TFakeFramedWindow Window;
  Window.FrameIt(Frame);
  TFramedPlacement Placement(Window);
  Placement.Apply(PlanFor(Stored(40, 30, 500, 400), Window));
  Placement.Closing({1, 2, 3, 4});
  Window.Frame = {};
  Window.Client = {0, 0, 0, 0};
  EXPECT_EQ(Placement.ToStore(false, false, Window.Client), (TBounds{1, 2, 3, 4}));
  Placement.Reshown();
  Window.FrameIt(Frame);
  Window.Client = Moved;
  EXPECT_EQ(Placement.ToStore(false, false, Window.Client), (TBounds{196, 270, 500, 400}));
}

} // namespace
