// One file of a run.

#include "ConvertStep.h"

#include "RinexCheck.h"
#include "StreamText.h"
#include "uFiles.h"
#include "uProcess.h"
#include "uUtility.h"

#include <algorithm>
#include <system_error>
#include <utility>

int DefaultRinexJobs() {
  return UsableProcessors();
}

TConversionRun::TConversionRun(const TConversionOptions& Options, TConversionCalls Calls,
                               TFormatSettings Settings)
    : Options_(Options), Calls_(std::move(Calls)), Settings_(std::move(Settings)) {
  // The conversion reports each block's figures unconditionally.
  if (!Calls_.Progress)
    Calls_.Progress = [](std::int64_t, std::int64_t) {};
  if (!Options.OutputFolder.empty())
    // Made full for the texts, as every name given to the program; its "." and ".." steps are
    // the kernel's to resolve where links are, as everywhere else.
    OutputFolder_ = AddTrailingBackslash(AbsoluteFileName(Options.OutputFolder));
  if (Options_.Rinex && Options_.RinexOptions.Convbin.empty())
    Options_.RinexOptions.Convbin = FindConvbin();
}

std::string TConversionRun::CaptureFor(const std::string& Source) const {
  const std::string Beside = CaptureFileName(Source);
  return OutputFolder_.empty() ? Beside : OutputFolder_ + ExtractFileName(Beside);
}

std::string TConversionRun::TooSmallText(const std::string& Source, std::int64_t Size) {
  return ErrorPrefix + "File is too small to evaluate! '" + Source + "' has " +
         std::to_string(Size) + " bytes, fewer than its " + std::to_string(HeaderSize) +
         "-byte header";
}

TFileOutcome TConversionRun::ConvertFile(const std::string& Source) {
  // A log shorter than its header holds no stream at all: an empty capture would only look like
  // a success. What cannot be looked at is left to the conversion, which names the reason.
  TFileInfo Info;
  std::error_code Err;
  if (FileStatPath(Source, true, Info, Err) && Info.IsRegular && Info.Size < HeaderSize) {
    TFileOutcome Outcome = CountRefused(TooSmallText(Source, Info.Size));
    Outcome.Dest = CaptureFor(Source);
    return Outcome;
  }
  return ConvertFileTo(Source, CaptureFor(Source));
}

TFileOutcome TConversionRun::ConvertFileTo(const std::string& Source, const std::string& Dest) {
  // Earlier files' RINEX lines that are ready go out before this file's texts.
  Poll(false, nullptr);
  TFileOutcome Outcome;
  Outcome.Number = NextNumber_++;
  Outcome.Dest = Dest;
  const TStatusProc Stat = [this, &Outcome](const std::string& Text) {
    Outcome.Text = Text;
    if (Calls_.Stat)
      Calls_.Stat(Text);
  };
  // Each count is taken last, so that a file whose step threw is not counted yet.
  if (const std::string* Earlier = Written_.WrittenFrom(Dest)) {
    Stat(TWrittenCaptures::RefusalText(Source, Dest, *Earlier));
    ++Counts_.Failed;
    return Outcome;
  }
  // A capture found up to date belongs to its input for the rest of the run, as a written one
  // does: a later input with the same capture would otherwise replace it, and the next run with
  // Update would convert the first input again.
  if (const std::string* Owner = Kept_.WrittenFrom(Dest)) {
    Stat(ErrorPrefix + "Cannot copy '" + Source + "' to '" + Dest +
         "': it is the up-to-date capture of '" + *Owner + "'");
    ++Counts_.Failed;
    return Outcome;
  }
  if (Options_.Update && CaptureUpToDate(Source, Dest)) {
    Kept_.Add(Dest, Source);
    Outcome.Result = TFileResult::UpToDate;
    Outcome.Text = UpToDateText(Source, Dest);
    ++Counts_.UpToDate;
    CheckCapture(Outcome, false);
    RinexAfterCapture(Source, Outcome, true);
    return Outcome;
  }
  // Whether the idle answered stop: the conversion then fails with its "Interrupted" text.
  bool Stopped = false;
  TIdleProc Idle;
  if (Calls_.Idle)
    Idle = [this, &Stopped] {
      Stopped = !Calls_.Idle();
      return !Stopped;
    };
  if (ConvertCapture(Source, Dest, Stat, Calls_.Progress, Idle, Settings_)) {
    Written_.Add(Dest, Source);
    Outcome.Result = TFileResult::Converted;
    ++Counts_.Converted;
    CheckCapture(Outcome, true);
    RinexAfterCapture(Source, Outcome, false);
  } else if (Stopped) {
    Outcome.Result = TFileResult::Interrupted;
    ++Counts_.NotConverted;
  } else {
    ++Counts_.Failed;
  }
  return Outcome;
}

std::string StreamWarning(const TStreamSummary& Summary) {
  if (Summary.Bytes == 0)
    return "empty stream";
  if (!Summary.IsTrimble())
    return "no Trimble data";
  if (!Summary.IsWhole())
    return "damaged stream";
  return {};
}

void TConversionRun::CheckCapture(TFileOutcome& Outcome, bool Written) {
  if (!Options_.CheckStreams)
    return;
  // The capture was just written (or looked at): its bytes are most likely still cached, and
  // reading them again costs little beside writing them.
  Outcome.StreamChecked =
      CheckStreamFile(Outcome.Dest, 0, Outcome.Stream, Outcome.StreamError, Calls_.Idle);
  if (!Outcome.StreamChecked || !Written)
    return;
  Outcome.Warning = StreamWarning(Outcome.Stream);
  if (Outcome.Warning.empty())
    return;
  ++Counts_.Warnings;
  Outcome.WarningText = " Warning: '" + Outcome.Dest + "': " + Outcome.Warning + "; " +
                        StreamSummaryText(Outcome.Stream, Settings_);
  if (Calls_.Stat)
    Calls_.Stat(Outcome.WarningText);
}

void TConversionRun::RinexAfterCapture(const std::string& Source, TFileOutcome& Outcome,
                                       bool Kept) {
  if (!Options_.Rinex)
    return;
  Outcome.RinexAsked = true;
  Outcome.RinexPending = true;
  const std::string& Version = Options_.RinexOptions.Version;
  // Standard names come from the stream: without its check they are not known here, and the
  // files are written again.
  const TRinexNames Names =
      Options_.RinexOptions.Naming == TRinexNaming::Plain || Outcome.StreamChecked
          ? RinexNamesFor(Outcome.Dest, MarkerFor(Source), Outcome.Stream, Options_.RinexOptions)
          : TRinexNames{};
  // A pair another convbin is writing is judged once that one has ended.
  while (Kept && BeingWritten(Names))
    Poll(true, nullptr);
  if (Kept && RinexUpToDate(Outcome.Dest, Names, Version) &&
      !RinexWritten_.WrittenFrom(Names.Observation) &&
      !RinexWritten_.WrittenFrom(Names.Navigation)) {
    TPendingRinex Entry;
    Entry.Number = Outcome.Number;
    Entry.Ready = {TRinexResult::UpToDate,
                   " RINEX up to date: '" + Names.Observation + "', '" + Names.Navigation + "'"};
    // Kept, they belong to this input for the rest of the run, as a kept capture does.
    RinexWritten_.Add(Names.Observation, Source);
    RinexWritten_.Add(Names.Navigation, Source);
    Pending_.push_back(std::move(Entry));
  } else {
    StartRinex(Outcome.Number, Source, Outcome.Dest,
               Outcome.StreamChecked ? &Outcome.Stream : nullptr);
  }
  if (Options_.Jobs <= 1)
    WaitUpTo(Outcome.Number, &Outcome);
  else
    Poll(false, &Outcome);
}

std::string TConversionRun::MarkerFor(const std::string& Source) const {
  const std::string& Marker = Options_.RinexOptions.Header.Marker;
  return Marker.empty() ? RinexMarkerName(Source) : Marker;
}

TRinexOutcome TConversionRun::WriteRinexOf(const std::string& Source, const std::string& Dest) {
  TFileOutcome Outcome;
  Outcome.Number = NextNumber_++;
  Outcome.Dest = Dest;
  StartRinex(Outcome.Number, Source, Dest, nullptr);
  WaitUpTo(Outcome.Number, &Outcome);
  return Outcome.Rinex;
}

void TConversionRun::StartRinex(std::uint64_t Number, const std::string& Source,
                                const std::string& Dest, const TStreamSummary* Stream) {
  TPendingRinex Entry;
  Entry.Number = Number;
  Entry.Source = Source;
  TStreamSummary Checked;
  std::string Error;
  if (Stream == nullptr) {
    if (CheckStreamFile(Dest, 0, Checked, Error, Calls_.Idle))
      Stream = &Checked;
    else
      Entry.Ready = {TRinexResult::Failed, ErrorPrefix + Error};
  }
  const std::string Marker = MarkerFor(Source);
  if (Stream != nullptr)
    Entry.Names = RinexNamesFor(Dest, Marker, *Stream, Options_.RinexOptions);
  // Whether the names were written earlier in the run is known once the convbin writing them
  // has ended.
  while (BeingWritten(Entry.Names))
    Poll(true, nullptr);
  // Two inputs whose files get the same names (standard names keep four characters of the
  // marker) would have the second replace the first's: it is refused, as a capture is.
  const std::string* Earlier = nullptr;
  for (const std::string& Name : {Entry.Names.Observation, Entry.Names.Navigation})
    if (Earlier == nullptr && !Name.empty())
      if ((Earlier = RinexWritten_.WrittenFrom(Name)) != nullptr)
        Entry.Ready = {TRinexResult::Refused, ErrorPrefix + "No RINEX from '" + Dest + "': '" +
                                                  Name + "' was written from '" + *Earlier +
                                                  "' in this run"};
  if (Stream != nullptr && Earlier == nullptr) {
    const auto Slots = static_cast<std::size_t>(std::max(1, Options_.Jobs));
    while (!Stopped_ && JobsRunning() >= Slots)
      Poll(true, nullptr);
    // A stop asked for during the capture: no convbin is started only to be ended.
    if (!Stopped_ && Calls_.Stop && Calls_.Stop())
      StopJobs();
    // An earlier pair is replaced: the text says why when one stood there.
    Entry.Before =
        Entry.Names.Observation.empty() ? std::string() : RinexFileVersion(Entry.Names.Observation);
    if (Stopped_)
      Entry.Ready = RinexStoppedOutcome(Dest);
    else if (!Entry.Job.Start(Dest, Marker, *Stream, Options_.RinexOptions))
      Settle(Entry);
  }
  Pending_.push_back(std::move(Entry));
}

void TConversionRun::Settle(TPendingRinex& Entry) {
  TRinexOutcome Outcome = Entry.Job.Outcome();
  if (Outcome.Result == TRinexResult::Written) {
    RinexWritten_.Add(Entry.Names.Observation, Entry.Source);
    RinexWritten_.Add(Entry.Names.Navigation, Entry.Source);
    if (Options_.Update && !Entry.Before.empty())
      Outcome.Text += Entry.Before != Options_.RinexOptions.Version
                          ? " (written again: the earlier files were RINEX " + Entry.Before + ")"
                          : " (written again: the earlier files were older than the capture)";
  }
  Entry.Ready = std::move(Outcome);
}

std::size_t TConversionRun::JobsRunning() const {
  return static_cast<std::size_t>(std::count_if(Pending_.begin(), Pending_.end(),
                                                [](const TPendingRinex& E) { return !E.Ready; }));
}

bool TConversionRun::BeingWritten(const TRinexNames& Names) const {
  const auto Writes = [](const TRinexNames& Job, const std::string& Name) {
    return !Name.empty() && (Job.Observation == Name || Job.Navigation == Name);
  };
  return std::any_of(Pending_.begin(), Pending_.end(), [&](const TPendingRinex& E) {
    return !E.Ready && (Writes(E.Names, Names.Observation) || Writes(E.Names, Names.Navigation));
  });
}

void TConversionRun::StopJobs() {
  Stopped_ = true;
  for (TPendingRinex& Entry : Pending_)
    if (!Entry.Ready) {
      Entry.Job.Stop();
      Settle(Entry);
    }
}

void TConversionRun::Poll(bool Waiting, TFileOutcome* Current) {
  for (TPendingRinex& Entry : Pending_)
    if (!Entry.Ready && Entry.Job.Wait(0))
      Settle(Entry);
  if (Waiting) {
    // The first convbin still running is waited for a slice; one after it that ends meanwhile
    // is seen at the next poll, a slice later at most.
    const auto Running = std::find_if(Pending_.begin(), Pending_.end(),
                                      [](const TPendingRinex& E) { return !E.Ready; });
    if (Running != Pending_.end() && Running->Job.Wait(RinexWaitSliceMs))
      Settle(*Running);
    bool Stop = Calls_.Idle && !Calls_.Idle();
    if (Calls_.Stop && Calls_.Stop())
      Stop = true;
    if (Stop)
      StopJobs();
  }
  while (!Pending_.empty() && Pending_.front().Ready) {
    // Taken off the queue first, so that a text that throws is not sent twice.
    const TPendingRinex Entry = std::move(Pending_.front());
    Pending_.pop_front();
    const TRinexOutcome& Outcome = *Entry.Ready;
    if (Outcome.Result == TRinexResult::Written)
      ++Counts_.RinexWritten;
    else if (Outcome.Result == TRinexResult::UpToDate)
      ++Counts_.RinexUpToDate;
    else
      ++Counts_.RinexNotWritten;
    // A missing convbin is the same for every file: the caller says it once (ConvbinMissing).
    if (Calls_.Stat && !ConvbinMissing())
      Calls_.Stat(Outcome.Text);
    if (Current != nullptr && Current->Number == Entry.Number) {
      Current->Rinex = Outcome;
      Current->RinexPending = false;
    } else if (Calls_.RinexDone) {
      Calls_.RinexDone(Entry.Number, Outcome);
    }
  }
}

void TConversionRun::WaitUpTo(std::uint64_t Number, TFileOutcome* Current) {
  Poll(false, Current);
  while (!Pending_.empty() && Pending_.front().Number <= Number)
    Poll(true, Current);
}

void TConversionRun::Finish() {
  Poll(false, nullptr);
  while (!Pending_.empty())
    Poll(true, nullptr);
}

TFileOutcome TConversionRun::CountRefused(const std::string& Text) {
  Poll(false, nullptr);
  TFileOutcome Outcome{TFileResult::Failed, {}, Text};
  Outcome.Number = NextNumber_++;
  if (Calls_.Stat)
    Calls_.Stat(Text);
  ++Counts_.Failed;
  return Outcome;
}

std::string TConversionRun::UpToDateText(const std::string& Source, const std::string& Dest) {
  return " Up to date: '" + Dest + "' (from '" + Source + "')";
}
