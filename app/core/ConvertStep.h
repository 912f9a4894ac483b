#pragma once
// One file of a run, the same in the window and the converter: where its capture goes (beside
// it or into an output folder), the refusal of a log too short to hold a stream and of a capture
// the run has already written or found up to date, the skip of an up-to-date capture, the
// conversion, the check of the stream written, its RINEX files, and the run's counts.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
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
  // How many convbins run at once. 0 or 1: each file's RINEX files are written before the next
  // file is taken, and come in its outcome. N > 1: once a capture is written and checked, its
  // convbin is started and the run goes on with the next file while up to N convbins run; the
  // RINEX outcome then comes later, through TConversionCalls::RinexDone (see TConversionRun).
  int Jobs = 1;
};

// The number of convbins a run lets run at once unless told otherwise: one per core the process
// may use (its affinity, as taskset or a container's CPU set leave it), since each keeps one
// busy while it reads its capture.
int DefaultRinexJobs();

struct TRinexOutcome;

// Where a run's texts go, each as ConvertCapture takes it: Stat gets every status text (the
// copy text, the completion, an error or a refusal, a warning, the RINEX outcome), Progress the
// figures after each block, and Idle is asked after each block (of the copy and of the stream
// check) whether the run goes on. While the run waits for convbin, Idle is called every few
// milliseconds and Stop asked after it: Idle answering false or Stop true ends every convbin
// running, and no other is started in this run. RinexDone gets the RINEX outcome of a file whose
// ConvertFile returned before it was known (TFileOutcome::RinexPending), with the file's Number,
// right after its text went to Stat. Any of them may be empty.
struct TConversionCalls {
  TStatusProc Stat;
  TProgressProc Progress;
  TIdleProc Idle;
  std::function<bool()> Stop;
  std::function<void(std::uint64_t Number, const TRinexOutcome& Rinex)> RinexDone;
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
  // The file's place in the run: 0 for the first file given to ConvertFile, ConvertFileTo or
  // CountRefused, then 1, 2, ...
  std::uint64_t Number = 0;
  // The RINEX files' outcome, when they were asked for; when their convbin still runs as the
  // file's outcome is returned (RinexPending), it comes later through RinexDone.
  bool RinexAsked = false;
  bool RinexPending = false;
  TRinexOutcome Rinex;
};

// A run over one or more files. Its captures are remembered by identity, so that no input's
// capture replaces one written or kept earlier in the same run.
//
// With Jobs above 1, a file's RINEX files are written while the run converts the next files.
// The order of the texts: each file's capture texts (the copy text, the completion or error, a
// warning) go to Stat as they happen, and each file's RINEX line when its convbin has ended and
// every earlier file's RINEX line has gone, so that the RINEX lines always come in the order of
// the files, each after its own file's completion. Holding back a file's capture texts until the
// earlier RINEX are done would show the progress of a copy whose name is not out yet and keep a
// failed copy unsaid for as long as the slowest earlier convbin runs; a RINEX line names its own
// files, so it reads right wherever it stands. With Jobs 1 the texts come as they always did,
// each file's RINEX line before the next file's copy text.
//
// A file whose RINEX files would have the names of files another convbin of the run is writing
// waits for that one to end, so that the refusal of names written twice in a run holds as
// before. The counts of RINEX are taken as their lines go out; Finish must be called before the
// counts are read for a summary.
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
  // Waits for every convbin still running, each file's RINEX outcome going out in order (a stop
  // while waiting ends them all). Afterwards nothing is pending; the run may still go on.
  void Finish();
  // Whether any file's RINEX outcome has not gone out yet.
  bool RinexPending() const { return !Pending_.empty(); }

  const TBatchCounts& Counts() const { return Counts_; }
  // Whether RINEX are asked for but convbin is missing (the caller says so once).
  bool ConvbinMissing() const { return Options_.Rinex && Options_.RinexOptions.Convbin.empty(); }

  // The text of a skipped file: " Up to date: '<Dest>' (from '<Source>')".
  static std::string UpToDateText(const std::string& Source, const std::string& Dest);
  // The refusal of a log shorter than its header.
  static std::string TooSmallText(const std::string& Source, std::int64_t Size);

private:
  // One file's RINEX, from its start until its outcome goes out: a convbin running (Job), or the
  // outcome known (Ready).
  struct TPendingRinex {
    std::uint64_t Number = 0;
    std::string Source;
    TRinexNames Names;
    // The version of the pair that stood there before, for the text of one written again.
    std::string Before;
    TRinexJob Job;
    std::optional<TRinexOutcome> Ready;
  };

  void CheckCapture(TFileOutcome& Outcome, bool Written);
  void RinexAfterCapture(const std::string& Source, TFileOutcome& Outcome, bool Kept);
  // Queues the RINEX of Dest, the file Number's capture: refused, or its convbin started once
  // fewer than Jobs run. Stream: what the capture holds; nullptr to check it here.
  void StartRinex(std::uint64_t Number, const std::string& Source, const std::string& Dest,
                  const TStreamSummary* Stream);
  // Sees which convbins ended (Waiting: waits a slice for one, lets the caller's Idle run and
  // asks for a stop) and sends out the outcomes that are next in order; Current, the file whose
  // ConvertFile runs, gets its own in place of RinexDone.
  void Poll(bool Waiting, TFileOutcome* Current);
  // Polls until every file up to Number has its RINEX outcome out.
  void WaitUpTo(std::uint64_t Number, TFileOutcome* Current);
  // A job seen ended: its outcome taken, and the names it wrote remembered.
  void Settle(TPendingRinex& Entry);
  void StopJobs();
  std::size_t JobsRunning() const;
  // Whether a convbin running writes either of Names.
  bool BeingWritten(const TRinexNames& Names) const;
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
  std::uint64_t NextNumber_ = 0;
  std::deque<TPendingRinex> Pending_; // in the order of the files
  bool Stopped_ = false;              // a stop came while convbins ran: no more are started
};

// Why a capture's stream earns a warning, in a few words ("empty stream", "no Trimble data",
// "damaged stream"); empty for a whole Trimble stream.
std::string StreamWarning(const TStreamSummary& Summary);
