// The settings file: integer texts, reading with defaults, writing that keeps everything else in
// the file, safe saving, and what happens where the file cannot be read or written.

#include "uSettings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using testsupport::ReadText;
using testsupport::TempDir;
namespace fs = std::filesystem;

// Puts all five fields into one text, so a single EXPECT_EQ compares whole settings and a failure
// shows every value. LastFN comes last because it can hold blanks and equals signs, which would
// make numbers after it hard to tell apart.
std::string Describe(const TFormSettings& S) {
  return "Top=" + std::to_string(S.Top) + " Left=" + std::to_string(S.Left) +
         " Width=" + std::to_string(S.Width) + " Height=" + std::to_string(S.Height) +
         " LastFN=" + S.LastFN;
}

// The stored values over Current, as a window that keeps what the file does not hold.
TFormSettings ReadOver(const std::string& Path, const TFormSettings& Current) {
  // Each stored field is filled or absent by itself, so one bad value costs only that field. A
  // stored but empty LastFN still counts as a value: "LastFN=" gives "" and not Current.LastFN.
  const TStoredFormSettings S = ReadFormSettings(Path);
  return {S.Top.value_or(Current.Top), S.Left.value_or(Current.Left),
          S.Width.value_or(Current.Width), S.Height.value_or(Current.Height),
          S.LastFN.value_or(Current.LastFN)};
}

// A file as Windows writes UTF-16 text: the code units of S (byte-order mark included, where
// the row has one), low byte first or high byte first.
std::string Utf16Le(const std::u16string& S) {
  std::string B;
  // Works on code units and never looks at pairs, so a lone surrogate goes through unchanged and
  // the tests can build text that is not valid UTF-16. U+20AC becomes the bytes AC 20, and the
  // byte-order mark U+FEFF becomes FF FE.
  for (const char16_t C : S) {
    B += static_cast<char>(C & 0xFF);
    B += static_cast<char>(C >> 8);
  }
  return B;
}

// The same units with the two bytes swapped: U+20AC becomes 20 AC, and the byte-order mark becomes
// FE FF.
std::string Utf16Be(const std::u16string& S) {
  std::string B;
  for (const char16_t C : S) {
    B += static_cast<char>(C >> 8);
    B += static_cast<char>(C & 0xFF);
  }
  return B;
}

// A surrogate code unit on its own, which no valid UTF-16 text holds.
const std::u16string LoneHigh(1, static_cast<char16_t>(0xD800));
const std::u16string LoneLow(1, static_cast<char16_t>(0xDC00));

// The names directly in Folder, without "." and "..". The iterator gives them in no fixed order,
// so lists compared as a whole should hold at most one name, as they do in these tests, or be
// sorted first.
std::vector<std::string> FolderEntries(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder))
    Names.push_back(E.path().filename().string());
  return Names;
}

// ---------------------------------------------------------------------------------------------
// Integer texts.

struct IntCase {
  // Becomes the last part of the test's name, so GoogleTest requires it to be unique within the
  // table and made of letters, digits and underscores. The same holds for the Name of the other
  // tables.
  std::string Name;
  std::string Text;
  bool Ok;
  // Compared only when Ok is true; the 0 in the refused rows is a filler.
  std::int32_t Value;
};

// GoogleTest prints a parameter through this operator when a test fails. Without it the struct
// would be shown as a dump of its bytes.
std::ostream& operator<<(std::ostream& Out, const IntCase& C) {
  return Out << C.Name;
}

class TryStrToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(TryStrToIntTest, AcceptsOnlyIntegerTexts) {
  // A start value that no accepted row expects, so a call that returns true without storing
  // anything fails the comparison below.
  std::int32_t Value = 12345;
  EXPECT_EQ(TryStrToInt(GetParam().Text, Value), GetParam().Ok);
  if (GetParam().Ok) {
    EXPECT_EQ(Value, GetParam().Value);
  }
}

// Decimal texts must fit the signed 32-bit range, while hexadecimal ones may use all 32 bits and
// wrap: $FFFFFFFF is -1. A sign comes before the prefix and negates the wrapped number, so
// -$FFFFFFFF is 1 and -0x80000000 stays INT32_MIN. Leading zeros do not count towards the eight
// hex digits. The last row's literal is split after \0 because "\02" would be read as one octal
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, TryStrToIntTest,
    testing::Values(
        IntCase{"Zero", "0", true, 0}, IntCase{"Decimal", "640", true, 640},
        IntCase{"LeadingZeros", "007", true, 7}, IntCase{"Plus", "+12", true, 12},
        IntCase{"Minus", "-5000", true, -5000}, IntCase{"MinusZero", "-0", true, 0},
        IntCase{"Max", "2147483647", true, INT32_MAX},
        IntCase{"Min", "-2147483648", true, INT32_MIN},
        IntCase{"JustOverMax", "2147483648", false, 0},
        IntCase{"JustUnderMin", "-2147483649", false, 0},
        IntCase{"FarOverflow", "99999999999999999999999", false, 0},
        IntCase{"Dollar", "$10", true, 16}, IntCase{"LowerX", "x1f", true, 31},
        IntCase{"UpperX", "X1F", true, 31}, IntCase{"ZeroX", "0x7fffffff", true, INT32_MAX},
        IntCase{"ZeroUpperX", "0X10", true, 16}, IntCase{"TopBitNegative", "$FFFFFFFF", true, -1},
        IntCase{"TopBitMin", "0x80000000", true, INT32_MIN}, IntCase{"MinusHex", "-$10", true, -16},
        IntCase{"MinusTopBitWraps", "-0x80000000", true, INT32_MIN},
        IntCase{"MinusAllOnes", "-$FFFFFFFF", true, 1}, IntCase{"PlusHex", "+x10", true, 16},
        IntCase{"HexLeadingZeros", "$000000000010", true, 16},
        IntCase{"NineHexDigits", "$100000000", false, 0}, IntCase{"Empty", "", false, 0},
        IntCase{"SignOnly", "-", false, 0}, IntCase{"DollarOnly", "$", false, 0},
        IntCase{"ZeroXOnly", "0x", false, 0}, IntCase{"SignThenDollarOnly", "+$", false, 0},
        IntCase{"DigitsThenLetter", "12a", false, 0}, IntCase{"HexBadDigit", "$1G", false, 0},
        IntCase{"SpaceInside", "1 2", false, 0}, IntCase{"LeadingSpace", " 12", false, 0},
        IntCase{"TrailingSpace", "12 ", false, 0}, IntCase{"TwoSigns", "--1", false, 0},
        IntCase{"SignAfterPrefix", "$-1", false, 0}, IntCase{"DecimalPoint", "1.0", false, 0},
        IntCase{"FullWidthDigit", "\xEF\xBC\x91", false, 0},
        IntCase{"EmbeddedNul",
                "1\0"s
                "2",
                false, 0}),
    [](const testing::TestParamInfo<IntCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Reading: what a given file gives, against the current values.

const TFormSettings Current{11, 22, 33, 44, "current.hcn"};

// One file and what ReadOver must make of it when Current supplies the missing values. A number in
// Expected that equals Current's means the file gave none that could be used.
struct ReadCase {
  std::string Name;
  std::optional<std::string> File; // no file at all when empty
  TFormSettings Expected;
};

std::ostream& operator<<(std::ostream& Out, const ReadCase& C) {
  return Out << C.Name;
}

// Expected settings in the order Top, Left, Width, Height. Nothing marks a field as defaulted: a
// row writes Current's 11, 22, 33 or 44 itself, so changing Current means changing these rows too.
// Only LastFN falls back to Current's by being left out.
TFormSettings With(std::int32_t Top, std::int32_t Left, std::int32_t Width, std::int32_t Height,
                   std::string LastFN = Current.LastFN) {
  return {Top, Left, Width, Height, std::move(LastFN)};
}

// Repeats a whole string, which the count constructor of std::string cannot do for a character of
// more than one byte.
std::string Repeat(const std::string& S, std::size_t Times) {
  std::string R;
  for (std::size_t I = 0; I < Times; ++I)
    R += S;
  return R;
}

std::vector<ReadCase> ReadCases() {
  const std::string Umlaut = "\xC3\xBC"; // u with diaeresis, two bytes
  // The row that uses these bytes expects Current unchanged, so they must not happen to form a
  // section and key that the reader knows.
  const std::string Garbage = [] {
    const auto B = testsupport::makeBytes(4096, 7);
    return std::string(B.begin(), B.end());
  }();
  // LastFN is cut after 2047 characters, counted after the outer quotes are gone: 2048 q's in
  // quotes give 2047. In CutNeverSplitsACharacter, 2046 a's and the first three-byte character
  // make 2047, so that character stays whole and the second goes. A byte that belongs to no valid
  // character counts as one. In number fields a NUL, a stray letter or an overflow makes the value
  // unusable, and the field falls back to Current while the lines after it are still read.
  return {
      {"NoFile", std::nullopt, Current},
      {"EmptyFile", "", Current},
      {"AllKeys", "[FORM]\nTop=1\nLeft=2\nWidth=3\nHeight=4\n[OPTIONS]\nLastFN=/a/b.hcn\n",
       With(1, 2, 3, 4, "/a/b.hcn")},
      {"NamesInAnyCase", "[form]\ntop=5\nLEFT=6\nwIdTh=7\n[Options]\nlastfn=x\n",
       With(5, 6, 7, 44, "x")},
      {"SpacesAroundNamesAndValues", "  [ FORM ]  \n  Top  =  12  \n\tLeft\t=\t-3\t\n",
       With(12, -3, 33, 44)},
      {"HexValues", "[FORM]\nTop=$10\nLeft=0x20\nWidth=x30\nHeight=0XFFFFFFFF\n",
       With(16, 32, 48, -1)},
      {"MalformedGiveDefaults", "[FORM]\nTop=12a\nLeft=\nWidth=1 2\nHeight=$\n", Current},
      {"OutOfRangeGiveDefaults",
       "[FORM]\nTop=2147483648\nLeft=-2147483649\nWidth=0x100000000\nHeight=2147483647\n",
       With(11, 22, 33, INT32_MAX)},
      {"NegativeTop", "[FORM]\nTop=-5000\n", With(-5000, 22, 33, 44)},
      {"DuplicateKeyFirstWins", "[FORM]\nTop=1\nTop=2\n", With(1, 22, 33, 44)},
      {"DuplicateSectionOnlyFirstRead", "[FORM]\nTop=1\n[FORM]\nTop=2\nLeft=3\n",
       With(1, 22, 33, 44)},
      {"KeyInOtherSectionIgnored", "[OPTIONS]\nTop=5\n[FORM]\nLeft=6\n", With(11, 6, 33, 44)},
      {"KeyBeforeAnySectionIgnored", "Top=5\n[FORM]\nLeft=6\n", With(11, 6, 33, 44)},
      {"CommentedKeysIgnored", "[FORM]\n;Top=5\n#Left=6\nWidth=7\n", With(11, 22, 7, 44)},
      {"SectionWithoutBracketIgnored", "[FORM\nTop=5\n", Current},
      {"CrLfLines", "[FORM]\r\nTop=5\r\n[OPTIONS]\r\nLastFN=c.hcn\r\n",
       With(5, 22, 33, 44, "c.hcn")},
      {"ByteOrderMark", "\xEF\xBB\xBF[FORM]\nTop=5\n", With(5, 22, 33, 44)},
      {"NoFinalNewline", "[FORM]\nTop=5", With(5, 22, 33, 44)},
      {"EmptyLastFNIsAValue", "[OPTIONS]\nLastFN=\n", With(11, 22, 33, 44, "")},
      {"LastFNKeepsEqualsAndUtf8", "[OPTIONS]\nLastFN=/m/" + Umlaut + "=1.hcn\n",
       With(11, 22, 33, 44, "/m/" + Umlaut + "=1.hcn")},
      {"NulInValue", "[FORM]\nTop=5\0\nLeft=6\n"s, With(11, 6, 33, 44)},
      {"NulLinesBeforeSection", "\0\0\n[FORM]\nTop=5\n"s, With(5, 22, 33, 44)},
      {"BinaryGarbage", Garbage, Current},
      {"MegabyteLineOfDigits", "[FORM]\nTop=" + std::string(1 << 20, '7') + "\nLeft=6\n",
       With(11, 6, 33, 44)},
      {"MegabyteValueCut", "[OPTIONS]\nLastFN=" + std::string(1 << 20, 'a') + "\n",
       With(11, 22, 33, 44, std::string(2047, 'a'))},
      {"ValueOf2047Kept", "[OPTIONS]\nLastFN=" + std::string(2047, 'b') + "\n",
       With(11, 22, 33, 44, std::string(2047, 'b'))},
      {"ValueOf2048Cut", "[OPTIONS]\nLastFN=" + std::string(2048, 'b') + "\n",
       With(11, 22, 33, 44, std::string(2047, 'b'))},
      // Characters, not bytes, are counted: 2047 two-byte characters are 4094 bytes.
      {"TwoByteCharactersCountOnce", "[OPTIONS]\nLastFN=" + Repeat(Umlaut, 2048) + "\n",
       With(11, 22, 33, 44, Repeat(Umlaut, 2047))},
      {"CutNeverSplitsACharacter",
       "[OPTIONS]\nLastFN=" + std::string(2046, 'a') + "\xE2\x82\xAC\xE2\x82\xAC\n",
       With(11, 22, 33, 44, std::string(2046, 'a') + "\xE2\x82\xAC")},
      {"StrayBytesCountAsCharacters", "[OPTIONS]\nLastFN=" + Repeat("\x80", 2047) + "\xC3\xBC\n",
       With(11, 22, 33, 44, Repeat("\x80", 2047))},
      // One pair of matching quotes around a value is not part of it.
      {"QuotedValues", "[FORM]\nTop=\"20\"\nLeft='6'\n[OPTIONS]\nLastFN=\"/data/my logs/a.hcn\"\n",
       With(20, 6, 33, 44, "/data/my logs/a.hcn")},
      {"QuotesKeepBlanksInside", "[OPTIONS]\nLastFN = ' /a b.hcn\t'  \n",
       With(11, 22, 33, 44, " /a b.hcn\t")},
      {"EmptyQuotes", "[OPTIONS]\nLastFN=\"\"\n", With(11, 22, 33, 44, "")},
      {"OnlyOuterPairRemoved", "[OPTIONS]\nLastFN=\"\"a\"\"\n", With(11, 22, 33, 44, "\"a\"")},
      {"QuotedValueCutInsideQuotes", "[OPTIONS]\nLastFN=\"" + std::string(2048, 'q') + "\"\n",
       With(11, 22, 33, 44, std::string(2047, 'q'))},
      {"UnmatchedQuotesKept", "[FORM]\nTop=\"20'\n[OPTIONS]\nLastFN=\"/a.hcn\n",
       With(11, 22, 33, 44, "\"/a.hcn")},
      {"LoneQuoteKept", "[OPTIONS]\nLastFN=\"\n", With(11, 22, 33, 44, "\"")},
      // Ctrl+Z (the DOS end-of-file mark), vertical tab and form feed are blanks around a value,
      // as Windows reads them.
      {"CtrlZAfterLastValue", "[FORM]\r\nTop=5\r\nHeight=300\x1A", With(5, 22, 33, 300)},
      {"CtrlZLineAtTheEnd", "[FORM]\r\nHeight=300\r\n\x1A", With(11, 22, 33, 300)},
      {"VerticalTabAndFormFeedAround",
       "[FORM]\nTop=\v5\f\nLeft=\f\x1A 6\v\n[OPTIONS]\nLastFN=\v'/a b.hcn'\f\x1A\n",
       With(5, 6, 33, 44, "/a b.hcn")},
      {"BlanksInsideKept", "[OPTIONS]\nLastFN=/a\x1A\vb.hcn\x1A\n",
       With(11, 22, 33, 44, "/a\x1A\vb.hcn")},
      // Every line end a file copied between systems can have; a CR is never part of a value.
      {"CrLines", "[FORM]\rTop=5\rLeft=6\r[OPTIONS]\rLastFN=c.hcn\r", With(5, 6, 33, 44, "c.hcn")},
      {"CrCrLfLines", "[FORM]\r\r\nTop=5\r\r\nLeft=6\r\r\n[OPTIONS]\r\r\nLastFN=c.hcn\r\r\n",
       With(5, 6, 33, 44, "c.hcn")},
      {"MixedLineEnds", "[FORM]\nTop=5\r\nLeft=6\rWidth=7\r\r\nHeight=8\r[OPTIONS]\nLastFN=c.hcn\r",
       With(5, 6, 7, 8, "c.hcn")},
      {"CrsAfterValue", "[OPTIONS]\r\nLastFN=/a b.hcn \r\r\r\n", With(11, 22, 33, 44, "/a b.hcn")},
      // A UTF-16 file with its byte-order mark, as Windows programs write them.
      {"Utf16Le",
       Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\nLeft=\"6\"\r\n[OPTIONS]\r\nLastFN=/m/"
               u"\u00FC\u20AC\U0001F600.hcn\r\n"),
       With(5, 6, 33, 44, "/m/\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80.hcn")},
      {"Utf16Be", Utf16Be(u"\uFEFF[form]\nTop=5\n[OPTIONS]\nLastFN=/m/\u00FC.hcn\n"),
       With(5, 22, 33, 44, "/m/\xC3\xBC.hcn")},
      {"Utf16NotValidStillRead",
       Utf16Le(u"\uFEFF; " + LoneHigh + u"\r\n[FORM]\r\nTop=5\r\n") + "\x0A", With(5, 22, 33, 44)},
  };
}

class ReadSettingsTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadSettingsTest, GivesValuesOrDefaults) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  // Without a File nothing is created, so the reader meets a path that does not exist.
  if (GetParam().File)
    testsupport::writeFile(Path, *GetParam().File);
  EXPECT_EQ(Describe(ReadOver(Path, Current)), Describe(GetParam().Expected));
  if (GetParam().File) {
    // Compares the bytes and not the parsed values, so even a changed line end or a dropped
    // byte-order mark would be noticed.
    EXPECT_EQ(ReadText(Path), *GetParam().File) << "reading changed the file";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadSettingsTest, testing::ValuesIn(ReadCases()),
                         [](const testing::TestParamInfo<ReadCase>& Info) {
                           return Info.param.Name;
                         });

// ---------------------------------------------------------------------------------------------
// Writing: the exact file that results, and that it reads back.

const TFormSettings Saved{1, 2, 3, 4,
                          "/data/m\xC3\xBC"
                          "de/base 1.hcn"};
// The four number lines for Saved, in the order new keys are added. They and SavedOptions repeat
// Saved's values as text, so the three constants must be changed together.
const std::string SavedLines = "Top=1\nLeft=2\nWidth=3\nHeight=4\n";
// The literal is split before "de" because a hex escape takes in all hex digits that follow; d and
// e would otherwise become part of \xBC.
const std::string SavedOptions = "[OPTIONS]\nLastFN=/data/m\xC3\xBC"
                                 "de/base 1.hcn\n";

// Before is the file as it stands, or no file at all when it holds no value. After is the whole
// file expected, byte for byte, including the lines that the save must not touch.
struct WriteCase {
  std::string Name;
  std::optional<std::string> Before;
  TFormSettings Values;
  std::string After;
};

std::ostream& operator<<(std::ostream& Out, const WriteCase& C) {
  return Out << C.Name;
}

// A key already in the file is replaced where it stands, with its spelling and the blanks around
// the equals sign kept: "Top = 9" becomes "Top = 1". With duplicates only the first is changed,
// which is also the one that reading uses. Missing keys go after the last key of the first
// matching section, ahead of blank lines or comments that follow it, and a missing section goes to
// the end of the file.
std::vector<WriteCase> WriteCases() {
  // In these rows added lines take the line end of the file's first line, while existing lines
  // keep their own. In EachLineKeepsItsEnd the first line ends in CR CR LF, so Width, Height and
  // the new section do too, but Top keeps its CR. A last line without an end gets one before
  // anything is added after it. Reading strips one pair of quotes, so a name that has its own pair
  // is written inside another.
  return {
      {"FirstRunWritesFiveKeys", std::nullopt, Saved, "[FORM]\n" + SavedLines + SavedOptions},
      {"EmptyFile", "", Saved, "[FORM]\n" + SavedLines + SavedOptions},
      {"KeepsOtherSectionsKeysAndComments",
       "; settings\n[FORM]\n; where the window was\nTop = 9\nOther=x\n\n[Mine]\nk=v\n"
       "; trailing comment\n",
       Saved,
       "; settings\n[FORM]\n; where the window was\nTop = 1\nOther=x\nLeft=2\nWidth=3\n"
       "Height=4\n\n[Mine]\nk=v\n; trailing comment\n" +
           SavedOptions},
      {"NamesMatchedInAnyCaseAndKept", "[form]\ntop=5\nHEIGHT=7\n[options]\nlastfn=old\n", Saved,
       "[form]\ntop=1\nHEIGHT=4\nLeft=2\nWidth=3\n[options]\nlastfn=/data/m\xC3\xBC"
       "de/base 1.hcn\n"},
      {"FirstDuplicateReplaced", "[FORM]\nTop=7\nTop=8\n[FORM]\nLeft=9\n", Saved,
       "[FORM]\nTop=1\nTop=8\nLeft=2\nWidth=3\nHeight=4\n[FORM]\nLeft=9\n" + SavedOptions},
      {"CrLfKept", "[FORM]\r\nTop=7\r\n", Saved,
       "[FORM]\r\nTop=1\r\nLeft=2\r\nWidth=3\r\nHeight=4\r\n[OPTIONS]\r\nLastFN=/data/m\xC3\xBC"
       "de/base 1.hcn\r\n"},
      {"NoFinalNewline", "[Mine]\nk=v", Saved, "[Mine]\nk=v\n[FORM]\n" + SavedLines + SavedOptions},
      {"ByteOrderMarkKept", "\xEF\xBB\xBF[FORM]\nTop=7\n", Saved,
       "\xEF\xBB\xBF[FORM]\n" + SavedLines + SavedOptions},
      {"BinaryLinesKept", "[Mine]\nk=\0\xFF\xFE\n\x01\x02 garbage\n[FORM]\nTop=7\n"s, Saved,
       "[Mine]\nk=\0\xFF\xFE\n\x01\x02 garbage\n[FORM]\n"s + SavedLines + SavedOptions},
      {"ExtremeValues",
       std::nullopt,
       {INT32_MIN, INT32_MAX, 0, -1, ""},
       "[FORM]\nTop=-2147483648\nLeft=2147483647\nWidth=0\nHeight=-1\n[OPTIONS]\nLastFN=\n"},
      // Blanks at either end of a name, and quotes around all of it, would be lost on reading
      // unless the name is written in quotes.
      {"BlanksAroundNameQuoted",
       std::nullopt,
       {1, 2, 3, 4, " /data/my logs/a.hcn\t"},
       "[FORM]\n" + SavedLines + "[OPTIONS]\nLastFN=\" /data/my logs/a.hcn\t\"\n"},
      {"CtrlZAtEndOfNameQuoted",
       std::nullopt,
       {1, 2, 3, 4, "/data/a.hcn\x1A"},
       "[FORM]\n" + SavedLines + "[OPTIONS]\nLastFN=\"/data/a.hcn\x1A\"\n"},
      {"CtrlZAfterValueReplaced", "[FORM]\r\nHeight=300\x1A", Saved,
       "[FORM]\r\nHeight=4\r\nTop=1\r\nLeft=2\r\nWidth=3\r\n[OPTIONS]\r\nLastFN=/data/m\xC3\xBC"
       "de/base 1.hcn\r\n"},
      {"QuotedNameQuotedAgain",
       "[OPTIONS]\nLastFN = 'old'\n",
       {1, 2, 3, 4, "'a.hcn'"},
       "[OPTIONS]\nLastFN = \"'a.hcn'\"\n[FORM]\n" + SavedLines},
      {"CrLinesKept", "[FORM]\rTop=7\r; note\r\n", Saved,
       "[FORM]\rTop=1\rLeft=2\rWidth=3\rHeight=4\r; note\r\n[OPTIONS]\rLastFN=/data/m\xC3\xBC"
       "de/base 1.hcn\r"},
      {"EachLineKeepsItsEnd", "[Mine]\r\r\nk=v\n[FORM]\r\nTop=7\rLeft=8\r\r\n", Saved,
       "[Mine]\r\r\nk=v\n[FORM]\r\nTop=1\rLeft=2\r\r\nWidth=3\r\r\nHeight=4\r\r\n[OPTIONS]\r\r\n"
       "LastFN=/data/m\xC3\xBC"
       "de/base 1.hcn\r\r\n"},
      {"Utf16LeKept", Utf16Le(u"\uFEFF; K\u00FCrzel \U0001F600\r\n[FORM]\r\nTop=7\r\n"), Saved,
       Utf16Le(u"\uFEFF; K\u00FCrzel \U0001F600\r\n[FORM]\r\nTop=1\r\nLeft=2\r\nWidth=3\r\n"
               u"Height=4\r\n[OPTIONS]\r\nLastFN=/data/m\u00FCde/base 1.hcn\r\n")},
      {"Utf16BeKept", Utf16Be(u"\uFEFF[FORM]\nTop=7\n"), Saved,
       Utf16Be(u"\uFEFF[FORM]\nTop=1\nLeft=2\nWidth=3\nHeight=4\n[OPTIONS]\n"
               u"LastFN=/data/m\u00FCde/base 1.hcn\n")},
  };
}

class WriteSettingsTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteSettingsTest, ChangesOnlyItsKeysAndReadsBack) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  if (GetParam().Before)
    testsupport::writeFile(Path, *GetParam().Before);
  WriteFormSettings(Path, GetParam().Values);
  // The exact bytes come first: a file could read back correctly and still have lost a comment, a
  // foreign key or its encoding.
  EXPECT_EQ(ReadText(Path), GetParam().After);
  // No row writes a value equal to Current's in the same field, so a key that was not stored shows
  // up here as Current's value.
  EXPECT_EQ(Describe(ReadOver(Path, Current)), Describe(GetParam().Values));
  EXPECT_EQ(FolderEntries(Dir.path()), std::vector<std::string>{"tovrast.ini"})
      << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteSettingsTest, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& Info) {
                           return Info.param.Name;
                         });

// A value with a line break cannot be stored: it would end its line and let the rest stand as
// keys of its own. The keys before it are saved; the file gains nothing from it.
struct RefusedCase {
  std::string Name;
  // Handed to WriteFormSettings in place of Saved.LastFN; the four numbers stay valid.
  std::string LastFN;
};

std::ostream& operator<<(std::ostream& Out, const RefusedCase& C) {
  return Out << C.Name;
}

class RefusedValueTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedValueTest, ThrowsAfterTheEarlierKeys) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  TFormSettings Values = Saved;
  Values.LastFN = GetParam().LastFN;
  EXPECT_THROW(WriteFormSettings(Path, Values), EIniFileError);
  // LastFN is written after the four numbers, so these are already in the file when the exception
  // comes. There is no [OPTIONS] heading either: the refused value is turned down before its
  // section is added.
  EXPECT_EQ(ReadText(Path), "[FORM]\n" + SavedLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedValueTest,
                         testing::Values(RefusedCase{"NewlineInjectingAKey", "/a\n[FORM]\nTop=666"},
                                         RefusedCase{"CarriageReturn", "/a\rb.hcn"},
                                         RefusedCase{"TrailingNewline", "/a/b.hcn\n"}),
                         [](const testing::TestParamInfo<RefusedCase>& Info) {
                           return Info.param.Name;
                         });

// A save that could not write the file back faithfully leaves it as it was, byte for byte: a
// UTF-16 file that is not valid UTF-16, or a value with no UTF-16 form for a UTF-16 file.
// Reading such a file still gives what it holds.
struct UnsavableCase {
  // Either File is not valid UTF-16 or LastFN has no UTF-16 form; one fault per row shows which of
  // the two stops the save.
  std::string Name;
  std::string File;
  std::string LastFN;
};

std::ostream& operator<<(std::ostream& Out, const UnsavableCase& C) {
  return Out << C.Name;
}

class UnsavableTest : public testing::TestWithParam<UnsavableCase> {};

TEST_P(UnsavableTest, FileLeftByteForByte) {
  TempDir Dir;
  const std::string Path = Dir.file("tovrast.ini");
  testsupport::writeFile(Path, GetParam().File);
  // Every row's file holds Top=5, also those with broken UTF-16. Reading puts up with the damage
  // that makes the save refuse.
  EXPECT_EQ(ReadOver(Path, Current).Top, 5);
  // Writes the one key directly. WriteFormSettings would store the four numbers first, and where
  // only the name is at fault those would succeed and change the file.
  TIniFile Ini(Path);
  EXPECT_THROW(Ini.WriteString("OPTIONS", "LastFN", GetParam().LastFN), EIniFileError);
  EXPECT_EQ(ReadText(Path), GetParam().File);
  EXPECT_EQ(FolderEntries(Dir.path()), std::vector<std::string>{"tovrast.ini"});
}

// The first five rows have a damaged file: an odd number of bytes, or surrogates without a
// partner. The big-endian row has a low unit before a high one, an order that makes no pair. The
// last four have a valid file and a name that is not valid UTF-8: FF never occurs in UTF-8, ED A0
// 80 would encode the surrogate U+D800, C0 AF is a slash in two bytes where one is required, and
// E2 82 lacks the last byte of a three-byte character.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsavableTest,
    testing::Values(
        UnsavableCase{"OddByteAtEnd", Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\n") + "\x0A", "/a.hcn"},
        UnsavableCase{"LoneHighSurrogate",
                      Utf16Le(u"\uFEFF; " + LoneHigh + u"x\r\n[FORM]\r\nTop=5\r\n"), "/a.hcn"},
        UnsavableCase{"LoneLowSurrogate",
                      Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\n; " + LoneLow + u"\r\n"), "/a.hcn"},
        UnsavableCase{"HighSurrogateLast", Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\n" + LoneHigh),
                      "/a.hcn"},
        UnsavableCase{"BigEndianLoneSurrogate",
                      Utf16Be(u"\uFEFF[FORM]\nTop=5\n;" + LoneLow + LoneHigh + u"\n"), "/a.hcn"},
        UnsavableCase{"NameNotUtf8", Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\n"), "/logs/\xFF.hcn"},
        UnsavableCase{"NameWithEncodedSurrogate", Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\n"),
                      "/logs/\xED\xA0\x80.hcn"},
        UnsavableCase{"NameWithOverlongSlash", Utf16Be(u"\uFEFF[FORM]\nTop=5\n"),
                      "/logs\xC0\xAF.hcn"},
        UnsavableCase{"NameCutShort", Utf16Le(u"\uFEFF[FORM]\r\nTop=5\r\n"), "/logs/\xE2\x82"}),
    [](const testing::TestParamInfo<UnsavableCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Saving replaces the file as a whole and keeps what it was: its permissions, and a link.

struct KeepCase {
  std::string Name;
  bool ThroughLink;
  // False together with ThroughLink gives a link that points to nothing; the save must then create
  // the file it points to.
  bool TargetExists;
  // Permission bits set before the save and expected after it. Not used when TargetExists is
  // false.
  mode_t Mode;
};

std::ostream& operator<<(std::ostream& Out, const KeepCase& C) {
  return Out << C.Name;
}

class SaveKeepsTest : public testing::TestWithParam<KeepCase> {};

TEST_P(SaveKeepsTest, PermissionsAndLinkSurvive) {
  TempDir Dir;
  // The target gets a folder of its own, so the listing at the end shows whatever a save leaves
  // beside it, without the link in between.
  fs::create_directory(Dir.path() / "real");
  const std::string Target = Dir.file("real/settings.ini");
  const std::string Path = GetParam().ThroughLink ? Dir.file("tovrast.ini") : Target;
  if (GetParam().TargetExists) {
    testsupport::writeFile(Target, "[Mine]\nk=v\n");
    // Set explicitly because the mode of a newly created file depends on the umask of the process
    // running the tests.
    ASSERT_EQ(chmod(Target.c_str(), GetParam().Mode), 0);
  }
  // A relative link target is resolved from the folder that holds the link, so this leads to
  // Target wherever the temporary folder is.
  if (GetParam().ThroughLink)
    fs::create_symlink("real/settings.ini", Path);

  WriteFormSettings(Path, Saved);

  const std::string Before = GetParam().TargetExists ? "[Mine]\nk=v\n" : "";
  EXPECT_EQ(ReadText(Target), Before + "[FORM]\n" + SavedLines + SavedOptions);
  if (GetParam().ThroughLink) {
    // is_symlink looks at the entry itself and does not follow it. Reading the text alone would
    // not tell a kept link from a file put in its place.
    EXPECT_TRUE(fs::is_symlink(Path)) << "the link was replaced by a file";
  }
  struct stat St {};
  ASSERT_EQ(stat(Target.c_str(), &St), 0);
  if (GetParam().TargetExists) {
    // The mask removes the file type from st_mode and leaves the permission bits with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(St.st_mode & 07777, GetParam().Mode);
  }
  EXPECT_EQ(FolderEntries(Dir.path() / "real"), std::vector<std::string>{"settings.ini"});
}

// AllWritable catches a replacement file that keeps its creation mode: under the common umask 022
// it would end up as 0644 and not 0666.
INSTANTIATE_TEST_SUITE_P(Cases, SaveKeepsTest,
                         testing::Values(KeepCase{"PrivateFile", false, true, 0600},
                                         KeepCase{"GroupReadable", false, true, 0640},
                                         KeepCase{"AllWritable", false, true, 0666},
                                         KeepCase{"ThroughLink", true, true, 0600},
                                         KeepCase{"ThroughDanglingLink", true, false, 0}),
                         [](const testing::TestParamInfo<KeepCase>& Info) {
                           return Info.param.Name;
                         });

// ---------------------------------------------------------------------------------------------
// Something other than a settings file at the path: reading gives the defaults without hanging,
// writing throws and leaves it alone.

enum class Obstacle { Folder, Fifo, MissingFolder, FileAsFolder, LinkLoop };

// Kind selects what the test puts at the path, or in its parent's place, before reading and
// writing.
struct ObstacleCase {
  std::string Name;
  Obstacle Kind;
};

std::ostream& operator<<(std::ostream& Out, const ObstacleCase& C) {
  return Out << C.Name;
}

class NotASettingsFileTest : public testing::TestWithParam<ObstacleCase> {};

TEST_P(NotASettingsFileTest, ReadDefaultsWriteThrows) {
  TempDir Dir;
  std::string Path = Dir.file("tovrast.ini");
  switch (GetParam().Kind) {
  case Obstacle::Folder:
    fs::create_directory(Path);
    // A file inside makes the folder non-empty, so the test can also see that its content outlives
    // the refused write.
    testsupport::writeFile(Path + "/inside", "[FORM]\nTop=5\n");
    break;
  case Obstacle::Fifo:
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and here
    // none does. A reader that opened it in the plain way would hang the test.
    ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    break;
  case Obstacle::MissingFolder:
    // Neither parent folder exists. The write must throw and not create them; a new Korvane folder
    // would show in the second listing.
    Path = Dir.file("Korvane/Velmora/tovrast.ini");
    break;
  case Obstacle::FileAsFolder:
    // A plain file stands where the path needs a folder, so the path cannot be resolved, and that
    // file must stay.
    testsupport::writeFile(Dir.file("Korvane"), "a file");
    Path = Dir.file("Korvane/tovrast.ini");
    break;
  case Obstacle::LinkLoop:
    // The link names itself, so following it never reaches a file and the system reports an error.
    fs::create_symlink("tovrast.ini", Path);
    break;
  }
  // Taken once the obstacle is in place, so the comparison after the write shows anything added or
  // removed by it.
  const std::vector<std::string> Entries = FolderEntries(Dir.path());
  EXPECT_EQ(Describe(ReadOver(Path, Current)), Describe(Current));
  EXPECT_THROW(WriteFormSettings(Path, Saved), EIniFileError);
  EXPECT_EQ(FolderEntries(Dir.path()), Entries);
  if (GetParam().Kind == Obstacle::Folder) {
    EXPECT_EQ(ReadText(Path + "/inside"), "[FORM]\nTop=5\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, NotASettingsFileTest,
                         testing::Values(ObstacleCase{"Folder", Obstacle::Folder},
                                         ObstacleCase{"Fifo", Obstacle::Fifo},
                                         ObstacleCase{"MissingFolder", Obstacle::MissingFolder},
                                         ObstacleCase{"FileWhereFolderIs", Obstacle::FileAsFolder},
                                         ObstacleCase{"LinkToItself", Obstacle::LinkLoop}),
                         [](const testing::TestParamInfo<ObstacleCase>& Info) {
                           return Info.param.Name;
                         });

// ---------------------------------------------------------------------------------------------
// Permissions. Root ignores file permissions, and CI runs as root, so these run in a child
// process that first gives up the two capabilities that let it (CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH). A non-root user has neither to begin with.

using testsupport::DropFileOverride;

// Runs Body in a child without those capabilities and returns its text; "skip: ..." when the
// child could not give them up, so that the test can say so instead of passing falsely.
std::string RunWithoutFileOverride(const std::string& Probe,
                                   const std::function<std::string()>& Body) {
  // The pipe carries the child's text to the parent. Each failure in this function returns a text
  // that does not begin with "skip:", so the caller's comparison fails and the test is not passed
  // over.
  int Fds[2];
  if (pipe(Fds) != 0)
    return "pipe failed";
  // Giving up capabilities affects the child alone; the parent keeps its own for the remaining
  // tests and for cleaning up.
  const pid_t Child = fork();
  if (Child < 0)
    return "fork failed";
  if (Child == 0) {
    close(Fds[0]);
    std::string Result;
    if (!DropFileOverride())
      Result = "skip: cannot drop CAP_DAC_OVERRIDE/CAP_DAC_READ_SEARCH";
    else if (const int Fd = open(Probe.c_str(), O_RDONLY); Fd >= 0) {
      close(Fd);
      // Dropping the capabilities can succeed and permissions still not apply, for example on a
      // file system that does not enforce them. Opening the mode-000 probe finds that out before
      // Body runs.
      Result = "skip: a mode-000 file still opens, permissions are not enforced here";
    } else {
      try {
        // An exception must not leave this block, or the child would unwind into its copy of the
        // test runner and go on running tests. Its message goes back as the result instead.
        Result = Body();
      } catch (const std::exception& E) {
        Result = std::string("escaped: ") + E.what();
      }
    }
    const ssize_t Ignored = write(Fds[1], Result.data(), Result.size());
    (void)Ignored;
    // Ends the child without running the callers' destructors or exit handlers, and without
    // flushing output buffers copied from the parent, which would print their text twice.
    _exit(0);
  }
  // The parent has to close its copy of the write end. As long as one is open, read never reports
  // the end of the data and the loop below would wait forever.
  close(Fds[1]);
  std::string Out;
  char Buffer[4096];
  ssize_t N;
  // Reads until the child's end is closed, which gives 0. A read interrupted by a signal gives -1
  // with EINTR: it is tried again, and the inner check keeps the negative count out of append.
  while ((N = read(Fds[0], Buffer, sizeof Buffer)) > 0 || (N < 0 && errno == EINTR))
    if (N > 0)
      Out.append(Buffer, static_cast<std::size_t>(N));
  close(Fds[0]);
  int Status = 0;
  // Collects the child so that it does not remain as a zombie, and gets the status. A child that
  // crashed is reported as such even if it had already sent some text.
  waitpid(Child, &Status, 0);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
    return "child ended abnormally";
  return Out;
}

// The modes are in force while the child runs. FileMode has no meaning when FileExists is false.
struct PermissionCase {
  std::string Name;
  bool FileExists;
  mode_t FileMode;
  mode_t FolderMode;
  std::string Expected; // what the child reports: the Top it read and whether the write threw
};

std::ostream& operator<<(std::ostream& Out, const PermissionCase& C) {
  return Out << C.Name;
}

class PermissionTest : public testing::TestWithParam<PermissionCase> {};

TEST_P(PermissionTest, ReadWhatCanBeReadNeverClobber) {
  TempDir Dir;
  const fs::path Folder = Dir.path() / "cfg";
  fs::create_directory(Folder);
  const std::string Path = (Folder / "tovrast.ini").string();
  const std::string Original = "; mine\n[FORM]\nTop=5\n";
  if (GetParam().FileExists) {
    testsupport::writeFile(Path, Original);
    ASSERT_EQ(chmod(Path.c_str(), GetParam().FileMode), 0);
  }
  // The probe lies outside the cfg folder, so the folder's mode does not affect it and it is not
  // counted in the listing at the end.
  const std::string Probe = Dir.file("probe");
  testsupport::writeFile(Probe, "x");
  ASSERT_EQ(chmod(Probe.c_str(), 0), 0);
  // Must come after the file is created and its mode set: with 0500 the folder takes no new files,
  // and with 0000 nothing in it can be reached.
  ASSERT_EQ(chmod(Folder.c_str(), GetParam().FolderMode), 0);

  // The child shares no memory with the test, so it cannot use EXPECT macros to any effect here.
  // It puts what it saw into one text, which the parent compares.
  const std::string Report = RunWithoutFileOverride(Probe, [&] {
    const TFormSettings Read = ReadOver(Path, Current);
    bool Threw = false;
    try {
      WriteFormSettings(Path, Saved);
    } catch (const EIniFileError&) {
      Threw = true;
    }
    return "Top=" + std::to_string(Read.Top) + (Threw ? " write threw" : " write saved");
  });
  // The folder is opened up again before anything can leave the test, including the skip, because
  // a user other than root could otherwise neither inspect nor delete its content.
  ASSERT_EQ(chmod(Folder.c_str(), 0700), 0);
  // Makes the file readable for the comparison below and also checks its presence: chmod succeeds
  // exactly when there is a file, so one created or deleted by the refused write fails here.
  ASSERT_EQ(chmod(Path.c_str(), 0600) == 0, GetParam().FileExists);
  if (Report.rfind("skip:", 0) == 0)
    GTEST_SKIP() << Report;
  EXPECT_EQ(Report, GetParam().Expected);
  if (GetParam().FileExists) {
    EXPECT_EQ(ReadText(Path), Original) << "the file was changed or replaced";
  }
  // One entry or none, as before the write; a leftover temporary file would raise the count.
  EXPECT_EQ(FolderEntries(Folder).size(), GetParam().FileExists ? 1u : 0u);
}

// Top=5 means the file was read and Top=11 that Current's value was used. In ReadOnlyFile the
// folder is writable, so replacing the file would be possible, yet the save must respect the
// file's own mode. In ReadOnlyFolder it is the other way round: the file is writable but no new
// file can be put beside it. The write throws in each row.
INSTANTIATE_TEST_SUITE_P(
    Cases, PermissionTest,
    testing::Values(PermissionCase{"ReadOnlyFile", true, 0444, 0700, "Top=5 write threw"},
                    PermissionCase{"ReadOnlyFolder", true, 0644, 0500, "Top=5 write threw"},
                    PermissionCase{"ReadOnlyFolderNoFile", false, 0, 0500, "Top=11 write threw"},
                    // Writable but unreadable: saving would replace lines it never saw.
                    PermissionCase{"WriteOnlyFile", true, 0200, 0700, "Top=11 write threw"},
                    PermissionCase{"UnsearchableFolder", true, 0644, 0000, "Top=11 write threw"}),
    [](const testing::TestParamInfo<PermissionCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Where the file lives: the per-user folder, then Korvane/Velmora, then the executable's name.

// XDG_CONFIG_HOME set for the object's lifetime.
struct ScopedConfigHome : testsupport::EnvVar {
  explicit ScopedConfigHome(const std::string& Value) : EnvVar("XDG_CONFIG_HOME", Value) {}
};

struct NameCase {
  std::string Name;
  // The path the program was started as; its folder must have no influence on the result.
  std::string Executable;
  std::string FileName;
};

std::ostream& operator<<(std::ostream& Out, const NameCase& C) {
  return Out << C.Name;
}

class SettingsFileNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SettingsFileNameTest, NamedAfterTheExecutable) {
  // The object needs a name: an unnamed temporary would be destroyed at the end of this statement,
  // before the call below. The unusual characters in the value must come back unchanged in the
  // path.
  const ScopedConfigHome Home("/home/surveyor/.config~?");
  EXPECT_EQ(SettingsFileName(GetParam().Executable),
            "/home/surveyor/.config~?/Korvane/Velmora/" + GetParam().FileName);
}

// The folder is dropped and the last extension replaced by .ini, or .ini added when there is none.
// Only the part after the last dot goes, so tovrast.old.bin gives tovrast.old.ini; the dot in
// tools.d belongs to a folder and does not count. Upper and lower case are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileNameTest,
    testing::Values(NameCase{"BareName", "tovrast", "tovrast.ini"},
                    NameCase{"WindowsName", "/usr/bin/Tovrast.exe", "Tovrast.ini"},
                    NameCase{"DotInFolderOnly", "/opt/tools.d/tovrast", "tovrast.ini"},
                    NameCase{"TwoDots", "/opt/tovrast.old.bin", "tovrast.old.ini"},
                    NameCase{"RenamedExecutable", "/usr/local/bin/velmora", "velmora.ini"}),
    [](const testing::TestParamInfo<NameCase>& Info) { return Info.param.Name; });

TEST(SettingsFileNameTwoUsers, EachGetsAFileOfTheirOwn) {
  TempDir Dir;
  const TFormSettings First{1, 1, 100, 100, "/first.hcn"};
  const TFormSettings Second{2, 2, 200, 200, "/second.hcn"};
  std::string FirstPath, SecondPath;
  {
    // The inner scope ends the setting before the second user's begins. The path is worked out
    // while the variable is set and used later, when it no longer is.
    const ScopedConfigHome Home(Dir.file("first"));
    FirstPath = SettingsFileName("/usr/bin/tovrast");
  }
  {
    const ScopedConfigHome Home(Dir.file("second"));
    SecondPath = SettingsFileName("/usr/bin/tovrast");
  }
  ASSERT_NE(FirstPath, SecondPath);
  // WriteFormSettings does not create folders; with the parent missing it throws, as the
  // MissingFolder case shows.
  for (const std::string& P : {FirstPath, SecondPath})
    fs::create_directories(fs::path(P).parent_path());
  WriteFormSettings(FirstPath, First);
  // Both files are written before either is read. If the two paths led to the same file, the first
  // comparison would find the second user's values.
  WriteFormSettings(SecondPath, Second);
  EXPECT_EQ(Describe(ReadOver(FirstPath, Current)), Describe(First));
  EXPECT_EQ(Describe(ReadOver(SecondPath, Current)), Describe(Second));
}

} // namespace
