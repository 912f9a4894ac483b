// The window's decisions without a window: which stored settings apply and how the window is
// fitted when shown, which bounds are stored and when the file is saved at close, and which
// file Select Input and Convert take, with the texts that refuse one.

#include "uInput.h"
#include "uPlacement.h"

#include "Conversion.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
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
  // The bottom 40 pixels belong to the desktop but not to the work area. Windows are fitted to the
  // work area, so the expected bounds below end at 1040 and not at 1080.
  S.PrimaryWorkArea = {0, 0, 1920, 1040};
  S.DesktopRect = {0, 0, 1920, 1080};
  return S;
}

// With a monitor count of zero there is nothing to fit a window to, and the plan is expected to
// use stored bounds as they are, even 5000 x 4000.
TScreenInfo NoScreen() {
  TScreenInfo S;
  S.MonitorCount = 0;
  return S;
}

// Gives Left, Top, Width, Height in that order, or "-" when there is no value, so that missing
// bounds cannot be mistaken for zeros in a comparison.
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
  // Also serves as the test's name through the generator at the instantiation, so it must be
  // unique in the table and hold only letters, digits and underscores.
  std::string Name;
  TStoredFormSettings Stored;
  // The bounds the window has before any setting is applied; they decide the plan when no usable
  // bound is stored.
  TBounds Outer;
  TScreenInfo Screens;
  bool Minimized;
  // What the plan says, as text: "partial W H" or "move M resize R", then the name taken.
  std::string Expected;
};

// GoogleTest prints a parameter with this operator when a case fails; without it the message would
// fall back to a dump of the object's bytes.
std::ostream& operator<<(std::ostream& Out, const ShowCase& C) {
  return Out << C.Name;
}

// Flattens a plan to one line so that a case can state its whole result as a string. A partial
// plan shows only its width and height: whatever its Move and Resize hold is not compared. An
// empty name still prints " name " with its closing space, which sets it apart from no name at
// all.
std::string Describe(const TShowPlan& P) {
  std::string S = P.Partial ? "partial " + Text(P.OuterWidth) + " " + Text(P.OuterHeight)
                            : "move " + Text(P.Move) + " resize " + Text(P.Resize);
  if (P.InputName)
    S += " name " + *P.InputName;
  if (P.Unminimize)
    S += " unminimize";
  return S;
}

// Takes Top before Left, the order of the settings record, while TBounds and the expected texts
// have Left first. Stored(40, 30, 500, 400) is therefore expected as "30,40,500,400".
TStoredFormSettings Stored(std::optional<int> Top, std::optional<int> Left,
                           std::optional<int> Width, std::optional<int> Height,
                           std::optional<std::string> LastFN = std::nullopt) {
  return {Top, Left, Width, Height, std::move(LastFN)};
}

// Lies wholly inside the work area (100 + 651 = 751, 80 + 585 = 665), so with nothing stored the
// plan neither moves nor resizes it.
const TBounds Own{100, 80, 651, 585}; // where the desktop puts a window without settings

// A full set of four gives the same fitted rectangle for move and resize. Fitting cuts the size
// first and then pulls the place in: Left 1700 with Width 500 would end at 2200, so Left becomes
// 1920 - 500 = 1420. A set with some bounds missing is partial, and a width or height below 1
// counts as missing. With none left, the window's own bounds are fitted: Left 1800 with Width 651
// moves to 1269, while a width of 2500 is only resized to 1920.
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
  // Differs from each name stored in the table, so a stored name has to show up in the plan; the
  // case of equal names has its own test below.
  Facts.BoxName = "box.hcn";
  Facts.Outer = GetParam().Outer;
  Facts.Screens = GetParam().Screens;
  Facts.Minimized = GetParam().Minimized;
  EXPECT_EQ(Describe(PlanFormShow(Facts)), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowPlanTest, testing::ValuesIn(ShowCases()),
                         [](const testing::TestParamInfo<ShowCase>& Info) {
                           // GoogleTest would number the cases otherwise; with this a failure
                           // shows the name from the table.
                           return Info.param.Name;
                         });

TEST(ShowPlan, NameTheBoxHoldsAlreadyLeftAlone) {
  TShowFacts Facts;
  // The same name on both sides means there is nothing to put into the box, so the plan must carry
  // no name. Screens keep their defaults because only the name is checked here.
  Facts.Stored.LastFN = "box.hcn";
  Facts.BoxName = "box.hcn";
  Facts.Outer = Own;
  EXPECT_FALSE(PlanFormShow(Facts).InputName);
}

// The missing bounds of a partial set are completed from where the desktop placed the window.
struct PartialCase {
  std::string Name;
  // Left comes first here, unlike in the stored settings: {5000, 20, ...} is Left 5000 and Top 20.
  TStoredBounds Bounds;
  // Supplies the bounds that are not stored. In WidthOnly the placed width is 510, yet the stored
  // 500 wins, and the other three come from here.
  TBounds Placed;
  TBounds Expected;
};

std::ostream& operator<<(std::ostream& Out, const PartialCase& C) {
  return Out << C.Name;
}

class CompletePartialTest : public testing::TestWithParam<PartialCase> {};

TEST_P(CompletePartialTest, MissingOnesFromThePlacedWindow) {
  // Completing comes before fitting, since the place can only be pulled in once the size is known:
  // a stored Left of 5000 takes the placed width of 651 and becomes 1920 - 651 = 1269, and a Top
  // of 2000 with height 585 becomes 1040 - 585 = 455.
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

// Fills the state at close for one case. The three optional bounds default to none, which
// describes a window that was not restored from settings and had no bounds taken when it closed.
TCloseFacts Facts(TBounds Client, TBounds Normal, bool Maximized, bool Minimized,
                  std::optional<TBounds> Restored = std::nullopt,
                  std::optional<TBounds> RestoredClient = std::nullopt,
                  std::optional<TBounds> Closed = std::nullopt) {
  TCloseFacts F;
  F.Client = Client;
  F.NormalClient = Normal;
  F.Maximized = Maximized;
  F.Minimized = Minimized;
  // The frame adds 4 pixels at the left, right and bottom and 30 at the top. A client area of
  // {200, 300, 492, 366} thus has the outer bounds {196, 270, 500, 400}.
  F.Frame = {4, 30, 4, 4};
  F.Restored = Restored;
  // The client area as it was right after the restore. While the current one still equals it, the
  // restored bounds are stored again instead of being worked out from the frame.
  F.RestoredClient = RestoredClient;
  F.ClosedBounds = Closed;
  return F;
}

class BoundsToStoreTest : public testing::TestWithParam<StoreCase> {};

TEST_P(BoundsToStoreTest, StoresOuterBounds) {
  // The cases fix an order of precedence: bounds taken at close win over everything, even over a
  // maximized state. A minimized window is judged by its normal client area, also when it was
  // maximized before, and otherwise the current client area counts.
  EXPECT_EQ(Text(BoundsToStore(GetParam().Facts)), Text(GetParam().Expected));
}

// With the frame this comes to {30, 40, 500, 400}. The restored bounds in the table have height
// 401 on purpose, so the result shows whether they were used or worked out anew.
const TBounds Client{34, 70, 492, 366};
// A client area of the same size at another place, so it no longer matches the restored one and
// the outer bounds must come from the frame.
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
  // No value means that the file does not exist before the save, as on a first run; an empty
  // string would create an empty file.
  std::optional<std::string> Before;
  TFormSettings Values;
  // What SaveFormSettings must return: true when it wrote the file, false when the values in it
  // were already the same.
  bool Saves;
  std::optional<std::string> After; // the file as it was, when empty
};

std::ostream& operator<<(std::ostream& Out, const SaveCase& C) {
  return Out << C.Name;
}

class SaveSettingsTest : public testing::TestWithParam<SaveCase> {};

// Returns the file's whole content unparsed, so the comparison also covers spelling, order and
// line ends.
std::string ReadText(const std::string& Path) {
  const std::vector<unsigned char> Bytes = testsupport::readFile(Path);
  return {Bytes.begin(), Bytes.end()};
}

TEST_P(SaveSettingsTest, SavesOnlyWhatChanged) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  // The file is created only when the case has earlier content, so that a first run really starts
  // without one.
  if (GetParam().Before)
    testsupport::writeFile(Path, *GetParam().Before);
  EXPECT_EQ(SaveFormSettings(Path, GetParam().Values), GetParam().Saves);
  // Without an expected text the file must still equal its earlier content byte for byte. That
  // catches a save which returns false but has respelled the values.
  EXPECT_EQ(ReadText(Path), GetParam().After.value_or(GetParam().Before.value_or("")));
}

// Reads as 40, 30, 500 and 400: $28 and 0x190 are hexadecimal, and the plus sign and the quotes do
// not change the number. Equal values leave this spelling alone, while a single changed value gets
// all the bounds written in plain decimal.
const std::string Spelled = "[FORM]\nTop=$28\nLeft=+30\nWidth=\"500\"\nHeight=0x190\n"
                            "[OPTIONS]\nLastFN=/a.hcn\n";

// In the last case the file has no LastFN and the name to save is empty. These count as different,
// so the file is saved and gains an empty LastFN entry.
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
  // Written as it is, this name would add a second [FORM] section with a Top of its own. The
  // settings go in the order Top, Left, Width, Height, name.
  EXPECT_THROW(SaveFormSettings(Path, {1, 2, 3, 4, "/a\n[FORM]\nTop=666"}), EIniFileError);
  // The exception must not undo the bounds, and neither an [OPTIONS] section nor any part of the
  // name may reach the file.
  EXPECT_EQ(ReadText(Path), "[FORM]\nTop=1\nLeft=2\nWidth=3\nHeight=4\n");
}
#endif

// ---------------------------------------------------------------------------------------------
// The name in the box: its bytes while it shows them unchanged.

struct NameCase {
  std::string Name;
  std::string Bytes, Shown; // what went into the box and how it showed them
  std::string Text;         // what the box shows now
  // No value means that the text in the box names no file, which differs from the empty name of an
  // empty box.
  std::optional<std::string> Expected;
};

std::ostream& operator<<(std::ostream& Out, const NameCase& C) {
  return Out << C.Name;
}

class InputNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(InputNameTest, BytesWhileUnchanged) {
  TInputName Input;
  // Set records the bytes together with the text that the box made of them. Name then compares the
  // current text with that record, so it has to be called after Set.
  Input.Set(GetParam().Bytes, GetParam().Shown);
  EXPECT_EQ(Input.Name(GetParam().Text), GetParam().Expected);
}

// The byte FF is not valid UTF-8 and shows as the replacement character U+FFFD. Other invalid
// bytes would show the same way, so the text alone cannot lead back to the name.
const std::string Lossy = "/d/\xEF\xBF\xBD.hcn"; // how the box shows "/d/\xFF.hcn"

// Unchanged text gives back the recorded bytes. Changed text is taken as the name itself, unless
// it holds the replacement character: then it names no file, even if that character was typed into
// an empty box.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputNameTest,
    testing::Values(
        NameCase{"Utf8NameAsShown", "/d/a.hcn", "/d/a.hcn", "/d/a.hcn", "/d/a.hcn"},
        NameCase{"NotUtf8UnchangedGivesBytes", "/d/\xFF.hcn", Lossy, Lossy, "/d/\xFF.hcn"},
        NameCase{"NotUtf8EditedNamesNoFile", "/d/\xFF.hcn", Lossy, Lossy + "x", std::nullopt},
        NameCase{"TypedOverGivesText", "/d/\xFF.hcn", Lossy, "/e/b.hcn", "/e/b.hcn"},
        NameCase{"TypedReplacementCharacterNamesNoFile", "", "", "\xEF\xBF\xBD", std::nullopt},
        NameCase{"EmptyBox", "/d/a.hcn", "/d/a.hcn", "", ""}),
    [](const testing::TestParamInfo<NameCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Select Input and Convert: which file, which texts.

struct ChoiceCase {
  std::string Name;
  // Makes the choice; "<dir>" in a path stands for a folder that exists.
  std::function<TInputChoice(const std::string& Dir)> Choose;
  std::string Expected; // "select PATH" or "refuse TEXT", then "box TEXT" when the box shows one
};

std::ostream& operator<<(std::ostream& Out, const ChoiceCase& C) {
  return Out << C.Name;
}

// Prefers the selected path; the refusal is shown only when nothing was selected. Box text is
// added when it is set, so a case that does not expect a change to the box fails if there is one.
std::string Describe(const TInputChoice& C) {
  std::string S = C.Select ? "select " + *C.Select : "refuse " + C.Refusal;
  if (C.BoxText)
    S += " box " + *C.BoxText;
  return S;
}

// Display is the address as the user sees it and is quoted in refusals, while Path is what gets
// selected. Keeping them apart lets the cases tell which one was used.
TDroppedUrl Url(bool IsLocalFile, std::string Host, std::string Display, std::string Path) {
  return {IsLocalFile, std::move(Host), std::move(Display), std::move(Path)};
}

// The one file a name given from outside the dialog comes to, as a choice.
TInputChoice OneFile(const std::vector<TBatchFile>& Files) {
  TInputChoice C;
  // A count other than one becomes a refusal text that no case expects, so the test fails and its
  // message shows the count. This also keeps front() from being called on an empty list.
  if (Files.size() != 1)
    C.Refusal = std::to_string(Files.size()) + " files";
  else if (Files.front().Refusal.empty())
    C.Select = Files.front().Path;
  else
    C.Refusal = Files.front().Refusal;
  return C;
}
TInputChoice GivenOne(const std::string& Path) {
  return OneFile(GivenFiles({Path}));
}
TInputChoice DroppedOne(const TDroppedUrl& Dropped) {
  return OneFile(DroppedFiles({Dropped}));
}

class InputChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(InputChoiceTest, SelectsOrRefuses) {
  TempDir Dir;
  std::string Expected = GetParam().Expected;
  // Puts the real folder in for each marker; 5 is the length of "<dir>". The search starts again
  // from the beginning each time, so the loop ends only because the folder's path does not contain
  // the marker itself.
  for (std::size_t At; (At = Expected.find("<dir>")) != std::string::npos;)
    Expected.replace(At, 5, testsupport::U8Text(Dir.path()));
  EXPECT_EQ(Describe(GetParam().Choose(testsupport::U8Text(Dir.path()))), Expected);
}

// A given file need not exist to be selected, so the choice leaves that to whoever opens it. The
// temporary folder is empty, which is why giving or dropping the folder itself is refused for
// holding no HCN file.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputChoiceTest,
    testing::Values(
        ChoiceCase{"ChosenName", [](const std::string&) { return ChosenInput("/d/a.hcn"); },
                   "select /d/a.hcn"},
        ChoiceCase{"ChosenNameLostItsBytes", [](const std::string&) { return ChosenInput(Lossy); },
                   "refuse Cannot open '" + Lossy +
                       "': its name is not valid UTF-8 and the box cannot hold it exactly; drop "
                       "the file on the window! box " +
                       Lossy},
        ChoiceCase{"GivenFileThatIsMissing",
                   [](const std::string& D) { return GivenOne(D + "/none.hcn"); },
                   "select <dir>/none.hcn"},
        ChoiceCase{"GivenNameNotUtf8KeptAsBytes",
                   [](const std::string& D) { return GivenOne(D + "/\xFF.hcn"); },
                   "select <dir>/\xFF.hcn"},
        ChoiceCase{"GivenFolderWithoutLogsRefused",
                   [](const std::string& D) { return GivenOne(D); },
                   "refuse Cannot open '<dir>': the folder holds no HCN file!"},
        ChoiceCase{"DroppedLocalFile",
                   [](const std::string&) {
                     return DroppedOne(Url(true, "", "file:///d/a.hcn", "/d/a.hcn"));
                   },
                   "select /d/a.hcn"},
        ChoiceCase{"DroppedLocalhostFile",
                   [](const std::string&) {
                     // The host name "localhost" counts as this machine just like an empty one.
                     return DroppedOne(
                         Url(true, "localhost", "file://localhost/d/a.hcn", "/d/a.hcn"));
                   },
                   "select /d/a.hcn"},
        ChoiceCase{"DroppedOtherHostRefused",
                   [](const std::string&) {
                     // Flagged as a local file, but the host is another machine. Going by the flag
                     // or the path alone would open /d/a.hcn on this machine, a different file.
                     return DroppedOne(Url(true, "server", "file://server/d/a.hcn", "/d/a.hcn"));
                   },
                   "refuse Cannot open 'file://server/d/a.hcn': only local files can be opened!"},
        ChoiceCase{"DroppedWebAddressRefused",
                   [](const std::string&) {
                     return DroppedOne(
                         Url(false, "example.org", "http://example.org/a.hcn", "/a.hcn"));
                   },
                   "refuse Cannot open 'http://example.org/a.hcn': only local files can be "
                   "opened!"},
        ChoiceCase{"DroppedFolderWithoutLogsRefused",
                   [](const std::string& D) { return DroppedOne(Url(true, "", "file://" + D, D)); },
                   "refuse Cannot open '<dir>': the folder holds no HCN file!"}),
    [](const testing::TestParamInfo<ChoiceCase>& Info) { return Info.param.Name; });

TEST(ChooserStart, FolderAndNameOfTheBox) {
  const TChooserStart S = ChooserStartFor("/data/logs/base 1.hcn");
  // The folder keeps its closing separator, and the space in the name needs no quoting.
  EXPECT_EQ(S.Folder, "/data/logs/");
  EXPECT_EQ(S.Name, "base 1.hcn");
}

// A folder too long for the dialog gives way to the nearest folder above it that fits, counted
// in UTF-16 units (an emoji takes two), or to none.
TEST(ChooserStart, FolderPastTheLimitGivesWayToOneAboveIt) {
  // The platform's own separator, so that the same unit counts hold on Windows too.
  const char D = PathDelim;
  const std::string Top = std::string(1, D) + "data" + D;             // 6 units
  const std::string Mid = Top + std::string(10, 'm') + D;             // 17
  // In UTF-8 bytes this folder would be 24 long (17 + 4 + 2 + 1). The limit of 21 in the table
  // therefore passes only if UTF-16 units are counted.
  const std::string Deep = Mid + "\xF0\x9F\x9B\xB0" + "\xC3\xA9" + D; // 21: 2 + 1 + 1 more
  const std::string Box = Deep + "base.hcn";
  // The limits sit on both sides of each folder's length: 21 still takes the deepest one and 20
  // falls back to the next, likewise 17 and 16, then 6 and 5. The closing separator counts, so the
  // root needs one unit, and a limit of 0 leaves no folder.
  for (const auto& [Limit, Folder] :
       std::vector<std::pair<std::size_t, std::string>>{{NoFolderLimit, Deep},
                                                        {21, Deep},
                                                        {20, Mid},
                                                        {17, Mid},
                                                        {16, Top},
                                                        {6, Top},
                                                        {5, std::string(1, D)},
                                                        {0, ""}}) {
    const TChooserStart S = ChooserStartFor(Box, Limit);
    EXPECT_EQ(S.Folder, Folder) << Limit;
    // Shortening the folder must not touch the file name, even when no folder is left.
    EXPECT_EQ(S.Name, "base.hcn") << Limit;
  }
}

TEST(ChooserStart, WindowsDialogTakesAFolderOf248) {
  // 1 + 246 + 1 = 248 units with both separators, which must still fit.
  const std::string Folder = std::string(1, PathDelim) + std::string(246, 'f') + PathDelim;
  EXPECT_EQ(ChooserStartFor(Folder + "a.hcn", WindowsDialogFolderLimit).Folder, Folder);
  // 41 units more make 289, past the limit, so the start falls back to the folder of 248 above it.
  const std::string Longer = Folder + std::string(40, 'g') + PathDelim;
  EXPECT_EQ(ChooserStartFor(Longer + "a.hcn", WindowsDialogFolderLimit).Folder, Folder);
}

TEST(ConvertPlan, NameConvertedBesideItself) {
  // The first argument is the name as bytes, the second the text in the box. Source and Dest must
  // come from the bytes, since the shown text would name a different file.
  const TConvertPlan P = PlanConvert(std::string("/d/\xFF.hcn"), Lossy);
  EXPECT_EQ(P.Refusal, "");
  EXPECT_EQ(P.Source, "/d/\xFF.hcn");
  EXPECT_EQ(P.Dest, CaptureFileName("/d/\xFF.hcn"));
}

TEST(ConvertPlan, NameWithoutBytesRefused) {
  // No value is what the input name gives for an edited text that still holds the replacement
  // character. The refusal can then quote only the box text, and Source stays empty so that there
  // is nothing to convert.
  const TConvertPlan P = PlanConvert(std::nullopt, Lossy + "x");
  EXPECT_EQ(P.Refusal, "XCopyFile: ERROR! Cannot open '" + Lossy +
                           "x': its name is not valid UTF-8 and the box cannot hold it exactly; "
                           "drop the file on the window");
  EXPECT_EQ(P.Source, "");
}

} // namespace
