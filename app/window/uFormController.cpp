#include "uFormController.h"

#include "Batch.h"
#include "Conversion.h"
#include "ConvertStep.h"
#include "uClock.h"
#include "uSettings.h"
#include "version.h"

#include <algorithm>
#include <exception>
#include <regex>
#include <utility>

// ---------------------------------------------------------------------------------------------
// Layout

const std::array<TDesignControl, ControlCount> DesignControls = {{
    {TControl::Label1, {16, 12, 42, 13}, AnchorLeft | AnchorTop},
    {TControl::FileName, {75, 8, 464, 21}, AnchorLeft | AnchorTop | AnchorRight},
    {TControl::Open, {543, 6, 90, 25}, AnchorTop | AnchorRight},
    {TControl::Header, {80, 35, 553, 462}, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom},
    {TControl::Label2, {80, 498, 423, 28}, AnchorLeft | AnchorRight | AnchorBottom},
    {TControl::Convert, {543, 500, 90, 25}, AnchorRight | AnchorBottom},
    {TControl::StatusBar, {0, 527, 635, 19}, AnchorLeft | AnchorRight | AnchorBottom},
}};

TQueueLayout QueueLayout(const TBounds& Header, int Dpi) {
  const int Gap = ScaleToDpi(6, Dpi);
  const int Least = ScaleToDpi(60, Dpi);
  int QueueHeight = std::max(Header.Height * 2 / 5, Least);
  QueueHeight = std::min(QueueHeight, (Header.Height - Gap) / 2);
  QueueHeight = std::max(QueueHeight, 0);
  TQueueLayout L;
  L.Header = Header;
  L.Header.Height = std::max(Header.Height - QueueHeight - Gap, 0);
  L.Queue = {Header.Left, Header.Top + Header.Height - QueueHeight, Header.Width, QueueHeight};
  return L;
}

int ScaleToDpi(int Pixels, int Dpi) {
  // Half a pixel away from zero, as MulDiv rounds.
  const long long N = static_cast<long long>(Pixels) * Dpi;
  return static_cast<int>(N >= 0 ? (N + 48) / 96 : -((-N + 48) / 96));
}

namespace {

// One axis of a control: the distances to the edges it is anchored to are scaled, not its
// position, so that rounding at any DPI never moves a control past the client's edge.
void Span(int Pos, int Size, int Design, int Client, bool Near, bool Far, int Dpi, int& OutPos,
          int& OutSize) {
  const int FarGap = ScaleToDpi(Design - Pos - Size, Dpi);
  if (Near && Far) {
    OutPos = ScaleToDpi(Pos, Dpi);
    OutSize = Client - FarGap - OutPos;
  } else if (Far) {
    OutSize = ScaleToDpi(Size, Dpi);
    OutPos = Client - FarGap - OutSize;
  } else {
    OutPos = ScaleToDpi(Pos, Dpi);
    OutSize = ScaleToDpi(Size, Dpi);
  }
}

TBounds& At(TFormLayout& Layout, TControl C) {
  return Layout[static_cast<std::size_t>(C)];
}

} // namespace

TFormLayout FormLayout(int ClientWidth, int ClientHeight, const TLayoutMeasures& M) {
  TFormLayout L{};
  for (const TDesignControl& D : DesignControls) {
    TBounds& B = At(L, D.Control);
    Span(D.Bounds.Left, D.Bounds.Width, DesignClientWidth, ClientWidth,
         (D.Anchors & AnchorLeft) != 0, (D.Anchors & AnchorRight) != 0, M.Dpi, B.Left, B.Width);
    Span(D.Bounds.Top, D.Bounds.Height, DesignClientHeight, ClientHeight,
         (D.Anchors & AnchorTop) != 0, (D.Anchors & AnchorBottom) != 0, M.Dpi, B.Top, B.Height);
  }
  // The caption label is as large as its text needs in the font used: a wider font than the
  // design's would cut "Filename" short.
  TBounds& Label1 = At(L, TControl::Label1);
  Label1.Width = std::max(Label1.Width, M.Label1Width);
  Label1.Height = std::max(Label1.Height, M.Label1Height);
  // The status line is as tall as its font needs, along the bottom; what it needs beyond the
  // design is taken from the header view, and the controls between move up with it.
  TBounds& Status = At(L, TControl::StatusBar);
  const int StatusGrowth = std::max(0, M.StatusHeight - Status.Height);
  Status.Height += StatusGrowth;
  Status.Top = ClientHeight - Status.Height;
  TBounds& Header = At(L, TControl::Header);
  TBounds& Label2 = At(L, TControl::Label2);
  Header.Height -= StatusGrowth;
  Label2.Top -= StatusGrowth;
  At(L, TControl::Convert).Top -= StatusGrowth;
  // The description grows upward into the header view, by no more than the view has.
  if (M.Label2Height && Label2.Width > 0) {
    const int Wanted = M.Label2Height(Label2.Width) - Label2.Height;
    const int Growth = std::clamp(Wanted, 0, std::max(0, Header.Height));
    Header.Height -= Growth;
    Label2.Top -= Growth;
    Label2.Height += Growth;
  }
  for (TBounds& B : L) {
    B.Width = std::max(0, B.Width);
    B.Height = std::max(0, B.Height);
  }
  return L;
}

// ---------------------------------------------------------------------------------------------
// Texts the windows show

const char* const FormTitle = "Tovrast";
const char* const Label1Caption = "Filename";
const char* const OpenCaption = "1. Select Input";
const char* const Label2Caption =
    "Converts file to 'streamed data capture' file in same folder with extension '.cap'. The "
    "output file is suitable for use with the Trimble 'Convert to RINEX' tool.";
const char* const ConvertCaption = "2. Convert";
const char* const CopyCaption = "Copy";
const char* const HeaderViewName = "File header";
const char* const StatusName = "Status";
const char* const QueueName = "Files to convert";

#ifdef _WIN32
const std::array<TFileFilter, 2> OpenDialogFilters = {
    {{"HCN Files (*.hcn)", "*.hcn"}, {"All Files (*.*)", "*.*"}}};
#else
const std::array<TFileFilter, 2> OpenDialogFilters = {
    {{"HCN Files (*.hcn)", "*.hcn"}, {"All Files (*)", "*"}}};
#endif
const char* const OpenDialogExtension = "hcn";

// ---------------------------------------------------------------------------------------------
// Status line

namespace {

constexpr const char* Ellipsis = "\xE2\x80\xA6";

// The byte offsets where the characters of a UTF-8 text start, and its end.
std::vector<std::size_t> CharacterStarts(const std::string& S) {
  std::vector<std::size_t> Starts;
  for (std::size_t I = 0; I < S.size(); ++I)
    if ((static_cast<unsigned char>(S[I]) & 0xC0) != 0x80)
      Starts.push_back(I);
  Starts.push_back(S.size());
  return Starts;
}

// The longest text made by Make(K) for K in [0, Count] that fits, Make's width growing with K;
// empty when even Make(0) does not fit.
template <typename TMake>
std::string Longest(std::size_t Count, const TMake& Make, const TTextWidth& Width, int Room) {
  if (Width(Make(0)) > Room)
    return {};
  std::size_t Fits = 0, TooMany = Count + 1;
  while (TooMany - Fits > 1) {
    const std::size_t Mid = Fits + (TooMany - Fits) / 2;
    if (Width(Make(Mid)) <= Room)
      Fits = Mid;
    else
      TooMany = Mid;
  }
  return Make(Fits);
}

std::string ElideRight(const std::string& S, const TTextWidth& Width, int Room) {
  if (Width(S) <= Room)
    return S;
  const std::vector<std::size_t> Starts = CharacterStarts(S);
  const std::size_t Count = Starts.size() - 1;
  return Longest(
      Count - 1, [&](std::size_t K) { return S.substr(0, Starts[K]) + Ellipsis; }, Width, Room);
}

std::string ElideMiddle(const std::string& S, const TTextWidth& Width, int Room) {
  if (Width(S) <= Room)
    return S;
  const std::vector<std::size_t> Starts = CharacterStarts(S);
  const std::size_t Count = Starts.size() - 1;
  const auto Make = [&](std::size_t Kept) {
    const std::size_t Head = (Kept + 1) / 2, Tail = Kept / 2;
    return S.substr(0, Starts[Head]) + Ellipsis + S.substr(Starts[Count - Tail]);
  };
  return Longest(Count - 1, Make, Width, Room);
}

bool IsSeparator(char C) {
  return C == '/' || C == '\\';
}

} // namespace

std::string FitStatusText(const std::string& Text, const TTextWidth& Width, int Room) {
  const int Whole = Width(Text);
  if (Whole <= Room)
    return Text;
  // The texts name files either quoted ('/logs/base.cap', 'C:\logs\base.cap') or as a word of
  // their own (Missing source file /logs/base.hcn); the rest says what happened.
  static const std::regex PathPattern(
      R"('([^']*[/\\][^']*)'|(?:^|\s)([/\\]\S+|[A-Za-z]:[/\\]\S*))");
  std::vector<std::string> Pieces; // text and paths in turn: even indexes text, odd paths
  std::size_t Done = 0;
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), PathPattern);
       It != std::sregex_iterator(); ++It) {
    const std::smatch& M = *It;
    const int Group = M[1].matched ? 1 : 2;
    const auto Start = static_cast<std::size_t>(M.position(Group));
    Pieces.push_back(Text.substr(Done, Start - Done));
    Pieces.push_back(M.str(Group));
    Done = Start + static_cast<std::size_t>(M.length(Group));
  }
  Pieces.push_back(Text.substr(Done));
  // A path is shortened in its folders first: its file name says most about it. Every path
  // longer than a common limit is shortened down to it, the largest limit with which the text
  // fits; no path goes below a few characters from either end.
  const auto ShortPath = [&](const std::string& Path, int Limit) {
    std::size_t Slash = Path.size();
    while (Slash > 0 && !IsSeparator(Path[Slash - 1]))
      --Slash;
    if (Slash > 1) {
      const std::string Name = Path.substr(Slash - 1);
      const int FolderRoom = Limit - Width(Name);
      if (FolderRoom >= Width(Name.substr(0, 1) + Ellipsis))
        return ElideRight(Path.substr(0, Slash - 1), Width, FolderRoom) + Name;
    }
    return ElideMiddle(Path, Width, Limit);
  };
  const auto WithLimit = [&](int Limit) {
    std::string Out;
    for (std::size_t I = 0; I < Pieces.size(); ++I)
      Out += (I % 2 == 1 && Width(Pieces[I]) > Limit) ? ShortPath(Pieces[I], Limit) : Pieces[I];
    return Out;
  };
  int Fits = Width(std::string("/ab") + Ellipsis + "xyz");
  int TooWide = Whole;
  while (TooWide - Fits > 1) {
    const int Mid = Fits + (TooWide - Fits) / 2;
    if (Width(WithLimit(Mid)) <= Room)
      Fits = Mid;
    else
      TooWide = Mid;
  }
  // Too narrow even so: both ends stay, the start saying what was done, the end the outcome
  // (the reason of an error, the per cent, the seconds).
  return ElideMiddle(WithLimit(Fits), Width, Room);
}

// ---------------------------------------------------------------------------------------------
// The window program's command line

namespace {

constexpr const char* ProgramName = "tovrast";

TProgramExit UsageExit(const std::string& Message) {
  return {2,
          {},
          std::string(ProgramName) + ": " + Message + "\nTry '" + ProgramName +
              " --help' for more information.\n"};
}

} // namespace

std::optional<TProgramExit> WindowEarlyOptions(const std::vector<std::string>& Args) {
  for (const std::string& Arg : Args) {
    if (Arg == "--")
      break;
    if (Arg == "--help")
      return TProgramExit{0, WindowUsageText, {}};
    if (Arg == "--version")
      return TProgramExit{
          0, std::string(ProgramName) + " " + TOVRAST_VERSION + "\n" + TOVRAST_LICENSE_LINES, {}};
    if (Arg.starts_with("--"))
      return UsageExit("unknown option '" + Arg + "'");
  }
  return std::nullopt;
}

std::optional<TProgramExit> WindowFileArguments(const std::vector<std::string>& Args,
                                                std::vector<std::string>& Files) {
  if (const std::string Error = TakeFileArguments(Args, Files); !Error.empty())
    return UsageExit(Error);
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The controller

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
    ReportError("Unknown error while opening the file.");
    return;
  }
  if (Chosen.empty())
    return;
  try {
    if (Chosen.size() == 1)
      TakeInput(ChosenInput(Chosen.front()));
    else
      TakeFiles(ChosenFiles(Chosen));
  } catch (...) {
    ReportError("Unknown error while opening the file.");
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
    ReportError("Unknown error while reading the header.");
  }
}

void TFormController::OpenGivenFile(const std::string& Path) {
  try {
    TakeInput(GivenInput(Path));
  } catch (...) {
    ReportError("Unknown error while opening the file.");
  }
}

void TFormController::OpenGivenFiles(const std::vector<std::string>& Paths) {
  try {
    TakeFiles(GivenFiles(Paths));
  } catch (...) {
    ReportError("Unknown error while opening the file.");
  }
}

void TFormController::DropFiles(const std::function<std::vector<TDroppedUrl>()>& Read) {
  try {
    TakeFiles(DroppedFiles(Read()));
  } catch (...) {
    ReportError("Unknown error while opening the dropped file.");
  }
}

void TFormController::TakeFiles(std::vector<TBatchFile> Files) {
  if (Files.empty())
    return;
  // One file, of a folder too: as if that file alone had been chosen.
  if (Files.size() == 1 && Files.front().Refusal.empty()) {
    SelectInput(Files.front().Path);
    return;
  }
  // A batch being converted keeps its files: a new one waits until it has ended.
  if (BatchRunning_)
    return;
  if (Files.size() == 1) {
    Stat(Files.front().Refusal);
    return;
  }
  std::vector<TQueued> Queue;
  Queue.reserve(Files.size());
  for (TBatchFile& F : Files)
    Queue.push_back({std::move(F.Path), std::move(F.Refusal), {}});
  // The box names the first file, so that it is the one stored and a later single run takes it.
  // The queue is set only after: a view may report the box's new text as an edit.
  Queue_.clear();
  SetInputName(Queue.front().Path);
  QueueBoxText_ = View_.BoxText();
  Queue_ = std::move(Queue);
  std::vector<std::string> Rows;
  Rows.reserve(Queue_.size());
  for (std::size_t I = 0; I < Queue_.size(); ++I)
    Rows.push_back(QueueRowText(I));
  View_.ShowQueue(Rows);
  ShowHeaderOf(Queue_.front().Refusal.empty() ? Queue_.front().Path : std::string());
  Stat(FormatGroupedInt(static_cast<std::int64_t>(Queue_.size()), NumberFormat) +
       " files queued; \"" + ConvertCaption + "\" converts them in order.");
}

void TFormController::LeaveBatch() {
  if (Queue_.empty() || BatchRunning_)
    return;
  Queue_.clear();
  QueueBoxText_.clear();
  View_.ShowQueue({});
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
  if (!Queue_.empty() && !Converting_ && View_.BoxText() != QueueBoxText_)
    LeaveBatch();
}

void TFormController::QueueRowSelected(std::size_t Index) {
  if (Index >= Queue_.size())
    return;
  try {
    ShowHeaderOf(Queue_[Index].Refusal.empty() ? Queue_[Index].Path : std::string());
  } catch (...) {
    View_.SetHeaderText({});
  }
}

std::string TFormController::QueueRowText(std::size_t Index) const {
  const TQueued& Q = Queue_.at(Index);
  const std::string& Text = Q.Outcome.empty() ? Q.Refusal : Q.Outcome;
  return Text.empty() ? Q.Path : Q.Path + ": " + Text;
}

std::string TFormController::QueueCopyText(const std::vector<std::size_t>& Selected,
                                           const char* NewLine) const {
  std::string Text;
  const auto Add = [&](std::size_t Index) {
    if (Index >= Queue_.size())
      return;
    if (!Text.empty())
      Text += NewLine;
    Text += QueueRowText(Index);
  };
  if (Selected.empty())
    for (std::size_t I = 0; I < Queue_.size(); ++I)
      Add(I);
  else
    for (const std::size_t I : Selected)
      Add(I);
  return Text;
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
  if (Progress_)
    return ProgressText(Progress_->first, Progress_->second, NumberFormat);
  return Status_;
}

void TFormController::Idle() {
  const std::int64_t Now = Milliseconds();
  if (Now - LastEventsMs_ < EventIntervalMs)
    return;
  if (Now - LastPaintMs_ >= PaintIntervalMs) {
    View_.RepaintStatus();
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
  return {[this](const std::string& S) { Stat(S); },
          [this](std::int64_t Written, std::int64_t Total) {
            // Only kept: the text is made when the status line is painted.
            Progress_.emplace(Written, Total);
            View_.ProgressSet(Written, Total);
          },
          // The window never stops a conversion: a close asked for meanwhile waits for its end.
          [this] {
            Idle();
            return true;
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
    TConversionRun Run({}, ConversionCalls(), NumberFormat);
    Ok = Run.ConvertFileTo(Source, Dest).Result == TFileResult::Converted;
  } catch (...) {
    // The conversion reports through the status line; nothing else is left to tell.
  }
  EndConverting();
  return Ok;
}

void TFormController::RunBatch() {
  BeginConverting();
  BatchRunning_ = true;
  TConversionRun Run({}, ConversionCalls(), NumberFormat);
  for (std::size_t I = 0; I < Queue_.size(); ++I) {
    // A close asked for during the batch ends it after the file being converted.
    if (CloseRequested_)
      break;
    TQueued& File = Queue_[I];
    try {
      if (!File.Refusal.empty()) {
        Run.CountRefused(File.Refusal);
      } else if (const THeaderPreview Preview = ReadHeader(File.Path); !Preview.Ok) {
        // What Select Input refuses a file with alone, it is refused with here.
        Run.CountRefused(Preview.Text);
      } else {
        Run.ConvertFile(File.Path);
      }
    } catch (const std::exception& E) {
      Run.CountRefused(ErrorPrefix + E.what());
    } catch (...) {
      Run.CountRefused(ErrorPrefix + "Unknown error");
    }
    File.Outcome = Status_;
    try {
      View_.SetQueueRow(I, QueueRowText(I));
      Idle();
    } catch (...) {
      // The row keeps its old text; the outcome is kept all the same and copied whole.
    }
  }
  try {
    Stat(BatchSummary(Run.Counts(), NumberFormat));
  } catch (...) {
    // Out of memory for one line: the last file's text stays.
  }
  BatchRunning_ = false;
  EndConverting();
}

void TFormController::btConvertClick() {
  if (Converting_)
    return;
  try {
    const std::string Text = View_.BoxText();
    if (!Queue_.empty()) {
      if (Text == QueueBoxText_) {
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
    XCopyFile(Plan.Source, Plan.Dest);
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
    View_.ShowMessageLater("Unknown error");
  }
}

bool TFormController::CloseQuery() {
  if (!Converting_)
    return true;
  // The conversion runs to its end; the window closes when it returns.
  CloseRequested_ = true;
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
