#pragma once
// RINEX beside a capture: RTKLIB's convbin run on the capture as a child the run owns, its
// observation and navigation files written under temporary names, checked to be whole and
// flushed, and only then moved into place. convbin is the field's reader of Trimble streams;
// this unit starts it, watches it and judges what it wrote.

#include <cstdint>
#include <functional>
#include <memory>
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

// The header values a surveyor sets for the mark and the equipment. An empty text is not given:
// convbin leaves its field blank (the marker: the log's name stands there).
struct TRinexHeader {
  std::string Marker; // empty: the log's file name without its extension (RinexMarkerName)
  std::string MarkerNumber;
  std::string Observer;
  std::string Agency;
  std::string ReceiverNumber;
  std::string ReceiverType;
  std::string ReceiverVersion;
  std::string AntennaNumber;
  std::string AntennaType; // the IGS type: code in 16 columns, then the radome (IgsAntennaType)
  // The antenna reference point's height above the mark and its east and north offsets, metres.
  bool HaveDelta = false;
  double DeltaH = 0.0;
  double DeltaE = 0.0;
  double DeltaN = 0.0;
};

// The header's text fields, each with its width in the RINEX header.
enum class TRinexField {
  Marker,
  MarkerNumber,
  Observer,
  Agency,
  ReceiverNumber,
  ReceiverType,
  ReceiverVersion,
  AntennaNumber,
  AntennaType
};

// Why Value cannot stand in Field ("takes at most 20 characters (it has 23)", "takes printable
// ASCII characters only", "cannot hold '/', ..."); empty when it can. An empty Value can.
std::string RinexFieldError(TRinexField Field, const std::string& Value);

// Why the header cannot be written as it is, naming the value ("the antenna type takes at most
// 20 characters (it has 23)"); empty when it can.
std::string RinexHeaderError(const TRinexHeader& Header);

// The antenna type laid out as the IGS writes it: a code alone ("TRM57971.00") gets the radome
// NONE in columns 17-20, a code and a radome apart ("TRM57971.00 NONE") are put in those
// columns; anything else is kept as it is, for RinexFieldError to judge.
std::string IgsAntennaType(const std::string& Text);

// The antenna delta from "H" or "H,E,N" (metres, '.' as the decimal point whatever the locale):
// empty when Text is one, otherwise why not; Header's delta is set only when it is.
std::string ParseAntennaDelta(const std::string& Text, TRinexHeader& Header);
// Header's delta as ParseAntennaDelta reads it back: "H" when the east and north offsets are 0,
// otherwise "H,E,N"; empty when it has none.
std::string AntennaDeltaText(const TRinexHeader& Header);

// How the RINEX files are named: "plain", beside the capture as convbin names them (".obs",
// ".nav"), or "standard", after the marker and the first epoch as RINEX archives name them
// (RinexStandardNames), also beside the capture.
enum class TRinexNaming { Plain, Standard };

struct TRinexOptions {
  std::string Convbin;                       // convbin's path (FindConvbin)
  std::string Version = DefaultRinexVersion; // "3.04" or "2.11"
  TRinexHeader Header;
  // Doppler and signal strength are always written. One epoch is kept every IntervalSeconds
  // when that is above 0, and only the epochs from From to To (GPS time, "YYYY/MM/DD HH:MM:SS")
  // when they are given.
  double IntervalSeconds = 0.0;
  std::string From;
  std::string To;
  TRinexNaming Naming = TRinexNaming::Plain;
};

// The observation and navigation files' names.
struct TRinexNames {
  std::string Observation;
  std::string Navigation;

  bool operator==(const TRinexNames&) const = default;
};

// The standard names of the RINEX files of a stream, from the marker's first four characters
// (a character that is not an ASCII letter or digit, or one missing, becomes '0') and the first
// epoch, in GPS time. RINEX 2.11: "ssssdddf.yyo" and ".yyn", lower case, session 0 (the file is
// the whole stream). RINEX 3.04: "SSSS00XXX_R_YYYYDDDHHMM_PPU_FFU_GO.rnx" and "..._GN.rnx":
// monument and receiver 00, country unknown, from a receiver, the period from the first epoch
// to one interval past the last (rounded up: 33M for 132 epochs every 15 s), the interval
// (IntervalSeconds when it is longer than the stream's). Both empty when the stream has no
// epoch or its GPS week is unknown.
TRinexNames RinexStandardNames(const TStreamSummary& Stream, const std::string& Marker,
                               const std::string& Version, double IntervalSeconds = 0.0);

// The epochs of Stream that convbin keeps with Options' interval and time window, as a summary:
// the first and the last kept, their span and interval, and about how many (GpsEpochs 0 when
// none is). Stream unchanged without a window or an interval, or when its week is unknown.
TStreamSummary RinexSelection(const TStreamSummary& Stream, const TRinexOptions& Options);

// The RINEX files' paths for Capture as Options name them, beside it; with standard names from
// Marker and the epochs of Stream that Options keep (both empty when they cannot name them).
TRinexNames RinexNamesFor(const std::string& Capture, const std::string& Marker,
                          const TStreamSummary& Stream, const TRinexOptions& Options);

// The observation interval in seconds from Text ('.' as the decimal point whatever the locale):
// empty when it is a number above 0 and at most a day, otherwise why not.
std::string ParseRinexInterval(const std::string& Text, double& Seconds);

// Why Text is not a time "YYYY/MM/DD HH:MM:SS" (a real date from 1980 to 2099); empty when it
// is. Seconds, when given and Text is one: the seconds since the start of GPS time,
// 1980-01-06 00:00:00.
std::string RinexTimeError(const std::string& Text, std::int64_t* Seconds = nullptr);

// A moment in GPS time as a calendar date and time of day, also in GPS time (no leap seconds).
struct TGpsCalendar {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int DayOfYear = 0; // 1-366
  int Hour = 0;
  int Minute = 0;
  int Second = 0; // the whole seconds; the milliseconds are dropped
};
// Time's calendar date; false when its week is not known.
bool GpsCalendarOf(const TGpsTime& Time, TGpsCalendar& Calendar);

enum class TRinexResult { Written, UpToDate, Refused, Failed, Stopped };

struct TRinexOutcome {
  TRinexResult Result = TRinexResult::Failed;
  // " RINEX 3.04: '<obs>', '<nav>'" (with what was changed or why they were written again), or
  // the refusal or error, starting with ErrorPrefix.
  std::string Text;
};

// The outcome of Capture's RINEX ended by a stop: "Interrupted; no RINEX from '<Capture>',
// earlier files left as they were".
TRinexOutcome RinexStoppedOutcome(const std::string& Capture);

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

// Whether the RINEX files Names of Capture need not be written again: both are regular files,
// not older than the capture, and of Version.
bool RinexUpToDate(const std::string& Capture, const TRinexNames& Names,
                   const std::string& Version);

// The name convbin's temporaries get (".tovrast-rinex-<process id>-<n>.part"), and whether Name
// is one whose process no longer runs: a run that was killed left it, and the next run in that
// folder removes it.
std::string RinexTemporaryName(std::int64_t ProcessId, int Number);
bool IsAbandonedRinexTemporary(const std::string& Name);

// How long one wait for convbin lasts before the idle call: short enough for a window to answer
// clicks at once, long enough to cost nothing measurable.
constexpr int RinexWaitSliceMs = 10;

// The RINEX files of one capture, written as WriteRinex writes them but in two steps, so that a
// run can go on with its next capture while convbin reads this one: Start checks what can be
// checked before convbin, makes the temporaries and starts convbin without waiting for it; Wait
// sees it end, and then judges what it wrote and moves the files into place. Once done, the job
// holds its outcome and nothing else: no open folder, no temporary. A job destroyed while convbin
// runs ends it and removes its temporaries.
//
// convbin runs as a child of the thread that called Start (TChildProcess): that thread must
// outlive the job, and it alone uses the job.
class TRinexJob {
public:
  TRinexJob();
  ~TRinexJob();
  TRinexJob(const TRinexJob&) = delete;
  TRinexJob& operator=(const TRinexJob&) = delete;
  TRinexJob(TRinexJob&&) noexcept;
  TRinexJob& operator=(TRinexJob&&) noexcept;

  // As WriteRinex's arguments. True when convbin runs; false when the job ended here (refused,
  // or convbin could not start), its outcome then known.
  bool Start(const std::string& Capture, const std::string& Marker, const TStreamSummary& Stream,
             const TRinexOptions& Options);
  // Waits up to Milliseconds (0: only looks) for convbin to end; true once the job is done.
  bool Wait(int Milliseconds);
  // Ends convbin at once, its temporaries removed and earlier files left as they were; the
  // outcome is Stopped. Nothing when the job is done.
  void Stop();
  bool Done() const { return Done_; }
  // The outcome, once Done.
  const TRinexOutcome& Outcome() const { return Outcome_; }

private:
  struct TState;
  void Finished(TRinexOutcome Outcome);

  std::unique_ptr<TState> State_;
  TRinexOutcome Outcome_;
  bool Done_ = false;
};

// The RINEX files of Capture, with Marker as the marker name. Stream is what the capture's stream
// holds (the run checked it just before); one without GPS observation records (RT17) is refused,
// since convbin reads no others. The files are written only when whole: the observation file
// with every epoch the stream holds (with an interval or a time window: at least one and no more
// than the stream holds), ending with a complete record, the navigation file with
// whole records, both on the disk; otherwise earlier files stay as they were. A file that may
// not be replaced (read-only) is refused as the capture would be; a replaced file keeps its
// permissions and a new one gets the capture's.
TRinexOutcome WriteRinex(const std::string& Capture, const std::string& Marker,
                         const TStreamSummary& Stream, const TRinexOptions& Options,
                         const TRinexCalls& Calls = {});
