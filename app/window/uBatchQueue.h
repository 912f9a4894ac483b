#pragma once
// The batch list: several files chosen, dropped or named at once, converted in order by one
// Convert; a row per file with its outcome once converted, and what the list says and copies.

#include <cstddef>
#include <string>
#include <vector>

#include "uInput.h"
#include "uUtility.h"

// Where a file of a batch stands.
enum class TBatchState { Waiting, Converting, Converted, UpToDate, Failed, NotConverted };

// The state in a word or two, as the list and the saved list say it.
const char* StateWords(TBatchState State);

class TBatchQueue {
public:
  struct TFile {
    std::string Path;    // the file's name, as bytes
    std::string Refusal; // why it was refused before it was read
    std::string Outcome; // the last text of its conversion
    bool Counted = true; // false for a row that names no file (an empty folder)
    TBatchState State = TBatchState::Waiting;
    std::string Capture; // the capture written or found up to date; empty for none
  };

  // Takes these files in place of any it had.
  void Set(std::vector<TBatchFile> Files);
  // Adds these files after the others, but none it holds already; says how many it added.
  std::size_t Add(std::vector<TBatchFile> Files);
  void Clear();
  bool Empty() const { return Files_.empty(); }
  std::size_t Size() const { return Files_.size(); }
  TFile& operator[](std::size_t Index) { return Files_[Index]; }
  const TFile& operator[](std::size_t Index) const { return Files_[Index]; }
  // The name the file-name box showed when the batch was made: the batch is left once the box
  // names something else.
  const std::string& BoxText() const { return BoxText_; }
  void SetBoxText(std::string Text) { BoxText_ = std::move(Text); }
  // Set while the batch is being converted: its files stay as they are until it ends.
  bool Running() const { return Running_; }
  void SetRunning(bool Running) { Running_ = Running; }

  // A row: the file and, once converted, its outcome (the completion or the error text, whole).
  std::string RowText(std::size_t Index) const;
  std::vector<std::string> Rows() const;
  // The rows for the clipboard, each whole, joined by NewLine, in the list's order: the selected
  // ones (in any order, repeats counted once), or all when none is selected.
  std::string CopyText(std::vector<std::size_t> Selected, const char* NewLine) const;
  // Removes the rows selected (in any order, repeats counted once) from From on: during a run,
  // only the files not reached yet can go. Says how many went.
  std::size_t Remove(std::vector<std::size_t> Selected, std::size_t From);
  // The list as CSV (RFC 4180, UTF-8, NewLine between records): a heading, then per file its
  // name, its size in bytes (empty when it cannot be read), its state in words, its capture and
  // the exact text of its outcome.
  std::string CsvText(const char* NewLine) const;
  // The status text once the files are queued: the rows that name no file are not counted.
  std::string QueuedText(const TFormatSettings& Settings) const;

private:
  std::vector<TFile> Files_;
  std::string BoxText_;
  bool Running_ = false;
};

// The status text when files are given while a batch is converted: how many joined it.
std::string AddedToBatchText(std::size_t Added, const TFormatSettings& Settings);

// Writes Text into the file Name, under a temporary name beside it renamed into place once
// whole, so that a list saved over an older one never leaves half of either. Throws
// std::runtime_error with the system's reason.
void SaveListFile(const std::string& Name, const std::string& Text);
