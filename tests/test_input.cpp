// Which files the window takes, without a window: the name in the box kept as bytes, the files
// chosen, dropped or named and the texts that refuse them, where the open dialog starts, and what
// Convert does with the box.

#include "uInput.h"

#include "Conversion.h"
#include "TestSupport.h"
#include "uUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;
using testsupport::TempDir;

// ---------------------------------------------------------------------------------------------
// The name in the box: its bytes while it shows them unchanged.

struct NameCase {
  std::string Name;
  std::string Bytes, Shown; // what went into the box and how it showed them
  std::string Text;         // what the box shows now
  // No value means the text stands for no file that can be named, which differs from the empty
  // name an empty box gives.
  std::optional<std::string> Expected;
};

class InputNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(InputNameTest, BytesWhileUnchanged) {
  TInputName Input;
  // Set records the pair as one step, the bytes and how they were shown; Name then compares the
  // present text with what was shown.
  Input.Set(GetParam().Bytes, GetParam().Shown);
  EXPECT_EQ(Input.Name(GetParam().Text), GetParam().Expected);
}

// EF BF BD is U+FFFD, the replacement character. Other invalid bytes can show the same way, so the
// 0xFF cannot be recovered from this text.
const std::string Lossy = "/d/\xEF\xBF\xBD.hcn"; // how the box shows "/d/\xFF.hcn"

// Text equal to what was shown gives back the stored bytes, even when it holds a replacement
// character. Changed text is taken as typed, unless it still holds that character: then no bytes
// are known for it and there is no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputNameTest,
    testing::Values(
        NameCase{"Utf8NameAsShown", "/d/a.hcn", "/d/a.hcn", "/d/a.hcn", "/d/a.hcn"},
        NameCase{"NotUtf8UnchangedGivesBytes", "/d/\xFF.hcn", Lossy, Lossy, "/d/\xFF.hcn"},
        NameCase{"NotUtf8EditedNamesNoFile", "/d/\xFF.hcn", Lossy, Lossy + "x", std::nullopt},
        NameCase{"TypedOverGivesText", "/d/\xFF.hcn", Lossy, "/e/b.hcn", "/e/b.hcn"},
        NameCase{"TypedReplacementCharacterNamesNoFile", "", "", "\xEF\xBF\xBD", std::nullopt},
        NameCase{"EmptyBox", "/d/a.hcn", "/d/a.hcn", "", ""}),
    [](const testing::TestParamInfo<NameCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------------------------
// Select Input and Convert: which file, which texts.

struct ChoiceCase {
  std::string Name;
  // Makes the choice; "<dir>" in a path stands for a folder that exists.
  std::function<TInputChoice(const std::string& Dir)> Choose;
  std::string Expected; // "select PATH" or "refuse TEXT", then "box TEXT" when the box shows one
};

// Flattens a choice into one line, so a single comparison covers the outcome, its text and the
// box. Without a selected path it reads as a refusal, even if the refusal text is empty.
std::string Describe(const TInputChoice& C) {
  std::string S = C.Select ? "select " + *C.Select : "refuse " + C.Refusal;
  if (C.BoxText)
    S += " box " + *C.BoxText;
  return S;
}

// Takes its strings by value and moves them on, in the order of the fields of TDroppedUrl.
TDroppedUrl Url(bool IsLocalFile, std::string Host, std::string Display, std::string Path) {
  return {IsLocalFile, std::move(Host), std::move(Display), std::move(Path)};
}

// The one file a name given from outside the dialog comes to, as a choice.
TInputChoice OneFile(const std::vector<TBatchFile>& Files) {
  TInputChoice C;
  // Any count but one becomes a refusal such as "0 files". No row expects that text, so a wrong
  // count fails with the number in the output.
  if (Files.size() != 1)
    C.Refusal = std::to_string(Files.size()) + " files";
  else if (Files.front().Refusal.empty())
    C.Select = Files.front().Path;
  else
    C.Refusal = Files.front().Refusal;
  return C;
}
// Wraps the path in a list of one, since GivenFiles takes several names at once.
TInputChoice GivenOne(const std::string& Path) {
  return OneFile(GivenFiles({Path}));
}
// The same for a drop, which goes through DroppedFiles and its check of the address first.
TInputChoice DroppedOne(const TDroppedUrl& Dropped) {
  return OneFile(DroppedFiles({Dropped}));
}

class InputChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(InputChoiceTest, SelectsOrRefuses) {
  TempDir Dir;
  std::string Expected = GetParam().Expected;
  // Searches from the start after each replacement until no marker is left, as an expected text
  // may name the folder more than once.
  for (std::size_t At; (At = Expected.find("<dir>")) != std::string::npos;)
    Expected.replace(At, 5, testsupport::U8Text(Dir.path()));
  // The choice is made while Dir is alive, so rows that pass the folder itself find a real one,
  // empty of HCN files.
  EXPECT_EQ(Describe(GetParam().Choose(testsupport::U8Text(Dir.path()))), Expected);
}

// A missing file is still selected, so its absence is not reported at this stage. The name with
// 0xFF is kept when given from outside, while the dialog's version, already turned into a
// replacement character, is refused and put into the box.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputChoiceTest,
    testing::Values(
        ChoiceCase{"ChosenName", [](const std::string&) { return ChosenInput("/d/a.hcn"); },
                   "select /d/a.hcn"},
        ChoiceCase{"ChosenNameLostItsBytes", [](const std::string&) { return ChosenInput(Lossy); },
                   "refuse Cannot open '" + Lossy +
                       "': its name is not valid UTF-8 and the box cannot hold it exactly; drop "
                       "the file on the window! box " +
                       Lossy},
        ChoiceCase{"GivenFileThatIsMissing",
                   [](const std::string& D) { return GivenOne(D + "/none.hcn"); },
                   "select <dir>/none.hcn"},
        ChoiceCase{"GivenNameNotUtf8KeptAsBytes",
                   [](const std::string& D) { return GivenOne(D + "/\xFF.hcn"); },
                   "select <dir>/\xFF.hcn"},
        ChoiceCase{"GivenFolderWithoutLogsRefused",
                   [](const std::string& D) { return GivenOne(D); },
                   "refuse Cannot open '<dir>': the folder holds no HCN file!"},
        ChoiceCase{"DroppedLocalFile",
                   [](const std::string&) {
                     // With no host the file is local, and the path is selected, not the displayed
                     // address.
                     return DroppedOne(Url(true, "", "file:///d/a.hcn", "/d/a.hcn"));
                   },
                   "select /d/a.hcn"},
        ChoiceCase{"DroppedLocalhostFile",
                   [](const std::string&) {
                     // The host localhost counts as this machine, like an empty one.
                     return DroppedOne(
                         Url(true, "localhost", "file://localhost/d/a.hcn", "/d/a.hcn"));
                   },
                   "select /d/a.hcn"},
        ChoiceCase{"DroppedOtherHostRefused",
                   [](const std::string&) {
                     // The local-file flag alone is not enough: another host is refused, and the
                     // text quotes the displayed address rather than the path, which would look
                     // local.
                     return DroppedOne(Url(true, "server", "file://server/d/a.hcn", "/d/a.hcn"));
                   },
                   "refuse Cannot open 'file://server/d/a.hcn': only local files can be opened!"},
        ChoiceCase{"DroppedWebAddressRefused",
                   [](const std::string&) {
                     // The path looks like an absolute local one, but the flag is false, so it is
                     // not used.
                     return DroppedOne(
                         Url(false, "example.org", "http://example.org/a.hcn", "/a.hcn"));
                   },
                   "refuse Cannot open 'http://example.org/a.hcn': only local files can be "
                   "opened!"},
        ChoiceCase{"DroppedFolderWithoutLogsRefused",
                   [](const std::string& D) { return DroppedOne(Url(true, "", "file://" + D, D)); },
                   "refuse Cannot open '<dir>': the folder holds no HCN file!"}),
    [](const testing::TestParamInfo<ChoiceCase>& Info) { return Info.param.Name; });

// Where the dialog starts for what the box holds.
struct TChooserRow {
  std::string Name;
  // File is compared with the Name of the TChooserStart, because Name here is already the row's
  // own.
  std::string Box, Folder, File;
};

// A name in the system's own separators.
std::string Native(std::string Name) {
#ifdef _WIN32
  std::replace(Name.begin(), Name.end(), '/', '\\');
#endif
  return Name;
}

class ChooserStartTest : public testing::TestWithParam<TChooserRow> {};

TEST_P(ChooserStartTest, FolderAndNameOfTheBox) {
  // Passes no limit, so these rows test the split alone; the shortening of long folders has its
  // own tests below.
  const TChooserStart S = ChooserStartFor(GetParam().Box);
  EXPECT_EQ(S.Folder, GetParam().Folder);
  EXPECT_EQ(S.Name, GetParam().File);
}

// The folder keeps its closing separator and the name starts right after it, so the two joined
// give the box text again. A bare name has an empty folder. The accented literal is split because
// the e after it would be read as a hex digit.
std::vector<TChooserRow> ChooserRows() {
  std::vector<TChooserRow> Rows = {
      {"FullPath", Native("/data/logs/base.hcn"), Native("/data/logs/"), "base.hcn"},
      {"NameWithABlank", Native("/data/logs/base 1.hcn"), Native("/data/logs/"), "base 1.hcn"},
      {"BareName", "base.hcn", "", "base.hcn"},
      {"FolderOnly", Native("/data/logs/"), Native("/data/logs/"), ""},
      {"EmptyBox", "", "", ""},
      {"FolderWithBlanks", Native("/logs/day 2/base.hcn"), Native("/logs/day 2/"), "base.hcn"},
      {"NonAscii",
       Native("/donn\xC3\xA9"
              "es/r\xC3\xA9seau.hcn"),
       Native("/donn\xC3\xA9"
              "es/"),
       "r\xC3\xA9seau.hcn"}};
#ifndef _WIN32
  // On Windows a ':' ends a drive's folder part.
  Rows.push_back({"ColonIsAnOrdinaryCharacter", "/a:b/c:d.hcn", "/a:b/", "c:d.hcn"});
#endif
  return Rows;
}

INSTANTIATE_TEST_SUITE_P(Boxes, ChooserStartTest, testing::ValuesIn(ChooserRows()),
                         RowName<TChooserRow>);

// A folder too long for the dialog gives way to the nearest folder above it that fits, counted
// in UTF-16 units (an emoji takes two), or to none.
TEST(ChooserStart, FolderPastTheLimitGivesWayToOneAboveIt) {
  const char D = PathDelim;
  const std::string Top = std::string(1, D) + "data" + D;             // 6 units
  const std::string Mid = Top + std::string(10, 'm') + D;             // 17
  // In UTF-8 bytes this folder would be 24 long, the emoji taking 4 and the accented letter 2, so
  // counting bytes would wrongly refuse it at the limit of 21.
  const std::string Deep = Mid + "\xF0\x9F\x9B\xB0" + "\xC3\xA9" + D; // 21: 2 + 1 + 1 more
  const std::string Box = Deep + "base.hcn";
  // The limits stand on both sides of each folder's length: 21 still takes Deep, 20 falls back to
  // Mid as a whole folder, not one cut short. At 5 only the root's single separator fits, and at 0
  // nothing does.
  for (const auto& [Limit, Folder] :
       std::vector<std::pair<std::size_t, std::string>>{{NoFolderLimit, Deep},
                                                        {21, Deep},
                                                        {20, Mid},
                                                        {17, Mid},
                                                        {16, Top},
                                                        {6, Top},
                                                        {5, std::string(1, D)},
                                                        {0, ""}}) {
    const TChooserStart S = ChooserStartFor(Box, Limit);
    EXPECT_EQ(S.Folder, Folder) << Limit;
    // The file name stays the same whatever becomes of the folder.
    EXPECT_EQ(S.Name, "base.hcn") << Limit;
  }
}

TEST(ChooserStart, WindowsDialogTakesAFolderOf248) {
  // One separator, 246 letters and one separator make 248 units, which must pass unshortened.
  const std::string Folder = std::string(1, PathDelim) + std::string(246, 'f') + PathDelim;
  EXPECT_EQ(ChooserStartFor(Folder + "a.hcn", WindowsDialogFolderLimit).Folder, Folder);
  // 41 units more make 289, so the start falls back to the folder of 248 above it.
  const std::string Longer = Folder + std::string(40, 'g') + PathDelim;
  EXPECT_EQ(ChooserStartFor(Longer + "a.hcn", WindowsDialogFolderLimit).Folder, Folder);
}

TEST(ConvertPlan, NameConvertedBesideItself) {
  // The bytes and the box text differ on purpose: source and destination must both come from the
  // bytes, as the shown text would name another file.
  const TConvertPlan P = PlanConvert(std::string("/d/\xFF.hcn"), Lossy);
  EXPECT_EQ(P.Refusal, "");
  EXPECT_EQ(P.Source, "/d/\xFF.hcn");
  // The expected name comes from CaptureFileName itself, so this checks which name it is given,
  // not how it builds the result.
  EXPECT_EQ(P.Dest, CaptureFileName("/d/\xFF.hcn"));
}

TEST(ConvertPlan, NameWithoutBytesRefused) {
  // No value is what TInputName gives for this edited text, so the plan has only the text to quote
  // in its refusal. The source stays empty, leaving no file to convert.
  const TConvertPlan P = PlanConvert(std::nullopt, Lossy + "x");
  EXPECT_EQ(P.Refusal, "XCopyFile: ERROR! Cannot open '" + Lossy +
                           "x': its name is not valid UTF-8 and the box cannot hold it exactly; "
                           "drop the file on the window");
  EXPECT_EQ(P.Source, "");
}

} // namespace
