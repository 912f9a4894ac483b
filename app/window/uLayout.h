#pragma once
// How the window is laid out, for both toolkits: the design's controls and their anchors, the
// scaling to a monitor's DPI, the fonts, the status line's height and insets, the batch list's
// share of the header view and how a status text too long for its line is shortened. A view
// measures its texts in its own fonts and applies the rectangles and numbers given here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uBatchQueue.h"
#include "uMonitors.h"

// The controls, in the order of the layout table; named as the window names them.
enum class TControl { Label1, FileName, Open, Header, Label2, Convert, StatusBar };
constexpr std::size_t ControlCount = 7;

// The design's client size, at 96 dots per inch.
constexpr int DesignClientWidth = 635;
constexpr int DesignClientHeight = 546;

enum TAnchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

struct TDesignControl {
  TControl Control;
  TBounds Bounds; // at 96 dots per inch, in the design's client area
  unsigned Anchors;
};

// The controls' rectangles and the edges each keeps its distance to, in TControl order.
extern const std::array<TDesignControl, ControlCount> DesignControls;

// A length at 96 dots per inch in Dpi, rounded to the nearest pixel as the system rounds.
int ScaleToDpi(int Pixels, int Dpi);

// The window's fonts, in pixels at 96 dots per inch: the controls' (Tahoma 8 point) and the
// header view's fixed-pitch one. The status line keeps the system's status font.
constexpr int FormFontPixels = 11;
constexpr int HeaderFontPixels = 13;

// The status line is as tall as its font's line and a margin of 4 pixels (at 96 DPI).
int StatusLineHeight(int FontHeight, int Dpi);

// Where the status line's text goes in a panel of a given width: a few pixels in from the left,
// and ending a little before the size grip.
struct TStatusTextRoom {
  int Left = 0;
  int Width = 0;
};
TStatusTextRoom StatusTextRoom(int PanelWidth, int GripWidth, int Dpi);

// The widest a tooltip of a shortened status text is before it wraps, so that a long text never
// runs off the screen.
int StatusTipWidth(int Dpi);

// What a view measures in its own fonts, in its pixels.
struct TLayoutMeasures {
  int Dpi = 96;
  int Label1Width = 0, Label1Height = 0; // what "Filename" needs
  int StatusHeight = 0;                  // StatusLineHeight of the status font
  // How tall the description needs to be at a width.
  std::function<int(int Width)> Label2Height;
  int HeaderLineHeight = 0; // one text line in the header view, its frame included
  int HeaderLinePitch = 0;  // each further line of the header view
  int HeaderLines = 1;      // the lines of the text the header view shows
  // The batch list's heading, one row and its frame; 0 counts as HeaderLineHeight.
  int QueueLineHeight = 0;
  bool Queued = false; // the batch list shares the header view's room
};

// The least the header view keeps of its height: a text line, and while a batch is queued a
// line of the list below it too, with their gap.
int HeaderLeastHeight(const TLayoutMeasures& Measures);

// The lines of a text, as a view showing it unwrapped has them: a line break ends one.
int TextLineCount(const std::string& Text);

using TFormLayout = std::array<TBounds, ControlCount>;

// The controls' rectangles in a client area of that size. Each control keeps its design
// distances to the edges it is anchored to. The caption label, the status line and the
// description grow to what their texts need, never below the design. The status line stays
// along the client's bottom. The description grows no further than its text needs at the
// design's width, taken from the header view only, and never below HeaderLeastHeight: in a
// narrow window the description is cut, and the header view is the last to give way. A button
// never moves left past the box or the description beside it: the window's edge cuts it
// instead of it covering the caption label.
TFormLayout FormLayout(int ClientWidth, int ClientHeight, const TLayoutMeasures& Measures);

inline const TBounds& LayoutOf(const TFormLayout& Layout, TControl C) {
  return Layout[static_cast<std::size_t>(C)];
}

// The header view's rectangle shared with the batch list below it, while a batch is queued: the
// header view takes what its text needs (at least QueueHeaderLeastLines lines) and the list the
// rest below a small gap, keeping a few rows while the header view keeps a line. Where there is
// no room for both, the list alone keeps its line, or else the header view.
constexpr int QueueHeaderLeastLines = 3;
struct TQueueLayout {
  TBounds Header;
  TBounds Queue;
};
TQueueLayout QueueLayout(const TBounds& Header, const TLayoutMeasures& Measures);

// The batch list's columns for a list whose rows are Width wide: the size a fixed width, the
// names three tenths of the rest, the states and the streams the remainder in halves; a name
// too long for its column is shortened in its middle and a state or a stream at its end, so that
// a name, its state and its stream's kind and epochs stay readable.
struct TQueueColumns {
  int Name = 0, Size = 0, State = 0, Stream = 0;
};
TQueueColumns QueueColumns(int Width, int Dpi);

// How each column of the batch list shows its cells, the same on both toolkits: the side its
// text is shortened on when too long, its alignment, its cells' texts and their tooltips.
enum class TQueueColumn { Name, Size, State, Stream };
constexpr std::size_t QueueColumnCount = 4;
enum class TElideSide { Start, Middle, End };
struct TColumnRule {
  TElideSide Elide = TElideSide::End;
  bool AlignRight = false;
};
// A name keeps both its ends (its start and its ".hcn"); a size is aligned right; a state and a
// stream keep their start, the words that decide (the outcome and why, whole or damaged).
TColumnRule QueueColumnRule(TQueueColumn Column);
// The cell's text, whole (a view shortens it to its column by the rule), and its tooltip: every
// cell's the row's whole text, but the stream's, which is the stream's whole text where known.
const std::string& QueueCellText(const TQueueRow& Row, TQueueColumn Column);
const std::string& QueueCellTip(const TQueueRow& Row, TQueueColumn Column);

// The mark drawn before a row's name, by shape as well as colour: strokes in a square of
// MarkGrid units a side, drawn with a pen of MarkPen units, or one filled polygon.
constexpr int MarkGrid = 16;
constexpr int MarkPen = 2;
struct TMarkShape {
  std::vector<std::vector<std::array<int, 2>>> Strokes;
  bool Filled = false;
  std::uint32_t Rgb = 0; // 0xRRGGBB
};
TMarkShape MarkShape(TRowMark Mark);

// The width of a text in the status line's font.
using TTextWidth = std::function<int(const std::string& Text)>;

// Text shortened to fit Width: unchanged when it fits; otherwise the folders of its paths go
// first, so the words around them (what was done, why it failed) and the file names stay
// readable; a text too long even so keeps both its ends.
std::string FitStatusText(const std::string& Text, const TTextWidth& Width, int Room);

// Text shortened to Room by an ellipsis in its middle, so that both its ends stay (a file's
// name keeps its start and its ".hcn"); unchanged when it fits, empty when not even an ellipsis
// does.
std::string ElideMiddle(const std::string& Text, const TTextWidth& Width, int Room);
// The names' heading, a folder, fitted to Room: the folders nearest the files stay, and as many
// whole folders above them as fit, after an ellipsis ("…/Day 187/work/raw receiver logs/"); a
// last folder too long alone is shortened at its start. Unchanged when it fits.
std::string FitFolderHeading(const std::string& Folder, const TTextWidth& Width, int Room);
// Text shortened to Room by an ellipsis at its start, so that its end stays (a folder keeps its
// last names); unchanged when it fits, empty when not even an ellipsis does.
std::string ElideStart(const std::string& Text, const TTextWidth& Width, int Room);

// The tooltip of a status line showing Shown of Whole: the whole text where it was shortened,
// nothing where it shows whole.
std::optional<std::string> StatusTooltip(const std::string& Whole, const std::string& Shown);

// Whether the status line's "Copy" has anything to copy.
bool StatusCopyEnabled(const std::string& Whole);

// Return and Enter press the focused control when it is one of the two buttons, as Space does.
bool ReturnPresses(TControl Focused);
