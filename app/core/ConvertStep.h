#pragma once
// One file of a run, the same in the window and the converter: where its capture goes (beside
// it or into an output folder), the refusal of a capture the run has already written or found up
// to date, the skip of an up-to-date capture, the conversion, and the run's counts.

#include <string>
#include <utility>

#include "Batch.h"
#include "Conversion.h"
#include "Rinex.h"
#include "uUtility.h"

// Where a run writes its captures, and whether it skips the ones that are up to date.
struct TConversionOptions {
  // The folder the captures go to, as the user gave it; empty: each capture beside its input.
  std::string OutputFolder;
  // An input whose capture is up to date (CaptureUpToDate) is skipped, not converted again.
  bool Update = false;
};

// Where a run's texts go, each as ConvertCapture takes it: Stat gets every status text (the
// copy text, the completion, an error or a refusal), Progress the figures after each block, and
// Idle is asked after each block whether the conversion goes on. Any of them may be empty.
struct TConversionCalls {
  TStatusProc Stat;
  TProgressProc Progress;
  TIdleProc Idle;
};

// Interrupted: Idle answered stop during the conversion, which then ended with
// "Interrupted; '<Dest>' left as it was"; the file counts as not converted, not as failed, since
// nothing went wrong with it and a later run converts it as it would have been.
enum class TFileResult { Converted, Failed, UpToDate, Interrupted };

// How one file of a run ended.
struct TFileOutcome {
  TFileResult Result = TFileResult::Failed;
  // The capture's name; empty for a refusal counted by CountRefused.
  std::string Dest;
  // The last status text the file gave; for a skipped file its UpToDateText, which the run does
  // not send to Stat (the converter shows it only with --verbose).
  std::string Text;
};

// A run over one or more files. Its captures are remembered by identity, so that no input's
// capture replaces one written or kept earlier in the same run.
class TConversionRun {
public:
  // A relative OutputFolder is taken from the current folder now.
  TConversionRun(const TConversionOptions& Options, TConversionCalls Calls,
                 TFormatSettings Settings = {});

  // The capture's name for Source: Source with the extension ".cap", in the output folder when
  // there is one (as a full path, ending in a separator).
  std::string CaptureFor(const std::string& Source) const;
  // ConvertFileTo with the capture CaptureFor names.
  TFileOutcome ConvertFile(const std::string& Source);
  // Source into Dest, counted in Counts. Refused (failed) when Dest is a capture this run wrote
  // or kept from another input; with Update skipped when Dest is up to date, and kept for Source
  // from then on; otherwise converted, and a written capture remembered. After WriteRinexWith, a
  // capture written or kept is then given its RINEX files, their outcome counted and sent to Stat.
  TFileOutcome ConvertFileTo(const std::string& Source, const std::string& Dest);
  // A file (or a folder) refused before its conversion for a reason of the caller's: Text goes to
  // Stat and the file counts as failed.
  TFileOutcome CountRefused(const std::string& Text);
  // From now on each capture written or found up to date gets its RINEX files (WriteRinex)
  // with Options; nothing when convbin's path is empty (the caller says why, once).
  void WriteRinexWith(TRinexOptions Options) {
    Rinex_ = !Options.Convbin.empty();
    RinexOptions_ = std::move(Options);
  }
  // Files the run was given but, stopped, did not reach: they count as not converted.
  void CountNotReached(std::int64_t Files) { Counts_.NotConverted += Files; }

  const TBatchCounts& Counts() const { return Counts_; }

  // The text of a skipped file: " Up to date: '<Dest>' (from '<Source>')".
  static std::string UpToDateText(const std::string& Source, const std::string& Dest);

private:
  void WriteRinexOf(const std::string& Source, const std::string& Dest);

  std::string OutputFolder_; // full path with a separator at its end; empty: beside the input
  bool Update_;
  bool Rinex_ = false;
  TRinexOptions RinexOptions_;
  TConversionCalls Calls_;
  TFormatSettings Settings_;
  TWrittenCaptures Written_;
  TWrittenCaptures Kept_; // captures found up to date, with the input each belongs to
  TBatchCounts Counts_;
};
