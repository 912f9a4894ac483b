// The window program's command line: --help, --version, unknown options and the FILEs, and the
// FILEs made full paths against the folder the program was started in.

#include "uCommandLine.h"

#include "TestSupport.h"
#include "Version.h"
#include "uUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

// ---------------------------------------------------------------------------------------------
// The window program's command line

struct TArgsRow {
  std::string Name;
  std::vector<std::string> Args;
  int Status; // -1: the window shows
  // Both stay empty in a row whose Status is -1, because the test puts "" in their place when
  // there is no exit to read them from.
  std::string Out, Err;
  // Compared only where Status is -1; a row that ends in an exit may leave it empty, since nothing
  // reads it there.
  std::vector<std::string> Files;
};

class WindowArgumentsTest : public testing::TestWithParam<TArgsRow> {};

TEST_P(WindowArgumentsTest, ExitOrFile) {
  const TArgsRow& Row = GetParam();
  std::vector<std::string> Files;
  // The early options see the whole list before a FILE is collected, so {"a.hcn", "--help"} ends
  // in the help text even though a file comes first. WindowFileArguments runs only when this step
  // gives no exit, and it too may end the program, so Exit is tested again below.
  std::optional<TProgramExit> Exit = WindowEarlyOptions(Row.Args);
  if (!Exit)
    Exit = WindowFileArguments(Row.Args, Files);
  // An empty optional is mapped to -1 to match the rows. This tells the two outcomes apart only
  // while no real exit uses -1 as its status.
  EXPECT_EQ(Exit ? Exit->Status : -1, Row.Status);
  EXPECT_EQ(Exit ? Exit->Out : "", Row.Out);
  EXPECT_EQ(Exit ? Exit->Err : "", Row.Err);
  if (!Exit) {
    EXPECT_EQ(Files, Row.Files);
  }
}

// The "\n" and the macro are adjacent literals that are joined at compile time, so
// TOVRAST_LICENSE_LINES has to remain a string literal.
const std::string Version = std::string("tovrast ") + TOVRAST_VERSION + "\n" TOVRAST_LICENSE_LINES;

// --help on a terminal, as it has always been.
const std::string TerminalUsage =
    "Usage: tovrast [OPTION]... [FILE]...\n"
    "Shows the Tovrast window, which converts a CHC HCN file into a Trimble streamed data\n"
    "capture file (\".cap\") beside it. With FILE, the window starts with FILE chosen and its\n"
    "header shown, as after \"1. Select Input\". With several FILEs, or a folder (its HCN\n"
    "files), they are queued, and \"2. Convert\" converts them in order.\n"
    "\n"
    "Options:\n"
    "      --help     show this text and exit\n"
    "      --version  show the version and exit\n";

// The rows around "--" fix where options end: {"a.hcn", "--", "-b.hcn"} gives the files "a.hcn"
// and "-b.hcn", with "--" itself dropped, and {"--", "--help"} gives a file named "--help" instead
// of the help text. A lone "-" is a file, while "-x" is an unknown option with status 2.
INSTANTIATE_TEST_SUITE_P(
    Args, WindowArgumentsTest,
    testing::Values(
        TArgsRow{"None", {}, -1, "", "", std::vector<std::string>{}},
        TArgsRow{"Help", {"--help"}, 0, TerminalUsage, "", std::vector<std::string>{}},
        TArgsRow{"HelpAfterAFile",
                 {"a.hcn", "--help"},
                 0,
                 TerminalUsage,
                 "",
                 std::vector<std::string>{}},
        TArgsRow{"Version", {"--version"}, 0, Version, "", std::vector<std::string>{}},
        TArgsRow{"UnknownLongOption",
                 {"--bogus"},
                 2,
                 "",
                 "tovrast: unknown option '--bogus'\nTry 'tovrast --help' for more information.\n",
                 std::vector<std::string>{}},
        TArgsRow{"UnknownShortOption",
                 {"-x"},
                 2,
                 "",
                 "tovrast: unknown option '-x'\nTry 'tovrast --help' for more information.\n",
                 std::vector<std::string>{}},
        TArgsRow{"TwoFiles", {"a.hcn", "b.hcn"}, -1, "", "", {"a.hcn", "b.hcn"}},
        TArgsRow{
            "FilesAroundDoubleDash", {"a.hcn", "--", "-b.hcn"}, -1, "", "", {"a.hcn", "-b.hcn"}},
        TArgsRow{"OneFile", {"a.hcn"}, -1, "", "", std::vector<std::string>{"a.hcn"}},
        TArgsRow{"DashedFileAfterDoubleDash",
                 {"--", "--help"},
                 -1,
                 "",
                 "",
                 std::vector<std::string>{"--help"}},
        TArgsRow{"LoneDashIsAFile", {"-"}, -1, "", "", std::vector<std::string>{"-"}}),
    RowName<TArgsRow>);

// ---------------------------------------------------------------------------------------------
// The text a message box shows where there is no terminal: the box wraps it to its own width,
// so each paragraph is one line and no line is broken inside a sentence; the list of options
// keeps its lines as the terminal shows them; and the words are those of the terminal's text.

std::vector<std::string> LinesOf(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t At = 0;
  while (At < Text.size()) {
    // After the last newline find gives npos, which min cuts to the size of the text, so a last
    // line without a newline is still kept whole.
    const std::size_t End = std::min(Text.find('\n', At), Text.size());
    Lines.push_back(Text.substr(At, End - At));
    // Stepping over the newline keeps empty lines but adds none at the end: "a\n\nb" gives "a",
    // "", "b", while "a\n" gives only "a". An empty text gives no lines.
    At = End + 1;
  }
  return Lines;
}

std::vector<std::string> WordsOf(const std::string& Text) {
  std::vector<std::string> Words;
  std::string Word;
  // The added blank ends the last word, which would otherwise be lost when the text does not end
  // in a separator.
  for (const char C : Text + " ") {
    if (C != ' ' && C != '\n') {
      Word += C;
    } else if (!Word.empty()) {
      // Only a non-empty word is stored, so runs of blanks and newlines count as one separator: "a
      // b\nc" gives "a", "b", "c".
      Words.push_back(Word);
      Word.clear();
    }
  }
  return Words;
}

struct TBoxRow {
  std::string Name;
  std::vector<std::string> Args;
  std::vector<std::string> Paragraphs; // each whole line of the box but the options', in order
};

class BoxTextTest : public testing::TestWithParam<TBoxRow> {};

TEST_P(BoxTextTest, AParagraphALine) {
  const TBoxRow& Row = GetParam();
  const std::optional<TProgramExit> Exit = WindowEarlyOptions(Row.Args);
  // Stops the test here if there is no exit, as the lines below dereference Exit.
  ASSERT_TRUE(Exit);
  const std::vector<std::string> Lines = LinesOf(Exit->Box);
  std::vector<std::string> Paragraphs;
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const std::string& Line = Lines[I];
    // A leading blank is what marks an option line. The search puts a newline on both sides of it,
    // so only a whole line of the terminal text matches; a shortened or rewrapped option would
    // fail.
    if (Line.starts_with(" ")) {
      // An option: a line of the terminal's text too.
      EXPECT_NE(Exit->Out.find("\n" + Line + "\n"), std::string::npos) << Line;
      continue;
    }
    // Empty lines only separate paragraphs, so they are left out and the rows need not list them.
    if (Line.empty())
      continue;
    Paragraphs.push_back(Line);
    // A sentence goes on in the next line where this one ends in a comma or the next starts in
    // lower case.
    EXPECT_FALSE(Line.ends_with(",")) << Line;
    // The bound has to be tested before the next line is read, and that line must not be empty
    // before front() is called on it.
    if (I + 1 < Lines.size() && !Lines[I + 1].empty()) {
      // islower is undefined for negative values other than EOF, which a plain char can hold for
      // bytes of UTF-8 text, hence the cast.
      EXPECT_FALSE(std::islower(static_cast<unsigned char>(Lines[I + 1].front())))
          << Line << " | " << Lines[I + 1];
    }
  }
  EXPECT_EQ(Paragraphs, Row.Paragraphs);
  // Newlines and blanks separate words alike, so "data\ncapture" in one text equals "data capture"
  // in the other, while a missing, added or reordered word fails.
  EXPECT_EQ(WordsOf(Exit->Box), WordsOf(Exit->Out));
  // Needs a check of its own, because LinesOf gives the same lines with or without a final
  // newline.
  EXPECT_TRUE(Exit->Box.ends_with("\n"));
}

// The description from TerminalUsage with its line breaks turned into blanks. The word comparison
// ties the two together, so a change of wording has to be made in both.
const std::string Described =
    "Shows the Tovrast window, which converts a CHC HCN file into a Trimble streamed data capture "
    "file (\".cap\") beside it. With FILE, the window starts with FILE chosen and its header "
    "shown, as after \"1. Select Input\". With several FILEs, or a folder (its HCN files), they "
    "are queued, and \"2. Convert\" converts them in order.";

// The version row spells out the license lines instead of using the macro, so a change to
// TOVRAST_LICENSE_LINES has to be repeated here, one entry for each line.
INSTANTIATE_TEST_SUITE_P(
    Args, BoxTextTest,
    testing::Values(TBoxRow{"Help",
                            {"--help"},
                            {"Usage: tovrast [OPTION]... [FILE]...", Described, "Options:"}},
                    TBoxRow{"HelpAfterAFile",
                            {"a.hcn", "--help"},
                            {"Usage: tovrast [OPTION]... [FILE]...", Described, "Options:"}},
                    TBoxRow{"Version",
                            {"--version"},
                            {std::string("tovrast ") + TOVRAST_VERSION,
                             "Copyright (C) 2026 The Tovrast authors.",
                             "License: MIT <https://opensource.org/licenses/MIT>.",
                             "This is free software: you are free to change and redistribute it.",
                             "There is NO WARRANTY, to the extent permitted by law."}}),
    RowName<TBoxRow>);

// ---------------------------------------------------------------------------------------------
// The FILEs as full paths

struct TAbsoluteRow {
  std::string Name;
  std::vector<std::string> Files;
  // "<cwd>" stands for the current folder with its separator.
  std::vector<std::string> Expected;
};

class AbsoluteFilesTest : public testing::TestWithParam<TAbsoluteRow> {};

TEST_P(AbsoluteFilesTest, AgainstTheCurrentFolder) {
  // Read while the test runs, since the rows cannot know the folder in advance; they carry "<cwd>"
  // in its place.
  const std::string Cwd =
      testsupport::U8Text(std::filesystem::current_path()) + std::string(1, PathDelim);
  // A copy, because the parameter is const and the placeholders are replaced in place. With the
  // current folder /tmp/t, "<cwd>a.hcn" becomes "/tmp/t/a.hcn"; entries without the placeholder
  // stay as they are.
  std::vector<std::string> Expected = GetParam().Expected;
  for (std::string& E : Expected)
    if (E.starts_with("<cwd>"))
      E.replace(0, 5, Cwd);
  EXPECT_EQ(AbsoluteFileArguments(GetParam().Files), Expected);
}

// A string and not a char, so that "logs" + D joins text; adding a char to a literal would move
// the pointer instead.
const std::string D(1, PathDelim);
#ifdef _WIN32
// The drive letter is needed for a full path on Windows, where a path with only a leading
// backslash still depends on the current drive.
const std::string Root = "C:\\";
#else
const std::string Root = "/";
#endif

// The names here are already known to be files, so "-" and "--help" are put under the current
// folder like other relative names and are not read as options. Full paths come back unchanged,
// and the mixed row checks that the order is kept.
INSTANTIATE_TEST_SUITE_P(
    Files, AbsoluteFilesTest,
    testing::Values(
        TAbsoluteRow{"None", {}, {}}, TAbsoluteRow{"Relative", {"a.hcn"}, {"<cwd>a.hcn"}},
        TAbsoluteRow{"RelativeInAFolder", {"logs" + D + "b.hcn"}, {"<cwd>logs" + D + "b.hcn"}},
        TAbsoluteRow{"AbsoluteKept", {Root + "x" + D + "y.hcn"}, {Root + "x" + D + "y.hcn"}},
        TAbsoluteRow{"DashNamesAFile", {"-"}, {"<cwd>-"}},
        TAbsoluteRow{"DashedNameAfterDoubleDash", {"--help"}, {"<cwd>--help"}},
        TAbsoluteRow{"MixedInTheirOrder",
                     {"b.hcn", Root + "a.hcn", "-"},
                     {"<cwd>b.hcn", Root + "a.hcn", "<cwd>-"}}),
    RowName<TAbsoluteRow>);

} // namespace
