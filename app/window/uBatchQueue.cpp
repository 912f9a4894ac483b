#include "uBatchQueue.h"

#include "uTexts.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>

void TBatchQueue::Set(std::vector<TBatchFile> Files) {
  std::vector<TFile> Queued;
  Queued.reserve(Files.size());
  for (TBatchFile& F : Files)
    Queued.push_back({std::move(F.Path), std::move(F.Refusal), {}, F.Counted});
  Files_ = std::move(Queued);
}

std::size_t TBatchQueue::Add(std::vector<TBatchFile> Files) {
  std::unordered_set<std::string> Queued;
  for (const TFile& F : Files_)
    Queued.insert(F.Path);
  const std::size_t Before = Files_.size();
  for (TBatchFile& F : Files)
    if (Queued.insert(F.Path).second)
      Files_.push_back({std::move(F.Path), std::move(F.Refusal), {}, F.Counted});
  return Files_.size() - Before;
}

void TBatchQueue::Clear() {
  Files_.clear();
  BoxText_.clear();
}

std::string TBatchQueue::RowText(std::size_t Index) const {
  const TFile& F = Files_.at(Index);
  const std::string& Text = F.Outcome.empty() ? F.Refusal : F.Outcome;
  return Text.empty() ? F.Path : F.Path + ": " + Text;
}

std::vector<std::string> TBatchQueue::Rows() const {
  std::vector<std::string> Rows;
  Rows.reserve(Files_.size());
  for (std::size_t I = 0; I < Files_.size(); ++I)
    Rows.push_back(RowText(I));
  return Rows;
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
