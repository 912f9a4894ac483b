#include "uInput.h"

#include "Batch.h"
#include "Conversion.h"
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

} // namespace

void TInputName::Set(std::string Bytes, std::string Shown) {
  Bytes_ = std::move(Bytes);
  Shown_ = std::move(Shown);
}

std::optional<std::string> TInputName::Name(const std::string& Text) const {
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
    Folder.pop_back();
    Folder = ExtractFilePath(Folder);
  }
  return {Folder, ExtractFileName(BoxName)};
}

TInputChoice ChosenInput(const std::string& Chosen) {
  if (!HasReplacementCharacter(Chosen))
    return {Chosen, {}, {}};
  // The box shows the name, but no file is read by a name that may be another file's.
  TInputChoice C;
  C.Refusal = "Cannot open '" + Chosen + "': " + LossyNameReason + "!";
  C.BoxText = Chosen;
  return C;
}

namespace {

bool IsLocal(const TDroppedUrl& Url) {
  return Url.IsLocalFile && (Url.Host.empty() || Url.Host == "localhost");
}

// What one given name comes to, appended to Files.
void AddGivenFiles(const std::string& Path, std::vector<TBatchFile>& Files) {
  std::error_code Ec;
  if (!std::filesystem::is_directory(PathFromUtf8(Path), Ec)) {
    Files.push_back({Path, {}});
    return;
  }
  TFolderScan Scan = HcnFilesIn(Path, false);
  if (!Scan.Errors.empty())
    Files.push_back({Path, Scan.Errors.front()});
  else if (Scan.Files.empty())
    Files.push_back({Path, "Cannot open '" + Path + "': the folder holds no HCN file!", false});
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
      Files.push_back(
          {Url.Display, "Cannot open '" + Url.Display + "': only local files can be opened!"});
  }
  return Files;
}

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
