// RINEX beside a capture.

#include "Rinex.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>
#include <system_error>
#include <vector>

#include "Conversion.h"
#include "RinexCheck.h"
#include "uFiles.h"
#include "uProcess.h"

namespace {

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
    // Numbered across the process: jobs running at once may write into the same folder.
    static std::atomic<int> Next{0};
    Name = RinexTemporaryName(CurrentProcessId(), Next++);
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
  if (!File.CopyOwnerAndMode(Target.Exists ? Target.Info : Capture, Target.Exists && RunsAsRoot(),
                             Err))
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

// convbin names the file it read in a header comment, "log: <path>", byte for byte, and a
// RINEX header holds printable ASCII alone: a capture in a folder or under a name that is not
// ASCII (or holds a line end) would give a header that readers reject or take apart. Where
// Capture's bytes stand after "log: ", they are made valid as a marker is, padded with spaces to
// their length, so that every line keeps its columns and the rest of the file stays as convbin
// wrote it. The file is changed in place only where something was replaced.
std::string MendLogComment(const std::string& Path, const std::string& Shown,
                           const std::string& Capture) {
  // A header is a few dozen lines; convbin writes the comment among the first of them.
  constexpr std::size_t HeaderBytes = std::size_t{64} * 1024;
  std::string Head(HeaderBytes, '\0');
  TFileHandle File;
  std::error_code Err;
  if (!File.OpenRead(Path, Err))
    return "cannot read '" + Shown + "': " + SysErrorText(Err);
  const std::int64_t Got = File.ReadFull(Head.data(), Head.size(), Err);
  if (Got < 0)
    return "cannot read '" + Shown + "': " + SysErrorText(Err);
  Head.resize(static_cast<std::size_t>(Got));
  // Only the header: a file without its end is judged by the check after this.
  const std::size_t End = Head.find("END OF HEADER");
  if (End == std::string::npos)
    return {};
  const std::string Key = "log: ";
  std::size_t Changed = 0; // the end of the last byte replaced
  for (std::size_t At = Head.find(Key); At < End; At = Head.find(Key, At + 1)) {
    const std::size_t From = At + Key.size();
    std::size_t Length = 0;
    while (From + Length < End && Length < Capture.size() && Head[From + Length] == Capture[Length])
      ++Length;
    bool Invalid = false;
    const std::string Valid = ValidRinexMarker(Head.substr(From, Length), Invalid);
    if (!Invalid || Valid.size() > Length)
      continue;
    Head.replace(From, Length, Valid + std::string(Length - Valid.size(), ' '));
    Changed = From + Length;
  }
  if (Changed == 0)
    return {};
  if (!File.Close(Err) || !File.OpenWrite(Path, Err) || !File.WriteAll(Head.data(), Changed, Err))
    return "cannot write '" + Shown + "': " + SysErrorText(Err);
  return {};
}

struct TFieldRule {
  const char* Name;  // as the texts name the value
  std::size_t Width; // the columns of its field in the header
  bool Split;        // passed through an option that convbin splits at '/'
};

TFieldRule RuleOf(TRinexField Field) {
  switch (Field) {
  case TRinexField::Marker:
    return {"marker name", 60, false};
  case TRinexField::MarkerNumber:
    return {"marker number", 20, false};
  case TRinexField::Observer:
    return {"observer", 20, true};
  case TRinexField::Agency:
    return {"agency", 40, true};
  case TRinexField::ReceiverNumber:
    return {"receiver number", 20, true};
  case TRinexField::ReceiverType:
    return {"receiver type", 20, true};
  case TRinexField::ReceiverVersion:
    return {"receiver version", 20, true};
  case TRinexField::AntennaNumber:
    return {"antenna number", 20, true};
  case TRinexField::AntennaType:
    return {"antenna type", 20, true};
  }
  return {"value", 20, true};
}

// The antenna's offsets are metres; anything beyond this is a typing error (millimetres, a
// coordinate), not an antenna on a pole.
constexpr double MaxDeltaMetres = 10000.0;

// A number as convbin reads it back: the shortest text that gives the same double, '.' as the
// decimal point whatever the locale.
std::string NumberText(double Value) {
  char Text[64];
  const auto [End, Ec] = std::to_chars(Text, Text + sizeof Text, Value);
  return Ec == std::errc() ? std::string(Text, End) : std::string("0");
}

// Text as a finite number, read the same in every locale; whether it is one.
bool ParseNumber(const std::string& Text, double& Value) {
  const char* Begin = Text.data();
  const char* End = Begin + Text.size();
  // from_chars takes no '+'; a surveyor may write one.
  if (Begin != End && *Begin == '+' && End - Begin > 1 && Begin[1] != '-')
    ++Begin;
  const auto [Next, Ec] = std::from_chars(Begin, End, Value, std::chars_format::fixed);
  return Begin != End && Ec == std::errc() && Next == End && std::isfinite(Value);
}

// convbin cuts the values of -ho, -hr and -ha with strtok, which steps over an empty part: an
// empty observer would make the agency the observer. A single space keeps each part in its field,
// which is blank either way.
std::string SplitPart(const std::string& Value) {
  return Value.empty() ? std::string(" ") : Value;
}

// convbin's header arguments for Header, with Marker (made valid) as the marker name.
std::vector<std::string> HeaderArguments(const TRinexHeader& Header, const std::string& Marker) {
  std::vector<std::string> Args{"-hm", Marker};
  if (!Header.MarkerNumber.empty())
    Args.insert(Args.end(), {"-hn", Header.MarkerNumber});
  if (!Header.Observer.empty() || !Header.Agency.empty())
    Args.insert(Args.end(), {"-ho", SplitPart(Header.Observer) + "/" + SplitPart(Header.Agency)});
  if (!Header.ReceiverNumber.empty() || !Header.ReceiverType.empty() ||
      !Header.ReceiverVersion.empty())
    Args.insert(Args.end(),
                {"-hr", SplitPart(Header.ReceiverNumber) + "/" + SplitPart(Header.ReceiverType) +
                            "/" + SplitPart(Header.ReceiverVersion)});
  if (!Header.AntennaNumber.empty() || !Header.AntennaType.empty())
    Args.insert(Args.end(),
                {"-ha", SplitPart(Header.AntennaNumber) + "/" + SplitPart(Header.AntennaType)});
  if (Header.HaveDelta)
    Args.insert(Args.end(), {"-hd", NumberText(Header.DeltaH) + "/" + NumberText(Header.DeltaE) +
                                        "/" + NumberText(Header.DeltaN)});
  return Args;
}

// Days from 1970-01-01 to the date (proleptic Gregorian), and back.
std::int64_t DaysFromCivil(std::int64_t Y, unsigned M, unsigned D) {
  Y -= M <= 2;
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const auto Yoe = static_cast<unsigned>(Y - Era * 400);
  const unsigned Doy = (153 * (M > 2 ? M - 3 : M + 9) + 2) / 5 + D - 1;
  const unsigned Doe = Yoe * 365 + Yoe / 4 - Yoe / 100 + Doy;
  return Era * 146097 + static_cast<std::int64_t>(Doe) - 719468;
}

void CivilFromDays(std::int64_t Z, int& Year, int& Month, int& Day) {
  Z += 719468;
  const std::int64_t Era = (Z >= 0 ? Z : Z - 146096) / 146097;
  const auto Doe = static_cast<unsigned>(Z - Era * 146097);
  const unsigned Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const unsigned Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const unsigned Mp = (5 * Doy + 2) / 153;
  Day = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  Month = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  Year = static_cast<int>(static_cast<std::int64_t>(Yoe) + Era * 400 + (Month <= 2));
}

// GPS time starts at 1980-01-06 00:00:00.
const std::int64_t GpsEpochDays = DaysFromCivil(1980, 1, 6);

// Two digits, or four, with leading zeros.
std::string Digits(int Value, int Width) {
  std::string Text = std::to_string(Value);
  return std::string(Text.size() < static_cast<std::size_t>(Width) ? Width - Text.size() : 0, '0') +
         Text;
}

// A calendar time as convbin's -ts, -te and -tr take it: the date and the time of day as two
// arguments.
std::vector<std::string> ConvbinTime(const TGpsCalendar& C) {
  return {Digits(C.Year, 4) + "/" + Digits(C.Month, 2) + "/" + Digits(C.Day, 2),
          Digits(C.Hour, 2) + ":" + Digits(C.Minute, 2) + ":" + Digits(C.Second, 2)};
}

// The observation arguments: Doppler and signal strength, the interval and the time window.
std::vector<std::string> ObservationArguments(const TRinexOptions& Options,
                                              const TStreamSummary& Stream) {
  std::vector<std::string> Args{"-od", "-os"};
  if (Options.IntervalSeconds > 0.0)
    Args.insert(Args.end(), {"-ti", NumberText(Options.IntervalSeconds)});
  const bool Window = !Options.From.empty() || !Options.To.empty();
  // convbin 2.4.3 reads an RT17 stream with -te (or -ts and -te) but writes no file at all, and
  // still ends with status 0, unless it is also told the time the stream starts near (-tr): the
  // stream's first epoch is that time.
  if (TGpsCalendar First; Window && GpsCalendarOf(Stream.First, First)) {
    Args.emplace_back("-tr");
    const std::vector<std::string> Time = ConvbinTime(First);
    Args.insert(Args.end(), Time.begin(), Time.end());
  }
  for (const auto& [Option, Text] : {std::pair{"-ts", &Options.From}, {"-te", &Options.To}}) {
    const std::size_t Space = Text->find(' ');
    if (Text->empty() || Space == std::string::npos)
      continue;
    Args.insert(Args.end(), {Option, Text->substr(0, Space), Text->substr(Space + 1)});
  }
  return Args;
}

} // namespace

bool GpsCalendarOf(const TGpsTime& Time, TGpsCalendar& Calendar) {
  if (Time.Week < 0 || Time.Ms < 0)
    return false;
  constexpr std::int64_t DayMs = 24LL * 3600 * 1000;
  const std::int64_t Days = static_cast<std::int64_t>(Time.Week) * 7 + Time.Ms / DayMs;
  const std::int64_t InDay = (Time.Ms % DayMs) / 1000;
  CivilFromDays(GpsEpochDays + Days, Calendar.Year, Calendar.Month, Calendar.Day);
  Calendar.DayOfYear =
      static_cast<int>(GpsEpochDays + Days - DaysFromCivil(Calendar.Year, 1, 1) + 1);
  Calendar.Hour = static_cast<int>(InDay / 3600);
  Calendar.Minute = static_cast<int>(InDay / 60 % 60);
  Calendar.Second = static_cast<int>(InDay % 60);
  return true;
}

std::string ParseRinexInterval(const std::string& Text, double& Seconds) {
  constexpr double DaySeconds = 86400.0;
  double Value = 0.0;
  if (!ParseNumber(Text, Value) || Value <= 0.0 || Value > DaySeconds)
    return "takes a number of seconds above 0 and at most 86400, like 30";
  Seconds = Value;
  return {};
}

std::string RinexTimeError(const std::string& Text, std::int64_t* Seconds) {
  std::string Form = "takes a GPS time as YYYY/MM/DD HH:MM:SS";
  const std::string Pattern = "dddd/dd/dd dd:dd:dd";
  if (Text.size() != Pattern.size())
    return Form;
  for (std::size_t I = 0; I < Text.size(); ++I)
    if (Pattern[I] == 'd' ? Text[I] < '0' || Text[I] > '9' : Text[I] != Pattern[I])
      return Form;
  const auto At = [&Text](std::size_t From, std::size_t Count) {
    int Value = 0;
    std::from_chars(Text.data() + From, Text.data() + From + Count, Value);
    return Value;
  };
  const int Year = At(0, 4), Month = At(5, 2), Day = At(8, 2);
  const int Hour = At(11, 2), Minute = At(14, 2), Second = At(17, 2);
  if (Year < 1980 || Year > 2099)
    return "takes a year from 1980 to 2099";
  if (Month < 1 || Month > 12 || Day < 1 || Hour > 23 || Minute > 59 || Second > 59)
    return Form + ", a real date and time";
  const std::int64_t Days =
      DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day));
  // A day past the month's end comes out as a day of the next month.
  int Y = 0, M = 0, D = 0;
  CivilFromDays(Days, Y, M, D);
  if (M != Month || D != Day)
    return Form + ", a real date and time";
  if (Days < GpsEpochDays)
    return "takes a time from 1980/01/06 00:00:00 on";
  if (Seconds != nullptr)
    *Seconds = (Days - GpsEpochDays) * 86400 + std::int64_t{Hour} * 3600 +
               std::int64_t{Minute} * 60 + Second;
  return {};
}

std::string RinexFieldError(TRinexField Field, const std::string& Value) {
  const TFieldRule Rule = RuleOf(Field);
  for (const char C : Value)
    if (const auto B = static_cast<unsigned char>(C); B < 0x20 || B >= 0x7F)
      return "takes printable ASCII characters only";
  if (Value.size() > Rule.Width)
    return "takes at most " + std::to_string(Rule.Width) + " characters (it has " +
           std::to_string(Value.size()) + ")";
  if (Rule.Split && Value.find('/') != std::string::npos)
    return "cannot hold '/', which convbin takes as the end of the value";
  return {};
}

std::string RinexHeaderError(const TRinexHeader& Header) {
  const std::pair<TRinexField, const std::string*> Fields[] = {
      {TRinexField::Marker, &Header.Marker},
      {TRinexField::MarkerNumber, &Header.MarkerNumber},
      {TRinexField::Observer, &Header.Observer},
      {TRinexField::Agency, &Header.Agency},
      {TRinexField::ReceiverNumber, &Header.ReceiverNumber},
      {TRinexField::ReceiverType, &Header.ReceiverType},
      {TRinexField::ReceiverVersion, &Header.ReceiverVersion},
      {TRinexField::AntennaNumber, &Header.AntennaNumber},
      {TRinexField::AntennaType, &Header.AntennaType},
  };
  for (const auto& [Field, Value] : Fields)
    if (const std::string Why = RinexFieldError(Field, *Value); !Why.empty())
      return std::string("the ") + RuleOf(Field).Name + " " + Why;
  if (Header.HaveDelta)
    for (const double Delta : {Header.DeltaH, Header.DeltaE, Header.DeltaN})
      if (!std::isfinite(Delta) || std::fabs(Delta) >= MaxDeltaMetres)
        return "the antenna delta takes metres below 10000";
  return {};
}

std::string IgsAntennaType(const std::string& Text) {
  constexpr std::size_t CodeWidth = 16;
  constexpr std::size_t RadomeWidth = 4;
  const std::size_t Space = Text.find(' ');
  if (Text.empty() || Space == 0)
    return Text;
  if (Space == std::string::npos)
    return Text.size() <= CodeWidth ? Text + std::string(CodeWidth - Text.size(), ' ') + "NONE"
                                    : Text;
  const std::size_t Radome = Text.find_first_not_of(' ', Space);
  if (Radome == std::string::npos || Text.find(' ', Radome) != std::string::npos ||
      Space > CodeWidth || Text.size() - Radome > RadomeWidth)
    return Text;
  const std::string Code = Text.substr(0, Space);
  const std::string Dome = Text.substr(Radome);
  return Code + std::string(CodeWidth - Code.size(), ' ') + Dome +
         std::string(RadomeWidth - Dome.size(), ' ');
}

std::string ParseAntennaDelta(const std::string& Text, TRinexHeader& Header) {
  std::vector<std::string> Parts;
  for (std::size_t From = 0;;) {
    const std::size_t Comma = Text.find(',', From);
    Parts.push_back(Text.substr(From, Comma - From));
    if (Comma == std::string::npos)
      break;
    From = Comma + 1;
  }
  if (Parts.size() != 1 && Parts.size() != 3)
    return "takes H or H,E,N in metres";
  double Values[3] = {0.0, 0.0, 0.0};
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    if (!ParseNumber(Parts[I], Values[I]))
      return "takes H or H,E,N in metres, each a number like 1.523";
    if (std::fabs(Values[I]) >= MaxDeltaMetres)
      return "takes metres below 10000";
  }
  Header.HaveDelta = true;
  Header.DeltaH = Values[0];
  Header.DeltaE = Values[1];
  Header.DeltaN = Values[2];
  return {};
}

std::string AntennaDeltaText(const TRinexHeader& Header) {
  if (!Header.HaveDelta)
    return {};
  if (Header.DeltaE == 0.0 && Header.DeltaN == 0.0)
    return NumberText(Header.DeltaH);
  return NumberText(Header.DeltaH) + "," + NumberText(Header.DeltaE) + "," +
         NumberText(Header.DeltaN);
}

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

bool RinexUpToDate(const std::string& Capture, const TRinexNames& Names,
                   const std::string& Version) {
  TFileInfo Cap, Obs, Nav;
  std::error_code Err;
  if (Names.Observation.empty() || !FileStatPath(Capture, true, Cap, Err))
    return false;
  const std::string& ObsName = Names.Observation;
  const std::string& NavName = Names.Navigation;
  if (!FileStatPath(ObsName, false, Obs, Err) || !Obs.IsRegular ||
      !FileStatPath(NavName, false, Nav, Err) || !Nav.IsRegular)
    return false;
  if (Obs.LastWriteSeconds < Cap.LastWriteSeconds || Nav.LastWriteSeconds < Cap.LastWriteSeconds)
    return false;
  return RinexFileVersion(ObsName) == Version && RinexFileVersion(NavName) == Version;
}

namespace {

// The four characters of a standard name from Marker: ASCII letters and digits as they are, any
// other character and any missing one '0', so that the name is a safe file name everywhere.
std::string StationOf(const std::string& Marker, bool Upper) {
  std::string Station;
  for (std::size_t I = 0; I < 4; ++I) {
    const char C = I < Marker.size() ? Marker[I] : '0';
    const bool Letter = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
    if (Letter)
      Station += Upper ? static_cast<char>(C & ~0x20) : static_cast<char>(C | 0x20);
    else
      Station += C >= '0' && C <= '9' ? C : '0';
  }
  return Station;
}

// A duration as two digits and a unit, the smallest unit it fits in, rounded up: "33M", "01H",
// "01D"; "00U" when it is not known.
std::string PeriodText(std::int64_t Ms) {
  const auto Up = [Ms](std::int64_t Unit) { return (Ms + Unit - 1) / Unit; };
  constexpr std::int64_t Minute = std::int64_t{60} * 1000, Hour = 60 * Minute, Day = 24 * Hour;
  if (Ms <= 0)
    return "00U";
  if (Up(Minute) < 60)
    return Digits(static_cast<int>(Up(Minute)), 2) + "M";
  if (Up(Hour) < 24)
    return Digits(static_cast<int>(Up(Hour)), 2) + "H";
  if (Up(Day) < 100)
    return Digits(static_cast<int>(Up(Day)), 2) + "D";
  return Digits(static_cast<int>(std::min<std::int64_t>(Up(365 * Day), 99)), 2) + "Y";
}

// The observation interval as two digits and a unit: "15S", "01M", "10Z" (10 Hz), "00U" when
// it is not known or fits none.
std::string IntervalText(std::int64_t Ms) {
  if (Ms <= 0)
    return "00U";
  if (Ms % 1000 == 0) {
    // The largest whole unit: a minute is "01M", not "60S".
    const std::int64_t S = Ms / 1000;
    if (S % 3600 == 0 && S / 3600 < 100)
      return Digits(static_cast<int>(S / 3600), 2) + "H";
    if (S % 60 == 0 && S / 60 < 100)
      return Digits(static_cast<int>(S / 60), 2) + "M";
    if (S < 100)
      return Digits(static_cast<int>(S), 2) + "S";
    return "00U";
  }
  if (1000 % Ms == 0 && 1000 / Ms < 100)
    return Digits(static_cast<int>(1000 / Ms), 2) + "Z";
  return "00U";
}

} // namespace

TRinexNames RinexStandardNames(const TStreamSummary& Stream, const std::string& Marker,
                               const std::string& Version, double IntervalSeconds) {
  TGpsCalendar First;
  if (Stream.GpsEpochs <= 0 || !GpsCalendarOf(Stream.First, First))
    return {};
  if (Version == OtherRinexVersion) {
    const std::string Base =
        StationOf(Marker, false) + Digits(First.DayOfYear, 3) + "0." + Digits(First.Year % 100, 2);
    return {Base + "o", Base + "n"};
  }
  std::int64_t IntervalMs = Stream.IntervalMs;
  if (const auto Asked = static_cast<std::int64_t>(std::llround(IntervalSeconds * 1000.0));
      Asked > IntervalMs)
    IntervalMs = Asked;
  // The last epoch stands for one interval, so 132 epochs every 15 s make 33 minutes.
  const std::string Base =
      StationOf(Marker, true) + "00XXX_R_" + Digits(First.Year, 4) + Digits(First.DayOfYear, 3) +
      Digits(First.Hour, 2) + Digits(First.Minute, 2) + "_" +
      PeriodText(Stream.SpanMs + Stream.IntervalMs) + "_" + IntervalText(IntervalMs) + "_";
  return {Base + "GO.rnx", Base + "GN.rnx"};
}

TStreamSummary RinexSelection(const TStreamSummary& Stream, const TRinexOptions& Options) {
  constexpr std::int64_t WeekMs = std::int64_t{7} * 24 * 3600 * 1000;
  TStreamSummary Kept = Stream;
  if (Stream.GpsEpochs <= 0 || Stream.First.Week < 0 || Stream.Last.Week < 0)
    return Kept;
  const std::int64_t First = Stream.First.Week * WeekMs + Stream.First.Ms;
  const std::int64_t Last = Stream.Last.Week * WeekMs + Stream.Last.Ms;
  const std::int64_t Step = Stream.IntervalMs;
  std::int64_t Low = First, High = Last, Seconds = 0;
  if (!Options.From.empty() && RinexTimeError(Options.From, &Seconds).empty())
    Low = std::max(Low, Seconds * 1000);
  if (!Options.To.empty() && RinexTimeError(Options.To, &Seconds).empty())
    High = std::min(High, Seconds * 1000);
  const auto Every = static_cast<std::int64_t>(std::llround(Options.IntervalSeconds * 1000.0));
  // convbin keeps an epoch whose time of week is a whole number of intervals.
  const auto Keeps = [Every](std::int64_t T) { return Every <= 0 || (T % WeekMs) % Every == 0; };
  const auto None = [&Kept] {
    Kept.GpsEpochs = 0;
    return Kept;
  };
  if (Low > High || (Step <= 0 && First != Last))
    return None();
  // The epochs on the stream's grid meet the interval's once in Every / gcd(Step, Every) steps,
  // so looking that far from each end finds the first and the last kept, or shows there is none.
  const std::int64_t Tries = Step <= 0 ? 1 : Every <= 0 ? 1 : Every / std::gcd(Step, Every);
  std::int64_t From = Step <= 0 ? First : First + (Low - First + Step - 1) / Step * Step;
  std::int64_t To = Step <= 0 ? First : First + (High - First) / Step * Step;
  for (std::int64_t I = 0; From <= To && !Keeps(From) && I < Tries; ++I)
    From += std::max<std::int64_t>(Step, 1);
  for (std::int64_t I = 0; To >= From && !Keeps(To) && I < Tries; ++I)
    To -= std::max<std::int64_t>(Step, 1);
  if (From > To || !Keeps(From) || !Keeps(To))
    return None();
  Kept.First = {static_cast<std::int32_t>(From / WeekMs), From % WeekMs};
  Kept.Last = {static_cast<std::int32_t>(To / WeekMs), To % WeekMs};
  Kept.SpanMs = To - From;
  Kept.IntervalMs = std::max(Step, Every);
  Kept.GpsEpochs = Kept.IntervalMs > 0 ? Kept.SpanMs / Kept.IntervalMs + 1 : 1;
  return Kept;
}

TRinexNames RinexNamesFor(const std::string& Capture, const std::string& Marker,
                          const TStreamSummary& Stream, const TRinexOptions& Options) {
  if (Options.Naming == TRinexNaming::Plain)
    return {RinexObservationName(Capture), RinexNavigationName(Capture)};
  const TRinexNames Names = RinexStandardNames(RinexSelection(Stream, Options), Marker,
                                               Options.Version, Options.IntervalSeconds);
  if (Names.Observation.empty())
    return {};
  const std::string Folder = ExtractFilePath(Capture);
  return {Folder + Names.Observation, Folder + Names.Navigation};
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

// What a job holds while convbin runs and until its files are judged: the folder, the
// temporaries and the targets, and what the judgement needs of the options and the stream.
struct TRinexJob::TState {
  std::string Capture; // as the texts name it
  std::string FullCapture;
  std::string FolderPart;
  std::string Version;
  bool Selected = false; // an interval or a time window keeps only some epochs
  std::int64_t GpsEpochs = 0;
  bool MarkerChanged = false;
  std::string ValidMarker;
  TFileInfo CaptureInfo;
  TRinexTarget Obs;
  TRinexTarget Nav;
  // Declared in this order so that convbin is ended before its temporaries are removed, and
  // they before the folder they are in is closed.
  TFileHandle Folder;
  std::optional<TRinexTemps> Temps;
  TChildProcess Convbin;

  TRinexOutcome Fail(TRinexResult Result, const std::string& Why) const {
    return TRinexOutcome{Result, ErrorPrefix + "No RINEX from '" + Capture + "': " + Why};
  }
  // What convbin left, judged once it ended.
  TRinexOutcome Judge();
};

TRinexJob::TRinexJob() = default;
TRinexJob::~TRinexJob() = default;
TRinexJob::TRinexJob(TRinexJob&&) noexcept = default;
TRinexJob& TRinexJob::operator=(TRinexJob&&) noexcept = default;

bool TRinexJob::Start(const std::string& Capture, const std::string& Marker,
                      const TStreamSummary& Stream, const TRinexOptions& Options) {
  State_ = std::make_unique<TState>();
  Done_ = false;
  TState& S = *State_;
  S.Capture = Capture;
  S.Version = Options.Version;
  S.GpsEpochs = Stream.GpsEpochs;
  S.Selected = Options.IntervalSeconds > 0.0 || !Options.From.empty() || !Options.To.empty();
  S.ValidMarker = ValidRinexMarker(Marker, S.MarkerChanged);
  const TRinexNames Names = RinexNamesFor(Capture, S.ValidMarker, Stream, Options);
  const auto End = [this](TRinexResult Result, const std::string& Why) {
    Finished(State_->Fail(Result, Why));
    return false;
  };
  if (Options.Convbin.empty())
    return End(TRinexResult::Failed, ConvbinMissingText);
  // The converter and the window refuse these before a run; a caller that did not is told here
  // rather than given a header with a value in the wrong field.
  if (const std::string Why = RinexHeaderError(Options.Header); !Why.empty())
    return End(TRinexResult::Refused, Why);
  if (Stream.GpsEpochs == 0 && Stream.GnssEpochs > 0)
    return End(TRinexResult::Refused,
               "its observations are GNSS records (RT27), which RTKLIB cannot read; Trimble's "
               "\"Convert to RINEX\" reads the capture");
  if (Stream.GpsEpochs == 0)
    return End(TRinexResult::Refused, "it holds no GPS observation records (RT17)");

  // convbin gets every path whole: a name starting with '-' is never taken for an option, and
  // its folder never depends on convbin's own current folder.
  S.FullCapture = ExpandFileName(Capture);
  if (S.FullCapture.empty())
    return End(TRinexResult::Failed, "cannot form its full path");
  S.FolderPart = ExtractFilePath(S.FullCapture);
  std::error_code Err;
  if (!S.Folder.OpenFolder(S.FolderPart, Err))
    return End(TRinexResult::Failed, "cannot open its folder: " + SysErrorText(Err));
  if (!FileStatPath(S.FullCapture, true, S.CaptureInfo, Err))
    return End(TRinexResult::Failed, SysErrorText(Err));
  ClearAbandonedTemporaries(S.FolderPart, S.Folder);

  if (Names.Observation.empty())
    return End(TRinexResult::Refused,
               "its stream never says the GPS week, so the standard names, which hold the date, "
               "cannot be made");
  S.Obs.Path = Names.Observation;
  S.Obs.Name = ExtractFileName(S.Obs.Path);
  S.Nav.Path = Names.Navigation;
  S.Nav.Name = ExtractFileName(S.Nav.Path);
  for (TRinexTarget* Target : {&S.Obs, &S.Nav})
    if (const std::string Why = InspectTarget(S.Folder, *Target); !Why.empty())
      return End(TRinexResult::Failed, Why);

  S.Temps.emplace(S.Folder);
  if (!S.Temps->Make(S.Obs.Temp, Err) || !S.Temps->Make(S.Nav.Temp, Err))
    return End(TRinexResult::Failed, "cannot create a temporary file: " + SysErrorText(Err));

  std::vector<std::string> Args{"convbin", "-r", "rt17", "-v", Options.Version};
  const std::vector<std::string> Header = HeaderArguments(Options.Header, S.ValidMarker);
  Args.insert(Args.end(), Header.begin(), Header.end());
  const std::vector<std::string> Observations = ObservationArguments(Options, Stream);
  Args.insert(Args.end(), Observations.begin(), Observations.end());
  Args.insert(Args.end(),
              {"-o", S.FolderPart + S.Obs.Temp, "-n", S.FolderPart + S.Nav.Temp, S.FullCapture});
  if (!S.Convbin.Start(Options.Convbin, Args, Err))
    return End(TRinexResult::Failed,
               "cannot start '" + Options.Convbin + "': " + SysErrorText(Err));
  return true;
}

bool TRinexJob::Wait(int Milliseconds) {
  if (Done_)
    return true;
  if (!State_ || !State_->Convbin.Wait(Milliseconds))
    return false;
  Finished(State_->Judge());
  return true;
}

void TRinexJob::Stop() {
  if (Done_ || !State_)
    return;
  State_->Convbin.Kill();
  Finished(RinexStoppedOutcome(State_->Capture));
}

TRinexOutcome RinexStoppedOutcome(const std::string& Capture) {
  return {TRinexResult::Stopped, ErrorPrefix + "Interrupted; no RINEX from '" + Capture +
                                     "', earlier files left as they were"};
}

void TRinexJob::Finished(TRinexOutcome Outcome) {
  Outcome_ = std::move(Outcome);
  Done_ = true;
  // A run may keep many finished jobs until their turn to be reported: none keeps a folder open
  // or a temporary on the disk.
  State_.reset();
}

TRinexOutcome TRinexJob::TState::Judge() {
  if (Convbin.Status() != 0)
    return Fail(TRinexResult::Failed,
                "convbin ended with status " + std::to_string(Convbin.Status()));

  // convbin removes the files it was to write when no epoch was left to write.
  const std::string NoneSelected = "none of the stream's " + std::to_string(GpsEpochs) +
                                   " epochs is in the interval or time window asked for";
  std::error_code Err;
  TFileInfo Info;
  if (Selected && !Folder.StatAt(Obs.Temp, Info, Err) &&
      Err == std::errc::no_such_file_or_directory)
    return Fail(TRinexResult::Failed, NoneSelected);

  // Nor does it write a navigation file when a time window leaves out every ephemeris (a
  // receiver sends them as the log starts and when they change): the observations are then
  // written alone.
  const bool NoNavigation = Selected && !Folder.StatAt(Nav.Temp, Info, Err) &&
                            Err == std::errc::no_such_file_or_directory;
  std::vector<const TRinexTarget*> Targets{&Obs};
  if (!NoNavigation)
    Targets.push_back(&Nav);

  for (const TRinexTarget* Target : Targets)
    if (const std::string Why =
            MendLogComment(FolderPart + Target->Temp, Target->Path, FullCapture);
        !Why.empty())
      return Fail(TRinexResult::Failed, ShortFileReason(FolderPart, Why));

  // convbin reports no failed write: what it wrote is read back before it is trusted.
  std::string Error;
  const TRinexFileCheck ObsCheck = CheckRinexObservation(FolderPart + Obs.Temp, Error);
  if (!Error.empty())
    return Fail(TRinexResult::Failed, Error);
  if (!ObsCheck.Whole)
    return Fail(TRinexResult::Failed,
                ShortFileReason(FolderPart, "the observation file convbin wrote is cut off: " +
                                                ObsCheck.Problem));
  // With an interval or a time window convbin keeps only some of the epochs, and which ones
  // depends on its own rounding of times: the file must then hold at least one (none: the window
  // missed the stream, or convbin wrote nothing) and never more than the stream. Without them it
  // holds every epoch, so one missing means convbin lost it.
  if (Selected && ObsCheck.Records == 0)
    return Fail(TRinexResult::Failed, NoneSelected);
  if (Selected ? ObsCheck.Records > GpsEpochs : ObsCheck.Records != GpsEpochs)
    return Fail(TRinexResult::Failed,
                ShortFileReason(FolderPart, "the observation file convbin wrote holds " +
                                                std::to_string(ObsCheck.Records) + " of " +
                                                std::to_string(GpsEpochs) + " epochs"));
  if (!NoNavigation) {
    const TRinexFileCheck NavCheck = CheckRinexNavigation(FolderPart + Nav.Temp, Error);
    if (!Error.empty())
      return Fail(TRinexResult::Failed, Error);
    if (!NavCheck.Whole)
      return Fail(TRinexResult::Failed,
                  ShortFileReason(FolderPart, "the navigation file convbin wrote is cut off: " +
                                                  NavCheck.Problem));
  }

  for (const TRinexTarget* Target : Targets)
    if (const std::string Why = FinishTemp(Folder, FolderPart, *Target, CaptureInfo); !Why.empty())
      return Fail(TRinexResult::Failed, ShortFileReason(FolderPart, Why));
  if (!Temps->Place(Obs.Temp, Obs.Name, Err) ||
      (!NoNavigation && !Temps->Place(Nav.Temp, Nav.Name, Err)))
    return Fail(TRinexResult::Failed, "cannot rename the RINEX files: " + SysErrorText(Err));
  std::string Text = " RINEX " + Version + ": '" + Obs.Path + "'";
  Text += NoNavigation ? " (no navigation file: the time window holds no ephemeris)"
                       : ", '" + Nav.Path + "'";
  if (MarkerChanged)
    Text += " (marker name '" + ValidMarker +
            "': a RINEX header holds at most 60 printable "
            "ASCII characters)";
  return {TRinexResult::Written, Text};
}

TRinexOutcome WriteRinex(const std::string& Capture, const std::string& Marker,
                         const TStreamSummary& Stream, const TRinexOptions& Options,
                         const TRinexCalls& Calls) {
  TRinexJob Job;
  if (Job.Start(Capture, Marker, Stream, Options))
    while (!Job.Wait(RinexWaitSliceMs)) {
      if (Calls.Idle)
        Calls.Idle();
      if (Calls.Stop && Calls.Stop())
        Job.Stop();
    }
  return Job.Outcome();
}
