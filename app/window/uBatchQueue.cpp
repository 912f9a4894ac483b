#include "uBatchQueue.h"

#include "uTexts.h"

#include <algorithm>
#include <cstdint>
#include <utility>

void TBatchQueue::Set(std::vector<TBatchFile> Files) {
  std::vector<TFile> Queued;
  Queued.reserve(Files.size());
  for (TBatchFile& F : Files)
    Queued.push_back({std::move(F.Path), std::move(F.Refusal), {}});
  Files_ = std::move(Queued);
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
  return FormatGroupedInt(static_cast<std::int64_t>(Files_.size()), Settings) +
         " files queued; \"" + ConvertCaption + "\" converts them in order.";
}
