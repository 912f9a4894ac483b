// The one UTF-8 / UTF-16 coder: round trips, what each caller's choice does with text that is
// not valid, and the three-byte forms that carry a Windows name's lone surrogates. No system
// call, so these rows run on every platform the program is built for.

#include "TestSupport.h"
#include "uUnicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// UTF-8 to UTF-16 and back: Units is what Utf8ToUtf16 gives (or nothing when it refuses),
// Back what Utf16ToUtf8 makes of those units again.
struct Utf8Row {
  const char* name;
  std::string utf8;
  bool surrogates; // the three-byte forms of surrogates are taken
  bool valid;
  std::u16string units;
};

class Utf8ToUtf16Test : public testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8ToUtf16Test, DecodesOnlyValidTextAndRoundTrips) {
  const Utf8Row& row = GetParam();
  std::u16string out = u"kept";
  EXPECT_EQ(uunicode::Utf8ToUtf16(row.utf8, out, row.surrogates), row.valid);
  if (!row.valid) {
    EXPECT_EQ(out, u"kept"); // unchanged when refused
    return;
  }
  EXPECT_EQ(out, u"kept" + row.units);
  std::string back;
  uunicode::Utf16ToUtf8(row.units, back, /*ReplaceLone=*/false);
  EXPECT_EQ(back, row.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Unicode, Utf8ToUtf16Test,
    testing::Values(Utf8Row{"Empty", "", false, true, u""},
                    Utf8Row{"Ascii", "base.hcn", false, true, u"base.hcn"},
                    Utf8Row{"TwoBytes", "\xC3\xA9t\xC3\xA9", false, true, u"\u00E9t\u00E9"},
                    Utf8Row{"ThreeBytes", "\xE6\x97\xA5", false, true, u"\u65E5"},
                    Utf8Row{"FourBytesToPair", "\xF0\x9F\x98\x80", false, true, u"\U0001F600"},
                    Utf8Row{"LastCodePoint", "\xF4\x8F\xBF\xBF", false, true, u"\U0010FFFF"},
                    Utf8Row{"PastLastCodePoint", "\xF4\x90\x80\x80", true, false, u""},
                    Utf8Row{"Overlong", "\xC0\xAF", true, false, u""},
                    Utf8Row{"StrayContinuation", "a\x80", true, false, u""},
                    Utf8Row{"CutShort", "\xE6\x97", true, false, u""},
                    Utf8Row{"Latin1Byte", "\xFF", true, false, u""},
                    Utf8Row{"LoneSurrogateRefused", "\xED\xA0\x80", false, false, u""},
                    Utf8Row{"LoneSurrogateTaken", "\xED\xA0\x80", true, true,
                            std::u16string(1, 0xD800)},
                    Utf8Row{"LowSurrogateTaken", "x\xED\xBF\xBF", true, true,
                            u"x" + std::u16string(1, 0xDFFF)}),
    RowName<Utf8Row>);

// UTF-16 to UTF-8 with each of the two answers to a lone surrogate.
struct Utf16Row {
  const char* name;
  std::u16string units;
  bool replaceLone;
  bool valid;
  std::string utf8;
};

class Utf16ToUtf8Test : public testing::TestWithParam<Utf16Row> {};

TEST_P(Utf16ToUtf8Test, JoinsPairsAndTreatsLoneSurrogatesAsAsked) {
  const Utf16Row& row = GetParam();
  std::string out = "kept:";
  EXPECT_EQ(uunicode::Utf16ToUtf8(row.units, out, row.replaceLone), row.valid);
  EXPECT_EQ(out, "kept:" + row.utf8); // appended, never cleared
}

const std::u16string HighAlone(1, 0xD83D);
const std::u16string LowAlone(1, 0xDE00);

INSTANTIATE_TEST_SUITE_P(
    Unicode, Utf16ToUtf8Test,
    testing::Values(Utf16Row{"Pair", u"\U0001F600", true, true, "\xF0\x9F\x98\x80"},
                    Utf16Row{"Bmp", u"a\u00E9\u65E5", true, true, "a\xC3\xA9\xE6\x97\xA5"},
                    Utf16Row{"HighAloneReplaced", u"a" + HighAlone + u"b", true, false,
                             "a\xEF\xBF\xBD"
                             "b"},
                    Utf16Row{"HighAloneKept", u"a" + HighAlone + u"b", false, false,
                             "a\xED\xA0\xBD"
                             "b"},
                    Utf16Row{"LowAloneReplaced", LowAlone, true, false, "\xEF\xBF\xBD"},
                    Utf16Row{"LowThenHighNoPair", LowAlone + HighAlone, false, false,
                             "\xED\xB8\x80\xED\xA0\xBD"},
                    Utf16Row{"HighAtTheEnd", u"x" + HighAlone, true, false, "x\xEF\xBF\xBD"}),
    RowName<Utf16Row>);

struct DecodeRow {
  const char* name;
  std::string text;
  std::size_t at;
  std::size_t length; // 0: no valid form starts there
  char32_t code;
};

class DecodeUtf8AtTest : public testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeUtf8AtTest, GivesTheCodePointAndItsLength) {
  char32_t code = 0;
  const std::size_t length = uunicode::DecodeUtf8At(GetParam().text, GetParam().at, code);
  EXPECT_EQ(length, GetParam().length);
  if (length != 0) {
    EXPECT_EQ(code, GetParam().code);
  }
}

INSTANTIATE_TEST_SUITE_P(Unicode, DecodeUtf8AtTest,
                         testing::Values(DecodeRow{"Ascii", "ab", 1, 1, U'b'},
                                         DecodeRow{"Middle", "a\xC3\xA9z", 1, 2, U'\u00E9'},
                                         DecodeRow{"ContinuationByte", "a\xC3\xA9z", 2, 0, 0},
                                         DecodeRow{"Astral", "\xF0\x9F\x98\x80", 0, 4,
                                                   U'\U0001F600'},
                                         DecodeRow{"Surrogate", "\xED\xA0\x80", 0, 0, 0},
                                         DecodeRow{"CutAtTheEnd", "a\xF0\x9F", 1, 0, 0}),
                         RowName<DecodeRow>);

} // namespace
