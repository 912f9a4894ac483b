#pragma once
// One file of a run, the same in the window and the converter: where its capture goes (beside
// it or into an output folder), the refusal of a log too short to hold a stream and of a capture
// the run has already written or found up to date, the skip of an up-to-date capture, the
// conversion, the check of the stream written, its RINEX files, and the run's counts.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "Batch.h"
#include "Conversion.h"
#include "Rinex.h"
#include "StreamCheck.h"
#include "uUtility.h"

// Where a run writes its captures, whether it skips the ones that are up to date, and what it
// does after each capture.
struct TConversionOptions {
  // The folder the captures go to, as the user gave it; empty: each capture beside its input.
  std::string OutputFolder;
  // An input whose capture is up to date (CaptureUpToDate) is skipped, not converted again.
  bool Update = false;
  // Each capture written or found up to date is read once more (while its bytes are still
  // cached) to say what its stream holds; a written one whose stream is empty, holds no Trimble
  // packets or is damaged is converted with a warning.
  bool CheckStreams = true;
  // Each capture written or found up to date gets its RINEX files (WriteRinex); with Update, a
  // pair up to date beside a capture that is (RinexUpToDate) is kept. An empty Convbin is looked
  // up (FindConvbin) when the run is made.
  bool Rinex = false;
  TRinexOptions RinexOptions;
};

// Where a run's texts go, each as ConvertCapture takes it: Stat gets every status text (the
// copy text, the completion, an error or a refusal, a warning, the RINEX outcome), Progress the
// figures after each block, and Idle is asked after each block (of the copy and of the stream
// check) whether the run goes on. While convbin runs, Idle is called every few milliseconds with
// its answer ignored, and Stop is asked after it: true ends convbin. Any of them may be empty.
struct TConversionCalls {
  TStatusProc Stat;
  TProgressProc Progress;
  TIdleProc Idle;
  std::function<bool()> Stop;
};

// Interrupted: Idle answered stop during the conversion, which then ended with
// "Interrupted; '<Dest>' left as it was"; the file counts as not converted, not as failed, since
// nothing went wrong with it and a later run converts it as it would have been. A converted file
// with a Warning counts as converted, and among the warnings.
enum class TFileResult { Converted, Failed, UpToDate, Interrupted };

// How one file of a run ended.
struct TFileOutcome {
  TFileOutcome() = default;
  TFileOutcome(TFileResult R, std::string D, std::string T)
      : Result(R), Dest(std::move(D)), Text(std::move(T)) {}

  TFileResult Result = TFileResult::Failed;
  // The capture's name; empty for a refusal counted by CountRefused.
  std::string Dest;
  // The capture's last status text (its completion or its error); for a skipped file its
  // UpToDateText, which the run does not send to Stat (the converter shows it only with
  // --verbose).
  std::string Text;
  // What the capture's stream holds, when it was checked (StreamChecked), or why it could not
  // be read (StreamError).
  bool StreamChecked = false;
  TStreamSummary Stream;
  std::string StreamError;
  // For a capture written whose stream is empty, holds no Trimble packets or is damaged: the
  // reason in a few words ("no Trimble data"), and the status text that said it.
  std::string Warning;
  std::string WarningText;
  // The RINEX files' outcome, when they were asked for.
  bool RinexAsked = false;
  TRinexOutcome Rinex;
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
  // Everything that happens to one file, with the capture CaptureFor names: a log shorter than
  // its header is refused (TooSmallText); then ConvertFileTo.
  TFileOutcome ConvertFile(const std::string& Source);
  // Source into Dest, counted in Counts. Refused (failed) when Dest is a capture this run wrote
  // or kept from another input; with Update skipped when Dest is up to date, and kept for Source
  // from then on; otherwise converted, and a written capture remembered. A capture written or
  // kept is then checked and given its RINEX files as the options say, their outcome counted
  // and sent to Stat.
  TFileOutcome ConvertFileTo(const std::string& Source, const std::string& Dest);
  // A file (or a folder) refused before its conversion for a reason of the caller's: Text goes to
  // Stat and the file counts as failed.
  TFileOutcome CountRefused(const std::string& Text);
  // The RINEX files of a capture written earlier (the window's Write RINEX on a row), as the run
  // writes them after a capture; counted among the RINEX.
  TRinexOutcome WriteRinexOf(const std::string& Source, const std::string& Dest);
  // Files the run was given but, stopped, did not reach: they count as not converted.
  void CountNotReached(std::int64_t Files) { Counts_.NotConverted += Files; }

  const TBatchCounts& Counts() const { return Counts_; }
  // Whether RINEX are asked for but convbin is missing (the caller says so once).
  bool ConvbinMissing() const { return Options_.Rinex && Options_.RinexOptions.Convbin.empty(); }

  // The text of a skipped file: " Up to date: '<Dest>' (from '<Source>')".
  static std::string UpToDateText(const std::string& Source, const std::string& Dest);
  // The refusal of a log shorter than its header.
  static std::string TooSmallText(const std::string& Source, std::int64_t Size);

private:
  void CheckCapture(TFileOutcome& Outcome, bool Written);
  void RinexAfterCapture(const std::string& Source, TFileOutcome& Outcome, bool Kept);
  TRinexOutcome Rinex(const std::string& Source, const std::string& Dest,
                      const TStreamSummary* Stream);
  // The marker of Source's RINEX files: the one given, or Source's name.
  std::string MarkerFor(const std::string& Source) const;

  TConversionOptions Options_;
  std::string OutputFolder_; // full path with a separator at its end; empty: beside the input
  TConversionCalls Calls_;
  TFormatSettings Settings_;
  TWrittenCaptures Written_;
  TWrittenCaptures Kept_;         // captures found up to date, with the input each belongs to
  TWrittenCaptures RinexWritten_; // RINEX files written, with the input each came from
  TBatchCounts Counts_;
};

// Why a capture's stream earns a warning, in a few words ("empty stream", "no Trimble data",
// "damaged stream"); empty for a whole Trimble stream.
std::string StreamWarning(const TStreamSummary& Summary);
