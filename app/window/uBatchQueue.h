#pragma once
// The batch list: several files chosen, dropped or named at once, converted in order by one
// Convert; a row per file with its outcome once converted, and what the list says and copies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "uInput.h"
#include "uUtility.h"

// Where a file of a batch stands.
// Warning: converted, but the capture's stream is empty, holds no Trimble packets or is damaged.
enum class TBatchState { Waiting, Converting, Converted, Warning, UpToDate, Failed, NotConverted };

// The state in a word or two, as the list and the saved list say it.
const char* StateWords(TBatchState State);

// How a row is marked besides its words and its colour: a shape each window draws the same way
// (uLayout's MarkShape), so that the outcome reads without telling colours apart.
enum class TRowMark { None, Running, Done, Failed, Stopped, Warning };
// The number of marks, None included, for tables indexed by them.
constexpr std::size_t RowMarkCount = static_cast<std::size_t>(TRowMark::Warning) + 1;
TRowMark MarkOf(TBatchState State);

// A row as the list shows it, in columns: the file's name below the list's folder (which the
// list names once, in its heading), its size, its state in words; and the row's exact text,
// whole, for the tooltip and Copy.
struct TQueueRow {
  TRowMark Mark = TRowMark::None;
  std::string Name;
  std::string Size;
  std::string State;
  std::string Stream; // what the capture's stream holds, in short, and its RINEX files
  std::string Whole;
  std::string StreamWhole; // the same whole, for the stream's tooltip
  bool operator==(const TQueueRow&) const = default;
};

// A failure text in a few words, for a row's state: "too small", "permission denied"; a failure
// of another kind keeps its own reason (the system's words after the file it names).
std::string ShortFailure(const std::string& Text);

// The heading of the names' column: the folder they share, or a plain heading.
std::string QueueNameHeadingFor(const std::string& Folder);

// A file's size as the list shows it; -1 when it cannot be read. Looked up, not opened: a file
// another program holds open still shows its size.
std::int64_t ListedSize(const std::string& Path);

// A size as a list shows it: bytes below a thousand, else kB, MB or GB (powers of 1000, as file
// managers count) with one decimal.
std::string ShortSizeText(std::int64_t Bytes, const TFormatSettings& Settings);

class TBatchQueue {
public:
  struct TFile {
    std::string Path;    // the file's name, as bytes
    std::string Refusal; // why it was refused before it was read
    std::string Outcome; // the last text of its conversion
    bool Counted = true; // false for a row that names no file (an empty folder)
    TBatchState State = TBatchState::Waiting;
    std::string Capture;            // the capture written or found up to date; empty for none
    std::int64_t Bytes = -1;        // the file's size when queued; -1 when it could not be read
    std::int64_t CaptureBytes = -1; // the capture's size once written
    // What the capture's stream holds, in short and whole (or why it could not be read); the
    // outcome of its RINEX files; empty until known.
    std::string Check, CheckText;
    std::string Rinex;
    bool RinexStopped = false; // convbin was ended by a stop or a close
    bool RinexPending = false; // its convbin runs while the batch goes on
    // Why a converted file has a warning, in a few words ("no Trimble data"), and its text.
    std::string Warning, WarningText;
    // Back to the state of a file not converted yet, as a new run starts it.
    void Reset();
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
  // The folder every file of the list is in (with its trailing separator), which the list names
  // once; empty when they share none.
  const std::string& Folder() const { return Folder_; }
  // A row in columns, and every row.
  TQueueRow Row(std::size_t Index, const TFormatSettings& Settings) const;
  std::vector<TQueueRow> Rows(const TFormatSettings& Settings) const;
  // The rows for the clipboard, each whole, joined by NewLine, in the list's order: the selected
  // ones (in any order, repeats counted once), or all when none is selected.
  std::string CopyText(std::vector<std::size_t> Selected, const char* NewLine) const;
  // Removes the rows selected (in any order, repeats counted once) from From on: during a run,
  // only the files not reached yet can go. Says how many went.
  std::size_t Remove(std::vector<std::size_t> Selected, std::size_t From);
  // The list as CSV (RFC 4180, UTF-8 after a byte-order mark, NewLine between records): a
  // heading, then per file its name, its size in bytes (empty when it cannot be read), its state
  // in words, its capture, the exact text of its outcome, what its stream holds and the outcome
  // of its RINEX files.
  std::string CsvText(const char* NewLine) const;
  // The status text once the files are queued: the rows that name no file are not counted.
  std::string QueuedText(const TFormatSettings& Settings) const;

private:
  void FindFolder();

  std::vector<TFile> Files_;
  std::string Folder_;
  std::string BoxText_;
  bool Running_ = false;
};

// The status text when files are given while a batch is converted: how many joined it.
std::string AddedToBatchText(std::size_t Added, const TFormatSettings& Settings);

// Writes Text into the file Name through ReplaceWholeFile (a temporary beside it, flushed, renamed
// into place), so that a list saved over an older one never leaves half of either. Throws
// std::runtime_error with the system's reason.
void SaveListFile(const std::string& Name, const std::string& Text);
