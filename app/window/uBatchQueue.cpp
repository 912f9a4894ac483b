#include "uBatchQueue.h"

#include "Conversion.h"
#include "uFiles.h"
#include "uTexts.h"
#include "uUnicode.h"
#include "uWholeFile.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace {

// A file as the queue holds it: its size read once, here, so that showing its row again and
// again reads nothing.
TBatchQueue::TFile Queue(TBatchFile F) {
  TBatchQueue::TFile Queued;
  Queued.Bytes = F.Counted ? ListedSize(F.Path) : -1;
  Queued.Path = std::move(F.Path);
  Queued.Refusal = std::move(F.Refusal);
  Queued.Counted = F.Counted;
  return Queued;
}

// The text of an error without the prefix every error text starts with: the row's state says
// "failed" already, and its whole text keeps the prefix.
std::string Reason(const std::string& Text) {
  return Text.compare(0, ErrorPrefix.size(), ErrorPrefix) == 0 ? Text.substr(ErrorPrefix.size())
                                                               : Text;
}

// The failures the conversion and the window name, by a piece of their text, in a few words.
struct TKnownFailure {
  const char* Says;
  const char* Words;
};
constexpr TKnownFailure KnownFailures[] = {
    {"File is too small to evaluate!", "too small"},
    {"Missing source file ", "file missing"},
    {"': they are the same file", "same file as capture"},
    {"': it is a symbolic link", "capture is a link"},
    {"': it exists and is not a regular file", "capture not a file"},
    {"': it is not a regular file", "not a file"},
    {"': no file name", "no capture name"},
    {"': it was just written from '", "capture taken"},
    {"': it is the up-to-date capture of '", "capture taken"},
    {"': its name is not valid UTF-8", "name not UTF-8"},
    {"Cannot make folder '", "no output folder"},
    {"Interrupted; ", "stopped"},
};

// The system's reasons a failure passes on, in a few words.
struct TSystemFailure {
  std::errc Error;
  const char* Words;
};
constexpr TSystemFailure SystemFailures[] = {
    {std::errc::permission_denied, "permission denied"},
    {std::errc::read_only_file_system, "read-only"},
    {std::errc::no_space_on_device, "disk full"},
    {std::errc::no_such_file_or_directory, "not found"},
    {std::errc::is_a_directory, "is a folder"},
    {std::errc::io_error, "I/O error"},
    {std::errc::file_too_large, "too large"},
    {std::errc::filename_too_long, "name too long"},
    {std::errc::device_or_resource_busy, "busy"},
};

} // namespace

std::string ShortFailure(const std::string& Text) {
  const std::string Said = Reason(Text);
  for (const TKnownFailure& F : KnownFailures)
    if (Said.find(F.Says) != std::string::npos)
      return F.Words;
  // "<Action> '<Path>': <the system's reason>": the reason, named shortly where it is a known one.
  const std::size_t After = Said.rfind("': ");
  std::string Own = After == std::string::npos ? Said : Said.substr(After + 3);
  for (const TSystemFailure& F : SystemFailures)
    if (Own == SysErrorText(SysError(F.Error)))
      return F.Words;
  return Own;
}

void TBatchQueue::Set(std::vector<TBatchFile> Files) {
  std::vector<TFile> Queued;
  Queued.reserve(Files.size());
  for (TBatchFile& F : Files)
    Queued.push_back(Queue(std::move(F)));
  Files_ = std::move(Queued);
  FindFolder();
}

std::size_t TBatchQueue::Add(std::vector<TBatchFile> Files) {
  std::unordered_set<std::string> Queued;
  for (const TFile& F : Files_)
    Queued.insert(F.Path);
  const std::size_t Before = Files_.size();
  for (TBatchFile& F : Files)
    if (Queued.insert(F.Path).second)
      Files_.push_back(Queue(std::move(F)));
  FindFolder();
  return Files_.size() - Before;
}

void TBatchQueue::Clear() {
  Files_.clear();
  Folder_.clear();
  BoxText_.clear();
}

void TBatchQueue::FindFolder() {
  Folder_.clear();
  for (std::size_t I = 0; I < Files_.size(); ++I) {
    const std::string Parent = ExtractFilePath(Files_[I].Path);
    if (I == 0) {
      Folder_ = Parent;
      continue;
    }
    std::size_t Same = 0;
    while (Same < Folder_.size() && Same < Parent.size() && Folder_[Same] == Parent[Same])
      ++Same;
    // Cut back to whole folder names: "/a/bc/" and "/a/bd/" share "/a/", not "/a/b".
    while (Same > 0 && FolderDelims.find(Folder_[Same - 1]) == std::string_view::npos)
      --Same;
    Folder_.resize(Same);
    if (Folder_.empty())
      return;
  }
}

TQueueRow TBatchQueue::Row(std::size_t Index, const TFormatSettings& Settings) const {
  const TFile& F = Files_.at(Index);
  TQueueRow Row;
  Row.Name = F.Path.substr(Folder_.size());
  Row.Whole = RowText(Index);
  if (F.Bytes >= 0)
    Row.Size = ShortSizeText(F.Bytes, Settings);
  if (!F.Counted) {
    Row.State = F.Refusal;
    return Row;
  }
  Row.Mark = MarkOf(F.State);
  Row.Stream = F.Check;
  Row.StreamWhole = F.CheckText;
  if (!F.Rinex.empty()) {
    const bool Written = F.Rinex.compare(0, ErrorPrefix.size(), ErrorPrefix) != 0;
    Row.Stream += std::string(Row.Stream.empty() ? "" : "; ") +
                  (Written          ? "RINEX written"
                   : F.RinexStopped ? std::string("no RINEX: stopped")
                                    : "no RINEX: " + Reason(F.Rinex));
    Row.StreamWhole += std::string(Row.StreamWhole.empty() ? "" : "\n") + F.Rinex;
  } else if (F.RinexPending) {
    Row.Stream += std::string(Row.Stream.empty() ? "" : "; ") + "writing RINEX";
  }
  // The outcome first, in a word, and why in a few more: the capture's name and the whole text
  // stay in the row's whole text.
  const std::string Words = StateWords(F.State);
  switch (F.State) {
  case TBatchState::Waiting:
    // A file refused before it is read says why while it waits.
    Row.State = F.Refusal.empty() ? Words : "refused: " + ShortFailure(F.Refusal);
    break;
  case TBatchState::Converting:
  case TBatchState::NotConverted:
  case TBatchState::UpToDate:
    Row.State = Words;
    break;
  case TBatchState::Converted:
    Row.State = Words;
    if (F.CaptureBytes >= 0)
      Row.State += ", " + ShortSizeText(F.CaptureBytes, Settings);
    break;
  case TBatchState::Warning:
    // The reason alone: it is what decides whether the capture is of any use.
    Row.State = Words + ": " + F.Warning;
    break;
  case TBatchState::Failed:
    Row.State = Words + ": " + ShortFailure(F.Outcome);
    break;
  }
  return Row;
}

std::vector<TQueueRow> TBatchQueue::Rows(const TFormatSettings& Settings) const {
  std::vector<TQueueRow> Rows;
  Rows.reserve(Files_.size());
  for (std::size_t I = 0; I < Files_.size(); ++I)
    Rows.push_back(Row(I, Settings));
  return Rows;
}

std::int64_t ListedSize(const std::string& Path) {
  TFileInfo Info;
  std::error_code Err;
  return FileStatPath(Path, true, Info, Err) && Info.IsRegular ? Info.Size : -1;
}

std::string QueueNameHeadingFor(const std::string& Folder) {
  return Folder.empty() ? QueueNameHeading : Folder;
}

std::string ShortSizeText(std::int64_t Bytes, const TFormatSettings& Settings) {
  if (Bytes < 1000)
    return std::to_string(Bytes) + " B";
  static constexpr const char* Units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  // Worked out in whole tenths, not in floating point, so that a size on a unit's edge comes out
  // the same on every build (the 32-bit Windows build divides in the x87's wider registers, where
  // 999,950 / 1000 fell just below 999.95): 999,950 bytes are 10,000 tenths of a kilobyte, which
  // read as the next unit's 1.0.
  const auto Value = static_cast<std::uint64_t>(Bytes);
  std::uint64_t Unit = 1000;
  std::size_t Index = 0;
  // Tenths of Of, rounded half up; Of is a power of 1000, so its tenth and twentieth are whole.
  const auto Tenths = [Value](std::uint64_t Of) { return (Value + Of / 20) / (Of / 10); };
  while (Tenths(Unit) >= 10000 && Index + 1 < std::size(Units)) {
    Unit *= 1000;
    ++Index;
  }
  const std::uint64_t Shown = Tenths(Unit);
  return std::to_string(Shown / 10) + Settings.DecimalSeparator + std::to_string(Shown % 10) + " " +
         Units[Index];
}

TRowMark MarkOf(TBatchState State) {
  switch (State) {
  case TBatchState::Waiting:
    return TRowMark::None;
  case TBatchState::Converting:
    return TRowMark::Running;
  case TBatchState::Converted:
  case TBatchState::UpToDate:
    return TRowMark::Done;
  case TBatchState::Warning:
    return TRowMark::Warning;
  case TBatchState::Failed:
    return TRowMark::Failed;
  case TBatchState::NotConverted:
    return TRowMark::Stopped;
  }
  return TRowMark::None;
}

void TBatchQueue::TFile::Reset() {
  State = TBatchState::Waiting;
  Outcome.clear();
  Capture.clear();
  CaptureBytes = -1;
  Check.clear();
  CheckText.clear();
  Rinex.clear();
  RinexStopped = false;
  RinexPending = false;
  Warning.clear();
  WarningText.clear();
}

std::string TBatchQueue::RowText(std::size_t Index) const {
  const TFile& F = Files_.at(Index);
  const std::string& Text = F.Outcome.empty() ? F.Refusal : F.Outcome;
  // The warning follows the completion it qualifies; its text starts with a blank of its own.
  return (Text.empty() ? F.Path : F.Path + ": " + Text) + F.WarningText;
}

std::string TBatchQueue::CopyText(std::vector<std::size_t> Selected, const char* NewLine) const {
  if (Selected.empty())
    for (std::size_t I = 0; I < Files_.size(); ++I)
      Selected.push_back(I);
  // A toolkit gives the selected rows in the order they were selected.
  std::sort(Selected.begin(), Selected.end());
  Selected.erase(std::unique(Selected.begin(), Selected.end()), Selected.end());
  std::string Text;
  for (const std::size_t I : Selected) {
    if (I >= Files_.size())
      continue;
    if (!Text.empty())
      Text += NewLine;
    Text += RowText(I);
  }
  return Text;
}

std::string TBatchQueue::QueuedText(const TFormatSettings& Settings) const {
  const auto Counted =
      std::count_if(Files_.begin(), Files_.end(), [](const TFile& F) { return F.Counted; });
  if (Counted == 1)
    return std::string("1 file queued; \"") + ConvertCaption + "\" converts it.";
  return FormatGroupedInt(static_cast<std::int64_t>(Counted), Settings) + " files queued; \"" +
         ConvertCaption + "\" converts them in order.";
}

std::string AddedToBatchText(std::size_t Added, const TFormatSettings& Settings) {
  if (Added == 0)
    return "The files are in the batch already.";
  if (Added == 1)
    return "1 file added to the batch; it is converted after the others.";
  return FormatGroupedInt(static_cast<std::int64_t>(Added), Settings) +
         " files added to the batch; they are converted after the others.";
}

const char* StateWords(TBatchState State) {
  switch (State) {
  case TBatchState::Waiting:
    return "waiting";
  case TBatchState::Converting:
    return "converting";
  case TBatchState::Converted:
    return "converted";
  case TBatchState::Warning:
    return "warning";
  case TBatchState::UpToDate:
    return "up to date";
  case TBatchState::Failed:
    return "failed";
  case TBatchState::NotConverted:
    return "not converted";
  }
  return "";
}

std::size_t TBatchQueue::Remove(std::vector<std::size_t> Selected, std::size_t From) {
  std::sort(Selected.begin(), Selected.end());
  Selected.erase(std::unique(Selected.begin(), Selected.end()), Selected.end());
  std::size_t Removed = 0;
  // From the last, so that the indexes still to come stay valid.
  for (auto It = Selected.rbegin(); It != Selected.rend(); ++It) {
    if (*It < From || *It >= Files_.size())
      continue;
    Files_.erase(Files_.begin() + static_cast<std::ptrdiff_t>(*It));
    ++Removed;
  }
  FindFolder();
  return Removed;
}

namespace {

// A CSV field: quoted when it holds a separator, a quote or a line break, its quotes doubled.
std::string CsvField(const std::string& Text) {
  if (Text.find_first_of(",\"\r\n") == std::string::npos)
    return Text;
  std::string Quoted = "\"";
  for (const char C : Text) {
    if (C == '"')
      Quoted += '"';
    Quoted += C;
  }
  return Quoted + '"';
}

} // namespace

std::string TBatchQueue::CsvText(const char* NewLine) const {
  // The byte-order mark first: spreadsheet programs that take text without one for the system's
  // code page read the names' other letters as UTF-8 only with it.
  std::string Text = std::string(uunicode::Utf8ByteOrderMark) +
                     "File,Size,State,Capture,Text,Stream,RINEX" + NewLine;
  for (const TFile& F : Files_) {
    const std::int64_t Size = F.Counted ? ListedSize(F.Path) : -1;
    const std::string SizeText = Size >= 0 ? std::to_string(Size) : std::string();
    std::string Words = F.Outcome.empty() ? F.Refusal : F.Outcome;
    if (!F.WarningText.empty())
      Words += "\n" + F.WarningText;
    const std::string State = !F.Counted                        ? std::string("no HCN files")
                              : F.State == TBatchState::Warning ? "warning: " + F.Warning
                                                                : StateWords(F.State);
    Text += CsvField(F.Path) + ',' + SizeText + ',' + State + ',' + CsvField(F.Capture) + ',' +
            CsvField(Words) + ',' + CsvField(F.CheckText) + ',' + CsvField(F.Rinex) + NewLine;
  }
  return Text;
}

void SaveListFile(const std::string& Name, const std::string& Text) {
  std::error_code Err;
  if (!ReplaceWholeFile(Name, Text, Err))
    throw std::runtime_error(SysErrorText(Err));
}
