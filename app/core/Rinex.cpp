// RINEX beside a capture.

#include "Rinex.h"

#include <system_error>
#include <vector>

#include "Conversion.h"
#include "StreamCheck.h"
#include "uFiles.h"
#include "uProcess.h"

namespace {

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

  // A new empty temporary, closed for convbin to write; its name in the folder.
  bool Make(std::string& Name, std::error_code& Err) {
    TFileHandle File;
    if (!File.CreateTemp(Folder_, Name, Err))
      return false;
    Names_.push_back(Name);
    return File.KeepOnClose(Err) && File.Close(Err);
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
};

bool NonEmptyFile(const std::string& Path) {
  TFileInfo Info;
  std::error_code Err;
  return FileStatPath(Path, false, Info, Err) && Info.IsRegular && Info.Size > 0;
}

} // namespace

std::string RinexMarkerName(const std::string& Log) {
  const std::string Name = ExtractFileName(Log);
  return Name.substr(0, Name.rfind('.'));
}

std::string RinexObservationName(const std::string& Capture) {
  return ChangeFileExt(Capture, ".obs");
}

std::string RinexNavigationName(const std::string& Capture) {
  return ChangeFileExt(Capture, ".nav");
}

TRinexOutcome WriteRinex(const std::string& Capture, const std::string& Marker,
                         const TRinexOptions& Options) {
  const auto Fail = [&Capture](TRinexResult Result, const std::string& Why) {
    return TRinexOutcome{Result, ErrorPrefix + "No RINEX from '" + Capture + "': " + Why};
  };
  TStreamSummary Summary;
  std::string Error;
  if (!CheckStreamFile(Capture, 0, Summary, Error))
    return {TRinexResult::Failed, ErrorPrefix + Error};
  if (Summary.GpsEpochs == 0 && Summary.GnssEpochs > 0)
    return Fail(TRinexResult::Refused,
                "its observations are GNSS records (RT27), which RTKLIB cannot read; Trimble's "
                "\"Convert to RINEX\" reads the capture");
  if (Summary.GpsEpochs == 0)
    return Fail(TRinexResult::Refused, "it holds no GPS observation records (RT17)");

  const std::string FolderPart = ExtractFilePath(Capture);
  TFileHandle Folder;
  std::error_code Err;
  if (!Folder.OpenFolder(FolderPart, Err))
    return Fail(TRinexResult::Failed, "cannot open its folder: " + SysErrorText(Err));
  TRinexTemps Temps(Folder);
  std::string ObsTemp;
  std::string NavTemp;
  if (!Temps.Make(ObsTemp, Err) || !Temps.Make(NavTemp, Err))
    return Fail(TRinexResult::Failed, "cannot create a temporary file: " + SysErrorText(Err));
  const std::string ObsPath = FolderPart + ObsTemp;
  const std::string NavPath = FolderPart + NavTemp;
  const int Status = RunProgram(Options.Convbin,
                                {"convbin", "-r", "rt17", "-v", Options.Version, "-hm", Marker,
                                 "-o", ObsPath, "-n", NavPath, Capture},
                                Err);
  if (Status < 0)
    return Fail(TRinexResult::Failed,
                "cannot start '" + Options.Convbin + "': " + SysErrorText(Err));
  if (Status != 0)
    return Fail(TRinexResult::Failed, "convbin ended with status " + std::to_string(Status));
  if (!NonEmptyFile(ObsPath) || !NonEmptyFile(NavPath))
    return Fail(TRinexResult::Failed, "convbin wrote no RINEX");
  const std::string Obs = RinexObservationName(Capture);
  const std::string Nav = RinexNavigationName(Capture);
  if (!Temps.Place(ObsTemp, ExtractFileName(Obs), Err) ||
      !Temps.Place(NavTemp, ExtractFileName(Nav), Err))
    return Fail(TRinexResult::Failed, "cannot rename the RINEX files: " + SysErrorText(Err));
  return {TRinexResult::Written, " RINEX " + Options.Version + ": '" + Obs + "', '" + Nav + "'"};
}
