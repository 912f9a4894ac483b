#pragma once
// The window's controller, one for both toolkits: TFormController answers every user action
// (Select Input, a drop, the FILE arguments, Convert, the batch list, show and close) and paces a
// conversion's repaints and events; a window of either toolkit is only the IFormView it talks
// to. What the controller decides it asks of the units beside it: uInput (which files),
// uBatchQueue (the batch list), uPlacement (show and close), uLayout (geometry), uTexts (words),
// uCommandLine (the program's arguments).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Batch.h"
#include "HeaderPreview.h"
#include "uBatchProgress.h"
#include "uBatchQueue.h"
#include "uInput.h"
#include "uPlacement.h"
#include "uQueueMenu.h"
#include "uRinexForm.h"
#include "uSettings.h"
#include "uUtility.h"

struct TConversionCalls;
struct TConversionOptions;
struct TFileOutcome;
struct TRinexOutcome;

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
  // The batch list: shows these rows in place of any it had, below the header view, with the
  // folder they are in named once in the heading of their names (QueueHeadings); hidden, the
  // header view whole again, when there are none.
  virtual void ShowQueue(const std::string& Folder, const std::vector<TQueueRow>& Rows) = 0;
  // One row's new columns.
  virtual void SetQueueRow(std::size_t Index, const TQueueRow& Row) = 0;
  // Brings the row of the file being converted into view.
  virtual void ShowQueueRow(std::size_t Index) = 0;
  // Asks where to save the batch list, proposing Folder and Name; empty when cancelled.
  virtual std::string AskForSaveName(const std::string& Folder, const std::string& Name) = 0;
  // Asks for a folder, starting in Start; empty when cancelled.
  virtual std::string AskForFolder(const std::string& Start) = 0;
  // Asks for the RINEX header in a dialog of Form's fields, showing Form's texts: false when
  // cancelled. OK is taken only when Form.Check() holds; otherwise the dialog stays open with
  // the texts as typed, says Form.Why and puts the focus in field Form.BadField. A view without
  // such a dialog answers false.
  virtual bool AskForRinexHeader(TRinexHeaderForm&) { return false; }
  // Shows a folder in the file manager, with File in it selected where the file manager can;
  // false when nothing could show it (no file manager installed).
  virtual bool OpenFolder(const std::string& Folder, const std::string& File) = 0;
  // The description above Convert: what Convert does, and the batch options that differ from
  // the defaults, which Convert honours too.
  virtual void SetDescription(const std::string&) {}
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
  // Puts Text on the clipboard.
  virtual void PutOnClipboard(const std::string&) {}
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
  // How many convbins a batch with RINEX runs at once (TConversionOptions::Jobs); 0: the
  // converter's default, one per core (DefaultRinexJobs).
  int RinexJobs = 0;
  // The longest starting folder the view's open dialog takes (UTF-16 units).
  std::size_t DialogFolderLimit = NoFolderLimit;

  // The handlers.
  void btOpenClick();
  void btConvertClick();
  // Select Input with this file, as if chosen in the dialog: the box takes the name, the header
  // view its header, with the same refusals. Path is the name's bytes, exactly.
  void SelectInput(const std::string& Path);
  // Names given from outside the dialog (GivenFiles): one file selected as Select Input selects
  // it; several, or a folder's, queued as a batch.
  void OpenGivenFiles(const std::vector<std::string>& Paths);
  // The program's FILE arguments, once the window is shown (the show restores the stored name,
  // which they replace): as OpenGivenFiles, taken against the folder the program started in.
  void OpenFileArguments(const std::vector<std::string>& Files);
  // A drop (DroppedFiles), taken as the FILE arguments are. Read gives what was dropped, read from
  // the toolkit's drop inside the handler, so that nothing it throws leaves it.
  void DropFiles(const std::function<std::vector<TDroppedUrl>()>& Read);
  // The user changed the box's text: a batch is left once the box no longer names its first file.
  void BoxEdited();
  // A row of the batch list was selected: the header view shows that file's header.
  void QueueRowSelected(std::size_t Index);
  // The batch list's rows: the file and, once converted, its outcome (the completion or the error
  // text, whole).
  std::size_t QueueSize() const { return Queue_.Size(); }
  std::string QueueRowText(std::size_t Index) const;
  TQueueRow QueueRow(std::size_t Index) const;
  // The rows for the clipboard, each whole, joined by NewLine: the selected ones, or all when
  // none is selected.
  std::string QueueCopyText(const std::vector<std::size_t>& Selected, const char* NewLine) const {
    return Queue_.CopyText(Selected, NewLine);
  }
  // Stop after the current file: the batch being converted ends once that file is done, the
  // files not reached staying as they are. False when no batch runs.
  bool StopBatch();
  bool BatchRunning() const { return Queue_.Running(); }
  // The batch's options, kept in the settings file: where captures go (the folder the user
  // chooses, or beside each input) and whether captures already up to date are skipped.
  const TBatchSettings& BatchOptions() const { return BatchOptions_; }
  // The batch list's context menu as it is to be shown now, in its order: Rows are the rows
  // selected, OnRow the row it acts on (QueueMenuRow; npos for none).
  std::vector<TMenuItem> QueueMenu(const std::vector<std::size_t>& Rows, std::size_t OnRow) const;
  // The row the batch list's menu acts on: the row under the mouse when the mouse opened it (npos
  // when the mouse is on no row), the current row (the caret's) when the keyboard opened it.
  static std::size_t QueueMenuRow(bool ByKeyboard, std::size_t UnderMouse, std::size_t Current) {
    return ByKeyboard ? Current : UnderMouse;
  }
  // Does what the item Id of QueueMenu means, for the same Rows and OnRow.
  void QueueMenuChosen(TQueueMenuId Id, const std::vector<std::size_t>& Rows, std::size_t OnRow);
  void SetBatchRinex(bool Rinex);
  // The RINEX files' header, version and names, kept in the settings file and applied to every
  // RINEX file the window writes.
  const TRinexSettings& RinexOptions() const { return RinexOptions_; }
  // Asks for the header in the view's dialog and keeps what it gives.
  void EditRinexHeader();
  // Version: DefaultRinexVersion or OtherRinexVersion; any other is not taken.
  void SetRinexVersion(const std::string& Version);
  void SetRinexNames(bool Standard);
  // Writes the RINEX files of the captures of the rows selected, or when none is of the row the
  // menu was opened on (npos for none), each row then saying how it went.
  void WriteRinexOfRows(std::vector<std::size_t> Rows, std::size_t OnRow = std::size_t(-1));
  // Checks the stream of the box's file and says in the status line what it holds.
  void CheckStream();
  void SetBatchUpdate(bool Update);
  void ChooseBatchOutputFolder();
  void CapturesBesideInputs();
  // Removes the selected rows; during a run only those of files not reached yet.
  void RemoveQueueRows(const std::vector<std::size_t>& Selected);
  // Saves the list as CSV where the user says.
  void SaveQueueList();
  // Shows the folder of a row's capture (of its file before it is converted).
  void OpenQueueFolder(std::size_t Index);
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
  // shows the first.
  TBatchQueue Queue_;
  std::string INIFilename;
  // The last status text; during a conversion the last progress figures, shown instead of it
  // while Progress_ is set, and made into a text only when painted.
  std::string Status_;
  std::optional<std::pair<std::int64_t, std::int64_t>> Progress_;
  bool Converting_ = false;
  bool CloseRequested_ = false;
  bool StopRequested_ = false;
  TBatchSettings BatchOptions_;
  TRinexSettings RinexOptions_;
  void SaveRinexOptions(const TRinexSettings& Options);
  // The settings file's name, found when first needed.
  const std::string& SettingsFileNow();
  // Where a running batch stands. Its File figures are the running file's last, kept after its
  // completion text while its stream is checked and its RINEX written, so that its row does not
  // fall back to 0 %.
  TBatchProgress BatchProgress_;
  // The running row: the file's state and per cent, and the batch's progress.
  TQueueRow RunningRow() const;
  // The run's options, from the batch options and the RINEX options.
  TConversionOptions RunOptions() const;
  // A file's outcome as its row keeps it, and its RINEX files' outcome.
  void TakeOutcome(std::size_t Index, const TFileOutcome& Outcome);
  void TakeRinex(std::size_t Index, const TRinexOutcome& Rinex);
  void ShowQueueRows();
  // While a stop or a close waits for the file being converted: what the status line says
  // before that file's own text.
  std::string PendingNote_;
  // Files joined the running batch: what the status line says before the figures of the file
  // being converted, until that file's own next text.
  std::string JoinedNote_;
  void SaveBatchOptions(const TBatchSettings& Options);
  void ShowDescription();
  // A single file's Convert with the batch options that differ from the defaults.
  void ConvertWithOptions(const std::string& Source);
  // The index of the batch's file being converted, while a batch runs.
  std::size_t Current_ = 0;
  // The rows whose RINEX files are still being written, by the file's number in the run.
  std::map<std::uint64_t, std::size_t> RinexRows_;
  bool Destroyed_ = false;
  // When pending events last ran, and when the status line was last repainted.
  std::int64_t LastEventsMs_ = 0;
  std::int64_t LastPaintMs_ = 0;
};
