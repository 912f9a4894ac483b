/*
 * Turns plain facts about the window, the given file names and the stored settings into decisions
 * for the caller to carry out: a show plan, the bounds to store, a choice or its refusal, a
 * convert plan. The disk is touched to tell folders from files, to scan a given folder and to read
 * or write the settings. A refusal travels as text in the result, so one bad name does not stop
 * the others of a batch. Names stay bytes throughout, because the text in the box may be a lossy
 * copy.
 */
#include "uFormLogic.h"

#include "Batch.h"
#include "Conversion.h"
#include "Version.h"
#include "uUtility.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// U+FFFD in UTF-8.
constexpr const char* ReplacementCharacter = "\xEF\xBF\xBD";

// Why a name the box holds only as a replacement-character copy is refused.
constexpr const char* LossyNameReason =
    "its name is not valid UTF-8 and the box cannot hold it exactly; drop the file on the window";

TInputChoice Refused(std::string Text) {
  TInputChoice C;
  C.Refusal = std::move(Text);
  return C;
}

TInputChoice Selected(std::string Path) {
  TInputChoice C;
  C.Select = std::move(Path);
  return C;
}

} // namespace

// Client 100 wide at Left 50 with side margins of 8 becomes 116 wide at Left 42.
TBounds WithFrame(const TBounds& Client, const TMargins& Frame) {
  return {Client.Left - Frame.Left, Client.Top - Frame.Top, Client.Width + Frame.Left + Frame.Right,
          Client.Height + Frame.Top + Frame.Bottom};
}

TStoredBounds StoredBoundsOf(const TStoredFormSettings& Stored) {
  // A stored size below 1 counts as not stored, which can turn otherwise complete bounds into
  // partial ones. Positions pass unchecked, since a negative one is valid on a monitor left of the
  // main one.
  const auto Size = [](const std::optional<std::int32_t>& V) {
    return V && *V >= 1 ? std::optional<int>(*V) : std::nullopt;
  };
  return {Stored.Left, Stored.Top, Size(Stored.Width), Size(Stored.Height)};
}

TFormPlacement FitStoredBounds(const TStoredBounds& Bounds, const TBounds& Outer,
                               const TScreenInfo& Screens) {
  TFormPlacement P;
  P.Left = Bounds.Left.value_or(Outer.Left);
  P.Top = Bounds.Top.value_or(Outer.Top);
  P.Width = Bounds.Width.value_or(Outer.Width);
  P.Height = Bounds.Height.value_or(Outer.Height);
  // With no monitor known there is nothing to fit to, and the values stay as they are.
  if (Screens.MonitorCount > 0)
    FitFormToScreen(P, Screens);
  return P;
}

TShowPlan PlanFormShow(const TShowFacts& Facts) {
  TShowPlan Plan;
  // Kept as bytes: a stored name that is not valid UTF-8 still names its file exactly.
  if (Facts.Stored.LastFN && *Facts.Stored.LastFN != Facts.BoxName)
    Plan.InputName = Facts.Stored.LastFN;
  Plan.Unminimize = Facts.Minimized;
  Plan.Bounds = StoredBoundsOf(Facts.Stored);
  Plan.Fitted = FitStoredBounds(Plan.Bounds, Facts.Outer, Facts.Screens);
  const TStoredBounds& B = Plan.Bounds;
  const TFormPlacement& P = Plan.Fitted;
  // Partial bounds plan no Move or Resize: only a stored size is applied. Stored Left and Width
  // alone give OuterWidth, with Left reaching the caller just in Bounds and Fitted.
  if (B.Any() && !B.All()) {
    Plan.Partial = true;
    if (B.Width)
      Plan.OuterWidth = P.Width;
    if (B.Height)
      Plan.OuterHeight = P.Height;
    return Plan;
  }
  const TBounds Fitted{P.Left, P.Top, P.Width, P.Height};
  // Here all four bounds are stored or none is, so testing one stands for all. With none stored, a
  // Move or Resize is planned only if fitting changed the window's present bounds.
  if (B.Left || P.Left != Facts.Outer.Left || P.Top != Facts.Outer.Top)
    Plan.Move = Fitted;
  if (B.Width || P.Width != Facts.Outer.Width || P.Height != Facts.Outer.Height)
    Plan.Resize = Fitted;
  return Plan;
}

std::string FormCaption() {
  return "Tovrast (" + GetBuildText() + ")";
}

// The order of the cases matters: bounds recorded at closing win, and a window both minimized and
// maximized is stored by its normal client area.
TBounds BoundsToStore(const TCloseFacts& Facts) {
  if (Facts.ClosedBounds)
    return *Facts.ClosedBounds;
  if (Facts.Maximized && !Facts.Minimized)
    return WithFrame(Facts.Client, Facts.Frame);
  const TBounds Client = Facts.Minimized ? Facts.NormalClient : Facts.Client;
  // A client area unchanged since the restore gives back the restored bounds themselves, so frame
  // margins reported differently now cannot shift what is stored.
  if (Facts.RestoredClient && Facts.Restored && Client == *Facts.RestoredClient)
    return *Facts.Restored;
  return WithFrame(Client, Facts.Frame);
}

TFormSettings SettingsToSave(const TBounds& Outer, const std::string& BoxName) {
  // Top comes before Left here, the reverse of TBounds.
  return {Outer.Top, Outer.Left, Outer.Width, Outer.Height, BoxName};
}

// A value missing from the settings equals nothing, so incomplete settings are written again.
bool AlreadyStored(const TStoredFormSettings& Stored, const TFormSettings& Values) {
  return Stored.Top == Values.Top && Stored.Left == Values.Left && Stored.Width == Values.Width &&
         Stored.Height == Values.Height && Stored.LastFN == Values.LastFN;
}

bool SaveFormSettings(const std::string& IniFileName, const TFormSettings& Values) {
  if (AlreadyStored(ReadFormSettings(IniFileName), Values))
    return false;
  WriteFormSettings(IniFileName, Values);
  return true;
}

// Shown must be exactly what the box will give back for Bytes, as Name compares the two.
void TInputName::Set(std::string Bytes, std::string Shown) {
  Bytes_ = std::move(Bytes);
  Shown_ = std::move(Shown);
}

std::optional<std::string> TInputName::Name(const std::string& Text) const {
  // This test must come first: the untouched text of a non-UTF-8 name holds a replacement
  // character, yet its bytes are known. Once such a text is edited, the lost byte cannot be
  // recovered and there is no name.
  if (Text == Shown_)
    return Bytes_;
  if (HasReplacementCharacter(Text))
    return std::nullopt;
  return Text;
}

bool HasReplacementCharacter(const std::string& Text) {
  return Text.find(ReplacementCharacter) != std::string::npos;
}

namespace {

// The UTF-16 code units of UTF-8 text: one for each character, two for one past U+FFFF (a
// four-byte form); a byte that starts no form counts as one, as the replacement character it
// becomes.
std::size_t Utf16Units(const std::string& Text) {
  std::size_t Units = 0;
  for (const char C : Text) {
    const auto B = static_cast<unsigned char>(C);
    // Bytes 0x80 to 0xBF add nothing: C3 A9 counts one unit, F0 9F 98 80 counts two.
    if (B < 0x80 || B >= 0xC0)
      ++Units;
    if (B >= 0xF0 && B <= 0xF4)
      ++Units;
  }
  return Units;
}

} // namespace

TChooserStart ChooserStartFor(const std::string& BoxName, std::size_t FolderLimit) {
  std::string Folder = ExtractFilePath(BoxName);
  // Up one folder at a time: each step drops the closing separator and the last part.
  while (!Folder.empty() && Utf16Units(Folder) > FolderLimit) {
    // Without this the folder would still end in its separator and the loop would never get
    // shorter: "/data/long/" becomes "/data/long", then "/data/".
    Folder.pop_back();
    Folder = ExtractFilePath(Folder);
  }
  return {Folder, ExtractFileName(BoxName)};
}

TInputChoice ChosenInput(const std::string& Chosen) {
  if (!HasReplacementCharacter(Chosen))
    return Selected(Chosen);
  // The box shows the name, but no file is read by a name that may be another file's.
  TInputChoice C = Refused("Cannot open '" + Chosen + "': " + LossyNameReason + "!");
  C.BoxText = Chosen;
  return C;
}

TInputChoice GivenInput(const std::string& Path) {
  // The dialog offers files only; a folder given from outside it is not taken into the box.
  std::error_code Ec;
  // With the error code a path that is missing or cannot be examined gives false instead of
  // throwing, and is selected as a file name.
  if (std::filesystem::is_directory(PathFromUtf8(Path), Ec))
    return Refused("Cannot open '" + Path + "': it is a folder, not a file!");
  return Selected(Path);
}

namespace {

bool IsLocal(const TDroppedUrl& Url) {
  return Url.IsLocalFile && (Url.Host.empty() || Url.Host == "localhost");
}

} // namespace

TInputChoice DroppedInput(const TDroppedUrl& Url) {
  if (!IsLocal(Url))
    return Refused("Cannot open '" + Url.Display + "': only local files can be opened!");
  return GivenInput(Url.Path);
}

namespace {

// What one given name comes to, appended to Files.
void AddGivenFiles(const std::string& Path, std::vector<TBatchFile>& Files) {
  // Each given name leaves at least one entry, so none vanishes silently.
  std::error_code Ec;
  if (!std::filesystem::is_directory(PathFromUtf8(Path), Ec)) {
    Files.push_back({Path, {}});
    return;
  }
  TFolderScan Scan = HcnFilesIn(Path, false);
  // An error does not discard the files found: one error and three files give four entries, the
  // error first.
  if (!Scan.Errors.empty())
    Files.push_back({Path, Scan.Errors.front()});
  else if (Scan.Files.empty())
    Files.push_back({Path, "Cannot open '" + Path + "': the folder holds no HCN file!"});
  for (std::string& File : Scan.Files)
    Files.push_back({std::move(File), {}});
}

} // namespace

std::vector<TBatchFile> GivenFiles(const std::vector<std::string>& Paths) {
  std::vector<TBatchFile> Files;
  for (const std::string& Path : Paths)
    AddGivenFiles(Path, Files);
  return Files;
}

std::vector<TBatchFile> DroppedFiles(const std::vector<TDroppedUrl>& Urls) {
  std::vector<TBatchFile> Files;
  for (const TDroppedUrl& Url : Urls) {
    if (IsLocal(Url))
      AddGivenFiles(Url.Path, Files);
    else
      Files.push_back({Url.Display, DroppedInput(Url).Refusal});
  }
  return Files;
}

// Names that compare equal keep their chosen order, and a refused name keeps its sorted place with
// its reason.
std::vector<TBatchFile> ChosenFiles(const std::vector<std::string>& Chosen) {
  std::vector<std::string> Sorted = Chosen;
  std::stable_sort(Sorted.begin(), Sorted.end(), NameOrderLess);
  std::vector<TBatchFile> Files;
  Files.reserve(Sorted.size());
  for (const std::string& Name : Sorted) {
    const TInputChoice Choice = ChosenInput(Name);
    Files.push_back(Choice.Select ? TBatchFile{*Choice.Select, {}}
                                  : TBatchFile{Name, Choice.Refusal});
  }
  return Files;
}

// Name is what TInputName::Name gave for Text. On a refusal Source and Dest stay unset, so Refusal
// is to be looked at first.
TConvertPlan PlanConvert(const std::optional<std::string>& Name, const std::string& Text) {
  TConvertPlan Plan;
  if (!Name) {
    Plan.Refusal = ErrorPrefix + "Cannot open '" + Text + "': " + LossyNameReason;
    return Plan;
  }
  Plan.Source = *Name;
  Plan.Dest = CaptureFileName(*Name);
  return Plan;
}

const char* const WindowUsageText =
    "Usage: tovrast [OPTION]... [FILE]...\n"
    "Shows the Tovrast window, which converts a CHC HCN file into a Trimble streamed data\n"
    "capture file (\".cap\") beside it. With FILE, the window starts with FILE chosen and its\n"
    "header shown, as after \"1. Select Input\". With several FILEs, or a folder (its HCN\n"
    "files), they are queued, and \"2. Convert\" converts them in order.\n"
    "\n"
    "Options:\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n";

// Returns the error text, empty on success; after an error Files may already hold the names before
// the bad option. Every option counts as unknown, "--help" too, so those the program knows must be
// taken out of Args beforehand.
std::string TakeFileArguments(const std::vector<std::string>& Args,
                              std::vector<std::string>& Files) {
  bool OptionsEnded = false;
  for (const std::string& Arg : Args) {
    if (!OptionsEnded && Arg == "--") {
      OptionsEnded = true;
      continue;
    }
    // A lone "-" is a file name, and so is anything after the first "--": "a.HCN", "--", "-b.HCN"
    // gives two files.
    if (!OptionsEnded && Arg.size() > 1 && Arg[0] == '-')
      return "unknown option '" + Arg + "'";
    Files.push_back(Arg);
  }
  return {};
}
