// The stream check and RINEX through convbin: streams made by a small packet writer, each fed
// in several splits; the real stream from a Trimble receiver checked against what RTKLIB's
// convbin reads from it; and tovrast-convert --check and --rinex on them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Rinex.h"
#include "StreamCheck.h"
#include "StreamText.h"
#include "TestSupport.h"
#include "uProcess.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<unsigned char>;

// ---------------------------------------------------------------------------------------------
// A packet writer: packets framed as a receiver frames them, RAWDATA records split into pages,
// ephemerides and GSOF time messages.

constexpr std::int64_t WeekMs = 604800000;

// The calls that append (Add, Packet, Raw, Epoch, Ephemeris, GsofTime) build up Stream in call
// order, while Frame and RawPages hand back packets without appending them, so that a case can
// cut, drop or reorder packets before it adds them. The reply and transmission numbers run on from
// call to call, which keeps neighbouring records of one writer apart.
class TPacketWriter {
public:
  // Public, because the tests read the finished bytes straight from it and compare its size with
  // the byte count in the summary.
  Bytes Stream;

  // Wraps Data as start byte, status, type, length, data, checksum, end byte: six bytes more than
  // the data. The length is a single byte, so Data may hold at most 255 bytes, which makes the
  // longest packet 261 bytes.
  static Bytes Frame(unsigned char Type, const Bytes& Data, bool BadChecksum = false) {
    Bytes P{0x02, 0x20, Type, static_cast<unsigned char>(Data.size())};
    P.insert(P.end(), Data.begin(), Data.end());
    unsigned Sum = 0;
    // The sum starts at index 1: the start byte is not part of the checksum, while status, type,
    // length and data are.
    for (std::size_t I = 1; I < P.size(); ++I)
      Sum += P[I];
    // The cast keeps the sum modulo 256. Adding 1 for a bad checksum gives a wrong byte whatever
    // the data, and leaves the length and the end byte right, so the checksum is the one thing
    // amiss in the packet.
    P.push_back(static_cast<unsigned char>(Sum + (BadChecksum ? 1 : 0)));
    P.push_back(0x03);
    return P;
  }
  // Takes any bytes, framed or not, so cases also use it for garbage and for cut packets.
  void Add(const Bytes& More) { Stream.insert(Stream.end(), More.begin(), More.end()); }
  void Packet(unsigned char Type, const Bytes& Data, bool BadChecksum = false) {
    Add(Frame(Type, Data, BadChecksum));
  }

  // The RAWDATA packets of one record, PageSize record bytes to a page.
  std::vector<Bytes> RawPages(unsigned char RecordType, const Bytes& Record,
                              std::size_t PageSize = 120) {
    std::vector<Bytes> Pages;
    // Rounded up, so a short last page counts. The 217 bytes from Rt17 give (217 + 119) / 120 = 2
    // pages of 120 and 97 bytes; an empty record gives none.
    const std::size_t Count = (Record.size() + PageSize - 1) / PageSize;
    for (std::size_t I = 0; I < Count; ++I) {
      // The second byte holds the page number from 1 in its high half and the page count in its
      // low half: 0x12 and 0x22 for a record of two pages. Four bits each limit a record to 15
      // pages. The reply number is the same on each page of a record, which ties them together.
      Bytes Data{RecordType, static_cast<unsigned char>((I + 1) << 4 | Count), Reply_, 0x01};
      // The last page ends with the record, not at a full PageSize, so the iterators below stay
      // inside Record.
      const std::size_t End = std::min(Record.size(), (I + 1) * PageSize);
      Data.insert(Data.end(), Record.begin() + static_cast<std::ptrdiff_t>(I * PageSize),
                  Record.begin() + static_cast<std::ptrdiff_t>(End));
      Pages.push_back(Frame(0x57, Data));
    }
    // Moves on once per record, after its pages, so pages of the next record cannot pass for a
    // continuation of this one. It happens even if the caller adds just some of the pages or none
    // of them.
    ++Reply_;
    return Pages;
  }
  // Appends the pages in their proper order. Cases that need a missing or misplaced page call
  // RawPages themselves.
  void Raw(unsigned char RecordType, const Bytes& Record) {
    for (const Bytes& Page : RawPages(RecordType, Record))
      Add(Page);
  }
  // A concise GPS observation record (type 0) of receive time Ms, with a few satellite blocks.
  static Bytes Rt17(double Ms) {
    Bytes R(8);
    // memcpy takes the bit pattern of the double without breaking the aliasing rules; the shifts
    // below then write it high byte first, whatever the byte order of the machine running the
    // test.
    std::uint64_t Bits;
    std::memcpy(&Bits, &Ms, 8);
    for (int I = 0; I < 8; ++I)
      R[static_cast<std::size_t>(I)] = static_cast<unsigned char>(Bits >> (56 - 8 * I));
    R.insert(R.end(), 8, 0); // clock offset unknown
    R.push_back(8);          // satellite blocks
    // The filler is not real satellite data, but it does contain the framing bytes: 7 * 110 = 770
    // is 0x02 in one byte, and 7 * 37 = 259 is 0x03. A reader that took any such byte for the edge
    // of a packet would fail on these records.
    for (int I = 0; I < 8 * 25; ++I)
      R.push_back(static_cast<unsigned char>(I * 7));
    return R;
  }
  // Ms is milliseconds into the GPS week, so the record itself carries no date. The week has to
  // come from an ephemeris or a GSOF message elsewhere in the stream.
  void Epoch(std::int64_t Ms) { Raw(0, Rt17(static_cast<double>(Ms))); }
  void Ephemeris(unsigned char Prn, unsigned Week) {
    // The week goes high byte first: 1800 is 0x0708, so 7 and then 8. The 80 bytes after it are
    // filler.
    Bytes Data{1, Prn, static_cast<unsigned char>(Week >> 8), static_cast<unsigned char>(Week)};
    Data.insert(Data.end(), 80, 0x11);
    Packet(0x55, Data);
  }
  // A GSOF message of one record, type 1 (position time) or 16 (current time, valid).
  void GsofTime(unsigned char Message, std::uint32_t Ms, unsigned Week) {
    // Time and week are big-endian, like the numbers in the other packets made here. The body is 9
    // bytes for both message types, and its size goes into the record header below.
    Bytes Body{static_cast<unsigned char>(Ms >> 24),
               static_cast<unsigned char>(Ms >> 16),
               static_cast<unsigned char>(Ms >> 8),
               static_cast<unsigned char>(Ms),
               static_cast<unsigned char>(Week >> 8),
               static_cast<unsigned char>(Week),
               0,
               0,
               1};
    // The transmission number goes up with each message, so two GSOF messages in one stream are
    // not taken for parts of one.
    Bytes Data{Transmission_++, 0, 0, Message, static_cast<unsigned char>(Body.size())};
    Data.insert(Data.end(), Body.begin(), Body.end());
    Packet(0x40, Data);
  }

private:
  // Being one byte, the reply number wraps to 0 after 255, so the 132 records of the longest
  // stream made here each get a number of their own.
  unsigned char Reply_ = 1;
  unsigned char Transmission_ = 1;
};

// Sunday 2014-07-06 08:37:45 GPS is 31,065 s into GPS week 1800.
constexpr std::int64_t Tow0837 = 31065000;

// Feeds the stream in pieces of Block bytes, the last one shorter, to one TStreamCheck, which has
// to carry half-read packets and records from one call to the next. Block must not be 0, or the
// loop would not advance on a stream that has bytes. An empty stream goes straight to Finish
// without a Feed.
TStreamSummary CheckInBlocks(const Bytes& Stream, std::size_t Block) {
  TStreamCheck Check;
  for (std::size_t I = 0; I < Stream.size(); I += Block)
    Check.Feed(Stream.data() + I, std::min(Block, Stream.size() - I));
  return Check.Finish();
}

// ---------------------------------------------------------------------------------------------
// The table of made streams.

struct MadeCase {
  std::string Name;
  // Gets a fresh writer and leaves the case's stream in it.
  std::function<void(TPacketWriter&)> Make;
  // The full summary in the default separators, compared as a whole, so a change of wording in the
  // summary has to be followed here.
  std::string Text;
  bool Whole;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing row.
// Without it the row would be shown as a dump of the object's raw bytes.
void PrintTo(const MadeCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class StreamMade : public ::testing::TestWithParam<MadeCase> {};

// The result for the stream in one piece is checked against the table first; the split runs are
// then compared with that result, field by field through the summary's operator==. A failure in
// the split runs alone thus points to state lost between Feed calls.
TEST_P(StreamMade, SummaryWhateverTheSplit) {
  TPacketWriter W;
  GetParam().Make(W);
  // A block longer than the stream gives a single Feed call.
  const TStreamSummary Whole = CheckInBlocks(W.Stream, W.Stream.size() + 1);
  EXPECT_EQ(StreamSummaryText(Whole), GetParam().Text);
  EXPECT_EQ(Whole.IsWhole(), GetParam().Whole);
  // The count covers the whole stream, including damaged packets and bytes outside packets.
  EXPECT_EQ(Whole.Bytes, static_cast<std::int64_t>(W.Stream.size()));
  // Splits inside every part of a packet, and around the longest packet.
  for (const std::size_t Block : {1, 2, 5, 7, 260, 261, 262, 1000})
    EXPECT_EQ(CheckInBlocks(W.Stream, Block), Whole) << "blocks of " << Block;
}

// Epochs 15 s apart: with the default start, 08:37:45, 08:38:00 and 08:38:15, which are the first
// and last times in the expected texts.
void ThreeEpochs(TPacketWriter& W, std::int64_t From = Tow0837) {
  for (int I = 0; I < 3; ++I)
    W.Epoch(From + I * 15000);
}

INSTANTIATE_TEST_SUITE_P(
    Stream, StreamMade,
    ::testing::Values(
        MadeCase{"Rt17WeekFromEphemeris",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   ThreeEpochs(W);
                 },
                 "Trimble stream: 3 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:15 GPS, every 15 s; 1 ephemeris; no damage",
                 true},
        MadeCase{"EphemerisAfterTheEpochs",
                 [](TPacketWriter& W) {
                   // The week becomes known after the epochs have been read, so the date must be
                   // worked out once the stream is finished, not as each epoch arrives.
                   ThreeEpochs(W);
                   W.Ephemeris(3, 1800);
                   W.Ephemeris(4, 1800);
                 },
                 "Trimble stream: 3 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:15 GPS, every 15 s; 2 ephemerides; no damage",
                 true},
        MadeCase{"DamagedPacket",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   ThreeEpochs(W);
                   // An ephemeris packet of correct shape whose checksum is wrong. It must count
                   // as damage and not as a second ephemeris, so the text still says 1.
                   W.Packet(0x55, {1, 5, 7, 8, 9, 9}, true);
                 },
                 "Trimble stream: 3 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:15 GPS, every 15 s; 1 ephemeris; 1 damaged packet",
                 false},
        MadeCase{"CutMidPacket",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   ThreeEpochs(W);
                   // A first page is 120 record bytes, 4 page header bytes and 6 framing bytes,
                   // 130 in all. Cut to 100 it never becomes a packet, so its bytes count as
                   // outside packets and no record is taken to have begun.
                   const Bytes First = W.RawPages(0, TPacketWriter::Rt17(Tow0837 + 45000))[0];
                   W.Add(Bytes(First.begin(), First.begin() + 100));
                 },
                 "Trimble stream: 3 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:15 GPS, every 15 s; 1 ephemeris; 100 bytes outside packets",
                 false},
        MadeCase{"CutAfterAFirstPage",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   ThreeEpochs(W);
                   // Here the page is a complete, sound packet, but page 2 of 2 never comes. The
                   // loss therefore shows as a broken record, with no bytes outside packets.
                   W.Add(W.RawPages(0, TPacketWriter::Rt17(Tow0837 + 45000))[0]);
                 },
                 "Trimble stream: 3 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:15 GPS, every 15 s; 1 ephemeris; 1 broken record",
                 false},
        MadeCase{
            "GarbageBetweenPackets",
            [](TPacketWriter& W) {
              // The three false starts below are 4, 4 and 5 bytes, the 13 in the expected text.
              // The last one claims 16 data bytes, which would put its end byte 21 bytes after its
              // start, inside the epoch that follows. The check has to go back to just after the
              // false start, or it would swallow the beginning of that epoch and lose it.
              W.Ephemeris(3, 1800);
              W.Epoch(Tow0837);
              // Beginnings of packets that are none: an unknown type, a zero length, a
              // RAWDATA header whose ETX is not where its length says.
              W.Add({0x02, 0x00, 0x99, 0x04, 0x02, 0x20, 0x57, 0x00, 0x02, 0x20, 0x57, 0x10, 0xFF});
              W.Epoch(Tow0837 + 15000);
            },
            "Trimble stream: 2 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
            "08:38:00 GPS, every 15 s; 1 ephemeris; 13 bytes outside packets",
            false},
        MadeCase{"PagesOutOfOrder",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   W.Epoch(Tow0837);
                   const std::vector<Bytes> Pages =
                       W.RawPages(0, TPacketWriter::Rt17(Tow0837 + 15000));
                   // Both packets are sound, but page 2 arrives without a record to continue and
                   // page 1 is followed by another record. The expected text counts the pair as
                   // one broken record, and with the middle epoch gone the remaining two are 30 s
                   // apart.
                   W.Add(Pages[1]);
                   W.Add(Pages[0]);
                   W.Epoch(Tow0837 + 30000);
                 },
                 "Trimble stream: 2 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:15 GPS, every 30 s; 1 ephemeris; 1 broken record",
                 false},
        MadeCase{"FiveGnssRecords",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   // Each record is 300 bytes, so three pages of 120, 120 and 60. The records
                   // filled with 2 and 3 consist of the start and end byte values, so framing has
                   // to rest on the length. The summary gives no times for this record type, even
                   // with a week known.
                   for (int I = 0; I < 5; ++I)
                     W.Raw(6, Bytes(300, static_cast<unsigned char>(I)));
                 },
                 "Trimble stream: 5 GNSS observation epochs (RT27); 1 ephemeris; no damage", true},
        MadeCase{"WeekFromGsof",
                 [](TPacketWriter& W) {
                   // The stream has no ephemeris, so the date can come from GSOF alone: week 2000
                   // starts on 2018-05-06. One message of each type is sent, before and after the
                   // epochs, and both are counted.
                   W.GsofTime(16, Tow0837 - 1000, 2000);
                   ThreeEpochs(W);
                   W.GsofTime(1, Tow0837 + 31000, 2000);
                 },
                 "Trimble stream: 3 GPS observation epochs (RT17), 2018-05-06 08:37:45 to "
                 "08:38:15 GPS, every 15 s; 2 GSOF messages; no damage",
                 true},
        MadeCase{"GsofWeekOverEphemerisWeek",
                 [](TPacketWriter& W) {
                   // An ephemeris of the coming week, sent late on Saturday.
                   W.Ephemeris(3, 1801);
                   // 604,770,000 ms is Saturday 23:59:30. With the ephemeris's week 1801 the date
                   // would come out as 2014-07-19, a week late; the GSOF week 1800 gives
                   // 2014-07-12. A single epoch has neither a span nor an interval in the text.
                   W.Epoch(WeekMs - 30000);
                   W.GsofTime(16, WeekMs - 29000, 1800);
                 },
                 "Trimble stream: 1 GPS observation epoch (RT17), 2014-07-12 23:59:30 GPS; 1 "
                 "ephemeris; 1 GSOF message; no damage",
                 true},
        MadeCase{"WeekRollover",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   // The time of week falls from 604,785,000 to 0. Taken across the week's end
                   // that step is 604,800,000 - 604,785,000 = 15,000 ms, so the interval stays 15
                   // s and the last epochs fall in week 1801. The zero is written as std::int64_t
                   // because the elements of the braced list must share one type.
                   for (const std::int64_t Ms :
                        {WeekMs - 30000, WeekMs - 15000, std::int64_t{0}, std::int64_t{15000}})
                     W.Epoch(Ms);
                 },
                 "Trimble stream: 4 GPS observation epochs (RT17), 2014-07-12 23:59:30 to "
                 "2014-07-13 00:00:15 GPS, every 15 s; 1 ephemeris; no damage",
                 true},
        MadeCase{"WeekNotInTheStream", [](TPacketWriter& W) { ThreeEpochs(W); },
                 "Trimble stream: 3 GPS observation epochs (RT17), time of week 31,065 s to "
                 "31,095 s, date unknown (week not in the stream), every 15 s; no damage",
                 true},
        MadeCase{"IntervalIsTheCommonestStep",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   // The steps are 500, 500, 500, 3000 and 500 ms. The mean would be 1 s; the
                   // commonest is 0.5 s, which a gap in the log does not disturb.
                   for (const std::int64_t Ms : {0, 500, 1000, 1500, 4500, 5000})
                     W.Epoch(Tow0837 + Ms);
                 },
                 "Trimble stream: 6 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:37:50 GPS, every 0.5 s; 1 ephemeris; no damage",
                 true},
        // Found by fuzz_stream: the span ran backwards.
        MadeCase{"EpochGoingBack",
                 [](TPacketWriter& W) {
                   W.Ephemeris(3, 1800);
                   // The span is given from the earliest to the latest epoch, not from the first
                   // to the last read. The one step is negative, so no interval is named, and a
                   // step back in time does not count as damage.
                   W.Epoch(Tow0837 + 15000);
                   W.Epoch(Tow0837);
                 },
                 "Trimble stream: 2 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                 "08:38:00 GPS; 1 ephemeris; no damage",
                 true},
        MadeCase{"Empty", [](TPacketWriter&) {}, "no Trimble packets (the stream is empty)", false},
        MadeCase{"RandomBytes", [](TPacketWriter& W) { W.Add(makeRandomBytes(100000, 7)); },
                 "no Trimble packets", false}),
    [](const ::testing::TestParamInfo<MadeCase>& Info) { return Info.param.Name; });

TEST(StreamText, ShortForm) {
  TPacketWriter W;
  W.Ephemeris(3, 1800);
  // 132 epochs have 131 steps between them: 131 * 15 s = 1965 s, which is 32 min 45 s.
  for (int I = 0; I < 132; ++I)
    W.Epoch(Tow0837 + I * 15000);
  EXPECT_EQ(StreamShortText(CheckInBlocks(W.Stream, 4096)), "whole: 132 epochs, 32 min 45 s, RT17");
  // One stray byte after the last packet is enough to turn the stream from whole to damaged; the
  // epochs and the time span stay as they were.
  W.Add({0x00});
  TStreamSummary S = CheckInBlocks(W.Stream, 4096);
  EXPECT_EQ(StreamShortText(S, {"~", "?"}), "damaged: 132 epochs, 32 min 45 s, RT17");
  // Without a whole packet the stream holds no Trimble data, whatever else it holds.
  EXPECT_EQ(StreamShortText(CheckInBlocks({}, 4096)), "absent: empty stream");
  EXPECT_EQ(StreamShortText(CheckInBlocks(makeRandomBytes(100000, 7), 4096)),
            "absent: no Trimble data");
  // The texts are made from the summary's fields alone, so setting them here gives a count above
  // 999 and a fractional interval without building such a stream. The first separator groups
  // thousands, the second is the decimal mark.
  S.GpsEpochs = 1200;
  S.IntervalMs = 2500;
  // Fake separators, so that a text that only happens to match the C locale cannot pass.
  EXPECT_NE(StreamSummaryText(S, {"~", "?"}).find("1~200 GPS observation epochs"),
            std::string::npos);
  EXPECT_NE(StreamSummaryText(S, {"~", "?"}).find("every 2?5 s"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The real stream: the check against convbin.

const std::string RealStream = TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin";

// Puts 512 filler bytes before the stream, in place of a log's header. The same 512 is passed to
// CheckStreamFile as the number of bytes to skip; the two must agree, or filler would count as
// bytes outside packets.
Bytes HcnOf(const Bytes& Stream) {
  Bytes Hcn(512, 'H');
  Hcn.insert(Hcn.end(), Stream.begin(), Stream.end());
  return Hcn;
}

// The epochs of a RINEX 3 observation file, as "2014-07-06 08:37:45" (whole seconds).
std::vector<std::string> RinexEpochs(const std::string& Path) {
  // Stays empty if the file cannot be opened or has no such lines. RINEX 2 epoch lines do not
  // start with '>', so a version 2 file gives nothing here.
  std::vector<std::string> Epochs;
  std::ifstream In(Path);
  for (std::string Line; std::getline(In, Line);) {
    int Y, Mo, D, H, Mi;
    double S;
    if (Line.starts_with("> ") &&
        std::sscanf(Line.c_str(), "> %d %d %d %d %d %lf", &Y, &Mo, &D, &H, &Mi, &S) == 6) {
      // Adding 0.5 before the cast rounds the seconds, so 44.9999999 reads as 45 and not 44, and
      // the result can be compared as text with GpsTimeText.
      char Text[32];
      std::snprintf(Text, sizeof Text, "%04d-%02d-%02d %02d:%02d:%02d", Y, Mo, D, H, Mi,
                    static_cast<int>(S + 0.5));
      Epochs.emplace_back(Text);
    }
  }
  return Epochs;
}

// The epochs convbin reads from Stream, run on it directly.
std::vector<std::string> ConvbinEpochs(const TempDir& Dir, const Bytes& Stream) {
  // convbin gets the bare stream without the 512 bytes in front, so its reading does not depend on
  // the converter or on the skipping of the header.
  const std::string In = Dir.file("direct.rt17");
  writeFile(In, Stream);
  std::error_code Err;
  const int Status = RunProgram(
      FindProgram("convbin"),
      {"convbin", "-r", "rt17", "-o", Dir.file("direct.obs"), "-n", Dir.file("direct.nav"), In},
      Err);
  // A non-fatal check, because the ASSERT macros need a function that returns void. If convbin
  // fails, the callers go on with whatever epochs the file holds.
  EXPECT_EQ(Status, 0) << Err.message();
  return RinexEpochs(Dir.file("direct.obs"));
}

// convbin is needed to compare with; ./test.sh installs it (cmake/deps.sh).
#define SKIP_WITHOUT_CONVBIN()                                                                     \
  if (FindProgram("convbin").empty())                                                              \
  GTEST_SKIP() << "convbin not installed (Debian package rtklib); the comparison with it is "      \
                  "skipped"

TEST(RealStream, EpochsAsConvbinReadsThem) {
  // Has to stand in the test body itself: GTEST_SKIP returns from the function it is in, so inside
  // a helper it would end the helper and let the test run on.
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  const Bytes Stream = readFile(RealStream);
  writeFile(Dir.file("rover.hcn"), HcnOf(Stream));
  TStreamSummary S;
  std::string Error;
  ASSERT_TRUE(CheckStreamFile(Dir.file("rover.hcn"), 512, S, Error)) << Error;
  const std::vector<std::string> Epochs = ConvbinEpochs(Dir, Stream);
  // front() and back() on an empty vector are undefined, so the test must stop here if convbin
  // gave no epochs.
  ASSERT_FALSE(Epochs.empty());
  EXPECT_EQ(S.GpsEpochs, static_cast<std::int64_t>(Epochs.size()));
  EXPECT_EQ(GpsTimeText(S.First), Epochs.front());
  EXPECT_EQ(GpsTimeText(S.Last), Epochs.back());
  EXPECT_TRUE(S.IsWhole());
}

// ---------------------------------------------------------------------------------------------
// Standard RINEX names, from the marker and the stream's first epoch.

// The real stream's summary: 132 epochs every 15 s from 2014-07-06 08:37:45 GPS.
TStreamSummary RealSummary() {
  TStreamSummary S;
  std::string Error;
  const TempDir Dir;
  // The bare stream, so the check below skips 0 bytes.
  writeFile(Dir.file("s.cap"), readFile(RealStream));
  EXPECT_TRUE(CheckStreamFile(Dir.file("s.cap"), 0, S, Error)) << Error;
  return S;
}

// One row for RinexStandardNames. An Interval of 0 means that none was asked for, and the name
// then shows the stream's own. Two empty names mean that no standard name can be made, as with an
// unknown week or no epochs.
struct NamesCase {
  std::string Name;
  std::function<void(TStreamSummary&)> Change; // applied to the real stream's summary
  std::string Marker;
  std::string Version;
  double Interval;
  std::string Observation, Navigation;
};

void PrintTo(const NamesCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class StandardNames : public ::testing::TestWithParam<NamesCase> {};

// Each row starts from the real stream's summary and alters just the fields it is about, so the
// other fields keep plausible values.
TEST_P(StandardNames, FromMarkerAndFirstEpoch) {
  const NamesCase& C = GetParam();
  TStreamSummary S = RealSummary();
  ASSERT_EQ(S.GpsEpochs, 132);
  // Rows given as {} hold an empty std::function, and calling that would throw.
  if (C.Change)
    C.Change(S);
  const TRinexNames Names = RinexStandardNames(S, C.Marker, C.Version, C.Interval);
  EXPECT_EQ(Names.Observation, C.Observation);
  EXPECT_EQ(Names.Navigation, C.Navigation);
}

// Day 187 of 2014 is 6 July (181 days to the end of June, plus 6). The 33M is the span with one
// interval added, 32 min 45 s + 15 s. 15S is the interval.
const std::string Long3 = "BASE00XXX_R_20141870837_33M_15S_";

// The version 2 names are a four-character marker in lower case, the day of the year, a 0 and the
// two-digit year. An asked interval longer than the stream's 15 s shows in the name, 60 as 01M; a
// shorter one, 5, leaves it at 15S, since a file cannot hold epochs the stream lacks.
INSTANTIATE_TEST_SUITE_P(
    Rinex, StandardNames,
    ::testing::Values(
        NamesCase{"Version2", {}, "BASE", "2.11", 0, "base1870.14o", "base1870.14n"},
        NamesCase{"Version3", {}, "BASE", "3.04", 0, Long3 + "GO.rnx", Long3 + "GN.rnx"},
        NamesCase{"LongMarkerCut", {}, "base_station_7", "2.11", 0, "base1870.14o", "base1870.14n"},
        NamesCase{"ShortMarkerPadded", {}, "ab", "2.11", 0, "ab001870.14o", "ab001870.14n"},
        NamesCase{"OddCharactersBecomeZero",
                  {},
                  "a-b.",
                  "3.04",
                  0,
                  "A0B000XXX_R_20141870837_33M_15S_GO.rnx",
                  "A0B000XXX_R_20141870837_33M_15S_GN.rnx"},
        NamesCase{"IntervalAskedLonger",
                  {},
                  "BASE",
                  "3.04",
                  60,
                  "BASE00XXX_R_20141870837_33M_01M_GO.rnx",
                  "BASE00XXX_R_20141870837_33M_01M_GN.rnx"},
        NamesCase{
            "IntervalAskedShorter", {}, "BASE", "3.04", 5, Long3 + "GO.rnx", Long3 + "GN.rnx"},
        // Week 1799 day 0 (Sunday 2014-07-06) at 23:59:59 and a whole day of 1 Hz data.
        NamesCase{"DayAtOneHertz",
                  [](TStreamSummary& S) {
                    // 86,399,000 ms into the week is Sunday 23:59:59, hence 2359 in the name. The
                    // span of 86,399 s and one interval of 1 s make 86,400 s, exactly 01D.
                    S.First.Ms = 86399000;
                    S.IntervalMs = 1000;
                    S.SpanMs = 86399000;
                  },
                  "BASE", "3.04", 0, "BASE00XXX_R_20141872359_01D_01S_GO.rnx",
                  "BASE00XXX_R_20141872359_01D_01S_GN.rnx"},
        // The last day of 2016, a leap year: day 366.
        NamesCase{"LeapYearLastDay",
                  [](TStreamSummary& S) {
                    S.First.Week = 1929; // starts Sunday 2016-12-25
                    // Six days and one hour after Sunday 25 December: Saturday 31 December, 01:00.
                    S.First.Ms = 6LL * 86400000 + 3600000;
                  },
                  "BASE", "2.11", 0, "base3660.16o", "base3660.16n"},
        NamesCase{"TenHertzOneEpoch",
                  [](TStreamSummary& S) {
                    // 100 ms is ten epochs a second, written 10Z. A span of 0 with one interval
                    // added is still a tenth of a second, which the name rounds up to its smallest
                    // step, 01M.
                    S.IntervalMs = 100;
                    S.SpanMs = 0;
                  },
                  "BASE", "3.04", 0, "BASE00XXX_R_20141870837_01M_10Z_GO.rnx",
                  "BASE00XXX_R_20141870837_01M_10Z_GN.rnx"},
        NamesCase{"WeekUnknown", [](TStreamSummary& S) { S.First.Week = -1; }, "BASE", "3.04", 0,
                  "", ""},
        NamesCase{"NoEpochs", [](TStreamSummary& S) { S.GpsEpochs = 0; }, "BASE", "2.11", 0, "",
                  ""}),
    RowName<NamesCase>);

// The names of the epochs convbin keeps with an interval and a time window: it keeps an epoch
// whose time of week is a whole number of intervals, from the window's start to its end.
struct SelectionCase {
  std::string Name;
  double Interval;
  std::string From, To;
  std::string Observation; // the 3.04 name without its "_GO.rnx"; empty for none
};

void PrintTo(const SelectionCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class SelectedNames : public ::testing::TestWithParam<SelectionCase> {};

// Goes through RinexNamesFor, which works out the first and last epochs kept before it makes the
// name. That is why an interval of 60 gives a start of 0838 here, where RinexStandardNames alone
// leaves it at 0837.
TEST_P(SelectedNames, NameTheEpochsKept) {
  const SelectionCase& C = GetParam();
  TRinexOptions Options;
  Options.Naming = TRinexNaming::Standard;
  Options.IntervalSeconds = C.Interval;
  Options.From = C.From;
  Options.To = C.To;
  const TRinexNames Names = RinexNamesFor("/d/base.cap", "BASE", RealSummary(), Options);
  // The names come back with the capture's directory in front. When no epoch is kept the whole
  // path is empty, not just the file name.
  EXPECT_EQ(Names.Observation, C.Observation.empty() ? "" : "/d/" + C.Observation + "_GO.rnx");
}

// The first epoch is 31,065 s into the week. 31,065 / 30 is not whole and 31,080 / 30 = 1036 is,
// so a half-minute interval starts at 08:38:00. An hourly one keeps just 32,400 s, 09:00:00, and a
// window that ends at 08:59:59 leaves it nothing. Lengths round up: 09:00:00 to 09:10:30 and 15 s
// more is 10 min 45 s, so 11M.
INSTANTIATE_TEST_SUITE_P(
    Rinex, SelectedNames,
    ::testing::Values(
        // 132 epochs every 15 s from 08:37:45 to 09:10:30.
        SelectionCase{"Whole", 0, "", "", "BASE00XXX_R_20141870837_33M_15S"},
        SelectionCase{"HalfMinuteFromTheFirstWholeOne", 30, "", "",
                      "BASE00XXX_R_20141870838_33M_30S"},
        SelectionCase{"MinuteFromTheFirstWholeOne", 60, "", "", "BASE00XXX_R_20141870838_33M_01M"},
        SelectionCase{"FromNine", 0, "2014/07/06 09:00:00", "", "BASE00XXX_R_20141870900_11M_15S"},
        SelectionCase{"FromBetweenEpochs", 0, "2014/07/06 08:59:50", "",
                      "BASE00XXX_R_20141870900_11M_15S"},
        SelectionCase{"ToTwenty", 0, "", "2014/07/06 08:40:00", "BASE00XXX_R_20141870837_03M_15S"},
        SelectionCase{"WindowAndInterval", 60, "2014/07/06 08:50:00", "2014/07/06 09:00:00",
                      "BASE00XXX_R_20141870850_11M_01M"},
        SelectionCase{"WindowBeforeTheStream", 0, "2014/07/05 00:00:00", "2014/07/05 23:00:00", ""},
        SelectionCase{"WindowAfterTheStream", 0, "2014/07/07 00:00:00", "", ""},
        SelectionCase{"HourKeepsOne", 3600, "", "", "BASE00XXX_R_20141870900_01H_01H"},
        SelectionCase{"NoEpochOnTheInterval", 3600, "", "2014/07/06 08:59:59", ""}),
    RowName<SelectionCase>);

// ---------------------------------------------------------------------------------------------
// tovrast-convert --check: exit status and words.

struct CheckCase {
  std::string Name;
  // Turns the real stream into the row's stream, or ignores it and makes one. The 512 header bytes
  // are added afterwards, so offsets used here count from the start of the stream.
  std::function<Bytes(const Bytes& Real)> Stream;
  std::string Words;
  int Exit;
};

void PrintTo(const CheckCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CliCheck, WordsAndExit) {
  TempDir Dir;
  writeFile(Dir.file("ROVER1.hcn"), HcnOf(GetParam().Stream(readFile(RealStream))));
  // The child runs inside the temporary directory, so the relative name given is also the name
  // expected at the start of the output line.
  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--check", "ROVER1.hcn"}, {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, GetParam().Exit) << R.Err;
  EXPECT_EQ(R.Out, "ROVER1.hcn: " + GetParam().Words + "\n");
  EXPECT_EQ(R.Err, "");
  // The check must leave nothing behind: the log is still the one file in the directory.
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"ROVER1.hcn"});
}

INSTANTIATE_TEST_SUITE_P(
    Check, CliCheck,
    ::testing::Values(
        CheckCase{"RealStream", [](const Bytes& Real) { return Real; },
                  "Trimble stream: 132 GPS observation epochs (RT17), 2014-07-06 08:37:45 to "
                  "09:10:30 GPS, every 15 s; 12 ephemerides; no damage",
                  0},
        CheckCase{"OneDataByteFlipped",
                  [](const Bytes& Real) {
                    Bytes B = Real;
                    // XOR with 0xFF turns a value v into 255 - v, a change by an odd amount, so
                    // the checksum modulo 256 cannot come out right by chance. The packet is
                    // dropped as damaged, and the record it was a page of is left broken: 131
                    // epochs, starting one step later at 08:38:00.
                    B[30] ^= 0xFF; // inside the first packet's data
                    return B;
                  },
                  "Trimble stream: 131 GPS observation epochs (RT17), 2014-07-06 08:38:00 to "
                  "09:10:30 GPS, every 15 s; 12 ephemerides; 1 damaged packet, 1 broken record",
                  1},
        CheckCase{"RandomBytes", [](const Bytes&) { return makeRandomBytes(200000, 3); },
                  "no Trimble packets", 1},
        CheckCase{"FiveGnssRecords",
                  [](const Bytes&) {
                    TPacketWriter W;
                    // The same records as in the table of made streams, but with no ephemeris. A
                    // stream without any epoch time or week can still be whole, so the exit status
                    // is 0.
                    for (int I = 0; I < 5; ++I)
                      W.Raw(6, Bytes(300, static_cast<unsigned char>(I)));
                    return W.Stream;
                  },
                  "Trimble stream: 5 GNSS observation epochs (RT27); no damage", 0}),
    [](const ::testing::TestParamInfo<CheckCase>& Info) { return Info.param.Name; });

TEST(CliCheckRun, FolderRecursiveAndAnyDamageFails) {
  TempDir Dir;
  const Bytes Real = readFile(RealStream);
  fs::create_directories(Dir.path() / "d" / "sub");
  writeFile(Dir.file("d/a.hcn"), HcnOf(Real));
  // Without its last 3 bytes the final packet never ends, so the 181 bytes left of it fall outside
  // packets, and the record whose earlier pages had arrived is broken.
  writeFile(Dir.file("d/sub/b.hcn"), HcnOf(Bytes(Real.begin(), Real.end() - 3)));
  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--check", "-r", "d"}, {}, U8Text(Dir.path()));
  // One damaged file among sound ones sets the exit status, but both files still get their line.
  EXPECT_EQ(R.Exit, 1);
  const std::vector<std::string> Out = Lines(R.Out);
  // Stops before Out[0] and Out[1] are read if there are fewer lines.
  ASSERT_EQ(Out.size(), 2U) << R.Out;
  EXPECT_TRUE(Out[0].starts_with("d/a.hcn: Trimble stream: 132 ")) << Out[0];
  EXPECT_TRUE(Out[1].ends_with("; 1 broken record, 181 bytes outside packets")) << Out[1];
}

// ---------------------------------------------------------------------------------------------
// tovrast-convert --rinex.

struct RinexCase {
  std::string Name;
  std::vector<std::string> Options;
  std::string VersionLine; // the start of the observation file's first line
};

void PrintTo(const RinexCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliRinex : public ::testing::TestWithParam<RinexCase> {};

// Runs the converter on a folder and checks the capture byte for byte, the names of the files
// beside it, and the header. No marker is given, so the file name without its extension has to
// appear as MARKER NAME.
TEST_P(CliRinex, CaptureAndRinexAsConvbinWritesThem) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  const Bytes Real = readFile(RealStream);
  fs::create_directories(Dir.path() / "day");
  writeFile(Dir.file("day/ROVER1.hcn"), HcnOf(Real));
  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE, "--rinex"};
  Argv.insert(Argv.end(), GetParam().Options.begin(), GetParam().Options.end());
  Argv.emplace_back("day");
  const TRunResult R = RunChild(Argv, {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 0) << R.Err;
  // The capture is the log without its 512 leading bytes, nothing else changed.
  EXPECT_EQ(readFile(Dir.file("day/ROVER1.cap")), Real);
  EXPECT_EQ(Listing(Dir.path() / "day"),
            (std::set<std::string>{"ROVER1.hcn", "ROVER1.cap", "ROVER1.obs", "ROVER1.nav"}));
  const std::string Obs = ReadText(Dir.file("day/ROVER1.obs"));
  EXPECT_TRUE(Obs.starts_with(GetParam().VersionLine)) << Obs.substr(0, 80);
  // The name padded to 60 columns, 6 + 54, so that the label starts in column 61.
  EXPECT_NE(Obs.find("ROVER1" + std::string(54, ' ') + "MARKER NAME"), std::string::npos);
  // The epoch lines of RINEX 3 ('>'); convbin's own run writes RINEX 3 to compare with.
  if (GetParam().VersionLine.find("3.04") != std::string::npos) {
    // RinexEpochs finds nothing in a version 2 file, so the comparison is made for version 3
    // alone.
    EXPECT_EQ(RinexEpochs(Dir.file("day/ROVER1.obs")), ConvbinEpochs(Dir, Real));
  }
  EXPECT_EQ(Lines(R.Err).back(), "1 file: 1 converted, 0 failed; RINEX: 1 written, 0 not written");
}

INSTANTIATE_TEST_SUITE_P(
    Rinex, CliRinex,
    ::testing::Values(
        RinexCase{"Version3", {}, "     3.04           OBSERVATION DATA"},
        RinexCase{"Version2", {"--rinex-version", "2.11"}, "     2.11           OBSERVATION DATA"}),
    [](const ::testing::TestParamInfo<RinexCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// tovrast-convert --rinex with every header value: each in its header columns, the observation
// types with Doppler and signal strength, the epochs as convbin writes them when run directly
// with the same options.

// The epochs convbin writes from Stream when run directly with Options.
std::vector<std::string> ConvbinEpochsWith(const TempDir& Dir, const Bytes& Stream,
                                           const std::vector<std::string>& Options) {
  // These file names differ from those of ConvbinEpochs, so both can run in one directory. The
  // full header test reads direct-with.obs again after this call, so the name must match there.
  const std::string In = Dir.file("direct-with.rt17");
  writeFile(In, Stream);
  std::vector<std::string> Args{"convbin", "-r", "rt17"};
  Args.insert(Args.end(), Options.begin(), Options.end());
  Args.insert(Args.end(),
              {"-o", Dir.file("direct-with.obs"), "-n", Dir.file("direct-with.nav"), In});
  std::error_code Err;
  EXPECT_EQ(RunProgram(FindProgram("convbin"), Args, Err), 0) << Err.message();
  return RinexEpochs(Dir.file("direct-with.obs"));
}

// The header lines of the RINEX file Path by their label (columns 61-80, trimmed), each line
// whole; every line is checked to be printable ASCII of at most 80 columns.
std::map<std::string, std::string> HeaderByLabel(const std::string& Path) {
  std::map<std::string, std::string> Found;
  std::ifstream In(Path);
  for (std::string Line; std::getline(In, Line);) {
    EXPECT_LE(Line.size(), 80U) << Line;
    for (const char C : Line)
      EXPECT_TRUE(C >= 0x20 && C < 0x7F) << Line;
    // A line this short has no label. Skipping it also keeps substr from throwing on a line of
    // fewer than 60 characters.
    if (Line.size() <= 60)
      continue;
    std::string Label = Line.substr(60);
    // For a label of nothing but spaces find_last_not_of gives npos, and npos + 1 is 0, so the
    // label becomes empty.
    Label.erase(Label.find_last_not_of(' ') + 1);
    // emplace keeps the first line where a label occurs more than once, such as a list of
    // observation types that runs over several lines.
    Found.emplace(Label, Line);
    // Ends before the epochs, whose lines would not pass for header lines. If the file has no such
    // line the loop runs to the end, and the caller sees that the label is missing from the map.
    if (Label == "END OF HEADER")
      break;
  }
  return Found;
}

// Columns From to To (1-based, inclusive) of Line.
std::string Columns(const std::string& Line, std::size_t From, std::size_t To) {
  // Columns 21 to 40 become substr(20, 20). A line that ends before From gives an empty string
  // instead of an exception, and one that ends before To gives what there is.
  return Line.size() < From ? std::string() : Line.substr(From - 1, To - From + 1);
}

std::string Padded(const std::string& Text, std::size_t Width) {
  // Text must not be longer than Width: the unsigned difference would wrap to a huge count and the
  // string constructor would throw.
  return Text + std::string(Width - Text.size(), ' ');
}

// The two option lists must select the same epochs, each in its own program's spelling, since the
// test compares the resulting files.
struct FullHeaderCase {
  std::string Name;
  std::vector<std::string> Selection;        // the converter's interval and window options
  std::vector<std::string> ConvbinSelection; // the same for convbin run directly
};

void PrintTo(const FullHeaderCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliRinexFullHeader : public ::testing::TestWithParam<FullHeaderCase> {};

// Gives every header option a value of its own, so a value written to the wrong field shows. The
// header is checked twice: against fixed columns, and against the header convbin writes when given
// the values directly.
TEST_P(CliRinexFullHeader, EachValueInItsColumns) {
  SKIP_WITHOUT_CONVBIN();
  const FullHeaderCase& C = GetParam();
  TempDir Dir;
  const Bytes Real = readFile(RealStream);
  writeFile(Dir.file("log7.hcn"), HcnOf(Real));
  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE, "--rinex",
                                "--marker",          "BASE 1",
                                "--marker-number",   "12345M001",
                                "--observer",        "J. Doe",
                                "--agency",          "Survey and Mapping Co",
                                "--receiver",        "3342K/CHC I80/1.2.3",
                                "--antenna",         "TRM57971.00 NONE",
                                "--antenna-number",  "A77",
                                "--antenna-delta",   "1.523,0.01,-0.02"};
  Argv.insert(Argv.end(), C.Selection.begin(), C.Selection.end());
  Argv.emplace_back("log7.hcn");
  const TRunResult R = RunChild(Argv, {}, U8Text(Dir.path()));
  ASSERT_EQ(R.Exit, 0) << R.Err;
  const std::map<std::string, std::string> H = HeaderByLabel(Dir.file("log7.obs"));
  // Shows that the file was there and its header complete. The at() calls below throw if a label
  // is missing, which also fails the test.
  ASSERT_EQ(H.count("END OF HEADER"), 1U);
  EXPECT_EQ(Columns(H.at("MARKER NAME"), 1, 60), Padded("BASE 1", 60));
  EXPECT_EQ(Columns(H.at("MARKER NUMBER"), 1, 20), Padded("12345M001", 20));
  EXPECT_EQ(Columns(H.at("OBSERVER / AGENCY"), 1, 20), Padded("J. Doe", 20));
  EXPECT_EQ(Columns(H.at("OBSERVER / AGENCY"), 21, 60), Padded("Survey and Mapping Co", 40));
  // One option carries three values, divided by slashes, which land in three fields of 20 columns.
  EXPECT_EQ(Columns(H.at("REC # / TYPE / VERS"), 1, 20), Padded("3342K", 20));
  EXPECT_EQ(Columns(H.at("REC # / TYPE / VERS"), 21, 40), Padded("CHC I80", 20));
  EXPECT_EQ(Columns(H.at("REC # / TYPE / VERS"), 41, 60), Padded("1.2.3", 20));
  EXPECT_EQ(Columns(H.at("ANT # / TYPE"), 1, 20), Padded("A77", 20));
  // The antenna type is padded to 16 columns and the radome follows in the last 4: 11 characters,
  // 5 spaces, NONE.
  EXPECT_EQ(Columns(H.at("ANT # / TYPE"), 21, 40), "TRM57971.00     NONE");
  // The offsets are right-aligned in 14 columns with 4 decimals, so 1.523 becomes 8 spaces and
  // 1.5230.
  EXPECT_EQ(Columns(H.at("ANTENNA: DELTA H/E/N"), 1, 14), "        1.5230");
  EXPECT_EQ(Columns(H.at("ANTENNA: DELTA H/E/N"), 15, 28), "        0.0100");
  EXPECT_EQ(Columns(H.at("ANTENNA: DELTA H/E/N"), 29, 42), "       -0.0200");
  const std::string Types = H.at("SYS / # / OBS TYPES");
  EXPECT_NE(Types.find(" D1C"), std::string::npos) << Types;
  EXPECT_NE(Types.find(" S1C"), std::string::npos) << Types;
  // The same values in convbin's own form: joined with slashes, the antenna type already padded to
  // 16 columns. -od and -os ask for the Doppler and signal strength types that were looked for
  // above as D1C and S1C.
  std::vector<std::string> Direct{"-od", "-os",
                                  "-hm", "BASE 1",
                                  "-hn", "12345M001",
                                  "-ho", "J. Doe/Survey and Mapping Co",
                                  "-hr", "3342K/CHC I80/1.2.3",
                                  "-ha", "A77/TRM57971.00     NONE",
                                  "-hd", "1.523/0.01/-0.02"};
  Direct.insert(Direct.end(), C.ConvbinSelection.begin(), C.ConvbinSelection.end());
  const std::vector<std::string> Epochs = ConvbinEpochsWith(Dir, Real, Direct);
  // Two empty lists would compare equal, so the comparison below means something only once there
  // are epochs.
  ASSERT_FALSE(Epochs.empty());
  EXPECT_EQ(RinexEpochs(Dir.file("log7.obs")), Epochs);
  // The direct run's header holds the same values, line for line.
  const std::map<std::string, std::string> D = HeaderByLabel(Dir.file("direct-with.obs"));
  for (const char* Label :
       {"MARKER NAME", "MARKER NUMBER", "OBSERVER / AGENCY", "REC # / TYPE / VERS", "ANT # / TYPE",
        "ANTENNA: DELTA H/E/N", "SYS / # / OBS TYPES"})
    EXPECT_EQ(H.at(Label), D.at(Label)) << Label;
}

INSTANTIATE_TEST_SUITE_P(
    Rinex, CliRinexFullHeader,
    ::testing::Values(FullHeaderCase{"EveryEpoch", {}, {}},
                      // convbin needs -tr for a time window on this stream; the converter gives it
                      // the first epoch.
                      FullHeaderCase{"IntervalAndWindow",
                                     {"--rinex-interval", "60", "--rinex-from",
                                      "2014/07/06 08:40:00", "--rinex-to", "2014/07/06 09:00:00"},
                                     {"-ti", "60", "-tr", "2014/07/06", "08:37:45", "-ts",
                                      "2014/07/06", "08:40:00", "-te", "2014/07/06", "09:00:00"}}),
    RowName<FullHeaderCase>);

// The receiver sent its ephemerides as the log began: a window from 08:50 holds none, so convbin
// writes observations alone, and the standard name gives the window's first epoch and span.
TEST(CliRinexRun, WindowWithoutEphemeridesWritesObservationsAlone) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), HcnOf(readFile(RealStream)));
  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--rinex", "--rinex-names", "standard", "--rinex-from",
                "2014/07/06 08:50:00", "--rinex-to", "2014/07/06 09:00:00", "base.hcn"},
               {}, U8Text(Dir.path()));
  ASSERT_EQ(R.Exit, 0) << R.Err;
  const std::string Obs = "BASE00XXX_R_20141870850_11M_15S_GO.rnx";
  EXPECT_NE(R.Err.find("'" + Obs + "' (no navigation file: the time window holds no ephemeris)"),
            std::string::npos)
      << R.Err;
  // No .rnx file for navigation may appear, not even an empty one, and the message on stderr has
  // to say why.
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap", Obs}));
  const std::vector<std::string> Epochs = RinexEpochs(Dir.file(Obs));
  // Both ends of the window are kept: 600 s / 15 s = 40 steps, so 41 epochs. With one interval
  // added the length is 10 min 15 s, which the name rounds up to 11M.
  ASSERT_EQ(Epochs.size(), 41U);
  EXPECT_EQ(Epochs.front(), "2014-07-06 08:50:00");
  EXPECT_EQ(Epochs.back(), "2014-07-06 09:00:00");
}

TEST(CliRinexRun, WindowWithoutEpochsWritesNothing) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  writeFile(Dir.file("base.hcn"), HcnOf(readFile(RealStream)));
  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--rinex", "--rinex-from", "2015/01/01 00:00:00", "base.hcn"},
               {}, U8Text(Dir.path()));
  // The exit status reports the missing RINEX although the capture itself was written and stays.
  EXPECT_EQ(R.Exit, 1);
  EXPECT_NE(R.Err.find("No RINEX from 'base.cap': none of the stream's 132 epochs is in the "
                       "interval or time window asked for"),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

// ---------------------------------------------------------------------------------------------
// --rinex-names standard: the files named after the marker and the first epoch, beside the
// capture; a second log whose files would get the same names is refused.

struct StandardCase {
  std::string Name;
  // Empty, or --rinex-version followed by its value; the second run takes the value from index 1.
  std::vector<std::string> Options;
  std::string Observation, Navigation;
};

void PrintTo(const StandardCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class CliRinexStandard : public ::testing::TestWithParam<StandardCase> {};

// Two logs in one run, BASE and BASE2. The marker is cut to four characters, so both lead to the
// same standard names. The first given keeps them, and the second must be refused, not written
// over the first.
TEST_P(CliRinexStandard, NamedBesideTheCapture) {
  SKIP_WITHOUT_CONVBIN();
  const StandardCase& C = GetParam();
  TempDir Dir;
  fs::create_directories(Dir.path() / "day");
  writeFile(Dir.file("day/BASE.hcn"), HcnOf(readFile(RealStream)));
  writeFile(Dir.file("day/BASE2.hcn"), HcnOf(readFile(RealStream)));
  std::vector<std::string> Argv{TOVRAST_CONVERT_EXE, "--rinex", "--rinex-names", "standard"};
  Argv.insert(Argv.end(), C.Options.begin(), C.Options.end());
  Argv.insert(Argv.end(), {"day/BASE.hcn", "day/BASE2.hcn"});
  const TRunResult R = RunChild(Argv, {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 1) << R.Err;
  // Both captures are there, but one pair of RINEX files. This listing would look the same if the
  // second log had overwritten the first, so the messages are checked as well.
  EXPECT_EQ(Listing(Dir.path() / "day"),
            (std::set<std::string>{"BASE.hcn", "BASE2.hcn", "BASE.cap", "BASE2.cap", C.Observation,
                                   C.Navigation}));
  EXPECT_NE(R.Err.find("'day/" + C.Observation + "', 'day/" + C.Navigation + "'"),
            std::string::npos)
      << R.Err;
  EXPECT_NE(R.Err.find("No RINEX from 'day/BASE2.cap': 'day/" + C.Observation +
                       "' was written from 'day/BASE.hcn' in this run"),
            std::string::npos)
      << R.Err;
  // Both logs count as converted, since their captures were written; the refusal shows in the
  // RINEX counts and in the exit status.
  EXPECT_EQ(Lines(R.Err).back(), "2 files: 2 converted, 0 failed; RINEX: 1 written, 1 not written");

  // -u keeps them: the same names are looked for.
  const TRunResult Again =
      RunChild({TOVRAST_CONVERT_EXE, "-u", "--rinex", "--rinex-names", "standard",
                C.Options.empty() ? "--rinex-version=3.04" : "--rinex-version=" + C.Options[1],
                "day/BASE.hcn"},
               {}, U8Text(Dir.path()));
  // The refused log is left out of this run, so there is nothing to report as failed. Both the
  // capture and the RINEX files must be recognised as up to date under the names the first run
  // gave them.
  EXPECT_EQ(Again.Exit, 0) << Again.Err;
  EXPECT_EQ(Lines(Again.Err).back(),
            "1 file: 0 converted, 0 failed, 1 up to date; RINEX: 0 written, 1 up to date, 0 not "
            "written");
}

INSTANTIATE_TEST_SUITE_P(Rinex, CliRinexStandard,
                         ::testing::Values(StandardCase{"Version2",
                                                        {"--rinex-version", "2.11"},
                                                        "base1870.14o",
                                                        "base1870.14n"},
                                           StandardCase{"Version3",
                                                        {},
                                                        "BASE00XXX_R_20141870837_33M_15S_GO.rnx",
                                                        "BASE00XXX_R_20141870837_33M_15S_GN.rnx"}),
                         RowName<StandardCase>);

TEST(CliRinexRun, WithoutConvbinTheCaptureAndOneLine) {
  TempDir Dir;
  // An existing but empty directory as the child's whole PATH hides an installed convbin, so this
  // test gives the same result on any machine and needs no skip.
  fs::create_directories(Dir.path() / "empty-path");
  writeFile(Dir.file("ROVER1.hcn"), HcnOf(readFile(RealStream)));
  const TRunResult R = RunChild({TOVRAST_CONVERT_EXE, "--rinex", "ROVER1.hcn"},
                                {"PATH=" + Dir.file("empty-path")}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(Lines(R.Err).back(), "tovrast-convert: RINEX needs RTKLIB's convbin, which is not "
                                 "installed; install the Debian package rtklib");
  // The capture does not depend on convbin and must be written all the same; the exit status of 1
  // is for the RINEX that was asked for and not made.
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"ROVER1.hcn", "ROVER1.cap", "empty-path"}));
}

TEST(CliRinexRun, GnssRecordsRefusedWithTheWay) {
  SKIP_WITHOUT_CONVBIN();
  TempDir Dir;
  // The made stream holds GNSS records alone, so there are no GPS epochs that convbin could turn
  // into RINEX.
  TPacketWriter W;
  for (int I = 0; I < 5; ++I)
    W.Raw(6, Bytes(300, static_cast<unsigned char>(I)));
  writeFile(Dir.file("base.hcn"), HcnOf(W.Stream));
  const TRunResult R =
      RunChild({TOVRAST_CONVERT_EXE, "--rinex", "base.hcn"}, {}, U8Text(Dir.path()));
  EXPECT_EQ(R.Exit, 1);
  EXPECT_NE(R.Err.find("XCopyFile: ERROR! No RINEX from 'base.cap': its observations are GNSS "
                       "records (RT27), which RTKLIB cannot read; Trimble's \"Convert to RINEX\" "
                       "reads the capture"),
            std::string::npos)
      << R.Err;
  EXPECT_EQ(Lines(R.Err).back(), "1 file: 1 converted, 0 failed; RINEX: 0 written, 1 not written");
  // The capture stays, because the message sends the user to another program that reads it; no
  // .obs or .nav may be left beside it.
  EXPECT_EQ(Listing(Dir.path()), (std::set<std::string>{"base.hcn", "base.cap"}));
}

} // namespace
