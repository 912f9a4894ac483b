// The hand-over message of the window program on Linux: messages read back whole, and every
// kind of bad message refused; paths cut into messages within the limit.

#include "uHandOverMessage.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using testsupport::PrintTo;
using testsupport::RowName;

// A number as the message writes it: 4 bytes, least significant first.
std::string Number(std::size_t N) {
  std::string Bytes;
  // The low byte goes first: 6 becomes 06 00 00 00 and 0x1FF becomes FF 01 00 00. Bits above the
  // 32nd are dropped, so a number must fit in 4 bytes.
  for (int I = 0; I < 4; ++I)
    Bytes += static_cast<char>((N >> (8 * I)) & 0xFF);
  return Bytes;
}

// Joins tag, path count, then length and bytes for each path. It checks nothing, so the rows can
// use it for messages the reader must refuse, such as one with a wrong tag or an empty path.
std::string Framed(const std::vector<std::string>& Paths, const std::string& Tag = "TvHo") {
  std::string Bytes = Tag + Number(Paths.size());
  for (const std::string& Path : Paths)
    Bytes += Number(Path.size()) + Path;
  return Bytes;
}

// Tag, count and one length take 12 bytes and the slash one more, hence the 13: framed alone, this
// path gives exactly HandOverMessageLimit bytes, and one more letter passes the limit.
const std::string Long = "/" + std::string(HandOverMessageLimit - 13, 'a');

struct TReadRow {
  std::string Name;
  std::string Bytes;
  // No value means the message must be refused as a whole, with no paths rescued from its intact
  // part.
  std::optional<std::vector<std::string>> Paths;
};

class HandOverReadTest : public testing::TestWithParam<TReadRow> {};

TEST_P(HandOverReadTest, ReadsOrRefuses) {
  EXPECT_EQ(ReadHandOverMessage(GetParam().Bytes), GetParam().Paths);
}

// OnePath is spelled out byte by byte, so the format is pinned without the helpers above. The s
// suffix keeps the NULs in the literals. The cuts fall 2 bytes into the count (6), 2 bytes into
// the first length (10), and 3 bytes into the second path (25 = 8 + 4 + 6 + 4 + 3).
INSTANTIATE_TEST_SUITE_P(
    Messages, HandOverReadTest,
    testing::Values(
        TReadRow{"OnePath", "TvHo"s + "\1\0\0\0"s + "\x06\0\0\0/a.hcn"s,
                 std::vector<std::string>{"/a.hcn"}},
        TReadRow{"SeveralPaths", Framed({"/logs/a.hcn", "/logs/b c.hcn", "/x"}),
                 std::vector<std::string>{"/logs/a.hcn", "/logs/b c.hcn", "/x"}},
        // Any bytes but NUL: invalid UTF-8, control characters, newlines.
        TReadRow{"AnyBytes", Framed({"/\xff\xfe/\n\t\x01.hcn"}),
                 std::vector<std::string>{"/\xff\xfe/\n\t\x01.hcn"}},
        TReadRow{"AtTheLimit", Framed({Long}), std::vector<std::string>{Long}},
        TReadRow{"PastTheLimit", Framed({Long + "b"}), std::nullopt},
        TReadRow{"Empty", "", std::nullopt}, TReadRow{"TagOnly", "TvHo", std::nullopt},
        TReadRow{"WrongTag", Framed({"/a.hcn"}, "TvHx"), std::nullopt},
        TReadRow{"TagInOtherCase", Framed({"/a.hcn"}, "tvho"), std::nullopt},
        TReadRow{"CutInTheCount", Framed({"/a.hcn"}).substr(0, 6), std::nullopt},
        TReadRow{"CutInALength", Framed({"/a.hcn"}).substr(0, 10), std::nullopt},
        TReadRow{"CutInAPath", Framed({"/a.hcn", "/b.hcn"}).substr(0, 25), std::nullopt},
        TReadRow{"FewerPathsThanCounted", "TvHo"s + Number(3) + Number(2) + "/a" + Number(2) + "/b",
                 std::nullopt},
        TReadRow{"BytesAfterTheLastPath", Framed({"/a.hcn"}) + "x", std::nullopt},
        TReadRow{"NoPath", Framed({}), std::nullopt},
        TReadRow{"CountPastTheBytes", "TvHo"s + "\xff\xff\xff\xff"s + Number(2) + "/a",
                 std::nullopt},
        TReadRow{"LengthPastTheBytes", "TvHo"s + Number(1) + "\xff\xff\xff\x7f/a"s, std::nullopt},
        TReadRow{"NulInsideAPath", Framed({"/a\0b.hcn"s}), std::nullopt},
        TReadRow{"EmptyPath", Framed({"/a.hcn", ""}), std::nullopt},
        TReadRow{"RelativePath", Framed({"a.hcn"}), std::nullopt}),
    RowName<TReadRow>);

struct TWriteRow {
  std::string Name;
  std::vector<std::string> Paths;
  std::size_t Messages;
  // Paths that fit no message: too long, holding a NUL, or not absolute.
  std::vector<std::string> Left;
};

class HandOverWriteTest : public testing::TestWithParam<TWriteRow> {};

// The messages read back give the paths in their order, but those left to the sender.
TEST_P(HandOverWriteTest, MessagesReadBack) {
  const TWriteRow& Row = GetParam();
  std::vector<std::string> Left;
  const std::vector<std::string> Messages = HandOverMessages(Row.Paths, Left);
  EXPECT_EQ(Messages.size(), Row.Messages);
  EXPECT_EQ(Left, Row.Left);
  std::vector<std::string> Read;
  for (const std::string& Message : Messages) {
    EXPECT_LE(Message.size(), HandOverMessageLimit);
    const std::optional<std::vector<std::string>> Paths = ReadHandOverMessage(Message);
    // Ends the test here, since the next line would dereference an empty optional.
    ASSERT_TRUE(Paths);
    Read.insert(Read.end(), Paths->begin(), Paths->end());
  }
  // What must arrive: the row's paths in order, without those equal to a path in Left.
  std::vector<std::string> Sent;
  for (const std::string& Path : Row.Paths)
    if (std::find(Row.Left.begin(), Row.Left.end(), Path) == Row.Left.end())
      Sent.push_back(Path);
  EXPECT_EQ(Read, Sent);
}

// Two of these exceed the limit even before framing, so they cannot share a message.
const std::string Half = "/" + std::string(HandOverMessageLimit / 2, 'h');

// No paths give no message, as the reader refuses a count of zero. In TooLongLeft the count of 1
// shows that the path left out does not split its neighbours into two messages.
INSTANTIATE_TEST_SUITE_P(
    Paths, HandOverWriteTest,
    testing::Values(TWriteRow{"None", {}, 0, {}}, TWriteRow{"One", {"/a.hcn"}, 1, {}},
                    TWriteRow{"AtTheLimit", {Long}, 1, {}},
                    TWriteRow{"TwoHalvesInTwo", {Half, Half + "2"}, 2, {}},
                    TWriteRow{"ManySmallAfterAHalf", {Half, "/a", "/b", Half + "2", "/c"}, 2, {}},
                    TWriteRow{"TooLongLeft", {"/a", Long + "b", "/c"}, 1, {Long + "b"}},
                    TWriteRow{"NulLeft", {"/a\0b"s, "/c"}, 1, {"/a\0b"s}},
                    TWriteRow{"RelativeLeft", {"a", "/c"}, 1, {"a"}}),
    RowName<TWriteRow>);

} // namespace
