// The RINEX files convbin wrote, read back.

#include "RinexCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

#include "uFiles.h"

namespace {

// Blocks of the file read at a time: the check holds one block and one line, whatever the file's
// length.
constexpr std::size_t BlockSize = std::size_t{64} * 1024;
// No RINEX line comes near this (an observation line of RINEX 3 with 40 observation types has
// 643 columns); a longer one means the file is something else, and the check stops there
// instead of holding it.
constexpr std::size_t MaxLine = 8192;

// ---------------------------------------------------------------------------------------------
// Columns of a line.

// Columns First to Last (1-based, both included) of Line, shorter where the line is.
std::string_view Columns(std::string_view Line, std::size_t First, std::size_t Last) {
  if (First > Line.size())
    return {};
  return Line.substr(First - 1, Last - First + 1);
}

std::string_view Trim(std::string_view Text) {
  const std::size_t Begin = Text.find_first_not_of(' ');
  if (Begin == std::string_view::npos)
    return {};
  return Text.substr(Begin, Text.find_last_not_of(' ') - Begin + 1);
}

bool Blank(std::string_view Text) {
  return Text.find_first_not_of(' ') == std::string_view::npos;
}

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}

bool IsUpper(char C) {
  return C >= 'A' && C <= 'Z';
}

// A header line's label, columns 61-80.
std::string_view Label(std::string_view Line) {
  return Trim(Columns(Line, 61, 80));
}

// A whole number right-justified in Field (blanks before it), of at most nine digits.
bool ParseCount(std::string_view Field, int& Value) {
  const std::string_view Digits = Trim(Field);
  if (Digits.empty() || Digits.size() > 9)
    return false;
  Value = 0;
  for (const char C : Digits) {
    if (!IsDigit(C))
      return false;
    Value = Value * 10 + (C - '0');
  }
  return true;
}

// The seconds of an epoch (F11.7): digits, a point and digits, below 61 (a leap second).
bool ValidSeconds(std::string_view Field) {
  const std::string_view Text = Trim(Field);
  const std::size_t Point = Text.find('.');
  const std::string_view Whole = Text.substr(0, Point);
  const std::string_view Fraction =
      Point == std::string_view::npos ? std::string_view{} : Text.substr(Point + 1);
  for (const char C : Fraction)
    if (!IsDigit(C))
      return false;
  int Seconds = 0;
  return ParseCount(Whole, Seconds) && Seconds < 61;
}

// A date and time field of an epoch line: its columns and the range of its values.
struct TTimeField {
  std::size_t First;
  std::size_t Last;
  int Min;
  int Max;
};

// The date and time of an epoch line: every field a number in its range, the seconds in columns
// SecondsFirst-SecondsLast, the columns between the fields blank.
bool ValidTime(std::string_view Line, const std::vector<TTimeField>& Fields,
               std::size_t SecondsFirst, std::size_t SecondsLast) {
  std::size_t Next = 2; // column 1 is the line's mark ('>' or a blank)
  for (const TTimeField& Field : Fields) {
    int Value = 0;
    if (!Blank(Columns(Line, Next, Field.First - 1)) ||
        !ParseCount(Columns(Line, Field.First, Field.Last), Value) || Value < Field.Min ||
        Value > Field.Max)
      return false;
    Next = Field.Last + 1;
  }
  return Next == SecondsFirst && Line.size() >= SecondsLast &&
         ValidSeconds(Columns(Line, SecondsFirst, SecondsLast));
}

// ---------------------------------------------------------------------------------------------
// Lines of a file.

enum class TRead { Line, End, TooLong, Failed };

// The lines of an open file, read in blocks. A line ends with "\n" or "\r\n"; the last one may
// have no line end, which the caller is told, since that is where a cut file stops.
class TLineReader {
public:
  explicit TLineReader(const TFileHandle& In) : In_(In), Block_(BlockSize) {}

  // The next line without its line end in Line, Ended false for a last line without one.
  TRead Next(std::string& Line, bool& Ended, std::error_code& Err) {
    Line.clear();
    for (;;) {
      if (Pos_ == Size_) {
        if (AtEnd_) {
          if (Line.empty())
            return TRead::End;
          Ended = false;
          return TRead::Line;
        }
        const std::int64_t Got = In_.ReadFull(Block_.data(), Block_.size(), Err);
        if (Got < 0)
          return TRead::Failed;
        Pos_ = 0;
        Size_ = static_cast<std::size_t>(Got);
        AtEnd_ = Size_ < Block_.size();
        continue;
      }
      const char* Begin = Block_.data() + Pos_;
      const auto* Eol = static_cast<const char*>(std::memchr(Begin, '\n', Size_ - Pos_));
      const std::size_t Take = Eol ? static_cast<std::size_t>(Eol - Begin) : Size_ - Pos_;
      if (Line.size() + Take > MaxLine + 1) // + 1: a '\r' before the '\n'
        return TRead::TooLong;
      Line.append(Begin, Take);
      Pos_ += Take;
      if (Eol) {
        ++Pos_;
        if (!Line.empty() && Line.back() == '\r')
          Line.pop_back();
        Ended = true;
        return TRead::Line;
      }
    }
  }

private:
  const TFileHandle& In_;
  std::vector<char> Block_;
  std::size_t Pos_ = 0;
  std::size_t Size_ = 0;
  bool AtEnd_ = false;
};

// ---------------------------------------------------------------------------------------------
// The records of each kind and version.

// What the first line of a record says of it.
struct TRecordStart {
  std::int64_t Lines = 1; // its lines, the first included
  bool Counts = true;     // an epoch of observations or a navigation record, not an event
};

// The rules of one kind of file in one version: which header lines matter, how a record starts
// and how long it is, what its other lines look like.
class TRecordRules {
public:
  virtual ~TRecordRules() = default;
  // A header line between the first and END OF HEADER.
  virtual void HeaderLine(std::string_view /*Line*/, std::string_view /*Label*/) {}
  // What the header lacks, at END OF HEADER; empty when nothing.
  virtual std::string HeaderProblem() const { return {}; }
  // The record that Line starts; false when Line cannot start one.
  virtual bool Start(std::string_view Line, TRecordStart& Record) = 0;
  // Whether Line can be line Index (1 for the second) of the record just started.
  virtual bool Follows(std::string_view Line, std::int64_t Index) = 0;
  // The record after Records whole ones, for a user: "epoch 68".
  virtual std::string RecordName(std::int64_t Records, bool Counts) const = 0;
};

// The epoch flags: 0 and 1 (after a power failure) are epochs of observations, 6 the cycle slips
// found afterwards, in the same layout; 2 to 5 are events, followed by lines in the layout of the
// header.
bool IsEventFlag(char Flag) {
  return Flag >= '2' && Flag <= '5';
}

class TObservationRules : public TRecordRules {
public:
  std::string RecordName(std::int64_t Records, bool Counts) const override {
    if (Counts)
      return "epoch " + std::to_string(Records + 1);
    if (Records == 0)
      return "an event record before the first epoch";
    return "an event record after epoch " + std::to_string(Records);
  }
};

// RINEX 3: "> yyyy mm dd hh mm ss.sssssss  f nnn", then a line for each satellite, starting with
// its system's letter and number.
class TObservation3Rules : public TObservationRules {
public:
  bool Start(std::string_view Line, TRecordStart& Record) override {
    int Count = 0;
    if (Line.size() < 35 || Line[0] != '>' || !Blank(Columns(Line, 30, 31)) ||
        !ParseCount(Columns(Line, 33, 35), Count))
      return false;
    const char Flag = Line[31];
    Event_ = IsEventFlag(Flag);
    // An event's time may be blank, when it has none.
    if (!(Event_ && Blank(Columns(Line, 2, 29))) &&
        !ValidTime(
            Line,
            {{3, 6, 1900, 2999}, {8, 9, 1, 12}, {11, 12, 1, 31}, {14, 15, 0, 23}, {17, 18, 0, 59}},
            19, 29))
      return false;
    if (!Event_ && Flag != '0' && Flag != '1' && Flag != '6')
      return false;
    Record = {1 + Count, !Event_};
    return true;
  }
  bool Follows(std::string_view Line, std::int64_t /*Index*/) override {
    if (Event_)
      return true;
    return Line.size() >= 3 && IsUpper(Line[0]) && (IsDigit(Line[1]) || Line[1] == ' ') &&
           IsDigit(Line[2]);
  }

private:
  bool Event_ = false;
};

// RINEX 2: " yy mm dd hh mm ss.sssssss  f nnn" and the satellites in columns 33-68, twelve to a
// line, each further line blank up to column 32; then for each satellite its observations, five
// to a line, in as many lines as "# / TYPES OF OBSERV" needs.
class TObservation2Rules : public TObservationRules {
public:
  void HeaderLine(std::string_view Line, std::string_view Label) override { Types(Line, Label); }
  std::string HeaderProblem() const override {
    return Types_ > 0 ? std::string() : "its header has no # / TYPES OF OBSERV line";
  }
  bool Start(std::string_view Line, TRecordStart& Record) override {
    int Count = 0;
    if (Line.size() < 32 || Line[0] != ' ' || !Blank(Columns(Line, 27, 28)) ||
        !ParseCount(Columns(Line, 30, 32), Count))
      return false;
    const char Flag = Line[28];
    Event_ = IsEventFlag(Flag);
    if (!(Event_ && Blank(Columns(Line, 2, 26))) &&
        !ValidTime(Line,
                   {{2, 3, 0, 99}, {5, 6, 1, 12}, {8, 9, 1, 31}, {11, 12, 0, 23}, {14, 15, 0, 59}},
                   16, 26))
      return false;
    if (Event_) {
      Record = {1 + Count, false};
      return true;
    }
    if (Flag != '0' && Flag != '1' && Flag != '6')
      return false;
    Satellites_ = Count;
    ListLines_ = Count > 12 ? (Count + 11) / 12 : 1;
    if (!SatelliteList(Line, 0))
      return false;
    Record = {ListLines_ + std::int64_t{Count} * ((Types_ + 4) / 5), true};
    return true;
  }
  bool Follows(std::string_view Line, std::int64_t Index) override {
    if (Event_) {
      // A header line in an event (a new site, more header) may change the types that the
      // epochs after it have.
      Types(Line, Label(Line));
      return true;
    }
    if (Index < ListLines_)
      return Blank(Columns(Line, 1, 32)) && SatelliteList(Line, static_cast<int>(Index));
    return true;
  }

private:
  void Types(std::string_view Line, std::string_view Label) {
    int Count = 0;
    // Types past nine go on in lines whose count is blank.
    if (Label == "# / TYPES OF OBSERV" && ParseCount(Columns(Line, 1, 6), Count))
      Types_ = Count;
  }
  // The satellites in line Index of the list: a system letter (or a blank for GPS) and a number.
  bool SatelliteList(std::string_view Line, int Index) const {
    const int Here = std::min(12, Satellites_ - 12 * Index);
    for (int I = 0; I < Here; ++I) {
      const std::string_view Id =
          Columns(Line, 33 + 3 * static_cast<std::size_t>(I), 35 + 3 * static_cast<std::size_t>(I));
      if (Id.size() < 3 || !(IsUpper(Id[0]) || Id[0] == ' ') || !(IsDigit(Id[1]) || Id[1] == ' ') ||
          !IsDigit(Id[2]))
        return false;
    }
    return true;
  }

  int Types_ = 0;
  bool Event_ = false;
  int Satellites_ = 0;
  std::int64_t ListLines_ = 1;
};

class TNavigationRules : public TRecordRules {
public:
  std::string RecordName(std::int64_t Records, bool /*Counts*/) const override {
    return "navigation record " + std::to_string(Records + 1);
  }

protected:
  // An orbit line: Indent blank columns, then values.
  static bool OrbitLine(std::string_view Line, std::size_t Indent) {
    return Line.size() > Indent && Blank(Line.substr(0, Indent)) && !Blank(Line);
  }
};

// RINEX 3: a line starting with the satellite ("G27 2014 ..."), then the orbit lines, indented
// by four columns: seven for GPS, Galileo, BeiDou, QZSS and NavIC, three for GLONASS and SBAS.
class TNavigation3Rules : public TNavigationRules {
public:
  bool Start(std::string_view Line, TRecordStart& Record) override {
    if (Line.size() < 4 || !IsDigit(Line[1]) || !IsDigit(Line[2]) || Line[3] != ' ')
      return false;
    switch (Line[0]) {
    case 'G':
    case 'E':
    case 'C':
    case 'J':
    case 'I':
      Record = {8, true};
      return true;
    case 'R':
    case 'S':
      Record = {4, true};
      return true;
    default:
      return false;
    }
  }
  bool Follows(std::string_view Line, std::int64_t /*Index*/) override {
    return OrbitLine(Line, 4);
  }
};

// RINEX 2: a line starting with the satellite's number ("27 14 07 06 ..."), then the orbit
// lines, indented by three columns: seven in a GPS file (type N), three in a GLONASS (G) or
// geostationary (H) one.
class TNavigation2Rules : public TNavigationRules {
public:
  explicit TNavigation2Rules(std::int64_t Lines) : Lines_(Lines) {}
  bool Start(std::string_view Line, TRecordStart& Record) override {
    if (Line.size() < 3 || !(IsDigit(Line[0]) || Line[0] == ' ') || !IsDigit(Line[1]) ||
        Line[2] != ' ')
      return false;
    Record = {Lines_, true};
    return true;
  }
  bool Follows(std::string_view Line, std::int64_t /*Index*/) override {
    return OrbitLine(Line, 3);
  }

private:
  std::int64_t Lines_;
};

enum class TKind { Observation, Navigation };

// The rules for a file of Kind whose first line is Line, or none with Problem set.
std::unique_ptr<TRecordRules> RulesFor(TKind Kind, std::string_view Line,
                                       const std::string& Version, std::string& Problem) {
  const char Type = Line.size() >= 21 ? Line[20] : ' ';
  const std::string Major = Version.substr(0, Version.find('.'));
  if (Kind == TKind::Observation && Type != 'O') {
    Problem = "it is not a RINEX observation file";
    return nullptr;
  }
  if (Kind == TKind::Navigation && Type != 'N' && Type != 'G' && Type != 'H') {
    Problem = "it is not a RINEX navigation file";
    return nullptr;
  }
  if (Major != "2" && Major != "3") {
    Problem = "it is RINEX version " + Version + ", which is not read here";
    return nullptr;
  }
  if (Kind == TKind::Observation) {
    if (Major == "3")
      return std::make_unique<TObservation3Rules>();
    return std::make_unique<TObservation2Rules>();
  }
  if (Major == "3") // each record names its system
    return std::make_unique<TNavigation3Rules>();
  return std::make_unique<TNavigation2Rules>(Type == 'N' ? 8 : 4);
}

// The version in the first line Line: columns 1-9 when the label is "RINEX VERSION / TYPE".
std::string VersionOf(std::string_view Line) {
  if (Label(Line) != "RINEX VERSION / TYPE")
    return {};
  return std::string(Trim(Columns(Line, 1, 9)));
}

bool OpenRegular(const std::string& Path, TFileHandle& In, std::error_code& Err) {
  TFileInfo Info;
  if (!In.OpenRead(Path, Err) || !In.Stat(Info, Err))
    return false;
  if (!Info.IsRegular) {
    Err = SysError(Info.IsDirectory ? std::errc::is_a_directory : std::errc::invalid_argument);
    return false;
  }
  return true;
}

TRinexFileCheck CheckRinexFile(const std::string& Path, TKind Kind, std::string& Error) {
  TRinexFileCheck Check;
  Error.clear();
  std::error_code Err;
  const auto Unreadable = [&]() {
    Error = "Cannot read '" + Path + "': " + SysErrorText(Err);
    Check.Whole = false;
    Check.Problem = "it cannot be read: " + SysErrorText(Err);
    return Check;
  };
  TFileHandle In;
  if (!OpenRegular(Path, In, Err))
    return Unreadable();

  TLineReader Reader(In);
  std::string Line;
  bool Ended = true;
  std::int64_t Number = 0; // of the line in Line, from 1
  const auto TooLong = [&]() {
    Check.Problem = "line " + std::to_string(Number) + " is too long for RINEX";
    return Check;
  };
  const auto Next = [&]() {
    ++Number;
    return Reader.Next(Line, Ended, Err);
  };

  // The first line: the version and the type.
  switch (Next()) {
  case TRead::Failed:
    return Unreadable();
  case TRead::End:
    Check.Problem = "it is empty";
    return Check;
  case TRead::TooLong:
    return TooLong();
  case TRead::Line:
    break;
  }
  Check.Version = VersionOf(Line);
  if (Check.Version.empty()) {
    Check.Problem = Ended ? "it is not a RINEX file: its first line is not RINEX VERSION / TYPE"
                          : "it has no END OF HEADER line";
    return Check;
  }
  std::unique_ptr<TRecordRules> Rules = RulesFor(Kind, Line, Check.Version, Check.Problem);
  if (!Rules)
    return Check;
  if (!Ended) {
    Check.Problem = "it has no END OF HEADER line";
    return Check;
  }

  // The header.
  for (;;) {
    switch (Next()) {
    case TRead::Failed:
      return Unreadable();
    case TRead::TooLong:
      return TooLong();
    case TRead::End:
      Check.Problem = "it has no END OF HEADER line";
      return Check;
    case TRead::Line:
      break;
    }
    const std::string_view LineLabel = Label(Line);
    if (LineLabel == "END OF HEADER") {
      if (!Ended) {
        Check.Problem = "it ends after END OF HEADER without a line end";
        return Check;
      }
      break;
    }
    if (!Ended) {
      Check.Problem = "it has no END OF HEADER line";
      return Check;
    }
    Rules->HeaderLine(Line, LineLabel);
  }
  Check.Problem = Rules->HeaderProblem();
  if (!Check.Problem.empty())
    return Check;

  // The records, each as long as its first line says.
  for (;;) {
    switch (Next()) {
    case TRead::Failed:
      return Unreadable();
    case TRead::TooLong:
      return TooLong();
    case TRead::End:
      Check.Whole = true;
      return Check;
    case TRead::Line:
      break;
    }
    if (!Ended) {
      Check.Problem = "it ends inside " + Rules->RecordName(Check.Records, true);
      return Check;
    }
    TRecordStart Record;
    if (!Rules->Start(Line, Record)) {
      Check.Problem = "line " + std::to_string(Number) + " should start " +
                      Rules->RecordName(Check.Records, true) + " but does not";
      return Check;
    }
    for (std::int64_t Index = 1; Index < Record.Lines; ++Index) {
      const TRead Read = Next();
      if (Read == TRead::Failed)
        return Unreadable();
      if (Read == TRead::TooLong)
        return TooLong();
      const std::string Name = Rules->RecordName(Check.Records, Record.Counts);
      if (Read == TRead::End || !Ended) {
        Check.Problem = "it ends inside " + Name;
        // The record may lack only its line end, and then looks whole to a user: say where the
        // file stops.
        if (Read == TRead::Line && Index + 1 == Record.Lines)
          Check.Problem += ": its last line has no line end";
        return Check;
      }
      if (!Rules->Follows(Line, Index)) {
        Check.Problem =
            "line " + std::to_string(Number) + " should continue " + Name + " but does not";
        return Check;
      }
    }
    if (Record.Counts)
      ++Check.Records;
  }
}

} // namespace

TRinexFileCheck CheckRinexObservation(const std::string& Path, std::string& Error) {
  return CheckRinexFile(Path, TKind::Observation, Error);
}

TRinexFileCheck CheckRinexNavigation(const std::string& Path, std::string& Error) {
  return CheckRinexFile(Path, TKind::Navigation, Error);
}

std::string RinexFileVersion(const std::string& Path) {
  TFileHandle In;
  std::error_code Err;
  if (!OpenRegular(Path, In, Err))
    return {};
  // The first line is 80 columns and its line end; what is read past it is not looked at.
  char Head[96];
  const std::int64_t Got = In.ReadFull(Head, sizeof Head, Err);
  if (Got <= 0)
    return {};
  std::string_view Line(Head, static_cast<std::size_t>(Got));
  Line = Line.substr(0, Line.find('\n'));
  if (!Line.empty() && Line.back() == '\r')
    Line.remove_suffix(1);
  return VersionOf(Line);
}
