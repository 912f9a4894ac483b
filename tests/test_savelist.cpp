// The saved batch list read back as spreadsheet programs read a CSV file: names with letters
// outside ASCII, a comma and quotes come back whole, in the list's seven columns.

#include "uBatchQueue.h"

#include "TestSupport.h"
#include "uProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

using TCells = std::vector<std::vector<std::string>>;

// The records of RFC 4180 text: fields split at commas outside quotes, "" inside quotes one
// quote, records ended by CR LF or LF.
TCells ParseCsv(const std::string& Text) {
  TCells Rows(1, std::vector<std::string>(1));
  bool Quoted = false;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    std::string& Field = Rows.back().back();
    if (Quoted) {
      if (C != '"')
        Field += C;
      else if (I + 1 < Text.size() && Text[I + 1] == '"')
        Field += Text[++I];
      else
        Quoted = false;
    } else if (C == '"')
      Quoted = true;
    else if (C == ',')
      Rows.back().emplace_back();
    else if (C == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
      continue;
    else if (C == '\n')
      Rows.emplace_back(1);
    else
      Field += C;
  }
  if (Rows.back().size() == 1 && Rows.back()[0].empty())
    Rows.pop_back();
  return Rows;
}

// The characters of Windows-1252 from 0x80 to 0x9F, as UTF-8; the rest of the code page is
// Latin-1. Its five unassigned bytes come out as U+FFFD.
const char* const Cp1252High[32] = {
    "\u20AC", "\uFFFD", "\u201A", "\u0192", "\u201E", "\u2026", "\u2020", "\u2021",
    "\u02C6", "\u2030", "\u0160", "\u2039", "\u0152", "\uFFFD", "\u017D", "\uFFFD",
    "\uFFFD", "\u2018", "\u2019", "\u201C", "\u201D", "\u2022", "\u2013", "\u2014",
    "\u02DC", "\u2122", "\u0161", "\u203A", "\u0153", "\uFFFD", "\u017E", "\u0178"};

// A CSV file read as Excel reads one it opens: UTF-8 when it starts with the byte-order mark
// (which is then no part of the first cell), else in the system's code page, here Windows-1252,
// that of Western European Windows.
TCells ReadLikeExcel(const std::string& Path) {
  const std::string Bytes = ReadText(Path);
  if (Bytes.starts_with("\xEF\xBB\xBF"))
    return ParseCsv(Bytes.substr(3));
  std::string Text;
  for (const char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 0x80)
      Text += C;
    else if (B < 0xA0)
      Text += Cp1252High[B - 0x80];
    else {
      Text += static_cast<char>(0xC0 | (B >> 6));
      Text += static_cast<char>(0x80 | (B & 0x3F));
    }
  }
  return ParseCsv(Text);
}

// The file converted by LibreOffice without a window into CSV it writes in UTF-8, read back.
// Its import is told the text is UTF-8: LibreOffice 7.4's default CSV import in a conversion
// takes every file for the system's 8-bit code page, with a byte-order mark or without one.
TCells ReadWithLibreOffice(const std::string& Path) {
  TempDir Out;
  const TRunResult R =
      RunChild({"soffice", "-env:UserInstallation=file://" + Out.file("profile"), "--headless",
                "--infilter=CSV:44,34,UTF8", "--convert-to",
                "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", Out.file("out"), Path});
  EXPECT_EQ(R.Exit, 0) << R.Out << R.Err;
  return ParseCsv(ReadText(Out.file("out/" + U8Text(U8Path(Path).filename()))));
}

struct TReaderRow {
  std::string Name;
  std::function<TCells(const std::string&)> Read;
  const char* Program;           // needed on PATH; nullptr for a reader of the test's own
  bool TakesCodePageWithoutMark; // the same bytes without the mark come back mangled
};

std::ostream& operator<<(std::ostream& Out, const TReaderRow& Row) {
  return Out << Row.Name;
}

class SavedListReadTest : public testing::TestWithParam<TReaderRow> {};

TEST_P(SavedListReadTest, NamesAndColumnsComeBackWhole) {
  const TReaderRow& Row = GetParam();
  if (Row.Program && FindProgram(Row.Program).empty())
    GTEST_SKIP() << Row.Program << " is not installed (Debian package libreoffice-calc-nogui)";
  TempDir Dir;
  // Umlauts, CJK and a letter outside the Basic Multilingual Plane; a comma and quotes, which
  // the list quotes.
  const std::vector<std::string> Names = {
      Dir.file("M\xC3\xBCller Stra\xC3\x9F"
               "e.hcn"),
      Dir.file("\xE6\xB8\xAC\xE9\x87\x8F, \"Nord\" \xF0\x9F\x93\x8D.hcn"),
  };
  for (const std::string& Name : Names)
    writeFile(Name, std::string(600, 'h'));
  TBatchQueue Q;
  Q.Set({{Names[0], ""}, {Names[1], ""}});
  Q[1].Outcome = "Converted, \"fine\"";
  const std::string List = Dir.file("list.csv");
  SaveListFile(List, Q.CsvText("\r\n"));

  const TCells Cells = Row.Read(List);
  ASSERT_EQ(Cells.size(), 3u);
  EXPECT_EQ(Cells[0], (std::vector<std::string>{"File", "Size", "State", "Capture", "Text",
                                                "Stream", "RINEX"}));
  for (std::size_t I = 0; I < Names.size(); ++I) {
    ASSERT_EQ(Cells[I + 1].size(), 7u);
    EXPECT_EQ(Cells[I + 1][0], Names[I]);
    EXPECT_EQ(Cells[I + 1][1], "600");
  }
  EXPECT_EQ(Cells[2][4], "Converted, \"fine\"");

  if (Row.TakesCodePageWithoutMark) {
    // Without the mark the same reader gets other letters: the mark is what it goes by.
    const std::string Bare = Dir.file("bare.csv");
    writeFile(Bare, ReadText(List).substr(3));
    const TCells Mangled = Row.Read(Bare);
    ASSERT_EQ(Mangled.size(), 3u);
    EXPECT_NE(Mangled[1][0], Names[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(SaveList, SavedListReadTest,
                         testing::Values(TReaderRow{"ExcelLike", ReadLikeExcel, nullptr, true},
                                         TReaderRow{"LibreOffice", ReadWithLibreOffice, "soffice",
                                                    false}),
                         RowName<TReaderRow>);

// The bytes themselves: the mark once, at the very start, and the heading right after it.
TEST(SaveList, StartsWithOneByteOrderMark) {
  TempDir Dir;
  TBatchQueue Q;
  Q.Set({{Dir.file("a.hcn"), ""}});
  const std::string List = Dir.file("list.csv");
  SaveListFile(List, Q.CsvText("\r\n"));
  const std::string Bytes = ReadText(List);
  EXPECT_TRUE(Bytes.starts_with("\xEF\xBB\xBF"
                                "File,Size,State,Capture,Text,Stream,RINEX\r\n"))
      << Bytes;
  EXPECT_EQ(Bytes.find("\xEF\xBB\xBF", 3), std::string::npos);
}

} // namespace
