// The header text: Windows-1252 decoding into UTF-8, the cut at the first NUL, and the checks
// that refuse a missing or short file.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HeaderPreview.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// The size goes along with the pointer, so bytes after a NUL reach the decoder and the cut at the
// NUL is its own work.
std::string Decode(const std::string& Bytes) {
  return DecodeHeaderText(reinterpret_cast<const unsigned char*>(Bytes.data()), Bytes.size());
}

// 0xA0..0xFF as the UTF-8 of U+00A0..U+00FF, written out byte by byte.
std::string LatinUpperHalfUtf8() {
  std::string S;
  // B is an int because an 8-bit counter could not pass 0xFF and the loop would not end.
  for (int B = 0xA0; B <= 0xFF; ++B) {
    // Code points below U+00C0 have the lead byte C2, the rest C3; the second byte carries the low
    // six bits. 0xE9 gives C3 and 0x80 | 0x29 = A9.
    S += static_cast<char>(B < 0xC0 ? 0xC2 : 0xC3);
    S += static_cast<char>(0x80 | (B & 0x3F));
  }
  return S;
}

// The same range in the same order as the expected text above, one raw byte per character.
std::string LatinUpperHalfBytes() {
  std::string S;
  for (int B = 0xA0; B <= 0xFF; ++B)
    S += static_cast<char>(B);
  return S;
}

// What a byte that Windows-1252 leaves undefined decodes to: Windows' own table for that code
// page gives the C1 control of the same number; the table that stands for it on Linux gives
// nothing.
std::string Undefined(unsigned char Byte) {
#ifdef _WIN32
  // From 0x80 to 0xBF the second UTF-8 byte equals the code point, so 0x81 becomes C2 81 with no
  // arithmetic.
  return {static_cast<char>(0xC2), static_cast<char>(Byte)};
#else
  (void)Byte;
  return {};
#endif
}

struct DecodeCase {
  std::string Name;
  std::string Bytes;
  std::string Expected;
};

class HeaderDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(HeaderDecode, GivesUtf8) {
  EXPECT_EQ(Decode(GetParam().Bytes), GetParam().Expected);
}

// Literals are split after some hex escapes because a following b, c or d would be read as another
// hex digit. Strings with a NUL are given their length, or they would end there before reaching
// the decoder.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HeaderDecode,
    ::testing::Values(
        DecodeCase{"PlainAscii", "HCN 2.0 base", "HCN 2.0 base"},
        DecodeCase{"ControlBytesKept", "a\r\nb\x1a\t\x01z", "a\r\nb\x1a\t\x01z"},
        DecodeCase{"CutAtFirstNul", std::string("AB\0CD", 5), "AB"},
        DecodeCase{"LeadingNulGivesNothing", std::string("\0AB", 3), ""},
        DecodeCase{"Cp1252DefinedHighBytes",
                   "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96"
                   "\x97\x98\x99\x9A\x9B\x9C\x9E\x9F",
                   "\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152"
                   "\u017D\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A"
                   "\u0153\u017E\u0178"},
        DecodeCase{"UndefinedBytesGiveNothing",
                   "a\x81"
                   "b\x8D\x8F\x90"
                   "c\x9D"
                   "d",
                   "a" + Undefined(0x81) + "b" + Undefined(0x8D) + Undefined(0x8F) +
                       Undefined(0x90) + "c" + Undefined(0x9D) + "d"},
        DecodeCase{"LatinSpotChecks", "\xA0\xA9\xC0\xE9\xFF", "\u00A0\u00A9\u00C0\u00E9\u00FF"},
        DecodeCase{"LatinUpperHalf", LatinUpperHalfBytes(), LatinUpperHalfUtf8()}),
    RowName<DecodeCase>);

// ---------------------------------------------------------------------------------------------

struct PreviewCase {
  std::string Name;
  std::function<void(const std::string&)> Make; // makes what stands at the path, if anything
  // Tells which kind of text is expected: the decoded header when true, the message of refusal
  // when false.
  bool Ok;
  std::string Expected; // "<path>" stands for the path
};

// Runs through A to Z again and again, without a NUL, so the length of the preview is set by the
// read alone and not by a cut. Letter 26 is A again, and the 512th is R.
std::string Letters(std::size_t N) {
  std::string S;
  for (std::size_t I = 0; I < N; ++I)
    S += static_cast<char>('A' + I % 26);
  return S;
}

// Pads the header with NULs to 512 bytes, or cuts a longer one to that size, then adds 14 bytes of
// payload. The explicit length keeps the NUL inside the payload.
std::string WithPayload(std::string Header) {
  Header.resize(512, '\0');
  return Header + std::string("\x01\x02payload\x00more", 14);
}

class HeaderPreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(HeaderPreview, TextOrRefusal) {
  const PreviewCase& C = GetParam();
  TempDir Dir;
  const std::string Path = Dir.file("base.hcn");
  // An empty function leaves the path without a file, as the Missing case needs; calling it would
  // throw.
  if (C.Make)
    C.Make(Path);
  std::string Expected = C.Expected;
  // Replaces the first marker only, which is enough for the texts used here. The path is known
  // only now, once the folder exists.
  if (const auto At = Expected.find("<path>"); At != std::string::npos)
    Expected.replace(At, 6, Path);

  const THeaderPreview P = ReadHeaderPreview(Path);
  EXPECT_EQ(P.Ok, C.Ok);
  EXPECT_EQ(P.Text, Expected);
}

// A function rather than a fixed list, because the link case is added on some platforms only. The
// sizes 511 and 512 stand on either side of the smallest file accepted; at 512 bytes without a NUL
// the whole block is text.
std::vector<PreviewCase> PreviewCases() {
  std::vector<PreviewCase> Cases{
      PreviewCase{"Exactly512NoNul", [](const std::string& P) { writeFile(P, Letters(512)); }, true,
                  Letters(512)},
      PreviewCase{"LongerFileShowsOnly512",
                  [](const std::string& P) { writeFile(P, Letters(2000)); }, true, Letters(512)},
      PreviewCase{
          "NulPaddedHeader",
          [](const std::string& P) { writeFile(P, WithPayload("CHC HCN\r\nRECEIVER i80\r\n")); },
          true, "CHC HCN\r\nRECEIVER i80\r\n"},
      PreviewCase{"HighBytesDecoded",
                  [](const std::string& P) { writeFile(P, WithPayload("Caf\xE9 \x80\x81!")); },
                  true, "Caf\u00E9 \u20AC" + Undefined(0x81) + "!"},
      PreviewCase{"Bytes511TooSmall", [](const std::string& P) { writeFile(P, Letters(511)); },
                  false, "File is too small to evaluate!"},
      PreviewCase{"EmptyTooSmall", [](const std::string& P) { writeFile(P, std::string()); }, false,
                  "File is too small to evaluate!"},
      PreviewCase{"Missing", {}, false, "File '<path>' does not exist!"},
      PreviewCase{"FolderIsNoFile", [](const std::string& P) { fs::create_directory(U8Path(P)); },
                  false, "File '<path>' does not exist!"}};
#ifndef _WIN32
  // Making a symbolic link on Windows takes a privilege a test cannot count on.
  Cases.push_back(PreviewCase{"LinkToFileFollowed",
                              [](const std::string& P) {
                                // The target is written beside the link with 600 letters, so the
                                // expected 512 show both that the link was followed and that the
                                // limit still holds.
                                writeFile(P + ".real", Letters(600));
                                fs::create_symlink(P + ".real", P);
                              },
                              true, Letters(512)});
#endif
  return Cases;
}

INSTANTIATE_TEST_SUITE_P(Files, HeaderPreview, ::testing::ValuesIn(PreviewCases()),
                         RowName<PreviewCase>);

// An empty name gets the same refusal as a missing file, with empty quotes, rather than a text of
// its own.
TEST(HeaderPreviewName, EmptyNameDoesNotExist) {
  const THeaderPreview P = ReadHeaderPreview("");
  EXPECT_FALSE(P.Ok);
  EXPECT_EQ(P.Text, "File '' does not exist!");
}

} // namespace
