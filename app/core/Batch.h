#pragma once
// Converting many files in one run, the same in the window and the converter: the HCN files a
// folder holds, which capture a run has already written, whether a capture is up to date, and
// the summary that ends the run.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "uUtility.h"

// Whether Name ends in ".hcn", letter case ignored.
bool IsHcnName(const std::string& Name);

// Whether A comes before B in name order: letter case ignored (ASCII letters), then byte order,
// so that "Base.hcn", "base2.hcn" and "ROVER.hcn" sort as a file manager lists them.
bool NameOrderLess(const std::string& A, const std::string& B);

// The HCN files a folder holds, and a text for each folder that could not be read.
struct TFolderScan {
  std::vector<std::string> Files;
  std::vector<std::string> Errors; // each starts with ErrorPrefix
};

// The files with an HCN name directly in Folder, in name order (a link to a file counts as the
// file). With Recursive, each folder's files are followed by those of its subfolders, folder by
// folder in name order; a link to a folder is never followed, so a tree is walked once and
// never out of itself. The paths are Folder's text with the names appended.
TFolderScan HcnFilesIn(const std::string& Folder, bool Recursive);

// The captures a run has written, by device and inode, with the input each came from. A later
// input whose capture is one of them would replace it (two inputs of the same name from
// different folders into one output folder, or one file given twice), so it is refused instead.
// The identity, not the name, is compared, so the same file reached through another name counts
// too.
class TWrittenCaptures {
public:
  // The input the capture at Dest was written from in this run; nullptr when Dest is not such a
  // capture (or does not exist).
  const std::string* WrittenFrom(const std::string& Dest) const;
  void Add(const std::string& Dest, const std::string& Source);
  // The refusal of Source, whose capture Dest was written from Earlier.
  static std::string RefusalText(const std::string& Source, const std::string& Dest,
                                 const std::string& Earlier);

private:
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> Written_;
};

// Whether Dest is a capture exactly as converting Source now would leave it: a regular file (not
// a link) with the size of Source's payload and the time a conversion gives it. An input whose
// capture would carry the time of its conversion (outside the dates a capture can carry), or that
// cannot be looked at, is never up to date.
bool CaptureUpToDate(const std::string& Source, const std::string& Dest);

// How a run of several files ended.
struct TBatchCounts {
  std::int64_t Converted = 0;
  std::int64_t Failed = 0;
  std::int64_t UpToDate = 0; // skipped, their captures up to date
  // Left unconverted by a stop the user asked for: the file whose conversion was stopped (its
  // capture left as it was) and the files the run then did not reach.
  std::int64_t NotConverted = 0;
  // RINEX files written beside the captures, kept as up to date, and captures whose RINEX were
  // refused, failed or stopped.
  std::int64_t RinexWritten = 0;
  std::int64_t RinexNotWritten = 0;
  std::int64_t RinexUpToDate = 0;
  // Of the converted, those with a warning.
  std::int64_t Warnings = 0;
};

// "3 files: 2 converted, 1 failed", with " (1 with a warning)" after the converted when any has
// one, ", 5 up to date" when any was skipped and then ", 7 not converted" when a stop left any;
// then "; RINEX: 2 written, 1 not written" when RINEX were asked for (", 3 up to date" between
// when any pair was kept).
std::string BatchSummary(const TBatchCounts& Counts, const TFormatSettings& Settings = {});
