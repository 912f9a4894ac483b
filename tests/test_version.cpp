// The version table, read from made-up tables and from the program's own version information,
// and the build text worked out of its FileVersion. Runs on Windows too, where the program's own
// table comes from its real version resource.

#include "Version.h"
#include "verinfo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// A made-up table that owns its strings.
struct FakeTable {
  std::vector<TVersionString> Strings;
  TVersionResource Resource;
  FakeTable(const char* Block, std::vector<TVersionString> S, std::size_t Size = 1234)
      : Strings(std::move(S)), Resource{Block, Strings.data(), Strings.size(), Size} {}
};

// Every test loads its own table; the build number is forgotten too, so no order matters.
class VersionTest : public testing::Test {
protected:
  void TearDown() override {
    LoadVersionTable();
    ResetBuildText();
  }
};

struct ItemCase {
  std::string Name;
  int Index;
  bool WithLabel;
  std::string Expected;
};

class VersionItemTest : public VersionTest, public testing::WithParamInterface<ItemCase> {};

TEST_P(VersionItemTest, LooksUpTheBlockStrings) {
  const FakeTable T("040904E4", {{"CompanyName", "Maker"},
                                 {"FileVersion", "1.2.3.4"},
                                 {"FileVersion", "9.9.9.9"},
                                 {"ProductName", "Thing"},
                                 {"OriginalFilename", nullptr},
                                 {"Comments", "A tool."},
                                 {"Unknown", "ignored"}});
  LoadVersionTableFrom(&T.Resource);
  EXPECT_EQ(GetVersionItem(GetParam().Index, GetParam().WithLabel), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionItemTest,
    testing::Values(ItemCase{"InfoSizeIsTheTableSize", 0, false, "1234"},
                    ItemCase{"InfoSizeLabelled", 0, true, "InfoSize: 1234"},
                    ItemCase{"CompanyName", 1, false, "Maker"},
                    ItemCase{"FirstOfTwoFileVersions", 3, true, "FileVersion: 1.2.3.4"},
                    ItemCase{"AbsentStringEmpty", 4, false, ""},
                    ItemCase{"AbsentStringLabelOnly", 5, true, "LegalCopyright: "},
                    ItemCase{"NullValueEmpty", 7, true, "OriginalFilename: "},
                    ItemCase{"ProductNameLabelled", 8, true, "ProductName: Thing"},
                    ItemCase{"LastIndex", 10, true, "Comments: A tool."},
                    ItemCase{"IndexBelowRange", -1, true, ""},
                    ItemCase{"IndexAboveRange", 11, true, ""},
                    ItemCase{"IndexFarOut", 1000000, false, ""}),
    RowName<ItemCase>);

// Tables that do not give the usual block: all strings read as empty.
struct EmptyCase {
  std::string Name;
  const char* Block;
  std::size_t Size;
  bool NoResource;
  std::string InfoSize;
};

class VersionWithoutStringsTest : public VersionTest,
                                  public testing::WithParamInterface<EmptyCase> {};

TEST_P(VersionWithoutStringsTest, StringsEmptyAndBuildBare) {
  const FakeTable T(GetParam().Block, {{"FileVersion", "1.2.3.4"}, {"ProductName", "Thing"}},
                    GetParam().Size);
  LoadVersionTableFrom(GetParam().NoResource ? nullptr : &T.Resource);
  ResetBuildText();
  EXPECT_EQ(GetVersionItem(0, false), GetParam().InfoSize);
  EXPECT_EQ(GetVersionItem(3, false), "");
  EXPECT_EQ(GetVersionItem(8, true), "ProductName: ");
  EXPECT_EQ(GetBuildText(), "Build ");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionWithoutStringsTest,
    testing::Values(EmptyCase{"NoResource", "040904E4", 100, true, ""},
                    EmptyCase{"SizeZeroCountsAsNone", "040904E4", 0, false, ""},
                    EmptyCase{"OtherLanguageBlock", "040704B0", 100, false, "100"},
                    EmptyCase{"OtherCodePage", "040904B0", 100, false, "100"}),
    RowName<EmptyCase>);

struct BuildCase {
  std::string Name;
  const char* FileVersion;
  std::string Expected;
};

class BuildTextTest : public VersionTest, public testing::WithParamInterface<BuildCase> {};

TEST_P(BuildTextTest, PartAfterTheLastDot) {
  const FakeTable T("040904E4", {{"FileVersion", GetParam().FileVersion}});
  LoadVersionTableFrom(&T.Resource);
  ResetBuildText();
  EXPECT_EQ(GetBuildText(), GetParam().Expected);
  EXPECT_EQ(GetBuildText(), GetParam().Expected) << "second call";
}

INSTANTIATE_TEST_SUITE_P(Cases, BuildTextTest,
                         testing::Values(BuildCase{"FourParts", "2020.7.22.3", "Build 3"},
                                         BuildCase{"NoDot", "7", "Build 7"},
                                         BuildCase{"TrailingDot", "1.2.", "Build "},
                                         BuildCase{"Empty", "", "Build "},
                                         BuildCase{"LeadingDots", "..5", "Build 5"},
                                         BuildCase{"LongLastPart", "1.0.0.12345", "Build 12345"},
                                         BuildCase{"TextAfterDot", "1.2-beta.rc1", "Build rc1"}),
                         RowName<BuildCase>);

// The build number is worked out once; only an empty one is worked out again.
struct CacheCase {
  std::string Name;
  const char* FirstVersion;
  const char* SecondVersion;
  std::string SecondText;
};

class BuildCacheTest : public VersionTest, public testing::WithParamInterface<CacheCase> {};

TEST_P(BuildCacheTest, SecondTableSeenOnlyWhenCacheEmpty) {
  const FakeTable First("040904E4", {{"FileVersion", GetParam().FirstVersion}});
  const FakeTable Second("040904E4", {{"FileVersion", GetParam().SecondVersion}});
  LoadVersionTableFrom(&First.Resource);
  ResetBuildText();
  GetBuildText();
  LoadVersionTableFrom(&Second.Resource);
  EXPECT_EQ(GetBuildText(), GetParam().SecondText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildCacheTest,
    testing::Values(CacheCase{"CachedNumberKept", "2020.7.22.3", "1.0.0.9", "Build 3"},
                    CacheCase{"EmptyNumberWorkedOutAgain", "1.2.", "1.0.0.9", "Build 9"}),
    RowName<CacheCase>);

// The program's own table, against the generated version header (both come from the project's
// version, so a broken template, resource script or wiring shows here).
struct OwnCase {
  std::string Name;
  int Index;
  std::string Expected;
};

class OwnVersionTableTest : public VersionTest, public testing::WithParamInterface<OwnCase> {};

TEST_P(OwnVersionTableTest, HoldsTheProgramsStrings) {
  LoadVersionTable();
  EXPECT_EQ(GetVersionItem(GetParam().Index, true), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnVersionTableTest,
    testing::Values(OwnCase{"CompanyName", 1, "CompanyName: Korvane"},
                    OwnCase{"FileDescription", 2, "FileDescription: Tovrast"},
                    OwnCase{"FileVersion", 3, std::string("FileVersion: ") + TOVRAST_VERSION},
                    OwnCase{"InternalNameAbsent", 4, "InternalName: "},
                    OwnCase{"LegalCopyrightAbsent", 5, "LegalCopyright: "},
                    OwnCase{"LegalTradeMarksAbsent", 6, "LegalTradeMarks: "},
                    OwnCase{"OriginalFilenameAbsent", 7, "OriginalFilename: "},
                    OwnCase{"ProductName", 8, "ProductName: Tovrast"},
                    OwnCase{"ProductVersion", 9, "ProductVersion: 1.0.0.0"},
                    OwnCase{"Comments", 10,
                            "Comments: Converts a CHC HCN file to Trimble BigEndian DAT file."}),
    RowName<OwnCase>);

TEST_F(VersionTest, OwnBuildText) {
  LoadVersionTable();
  ResetBuildText();
  EXPECT_EQ(GetBuildText(), "Build " + std::to_string(TOVRAST_VERSION_TWEAK));
}

#ifndef _WIN32
// The compiled table's size (on Windows the size the system reports, checked there).
TEST_F(VersionTest, OwnTableSize) {
  ASSERT_NE(ExecutableVersionResource, nullptr);
  LoadVersionTable();
  // The size stands for the whole table, so it is at least the record and its strings.
  EXPECT_GT(ExecutableVersionResource->Size, sizeof(TVersionResource));
  EXPECT_EQ(GetVersionItem(0, false), std::to_string(ExecutableVersionResource->Size));
}
#endif

} // namespace
