// One file of a run.

#include "ConvertStep.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// Folder as a full path for the texts, without folding its "." and ".." steps: the kernel
// resolves them when the conversion opens the folder, so "link/../caps" is the folder beside the
// link's target, as everywhere else. A current folder too deep to name leaves Folder as given.
// On Windows the text goes in and out as UTF-8: a path made from a plain string reads it in the
// ANSI code page.
std::string AbsoluteFolderText(const std::string& Folder) {
  std::error_code Ec;
#ifdef _WIN32
  // Written with '\', as every path the program shows there; a '/' in Folder is one to Windows.
  std::filesystem::path Full =
      std::filesystem::absolute(std::u8string(Folder.begin(), Folder.end()), Ec);
  const std::u8string Text = Full.make_preferred().u8string();
  return Ec ? Folder : std::string(Text.begin(), Text.end());
#else
  const std::filesystem::path Full = std::filesystem::absolute(Folder, Ec);
  return Ec ? Folder : Full.string();
#endif
}

} // namespace

TConversionRun::TConversionRun(const TConversionOptions& Options, TConversionCalls Calls,
                               TFormatSettings Settings)
    : Update_(Options.Update), Calls_(std::move(Calls)), Settings_(std::move(Settings)) {
  // The conversion reports each block's figures unconditionally.
  if (!Calls_.Progress)
    Calls_.Progress = [](std::int64_t, std::int64_t) {};
  if (!Options.OutputFolder.empty())
    OutputFolder_ = AddTrailingBackslash(AbsoluteFolderText(Options.OutputFolder));
}

std::string TConversionRun::CaptureFor(const std::string& Source) const {
  const std::string Beside = CaptureFileName(Source);
  return OutputFolder_.empty() ? Beside : OutputFolder_ + ExtractFileName(Beside);
}

TFileOutcome TConversionRun::ConvertFile(const std::string& Source) {
  return ConvertFileTo(Source, CaptureFor(Source));
}

TFileOutcome TConversionRun::ConvertFileTo(const std::string& Source, const std::string& Dest) {
  TFileOutcome Outcome;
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
  if (Update_ && CaptureUpToDate(Source, Dest)) {
    Kept_.Add(Dest, Source);
    Outcome.Result = TFileResult::UpToDate;
    Outcome.Text = UpToDateText(Source, Dest);
    ++Counts_.UpToDate;
    WriteRinexOf(Source, Dest);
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
    WriteRinexOf(Source, Dest);
  } else if (Stopped) {
    Outcome.Result = TFileResult::Interrupted;
    ++Counts_.NotConverted;
  } else {
    ++Counts_.Failed;
  }
  return Outcome;
}

void TConversionRun::WriteRinexOf(const std::string& Source, const std::string& Dest) {
  if (!Rinex_)
    return;
  const TRinexOutcome Rinex = WriteRinex(Dest, RinexMarkerName(Source), RinexOptions_);
  if (Calls_.Stat)
    Calls_.Stat(Rinex.Text);
  if (Rinex.Result == TRinexResult::Written)
    ++Counts_.RinexWritten;
  else
    ++Counts_.RinexNotWritten;
}

TFileOutcome TConversionRun::CountRefused(const std::string& Text) {
  TFileOutcome Outcome{TFileResult::Failed, {}, Text};
  if (Calls_.Stat)
    Calls_.Stat(Text);
  ++Counts_.Failed;
  return Outcome;
}

std::string TConversionRun::UpToDateText(const std::string& Source, const std::string& Dest) {
  return " Up to date: '" + Dest + "' (from '" + Source + "')";
}
