#include "uFormController.h"

#include "Batch.h"
#include "Conversion.h"
#include "ConvertStep.h"
#include "Rinex.h"
#include "StreamCheck.h"
#include "StreamText.h"
#include "uClock.h"
#include "uCommandLine.h"
#include "uSettings.h"
#include "uTexts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

TFormController::TFormController(IFormView& View)
    : Milliseconds(MonotonicMilliseconds), View_(View) {}

void TFormController::btOpenClick() {
  std::vector<std::string> Chosen;
  try {
    const TChooserStart Start =
        ChooserStartFor(Input_.NameOrText(View_.BoxText()), DialogFolderLimit);
    Chosen = View_.AskForFiles(Start.Folder, Start.Name);
  } catch (const std::exception& E) {
    ReportError(E.what());
    return;
  } catch (...) {
    ReportError(OpenFileError);
    return;
  }
  if (Chosen.empty())
    return;
  try {
    // A file chosen while a batch is converted joins it, as several do.
    if (Chosen.size() == 1 && !Queue_.Running())
      TakeInput(ChosenInput(Chosen.front()));
    else
      TakeFiles(ChosenFiles(Chosen));
  } catch (...) {
    ReportError(OpenFileError);
  }
}

void TFormController::SelectInput(const std::string& Path) {
  try {
    LeaveBatch();
    SetInputName(Path);
    const THeaderPreview Preview = ReadHeader(Path);
    if (Preview.Ok)
      View_.SetHeaderText(Preview.Text);
    else if (Preview.Failed)
      ReportError(Preview.Text);
    else
      Stat(Preview.Text);
  } catch (const std::exception& E) {
    ReportError(E.what());
  } catch (...) {
    ReportError(HeaderError);
  }
}

void TFormController::OpenGivenFiles(const std::vector<std::string>& Paths) {
  try {
    TakeFiles(GivenFiles(Paths));
  } catch (...) {
    ReportError(OpenFileError);
  }
}

void TFormController::OpenFileArguments(const std::vector<std::string>& Files) {
  if (Files.empty())
    return;
  try {
    OpenGivenFiles(AbsoluteFileArguments(Files));
  } catch (...) {
    ReportError(OpenFileError);
  }
}

void TFormController::DropFiles(const std::function<std::vector<TDroppedUrl>()>& Read) {
  try {
    TakeFiles(DroppedFiles(Read()));
  } catch (...) {
    ReportError(DropError);
  }
}

void TFormController::TakeFiles(std::vector<TBatchFile> Files) {
  if (Files.empty())
    return;
  // Files given while a batch is being converted join it, after the others, and are converted
  // in the same run; the box and the header view stay with the batch.
  if (Queue_.Running()) {
    const std::size_t Added = Queue_.Add(std::move(Files));
    if (Added > 0)
      ShowQueueRows();
    const std::string Text = AddedToBatchText(Added, NumberFormat);
    Stat(Text);
    // However the files came (dropped, handed over by a later start, chosen), the file being
    // converted goes on: its figures follow this text instead of replacing it at once, until
    // that file's own next text.
    JoinedNote_ = Text;
    return;
  }
  // One file, of a folder too: as if that file alone had been chosen.
  if (Files.size() == 1 && Files.front().Refusal.empty()) {
    SelectInput(Files.front().Path);
    return;
  }
  if (Files.size() == 1) {
    Stat(Files.front().Refusal);
    return;
  }
  // The box names the first file, so that it is the one stored and a later single run takes it.
  // The queue is set only after: a view may report the box's new text as an edit.
  Queue_.Clear();
  const std::string First = Files.front().Path;
  SetInputName(First);
  const std::string BoxText = View_.BoxText();
  Queue_.Set(std::move(Files));
  Queue_.SetBoxText(BoxText);
  ShowQueueRows();
  ShowHeaderOf(Queue_[0].Refusal.empty() ? Queue_[0].Path : std::string());
  Stat(Queue_.QueuedText(NumberFormat));
}

void TFormController::LeaveBatch() {
  if (Queue_.Empty() || Queue_.Running())
    return;
  Queue_.Clear();
  View_.ShowQueue({}, {});
  // Nothing of the list stays in view: the header view shows the box's file (or nothing), and a
  // status text about the list is gone with it.
  const std::optional<std::string> Name = InputName();
  ShowHeaderOf(Name ? *Name : std::string());
  Stat({});
}

void TFormController::ShowQueueRows() {
  std::vector<TQueueRow> Rows = Queue_.Rows(NumberFormat);
  if (Queue_.Running() && Current_ < Rows.size() &&
      Queue_[Current_].State == TBatchState::Converting)
    Rows[Current_] = RunningRow();
  View_.ShowQueue(Queue_.Folder(), Rows);
}

void TFormController::ShowHeaderOf(const std::string& Path) {
  // Within a batch a header that cannot be shown leaves the view empty; why is told when the
  // file's turn comes.
  THeaderPreview Preview;
  if (!Path.empty())
    Preview = ReadHeader(Path);
  View_.SetHeaderText(Preview.Ok ? Preview.Text : std::string());
}

void TFormController::BoxEdited() {
  if (Queue_.Empty() || View_.BoxText() == Queue_.BoxText())
    return;
  if (!Converting_) {
    LeaveBatch();
    return;
  }
  // The batch runs on and its list stays; the header view already shows the file the box now
  // names, which the next Convert takes once the batch is done.
  try {
    const std::optional<std::string> Name = InputName();
    ShowHeaderOf(Name ? *Name : std::string());
  } catch (...) {
    View_.SetHeaderText({});
  }
}

void TFormController::QueueRowSelected(std::size_t Index) {
  if (Index >= Queue_.Size())
    return;
  try {
    ShowHeaderOf(Queue_[Index].Refusal.empty() ? Queue_[Index].Path : std::string());
  } catch (...) {
    View_.SetHeaderText({});
  }
}

std::string TFormController::QueueRowText(std::size_t Index) const {
  return Queue_.RowText(Index);
}

TQueueRow TFormController::QueueRow(std::size_t Index) const {
  return Queue_.Row(Index, NumberFormat);
}

void TFormController::TakeInput(const TInputChoice& Choice) {
  if (Choice.Select) {
    SelectInput(*Choice.Select);
    return;
  }
  if (Choice.BoxText) {
    LeaveBatch();
    // A name without bytes of its own.
    View_.SetBoxText(*Choice.BoxText);
    Input_.Set({}, {});
  }
  Stat(Choice.Refusal);
}

void TFormController::SetInputName(const std::string& Bytes) {
  View_.SetBoxText(Bytes);
  // Read back, as the box holds it, so that comparing with its text later is exact.
  Input_.Set(Bytes, View_.BoxText());
}

std::optional<std::string> TFormController::InputName() const {
  return Input_.Name(View_.BoxText());
}

void TFormController::Stat(const std::string& S) {
  Status_ = S;
  Progress_.reset();
  // During a conversion the texts are only kept; Idle paints the latest.
  if (!Converting_)
    View_.RepaintStatus();
  View_.StatusSet(S);
}

std::string TFormController::StatusText() const {
  std::string Text = Status_;
  if (Progress_) {
    Text = ProgressText(Progress_->first, Progress_->second, NumberFormat);
    if (!JoinedNote_.empty())
      Text = JoinedNote_ + " " + Text;
  }
  return PendingNote_.empty() ? Text : PendingNote_ + " " + Text;
}

void TFormController::Idle() {
  const std::int64_t Now = Milliseconds();
  if (Now - LastEventsMs_ < EventIntervalMs)
    return;
  if (Now - LastPaintMs_ >= PaintIntervalMs) {
    View_.RepaintStatus();
    if (Queue_.Running() && Current_ < Queue_.Size() &&
        Queue_[Current_].State == TBatchState::Converting)
      View_.SetQueueRow(Current_, RunningRow());
    LastPaintMs_ = Now;
  }
  View_.ProcessEvents();
  LastEventsMs_ = Milliseconds();
}

void TFormController::BeginConverting() {
  Converting_ = true;
  // The first block always lets events run and paints, so the copy text is shown at once.
  const std::int64_t Now = Milliseconds();
  LastEventsMs_ = Now - EventIntervalMs;
  LastPaintMs_ = Now - PaintIntervalMs;
}

void TFormController::EndConverting() {
  Converting_ = false;
  // The last text (completion or error) is shown, however soon after the last paint it came.
  View_.RepaintStatus();
  if (CloseRequested_) {
    CloseRequested_ = false;
    View_.Close();
  }
}

TConversionCalls TFormController::ConversionCalls() {
  return {[this](const std::string& S) {
            // The file's own text: a note of files that joined the batch has been seen.
            JoinedNote_.clear();
            Stat(S);
          },
          [this](std::int64_t Written, std::int64_t Total) {
            // Only kept: the text is made when the status line is painted.
            Progress_.emplace(Written, Total);
            BatchProgress_.File = Progress_;
            View_.ProgressSet(Written, Total);
          },
          // The window never stops a copy: a close asked for meanwhile waits for its end.
          [this] {
            Idle();
            return true;
          },
          // convbin is different: it may run for minutes, or hang; a stop or a close ends it.
          [this] { return StopRequested_ || CloseRequested_; },
          // A row whose convbin ran on while the batch went on gets its RINEX text now.
          [this](std::uint64_t Number, const TRinexOutcome& Rinex) {
            const auto Row = RinexRows_.find(Number);
            if (Row == RinexRows_.end())
              return;
            const std::size_t Index = Row->second;
            RinexRows_.erase(Row);
            TakeRinex(Index, Rinex);
            try {
              View_.SetQueueRow(Index, QueueRow(Index));
            } catch (...) {
              // The row keeps its old text; the outcome is kept all the same and copied whole.
            }
          }};
}

bool TFormController::XCopyFile(const std::string& Source, const std::string& Dest) {
  // A second conversion started from within the first (a click served between its blocks)
  // would write the same capture file twice at once.
  if (Converting_)
    return false;
  BeginConverting();
  bool Ok = false;
  try {
    // The single file's Convert as it always was: the capture and its texts, nothing after.
    TConversionOptions Options;
    Options.CheckStreams = false;
    TConversionRun Run(Options, ConversionCalls(), NumberFormat);
    Ok = Run.ConvertFileTo(Source, Dest).Result == TFileResult::Converted;
  } catch (...) {
    // The conversion reports through the status line; nothing else is left to tell.
  }
  EndConverting();
  return Ok;
}

TConversionOptions TFormController::RunOptions() const {
  TConversionOptions Options;
  Options.OutputFolder = BatchOptions_.OutputFolder;
  Options.Update = BatchOptions_.Update;
  Options.Rinex = BatchOptions_.Rinex;
  // The marker stays each file's own name unless one was given.
  Options.RinexOptions.Header = RinexOptions_.Header;
  Options.RinexOptions.Version = RinexOptions_.Version;
  Options.RinexOptions.Naming = RinexOptions_.Naming;
  Options.Jobs = RinexJobs > 0 ? RinexJobs : DefaultRinexJobs();
  return Options;
}

void TFormController::ConvertWithOptions(const std::string& Source) {
  BeginConverting();
  try {
    TConversionRun Run(RunOptions(), ConversionCalls(), NumberFormat);
    // The texts come as in the converter: the last one (the completion, a warning, the RINEX
    // outcome) stands. A skipped file sends none, so its own text is shown.
    const TFileOutcome Outcome = Run.ConvertFile(Source);
    if (Outcome.Result == TFileResult::UpToDate)
      Stat(Outcome.Text);
    Run.Finish();
  } catch (const std::exception& E) {
    Stat(ErrorPrefix + E.what());
  } catch (...) {
    Stat(ErrorPrefix + "Unknown error");
  }
  EndConverting();
}

void TFormController::RunBatch() {
  BeginConverting();
  Queue_.SetRunning(true);
  StopRequested_ = false;
  // A new run says nothing of the last one: every row starts again from waiting.
  for (std::size_t I = 0; I < Queue_.Size(); ++I)
    if (Queue_[I].Counted)
      Queue_[I].Reset();
  try {
    ShowQueueRows();
  } catch (...) {
    // The rows keep their old texts until each file's turn comes.
  }
  TConversionRun Run(RunOptions(), ConversionCalls(), NumberFormat);
  BatchProgress_ = {};
  BatchProgress_.StartMs = Milliseconds();
  for (std::size_t I = 0; I < Queue_.Size(); ++I)
    if (Queue_[I].Counted && Queue_[I].Refusal.empty())
      BatchProgress_.BatchBytes += std::max<std::int64_t>(0, FileSize64(Queue_[I].Path));
  // The queue may grow while a file is converted (files dropped meanwhile join it), so a file
  // is taken by its index each time, never by a reference kept across the conversion.
  for (std::size_t I = 0; I < Queue_.Size(); ++I) {
    Current_ = I;
    if (!Queue_[I].Counted) {
      // A row that names no file: it keeps its text, and the batch does not count it.
      Queue_[I].Outcome = Queue_[I].Refusal;
      continue;
    }
    // A close or a stop asked for during the batch ends it after the file being converted; the
    // files not reached say so.
    if (CloseRequested_ || StopRequested_) {
      Queue_[I].State = TBatchState::NotConverted;
      Queue_[I].Outcome = NotConvertedText;
      Run.CountNotReached(1);
      try {
        View_.SetQueueRow(I, QueueRow(I));
      } catch (...) {
        // The row keeps its old text; its state is kept all the same.
      }
      continue;
    }
    const std::string Path = Queue_[I].Path;
    const std::string Refusal = Queue_[I].Refusal;
    Queue_[I].State = TBatchState::Converting;
    BatchProgress_.CurrentBytes = Refusal.empty() ? std::max<std::int64_t>(0, FileSize64(Path)) : 0;
    Progress_.reset();
    BatchProgress_.File.reset();
    JoinedNote_.clear();
    try {
      View_.ShowQueueRow(I);
      View_.SetQueueRow(I, RunningRow());
    } catch (...) {
      // The row keeps its old text until its outcome comes.
    }
    TFileOutcome Outcome;
    try {
      Outcome = Refusal.empty() ? Run.ConvertFile(Path) : Run.CountRefused(Refusal);
    } catch (const std::exception& E) {
      Outcome = Run.CountRefused(ErrorPrefix + E.what());
    } catch (...) {
      Outcome = Run.CountRefused(ErrorPrefix + "Unknown error");
    }
    TakeOutcome(I, Outcome);
    if (Outcome.RinexPending)
      RinexRows_[Outcome.Number] = I;
    BatchProgress_.DoneBytes += BatchProgress_.CurrentBytes;
    BatchProgress_.CurrentBytes = 0;
    try {
      View_.SetQueueRow(I, QueueRow(I));
      Idle();
    } catch (...) {
      // The row keeps its old text; the outcome is kept all the same and copied whole.
    }
  }
  // The RINEX still being written; a stop or a close ends them.
  try {
    Run.Finish();
  } catch (...) {
    // A text that could not be shown; the rows keep what they had.
  }
  RinexRows_.clear();
  PendingNote_.clear();
  JoinedNote_.clear();
  try {
    Stat(BatchSummary(Run.Counts(), NumberFormat));
  } catch (...) {
    // Out of memory for one line: the last file's text stays.
  }
  Queue_.SetRunning(false);
  StopRequested_ = false;
  EndConverting();
}

void TFormController::TakeOutcome(std::size_t Index, const TFileOutcome& Outcome) {
  TBatchQueue::TFile& F = Queue_[Index];
  switch (Outcome.Result) {
  case TFileResult::Converted:
    F.State = Outcome.Warning.empty() ? TBatchState::Converted : TBatchState::Warning;
    break;
  case TFileResult::UpToDate:
    F.State = TBatchState::UpToDate;
    break;
  case TFileResult::Interrupted:
  case TFileResult::Failed:
    F.State = TBatchState::Failed;
    break;
  }
  F.Outcome = Outcome.Text;
  F.Warning = Outcome.Warning;
  F.WarningText = Outcome.WarningText;
  if (F.State == TBatchState::Failed)
    return;
  F.Capture = Outcome.Dest;
  F.CaptureBytes = ListedSize(Outcome.Dest);
  if (Outcome.StreamChecked) {
    F.Check = StreamShortText(Outcome.Stream, NumberFormat);
    F.CheckText = StreamSummaryText(Outcome.Stream, NumberFormat);
  } else {
    F.Check = F.CheckText = Outcome.StreamError;
  }
  F.RinexPending = Outcome.RinexPending;
  if (Outcome.RinexAsked && !Outcome.RinexPending)
    TakeRinex(Index, Outcome.Rinex);
}

void TFormController::TakeRinex(std::size_t Index, const TRinexOutcome& Rinex) {
  Queue_[Index].RinexPending = false;
  Queue_[Index].Rinex = Rinex.Text;
  Queue_[Index].RinexStopped = Rinex.Result == TRinexResult::Stopped;
}

void TFormController::ShowDescription() {
  const std::string Options = BatchOptionsText(BatchOptions_, RinexOptions_);
  View_.SetDescription(Options.empty() ? std::string(Label2Caption)
                                       : std::string(Label2Caption) + "\n" + Options);
}

void TFormController::SaveBatchOptions(const TBatchSettings& Options) {
  BatchOptions_ = Options;
  try {
    ShowDescription();
  } catch (...) {
    // The options hold all the same; the line shows them at the next change.
  }
  try {
    WriteBatchSettings(SettingsFileNow(), Options);
  } catch (const std::exception& E) {
    // The option holds for this session all the same.
    Stat(ErrorPrefix + "Cannot keep the batch options: " + E.what());
  }
}

const std::string& TFormController::SettingsFileNow() {
  if (INIFilename.empty())
    INIFilename = SettingsFile ? SettingsFile() : SettingsFileName(ExecutablePath());
  // A new user's settings folder may not exist yet: the window makes it only when it closes.
  EnsureFolderOf(INIFilename);
  return INIFilename;
}

void TFormController::SaveRinexOptions(const TRinexSettings& Options) {
  RinexOptions_ = Options;
  try {
    ShowDescription();
  } catch (...) {
    // The options hold all the same; the line shows them at the next change.
  }
  try {
    WriteRinexSettings(SettingsFileNow(), Options);
  } catch (const std::exception& E) {
    // The options hold for this session all the same.
    Stat(ErrorPrefix + "Cannot keep the RINEX options: " + E.what());
  }
}

void TFormController::EditRinexHeader() {
  try {
    TRinexHeaderForm Form = RinexHeaderFormOf(RinexOptions_.Header);
    if (!View_.AskForRinexHeader(Form))
      return;
    // Judged here too: a view's answer is only texts.
    if (!Form.Check()) {
      ReportError(Form.Why);
      return;
    }
    TRinexSettings Options = RinexOptions_;
    Options.Header = Form.Header;
    SaveRinexOptions(Options);
  } catch (const std::exception& E) {
    ReportError(E.what());
  } catch (...) {
    ReportError(UnknownError);
  }
}

void TFormController::SetRinexVersion(const std::string& Version) {
  if (!IsRinexVersion(Version))
    return;
  TRinexSettings Options = RinexOptions_;
  Options.Version = Version;
  SaveRinexOptions(Options);
}

void TFormController::SetRinexNames(bool Standard) {
  TRinexSettings Options = RinexOptions_;
  Options.Naming = Standard ? TRinexNaming::Standard : TRinexNaming::Plain;
  SaveRinexOptions(Options);
}

std::vector<TMenuItem> TFormController::QueueMenu(const std::vector<std::size_t>& Rows,
                                                  std::size_t OnRow) const {
  using M = TQueueMenuId;
  const auto Command = [](TQueueMenuId Id, std::string Caption, bool Enabled,
                          std::string Shortcut = {}) {
    TMenuItem Item;
    Item.Id = Id;
    Item.Caption = std::move(Caption);
    Item.Shortcut = std::move(Shortcut);
    Item.Enabled = Enabled;
    return Item;
  };
  // The options are the next run's: fixed while one runs, which alone can be stopped.
  const bool Options = !Queue_.Running();
  const auto Option = [&Command, Options](TQueueMenuId Id, std::string Caption, bool Checked,
                                          int RadioGroup = 0) {
    TMenuItem Item = Command(Id, std::move(Caption), Options);
    Item.Checkable = true;
    Item.Checked = Checked;
    Item.RadioGroup = RadioGroup;
    return Item;
  };
  TMenuItem Separator;
  Separator.Separator = true;
  constexpr int FolderGroup = 1, VersionGroup = 2;

  // RINEX is offered only where RTKLIB's convbin is installed.
  const bool RinexOffered = !FindConvbin().empty();
  const auto HasCapture = [this](std::size_t I) {
    return I < Queue_.Size() && !Queue_[I].Capture.empty();
  };
  const bool Beside = BatchOptions_.OutputFolder.empty();
  std::vector<TMenuItem> Menu{Command(M::Copy, CopyCaption, true),
                              Command(M::RemoveRows, RemoveRowsCaption, !Rows.empty(), "Del"),
                              Command(M::OpenFolder, OpenFolderCaption, OnRow < Queue_.Size()),
                              Command(M::SaveList, SaveListCaption, true)};
  if (RinexOffered)
    Menu.push_back(Command(
        M::WriteRinex, WriteRinexCaption,
        !Converting_ && (std::any_of(Rows.begin(), Rows.end(), HasCapture) || HasCapture(OnRow))));
  Menu.push_back(Separator);
  Menu.push_back(Option(M::CapturesBeside, CapturesBesideCaption, Beside, FolderGroup));
  Menu.push_back(Option(M::CapturesInto,
                        std::string(CapturesIntoCaption) +
                            (Beside ? std::string() : " (" + BatchOptions_.OutputFolder + ")"),
                        !Beside, FolderGroup));
  Menu.push_back(Option(M::SkipUpToDate, SkipUpToDateCaption, BatchOptions_.Update));
  if (RinexOffered) {
    Menu.push_back(Option(M::RinexOption, RinexOptionCaption, BatchOptions_.Rinex));
    Menu.push_back(Command(M::RinexHeader, RinexHeaderCaption, Options));
    Menu.push_back(Option(M::RinexVersionDefault, RinexVersionCaption(DefaultRinexVersion),
                          RinexOptions_.Version == DefaultRinexVersion, VersionGroup));
    Menu.push_back(Option(M::RinexVersionOther, RinexVersionCaption(OtherRinexVersion),
                          RinexOptions_.Version == OtherRinexVersion, VersionGroup));
    Menu.push_back(Option(M::StandardNames, StandardNamesCaption,
                          RinexOptions_.Naming == TRinexNaming::Standard));
  }
  Menu.push_back(Separator);
  Menu.push_back(Command(M::StopBatch, StopAfterCurrentCaption, Queue_.Running(), "Esc"));
  return Menu;
}

void TFormController::QueueMenuChosen(TQueueMenuId Id, const std::vector<std::size_t>& Rows,
                                      std::size_t OnRow) {
  switch (Id) {
  case TQueueMenuId::Copy:
    View_.PutOnClipboard(QueueCopyText(Rows, OnWindows ? "\r\n" : "\n"));
    break;
  case TQueueMenuId::RemoveRows:
    RemoveQueueRows(Rows);
    break;
  case TQueueMenuId::OpenFolder:
    if (OnRow < Queue_.Size())
      OpenQueueFolder(OnRow);
    break;
  case TQueueMenuId::SaveList:
    SaveQueueList();
    break;
  case TQueueMenuId::WriteRinex:
    WriteRinexOfRows(Rows, OnRow);
    break;
  case TQueueMenuId::CapturesBeside:
    CapturesBesideInputs();
    break;
  case TQueueMenuId::CapturesInto:
    ChooseBatchOutputFolder();
    break;
  case TQueueMenuId::SkipUpToDate:
    SetBatchUpdate(!BatchOptions_.Update);
    break;
  case TQueueMenuId::RinexOption:
    SetBatchRinex(!BatchOptions_.Rinex);
    break;
  case TQueueMenuId::RinexHeader:
    EditRinexHeader();
    break;
  case TQueueMenuId::RinexVersionDefault:
    SetRinexVersion(DefaultRinexVersion);
    break;
  case TQueueMenuId::RinexVersionOther:
    SetRinexVersion(OtherRinexVersion);
    break;
  case TQueueMenuId::StandardNames:
    SetRinexNames(RinexOptions_.Naming != TRinexNaming::Standard);
    break;
  case TQueueMenuId::StopBatch:
    StopBatch();
    break;
  case TQueueMenuId::Count:
    break;
  }
}

void TFormController::SetBatchRinex(bool Rinex) {
  TBatchSettings Options = BatchOptions_;
  Options.Rinex = Rinex;
  SaveBatchOptions(Options);
}

void TFormController::WriteRinexOfRows(std::vector<std::size_t> Rows, std::size_t OnRow) {
  if (Converting_)
    return;
  if (Rows.empty())
    Rows.push_back(OnRow);
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  BeginConverting();
  try {
    TConversionOptions Options = RunOptions();
    Options.Rinex = true;
    TConversionRun Run(Options, ConversionCalls(), NumberFormat);
    for (const std::size_t I : Rows) {
      if (I >= Queue_.Size() || Queue_[I].Capture.empty())
        continue;
      if (CloseRequested_ || StopRequested_)
        break;
      TakeRinex(I, Run.WriteRinexOf(Queue_[I].Path, Queue_[I].Capture));
      if (Run.ConvbinMissing())
        Queue_[I].Rinex = ErrorPrefix + ConvbinMissingText;
      View_.SetQueueRow(I, QueueRow(I));
      Idle();
    }
    const TBatchCounts& Counts = Run.Counts();
    Stat("RINEX: " + FormatGroupedInt(Counts.RinexWritten, NumberFormat) + " written, " +
         FormatGroupedInt(Counts.RinexNotWritten, NumberFormat) + " not written");
  } catch (const std::exception& E) {
    Stat(ErrorPrefix + E.what());
  } catch (...) {
    Stat(ErrorPrefix + "Unknown error");
  }
  StopRequested_ = false;
  EndConverting();
}

void TFormController::CheckStream() {
  if (Converting_)
    return;
  const std::optional<std::string> Name = InputName();
  if (!Name || Name->empty())
    return;
  BeginConverting();
  try {
    TStreamSummary Summary;
    std::string Error;
    if (CheckStreamFile(*Name, StreamStartOf(*Name), Summary, Error, [this] {
          Idle();
          return true;
        }))
      Stat(ExtractFileName(*Name) + ": " + StreamSummaryText(Summary, NumberFormat));
    else
      Stat(ErrorPrefix + Error);
  } catch (const std::exception& E) {
    Stat(ErrorPrefix + E.what());
  } catch (...) {
    Stat(ErrorPrefix + "Unknown error");
  }
  EndConverting();
}

void TFormController::SetBatchUpdate(bool Update) {
  TBatchSettings Options = BatchOptions_;
  Options.Update = Update;
  SaveBatchOptions(Options);
}

void TFormController::ChooseBatchOutputFolder() {
  try {
    std::string Start = BatchOptions_.OutputFolder;
    if (Start.empty() && !Queue_.Empty())
      Start = ExtractFilePath(Queue_[0].Path);
    const std::string Folder = View_.AskForFolder(Start);
    if (Folder.empty())
      return;
    TBatchSettings Options = BatchOptions_;
    Options.OutputFolder = Folder;
    SaveBatchOptions(Options);
  } catch (const std::exception& E) {
    ReportError(E.what());
  } catch (...) {
    ReportError(UnknownError);
  }
}

void TFormController::CapturesBesideInputs() {
  TBatchSettings Options = BatchOptions_;
  Options.OutputFolder.clear();
  SaveBatchOptions(Options);
}

TQueueRow TFormController::RunningRow() const {
  std::size_t Number = 0, Count = 0;
  for (std::size_t I = 0; I < Queue_.Size(); ++I)
    if (Queue_[I].Counted) {
      ++Count;
      if (I <= Current_)
        ++Number;
    }
  TQueueRow Row = Queue_.Row(Current_, NumberFormat);
  Row.State = RunningStateText(BatchProgress_, Number, Count, Milliseconds(), NumberFormat);
  Row.Whole = Queue_[Current_].Path + ": " + Row.State;
  return Row;
}

bool TFormController::StopBatch() {
  if (!Queue_.Running())
    return false;
  StopRequested_ = true;
  try {
    PendingNote_ = StopAfterCurrentText;
    View_.RepaintStatus();
  } catch (...) {
    // The stop holds all the same; the rows say it once the file is done.
  }
  return true;
}

void TFormController::RemoveQueueRows(const std::vector<std::size_t>& Selected) {
  try {
    const bool Running = Queue_.Running();
    if (Queue_.Empty() || Queue_.Remove(Selected, Running ? Current_ + 1 : 0) == 0)
      return;
    if (Queue_.Empty()) {
      Queue_.Clear();
      View_.ShowQueue({}, {});
      return;
    }
    ShowQueueRows();
    if (Running)
      return;
    // The box names the first file still queued, and the header view shows its header.
    SetInputName(Queue_[0].Path);
    Queue_.SetBoxText(View_.BoxText());
    ShowHeaderOf(Queue_[0].Refusal.empty() ? Queue_[0].Path : std::string());
    Stat(Queue_.QueuedText(NumberFormat));
  } catch (const std::exception& E) {
    ReportError(E.what());
  } catch (...) {
    ReportError(UnknownError);
  }
}

void TFormController::SaveQueueList() {
  if (Queue_.Empty())
    return;
  std::string Name;
  try {
    Name = View_.AskForSaveName(ExtractFilePath(Queue_[0].Path), QueueListName);
    if (Name.empty())
      return;
    SaveListFile(Name, Queue_.CsvText("\r\n"));
    Stat("List saved to '" + Name + "'");
  } catch (const std::exception& E) {
    Stat(ErrorPrefix + "Cannot save the list to '" + Name + "': " + E.what());
  } catch (...) {
    Stat(ErrorPrefix + "Cannot save the list to '" + Name + "'");
  }
}

void TFormController::OpenQueueFolder(std::size_t Index) {
  if (Index >= Queue_.Size())
    return;
  try {
    const TBatchQueue::TFile& F = Queue_[Index];
    const std::string& File = F.Capture.empty() ? F.Path : F.Capture;
    const std::string Folder = ExtractFilePath(File);
    if (!View_.OpenFolder(Folder, File))
      Stat(ErrorPrefix + "Cannot open the folder '" + Folder +
           "': no file manager is set up to show folders here");
  } catch (const std::exception& E) {
    ReportError(E.what());
  } catch (...) {
    ReportError(UnknownError);
  }
}

void TFormController::btConvertClick() {
  if (Converting_)
    return;
  try {
    const std::string Text = View_.BoxText();
    if (!Queue_.Empty()) {
      if (Text == Queue_.BoxText()) {
        RunBatch();
        return;
      }
      LeaveBatch();
    }
    const TConvertPlan Plan = PlanConvert(Input_.Name(Text), Text);
    if (!Plan.Refusal.empty()) {
      Stat(Plan.Refusal);
      return;
    }
    if (IsDefault(BatchOptions_))
      XCopyFile(Plan.Source, Plan.Dest);
    else
      ConvertWithOptions(Plan.Source);
  } catch (...) {
    // The conversion reports through the status line; nothing else is left to tell.
  }
}

void TFormController::ReportError(const std::string& Text) {
  try {
    View_.ShowMessage(Text);
  } catch (...) {
    // Nothing better is left to do with an error that cannot even be shown.
  }
}

void TFormController::FormShow() {
  try {
    INIFilename = SettingsFile ? SettingsFile() : SettingsFileName(ExecutablePath());
    EnsureFolderOf(INIFilename);
    TShowFacts Facts;
    Facts.Stored = ReadFormSettings(INIFilename);
    BatchOptions_ = ReadBatchSettings(INIFilename);
    RinexOptions_ = ReadRinexSettings(INIFilename);
    ShowDescription();
    Facts.BoxName = Input_.NameOrText(View_.BoxText());
    View_.GatherShowFacts(Facts);
    const TShowPlan Plan = PlanFormShow(Facts);
    if (Plan.InputName)
      SetInputName(*Plan.InputName);
    View_.ApplyShowPlan(Plan);
    View_.SetCaption(FormCaption());
  } catch (const std::exception& E) {
    // Shown once the window is up: the window becomes visible all the same.
    View_.ShowMessageLater(E.what());
  } catch (...) {
    View_.ShowMessageLater(UnknownError);
  }
}

bool TFormController::CloseQuery() {
  if (!Converting_)
    return true;
  // The conversion runs to its end; the window closes when it returns. In a batch that is the end
  // of the file being converted, which the status line says.
  CloseRequested_ = true;
  if (Queue_.Running()) {
    try {
      PendingNote_ = ClosingAfterCurrentText;
      View_.RepaintStatus();
    } catch (...) {
      // The close holds all the same.
    }
  }
  return false;
}

void TFormController::FormDestroy() {
  if (Destroyed_)
    return;
  Destroyed_ = true;
  if (INIFilename.empty())
    return; // never shown: there are no bounds of the user's to keep
  try {
    const std::string Text = View_.BoxText();
    SaveFormSettings(INIFilename,
                     SettingsToSave(View_.BoundsToStore(), Input_.Name(Text).value_or(Text)));
  } catch (...) {
    // A settings file that cannot be written loses the values, silently.
  }
}
