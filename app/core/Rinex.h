#pragma once
// RINEX beside a capture: RTKLIB's convbin run on the capture as a child the run owns, its
// observation and navigation files written under temporary names, checked to be whole and
// flushed, and only then moved into place. convbin is the field's reader of Trimble streams;
// this unit starts it, watches it and judges what it wrote.

#include <cstdint>
#include <functional>
#include <string>

#include "StreamCheck.h"
#include "uUtility.h"

// The RINEX version written unless another is asked for, and the other one convbin writes.
inline const std::string DefaultRinexVersion = "3.04";
inline const std::string OtherRinexVersion = "2.11";
bool IsRinexVersion(const std::string& Version);

// The one line of a run that asks for RINEX where there is no convbin.
#ifdef _WIN32
inline const std::string ConvbinMissingText =
    "RINEX needs RTKLIB's convbin.exe, which is neither beside the program nor on PATH; or open "
    "the capture in Trimble's \"Convert to RINEX\"";
#else
inline const std::string ConvbinMissingText =
    "RINEX needs RTKLIB's convbin, which is not installed; install the Debian package rtklib";
#endif

// convbin's path: beside the program's own executable first (where the Windows installer puts
// it), then along PATH; empty when there is none.
std::string FindConvbin();

struct TRinexOptions {
  std::string Convbin;                       // convbin's path (FindConvbin)
  std::string Version = DefaultRinexVersion; // "3.04" or "2.11"
};

enum class TRinexResult { Written, UpToDate, Refused, Failed, Stopped };

struct TRinexOutcome {
  TRinexResult Result = TRinexResult::Failed;
  // " RINEX 3.04: '<obs>', '<nav>'" (with what was changed or why they were written again), or
  // the refusal or error, starting with ErrorPrefix.
  std::string Text;
};

// While convbin runs: Idle is called every few milliseconds (the window lets its events run);
// Stop is asked after it, and true ends convbin at once, its temporaries removed.
struct TRinexCalls {
  std::function<void()> Idle;
  std::function<bool()> Stop;
};

// The marker name for the RINEX files of the log Log: its file name without its extension, as
// surveyors name their logs after the mark.
std::string RinexMarkerName(const std::string& Log);

// Marker made valid for a RINEX header, which holds printable ASCII in a 60-column field: every
// other character (a control, a byte of a name that is not ASCII) becomes '_', and a longer name
// is cut. Changed tells whether anything was replaced or cut.
std::string ValidRinexMarker(const std::string& Marker, bool& Changed);

// The RINEX files' names for Capture: its extension changed to ".obs" and ".nav", as convbin
// names them itself.
std::string RinexObservationName(const std::string& Capture);
std::string RinexNavigationName(const std::string& Capture);

// Whether the RINEX files of Capture need not be written again: both are regular files, not
// older than the capture, and of Version.
bool RinexUpToDate(const std::string& Capture, const std::string& Version);

// The name convbin's temporaries get (".tovrast-rinex-<process id>-<n>.part"), and whether Name
// is one whose process no longer runs: a run that was killed left it, and the next run in that
// folder removes it.
std::string RinexTemporaryName(std::int64_t ProcessId, int Number);
bool IsAbandonedRinexTemporary(const std::string& Name);

// The RINEX files of Capture, with Marker as the marker name. Stream is what the capture's stream
// holds (the run checked it just before); one without GPS observation records (RT17) is refused,
// since convbin reads no others. The files are written only when whole: the observation file
// with every epoch the stream holds, ending with a complete record, the navigation file with
// whole records, both on the disk; otherwise earlier files stay as they were. A file that may
// not be replaced (read-only) is refused as the capture would be; a replaced file keeps its
// permissions and a new one gets the capture's.
TRinexOutcome WriteRinex(const std::string& Capture, const std::string& Marker,
                         const TStreamSummary& Stream, const TRinexOptions& Options,
                         const TRinexCalls& Calls = {});
