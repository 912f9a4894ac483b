// The number texts of the status line (digit grouping, fixed decimals, the fast paths against
// the general routines) and the elapsed seconds: routines without any system call, so these rows
// run on every platform the program is built for.

#include "TestSupport.h"
#include "uUtility.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;
// ---------------------------------------------------------------------------------------------
// Number text

TFormatSettings Seps(const char* thousands, const char* decimal) {
  // The separators are whole strings, not single characters, so a row can pass one of several
  // bytes such as U+202F, or an empty one.
  TFormatSettings s;
  s.ThousandSeparator = thousands;
  s.DecimalSeparator = decimal;
  return s;
}

// The set is UTF-32, so each element is one code point and a row can tell U+00E9 from U+00C9
// without any decoding.
struct HasCharRow {
  const char* name;
  char32_t ch;
  std::u32string chars;
  bool expected;
};

class HasCharNoCaseTest : public testing::TestWithParam<HasCharRow> {};

// The letter rows try the folding in both directions, 'a' in "XAY" and 'A' in "xay". Outside ASCII
// only the same code point counts, so U+00E9 does not find U+00C9, and an empty set finds nothing.
TEST_P(HasCharNoCaseTest, IgnoresAsciiCaseOnly) {
  EXPECT_EQ(HasCharNoCase(GetParam().ch, GetParam().chars), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Numbers, HasCharNoCaseTest,
                         testing::Values(HasCharRow{"LowerInUpper", U'a', U"XAY", true},
                                         HasCharRow{"UpperInLower", U'A', U"xay", true},
                                         HasCharRow{"Digit", U'7', U"0123456789", true},
                                         HasCharRow{"Absent", U'q', U"0123456789", false},
                                         HasCharRow{"NonAsciiSame", U'\u00e9', U"\u00e9", true},
                                         HasCharRow{"NonAsciiOtherCase", U'\u00e9', U"\u00c9",
                                                    false},
                                         HasCharRow{"EmptySet", U'1', U"", false}),
                         RowName<HasCharRow>);

// One input carries both expected texts, because the two routines differ only in the end they
// count from. "1234567" becomes "1~234~567" as an integer and "123~456~7" as a fraction, while
// "123456" gives the same text both ways.
struct GroupRow {
  const char* name;
  std::string input;
  std::string separator;
  std::string integer;  // GroupIntegerDigits
  std::string fraction; // GroupFractionDigits
};

class GroupDigitsTest : public testing::TestWithParam<GroupRow> {};

// A separator goes between groups only: "123" stays bare and "123456" gets a single one. Groups
// count characters, so four two-byte letters get one separator after the first or the third
// letter, and no letter is cut in half.
TEST_P(GroupDigitsTest, GroupsIntegersFromTheRightAndFractionsFromTheLeft) {
  EXPECT_EQ(GroupIntegerDigits(GetParam().input, GetParam().separator), GetParam().integer);
  EXPECT_EQ(GroupFractionDigits(GetParam().input, GetParam().separator), GetParam().fraction);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, GroupDigitsTest,
    testing::Values(GroupRow{"Empty", "", "~", "", ""}, GroupRow{"OneDigit", "1", "~", "1", "1"},
                    GroupRow{"ThreeDigits", "123", "~", "123", "123"},
                    GroupRow{"FourDigits", "1234", "~", "1~234", "123~4"},
                    GroupRow{"SixDigits", "123456", "~", "123~456", "123~456"},
                    GroupRow{"SevenDigits", "1234567", "~", "1~234~567", "123~456~7"},
                    GroupRow{"MultiByteSeparator", "1234567", "\u202f", "1\u202f234\u202f567",
                             "123\u202f456\u202f7"},
                    GroupRow{"CountsCharactersNotBytes", "\u00e9\u00e9\u00e9\u00e9", "~",
                             "\u00e9~\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9~\u00e9"}),
    RowName<GroupRow>);

// Holds the text as a caller might pass it, blanks included, with the pair of separators that
// decides how it is read: the same "1234.5" is a number when the decimal separator is a point and
// plain text when it is "?".
struct SeparatorsRow {
  const char* name;
  std::string input;
  const char* thousands;
  const char* decimal;
  std::string expected;
};

class AddThousandSeparatorsTest : public testing::TestWithParam<SeparatorsRow> {};

// Blanks and control characters at the ends go first, even when the rest turns out to be no
// number: " 1234x " comes back as "1234x". A number is split at its decimal separator, then the
// integer part is grouped from the right and the fraction from the left, so "1234.5678" gives
// "1,234.567,8".
TEST_P(AddThousandSeparatorsTest, GroupsNumberTextAndLeavesOtherTextAlone) {
  EXPECT_EQ(AddThousandSeparators(GetParam().input, Seps(GetParam().thousands, GetParam().decimal)),
            GetParam().expected);
}

// A leading minus stays out of the count, or "-999" would become "-,999". A plus is counted like a
// digit: "+123456" has seven characters and gives "+,123,456". Only the first decimal separator
// splits the text, so in "1.2.3456" the fraction is "2.3456", grouped as "2.3,456". Bytes that are
// not UTF-8 must come through unchanged after the trim.
INSTANTIATE_TEST_SUITE_P(
    Numbers, AddThousandSeparatorsTest,
    testing::Values(SeparatorsRow{"Million", "1234567", ",", ".", "1,234,567"},
                    SeparatorsRow{"Negative", "-1234", ",", ".", "-1,234"},
                    SeparatorsRow{"ThreeDigits", "999", ",", ".", "999"},
                    SeparatorsRow{"NegativeThreeDigits", "-999", ",", ".", "-999"},
                    SeparatorsRow{"SurroundingSpaces", " 42 ", ",", ".", "42"},
                    SeparatorsRow{"ControlCharacters", "\t\n12345\r", ",", ".", "12,345"},
                    SeparatorsRow{"OnlySpaces", "  \t ", ",", ".", ""},
                    SeparatorsRow{"Empty", "", ",", ".", ""},
                    SeparatorsRow{"Letter", "12a", ",", ".", "12a"},
                    SeparatorsRow{"LetterKeepsTrim", " 1234x ", ",", ".", "1234x"},
                    SeparatorsRow{"Exponent", "12e3456", ",", ".", "12e3456"},
                    SeparatorsRow{"InnerSpace", "12 345", ",", ".", "12 345"},
                    SeparatorsRow{"Fraction", "1234.5678", ",", ".", "1,234.567,8"},
                    SeparatorsRow{"PlusIsGroupedLikeADigit", "+123456", ",", ".", "+,123,456"},
                    SeparatorsRow{"SecondDecimalGrouped", "1.2.3456", ",", ".", "1.2.3,456"},
                    SeparatorsRow{"LoneMinus", "-", ",", ".", "-"},
                    SeparatorsRow{"OddSeparators", "1234567?891", "~", "?", "1~234~567?891"},
                    SeparatorsRow{"OddSeparatorsPointIsText", "1234.5", "~", "?", "1234.5"},
                    SeparatorsRow{"OddSeparatorsNegative", "-1234567", "~", "?", "-1~234~567"},
                    SeparatorsRow{"NarrowNoBreakSpace", "1234567,1234", "\u202f", ",",
                                  "1\u202f234\u202f567,123\u202f4"},
                    SeparatorsRow{"NarrowNoBreakSpaceCommaOnly", "-12345,5", "\u202f", ",",
                                  "-12\u202f345,5"},
                    SeparatorsRow{"ArabicSeparators", "12345\u066b678", "\u066c", "\u066b",
                                  "12\u066c345\u066b678"},
                    SeparatorsRow{"NotUtf8KeptByteForByte", " 12\xff ", ",", ".", "12\xff"}),
    RowName<SeparatorsRow>);

struct GroupedIntRow {
  const char* name;
  std::int64_t value;
  const char* thousands;
  std::string expected;
};

class FormatGroupedIntTest : public testing::TestWithParam<GroupedIntRow> {};

// The decimal separator is "?", which no expected text contains, so its use in an integer's text
// would fail the row.
TEST_P(FormatGroupedIntTest, GroupsTheWholeRange) {
  EXPECT_EQ(FormatGroupedInt(GetParam().value, Seps(GetParam().thousands, "?")),
            GetParam().expected);
}

// The smallest 64-bit value has a magnitude one above the largest, so it cannot be negated in its
// own type; its row guards the way the digits are taken from a negative number. 999 and 1000 stand
// on either side of the first separator.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatGroupedIntTest,
    testing::Values(GroupedIntRow{"MinusMillion", -1000000, ",", "-1,000,000"},
                    GroupedIntRow{"Zero", 0, ",", "0"},
                    GroupedIntRow{"JustBelowThousand", 999, ",", "999"},
                    GroupedIntRow{"Thousand", 1000, ",", "1,000"},
                    GroupedIntRow{"Int64Min", std::numeric_limits<std::int64_t>::min(), ",",
                                  "-9,223,372,036,854,775,808"},
                    GroupedIntRow{"Int64Max", std::numeric_limits<std::int64_t>::max(), ",",
                                  "9,223,372,036,854,775,807"},
                    GroupedIntRow{"OddSeparator", 999488, "~", "999~488"},
                    GroupedIntRow{"MultiByteSeparator", 1000000, "\u202f", "1\u202f000\u202f000"}),
    RowName<GroupedIntRow>);

// The decimals may lie outside what the routine uses: it clamps them to 0 to 18, so 25 gives
// eighteen decimals and -3 gives none.
struct FixedRow {
  const char* name;
  double value;
  int decimals;
  const char* decimal;
  std::string expected;
};

class FormatFixedTest : public testing::TestWithParam<FixedRow> {};

// The thousands separator "~" is set but appears in no expected text, since this routine does not
// group: 1234567.891 gives "1234567.89".
TEST_P(FormatFixedTest, RoundsHalfAwayFromZeroOnTheDecimalDigits) {
  EXPECT_EQ(FormatFixed(GetParam().value, GetParam().decimals, Seps("~", GetParam().decimal)),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, FormatFixedTest,
    testing::Values(
        FixedRow{"RoundsDown", 99.94, 1, ".", "99.9"}, FixedRow{"RoundsUp", 0.4166, 2, ".", "0.42"},
        FixedRow{"Zero", 0.0, 1, ".", "0.0"}, FixedRow{"HalfUp", 12.25, 1, ".", "12.3"},
        FixedRow{"HalfUpSmall", 0.125, 2, ".", "0.13"},
        FixedRow{"StoredBelowHalf", 1.005, 2, ".", "1.00"},
        FixedRow{"StoredBelowHalfNines", 9.995, 2, ".", "9.99"},
        FixedRow{"CarryIntoNewDigit", 9.9999, 2, ".", "10.00"},
        FixedRow{"CarryIntoThousands", 999.96, 1, ".", "1000.0"},
        FixedRow{"HalfToWholeNumber", 2.5, 0, ".", "3"},
        FixedRow{"NoDecimalsNoSeparator", 1234.4, 0, ".", "1234"},
        FixedRow{"RoundsUpFromBelowFirstDigit", 0.05, 1, ".", "0.1"},
        FixedRow{"RoundsUpFarBelow", 0.00005, 4, ".", "0.0001"},
        FixedRow{"TooSmallForTheDecimals", 1e-30, 2, ".", "0.00"},
        FixedRow{"Negative", -12.25, 1, ".", "-12.3"},
        FixedRow{"NegativeHalfAwayFromZero", -0.05, 1, ".", "-0.1"},
        FixedRow{"NegativeRoundingToZero", -0.04, 1, ".", "0.0"},
        FixedRow{"NegativeZero", -0.0, 2, ".", "0.00"},
        FixedRow{"NoThousandsSeparator", 1234567.891, 2, ".", "1234567.89"},
        FixedRow{"EighteenIntegerDigits", 1e17, 1, ".", "100000000000000000.0"},
        FixedRow{"EighteenDigitsNoFraction", 123456789012345678.0, 1, ".", "123456789012345680.0"},
        FixedRow{"NineteenIntegerDigits", 1.5e20, 2, ".", "1.5E20"},
        FixedRow{"ExactlyTenToTheEighteen", 1e18, 0, ".", "1E18"},
        FixedRow{"NegativeScientific", -2.5e30, 1, "?", "-2?5E30"},
        FixedRow{"NotANumber", std::nan(""), 2, ".", "NAN"},
        FixedRow{"Infinity", std::numeric_limits<double>::infinity(), 2, ".", "INF"},
        FixedRow{"MinusInfinity", -std::numeric_limits<double>::infinity(), 2, ".", "-INF"},
        FixedRow{"DecimalsAboveEighteenClamped", 0.5, 25, ".", "0.500000000000000000"},
        FixedRow{"NegativeDecimalsClamped", 2.4, -3, ".", "2"},
        FixedRow{"OddDecimalSeparator", 1234.5, 2, "?", "1234?50"},
        FixedRow{"CommaDecimalSeparator", 0.4166, 2, ",", "0,42"},
        FixedRow{"MultiByteDecimalSeparator", 3.14159, 2, "\u066b", "3\u066b14"}),
    RowName<FixedRow>);

// The fast paths of FormatGroupedInt and FormatFixed against their general routines, over a
// large generated table per pair of separators: every integer boundary and a spread of random
// integers of every length; for the fixed texts the conversion's own percentages (Written * 100
// / Total held in single precision), values next to rounding ties, and random values of every
// size with 0 to 8 decimals.
struct SeparatorPairRow {
  // No expected text here, unlike the other rows: the general routine supplies it for each
  // generated value.
  const char* name;
  const char* thousands;
  const char* decimal;
};

class FastPathTest : public testing::TestWithParam<SeparatorPairRow> {
protected:
  // Both routines get the settings built here from the row, so a difference can only come from the
  // way they format.
  TFormatSettings Settings() const { return Seps(GetParam().thousands, GetParam().decimal); }
};

TEST_P(FastPathTest, GroupedIntMatchesTheGeneralRoutine) {
  const TFormatSettings settings = Settings();
  // Zero and the two ends of the range are listed by hand, as the loop over powers of ten does not
  // reach the ends.
  std::vector<std::int64_t> values = {0, std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::max()};
  // The bound keeps p *= 10 from overflowing: the last power used is 10^17, and 10^18 ends the
  // loop. The neighbours matter because the text grows there, as from "999" to "1,000".
  for (std::int64_t p = 1; p <= std::numeric_limits<std::int64_t>::max() / 10; p *= 10)
    for (const std::int64_t v : {p - 1, p, p + 1})
      values.insert(values.end(), {v, -v});
  // The seed is fixed and the standard defines this generator's sequence, so a failing integer
  // comes up again on the next run.
  std::mt19937_64 gen(20200722);
  for (int i = 0; i < 100000; ++i) {
    // Picks the length first, 1 to 19 digits evenly. Without this nearly all random 64-bit values
    // would have 18 or 19 digits and short texts would hardly be tried.
    const int digits = static_cast<int>(gen() % 19) + 1;
    // The shift clears the top bit, so the value is not negative and can be negated below without
    // overflow. Each division then drops a digit: for a length of 3 there are 16 of them, which
    // leaves at most 922.
    std::int64_t v = static_cast<std::int64_t>(gen() >> 1);
    for (int d = digits; d < 19; ++d)
      v /= 10;
    values.push_back(i % 2 ? -v : v);
  }
  // An assertion that stops at the first difference, so one fault does not print a message for
  // each of the many values.
  for (const std::int64_t v : values)
    ASSERT_EQ(FormatGroupedInt(v, settings), number_text::FormatGroupedIntGeneral(v, settings))
        << "value " << v;
}

TEST_P(FastPathTest, FixedMatchesTheGeneralRoutine) {
  const TFormatSettings settings = Settings();
  // Each value is stored with its own number of decimals, because the groups below need different
  // ones: 1 for percentages, 0 to 8 for the others.
  std::vector<std::pair<double, int>> values;
  // Progress percentages of inputs from one byte to past 4 GiB, as the conversion forms them.
  std::mt19937_64 gen(3);
  for (int i = 0; i < 20000; ++i) {
    // The added 1 keeps the total above zero, as it is the divisor below.
    const std::int64_t total = static_cast<std::int64_t>(gen() % (std::int64_t{5} << 30)) + 1;
    // Can exceed the total by up to 24999, so percentages above 100 are covered too; a total of 1
    // can give as much as 2500000.
    const std::int64_t written = static_cast<std::int64_t>(gen() % (total + 25000));
    // The cast to float is the point: it rounds the quotient to single precision before it is
    // widened again, so a third arrives as about 33.333332 and not as the nearest double.
    values.emplace_back(
        static_cast<float>(static_cast<double>(written) * 100.0 / static_cast<double>(total)), 1);
  }
  // Even steps of 2.5 from 0 to 100, both ends included, which a float holds exactly.
  for (std::int64_t written = 0; written <= 1000000; written += 25000)
    values.emplace_back(static_cast<float>(static_cast<double>(written) * 100.0 / 1000000.0), 1);
  // Values at and next to the ties of every decimal count the fast path takes.
  for (int decimals = 0; decimals <= 8; ++decimals)
    for (int i = 0; i < 2000; ++i) {
      // Moves the half to just behind the last kept decimal: with 2 decimals, 100.5 / 100 gives
      // the tie 1.005.
      const double scale = std::pow(10.0, decimals);
      const double tie = (static_cast<double>(gen() % 100000000) + 0.5) / scale;
      // Few ties can be held exactly, so the neighbouring doubles on both sides are tried as well;
      // 0.0 and 1e300 only give nextafter its direction. The last two values lie a ten-millionth
      // of the last kept decimal away, close enough to be mistaken for the tie.
      for (const double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300),
                             tie + 1e-7 / scale, tie - 1e-7 / scale})
        values.emplace_back(v, decimals);
    }
  // Random values of every size and sign, including where the fast path gives up.
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int i = 0; i < 40000; ++i) {
    // Exponents run from -8 to 15, from values that vanish at few decimals to numbers of sixteen
    // integer digits.
    const int exponent = static_cast<int>(gen() % 24) - 8;
    // About one value in eight is negative. The standard does not fix how the distribution turns
    // random bits into a number, so these values can differ between standard libraries.
    const double v = mantissa(gen) * std::pow(10.0, exponent) * (gen() % 8 == 0 ? -1 : 1);
    values.emplace_back(v, static_cast<int>(gen() % 9));
  }
  // The message prints 17 significant digits, enough to get back the exact double that failed.
  for (const auto& [v, decimals] : values)
    ASSERT_EQ(FormatFixed(v, decimals, settings),
              number_text::FormatFixedGeneral(v, decimals, settings))
        << "value " << std::setprecision(17) << v << " with " << decimals << " decimals";
}

// With "5" as decimal separator 1.5 becomes "155", so a routine that looked for the separator in
// its finished text would stop at the wrong place. The empty pair checks that nothing is put in,
// and the multi-byte pairs that lengths are counted in bytes where needed.
INSTANTIATE_TEST_SUITE_P(Numbers, FastPathTest,
                         testing::Values(SeparatorPairRow{"CommaPoint", ",", "."},
                                         SeparatorPairRow{"OddAsciiSeparators", "~", "?"},
                                         SeparatorPairRow{"MultiByteThousands", "\u202f", ","},
                                         SeparatorPairRow{"MultiByteDecimal", ".", "\u066b"},
                                         SeparatorPairRow{"DigitAsDecimal", ",", "5"},
                                         SeparatorPairRow{"NoSeparators", "", ""}),
                         RowName<SeparatorPairRow>);

// ---------------------------------------------------------------------------------------------
// Clock

// The conversion's elapsed time: the steady clock's seconds since the start it was given, read
// between two readings of that clock, so only their bounds are used.
TEST(SecondsSince, CountsTheSteadyClockSinceStart) {
  using namespace std::chrono;
  const steady_clock::time_point Before = steady_clock::now();
  // A start moved 90 seconds into the past gives a known elapsed time without waiting.
  const double Seconds = SecondsSince(Before - seconds(90));
  const steady_clock::time_point After = steady_clock::now();
  // The steady clock never runs backwards, so the reading inside the call is not earlier than
  // Before and at least the full 90 seconds have passed.
  EXPECT_GE(Seconds, 90.0);
  // The call's reading is not later than After either. If the two readings are 2 ms apart, the
  // result must lie between 90 and 90.002, however slow the machine is.
  EXPECT_LE(Seconds, duration<double>(After - Before + seconds(90)).count());
}

} // namespace
