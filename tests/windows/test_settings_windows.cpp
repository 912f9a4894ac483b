// The settings file through the Windows profile functions: written and read back by the program
// and by the profile functions directly, the integer rules on top, names in any characters, and
// a file that cannot be written.

#include "uSettings.h"

#include "TestSupport.h"
#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::Listing;
using testsupport::PrintTo;
using testsupport::TempDir;
using testsupport::writeFile;
using wintest::W;

// The file's bytes, "<missing>" when there is none.
std::string ReadBytes(const std::string& Path) {
  try {
    return testsupport::ReadText(Path);
  } catch (const std::runtime_error&) {
    return "<missing>";
  }
}

// The profile functions keep a file in memory; these read it as it is on disk now.
void Forget(const std::string& File) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, W(File).c_str());
}

int ProfileInt(const std::string& File, const wchar_t* Section, const wchar_t* Key) {
  Forget(File);
  return static_cast<int>(GetPrivateProfileIntW(Section, Key, -12345, W(File).c_str()));
}

std::wstring ProfileString(const std::string& File, const wchar_t* Section, const wchar_t* Key) {
  Forget(File);
  wchar_t Buffer[2048] = {};
  const DWORD N =
      GetPrivateProfileStringW(Section, Key, L"<absent>", Buffer, 2048, W(File).c_str());
  return std::wstring(Buffer, N);
}

TEST(SettingsWindows, WrittenAndReadBackAlsoByTheProfileFunctions) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  WriteFormSettings(Ini, {226, -321, 637, 571, "C:\\logs\\base.hcn"});

  const TStoredFormSettings S = ReadFormSettings(Ini);
  EXPECT_EQ(S.Top, 226);
  EXPECT_EQ(S.Left, -321);
  EXPECT_EQ(S.Width, 637);
  EXPECT_EQ(S.Height, 571);
  EXPECT_EQ(S.LastFN, "C:\\logs\\base.hcn");

  EXPECT_EQ(ProfileInt(Ini, L"FORM", L"Top"), 226);
  EXPECT_EQ(ProfileInt(Ini, L"FORM", L"Left"), -321);
  EXPECT_EQ(ProfileInt(Ini, L"form", L"width"), 637);
  EXPECT_EQ(ProfileInt(Ini, L"FORM", L"Height"), 571);
  EXPECT_EQ(ProfileString(Ini, L"OPTIONS", L"LastFN"), L"C:\\logs\\base.hcn");
  // Written as UTF-16 with its byte-order mark, so that any name can be kept; nothing else is
  // left in the folder.
  EXPECT_EQ(ReadBytes(Ini).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"tovrast.ini"});
}

TEST(SettingsWindows, MissingFileHoldsNothing) {
  TempDir Dir;
  const TStoredFormSettings S = ReadFormSettings(Dir.file("none.ini"));
  EXPECT_FALSE(S.Top || S.Left || S.Width || S.Height || S.LastFN);
}

// ---------------------------------------------------------------------------------------------
// The integer rules, on values the profile functions hand over.

struct IntRow {
  const char* Name;
  const char* Stored; // the text after "Top=" in the file
  std::optional<std::int32_t> Read;
};

class SettingsIntegerRules : public testing::TestWithParam<IntRow> {};

TEST_P(SettingsIntegerRules, ReadThroughTheProfileFunctions) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  writeFile(Ini, std::string("[form]\r\nTOP=") + GetParam().Stored + "\r\n");
  EXPECT_EQ(ReadFormSettings(Ini).Top, GetParam().Read);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsIntegerRules,
    testing::Values(
        IntRow{"Decimal", "226", 226}, IntRow{"Negative", "-5000", -5000}, IntRow{"Plus", "+7", 7},
        IntRow{"Dollar", "$64", 100}, IntRow{"ZeroX", "0x64", 100}, IntRow{"LowerX", "x64", 100},
        IntRow{"UpperX", "X7FFFFFFF", INT32_MAX}, IntRow{"TopBitNegative", "$FFFFFFFF", -1},
        IntRow{"NegatedPattern", "-$80000000", INT32_MIN},
        IntRow{"Smallest", "-2147483648", INT32_MIN},
        IntRow{"PastLargest", "2147483648", std::nullopt},
        IntRow{"HexPast32Bits", "$100000000", std::nullopt},
        IntRow{"PrefixAlone", "0x", std::nullopt}, IntRow{"TrailingText", "12abc", std::nullopt},
        IntRow{"Empty", "", std::nullopt}, IntRow{"BlanksAround", "  42  ", 42},
        IntRow{"InQuotes", "\"20\"", 20}, IntRow{"InnerBlank", "4 2", std::nullopt},
        // Ctrl+Z, vertical tab and form feed are blanks around a value.
        IntRow{"CtrlZAfter", "300\x1A", 300}, IntRow{"VerticalTabFormFeed", "\v\f42\f\v", 42}),
    testsupport::RowName<IntRow>);

// A file from an old editor that ends with Ctrl+Z, the DOS end-of-file mark, after its last value.
TEST(SettingsWindows, CtrlZAtTheEndIsABlank) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  writeFile(Ini, std::string("[FORM]\r\nTop=5\r\nHeight=300\x1A"));
  const TStoredFormSettings S = ReadFormSettings(Ini);
  EXPECT_EQ(S.Top, 5);
  EXPECT_EQ(S.Height, 300);
}

// ---------------------------------------------------------------------------------------------
// File names in any characters, in a new file and in one the profile functions wrote in the
// ANSI code page.

struct NameRow {
  const char* Name;
  std::string LastFN; // UTF-8
  std::string Before; // the file's bytes before the save; "<none>" for no file
};

class SettingsLastFN : public testing::TestWithParam<NameRow> {};

TEST_P(SettingsLastFN, RoundTrips) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  if (GetParam().Before != "<none>")
    writeFile(Ini, GetParam().Before);
  WriteFormSettings(Ini, {1, 2, 3, 4, GetParam().LastFN});
  EXPECT_EQ(ReadFormSettings(Ini).LastFN, GetParam().LastFN);
  EXPECT_EQ(ProfileString(Ini, L"OPTIONS", L"LastFN"), W(GetParam().LastFN));
  EXPECT_EQ(ProfileInt(Ini, L"FORM", L"Height"), 4);
  // What else the file held stays.
  if (GetParam().Before.find("[OTHER]") != std::string::npos) {
    EXPECT_EQ(ProfileString(Ini, L"OTHER", L"Key"), L"Wert \u00e4");
  }
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"tovrast.ini"});
}

std::string Utf16LeFile(const std::wstring& Text) {
  std::string Bytes = "\xFF\xFE";
  for (const wchar_t C : Text) {
    Bytes += static_cast<char>(C & 0xFF);
    Bytes += static_cast<char>(C >> 8);
  }
  return Bytes;
}

// "Wert \xe4" is "Wert ä" in Windows-1252, the ANSI code page of the run's wine prefix.
const std::string AnsiFile = "[OTHER]\r\nKey=Wert \xe4\r\n[OPTIONS]\r\nLastFN=C:\\old.hcn\r\n";

INSTANTIATE_TEST_SUITE_P(
    Names, SettingsLastFN,
    testing::Values(NameRow{"Ascii", "C:\\logs\\base.hcn", "<none>"},
                    NameRow{"Latin",
                            "C:\\Daten\\M\xC3\xBCller\\Stra\xC3\x9F"
                            "e.hcn",
                            "<none>"},
                    NameRow{"Cjk", "C:\\\xE6\xB8\xAC\xE9\x87\x8F\\\xE6\x97\xA5\xE6\x9C\xAC.hcn",
                            "<none>"},
                    NameRow{"OutsideTheBmp", "C:\\x\\\xF0\x9F\x98\x80 base.hcn", "<none>"},
                    NameRow{"LeadingBlank", " C:\\a.hcn", "<none>"},
                    NameRow{"OwnQuotes", "\"C:\\a.hcn\"", "<none>"},
                    NameRow{"Unc", "\\\\server\\share\\\xCE\xB1\xCE\xB2.hcn", "<none>"},
                    NameRow{"IntoAnsiFile",
                            "C:\\\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5.hcn", AnsiFile},
                    NameRow{"IntoUtf16File", "C:\\\xE6\xB8\xAC.hcn",
                            Utf16LeFile(L"[OTHER]\r\nKey=Wert \u00e4\r\n")}),
    testsupport::RowName<NameRow>);

// A value longer than the profile functions hand back is cut to 2047 characters.
TEST(SettingsWindows, LongValueReadAsAtMost2047Characters) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  const std::string Long = "C:\\" + std::string(3000, 'a');
  WriteFormSettings(Ini, {1, 2, 3, 4, Long});
  EXPECT_EQ(ReadFormSettings(Ini).LastFN, Long.substr(0, 2047));
}

// ---------------------------------------------------------------------------------------------
// A file that cannot be written: the error is reported, the old file stays, nothing is left.

struct UnwritableRow {
  const char* Name;
  // Makes the obstacle in Dir; the settings file's path is returned.
  std::string (*Make)(const TempDir& Dir);
};

std::string ReadOnlyFile(const TempDir& Dir) {
  const std::string Ini = Dir.file("tovrast.ini");
  writeFile(Ini, "[FORM]\r\nTop=5\r\n");
  SetFileAttributesW(W(Ini).c_str(), FILE_ATTRIBUTE_READONLY);
  return Ini;
}

std::string FolderInTheWay(const TempDir& Dir) {
  const std::string Ini = Dir.file("tovrast.ini");
  CreateDirectoryW(W(Ini).c_str(), nullptr);
  return Ini;
}

std::string MissingFolder(const TempDir& Dir) {
  return Dir.file("missing\\tovrast.ini");
}

class SettingsUnwritable : public testing::TestWithParam<UnwritableRow> {};

TEST_P(SettingsUnwritable, ReportedAndLeftAsItWas) {
  TempDir Dir;
  const std::string Ini = GetParam().Make(Dir);
  const std::string Before = ReadBytes(Ini);
  const auto NamesBefore = Listing(Dir.path());
  try {
    WriteFormSettings(Ini, {1, 2, 3, 4, "C:\\a.hcn"});
    ADD_FAILURE() << "the save did not report its failure";
  } catch (const EIniFileError& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Unable to write to " + Ini + " (", 0), 0u) << E.what();
  }
  EXPECT_EQ(ReadBytes(Ini), Before);
  EXPECT_EQ(Listing(Dir.path()), NamesBefore);
}

INSTANTIATE_TEST_SUITE_P(Obstacles, SettingsUnwritable,
                         testing::Values(UnwritableRow{"ReadOnlyFile", ReadOnlyFile},
                                         UnwritableRow{"FolderInTheWay", FolderInTheWay},
                                         UnwritableRow{"MissingFolder", MissingFolder}),
                         testsupport::RowName<UnwritableRow>);

// A name the file cannot hold on one line is refused by its own write; the four bounds written
// before it are saved, as on Linux.
TEST(SettingsWindows, LineBreakInNameRefusedBoundsKept) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  EXPECT_THROW(WriteFormSettings(Ini, {1, 2, 3, 4, "C:\\a\r\n[FORM]\r\nTop=666"}), EIniFileError);
  const TStoredFormSettings S = ReadFormSettings(Ini);
  EXPECT_EQ(S.Top, 1);
  EXPECT_EQ(S.Height, 4);
  EXPECT_FALSE(S.LastFN);
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"tovrast.ini"});
}

// A second save replaces the first whole; another program's reads see the new values.
TEST(SettingsWindows, SecondSaveReplacesTheFirst) {
  TempDir Dir;
  const std::string Ini = Dir.file("tovrast.ini");
  WriteFormSettings(Ini, {1, 2, 3, 4, "C:\\first.hcn"});
  EXPECT_EQ(ProfileString(Ini, L"OPTIONS", L"LastFN"), L"C:\\first.hcn");
  WriteFormSettings(Ini, {5, 6, 7, 8, "C:\\second.hcn"});
  EXPECT_EQ(ReadFormSettings(Ini).LastFN, "C:\\second.hcn");
  EXPECT_EQ(ProfileInt(Ini, L"FORM", L"Top"), 5);
  EXPECT_EQ(Listing(Dir.path()), std::set<std::string>{"tovrast.ini"});
}

} // namespace
