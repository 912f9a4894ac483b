#pragma once
// RINEX beside a capture: RTKLIB's convbin run on the capture, its observation and navigation
// files written under temporary names and moved into place only when convbin has finished well.
// convbin is the field's reader of Trimble streams; this unit only starts it.

#include <string>

#include "uUtility.h"

// The one line of a run that asks for RINEX where there is no convbin.
#ifdef _WIN32
inline const std::string ConvbinMissingText =
    "RINEX needs RTKLIB's convbin.exe, which is not on PATH; or open the capture in Trimble's "
    "\"Convert to RINEX\"";
#else
inline const std::string ConvbinMissingText =
    "RINEX needs RTKLIB's convbin, which is not installed; install the Debian package rtklib";
#endif

struct TRinexOptions {
  std::string Convbin;          // convbin's path (FindProgram)
  std::string Version = "3.04"; // the RINEX version convbin writes: "3.04" or "2.11"
};

enum class TRinexResult { Written, Refused, Failed };

struct TRinexOutcome {
  TRinexResult Result = TRinexResult::Failed;
  // " RINEX 3.04: '<obs>', '<nav>'", or the refusal or error, starting with ErrorPrefix.
  std::string Text;
};

// The marker name for the RINEX files of the log Log: its file name without its extension, as
// surveyors name their logs after the mark.
std::string RinexMarkerName(const std::string& Log);

// The RINEX files' names for Capture: its extension changed to ".obs" and ".nav", as convbin
// names them itself.
std::string RinexObservationName(const std::string& Capture);
std::string RinexNavigationName(const std::string& Capture);

// The RINEX files of Capture, with Marker as the marker name. The capture's stream is checked
// first: one without GPS observation records (RT17) is refused, since convbin reads no others.
TRinexOutcome WriteRinex(const std::string& Capture, const std::string& Marker,
                         const TRinexOptions& Options);
