// The window's layout without a window: the controls' rectangles at any client size and DPI,
// the batch list's share of the header view, the status line's measures and how its text is
// shortened, its tooltip and Copy, and which controls Return presses.

#include "uLayout.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// ---------------------------------------------------------------------------------------------
// Layout

struct TLayoutRow {
  // The row names within one suite must differ, as googletest refuses duplicate parameter names.
  std::string Name;
  // The client size is in pixels at the row's own DPI, not in design units: 953 x 819 at 144 DPI
  // is the design's 635 x 546 times 1.5, with the half pixel rounded up.
  int Width, Height, Dpi;
  TControl Control;
  // Left, top, width and height, in that order. The status bar's {0, 607, 735, 19} therefore ends
  // at 607 + 19 = 626, the bottom of that row's client area.
  TBounds Expected;
};

// Measures of a font that fits the design.
TLayoutMeasures DesignFit(int Dpi) {
  // Only the DPI and the description's height are set; the other measures keep the defaults of
  // TLayoutMeasures. The height ignores the width it is asked for, and the lambda holds the DPI by
  // value because it outlives this call.
  TLayoutMeasures M;
  M.Dpi = Dpi;
  M.Label2Height = [Dpi](int) { return ScaleToDpi(28, Dpi); };
  return M;
}

class LayoutTest : public testing::TestWithParam<TLayoutRow> {};

// The grown rows are 100 pixels wider and 80 taller than the design. A control anchored right and
// bottom moves by both, so Convert goes from 543, 500 to 643, 580; one anchored to both sides
// widens instead, as the header view does from 553 to 653.
TEST_P(LayoutTest, ControlAtItsRectangle) {
  const TLayoutRow& Row = GetParam();
  EXPECT_EQ(LayoutOf(FormLayout(Row.Width, Row.Height, DesignFit(Row.Dpi)), Row.Control),
            Row.Expected);
}

// At the design's size every control stands where the design table puts it.
TEST(Layout, DesignSizeIsTheDesignTable) {
  // Uses the design's own constants and table, so a change to the table needs no change here,
  // while the rows of LayoutTest hold literal numbers and would have to follow it.
  const TFormLayout Layout = FormLayout(DesignClientWidth, DesignClientHeight, DesignFit(96));
  for (const TDesignControl& Design : DesignControls) {
    SCOPED_TRACE(static_cast<int>(Design.Control));
    EXPECT_EQ(LayoutOf(Layout, Design.Control), Design.Bounds);
  }
}

// A larger window: each control keeps its distances to the edges it is anchored to.
INSTANTIATE_TEST_SUITE_P(
    Design, LayoutTest,
    testing::Values(
        TLayoutRow{"GrownLabel1Stays", 735, 626, 96, TControl::Label1, {16, 12, 42, 13}},
        TLayoutRow{"GrownFileNameWidens", 735, 626, 96, TControl::FileName, {75, 8, 564, 21}},
        TLayoutRow{"GrownOpenMovesRight", 735, 626, 96, TControl::Open, {643, 6, 90, 25}},
        TLayoutRow{"GrownHeaderBothWays", 735, 626, 96, TControl::Header, {80, 35, 653, 542}},
        TLayoutRow{
            "GrownLabel2WidensMovesDown", 735, 626, 96, TControl::Label2, {80, 578, 523, 28}},
        TLayoutRow{
            "GrownConvertMovesRightAndDown", 735, 626, 96, TControl::Convert, {643, 580, 90, 25}},
        TLayoutRow{"GrownStatusBarFullWidthAtBottom",
                   735,
                   626,
                   96,
                   TControl::StatusBar,
                   {0, 607, 735, 19}},
        TLayoutRow{"At144DpiStatusBarEndsAtTheClientsBottom",
                   953,
                   819,
                   144,
                   TControl::StatusBar,
                   {0, 790, 953, 29}},
        TLayoutRow{"At144DpiConvertKeepsItsDistances",
                   953,
                   819,
                   144,
                   TControl::Convert,
                   {815, 749, 135, 38}}),
    RowName<TLayoutRow>);

// The status line is 4 pixels taller than the design's 19, which lifts Convert from 500 to 496.
// The description is 14 taller than 28 and grows upwards from its bottom edge at 522, so it starts
// at 480. The header view pays for both: 462 - 4 - 14 = 444.
TEST(Layout, TallerTextsTakeTheirRoomFromTheHeaderView) {
  TLayoutMeasures M = DesignFit(96);
  M.Label1Width = 50;
  M.Label1Height = 15;
  M.StatusHeight = 23;
  M.Label2Height = [](int) { return 42; };
  const TFormLayout L = FormLayout(635, 546, M);
  EXPECT_EQ(LayoutOf(L, TControl::Label1), (TBounds{16, 12, 50, 15}));
  EXPECT_EQ(LayoutOf(L, TControl::StatusBar), (TBounds{0, 523, 635, 23}));
  EXPECT_EQ(LayoutOf(L, TControl::Convert), (TBounds{543, 496, 90, 25}));
  EXPECT_EQ(LayoutOf(L, TControl::Label2), (TBounds{80, 480, 423, 42}));
  EXPECT_EQ(LayoutOf(L, TControl::Header), (TBounds{80, 35, 553, 444}));
}

// A rectangle without width or height covers no pixel, so it overlaps nothing, even when its
// corner lies inside another control. Controls squeezed to nothing in a small window need this.
bool Overlap(const TBounds& A, const TBounds& B) {
  if (A.Width <= 0 || A.Height <= 0 || B.Width <= 0 || B.Height <= 0)
    return false;
  // Right and bottom edges are exclusive, so rectangles that only touch do not overlap. One that
  // ends at 479 and one that starts at 479 share no row of pixels.
  return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Top + B.Height &&
         B.Top < A.Top + A.Height;
}

// Every client size from 200 x 150 up to the design's, at a DPI, with or without a batch, in a
// font that fits the design (the description's text in two lines at the design's width) or a
// wider one (three lines there).
struct TSweepRow {
  std::string Name;
  int Dpi;
  // With a batch the header view's area is split once more, by QueueLayout, and both parts are
  // checked in place of the whole.
  bool Queued;
  // Divided by the description's design width of 423 and rounded up, 800 gives two lines and 1100
  // gives three.
  int TextWidth; // the description's text in one line, at 96 DPI
};

class SmallWindowTest : public testing::TestWithParam<TSweepRow> {};

// Walks from the design's size down to the smallest window and checks three things at each step:
// how the height is shared out, that the rectangles stay inside and apart, and that the header
// view never grows as the window shrinks. The ASSERT macros end the row at its first failure, so
// one fault does not repeat for thousands of sizes.
TEST_P(SmallWindowTest, HeaderViewGivesWayLastAndNothingOverlaps) {
  const TSweepRow& Row = GetParam();
  TLayoutMeasures M = DesignFit(Row.Dpi);
  const int Line = ScaleToDpi(14, Row.Dpi);
  // Stands in for word wrapping: the text's width divided by the room, rounded up, times the line
  // height. At 96 DPI a text of 800 in 423 pixels takes (800 + 422) / 423 = 2 lines, or 28 pixels.
  // The lower bound of 1 keeps a width of zero from dividing by zero.
  M.Label2Height = [&Row, Line](int Width) {
    return Line * ((ScaleToDpi(Row.TextWidth, Row.Dpi) + Width - 1) / std::max(1, Width));
  };
  // Taller than the design's 19, so the sweep also covers a status line that takes room from the
  // controls above it.
  M.StatusHeight = ScaleToDpi(22, Row.Dpi);
  M.HeaderLineHeight = ScaleToDpi(19, Row.Dpi);
  M.HeaderLinePitch = ScaleToDpi(13, Row.Dpi);
  M.HeaderLines = 5;
  M.QueueLineHeight = ScaleToDpi(40, Row.Dpi);
  M.Queued = Row.Queued;
  // The description may be as tall as the design has it, or as tall as its text needs at the
  // design's width, whichever is more: 28 for the text of 800 at 96 DPI, 42 for the one of 1100. A
  // narrower window wraps the text into more lines but must not raise this limit.
  const int DescriptionLimit =
      std::max(ScaleToDpi(28, Row.Dpi), M.Label2Height(ScaleToDpi(423, Row.Dpi)));
  // The header view's height before the description takes any: below its least height the
  // window is smaller than the design allows, and the view only shrinks with it.
  const int Top = ScaleToDpi(35, Row.Dpi), Below = ScaleToDpi(49, Row.Dpi);
  // The 49 pixels below the header view already count a status line of 19, so only the excess is
  // taken off later: 22 - 19 = 3 at 96 DPI.
  const int StatusGrowth = M.StatusHeight - ScaleToDpi(19, Row.Dpi);
  // A button is cut by the window's edge once the window is narrower than the description's
  // left edge and the button together.
  const int ButtonsFit = ScaleToDpi(80, Row.Dpi) + ScaleToDpi(90, Row.Dpi) + ScaleToDpi(2, Row.Dpi);
  // Both sides shrink by 3 pixels at a time, which at 96 DPI makes 146 widths by 133 heights. The
  // two loops must start and step alike on every pass, because the comparison with the row above
  // relies on equal positions meaning equal widths.
  const int Step = 3;
  std::vector<int> HeaderAbove; // the header view's height a row above, by width
  for (int H = ScaleToDpi(546, Row.Dpi); H >= 150; H -= Step) {
    std::vector<int> HeaderHere;
    for (int W = ScaleToDpi(635, Row.Dpi); W >= 200; W -= Step) {
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
      const TFormLayout L = FormLayout(W, H, M);
      // A copy of the form's rectangles, so that with a batch the header view's entry can be
      // replaced and the list added before the pairs are compared.
      std::vector<TBounds> Shown(L.begin(), L.end());
      // Stays the whole area even with a batch. The checks of its height and of its shrinking are
      // about this area, not about the part the header text gets.
      TBounds Header = LayoutOf(L, TControl::Header);
      // Without a batch there is no list to show, so both flags ask the same thing: whether one
      // line of the header view fits.
      bool BothLines = Header.Height >= M.HeaderLineHeight;
      bool ALine = BothLines;
      if (Row.Queued) {
        const TQueueLayout Split = QueueLayout(Header, M);
        // The control's number is its position in the layout. The whole area has to go, since it
        // would overlap the list that lies inside it.
        Shown[static_cast<std::size_t>(TControl::Header)] = Split.Header;
        // The list comes after the form's own controls, so in a failure message it is the control
        // with the highest number.
        Shown.push_back(Split.Queue);
        const bool HeaderLine = Split.Header.Height >= M.HeaderLineHeight;
        const bool ListLine = Split.Queue.Height >= M.QueueLineHeight;
        BothLines = HeaderLine && ListLine;
        ALine = HeaderLine || ListLine;
      }
      ASSERT_LE(LayoutOf(L, TControl::Label2).Height, DescriptionLimit);
      // What is left for the header view if the description takes nothing: at 96 DPI and the
      // design's height, 546 - 35 - 49 - 3 = 459.
      const int Whole = H - Top - Below - StatusGrowth;
      // From the least height on, the description may take only what leaves a line of the header
      // view, and with a batch a line of the list as well.
      if (Whole >= HeaderLeastHeight(M)) {
        ASSERT_TRUE(BothLines);
      } else {
        // Below the least height the description may take nothing, so the view has exactly what is
        // left, and never less than zero. At 144 DPI and a height of 150 that is 150 - 53 - 74 - 4
        // = 19.
        ASSERT_EQ(Header.Height, std::max(0, Whole));
        // Where a line of either fits, one of them keeps it.
        if (Whole >= std::min(M.HeaderLineHeight, M.QueueLineHeight)) {
          // With 19 pixels left at 144 DPI, neither the header's line of 29 nor the list's of 60
          // fits, and nothing is asked. From 29 on, one of the two must show a line.
          ASSERT_TRUE(ALine);
        }
      }
      for (std::size_t I = 0; I < Shown.size(); ++I) {
        ASSERT_GE(Shown[I].Left, 0) << "control " << I;
        // The allowance for the buttons matters only at higher DPI. At 96 DPI it is 172, below the
        // narrowest width of 200; at 144 DPI it is 120 + 135 + 3 = 258, so windows narrower than
        // that may cut a button.
        ASSERT_LE(Shown[I].Right(), std::max(W, ButtonsFit)) << "control " << I;
        ASSERT_LE(Shown[I].Bottom(), H) << "control " << I;
        for (std::size_t J = I + 1; J < Shown.size(); ++J)
          ASSERT_FALSE(Overlap(Shown[I], Shown[J])) << "controls " << I << " and " << J;
      }
      // Shrinking either way never gives the header view back what it lost.
      HeaderHere.push_back(Header.Height);
      // Compares with the step before in the same row, which is the same height and 3 pixels
      // wider. The first width has nothing to compare with.
      if (HeaderHere.size() > 1) {
        ASSERT_LE(Header.Height, HeaderHere[HeaderHere.size() - 2]);
      }
      // The last position filled here is the current width, and the same position in the row above
      // is that width in a window 3 pixels taller. On the first row the list above is empty and
      // the check is passed over.
      if (HeaderAbove.size() >= HeaderHere.size()) {
        ASSERT_LE(Header.Height, HeaderAbove[HeaderHere.size() - 1]);
      }
    }
    HeaderAbove = std::move(HeaderHere);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallWindowTest,
                         testing::Values(TSweepRow{"At96Dpi", 96, false, 800},
                                         TSweepRow{"At120Dpi", 120, false, 800},
                                         TSweepRow{"At144Dpi", 144, false, 800},
                                         TSweepRow{"At96DpiBatch", 96, true, 800},
                                         TSweepRow{"At120DpiBatch", 120, true, 800},
                                         TSweepRow{"At144DpiBatch", 144, true, 800},
                                         TSweepRow{"At96DpiWideFont", 96, false, 1100},
                                         TSweepRow{"At144DpiWideFontBatch", 144, true, 1100}),
                         RowName<TSweepRow>);

// ---------------------------------------------------------------------------------------------
// The status line's shortening, with every character 6 pixels wide.

int SixEach(const std::string& S) {
  // Counts characters, not bytes: in UTF-8 the bytes after a character's first have 10 as their
  // top bits and add nothing. The ellipsis takes three bytes and measures 6 pixels.
  int N = 0;
  for (const char C : S)
    N += (static_cast<unsigned char>(C) & 0xC0) != 0x80 ? 6 : 0;
  return N;
}

struct TFitRow {
  std::string Name;
  std::string Text;
  // Pieces the shortened text must keep, rather than the exact result, which FitStatusExactTest
  // checks. An empty Contains is found in any text, so it asks for nothing.
  std::string Start, End, Contains;
};

class FitStatusTest : public testing::TestWithParam<TFitRow> {};

TEST_P(FitStatusTest, FileNamesAndOutcomeStayInView) {
  const TFitRow& Row = GetParam();
  // Room for 100 characters. The long folders below have over 220 each, so a text that names one
  // cannot fit unshortened.
  const int Room = 600;
  const std::string Shown = FitStatusText(Row.Text, SixEach, Room);
  EXPECT_LE(SixEach(Shown), Room) << Shown;
  EXPECT_TRUE(Shown.starts_with(Row.Start)) << Shown;
  EXPECT_TRUE(Shown.ends_with(Row.End)) << Shown;
  EXPECT_NE(Shown.find(Row.Contains), std::string::npos) << Shown;
  // A text that fits must come back as it is, without an ellipsis.
  if (SixEach(Row.Text) <= Room) {
    EXPECT_EQ(Shown, Row.Text);
  }
}

std::string Repeated(const std::string& S, int N) {
  std::string Out;
  for (int I = 0; I < N; ++I)
    Out += S;
  return Out;
}

const std::string Deep = "/home/surveyor/" + Repeated("a-rather-long-folder-name/", 8);
const std::string WinDeep = "C:\\Users\\surveyor\\" + Repeated("a-rather-long-folder-name\\", 8);

// SameFile looks for the end of one path and the start of the next together, so the first file
// name and the root of the second path must both survive. The Windows rows ask for the drive at
// the start and a backslash before the name.
INSTANTIATE_TEST_SUITE_P(
    Texts, FitStatusTest,
    testing::Values(
        TFitRow{"WriteError",
                "XCopyFile: ERROR! Cannot write '" + Deep + "base.cap': No space left on device",
                "XCopyFile: ERROR! Cannot write '", "/base.cap': No space left on device",
                "base.cap"},
        TFitRow{"MissingSource", "XCopyFile: ERROR! Missing source file " + Deep + "base.hcn",
                "XCopyFile: ERROR! Missing source file /", "/base.hcn", "base.hcn"},
        TFitRow{"SameFile",
                "XCopyFile: ERROR! Cannot copy '" + Deep + "base.cap' to '" + Deep +
                    "base.cap': they are the same file",
                "XCopyFile: ERROR! Cannot copy '", "/base.cap': they are the same file",
                "/base.cap' to '/"},
        TFitRow{"HeaderRefusalDoesNotExist", "File '" + Deep + "base.hcn' does not exist!",
                "File '", "/base.hcn' does not exist!", "base.hcn"},
        TFitRow{"ShortTextUnchanged", "File is too small to evaluate!",
                "File is too small to evaluate!", "File is too small to evaluate!", ""},
        TFitRow{"Completion",
                " Converted " + Deep + "base.hcn (1,000,512)  to " + Deep +
                    "base.cap (1,000,000); 0.42 seconds.",
                " Converted /", "/base.cap (1,000,000); 0.42 seconds.",
                "/base.hcn (1,000,512)  to /"},
        TFitRow{"WindowsPathsShortenedInTheirFolders",
                "XCopyFile: ERROR! Cannot create '" + WinDeep + "base.cap': Access is denied",
                "XCopyFile: ERROR! Cannot create 'C:", "\\base.cap': Access is denied", "base.cap"},
        TFitRow{"WindowsMissingSource",
                "XCopyFile: ERROR! Missing source file " + WinDeep + "base.hcn",
                "XCopyFile: ERROR! Missing source file C:", "\\base.hcn", "base.hcn"}),
    RowName<TFitRow>);

// At 120 pixels only 20 characters fit, too few for the words around the path, so the cut falls in
// the middle and leaves the beginning and the end. At 3 pixels not even the ellipsis of 6 fits,
// and the result is empty.
TEST(FitStatus, TooNarrowEvenSoKeepsBothEnds) {
  const std::string Text = "XCopyFile: ERROR! Cannot write '/a/base.cap': No space left on device";
  const std::string Shown = FitStatusText(Text, SixEach, 120);
  EXPECT_LE(SixEach(Shown), 120);
  EXPECT_TRUE(Shown.starts_with("XCopyFi")) << Shown;
  EXPECT_TRUE(Shown.ends_with("device")) << Shown;
  EXPECT_EQ(FitStatusText(Text, SixEach, 3), "");
}

// The exact shortened texts, with every character one unit wide: the folders of every path go
// first, down to the root, an ellipsis and the last separator, while each file name, the sizes,
// the words between them and the seconds stay whole; only then is the rest cut in its middle.
int OneEach(const std::string& S) {
  // With one unit to a character, the Room of a row below is simply the number of characters
  // allowed.
  return static_cast<int>(std::count_if(
      S.begin(), S.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

// The ellipsis, one character in three UTF-8 bytes. It is defined before the strings below that
// are built from it, because such constants are initialised in the order they stand.
const std::string E = "\xE2\x80\xA6";

struct TFitExactRow {
  std::string Name;
  std::string Text;
  int Room;
  std::string Expected;
};

class FitStatusExactTest : public testing::TestWithParam<TFitExactRow> {};

// The width is checked as well as the text, so an expected string that is itself too long for its
// row's room fails too.
TEST_P(FitStatusExactTest, FoldersGoFirst) {
  const TFitExactRow& Row = GetParam();
  const std::string Shown = FitStatusText(Row.Text, OneEach, Row.Room);
  EXPECT_EQ(Shown, Row.Expected);
  EXPECT_LE(OneEach(Shown), Row.Room);
}

// A surveyor's logs, in a temporary folder whose name has a dot, below folders with spaces.
const std::string Logs = "/tmp/tmp.Ab12/Survey 2026/Day 1/logs/";
// Exactly 155 characters long, the room of the first row, so that row tests the limit itself: a
// text as wide as the room is still left alone.
const std::string Completion = " Converted " + Logs + "BASE_0706.hcn (1,012,736)  to " + Logs +
                               "BASE_0706.cap (1,012,224); 0.02 seconds.";
const std::string CompletionAfter =
    "BASE_0706.hcn (1,012,736)  to /" + E + "/BASE_0706.cap (1,012,224); 0.02 seconds.";
const std::string WinLogs = "C:\\Users\\surveyor\\Survey 2026\\Day 1\\";

// Folders are kept whole, from the file name backwards, in both paths alike. With two kept in
// each, the text has 109 characters; adding "Survey 2026/" to even one would make 121, over the
// 120 allowed. One folder each gives 97 for a room of 100, and none gives 87 for 90. At 60 the
// names no longer fit either, and 30 characters, the ellipsis and 29 more remain.
INSTANTIATE_TEST_SUITE_P(
    Texts, FitStatusExactTest,
    testing::Values(
        TFitExactRow{"FitsUnchanged", Completion, 155, Completion},
        TFitExactRow{"SpacesInFoldersLastFoldersKept", Completion, 120,
                     " Converted /" + E + "/Day 1/logs/BASE_0706.hcn (1,012,736)  to /" + E +
                         "/Day 1/logs/BASE_0706.cap (1,012,224); 0.02 seconds."},
        TFitExactRow{"OneFolderKept", Completion, 100,
                     " Converted /" + E + "/logs/BASE_0706.hcn (1,012,736)  to /" + E +
                         "/logs/BASE_0706.cap (1,012,224); 0.02 seconds."},
        TFitExactRow{"AllFoldersLeftOut", Completion, 90,
                     " Converted /" + E + "/" + CompletionAfter},
        TFitExactRow{"NarrowerThanTheNamesCutInTheMiddle", Completion, 60,
                     " Converted /" + E + "/BASE_0706.hcn (1" + E +
                         "ap (1,012,224); 0.02 seconds."},
        TFitExactRow{"LongNameKeptWhole",
                     "XCopyFile: ERROR! Missing source file /data/2026/receiver-logs/"
                     "station-ROVER1-day3-continuous-1Hz.hcn",
                     80,
                     "XCopyFile: ERROR! Missing source file /" + E +
                         "/station-ROVER1-day3-continuous-1Hz.hcn"},
        TFitExactRow{"NameWithSpaces",
                     "XCopyFile: ERROR! Missing source file /home/s/Survey 2026/Day 1/BASE 0706 "
                     "rover.hcn",
                     70,
                     "XCopyFile: ERROR! Missing source file /" + E + "/Day 1/BASE 0706 rover.hcn"},
        TFitExactRow{
            "WindowsQuoted",
            "XCopyFile: ERROR! Cannot create '" + WinLogs + "BASE_0706.cap': Access is denied.", 80,
            "XCopyFile: ERROR! Cannot create 'C:\\" + E +
                "\\Day 1\\BASE_0706.cap': Access is denied."},
        TFitExactRow{"WindowsCompletionTwoDrives",
                     " Converted " + WinLogs +
                         "BASE.hcn (1,000)  to D:\\captures\\2026\\BASE.cap "
                         "(488); 0.01 seconds.",
                     75,
                     " Converted C:\\" + E + "\\BASE.hcn (1,000)  to D:\\" + E +
                         "\\BASE.cap (488); 0.01 seconds."},
        TFitExactRow{"WindowsShareKeepsItsRoot",
                     "XCopyFile: ERROR! Missing source file \\\\server\\share\\logs\\base.hcn", 50,
                     "XCopyFile: ERROR! Missing source file \\\\" + E + "\\base.hcn"},
        TFitExactRow{"TwoQuotedPathsWithSpaces",
                     "XCopyFile: ERROR! Cannot copy '" + Logs + "BASE_0706.hcn' to '" + Logs +
                         "BASE_0706.cap': they are the same file",
                     110,
                     "XCopyFile: ERROR! Cannot copy '/" + E + "/logs/BASE_0706.hcn' to '/" + E +
                         "/logs/BASE_0706.cap': they are the same file"},
        TFitExactRow{
            "RelativeNameInQuotes",
            "XCopyFile: ERROR! Cannot open 'logs/Day 1/base.hcn': No such file or "
            "directory",
            70, "XCopyFile: ERROR! Cannot open '" + E + "/base.hcn': No such file or directory"},
        TFitExactRow{"WarningKeepsTheClauseAfterThePath",
                     " Warning: '" + Logs + "BASE_0706.cap': no Trimble data; 0 packets", 58,
                     " Warning: '/" + E + "/BASE_0706.cap': no Trimble data; 0 packets"},
        TFitExactRow{"NoPathCutInTheMiddle",
                     "1,200 files: 2 converted, 0 failed, 1,198 not converted", 30,
                     "1,200 files: 2 " + E + " not converted"}),
    RowName<TFitExactRow>);

// A batch list's column: a name too long keeps its start and its end, a folder its last names.
struct TElideRow {
  std::string Name;
  // The three ways of shortening have the same signature, so a row can name the one it tests and
  // share the test body.
  std::string (*Elide)(const std::string&, const TTextWidth&, int);
  std::string Text;
  int Room;
  std::string Expected;
};

class ElideTest : public testing::TestWithParam<TElideRow> {};

TEST_P(ElideTest, FitsTheRoom) {
  const TElideRow& Row = GetParam();
  const std::string Shown = Row.Elide(Row.Text, SixEach, Row.Room);
  EXPECT_EQ(Shown, Row.Expected);
  EXPECT_LE(SixEach(Shown), Row.Room);
}

// The middle cut gives the odd character to the start: 72 pixels hold 12 characters, 6 before the
// ellipsis and 5 after. A folder heading drops whole folders: the one with "Day 187" needs 33
// characters or 198 pixels, so it fits 200 but not 197. Only when the last folder alone is too
// long is it cut inside. One literal is split after the ellipsis because the 3 that follows would
// be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, ElideTest,
    testing::Values(TElideRow{"MiddleFitsUnchanged", ElideMiddle, "ROVER1.hcn", 60, "ROVER1.hcn"},
                    TElideRow{"MiddleKeepsTheExtension", ElideMiddle, "station-ROVER1-day3.hcn", 72,
                              "statio\xE2\x80\xA6"
                              "3.hcn"},
                    TElideRow{"MiddleCountsCharactersNotBytes", ElideMiddle,
                              "K\xC3\xBCste-Messung.hcn", 48, "K\xC3\xBCst\xE2\x80\xA6hcn"},
                    TElideRow{"MiddleNoRoom", ElideMiddle, "ROVER1.hcn", 5, ""},
                    TElideRow{"StartFitsUnchanged", ElideStart, "C:\\logs\\", 60, "C:\\logs\\"},
                    TElideRow{"StartKeepsTheLastFolders", ElideStart,
                              "C:\\Project Harbour Bridge 2024\\raw receiver logs\\", 120,
                              "\xE2\x80\xA6\\raw receiver logs\\"},
                    TElideRow{"StartNoRoom", ElideStart, "/home/logs/", 5, ""},
                    TElideRow{"FolderFitsWhole", FitFolderHeading,
                              "/home/survey/Harbour project/Day 187/work/raw receiver logs/", 360,
                              "/home/survey/Harbour project/Day 187/work/raw receiver logs/"},
                    TElideRow{"FolderKeepsTheWholeFoldersThatFit", FitFolderHeading,
                              "/home/survey/Harbour project/Day 187/work/raw receiver logs/", 200,
                              "\xE2\x80\xA6/Day 187/work/raw receiver logs/"},
                    TElideRow{"FolderCutAtAFolderNotInOne", FitFolderHeading,
                              "/home/survey/Harbour project/Day 187/work/raw receiver logs/", 197,
                              "\xE2\x80\xA6/work/raw receiver logs/"},
                    TElideRow{"FolderWindowsSeparators", FitFolderHeading,
                              "C:\\Harbour project\\Day 187\\raw receiver logs\\", 150,
                              "\xE2\x80\xA6\\raw receiver logs\\"},
                    TElideRow{"FolderLastTooLongKeepsItsEnd", FitFolderHeading,
                              "/a/raw receiver logs/", 60, "\xE2\x80\xA6ver logs/"},
                    TElideRow{"FolderNoRoom", FitFolderHeading, "/home/logs/", 5, ""}),
    RowName<TElideRow>);

// ---------------------------------------------------------------------------------------------
// The batch list below the header view.

// The header view's measures at 96 DPI: a line of 15 pixels, its frame and scroll bar 21 more;
// the list's heading, a row and its frame 40.
struct TSplitRow {
  std::string Name;
  // The whole area the form gives the header view, which the two expected rectangles divide
  // between them.
  TBounds Header;
  int Dpi;
  int HeaderLines;
  TBounds ExpectedHeader, ExpectedQueue;
};

class QueueLayoutTest : public testing::TestWithParam<TSplitRow> {};

// The row's DPI scales the measures only; the area passed in is already in pixels at that DPI, as
// the 144 DPI row shows.
TEST_P(QueueLayoutTest, HeaderTakesItsLinesListTheRest) {
  const TSplitRow& Row = GetParam();
  TLayoutMeasures M = DesignFit(Row.Dpi);
  M.Queued = true;
  M.HeaderLineHeight = ScaleToDpi(36, Row.Dpi);
  M.HeaderLinePitch = ScaleToDpi(15, Row.Dpi);
  M.HeaderLines = Row.HeaderLines;
  M.QueueLineHeight = ScaleToDpi(40, Row.Dpi);
  const TQueueLayout L = QueueLayout(Row.Header, M);
  EXPECT_EQ(L.Header, Row.ExpectedHeader);
  EXPECT_EQ(L.Queue, Row.ExpectedQueue);
}

// Five lines need 5 x 15 + 21 = 96, then a gap of 6, and the list has 462 - 96 - 6 = 360. One line
// still gets the height of three, 66, and forty are held to 396 so that the list keeps 60. In a
// height of 60 the two lines and the gap, 36 + 6 + 40 = 82, do not fit, and the list takes
// everything; at 38 it cannot show a row, so the header has it all.
INSTANTIATE_TEST_SUITE_P(
    Headers, QueueLayoutTest,
    testing::Values(
        TSplitRow{
            "DesignFiveLines", {80, 35, 553, 462}, 96, 5, {80, 35, 553, 96}, {80, 137, 553, 360}},
        TSplitRow{"OneLineKeepsTheLeastLines",
                  {80, 35, 553, 462},
                  96,
                  1,
                  {80, 35, 553, 66},
                  {80, 107, 553, 390}},
        TSplitRow{"LongHeaderLeavesTheListAFewRows",
                  {80, 35, 553, 462},
                  96,
                  40,
                  {80, 35, 553, 396},
                  {80, 437, 553, 60}},
        TSplitRow{"At144DpiScaled",
                  {120, 53, 830, 693},
                  144,
                  5,
                  {120, 53, 830, 146},
                  {120, 208, 830, 538}},
        TSplitRow{"LowRoomHeaderKeepsALine",
                  {80, 35, 553, 100},
                  96,
                  5,
                  {80, 35, 553, 36},
                  {80, 77, 553, 58}},
        TSplitRow{"NoRoomForBothListKeepsItsLine",
                  {80, 35, 553, 60},
                  96,
                  5,
                  {80, 35, 553, 0},
                  {80, 35, 553, 60}},
        TSplitRow{"TooLowForTheListHeaderKeepsItsLine",
                  {80, 35, 553, 38},
                  96,
                  5,
                  {80, 35, 553, 38},
                  {80, 73, 553, 0}},
        TSplitRow{"NoHeightNoList", {80, 35, 553, 0}, 96, 5, {80, 35, 553, 0}, {80, 35, 553, 0}}),
    RowName<TSplitRow>);

// ---------------------------------------------------------------------------------------------
// The status line's height and text room and the tooltip's width, scaled.

struct TMeasureRow {
  std::string Name;
  int Dpi;
  int FontHeight, ExpectedLineHeight;
  // Both are already in pixels at the row's DPI, like the font's height.
  int PanelWidth, GripWidth;
  TStatusTextRoom ExpectedRoom;
  int ExpectedTipWidth;
};

class MeasuresTest : public testing::TestWithParam<TMeasureRow> {};

TEST_P(MeasuresTest, ScaledToTheDpi) {
  const TMeasureRow& Row = GetParam();
  EXPECT_EQ(StatusLineHeight(Row.FontHeight, Row.Dpi), Row.ExpectedLineHeight);
  const TStatusTextRoom Room = StatusTextRoom(Row.PanelWidth, Row.GripWidth, Row.Dpi);
  EXPECT_EQ(Room.Left, Row.ExpectedRoom.Left);
  EXPECT_EQ(Room.Width, Row.ExpectedRoom.Width);
  EXPECT_EQ(StatusTipWidth(Row.Dpi), Row.ExpectedTipWidth);
}

// The expected line height is the font's plus 4 design pixels: 13 + 4 = 17, and 16 + 5 = 21 at 120
// DPI. The text's room is the panel less the left margin, the grip and 2 more: 635 - 4 - 16 - 2 =
// 613. A panel of 10 would give -12, and the room stops at zero.
INSTANTIATE_TEST_SUITE_P(
    Dpis, MeasuresTest,
    testing::Values(TMeasureRow{"At96Dpi", 96, 13, 17, 635, 16, {4, 613}, 600},
                    // 2 pixels at 120 DPI are 2.5, rounded away from zero.
                    TMeasureRow{"At120Dpi", 120, 16, 21, 794, 20, {5, 766}, 750},
                    TMeasureRow{"At144Dpi", 144, 20, 26, 953, 24, {6, 920}, 900},
                    TMeasureRow{"PanelNarrowerThanItsGrip", 96, 13, 17, 10, 16, {4, 0}, 600}),
    RowName<TMeasureRow>);

// ---------------------------------------------------------------------------------------------
// The batch list's columns: they fill the row's width exactly, the size keeps its width while
// there is room, and the state and the stream each get more room than the name.

struct TColumnsRow {
  std::string Name;
  int Width, Dpi;
  TQueueColumns Expected;
};

class QueueColumnsTest : public testing::TestWithParam<TColumnsRow> {};

TEST_P(QueueColumnsTest, FillTheRow) {
  const TColumnsRow& Row = GetParam();
  const TQueueColumns C = QueueColumns(Row.Width, Row.Dpi);
  EXPECT_EQ(C.Name, Row.Expected.Name);
  EXPECT_EQ(C.Size, Row.Expected.Size);
  EXPECT_EQ(C.State, Row.Expected.State);
  EXPECT_EQ(C.Stream, Row.Expected.Stream);
  // The widths must add up to the row without a pixel over or missing, whatever the rounding. A
  // negative width counts as zero.
  EXPECT_EQ(C.Name + C.Size + C.State + C.Stream, std::max(0, Row.Width));
}

// In the design's list, 551 - 64 leaves 487: the name has 146, the state 170, and the stream 171,
// so the odd pixel is not lost. At 40 the size column is cut to the whole width and the others get
// nothing.
INSTANTIATE_TEST_SUITE_P(Widths, QueueColumnsTest,
                         testing::Values(TColumnsRow{"DesignList", 551, 96, {146, 64, 170, 171}},
                                         TColumnsRow{"At144Dpi", 827, 144, {219, 96, 256, 256}},
                                         TColumnsRow{"NarrowerThanTheSize", 40, 96, {0, 40, 0, 0}},
                                         TColumnsRow{"NoWidth", -5, 96, {0, 0, 0, 0}}),
                         RowName<TColumnsRow>);

// Every outcome is told by its shape, not only by its colour: no two marks are drawn alike, and
// every stroke stays inside the mark's square.
TEST(QueueMarks, EachOutcomeItsOwnShape) {
  // None is left out here because it is drawn as nothing: the line below expects it to have no
  // strokes, while these four must have some.
  const TRowMark Marks[] = {TRowMark::Running, TRowMark::Done, TRowMark::Failed, TRowMark::Stopped};
  EXPECT_TRUE(MarkShape(TRowMark::None).Strokes.empty());
  for (std::size_t I = 0; I < std::size(Marks); ++I) {
    const TMarkShape A = MarkShape(Marks[I]);
    ASSERT_FALSE(A.Strokes.empty());
    for (const auto& Stroke : A.Strokes)
      for (const auto& Point : Stroke)
        for (const int Coordinate : Point) {
          // Both ends of the grid are allowed, so a stroke may run along the edge of the square.
          EXPECT_GE(Coordinate, 0);
          EXPECT_LE(Coordinate, MarkGrid);
        }
    // Starts after the current mark, so a pair is compared once and no mark with itself.
    for (std::size_t J = I + 1; J < std::size(Marks); ++J) {
      const TMarkShape B = MarkShape(Marks[J]);
      // Two marks may share their strokes if one is filled and the other is not; only the same
      // strokes with the same filling count as alike.
      EXPECT_FALSE(A.Strokes == B.Strokes && A.Filled == B.Filled) << I << " " << J;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The status line's tooltip and Copy.

struct TTooltipRow {
  std::string Name;
  std::string Whole, Shown;
  // No value means that no tooltip is shown, which is not the same as a tooltip with an empty
  // text.
  std::optional<std::string> Expected;
};

class StatusTooltipTest : public testing::TestWithParam<TTooltipRow> {};

TEST_P(StatusTooltipTest, WholeTextWhereShortened) {
  EXPECT_EQ(StatusTooltip(GetParam().Whole, GetParam().Shown), GetParam().Expected);
}

// Built from Deep, which must stay defined above it, since constants that need code to run are
// initialised in the order they stand in the file.
const std::string LongText =
    "XCopyFile: ERROR! Cannot write '" + Deep + "base.cap': No space left on device";

// The second row takes its shown text from FitStatusText, so the tooltip is tested against a real
// shortening. The last row is a line too narrow for even the ellipsis, where the shown text is
// empty but the whole text must still be reachable. With no text at all there is nothing to tell.
INSTANTIATE_TEST_SUITE_P(
    Texts, StatusTooltipTest,
    testing::Values(TTooltipRow{"ShownWholeNoTooltip", "File is too small to evaluate!",
                                "File is too small to evaluate!", std::nullopt},
                    TTooltipRow{"ShortenedGivesTheWholeText", LongText,
                                FitStatusText(LongText, SixEach, 600), LongText},
                    TTooltipRow{"NoTextNoTooltip", "", "", std::nullopt},
                    TTooltipRow{"ShortenedToNothingGivesTheWholeText", LongText, "", LongText}),
    RowName<TTooltipRow>);

struct TCopyRow {
  std::string Name;
  std::string Whole;
  bool Enabled;
};

class StatusCopyTest : public testing::TestWithParam<TCopyRow> {};

// Copy depends on the whole text, not on what fits the line. Any character enables it, even a
// single blank; only the empty text does not.
TEST_P(StatusCopyTest, EnabledWithAnyText) {
  EXPECT_EQ(StatusCopyEnabled(GetParam().Whole), GetParam().Enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StatusCopyTest,
    testing::Values(TCopyRow{"NoText", "", false}, TCopyRow{"Blank", " ", true},
                    TCopyRow{"ShortText", "File is too small to evaluate!", true},
                    TCopyRow{"LongText", LongText, true}),
    RowName<TCopyRow>);

// ---------------------------------------------------------------------------------------------
// Return and Enter.

struct TReturnRow {
  std::string Name;
  TControl Focused;
  bool Presses;
};

class ReturnPressesTest : public testing::TestWithParam<TReturnRow> {};

// The result depends on the control that has the focus: Open and Convert are pressed, while Return
// in the file name, the header view or the labels presses nothing.
TEST_P(ReturnPressesTest, OnlyTheButtons) {
  EXPECT_EQ(ReturnPresses(GetParam().Focused), GetParam().Presses);
}

INSTANTIATE_TEST_SUITE_P(Controls, ReturnPressesTest,
                         testing::Values(TReturnRow{"Label1", TControl::Label1, false},
                                         TReturnRow{"FileName", TControl::FileName, false},
                                         TReturnRow{"Open", TControl::Open, true},
                                         TReturnRow{"Header", TControl::Header, false},
                                         TReturnRow{"Label2", TControl::Label2, false},
                                         TReturnRow{"Convert", TControl::Convert, true},
                                         TReturnRow{"StatusBar", TControl::StatusBar, false}),
                         RowName<TReturnRow>);

} // namespace
