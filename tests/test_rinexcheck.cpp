// The check of the RINEX files convbin writes: small files made here in both versions and both
// kinds, whole and cut at every byte, with the faults a reader could miss; and the files convbin
// writes from the real Trimble stream, whole, cut at 4096 bytes and cut inside an epoch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "RinexCheck.h"
#include "StreamCheck.h"
#include "TestSupport.h"
#include "uProcess.h"

using namespace testsupport;

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// Picks which of the two checks a table row runs, and in Maker how a record is named: "epoch 2" or
// "navigation record 2". In the fault table it is the kind asked for, which may differ from the
// kind the text was made as.
enum class Kind { Observation, Navigation };

// Lets one test body serve both kinds of file. Error is for a file that cannot be read; a file
// that reads but is faulty leaves it empty and is described in the result's Problem.
TRinexFileCheck CheckFile(Kind K, const std::string& Path, std::string& Error) {
  return K == Kind::Observation ? CheckRinexObservation(Path, Error)
                                : CheckRinexNavigation(Path, Error);
}

// ---------------------------------------------------------------------------------------------
// Files made as convbin lays them out, with where each record starts and ends.

struct MadeRecord {
  std::size_t Start = 0;
  std::size_t FirstLineEnd = 0; // after the first line's line end
  std::size_t LastLineStart = 0;
  std::size_t End = 0; // after the last line's line end
  // Counted records up to and including this one. An event record adds nothing, so after epoch 1
  // and then an event both records hold 1.
  std::int64_t RecordsAfter = 0;
  std::string Name;      // as the check names it: "epoch 2", "an event record after epoch 1"
  std::string FirstName; // as the check names a record it has only part of the first line of
};

// The text together with the layout the tests derive their expectations from. HeaderEnd lies just
// past the line end of END OF HEADER, where the first record starts. Counted leaves out event
// records, so it can be less than Records.size().
struct MadeFile {
  std::string Text;
  std::string Eol;
  std::size_t HeaderEnd = 0;
  std::vector<MadeRecord> Records;
  std::int64_t Counted = 0;
};

// The values go through C varargs, so they must match the pattern's conversions and a std::string
// has to be passed as c_str().
std::string Format(const char* Pattern, auto... Values) {
  char Text[256];
  const int Length = std::snprintf(Text, sizeof Text, Pattern, Values...);
  // snprintf returns the length the whole text would have had, so a result of 256 or more means it
  // was cut. Throwing keeps a shortened line from slipping into a test file, where it would look
  // like a fault of the check.
  if (Length < 0 || static_cast<std::size_t>(Length) >= sizeof Text)
    throw std::runtime_error(std::string("cannot format ") + Pattern);
  return Text;
}

// A header line: the value in columns 1-60, the label in 61-80.
std::string HeaderLine(std::string Value, std::string Label) {
  // resize pads a short value and cuts a long one, so the label starts in column 61 whatever is
  // passed. The result is 80 characters without a line end; Maker::Line adds that.
  Value.resize(60, ' ');
  Label.resize(20, ' ');
  return Value + Label;
}

// Builds a file line by line and notes the offsets as it goes. The order matters: header lines
// first, then EndHeader once, then the records, because each offset is simply the size of the text
// at that moment. Done returns a copy.
class Maker {
public:
  explicit Maker(Kind K, std::string Eol = "\n") : Kind_(K) { File_.Eol = std::move(Eol); }

  void Line(const std::string& Text) { File_.Text += Text + File_.Eol; }
  void Header(const std::string& Value, const std::string& Label) {
    Line(HeaderLine(Value, Label));
  }
  void EndHeader() {
    Header("", "END OF HEADER");
    File_.HeaderEnd = File_.Text.size();
  }
  // A record of the lines given; Counts false for an event record.
  void Record(const std::vector<std::string>& Lines, bool Counts = true) {
    MadeRecord R;
    R.Start = File_.Text.size();
    // The number the next counted record would get, also when this one is an event. A cut inside
    // the first line of an event after epoch 1 is therefore expected to be reported as "epoch 2".
    R.FirstName = Kind_ == Kind::Observation
                      ? "epoch " + std::to_string(File_.Counted + 1)
                      : "navigation record " + std::to_string(File_.Counted + 1);
    // An event takes its name from the last epoch before it and has a wording of its own when
    // there is none. This must run before Counted goes up below, or a counted record would still
    // be right but the order of names and counts would be hard to follow.
    R.Name = Counts               ? R.FirstName
             : File_.Counted == 0 ? "an event record before the first epoch"
                                  : "an event record after epoch " + std::to_string(File_.Counted);
    for (std::size_t I = 0; I < Lines.size(); ++I) {
      // Overwritten for each line, so after the loop it holds the start of the last one. Lines
      // must not be empty, or FirstLineEnd and LastLineStart would stay 0.
      R.LastLineStart = File_.Text.size();
      Line(Lines[I]);
      if (I == 0)
        R.FirstLineEnd = File_.Text.size();
    }
    R.End = File_.Text.size();
    if (Counts)
      ++File_.Counted;
    // Taken after the increment, so the record itself is included when it counts.
    R.RecordsAfter = File_.Counted;
    File_.Records.push_back(R);
  }
  MadeFile Done() const { return File_; }

private:
  Kind Kind_;
  MadeFile File_;
};

// One observation line of RINEX 3 for satellite Prn.
std::string Observation3Line(int Prn, int Epoch) {
  return Format("G%02d  22515250.384   -10894550.1981   22515253.132    -8098298.72%02d", Prn,
                Epoch);
}

// The epoch line of RINEX 3 for the epoch Epoch (15 s apart) with Flag and Count.
std::string Epoch3Line(int Epoch, int Flag, int Count) {
  // Four epochs fill a minute: Epoch 1 gives 37 and 15.0000000, Epoch 5 gives 38 and 15.0000000.
  // The minute stays below 60 up to Epoch 91. For an event flag, Count is the number of lines that
  // follow, not of satellites.
  return Format("> 2014 07 06 08 %02d %10.7f  %d%3d", 37 + Epoch / 4, 15.0 * (Epoch % 4), Flag,
                Count);
}

void Observation3Header(Maker& M, const std::string& Version = "3.04") {
  M.Header(Format("%9s           OBSERVATION DATA    M: Mixed", Version.c_str()),
           "RINEX VERSION / TYPE");
  M.Header("CONVBIN 2.4.3                           20261218 050733 UTC", "PGM / RUN BY / DATE");
  M.Header("BASE", "MARKER NAME");
  M.Header("G    4 C1C L1C C2W L2W", "SYS / # / OBS TYPES");
  M.Header("  2014    07    06    08    37   45.0000000     GPS", "TIME OF FIRST OBS");
  M.EndHeader();
}

// Epochs of RINEX 3, Satellites each.
void Epochs3(Maker& M, int First, int Count, int Satellites) {
  for (int E = First; E < First + Count; ++E) {
    std::vector<std::string> Lines{Epoch3Line(E, 0, Satellites)};
    for (int S = 0; S < Satellites; ++S)
      Lines.push_back(Observation3Line(S + 1, E));
    M.Record(Lines);
  }
}

MadeFile Observation3(const std::string& Eol = "\n") {
  Maker M(Kind::Observation, Eol);
  Observation3Header(M);
  Epochs3(M, 0, 3, 3);
  return M.Done();
}

// An event (flag 4, two header lines) between the epochs, and epochs of flags 1 and 6.
MadeFile Observation3WithEvent() {
  Maker M(Kind::Observation);
  Observation3Header(M);
  M.Record({Epoch3Line(0, 1, 1), Observation3Line(1, 0)});
  // The 2 in the epoch line announces the two header lines after it. They belong to the event
  // record, so a cut between them is inside "an event record after epoch 1". The file has four
  // records but counts three.
  M.Record({Epoch3Line(0, 4, 2), HeaderLine("Antenna moved", "COMMENT"),
            HeaderLine("        1.5000        0.0000        0.0000", "ANTENNA: DELTA H/E/N")},
           false);
  Epochs3(M, 1, 1, 2);
  M.Record({Epoch3Line(1, 6, 1), Observation3Line(2, 1)});
  return M.Done();
}

// The epoch line of RINEX 2, the satellites after it (twelve to a line), with Flag.
std::vector<std::string> Epoch2Lines(int Epoch, int Flag, int Satellites) {
  // This part is exactly 32 columns wide: 15 for the date and minute, 11 for the seconds, then the
  // flag in column 29 and the count in 30 to 32. The satellite list starts in column 33.
  std::string First = Format(" 14 07 06 08 %02d%11.7f  %d%3d", 37 + Epoch / 4, 15.0 * (Epoch % 4),
                             Flag, Satellites);
  std::vector<std::string> Lines{First};
  // With flags 2 to 5 the count stands for lines that follow, so no satellites are listed and the
  // result is a single line.
  for (int S = 0; S < Satellites && (Flag < 2 || Flag > 5); ++S) {
    // A thirteenth satellite opens a new line with 32 blanks, so its name stands under the first
    // one. With 14 satellites the first line ends in G12 and the second holds G13G14.
    if (S > 0 && S % 12 == 0)
      Lines.emplace_back(32, ' ');
    Lines.back() += Format("G%02d", S + 1);
  }
  return Lines;
}

// Types must lie between 1 and 7, the number of names below. The number of types decides how many
// lines each satellite takes, so it has to agree with the Types passed to Epochs2.
void Observation2Header(Maker& M, int Types) {
  M.Header("     2.11           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE");
  M.Header("CONVBIN 2.4.3                           20261218 050733 UTC", "PGM / RUN BY / DATE");
  M.Header("BASE", "MARKER NAME");
  M.Header("     1     1", "WAVELENGTH FACT L1/2");
  const std::vector<std::string> Names{"C1", "L1", "P2", "L2", "D1", "S1", "S2"};
  std::string Value = Format("%6d", Types);
  for (int T = 0; T < Types; ++T)
    Value += "    " + Names[static_cast<std::size_t>(T)];
  M.Header(Value, "# / TYPES OF OBSERV");
  M.EndHeader();
}

// Epochs of RINEX 2 with Satellites each and Types observations for each satellite.
void Epochs2(Maker& M, int First, int Count, int Satellites, int Types) {
  for (int E = First; E < First + Count; ++E) {
    std::vector<std::string> Lines = Epoch2Lines(E, 0, Satellites);
    for (int S = 0; S < Satellites; ++S)
      for (int T = 0; T < Types; T += 5) {
        std::string Line;
        for (int V = T; V < std::min(Types, T + 5); ++V)
          Line += Format("%14.3f  ", 22515250.384 + S + V + E);
        Lines.push_back(Line);
      }
    M.Record(Lines);
  }
}

MadeFile Observation2(int Satellites, int Types, const std::string& Eol = "\n") {
  Maker M(Kind::Observation, Eol);
  Observation2Header(M, Types);
  Epochs2(M, 0, 2, Satellites, Types);
  return M.Done();
}

// A first event with a blank time, and one that changes the observation types from four to
// seven: the epochs after it have two lines for each satellite.
MadeFile Observation2WithEvents() {
  Maker M(Kind::Observation);
  Observation2Header(M, 4);
  // 28 blanks put the flag 4 in column 29, where Epoch2Lines has it too, and the 1 announces one
  // header line. With no epoch before it, this record gets the wording for an event before the
  // first epoch.
  M.Record({Format("%28s4%3d", "", 1), HeaderLine("Receiver started", "COMMENT")}, false);
  Epochs2(M, 0, 1, 3, 4);
  // Only the epoch line is taken. The types line inside this event changes how long the later
  // epochs are: with three satellites they grow from 4 lines to 7. A reader that kept the header's
  // four types would lose its place in epoch 2.
  M.Record({Epoch2Lines(1, 4, 2)[0],
            HeaderLine("     7    C1    L1    P2    L2    D1    S1    S2", "# / TYPES OF OBSERV"),
            HeaderLine("Two more types", "COMMENT")},
           false);
  Epochs2(M, 1, 2, 3, 7);
  return M.Done();
}

std::string OrbitValues() {
  return " .870000000000D+02 -.456250000000D+01  .443089885044D-08 -.273481614967D+01";
}

void Navigation3Record(Maker& M, char System, int Prn) {
  std::vector<std::string> Lines{
      Format("%c%02d 2014 07 06 10 00 00 -.440888106823D-05  .306954461848D-11  "
             ".000000000000D+00",
             System, Prn)};
  // A record's length depends on its system letter: GLONASS and SBAS have three orbit lines,
  // making 4 lines in all, the others seven, making 8.
  const int Orbits = System == 'R' || System == 'S' ? 3 : 7;
  for (int I = 0; I < Orbits; ++I)
    Lines.push_back("   " + OrbitValues());
  M.Record(Lines);
}

// GPS, GLONASS, Galileo, SBAS and BeiDou records in one file.
MadeFile Navigation3(const std::string& Eol = "\n") {
  Maker M(Kind::Navigation, Eol);
  M.Header("     3.04           N: GNSS NAV DATA    M: Mixed", "RINEX VERSION / TYPE");
  M.Header("CONVBIN 2.4.3                           20261218 050733 UTC", "PGM / RUN BY / DATE");
  M.EndHeader();
  Navigation3Record(M, 'G', 27);
  Navigation3Record(M, 'R', 5);
  Navigation3Record(M, 'E', 11);
  Navigation3Record(M, 'S', 20);
  Navigation3Record(M, 'C', 6);
  return M.Done();
}

// Records of a RINEX 2 navigation file of Type: 'N' GPS, 'G' GLONASS.
MadeFile Navigation2(char Type, int Records, const std::string& Eol = "\n") {
  Maker M(Kind::Navigation, Eol);
  M.Header(Format("     2.11           %c: %s NAV DATA", Type, Type == 'N' ? "GPS" : "GLONASS"),
           "RINEX VERSION / TYPE");
  M.Header("CONVBIN 2.4.3                           20261218 050733 UTC", "PGM / RUN BY / DATE");
  M.EndHeader();
  for (int R = 0; R < Records; ++R) {
    // Satellite numbers go 1, 10, 19, 28, so both one-digit and two-digit numbers occur in the two
    // columns. The second record's "10 14 07 06" is found by a fault case.
    std::vector<std::string> Lines{
        Format("%2d 14 07 06 10 00 00.0 -.440888106823D-05  .306954461848D-11  "
               ".000000000000D+00",
               R * 9 + 1)};
    for (int I = 0; I < (Type == 'N' ? 7 : 3); ++I)
      Lines.push_back("  " + OrbitValues());
    M.Record(Lines);
  }
  return M.Done();
}

// ---------------------------------------------------------------------------------------------
// Whole files, and every one of their beginnings.

struct MadeCase {
  std::string Name;
  Kind K;
  std::function<MadeFile()> Make;
  std::string Version;
  std::int64_t Records;
};

class RinexMade : public ::testing::TestWithParam<MadeCase> {};

TEST_P(RinexMade, WholeFileCountsItsRecords) {
  TempDir Dir;
  const MadeFile File = GetParam().Make();
  // Tests the maker itself first: if the file was not built as the row says, the expectations
  // after it would mean nothing.
  ASSERT_EQ(File.Counted, GetParam().Records);
  writeFile(Dir.file("whole.rnx"), File.Text);
  std::string Error;
  const TRinexFileCheck C = CheckFile(GetParam().K, Dir.file("whole.rnx"), Error);
  EXPECT_EQ(Error, "");
  EXPECT_TRUE(C.Whole) << C.Problem;
  EXPECT_EQ(C.Problem, "");
  EXPECT_EQ(C.Records, GetParam().Records);
  EXPECT_EQ(C.Version, GetParam().Version);
  EXPECT_EQ(RinexFileVersion(Dir.file("whole.rnx")), GetParam().Version);
}

// What the check must say of the first Size bytes of File.
std::string ExpectedProblem(const MadeFile& File, std::size_t Size) {
  if (Size == 0)
    return "it is empty";
  // "END OF HEADER" is whole from 7 columns before the line's end on.
  if (Size < File.HeaderEnd && Size + File.Eol.size() + 7 >= File.HeaderEnd)
    return "it ends after END OF HEADER without a line end";
  if (Size < File.HeaderEnd)
    return "it has no END OF HEADER line";
  for (const MadeRecord& R : File.Records) {
    // Both ends are left out: at R.Start the previous record has just finished, at R.End this one
    // has.
    if (Size <= R.Start || Size >= R.End)
      continue;
    // Must come before the test for the last line. While the first line is incomplete, the
    // expected text uses FirstName and says nothing of a line end, even if only the line end is
    // missing.
    if (Size < R.FirstLineEnd)
      return "it ends inside " + R.FirstName;
    // Strictly greater: a cut exactly at LastLineStart leaves only finished lines, so the record
    // is short of a line but no line end is missing.
    if (Size > R.LastLineStart)
      return "it ends inside " + R.Name + ": its last line has no line end";
    return "it ends inside " + R.Name;
  }
  return "";
}

TEST_P(RinexMade, EveryBeginningIsWholeOnlyAtARecordsEnd) {
  TempDir Dir;
  const MadeFile File = GetParam().Make();
  const std::string Path = Dir.file("cut.rnx");
  writeFile(Path, File.Text);
  // From the longest beginning down, the file cut shorter each time.
  for (std::size_t Size = File.Text.size(); Size-- > 0;) {
    SCOPED_TRACE("the first " + std::to_string(Size) + " bytes");
    // Going downwards lets the same file be shortened in place; it is written once, and no bytes
    // have to be restored between the steps.
    fs::resize_file(U8Path(Path), Size);
    std::string Error;
    const TRinexFileCheck C = CheckFile(GetParam().K, Path, Error);
    ASSERT_EQ(Error, "");
    std::int64_t Before = 0; // the records wholly inside the beginning
    // A header with nothing after it already counts as whole, so its end is the first valid place
    // to stop.
    bool AtEnd = Size == File.HeaderEnd;
    for (const MadeRecord& R : File.Records)
      if (R.End <= Size) {
        // Records stand in file order, so the last one that fits decides the count. A finished
        // event repeats the count before it but still makes a valid end.
        Before = R.RecordsAfter;
        AtEnd = AtEnd || R.End == Size;
      }
    ASSERT_EQ(C.Whole, AtEnd) << C.Problem;
    ASSERT_EQ(C.Problem, ExpectedProblem(File, Size));
    ASSERT_EQ(C.Records, Before);
  }
}

// The rows vary what changes a record's length or its line ends: "\n" and "\r\n", satellite lists
// of one and two lines, one and two value lines for each satellite, events, and navigation records
// of 4 and 8 lines. Observation211Crlf has 13 satellites, so its second list line holds just one.
INSTANTIATE_TEST_SUITE_P(
    Files, RinexMade,
    ::testing::Values(
        MadeCase{"Observation304", Kind::Observation, [] { return Observation3(); }, "3.04", 3},
        MadeCase{"Observation304Crlf", Kind::Observation, [] { return Observation3("\r\n"); },
                 "3.04", 3},
        MadeCase{"Observation304EventNotCounted", Kind::Observation, Observation3WithEvent, "3.04",
                 3},
        MadeCase{"Observation211", Kind::Observation, [] { return Observation2(3, 4); }, "2.11", 2},
        MadeCase{"Observation211FourteenSatellitesSevenTypes", Kind::Observation,
                 [] { return Observation2(14, 7); }, "2.11", 2},
        MadeCase{"Observation211Crlf", Kind::Observation,
                 [] { return Observation2(13, 7, "\r\n"); }, "2.11", 2},
        MadeCase{"Observation211EventsNotCountedTypesChanged", Kind::Observation,
                 Observation2WithEvents, "2.11", 3},
        MadeCase{"Navigation304Mixed", Kind::Navigation, [] { return Navigation3(); }, "3.04", 5},
        MadeCase{"Navigation304Crlf", Kind::Navigation, [] { return Navigation3("\r\n"); }, "3.04",
                 5},
        MadeCase{"Navigation211Gps", Kind::Navigation, [] { return Navigation2('N', 3); }, "2.11",
                 3},
        MadeCase{"Navigation211Glonass", Kind::Navigation, [] { return Navigation2('G', 4); },
                 "2.11", 4},
        MadeCase{"Navigation211HeaderOnly", Kind::Navigation, [] { return Navigation2('N', 0); },
                 "2.11", 0}),
    RowName<MadeCase>);

// ---------------------------------------------------------------------------------------------
// Files with a fault inside, or that are no RINEX of the kind asked for.

// The number (from 1) of the line of Text where Part first appears, to name it in the
// problems; 0 when it does not.
std::size_t LineOf(const std::string& Text, const std::string& Part) {
  const std::size_t At = Text.find(Part);
  if (At == std::string::npos)
    return 0;
  return 1 + static_cast<std::size_t>(
                 std::count(Text.begin(), Text.begin() + static_cast<std::ptrdiff_t>(At), '\n'));
}

// Changes the first occurrence only and returns the text as it was when From is absent. A row
// whose From no longer matches then fails, since the file has no fault. Most replacements keep the
// length, so the columns after them do not move.
std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const std::size_t At = Text.find(From);
  if (At != std::string::npos)
    Text.replace(At, From.size(), To);
  return Text;
}

// A row for RinexFault. Problem is a function of the finished text because many problems name a
// line number, which is looked up in the text instead of being written out. Records counts what
// was whole before the fault.
struct FaultCase {
  std::string Name;
  Kind K;
  std::function<std::string()> Text;
  // The problem expected, from the file's text.
  std::function<std::string(const std::string& Text)> Problem;
  std::int64_t Records;
  std::string Version;
};

class RinexFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RinexFault, IsNotWholeAndSaysWhy) {
  TempDir Dir;
  const std::string Text = GetParam().Text();
  writeFile(Dir.file("fault.rnx"), Text);
  std::string Error;
  const TRinexFileCheck C = CheckFile(GetParam().K, Dir.file("fault.rnx"), Error);
  // A fault in the content is no read error, so Error stays empty and the reason is in Problem
  // alone.
  EXPECT_EQ(Error, "");
  EXPECT_FALSE(C.Whole);
  EXPECT_EQ(C.Problem, GetParam().Problem(Text));
  EXPECT_EQ(C.Records, GetParam().Records);
  EXPECT_EQ(C.Version, GetParam().Version);
}

std::function<std::string(const std::string&)> Says(const std::string& Problem) {
  // The problem is captured by value because the returned function is called long after the
  // argument is gone.
  return [Problem](const std::string&) { return Problem; };
}

// "line <n> <Rest>", n the number of the line where Part first appears and Offset lines on.
std::function<std::string(const std::string&)>
AtLine(const std::string& Part, const std::string& Rest, std::size_t Offset = 0) {
  return [Part, Rest, Offset](const std::string& Text) {
    return "line " + std::to_string(LineOf(Text, Part) + Offset) + " " + Rest;
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, RinexFault,
    ::testing::Values(
        FaultCase{"Empty", Kind::Observation, [] { return std::string(); }, Says("it is empty"), 0,
                  ""},
        FaultCase{"NotRinex", Kind::Navigation, [] { return std::string("hello\nworld\n"); },
                  Says("it is not a RINEX file: its first line is not RINEX VERSION / TYPE"), 0,
                  ""},
        FaultCase{"NoEndOfHeader", Kind::Observation,
                  [] { return Replaced(Observation3().Text, "END OF HEADER", "COMMENT      "); },
                  Says("it has no END OF HEADER line"), 0, "3.04"},
        FaultCase{"ObservationMissingFinalNewline", Kind::Observation,
                  [] {
                    std::string T = Observation3().Text;
                    // Removes only the last "\n". All the values of epoch 3 are still there, yet
                    // it is not counted, because a missing line end cannot be told from a value
                    // cut short.
                    T.pop_back();
                    return T;
                  },
                  Says("it ends inside epoch 3: its last line has no line end"), 2, "3.04"},
        FaultCase{"NavigationMissingFinalCrlf", Kind::Navigation,
                  [] {
                    std::string T = Navigation3("\r\n").Text;
                    T.resize(T.size() - 2);
                    return T;
                  },
                  Says("it ends inside navigation record 5: its last line has no line end"), 4,
                  "3.04"},
        FaultCase{"NavigationCheckedAsObservation", Kind::Observation,
                  [] { return Navigation3().Text; }, Says("it is not a RINEX observation file"), 0,
                  "3.04"},
        FaultCase{"ObservationCheckedAsNavigation", Kind::Navigation,
                  [] { return Observation2(3, 4).Text; }, Says("it is not a RINEX navigation file"),
                  0, "2.11"},
        FaultCase{"Version4", Kind::Observation,
                  [] {
                    Maker M(Kind::Observation);
                    // The file is a complete header that differs from a readable one only in its
                    // version, so nothing else can be the cause of the refusal.
                    Observation3Header(M, "4.01");
                    return M.Done().Text;
                  },
                  Says("it is RINEX version 4.01, which is not read here"), 0, "4.01"},
        FaultCase{"Observation304Month13", Kind::Observation,
                  [] {
                    return Replaced(Observation3().Text, "> 2014 07 06 08 37 15",
                                    "> 2014 13 06 08 37 15");
                  },
                  AtLine("> 2014 13", "should start epoch 2 but does not"), 1, "3.04"},
        FaultCase{
            "Observation304FlagSeven", Kind::Observation,
            [] { return Replaced(Observation3().Text, "15.0000000  0  3", "15.0000000  7  3"); },
            AtLine("> 2014 07 06 08 37 15", "should start epoch 2 but does not"), 1, "3.04"},
        FaultCase{
            "Observation304FewerSatellitesThanAnnounced", Kind::Observation,
            [] { return Replaced(Observation3().Text, "15.0000000  0  3", "15.0000000  0  4"); },
            AtLine("> 2014 07 06 08 37 30", "should continue epoch 2 but does not"), 1, "3.04"},
        FaultCase{"Observation304BlankLineAtEnd", Kind::Observation,
                  [] { return Observation3().Text + "\n"; },
                  [](const std::string& Text) {
                    return "line " + std::to_string(LineOf(Text, "\n\n") + 1) +
                           " should start epoch 4 but does not";
                  },
                  3, "3.04"},
        FaultCase{"Observation211BadSeconds", Kind::Observation,
                  [] { return Replaced(Observation2(3, 4).Text, "15.0000000", "1x.0000000"); },
                  AtLine(" 14 07 06 08 37 1x", "should start epoch 2 but does not"), 1, "2.11"},
        FaultCase{"Observation211NoTypes", Kind::Observation,
                  [] {
                    return Replaced(Observation2(3, 4).Text, "# / TYPES OF OBSERV",
                                    "COMMENT            ");
                  },
                  Says("its header has no # / TYPES OF OBSERV line"), 0, "2.11"},
        FaultCase{"Observation211SatelliteListCut", Kind::Observation,
                  [] {
                    // Fourteen satellites announced, the continuation of the list missing.
                    return Replaced(Observation2(14, 7).Text, std::string(32, ' ') + "G13G14\n",
                                    "");
                  },
                  AtLine("  22515250.384", "should continue epoch 1 but does not"), 0, "2.11"},
        FaultCase{"Navigation304UnknownSystem", Kind::Navigation,
                  [] { return Replaced(Navigation3().Text, "R05 2014", "X05 2014"); },
                  AtLine("X05", "should start navigation record 2 but does not"), 1, "3.04"},
        FaultCase{"Navigation304GlonassWithGpsLength", Kind::Navigation,
                  [] {
                    // Seven orbit lines after a GLONASS record, which has three.
                    const std::string Orbit = "    " + OrbitValues() + "\n";
                    return Replaced(Navigation3().Text, "E11 2014",
                                    Orbit + Orbit + Orbit + Orbit + "E11 2014");
                  },
                  AtLine("R05", "should start navigation record 3 but does not", 4), 2, "3.04"},
        FaultCase{"Navigation211RecordShort", Kind::Navigation,
                  [] {
                    // The first record's last orbit line missing.
                    const std::string T = Navigation2('N', 2).Text;
                    const std::size_t Second = T.find("10 14 07 06");
                    // Second - 1 is the line end of the last orbit line, so the search starts one
                    // before it and finds the line end that precedes that line. One further is the
                    // line's start, and the text from there up to Second is dropped.
                    const std::size_t Last = T.rfind('\n', Second - 2) + 1;
                    return T.substr(0, Last) + T.substr(Second);
                  },
                  AtLine("10 14 07 06", "should continue navigation record 1 but does not"), 0,
                  "2.11"},
        FaultCase{"LineTooLong", Kind::Navigation,
                  [] { return Navigation2('N', 1).Text + std::string(10000, ' ') + "\n"; },
                  Says("line 12 is too long for RINEX"), 1, "2.11"}),
    RowName<FaultCase>);

// ---------------------------------------------------------------------------------------------
// Files that cannot be read.

struct UnreadableCase {
  std::string Name;
  Kind K;
  std::function<std::string(const TempDir& Dir)> Path;
};

class RinexUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(RinexUnreadable, SaysWhyItCannotBeRead) {
  TempDir Dir;
  const std::string Path = GetParam().Path(Dir);
  // Filled beforehand, so the test also shows that the check replaces an old message and does not
  // append to it.
  std::string Error = "left over";
  const TRinexFileCheck C = CheckFile(GetParam().K, Path, Error);
  const std::string Start = "Cannot read '" + Path + "': ";
  ASSERT_TRUE(Error.starts_with(Start)) << Error;
  // The reason comes from the system and its wording can vary, so it is not compared with a fixed
  // text, only required to be present and to be the same in Problem.
  const std::string Reason = Error.substr(Start.size());
  EXPECT_FALSE(Reason.empty());
  EXPECT_FALSE(C.Whole);
  EXPECT_EQ(C.Problem, "it cannot be read: " + Reason);
  EXPECT_EQ(C.Records, 0);
  EXPECT_EQ(RinexFileVersion(Path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, RinexUnreadable,
    ::testing::Values(UnreadableCase{"MissingObservation", Kind::Observation,
                                     [](const TempDir& Dir) { return Dir.file("missing.obs"); }},
                      UnreadableCase{"MissingNavigation", Kind::Navigation,
                                     [](const TempDir& Dir) { return Dir.file("missing.nav"); }},
                      UnreadableCase{"Folder", Kind::Observation,
                                     [](const TempDir& Dir) {
                                       // A folder is a separate case from a missing path: on Linux
                                       // it can be opened for reading, and the failure comes only
                                       // with the first read.
                                       fs::create_directory(Dir.path() / "folder.obs");
                                       return Dir.file("folder.obs");
                                     }}),
    RowName<UnreadableCase>);

// ---------------------------------------------------------------------------------------------
// The version from the first line alone.

struct VersionCase {
  std::string Name;
  std::string Text;
  std::string Version;
};

class RinexVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RinexVersion, FromTheFirstLine) {
  TempDir Dir;
  writeFile(Dir.file("file.rnx"), GetParam().Text);
  EXPECT_EQ(RinexFileVersion(Dir.file("file.rnx")), GetParam().Version);
}

// The version needs just the first line with its label: it is found without a line end and with a
// non-RINEX rest, where the full check would refuse the file. A label on the second line, another
// label or a blank version gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    Files, RinexVersion,
    ::testing::Values(
        VersionCase{"Observation304", Observation3().Text, "3.04"},
        VersionCase{"Navigation211", Navigation2('N', 1).Text, "2.11"},
        VersionCase{"FirstLineAloneWithoutLineEnd",
                    HeaderLine("     3.02           OBSERVATION DATA    G", "RINEX VERSION / TYPE"),
                    "3.02"},
        VersionCase{"FirstLineCrlfThenNothingRinex",
                    HeaderLine("     2.10           N: GPS NAV DATA", "RINEX VERSION / TYPE") +
                        "\r\n" + std::string(200, 'x'),
                    "2.10"},
        VersionCase{"LabelOnTheSecondLine",
                    "\n" +
                        HeaderLine("     3.04           OBSERVATION DATA", "RINEX VERSION / TYPE") +
                        "\n",
                    ""},
        VersionCase{"OtherLabel", HeaderLine("     3.04", "COMMENT") + "\n", ""},
        VersionCase{"BlankVersion", HeaderLine("", "RINEX VERSION / TYPE") + "\n", ""},
        VersionCase{"Empty", "", ""}),
    RowName<VersionCase>);

// ---------------------------------------------------------------------------------------------
// The files convbin writes from the real stream.

const std::string RealStream = TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin";

// Text after the last "\n" is dropped, so "a\nb" gives only "a". A "\r" would stay at the end of
// its line.
std::vector<std::string> TextLines(const std::string& Text) {
  std::vector<std::string> Result;
  std::size_t Start = 0;
  for (std::size_t End; (End = Text.find('\n', Start)) != std::string::npos; Start = End + 1)
    Result.push_back(Text.substr(Start, End - Start));
  return Result;
}

// The records of a RINEX file, counted here in a plainer way: the lines after END OF HEADER
// that start one.
std::int64_t CountRecords(const std::string& Path,
                          const std::function<bool(const std::string&)>& Starts) {
  // The line with END OF HEADER switches this off but is not itself offered to Starts, so counting
  // begins with the line after it.
  bool Header = true;
  std::int64_t Count = 0;
  for (const std::string& Line : TextLines(ReadText(Path))) {
    if (Header)
      Header = Line.find("END OF HEADER") == std::string::npos;
    else if (Starts(Line))
      ++Count;
  }
  return Count;
}

// The epoch line of RINEX 2: a two-digit year in columns 2-3 and the date's blanks.
bool IsEpoch2Line(const std::string& Line) {
  return Line.size() >= 32 && Line[0] == ' ' && Line[3] == ' ' && Line[6] == ' ' &&
         Line[9] == ' ' && Line[1] != ' ' && Line.find('.') == 18;
}

// Version is both the option given to convbin and the version expected back from the check. The
// two functions recognise the first line of a record by its look alone, so CountRecords does not
// depend on the record lengths the check works with.
struct ConvbinCase {
  std::string Name;
  std::string Version;
  std::function<bool(const std::string&)> EpochLine;
  std::function<bool(const std::string&)> NavigationStart;
};

class RinexFromConvbin : public ::testing::TestWithParam<ConvbinCase> {
protected:
  void SetUp() override {
    // The skip is issued in SetUp, so the test body does not run either. The failed ASSERT further
    // down has the same effect, and no test looks at files that were not written.
    if (FindProgram("convbin").empty())
      GTEST_SKIP() << "convbin not installed (Debian package rtklib); the check of the files it "
                      "writes is skipped";
    std::error_code Err;
    const int Status = RunProgram(
        FindProgram("convbin"),
        {"convbin", "-r", "rt17", "-v", GetParam().Version, "-o", Obs_, "-n", Nav_, RealStream},
        Err);
    ASSERT_EQ(Status, 0) << Err.message();
  }

  // The first Size bytes of From as To.
  static void Cut(const std::string& From, const std::string& To, std::size_t Size) {
    std::vector<unsigned char> Bytes = readFile(From);
    // The file must be longer than Size, because resize would otherwise fill it up with zero bytes
    // instead of cutting it. The macro returns without a value, so the function has to be void.
    ASSERT_GT(Bytes.size(), Size);
    Bytes.resize(Size);
    writeFile(To, Bytes);
  }

  // Must stay before the two paths: members are initialised in the order they are declared, and
  // both paths are made from this folder.
  TempDir Dir_;
  std::string Obs_ = Dir_.file("real.obs");
  std::string Nav_ = Dir_.file("real.nav");
};

TEST_P(RinexFromConvbin, WholeWithTheStreamsEpochs) {
  std::string Error;
  const TRinexFileCheck Obs = CheckRinexObservation(Obs_, Error);
  EXPECT_EQ(Error, "");
  EXPECT_TRUE(Obs.Whole) << Obs.Problem;
  EXPECT_EQ(Obs.Version, GetParam().Version);
  // The count is confirmed from independent sides: the plain line count, the epochs found in the
  // stream and a fixed number. The fixed number would catch the others agreeing on too few, or on
  // none.
  EXPECT_EQ(Obs.Records, CountRecords(Obs_, GetParam().EpochLine));
  // convbin writes every GPS observation epoch of the stream.
  TStreamSummary Stream;
  ASSERT_TRUE(CheckStreamFile(RealStream, 0, Stream, Error)) << Error;
  EXPECT_EQ(Obs.Records, Stream.GpsEpochs);
  EXPECT_EQ(Obs.Records, 132);

  const TRinexFileCheck Nav = CheckRinexNavigation(Nav_, Error);
  EXPECT_EQ(Error, "");
  EXPECT_TRUE(Nav.Whole) << Nav.Problem;
  EXPECT_EQ(Nav.Version, GetParam().Version);
  EXPECT_EQ(Nav.Records, CountRecords(Nav_, GetParam().NavigationStart));
  // One record for each of the stream's ephemerides.
  EXPECT_EQ(Nav.Records, Stream.Ephemerides);
  EXPECT_EQ(Nav.Records, 12);
}

TEST_P(RinexFromConvbin, CutAt4096BytesIsNotWhole) {
  for (const std::string& Path : {Obs_, Nav_}) {
    SCOPED_TRACE(Path);
    const std::string CutPath = Path + ".cut";
    Cut(Path, CutPath, 4096);
    std::string Error;
    const TRinexFileCheck C =
        Path == Obs_ ? CheckRinexObservation(CutPath, Error) : CheckRinexNavigation(CutPath, Error);
    EXPECT_EQ(Error, "");
    EXPECT_FALSE(C.Whole);
    // Just the start is compared, as the two kinds and versions are cut in different records. The
    // count above 0 shows that the cut lies beyond the header and at least one whole record.
    EXPECT_TRUE(C.Problem.starts_with("it ends inside ")) << C.Problem;
    EXPECT_GT(C.Records, 0);
  }
}

// As a full disk leaves it: 67 whole epochs and part of the 68th.
TEST_P(RinexFromConvbin, CutInsideEpoch68) {
  const std::string Text = ReadText(Obs_);
  std::size_t At = Text.find("END OF HEADER");
  for (int Epoch = 0; Epoch < 68 && At != std::string::npos;) {
    // Moves to the start of the next line, at first the one after END OF HEADER. When the 68th
    // epoch line has been counted the loop stops with At still at that line's start.
    At = Text.find('\n', At) + 1;
    const std::size_t Next = Text.find('\n', At);
    if (GetParam().EpochLine(Text.substr(At, Next - At)))
      ++Epoch;
  }
  ASSERT_NE(At, std::string::npos);
  // 200 bytes on from the epoch line's start must still be before the record's last line; inside
  // that line the problem would also say that it has no line end.
  Cut(Obs_, Dir_.file("cut.obs"), At + 200);
  std::string Error;
  const TRinexFileCheck C = CheckRinexObservation(Dir_.file("cut.obs"), Error);
  EXPECT_FALSE(C.Whole);
  EXPECT_EQ(C.Records, 67);
  EXPECT_EQ(C.Problem, "it ends inside epoch 68");
}

// Navigation records are told from their orbit lines by the first columns. In 3.04 a system letter
// stands in column 1, in 2.11 the last digit of the satellite number in column 2, and orbit lines
// are blank in both places.
INSTANTIATE_TEST_SUITE_P(
    Versions, RinexFromConvbin,
    ::testing::Values(ConvbinCase{"Rinex304", "3.04",
                                  [](const std::string& L) { return L.starts_with('>'); },
                                  [](const std::string& L) { return !L.empty() && L[0] != ' '; }},
                      ConvbinCase{"Rinex211", "2.11", IsEpoch2Line,
                                  [](const std::string& L) { return !L.empty() && L[1] != ' '; }}),
    RowName<ConvbinCase>);

} // namespace
