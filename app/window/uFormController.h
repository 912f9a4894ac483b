#pragma once
// The main window as one program over two toolkits: TFormController makes every decision of the
// window (Select Input, a drop, the FILE argument, Convert, the texts and refusals, the pacing
// of a conversion's repaints and events, show and close), and a window of either toolkit is only
// the IFormView it talks to. The design layout (positions, sizes, anchors and how the
// description and status line grow) and the status line's shortening are here too, as plain
// rectangles and texts, so both windows apply the same ones.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HeaderPreview.h"
#include "uFormLogic.h"
#include "uUtility.h"

struct TConversionCalls;

// ---------------------------------------------------------------------------------------------
// Layout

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

// What a view measures in its own fonts, in its pixels.
struct TLayoutMeasures {
  int Dpi = 96;
  int Label1Width = 0, Label1Height = 0; // what "Filename" needs
  int StatusHeight = 0;                  // what the status line's text needs, margins included
  // How tall the description needs to be at a width.
  std::function<int(int Width)> Label2Height;
};

using TFormLayout = std::array<TBounds, ControlCount>;

// The controls' rectangles in a client area of that size. Each control keeps its design
// distances to the edges it is anchored to. The caption label, the status line and the
// description grow to what their texts need, never below the design. The status line stays
// along the client's bottom; the description's growth is taken from the header view only and
// stops when that has no height left, so it never covers another control.
TFormLayout FormLayout(int ClientWidth, int ClientHeight, const TLayoutMeasures& Measures);

// The header view's rectangle shared with the batch list below it, while a batch is queued: the
// list takes two fifths of it (at least a few rows, while the header view keeps at least as
// much), with a small gap.
struct TQueueLayout {
  TBounds Header;
  TBounds Queue;
};
TQueueLayout QueueLayout(const TBounds& Header, int Dpi);

inline const TBounds& LayoutOf(const TFormLayout& Layout, TControl C) {
  return Layout[static_cast<std::size_t>(C)];
}

// ---------------------------------------------------------------------------------------------
// Texts the windows show

// The caption before FormShow sets the build's, and the title of the message boxes.
extern const char* const FormTitle;
extern const char* const Label1Caption;
extern const char* const OpenCaption;
extern const char* const Label2Caption;
extern const char* const ConvertCaption;
// The status line's context menu entry.
extern const char* const CopyCaption;
// Names for screen readers where a control has no caption.
extern const char* const HeaderViewName;
extern const char* const StatusName;
extern const char* const QueueName;

// The open dialog's filters, the HCN entry first and selected, and its default extension. On
// Windows "All Files" is "*.*", as the system writes it; elsewhere "*", since many files have no
// dot in their name there.
struct TFileFilter {
  const char* Name;
  const char* Pattern;
};
extern const std::array<TFileFilter, 2> OpenDialogFilters;
extern const char* const OpenDialogExtension;

// ---------------------------------------------------------------------------------------------
// Status line

// The width of a text in the status line's font.
using TTextWidth = std::function<int(const std::string& Text)>;

// Text shortened to fit Width: unchanged when it fits; otherwise the folders of its paths go
// first, so the words around them (what was done, why it failed) and the file names stay
// readable; a text too long even so keeps both its ends.
std::string FitStatusText(const std::string& Text, const TTextWidth& Width, int Room);

// ---------------------------------------------------------------------------------------------
// The window program's command line

// What the program does before (or instead of) showing its window: the texts for standard output
// and standard error and the exit status.
struct TProgramExit {
  int Status = 0;
  std::string Out;
  std::string Err;
};

// --help, --version and an unknown "--" option, looked at before a toolkit sees the arguments
// (Qt's own options take a single '-'); nothing when the window is to show.
std::optional<TProgramExit> WindowEarlyOptions(const std::vector<std::string>& Args);
// The FILEs among the arguments the toolkit left; the usage error of an unknown option.
std::optional<TProgramExit> WindowFileArguments(const std::vector<std::string>& Args,
                                                std::vector<std::string>& Files);

// ---------------------------------------------------------------------------------------------
// The controller and its view

// What a window of either toolkit does for the controller. Texts are UTF-8; a name set into the
// box is bytes, which the box shows with replacement characters where they are not UTF-8.
class IFormView {
public:
  virtual ~IFormView() = default;
  virtual std::string BoxText() const = 0;
  virtual void SetBoxText(const std::string& Bytes) = 0;
  virtual void SetHeaderText(const std::string& Text) = 0;
  // Shows the controller's StatusText on the status line, painted when events next run.
  virtual void RepaintStatus() = 0;
  // Asks for files to open (one or several), starting in Folder with Name proposed; none when
  // cancelled.
  virtual std::vector<std::string> AskForFiles(const std::string& Folder,
                                               const std::string& Name) = 0;
  // The batch list: shows these rows in place of any it had, below the header view; hidden, the
  // header view whole again, when there are none.
  virtual void ShowQueue(const std::vector<std::string>& Rows) = 0;
  // One row's new text.
  virtual void SetQueueRow(std::size_t Index, const std::string& Row) = 0;
  // Lets pending events run (clicks, repaints) during a conversion.
  virtual void ProcessEvents() = 0;
  // Shows an error in a message box; ShowMessageLater once the window is up.
  virtual void ShowMessage(const std::string& Text) = 0;
  virtual void ShowMessageLater(const std::string& Text) = 0;
  // Closes the window, as its close button does.
  virtual void Close() = 0;
  // Show and close: where the window is and what the screens offer, the show plan applied, the
  // caption, and the outer bounds to store now.
  virtual void GatherShowFacts(TShowFacts& Facts) = 0;
  virtual void ApplyShowPlan(const TShowPlan& Plan) = 0;
  virtual void SetCaption(const std::string& Text) = 0;
  virtual TBounds BoundsToStore() = 0;
  // Every status text as it is set, and every progress figure: for callers that follow a
  // conversion (tests).
  virtual void StatusSet(const std::string&) {}
  virtual void ProgressSet(std::int64_t, std::int64_t) {}
};

// During a conversion, pending events run at most this often: often enough for clicks to be
// answered at once, seldom enough that a long copy is not slowed by event handling after each of
// its many blocks.
constexpr std::int64_t EventIntervalMs = 12;
// The status line is repainted at most this often during a conversion: ten new figures a second
// is more than anyone reads, and a repaint is costly (on X a round trip to the server).
constexpr std::int64_t PaintIntervalMs = 100;

class TFormController {
public:
  explicit TFormController(IFormView& View);

  // Replaceable so that tests read headers, find settings and keep time their own way.
  std::function<THeaderPreview(const std::string& Path)> ReadHeader = ReadHeaderPreview;
  std::function<std::string()> SettingsFile;
  std::function<std::int64_t()> Milliseconds;
  // The separators of the numbers in the status texts, the user's, read once.
  TFormatSettings NumberFormat = FormatSettingsFromLocale();
  // The longest starting folder the view's open dialog takes (UTF-16 units).
  std::size_t DialogFolderLimit = NoFolderLimit;

  // The handlers.
  void btOpenClick();
  void btConvertClick();
  // Select Input with this file, as if chosen in the dialog: the box takes the name, the header
  // view its header, with the same refusals. Path is the name's bytes, exactly.
  void SelectInput(const std::string& Path);
  // A file given from outside the dialog (the FILE argument): a folder is refused.
  void OpenGivenFile(const std::string& Path);
  // The FILE arguments (GivenFiles): one file selected as Select Input selects it; several, or a
  // folder's, queued as a batch.
  void OpenGivenFiles(const std::vector<std::string>& Paths);
  // A drop (DroppedFiles), taken as the FILE arguments are. Read gives what was dropped, read from
  // the toolkit's drop inside the handler, so that nothing it throws leaves it.
  void DropFiles(const std::function<std::vector<TDroppedUrl>()>& Read);
  // The user changed the box's text: a batch is left once the box no longer names its first file.
  void BoxEdited();
  // A row of the batch list was selected: the header view shows that file's header.
  void QueueRowSelected(std::size_t Index);
  // The batch list's rows: the file and, once converted, its outcome (the completion or the error
  // text, whole).
  std::size_t QueueSize() const { return Queue_.size(); }
  std::string QueueRowText(std::size_t Index) const;
  // The rows for the clipboard, each whole, joined by NewLine: the selected ones, or all when
  // none is selected.
  std::string QueueCopyText(const std::vector<std::size_t>& Selected, const char* NewLine) const;
  bool XCopyFile(const std::string& Source, const std::string& Dest);
  void Stat(const std::string& S);

  // The status line's text as it is to be shown now.
  std::string StatusText() const;
  bool Converting() const { return Converting_; }

  // Puts a file name into the box, keeping its bytes for when they are not valid UTF-8.
  void SetInputName(const std::string& Bytes);
  // The bytes of the file the box names (TInputName::Name for the box's text).
  std::optional<std::string> InputName() const;

  // Show and close.
  void FormShow();
  // False when the window is to stay: a conversion runs, and the window closes when it ends.
  bool CloseQuery();
  // Saves the bounds and the file name; once, and never throws.
  void FormDestroy();
  const std::string& SettingsPath() const { return INIFilename; }

private:
  struct TQueued {
    std::string Path;    // the file's name, as bytes
    std::string Refusal; // why it was refused before it was read
    std::string Outcome; // the last text of its conversion
  };

  void TakeInput(const TInputChoice& Choice);
  // Several files: one taken as a single choice, more queued.
  void TakeFiles(std::vector<TBatchFile> Files);
  void LeaveBatch();
  void ShowHeaderOf(const std::string& Path);
  void RunBatch();
  // A conversion's start and end, shared by a single file and a batch.
  void BeginConverting();
  void EndConverting();
  // The conversion step's calls: texts to the status line, progress kept for the next paint,
  // events between blocks.
  TConversionCalls ConversionCalls();
  void Idle();
  void ReportError(const std::string& Text);

  IFormView& View_;
  TInputName Input_;
  // The files of a batch, in the order they are converted; empty when there is none. The box
  // shows the first, as QueueBoxText_.
  std::vector<TQueued> Queue_;
  std::string QueueBoxText_;
  // Set while the batch is being converted: its files stay as they are until it ends.
  bool BatchRunning_ = false;
  std::string INIFilename;
  // The last status text; during a conversion the last progress figures, shown instead of it
  // while Progress_ is set, and made into a text only when painted.
  std::string Status_;
  std::optional<std::pair<std::int64_t, std::int64_t>> Progress_;
  bool Converting_ = false;
  bool CloseRequested_ = false;
  bool Destroyed_ = false;
  // When pending events last ran, and when the status line was last repainted.
  std::int64_t LastEventsMs_ = 0;
  std::int64_t LastPaintMs_ = 0;
};
