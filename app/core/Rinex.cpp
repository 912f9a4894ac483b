// RINEX beside a capture.

#include "Rinex.h"

#include <charconv>
#include <system_error>
#include <vector>

#include "Conversion.h"
#include "RinexCheck.h"
#include "uFiles.h"
#include "uProcess.h"

namespace {

// How long one wait for convbin lasts before the idle call: short enough for a window to answer
// clicks at once, long enough to cost nothing measurable.
constexpr int WaitSliceMs = 10;

const std::string TempPrefix = ".tovrast-rinex-";
const std::string TempSuffix = ".part";

// The temporaries convbin writes into; those not moved into place are removed on the way out.
class TRinexTemps {
public:
  explicit TRinexTemps(const TFileHandle& Folder) : Folder_(Folder) {}
  ~TRinexTemps() {
    for (const std::string& Name : Names_) {
      std::error_code Err;
      FileUnlinkAt(Folder_, Name, Err);
    }
  }
  TRinexTemps(const TRinexTemps&) = delete;
  TRinexTemps& operator=(const TRinexTemps&) = delete;

  // A new empty temporary, closed for convbin to write, under a name that tells which process
  // made it; its name in the folder.
  bool Make(std::string& Name, std::error_code& Err) {
    TFileHandle File;
    std::string Made;
    if (!File.CreateTemp(Folder_, Made, Err))
      return false;
    if (!File.KeepOnClose(Err) || !File.Close(Err)) {
      FileUnlinkAt(Folder_, Made, Err);
      return false;
    }
    Name = RinexTemporaryName(CurrentProcessId(), Number_++);
    if (!FileRenameAt(Folder_, Made, Name, Err)) {
      std::error_code Ignored;
      FileUnlinkAt(Folder_, Made, Ignored);
      return false;
    }
    Names_.push_back(Name);
    return true;
  }
  // Temporary From renamed to To; no longer removed at the end.
  bool Place(const std::string& From, const std::string& To, std::error_code& Err) {
    if (!FileRenameAt(Folder_, From, To, Err))
      return false;
    std::erase(Names_, From);
    return true;
  }

private:
  const TFileHandle& Folder_;
  std::vector<std::string> Names_;
  int Number_ = 0;
};

// Removes the temporaries that runs killed before they could remove them left in Folder.
void ClearAbandonedTemporaries(const std::string& FolderPart, const TFileHandle& Folder) {
  std::vector<TFolderEntry> Entries;
  std::error_code Err;
  if (!ListFolder(FolderPart.empty() ? std::string(".") : FolderPart, Entries, Err))
    return;
  for (const TFolderEntry& Entry : Entries)
    if (!Entry.IsDirectory && !Entry.IsLink && IsAbandonedRinexTemporary(Entry.Name))
      FileUnlinkAt(Folder, Entry.Name, Err);
}

// One of the two files convbin writes: where it goes and what stands there now.
struct TRinexTarget {
  std::string Path; // as the texts name it
  std::string Name; // in the folder
  bool Exists = false;
  TFileInfo Info;
  std::string Temp;
};

// What stands at Target's name is looked at before convbin runs, and refused where the capture
// would be refused: a link, a folder, anything but a regular file, a file the user may not write.
std::string InspectTarget(const TFileHandle& Folder, TRinexTarget& Target) {
  std::error_code Err;
  if (!Folder.StatAt(Target.Name, Target.Info, Err)) {
    if (Err == std::errc::no_such_file_or_directory)
      return {};
    return "cannot create '" + Target.Path + "': " + SysErrorText(Err);
  }
  if (Target.Info.IsLink)
    return "cannot create '" + Target.Path + "': it is a symbolic link";
  if (!Target.Info.IsRegular)
    return "cannot create '" + Target.Path + "': it exists and is not a regular file";
  if (!Folder.MayWriteAt(Target.Name, Err))
    return "cannot create '" + Target.Path + "': " + SysErrorText(Err);
  Target.Exists = true;
  return {};
}

// Gives the temporary the permissions it is to have (the replaced file's, or the capture's for
// a new one) and makes it durable before it is renamed into place.
std::string FinishTemp(const TFileHandle& Folder, const std::string& FolderPart,
                       const TRinexTarget& Target, const TFileInfo& Capture) {
  TFileHandle File;
  std::error_code Err;
  const std::string TempPath = FolderPart + Target.Temp;
  if (!File.OpenWrite(TempPath, Err))
    return "cannot write '" + Target.Path + "': " + SysErrorText(Err);
  if (!File.CopyOwnerAndMode(Target.Exists ? Target.Info : Capture,
                             Target.Exists && RunsAsRoot(), Err))
    return "cannot create '" + Target.Path + "': " + SysErrorText(Err);
  if (Target.Exists)
    File.CopyAccessListAt(Folder, Target.Name);
  if (!File.Sync(Err) || !File.Close(Err))
    return "cannot write '" + Target.Path + "': " + SysErrorText(Err);
  return {};
}

// Why a file convbin wrote is short: the disk is full when hardly anything is left on it (convbin
// reports no failed write), otherwise what was found.
std::string ShortFileReason(const std::string& FolderPart, const std::string& Found) {
  std::int64_t Free = 0;
  std::error_code Err;
  // Less than what one more record and the file system's own blocks take.
  constexpr std::int64_t NearlyFull = std::int64_t{256} * 1024;
  if (FolderFreeBytes(FolderPart, Free, Err) && Free < NearlyFull)
    return Found + "; " + SysErrorText(SysError(std::errc::no_space_on_device)) + " (" +
           std::to_string(Free) + " bytes free)";
  return Found;
}

} // namespace

bool IsRinexVersion(const std::string& Version) {
  return Version == DefaultRinexVersion || Version == OtherRinexVersion;
}

std::string FindConvbin() {
  const std::string Beside = ExtractFilePath(ExecutablePath());
#ifdef _WIN32
  std::string Own = Beside.empty() ? std::string() : Beside + "convbin.exe";
#else
  std::string Own = Beside.empty() ? std::string() : Beside + "convbin";
#endif
  TFileInfo Info;
  std::error_code Err;
  if (!Own.empty() && FileStatPath(Own, true, Info, Err) && Info.IsRegular)
    return Own;
  return FindProgram("convbin");
}

std::string RinexMarkerName(const std::string& Log) {
  const std::string Name = ExtractFileName(Log);
  return Name.substr(0, Name.rfind('.'));
}

std::string ValidRinexMarker(const std::string& Marker, bool& Changed) {
  constexpr std::size_t Width = 60;
  Changed = false;
  std::string Valid;
  for (std::size_t I = 0; I < Marker.size(); ++I) {
    const auto B = static_cast<unsigned char>(Marker[I]);
    if (B >= 0x20 && B < 0x7F) {
      Valid += static_cast<char>(B);
      continue;
    }
    Changed = true;
    // A character of several bytes becomes one '_'.
    if (B >= 0xC0)
      while (I + 1 < Marker.size() && (static_cast<unsigned char>(Marker[I + 1]) & 0xC0) == 0x80)
        ++I;
    Valid += '_';
  }
  if (Valid.size() > Width) {
    Valid.resize(Width);
    Changed = true;
  }
  return Valid;
}

std::string RinexObservationName(const std::string& Capture) {
  return ChangeFileExt(Capture, ".obs");
}

std::string RinexNavigationName(const std::string& Capture) {
  return ChangeFileExt(Capture, ".nav");
}

bool RinexUpToDate(const std::string& Capture, const std::string& Version) {
  TFileInfo Cap, Obs, Nav;
  std::error_code Err;
  if (!FileStatPath(Capture, true, Cap, Err))
    return false;
  const std::string ObsName = RinexObservationName(Capture);
  const std::string NavName = RinexNavigationName(Capture);
  if (!FileStatPath(ObsName, false, Obs, Err) || !Obs.IsRegular ||
      !FileStatPath(NavName, false, Nav, Err) || !Nav.IsRegular)
    return false;
  if (Obs.LastWriteSeconds < Cap.LastWriteSeconds || Nav.LastWriteSeconds < Cap.LastWriteSeconds)
    return false;
  return RinexFileVersion(ObsName) == Version && RinexFileVersion(NavName) == Version;
}

std::string RinexTemporaryName(std::int64_t ProcessId, int Number) {
  return TempPrefix + std::to_string(ProcessId) + "-" + std::to_string(Number) + TempSuffix;
}

bool IsAbandonedRinexTemporary(const std::string& Name) {
  if (!Name.starts_with(TempPrefix) || !Name.ends_with(TempSuffix))
    return false;
  const char* Begin = Name.data() + TempPrefix.size();
  const char* End = Name.data() + Name.size();
  std::int64_t Id = 0;
  const auto [Next, Ec] = std::from_chars(Begin, End, Id);
  if (Ec != std::errc() || Next == Begin || *Next != '-' || Id <= 0)
    return false;
  return Id != CurrentProcessId() && !ProcessRunning(Id);
}

TRinexOutcome WriteRinex(const std::string& Capture, const std::string& Marker,
                         const TStreamSummary& Stream, const TRinexOptions& Options,
                         const TRinexCalls& Calls) {
  const auto Fail = [&Capture](TRinexResult Result, const std::string& Why) {
    return TRinexOutcome{Result, ErrorPrefix + "No RINEX from '" + Capture + "': " + Why};
  };
  if (Options.Convbin.empty())
    return Fail(TRinexResult::Failed, ConvbinMissingText);
  if (Stream.GpsEpochs == 0 && Stream.GnssEpochs > 0)
    return Fail(TRinexResult::Refused,
                "its observations are GNSS records (RT27), which RTKLIB cannot read; Trimble's "
                "\"Convert to RINEX\" reads the capture");
  if (Stream.GpsEpochs == 0)
    return Fail(TRinexResult::Refused, "it holds no GPS observation records (RT17)");

  // convbin gets every path whole: a name starting with '-' is never taken for an option, and
  // its folder never depends on convbin's own current folder.
  const std::string FullCapture = ExpandFileName(Capture);
  if (FullCapture.empty())
    return Fail(TRinexResult::Failed, "cannot form its full path");
  const std::string FolderPart = ExtractFilePath(FullCapture);
  TFileHandle Folder;
  std::error_code Err;
  if (!Folder.OpenFolder(FolderPart, Err))
    return Fail(TRinexResult::Failed, "cannot open its folder: " + SysErrorText(Err));
  TFileInfo CaptureInfo;
  if (!FileStatPath(FullCapture, true, CaptureInfo, Err))
    return Fail(TRinexResult::Failed, SysErrorText(Err));
  ClearAbandonedTemporaries(FolderPart, Folder);

  TRinexTarget Obs;
  Obs.Path = RinexObservationName(Capture);
  Obs.Name = ExtractFileName(Obs.Path);
  TRinexTarget Nav;
  Nav.Path = RinexNavigationName(Capture);
  Nav.Name = ExtractFileName(Nav.Path);
  for (TRinexTarget* Target : {&Obs, &Nav})
    if (const std::string Why = InspectTarget(Folder, *Target); !Why.empty())
      return Fail(TRinexResult::Failed, Why);

  TRinexTemps Temps(Folder);
  if (!Temps.Make(Obs.Temp, Err) || !Temps.Make(Nav.Temp, Err))
    return Fail(TRinexResult::Failed, "cannot create a temporary file: " + SysErrorText(Err));

  bool MarkerChanged = false;
  const std::string ValidMarker = ValidRinexMarker(Marker, MarkerChanged);
  TChildProcess Convbin;
  if (!Convbin.Start(Options.Convbin,
                     {"convbin", "-r", "rt17", "-v", Options.Version, "-hm", ValidMarker, "-o",
                      FolderPart + Obs.Temp, "-n", FolderPart + Nav.Temp, FullCapture},
                     Err))
    return Fail(TRinexResult::Failed,
                "cannot start '" + Options.Convbin + "': " + SysErrorText(Err));
  while (!Convbin.Wait(WaitSliceMs)) {
    if (Calls.Idle)
      Calls.Idle();
    if (Calls.Stop && Calls.Stop()) {
      Convbin.Kill();
      return {TRinexResult::Stopped, ErrorPrefix + "Interrupted; no RINEX from '" + Capture +
                                         "', earlier files left as they were"};
    }
  }
  if (Convbin.Status() != 0)
    return Fail(TRinexResult::Failed,
                "convbin ended with status " + std::to_string(Convbin.Status()));

  // convbin reports no failed write: what it wrote is read back before it is trusted.
  std::string Error;
  const TRinexFileCheck ObsCheck = CheckRinexObservation(FolderPart + Obs.Temp, Error);
  if (!Error.empty())
    return Fail(TRinexResult::Failed, Error);
  if (!ObsCheck.Whole)
    return Fail(TRinexResult::Failed,
                ShortFileReason(FolderPart, "the observation file convbin wrote is cut off: " +
                                                ObsCheck.Problem));
  if (ObsCheck.Records != Stream.GpsEpochs)
    return Fail(TRinexResult::Failed,
                ShortFileReason(FolderPart, "the observation file convbin wrote holds " +
                                                std::to_string(ObsCheck.Records) + " of " +
                                                std::to_string(Stream.GpsEpochs) + " epochs"));
  const TRinexFileCheck NavCheck = CheckRinexNavigation(FolderPart + Nav.Temp, Error);
  if (!Error.empty())
    return Fail(TRinexResult::Failed, Error);
  if (!NavCheck.Whole)
    return Fail(TRinexResult::Failed,
                ShortFileReason(FolderPart, "the navigation file convbin wrote is cut off: " +
                                                NavCheck.Problem));

  for (const TRinexTarget* Target : {&Obs, &Nav})
    if (const std::string Why = FinishTemp(Folder, FolderPart, *Target, CaptureInfo);
        !Why.empty())
      return Fail(TRinexResult::Failed, ShortFileReason(FolderPart, Why));
  if (!Temps.Place(Obs.Temp, Obs.Name, Err) || !Temps.Place(Nav.Temp, Nav.Name, Err))
    return Fail(TRinexResult::Failed, "cannot rename the RINEX files: " + SysErrorText(Err));
  std::string Text = " RINEX " + Options.Version + ": '" + Obs.Path + "', '" + Nav.Path + "'";
  if (MarkerChanged)
    Text += " (marker name '" + ValidMarker + "': a RINEX header holds at most 60 printable "
            "ASCII characters)";
  return {TRinexResult::Written, Text};
}
