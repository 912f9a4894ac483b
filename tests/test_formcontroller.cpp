// The window's behaviour, once for both toolkits: the controller driven through a fake view that
// records what a window would show. Select Input, drops, the FILE argument, Convert with its
// texts and guards, batches, the pacing of repaints and events, and show and close.

#include "uBatchQueue.h"
#include "uFormController.h"
#include "uTexts.h"

#include "Conversion.h"
#include "ConvertCli.h"
#include "ConvertStep.h"
#include "TestSupport.h"
#include "Version.h"
#include "uIniFile.h"
#include "uProcess.h"
#include "uUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// A row of the batch list in a failure message, column by column.
void PrintTo(const TQueueRow& Row, std::ostream* Os) {
  *Os << "{mark " << static_cast<int>(Row.Mark) << ", \"" << Row.Name << "\", \"" << Row.Size
      << "\", \"" << Row.State << "\", \"" << Row.Whole << "\"}";
}

namespace {

using testsupport::makeBytes;
using testsupport::makeRandomBytes;
using testsupport::PrintTo;
using testsupport::readFile;
using testsupport::RowName;
using testsupport::TempDir;
using testsupport::writeFile;

// A window that only records: the box and header texts, every status text painted, the files
// asked for, messages, closes, and the show plan it was given.
class TFakeView : public IFormView {
public:
  TFormController* Controller = nullptr;
  std::string Box;
  std::string HeaderText;
  std::vector<std::string> Painted;  // the status text at each repaint
  std::string QueueFolder;           // the batch list's folder, named once
  std::vector<TQueueRow> Table;      // its rows in columns; Rows holds their whole texts
  std::vector<std::string> Statuses; // every status text set
  std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
  std::optional<std::string> Answer;  // what the file chooser answers
  std::vector<std::string> Answers;   // what it answers when several are chosen
  std::vector<std::string> Rows;      // the batch list; empty while hidden
  std::vector<std::size_t> ShownRows; // the rows brought into view, in turn
  std::vector<std::string> Asked;     // "folder|name" per question
  std::string SaveAnswer;             // where the list is to be saved; empty: cancelled
  std::string FolderAnswer;           // the folder chosen for captures; empty: cancelled
  // The RINEX header's dialog: the texts it opened with, and what the user types there (empty:
  // cancelled). As the real dialog, it stays open on a value that cannot stand; then the user
  // cancels, and the refusal shown is kept.
  std::vector<std::array<std::string, RinexFormFieldCount>> HeaderShown;
  std::optional<std::array<std::string, RinexFormFieldCount>> HeaderTyped;
  std::size_t HeaderBadField = RinexFormFieldCount;
  std::string HeaderWhy;
  std::vector<std::string> Opened; // "folder|file" per folder shown
  bool FolderOpens = true;         // what OpenFolder answers
  std::string Description;         // the description line, as last set
  std::vector<std::string> Messages, LaterMessages;
  int Closes = 0;
  int EventRuns = 0;
  std::function<void()> OnEvents; // runs as pending events would
  std::function<void(const std::string&)> OnStatus;
  std::string Clipboard; // what was last put on the clipboard
  std::optional<TShowPlan> Plan;
  std::string Caption;
  TBounds Outer{100, 50, 651, 585};
  TBounds Stored{10, 20, 700, 600};
  // The box shows bytes that are not UTF-8 with replacement characters.
  bool Lossy = false;

  std::string BoxText() const override { return Box; }
  void SetBoxText(const std::string& Bytes) override {
    Box = Bytes;
    if (Lossy)
      std::replace(Box.begin(), Box.end(), '\xFF', '?');
  }
  void SetHeaderText(const std::string& Text) override { HeaderText = Text; }
  void RepaintStatus() override { Painted.push_back(Controller->StatusText()); }
  std::vector<std::string> AskForFiles(const std::string& Folder,
                                       const std::string& Name) override {
    Asked.push_back(Folder + "|" + Name);
    if (!Answers.empty())
      return Answers;
    return Answer ? std::vector<std::string>{*Answer} : std::vector<std::string>{};
  }
  std::string AskForSaveName(const std::string& Folder, const std::string& Name) override {
    Asked.push_back(Folder + "|" + Name);
    return SaveAnswer;
  }
  std::string AskForFolder(const std::string& Start) override {
    Asked.push_back(Start + "|");
    return FolderAnswer;
  }
  bool AskForRinexHeader(TRinexHeaderForm& Form) override {
    HeaderShown.push_back(Form.Texts);
    if (!HeaderTyped)
      return false;
    Form.Texts = *HeaderTyped;
    if (Form.Check())
      return true;
    HeaderBadField = Form.BadField;
    HeaderWhy = Form.Why;
    return false;
  }
  bool OpenFolder(const std::string& Folder, const std::string& File) override {
    Opened.push_back(Folder + "|" + File);
    return FolderOpens;
  }
  void SetDescription(const std::string& Text) override { Description = Text; }
  void ShowQueue(const std::string& F, const std::vector<TQueueRow>& R) override {
    QueueFolder = F;
    Table = R;
    Rows.clear();
    for (const TQueueRow& Row : R)
      Rows.push_back(Row.Whole);
  }
  void SetQueueRow(std::size_t Index, const TQueueRow& Row) override {
    Table.at(Index) = Row;
    Rows.at(Index) = Row.Whole;
  }
  void ShowQueueRow(std::size_t Index) override { ShownRows.push_back(Index); }
  void ProcessEvents() override {
    ++EventRuns;
    if (OnEvents)
      OnEvents();
  }
  void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
  void ShowMessageLater(const std::string& Text) override { LaterMessages.push_back(Text); }
  void Close() override {
    ++Closes;
    if (Controller->CloseQuery())
      Controller->FormDestroy();
  }
  void GatherShowFacts(TShowFacts& Facts) override {
    Facts.Outer = Outer;
    Facts.Screens.MonitorCount = 1;
    Facts.Screens.PrimaryWorkArea = {0, 0, 1920, 1040};
    Facts.Screens.DesktopRect = {0, 0, 1920, 1080};
  }
  void ApplyShowPlan(const TShowPlan& P) override { Plan = P; }
  void SetCaption(const std::string& Text) override { Caption = Text; }
  TBounds BoundsToStore() override { return Stored; }
  void StatusSet(const std::string& S) override {
    Statuses.push_back(S);
    if (OnStatus)
      OnStatus(S);
  }
  void ProgressSet(std::int64_t Written, std::int64_t Total) override {
    Progress.emplace_back(Written, Total);
  }
  void PutOnClipboard(const std::string& Text) override { Clipboard = Text; }
};

// A name below a test folder in the system's own separators.
std::string Native(std::string Name) {
#ifdef _WIN32
  std::replace(Name.begin(), Name.end(), '/', '\\');
#endif
  return Name;
}

// A controller over a fake view, with odd number separators (a text that only matches with ','
// and '.' cannot pass), headers read from the files, a settings file in a folder of its own and
// a clock that the test moves.
struct TWindow {
  TempDir Files;
  TFakeView View;
  TFormController Form{View};
  std::int64_t Now = 1000000;
  std::int64_t Step = 0; // added at every reading of the clock

  TWindow() {
    View.Controller = &Form;
    Form.NumberFormat = {"~", "?"};
    Form.SettingsFile = [this] { return Files.file("config/Korvane/Velmora/tovrast.ini"); };
    Form.Milliseconds = [this] { return Now += Step; };
  }
  std::string Input(const std::string& Name, std::size_t Size, const std::string& Header = "HCN") {
    const std::string Path = Files.file(Native(Name));
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    auto Bytes = makeBytes(Size, 7);
    std::copy_n(Header.begin(), std::min(Header.size(), Bytes.size()), Bytes.begin());
    if (Size >= 512)
      std::fill(Bytes.begin() + static_cast<std::ptrdiff_t>(Header.size()), Bytes.begin() + 512, 0);
    writeFile(Path, Bytes);
    return Path;
  }
};

// The item Id of a menu, if the menu holds it.
std::optional<TMenuItem> MenuItemOf(const std::vector<TMenuItem>& Menu, TQueueMenuId Id) {
  for (const TMenuItem& Item : Menu)
    if (!Item.Separator && Item.Id == Id)
      return Item;
  return std::nullopt;
}

// PATH set to Folder alone while it lives: the programs found are those put there.
class TPathOnly {
public:
  explicit TPathOnly(const std::string& Folder) {
    const char* Old = std::getenv("PATH");
    Saved_ = Old ? Old : "";
    Set(Folder);
  }
  ~TPathOnly() { Set(Saved_); }
  TPathOnly(const TPathOnly&) = delete;
  TPathOnly& operator=(const TPathOnly&) = delete;

private:
  static void Set(const std::string& Value) {
#ifdef _WIN32
    _putenv_s("PATH", Value.c_str());
#else
    setenv("PATH", Value.c_str(), 1);
#endif
  }
  std::string Saved_;
};

// A folder of the window's own holding a stand-in convbin (Offered) or nothing, put alone on PATH:
// only the program's presence counts for what the menu offers.
std::unique_ptr<TPathOnly> ConvbinOffered(TempDir& Files, bool Offered) {
  const std::string Bin = Files.file(Offered ? "with-convbin" : "without-convbin");
  std::filesystem::create_directories(Bin);
  if (Offered) {
    const std::string Convbin = Bin + "/" + ProgramFileName("convbin");
    writeFile(Convbin, std::string("#!/bin/sh\nexit 0\n"));
    std::filesystem::permissions(Convbin, std::filesystem::perms::owner_all);
  }
  return std::make_unique<TPathOnly>(Bin);
}

// A header of 'H's before Stream.
std::vector<unsigned char> Hcn(const std::vector<unsigned char>& Stream) {
  std::vector<unsigned char> Bytes(512 + Stream.size(), 'H');
  std::copy(Stream.begin(), Stream.end(), Bytes.begin() + 512);
  return Bytes;
}

std::vector<unsigned char> Tail(const std::vector<unsigned char>& Bytes, std::size_t From) {
  if (Bytes.size() <= From)
    return {};
  return {Bytes.begin() + static_cast<std::ptrdiff_t>(From), Bytes.end()};
}

// ---------------------------------------------------------------------------------------------
// Select Input, the FILE argument and drops: which file is taken, and the texts of refusals.

enum class TGiven { Chosen, Argument, Dropped, DroppedRemote, DroppedUrl, Nothing };

struct TInputRow {
  std::string Name;
  TGiven How;
  std::string File;   // below the test's folder; "" for the folder itself
  int Size;           // bytes written to it; -1: not made; -2: a folder
  std::string Header; // expected header view ("" when unchanged)
  std::string Status; // expected status text, {} standing for the test's folder
  bool BoxTakesName;
};

class InputTest : public testing::TestWithParam<TInputRow> {};

TEST_P(InputTest, BoxHeaderAndStatus) {
  const TInputRow& Row = GetParam();
  TWindow W;
  W.View.HeaderText = "previous header";
  std::string Path = W.Files.file(Row.File);
  if (Row.Size == -2)
    std::filesystem::create_directories(Path);
  else if (Row.Size >= 0)
    Path = W.Input(Row.File, static_cast<std::size_t>(Row.Size), "HEADER TEXT");
  switch (Row.How) {
  case TGiven::Chosen:
    W.View.Answer = Path;
    W.Form.btOpenClick();
    break;
  case TGiven::Argument:
    W.Form.OpenGivenFiles({Path});
    break;
  case TGiven::Dropped:
    W.Form.DropFiles([&Path] {
      return std::vector<TDroppedUrl>{{true, "", "file://" + Path, Path}};
    });
    break;
  case TGiven::DroppedRemote:
    W.Form.DropFiles([&Path] {
      return std::vector<TDroppedUrl>{{true, "host", "file://host" + Path, Path}};
    });
    break;
  case TGiven::DroppedUrl:
    W.Form.DropFiles([] {
      return std::vector<TDroppedUrl>{{false, "host", "sftp://host/base.hcn", "/base.hcn"}};
    });
    break;
  case TGiven::Nothing:
    W.Form.DropFiles([] { return std::vector<TDroppedUrl>{}; });
    break;
  }
  std::string Status = Row.Status;
  for (std::size_t At; (At = Status.find("{}")) != std::string::npos;)
    Status.replace(At, 2, Path);
  EXPECT_EQ(W.Form.StatusText(), Status);
  EXPECT_EQ(W.View.HeaderText, Row.Header.empty() ? "previous header" : Row.Header);
  EXPECT_EQ(W.View.Box, Row.BoxTakesName ? Path : "");
  EXPECT_TRUE(W.View.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputTest,
    testing::Values(
        TInputRow{"ChosenFileShowsItsHeader", TGiven::Chosen, "base.hcn", 600, "HEADER TEXT", "",
                  true},
        TInputRow{"ChosenFileOfExactly512Bytes", TGiven::Chosen, "base.hcn", 512, "HEADER TEXT", "",
                  true},
        TInputRow{"ChosenFileTooSmall", TGiven::Chosen, "small.hcn", 511, "",
                  "File is too small to evaluate!", true},
        TInputRow{"ChosenFileMissing", TGiven::Chosen, "gone.hcn", -1, "",
                  "File '{}' does not exist!", true},
        TInputRow{"ArgumentFileShowsItsHeader", TGiven::Argument, "arg.hcn", 700, "HEADER TEXT", "",
                  true},
        TInputRow{"ArgumentFolderWithoutHcnFilesRefused", TGiven::Argument, "logs", -2, "",
                  "Cannot open '{}': the folder holds no HCN file!", false},
        TInputRow{"DropTakesTheFile", TGiven::Dropped, "drop.hcn", 900, "HEADER TEXT", "", true},
        TInputRow{"DroppedFolderWithoutHcnFilesRefused", TGiven::Dropped, "logs", -2, "",
                  "Cannot open '{}': the folder holds no HCN file!", false},
        TInputRow{"DroppedTooSmallRefused", TGiven::Dropped, "small.hcn", 20, "",
                  "File is too small to evaluate!", true},
        TInputRow{"DroppedFileOfAnotherHostRefused", TGiven::DroppedRemote, "base.hcn", 600, "",
                  "Cannot open 'file://host{}': only local files can be opened!", false},
        TInputRow{"DroppedUrlNotAFileRefused", TGiven::DroppedUrl, "base.hcn", 600, "",
                  "Cannot open 'sftp://host/base.hcn': only local files can be opened!", false},
        TInputRow{"EmptyDropChangesNothing", TGiven::Nothing, "base.hcn", 600, "", "", false}),
    RowName<TInputRow>);

// A file chosen in the dialog: what the box, the header view and the status line then show.
struct TChosenRow {
  std::string Name;
  std::string Pick; // "" cancels; "<dir>" the test's folder; else a file made with Content
  std::optional<std::string> Content;
  std::string Header; // expected header view text
  std::string Status; // expected status text, {} standing for the chosen path
};

class ChosenFileTest : public testing::TestWithParam<TChosenRow> {};

TEST_P(ChosenFileTest, BoxHeaderAndStatus) {
  const TChosenRow& Row = GetParam();
  TWindow W;
  W.View.Box = "/old/box.hcn";
  W.View.HeaderText = "previous header";
  W.Form.Stat("previous status");
  std::string Path;
  if (Row.Pick == "<dir>")
    Path = W.Files.path().string();
  else if (!Row.Pick.empty())
    Path = W.Files.file(Row.Pick);
  if (Row.Content)
    writeFile(Path, *Row.Content);
  if (!Path.empty())
    W.View.Answer = Path;
  W.Form.btOpenClick();
  EXPECT_EQ(W.View.Box, Path.empty() ? "/old/box.hcn" : Path);
  EXPECT_EQ(W.View.HeaderText, Row.Header);
  std::string Status = Row.Status;
  if (const std::size_t At = Status.find("{}"); At != std::string::npos)
    Status.replace(At, 2, Path);
  EXPECT_EQ(W.Form.StatusText(), Status);
  EXPECT_TRUE(W.View.Messages.empty());
}

std::string Text512() {
  std::string T(512, 'A');
  T.replace(0, 8, "HEADER\r\n");
  return T;
}

std::string WithNul() {
  std::string T = std::string("CHC HCN v1\r\nRX=i80\r\n") + std::string(492, '\0');
  T.replace(30, 5, "tail!");
  return T + std::string(100, 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Picks, ChosenFileTest,
    testing::Values(TChosenRow{"CancelChangesNothing", "", std::nullopt, "previous header",
                               "previous status"},
                    TChosenRow{"MissingFile", "missing.hcn", std::nullopt, "previous header",
                               "File '{}' does not exist!"},
                    TChosenRow{"FolderIsNoFile", "<dir>", std::nullopt, "previous header",
                               "File '{}' does not exist!"},
                    TChosenRow{"Bytes511TooSmallHeaderKept", "small.hcn", std::string(511, 'x'),
                               "previous header", "File is too small to evaluate!"},
                    TChosenRow{"EmptyFileTooSmall", "empty.hcn", std::string(), "previous header",
                               "File is too small to evaluate!"},
                    TChosenRow{"Bytes512AllShownStatusUntouched", "full.hcn", Text512(), Text512(),
                               "previous status"},
                    TChosenRow{"CutAtTheFirstNul", "zero.hcn", WithNul(),
                               "CHC HCN v1\r\nRX=i80\r\n", "previous status"},
                    TChosenRow{"Windows1252Decoded", "cp.hcn",
                               std::string("Caf\xE9 \x80 \x96") + std::string(512, '\0'),
                               "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93", "previous status"},
                    TChosenRow{"NameWithoutExtension", "noext", std::string(600, 'n'),
                               std::string(512, 'n'), "previous status"}),
    RowName<TChosenRow>);

TEST(Drop, UnreadableDropShownNotThrown) {
  TWindow W;
  EXPECT_NO_THROW(W.Form.DropFiles([]() -> std::vector<TDroppedUrl> { throw std::bad_alloc(); }));
  EXPECT_EQ(W.View.Messages,
            std::vector<std::string>{"Unknown error while opening the dropped file."});
}

TEST(SelectInput, DialogStartsAtTheBoxsFileAndCancelChangesNothing) {
  TWindow W;
  W.View.Box = "/data/logs/base.hcn";
  W.View.HeaderText = "kept";
  W.Form.Stat("kept status");
  W.Form.btOpenClick();
  ASSERT_EQ(W.View.Asked, std::vector<std::string>{"/data/logs/|base.hcn"});
  EXPECT_EQ(W.View.Box, "/data/logs/base.hcn");
  EXPECT_EQ(W.View.HeaderText, "kept");
  EXPECT_EQ(W.Form.StatusText(), "kept status");
}

TEST(SelectInput, SecondFileReplacesTheFirst) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 600, "FIRST"), B = W.Input("b.hcn", 600, "SECOND");
  W.View.Answer = A;
  W.Form.btOpenClick();
  W.View.Answer = B;
  W.Form.btOpenClick();
  EXPECT_EQ(W.View.Box, B);
  EXPECT_EQ(W.View.HeaderText, "SECOND");
  EXPECT_EQ(W.View.Asked.back(), ExtractFilePath(A) + "|a.hcn");
}

struct TErrorRow {
  std::string Name;
  std::function<THeaderPreview(const std::string&)> Reader;
  std::string Message;
};

class HeaderErrorTest : public testing::TestWithParam<TErrorRow> {};

// An error reading the header is shown in one message box, never thrown out of the handler.
TEST_P(HeaderErrorTest, ShownInAMessageBox) {
  TWindow W;
  W.Form.ReadHeader = GetParam().Reader;
  W.View.HeaderText = "kept";
  W.Form.Stat("previous status");
  W.View.Answer = "/logs/base.hcn";
  EXPECT_NO_THROW(W.Form.btOpenClick());
  EXPECT_EQ(W.View.Messages, std::vector<std::string>{GetParam().Message});
  EXPECT_EQ(W.View.HeaderText, "kept");
  EXPECT_EQ(W.Form.StatusText(), "previous status");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, HeaderErrorTest,
    testing::Values(
        TErrorRow{"ReadError",
                  [](const std::string&) -> THeaderPreview {
                    return {false, true, "Cannot read '/logs/base.hcn': Input/output error"};
                  },
                  "Cannot read '/logs/base.hcn': Input/output error"},
        TErrorRow{"OtherStdException",
                  [](const std::string&) -> THeaderPreview {
                    throw std::runtime_error("something else broke");
                  },
                  "something else broke"},
        TErrorRow{"OutOfMemory",
                  [](const std::string&) -> THeaderPreview { throw std::bad_alloc(); },
                  "std::bad_alloc"},
        TErrorRow{"UnknownError", [](const std::string&) -> THeaderPreview { throw 42; },
                  "Unknown error while reading the header."}),
    RowName<TErrorRow>);

// Names are bytes on POSIX systems only; Windows names are UTF-16.
#ifndef _WIN32
TEST(SelectInput, NameThatIsNotUtf8KeptAsBytesWhileTheBoxShowsItUnchanged) {
  TWindow W;
  W.View.Lossy = true;
  const std::string Bytes = W.Files.file("caf\xFF.hcn");
  W.Form.OpenGivenFiles({Bytes});
  EXPECT_NE(W.View.Box, Bytes);
  EXPECT_EQ(W.Form.InputName(), Bytes);
  // Typed over, the box's text is taken as it is.
  W.View.Box = "/other.hcn";
  EXPECT_EQ(W.Form.InputName(), "/other.hcn");
}
#endif

TEST(SelectInput, ChosenNameWithAReplacementCharacterRefused) {
  TWindow W;
  W.View.Answer = "/logs/caf\xEF\xBF\xBD.hcn";
  W.Form.btOpenClick();
  EXPECT_EQ(W.View.Box, *W.View.Answer);
  EXPECT_EQ(W.Form.StatusText(),
            "Cannot open '/logs/caf\xEF\xBF\xBD.hcn': its name is not valid UTF-8 and the box "
            "cannot hold it exactly; drop the file on the window!");
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(),
            "XCopyFile: ERROR! Cannot open '/logs/caf\xEF\xBF\xBD.hcn': its name is not valid "
            "UTF-8 and the box cannot hold it exactly; drop the file on the window");
}

// ---------------------------------------------------------------------------------------------
// Convert

struct TConvertRow {
  std::string Name;
  std::string File;
  std::size_t Size;
  std::vector<std::string> Progress;
  std::string SourceSize, DestSize; // as the completion text gives them
};

class ConvertTest : public testing::TestWithParam<TConvertRow> {};

TEST_P(ConvertTest, CaptureAndExactTexts) {
  const TConvertRow& Row = GetParam();
  TWindow W;
  const std::string Source = W.Input(Row.File, Row.Size);
  const auto Bytes = readFile(Source);
  const std::string Dest = CaptureFileName(Source);
  W.View.Box = Source;
  W.Form.btConvertClick();
  EXPECT_FALSE(W.Form.Converting());
  ASSERT_EQ(W.View.Statuses.size(), 2u);
  EXPECT_EQ(W.View.Statuses[0], " Copy '" + Source + "' to '" + Dest + "'");
  std::vector<std::string> Progress;
  for (const auto& [Written, Total] : W.View.Progress)
    Progress.push_back(ProgressText(Written, Total, W.Form.NumberFormat));
  EXPECT_EQ(Progress, Row.Progress);
  const std::string Done = W.Form.StatusText();
  EXPECT_EQ(W.View.Statuses[1], Done);
  EXPECT_TRUE(testsupport::IsCompletionText(Done, Source, Row.SourceSize, Dest, Row.DestSize,
                                            W.Form.NumberFormat.DecimalSeparator))
      << Done;
  EXPECT_EQ(W.View.Painted.back(), Done);
  EXPECT_EQ(readFile(Dest), Tail(Bytes, 512));
}

// ':' is no character of a Windows name.
#ifdef _WIN32
const std::string DottedFolder = "logs.d1/base";
#else
const std::string DottedFolder = "logs.d:1/base";
#endif

INSTANTIATE_TEST_SUITE_P(
    Sizes, ConvertTest,
    testing::Values(
        TConvertRow{"HundredBytes", "base.hcn", 100, {"0 / 100 bytes, 0?0%"}, "100", "0"},
        TConvertRow{"HeaderOnly", "base.hcn", 512, {"0 / 512 bytes, 0?0%"}, "512", "0"},
        TConvertRow{"PayloadOneBlockPassRepeated",
                    "base.hcn",
                    25512,
                    {"25~000 / 25~512 bytes, 98?0%", "25~000 / 25~512 bytes, 98?0%"},
                    "25~512",
                    "25~000"},
        TConvertRow{"ThreeBlocks",
                    "base.day2.hcn",
                    50600,
                    {"25~000 / 50~600 bytes, 49?4%", "50~000 / 50~600 bytes, 98?8%",
                     "50~088 / 50~600 bytes, 99?0%"},
                    "50~600",
                    "50~088"},
        TConvertRow{"DottedFolderNameWithoutExtension",
                    DottedFolder,
                    1000,
                    {"488 / 1~000 bytes, 48?8%"},
                    "1~000",
                    "488"}),
    RowName<TConvertRow>);

TEST(Convert, EmptyBoxIsAMissingSource) {
  TWindow W;
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), "XCopyFile: ERROR! Missing source file ");
  EXPECT_TRUE(std::filesystem::is_empty(W.Files.path()));
}

enum class TNested { FromStatus, FromEvents };

class ConvertReentryTest : public testing::TestWithParam<TNested> {};

// A second Convert while one runs (a click served between its blocks) is ignored.
TEST_P(ConvertReentryTest, SecondConvertIgnored) {
  TWindow W;
  const std::string Source = W.Input("base.hcn", 200000);
  W.View.Box = Source;
  int Nested = 0;
  bool DuringConversion = false;
  const auto ClickAgain = [&] {
    if (Nested++ == 0) {
      DuringConversion = W.Form.Converting();
      W.Form.btConvertClick();
      EXPECT_FALSE(W.Form.XCopyFile(Source, CaptureFileName(Source)));
    }
  };
  if (GetParam() == TNested::FromEvents)
    W.View.OnEvents = ClickAgain;
  else
    W.View.OnStatus = [&](const std::string& S) {
      if (S.starts_with(" Copy "))
        ClickAgain();
    };
  W.Form.btConvertClick();
  EXPECT_GE(Nested, 1);
  EXPECT_TRUE(DuringConversion);
  const auto Count = [&](const std::string& Prefix) {
    return std::count_if(W.View.Statuses.begin(), W.View.Statuses.end(),
                         [&](const std::string& S) { return S.starts_with(Prefix); });
  };
  EXPECT_EQ(Count(" Copy '"), 1);
  EXPECT_EQ(Count(" Converted "), 1);
  EXPECT_EQ(readFile(CaptureFileName(Source)), Tail(readFile(Source), 512));
}

INSTANTIATE_TEST_SUITE_P(Clicks, ConvertReentryTest,
                         testing::Values(TNested::FromStatus, TNested::FromEvents),
                         [](const testing::TestParamInfo<TNested>& Info) {
                           return Info.param == TNested::FromStatus ? "FromTheStatusFunction"
                                                                    : "FromEventsBetweenBlocks";
                         });

TEST(Convert, SelectInputDuringAConversionChangesTheBoxNotTheConversion) {
  TWindow W;
  const std::string A = W.Input("first.hcn", 120000), B = W.Input("second.hcn", 600, "SECOND");
  W.View.Box = A;
  W.View.Answer = B;
  bool Clicked = false;
  W.View.OnEvents = [&] {
    if (!std::exchange(Clicked, true))
      W.Form.btOpenClick();
  };
  W.Form.btConvertClick();
  EXPECT_TRUE(Clicked);
  EXPECT_EQ(W.View.Box, B);
  EXPECT_EQ(W.View.HeaderText, "SECOND");
  EXPECT_TRUE(W.Form.StatusText().starts_with(" Converted " + A + " ("));
  EXPECT_EQ(readFile(CaptureFileName(A)), Tail(readFile(A), 512));
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(B)));
}

TEST(Convert, CloseDuringAConversionWaitsForItsEnd) {
  TWindow W;
  const std::string Source = W.Input("base.hcn", 150000);
  W.View.Box = Source;
  W.Form.FormShow();
  bool Asked = false, Refused = false;
  W.View.OnEvents = [&] {
    if (!std::exchange(Asked, true))
      Refused = !W.Form.CloseQuery();
  };
  W.Form.btConvertClick();
  EXPECT_TRUE(Asked);
  EXPECT_TRUE(Refused);
  EXPECT_EQ(W.View.Closes, 1);
  // One file alone keeps its own texts: the window closing is not announced.
  for (const std::string& Painted : W.View.Painted)
    EXPECT_EQ(Painted.find(ClosingAfterCurrentText), std::string::npos) << Painted;
  EXPECT_TRUE(W.Form.StatusText().starts_with(" Converted "));
  EXPECT_EQ(readFile(CaptureFileName(Source)), Tail(readFile(Source), 512));
  EXPECT_EQ(TIniFile(W.Form.SettingsPath()).ReadString("OPTIONS", "LastFN", "?"), Source);
  EXPECT_TRUE(W.Form.CloseQuery());
}

// ---------------------------------------------------------------------------------------------
// Batches: several files chosen, dropped or named at once, or a folder.

enum class TBatchHow { Chosen, Arguments, Dropped, DroppedFolder, ArgumentFolder };

struct TBatchRow {
  std::string Name;
  TBatchHow How;
};

// Three files: one too short to have a header, one whose capture name is taken by a folder, one
// that converts; in name order, so both failures come before the file that converts.
struct TBatchFiles {
  std::string Folder, Short, Blocked, Good;
  explicit TBatchFiles(TWindow& W) {
    Short = W.Input(Native("day/a_short.hcn"), 100);
    Blocked = W.Input(Native("day/b_blocked.HCN"), 3000, "BLOCKED HEADER");
    std::filesystem::create_directories(CaptureFileName(Blocked));
    Good = W.Input(Native("day/c_good.hcn"), 60000, "GOOD HEADER");
    writeFile(W.Files.file(Native("day/notes.txt")), std::string("not a log"));
    Folder = W.Files.file("day");
  }
  std::vector<std::string> All() const { return {Short, Blocked, Good}; }
};

std::vector<TDroppedUrl> Urls(const std::vector<std::string>& Paths) {
  std::vector<TDroppedUrl> Dropped;
  for (const std::string& P : Paths)
    Dropped.push_back({true, "", "file://" + P, P});
  return Dropped;
}

class BatchTest : public testing::TestWithParam<TBatchRow> {};

TEST_P(BatchTest, QueuedConvertedInOrderOutcomesKeptAndSummed) {
  TWindow W;
  const TBatchFiles F(W);
  W.Form.FormShow();
  switch (GetParam().How) {
  case TBatchHow::Chosen:
    // The dialog answers in the order the files were clicked.
    W.View.Answers = {F.Good, F.Short, F.Blocked};
    W.Form.btOpenClick();
    break;
  case TBatchHow::Arguments:
    W.Form.OpenGivenFiles(F.All());
    break;
  case TBatchHow::Dropped:
    W.Form.DropFiles([&F] { return Urls(F.All()); });
    break;
  case TBatchHow::DroppedFolder:
    W.Form.DropFiles([&F] { return Urls({F.Folder}); });
    break;
  case TBatchHow::ArgumentFolder:
    W.Form.OpenGivenFiles({F.Folder});
    break;
  }
  // Queued: the list, their number, the first file in the box; the header view shows a header.
  EXPECT_EQ(W.View.Rows, F.All());
  TBatchQueue Queued;
  Queued.Set(std::vector<TBatchFile>(3));
  EXPECT_EQ(W.Form.StatusText(), Queued.QueuedText(W.Form.NumberFormat));
  EXPECT_EQ(W.View.Box, F.Short);
  EXPECT_EQ(W.View.HeaderText, "");
  EXPECT_TRUE(W.View.Messages.empty());

  W.View.Statuses.clear();
  W.Form.btConvertClick();
  const std::string BlockedCapture = CaptureFileName(F.Blocked);
  ASSERT_EQ(W.View.Rows.size(), 3u);
  const std::string TooSmall = TConversionRun::TooSmallText(F.Short, 100);
  EXPECT_EQ(W.View.Rows[0], F.Short + ": " + TooSmall);
  EXPECT_TRUE(W.View.Rows[1].starts_with(F.Blocked + ": " + ErrorPrefix + "Cannot create '" +
                                         BlockedCapture + "': "))
      << W.View.Rows[1];
  EXPECT_TRUE(W.View.Rows[2].starts_with(F.Good + ":  Converted " + F.Good + " (60~000)  to "))
      << W.View.Rows[2];
  EXPECT_EQ(readFile(CaptureFileName(F.Good)), Tail(readFile(F.Good), 512));
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(F.Short)));
  // Each file with exactly its usual texts, then the summary.
  const auto Outcome = [&W](std::size_t Row, const std::string& File) {
    return W.View.Rows[Row].substr(File.size() + 2);
  };
  EXPECT_EQ(W.View.Statuses,
            (std::vector<std::string>{TooSmall, Outcome(1, F.Blocked),
                                      " Copy '" + F.Good + "' to '" + CaptureFileName(F.Good) + "'",
                                      Outcome(2, F.Good), "3 files: 1 converted, 2 failed"}));
  EXPECT_EQ(W.View.Painted.back(), "3 files: 1 converted, 2 failed");
  // The rows copied are the list's rows with their outcomes (which rows, in which order, is
  // the batch list's own table).
  EXPECT_EQ(W.Form.QueueCopyText({}, "\n"),
            W.View.Rows[0] + "\n" + W.View.Rows[1] + "\n" + W.View.Rows[2]);
  EXPECT_EQ(W.Form.QueueCopyText({1}, "\r\n"), W.View.Rows[1]);
  // The box's file is the one stored.
  W.Form.FormDestroy();
  EXPECT_EQ(TIniFile(W.Form.SettingsPath()).ReadString("OPTIONS", "LastFN", "?"), F.Short);
}

INSTANTIATE_TEST_SUITE_P(Batches, BatchTest,
                         testing::Values(TBatchRow{"ChosenTogether", TBatchHow::Chosen},
                                         TBatchRow{"NamedOnTheCommandLine", TBatchHow::Arguments},
                                         TBatchRow{"DroppedTogether", TBatchHow::Dropped},
                                         TBatchRow{"FolderDropped", TBatchHow::DroppedFolder},
                                         TBatchRow{"FolderNamed", TBatchHow::ArgumentFolder}),
                         RowName<TBatchRow>);

TEST(Batch, SelectedRowShowsItsHeader) {
  TWindow W;
  const TBatchFiles F(W);
  W.Form.OpenGivenFiles(F.All());
  W.Form.QueueRowSelected(2);
  EXPECT_EQ(W.View.HeaderText, "GOOD HEADER");
  W.Form.QueueRowSelected(1);
  EXPECT_EQ(W.View.HeaderText, "BLOCKED HEADER");
  W.Form.QueueRowSelected(0);
  EXPECT_EQ(W.View.HeaderText, "");
  W.Form.QueueRowSelected(7);
  EXPECT_EQ(W.View.HeaderText, "");
}

TEST(Batch, EditingTheBoxOrASingleChoiceLeavesIt) {
  TWindow W;
  const TBatchFiles F(W);
  W.Form.OpenGivenFiles(F.All());
  // The controller's own name in the box is no edit.
  W.Form.BoxEdited();
  EXPECT_EQ(W.View.Rows.size(), 3u);
  W.View.Box = F.Good;
  W.Form.BoxEdited();
  EXPECT_TRUE(W.View.Rows.empty());
  W.Form.btConvertClick();
  EXPECT_TRUE(W.Form.StatusText().starts_with(" Converted " + F.Good)) << W.Form.StatusText();
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(F.Short)));

  W.Form.OpenGivenFiles(F.All());
  EXPECT_EQ(W.View.Rows.size(), 3u);
  W.View.Answer = F.Good;
  W.Form.btOpenClick();
  EXPECT_TRUE(W.View.Rows.empty());
  EXPECT_EQ(W.View.Box, F.Good);
  EXPECT_EQ(W.View.HeaderText, "GOOD HEADER");

  // A refused single drop is no choice: the batch stays.
  W.Form.OpenGivenFiles(F.All());
  W.Form.DropFiles([] {
    return std::vector<TDroppedUrl>{{false, "host", "sftp://host/base.hcn", "/base.hcn"}};
  });
  EXPECT_EQ(W.View.Rows.size(), 3u);
}

TEST(Batch, TwoFilesWritingOneCaptureTheLaterRefused) {
  TWindow W;
  const std::string A = W.Input("base.hcn", 2000);
  W.Form.OpenGivenFiles({A, A});
  W.Form.btConvertClick();
  ASSERT_EQ(W.View.Rows.size(), 2u);
  EXPECT_TRUE(W.View.Rows[0].starts_with(A + ":  Converted ")) << W.View.Rows[0];
  EXPECT_EQ(W.View.Rows[1], A + ": " + ErrorPrefix + "Cannot copy '" + A + "' to '" +
                                CaptureFileName(A) + "': it was just written from '" + A + "'");
  EXPECT_EQ(W.Form.StatusText(), "2 files: 1 converted, 1 failed");
}

TEST(Batch, RefusedDropsAndEmptyFoldersKeepTheirTexts) {
  TWindow W;
  const std::string A = W.Input("base.hcn", 2000);
  const std::string Empty = W.Files.file("empty");
  std::filesystem::create_directories(Empty);
  W.Form.DropFiles([&] {
    return std::vector<TDroppedUrl>{{false, "host", "sftp://host/r.hcn", "/r.hcn"},
                                    {true, "", "file://" + Empty, Empty},
                                    {true, "", "file://" + A, A}};
  });
  ASSERT_EQ(W.View.Rows.size(), 3u);
  EXPECT_EQ(W.View.Rows[0], "sftp://host/r.hcn: Cannot open 'sftp://host/r.hcn': only local "
                            "files can be opened!");
  EXPECT_EQ(W.View.Rows[1], Empty + ": Cannot open '" + Empty + "': the folder holds no HCN file!");
  // The empty folder keeps its row, but is no file: the batch does not count it.
  EXPECT_EQ(W.Form.StatusText(), "2 files queued; \"2. Convert\" converts them in order.");
  W.Form.btConvertClick();
  EXPECT_EQ(W.View.Rows[1], Empty + ": Cannot open '" + Empty + "': the folder holds no HCN file!");
  EXPECT_EQ(W.Form.StatusText(), "2 files: 1 converted, 1 failed");
  EXPECT_EQ(readFile(CaptureFileName(A)), Tail(readFile(A), 512));
}

// The same names as the converter's table row "MissingFileAndEmptyFolder": the same count.
TEST(Batch, MissingFileAndEmptyFolderCountedAsTheConverterCounts) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 2000);
  const std::string B = W.Input("b.hcn", 2000);
  const std::string Empty = W.Files.file("empty");
  std::filesystem::create_directories(Empty);
  W.Form.OpenGivenFiles({W.Files.file("missing.hcn"), Empty, A, B});
  EXPECT_EQ(W.Form.StatusText(), "3 files queued; \"2. Convert\" converts them in order.");
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), "3 files: 2 converted, 1 failed");
}

TEST(Batch, CloseFinishesTheCurrentFileAndConvertsNoFurther) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 150000);
  const std::string B = W.Input("b.hcn", 150000);
  W.Form.FormShow();
  W.Form.OpenGivenFiles({A, B});
  bool Asked = false, Refused = false;
  int Reentered = 0;
  std::size_t PaintsBefore = 0;
  W.View.OnEvents = [&] {
    if (!std::exchange(Asked, true)) {
      PaintsBefore = W.View.Painted.size();
      Refused = !W.Form.CloseQuery();
    }
    // A second Convert meanwhile is ignored.
    W.Form.btConvertClick();
    ++Reentered;
  };
  W.Form.btConvertClick();
  EXPECT_TRUE(Refused);
  // From the close on, the status line says that the window waits for the file being converted,
  // at once and at every paint until the batch ends.
  ASSERT_GT(W.View.Painted.size(), PaintsBefore + 1);
  for (std::size_t I = PaintsBefore; I + 1 < W.View.Painted.size(); ++I)
    EXPECT_TRUE(W.View.Painted[I].starts_with(std::string(ClosingAfterCurrentText) + " "))
        << W.View.Painted[I];
  EXPECT_GT(Reentered, 0);
  EXPECT_EQ(W.View.Closes, 1);
  EXPECT_EQ(readFile(CaptureFileName(A)), Tail(readFile(A), 512));
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(B)));
  EXPECT_EQ(W.View.Rows[1], B + ": Not converted: the batch was stopped before this file.");
  EXPECT_EQ(W.Form.StatusText(), "2 files: 1 converted, 0 failed, 1 not converted");
  EXPECT_EQ(TIniFile(W.Form.SettingsPath()).ReadString("OPTIONS", "LastFN", "?"), A);
}

TEST(Batch, FilesGivenDuringTheRunJoinItOnce) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 150000);
  const std::string B = W.Input("b.hcn", 150000);
  const std::string C = W.Input("c.hcn", 2000);
  const std::string D = W.Input("d.hcn", 3000);
  W.Form.OpenGivenFiles({A, B});
  std::vector<std::string> Said;
  bool Given = false;
  W.View.OnEvents = [&] {
    // While the first file is converted: the queue grows under the loop.
    if (std::exchange(Given, true))
      return;
    W.Form.DropFiles([&] { return Urls({C, A}); });
    Said.push_back(W.View.Statuses.back());
    W.Form.OpenGivenFiles({C});
    Said.push_back(W.View.Statuses.back());
    W.View.Answer = D;
    W.Form.btOpenClick();
    Said.push_back(W.View.Statuses.back());
  };
  W.Form.btConvertClick();
  EXPECT_EQ(Said, (std::vector<std::string>{
                      "1 file added to the batch; it is converted after the others.",
                      "The files are in the batch already.",
                      "1 file added to the batch; it is converted after the others."}));
  ASSERT_EQ(W.View.Rows.size(), 4u);
  EXPECT_EQ(W.View.Rows[2].substr(0, C.size()), C);
  EXPECT_TRUE(W.View.Rows[3].starts_with(D + ":  Converted ")) << W.View.Rows[3];
  EXPECT_EQ(W.Form.StatusText(), "4 files: 4 converted, 0 failed");
  EXPECT_EQ(readFile(CaptureFileName(C)), Tail(readFile(C), 512));
  // The box and the header view stayed with the batch.
  EXPECT_EQ(W.View.Box, A);
}

// A file that joins the running batch, however it comes, says so in the status line, and goes
// on saying so before the figures of the file being converted until that file's own text: a
// text set once between two blocks would be gone at the next paint.
struct TJoinRow {
  std::string Name;
  std::function<void(TWindow&, const std::string&)> Give;
};

class JoinRunTest : public testing::TestWithParam<TJoinRow> {};

TEST_P(JoinRunTest, StatusLineSaysSoWhileTheFileGoesOn) {
  TWindow W;
  // Half a second at every reading of the clock: a paint at each block.
  W.Step = 500;
  const std::string A = W.Input("a.hcn", 400000);
  const std::string B = W.Input("b.hcn", 2000);
  const std::string C = W.Input("c.hcn", 3000);
  W.Form.OpenGivenFiles({A, B});
  const std::string Added = "1 file added to the batch; it is converted after the others.";
  bool Given = false;
  std::size_t PaintsBefore = 0;
  W.View.OnEvents = [&] {
    if (std::exchange(Given, true))
      return;
    PaintsBefore = W.View.Painted.size();
    GetParam().Give(W, C);
  };
  W.Form.btConvertClick();
  ASSERT_TRUE(Given);
  // Every paint from then on until a's completion text: the note, then a's figures.
  std::size_t Noted = 0, WithFigures = 0;
  for (std::size_t I = PaintsBefore; I < W.View.Painted.size(); ++I) {
    const std::string& Painted = W.View.Painted[I];
    if (Painted.starts_with(" Converted " + A))
      break;
    EXPECT_TRUE(Painted.starts_with(Added)) << Painted;
    ++Noted;
    if (Painted.starts_with(Added + " ") && Painted.find(" bytes, ") != std::string::npos)
      ++WithFigures;
  }
  EXPECT_GT(Noted, 1u);
  EXPECT_GT(WithFigures, 0u);
  // Once a is done the note is gone: b's and c's figures come alone, and c was converted.
  for (const std::string& Painted : W.View.Painted)
    if (Painted.find(B) != std::string::npos || Painted.find(C) != std::string::npos) {
      EXPECT_FALSE(Painted.starts_with(Added)) << Painted;
    }
  ASSERT_EQ(W.View.Rows.size(), 3u);
  EXPECT_TRUE(W.View.Rows[2].starts_with(C + ":  Converted ")) << W.View.Rows[2];
  EXPECT_EQ(W.Form.StatusText(), "3 files: 3 converted, 0 failed");
}

INSTANTIATE_TEST_SUITE_P(Ways, JoinRunTest,
                         testing::Values(TJoinRow{"Dropped",
                                                  [](TWindow& W, const std::string& File) {
                                                    W.Form.DropFiles(
                                                        [File] { return Urls({File}); });
                                                  }},
                                         TJoinRow{"HandedOverOrGiven",
                                                  [](TWindow& W, const std::string& File) {
                                                    W.Form.OpenGivenFiles({File});
                                                  }},
                                         TJoinRow{"Chosen",
                                                  [](TWindow& W, const std::string& File) {
                                                    W.View.Answer = File;
                                                    W.Form.btOpenClick();
                                                  }}),
                         RowName<TJoinRow>);

// Stop after the current file: the file being converted finishes, the ones after it say they
// were not reached, and the summary counts them.
// The running row says where the file and the batch stand, and is brought into view; once the
// file is done it shows the outcome as ever.
TEST(Batch, RunningRowShowsTheFileAndTheBatch) {
  TWindow W;
  // Half a second at every reading of the clock: a paint at each block, seconds passing.
  W.Step = 500;
  const std::string A = W.Input("a.hcn", 2000);
  const std::string B = W.Input("b.hcn", 400000);
  const std::string C = W.Input("c.hcn", 2000);
  W.Form.OpenGivenFiles({A, B, C});
  std::vector<std::string> Seen;
  W.View.OnEvents = [&] {
    if (W.View.Rows[1].starts_with(B + ": converting"))
      Seen.push_back(W.View.Rows[1]);
  };
  W.Form.btConvertClick();
  EXPECT_EQ(W.View.ShownRows, (std::vector<std::size_t>{0, 1, 2}));
  ASSERT_FALSE(Seen.empty());
  EXPECT_TRUE(Seen.front().starts_with(B + ": converting 0 % (file 2 of 3; batch 0 % of 404?0 kB"))
      << Seen.front();
  // Later ones: a per cent of the file and of the batch, and an estimate after three seconds.
  EXPECT_NE(Seen.back().find(" % (file 2 of 3; batch "), std::string::npos) << Seen.back();
  EXPECT_NE(Seen.back().find(" left)"), std::string::npos) << Seen.back();
  EXPECT_TRUE(W.View.Rows[1].starts_with(B + ":  Converted ")) << W.View.Rows[1];
}

// The test window's separators are '~' and '?', so that no figure passes by a locale's chance.
// A surveyor's folder: the list names it once, and each row says its file's name, size and
// outcome in words, with a mark that is not only a colour.
TEST(Batch, RowsNameTheFolderOnceAndEachOutcome) {
  TWindow W;
  const std::string Dir = "Project Harbour Bridge 2024/Day 3 - control network/raw receiver logs/";
  const std::string A = W.Input(Dir + "ROVER1.hcn", 2512);
  const std::string B = W.Input(Dir + "ROVER2.hcn", 100);
  W.Form.OpenGivenFiles({A, B});
  const std::string Folder = A.substr(0, A.size() - std::string("ROVER1.hcn").size());
  EXPECT_EQ(W.View.QueueFolder, Folder);
  ASSERT_EQ(W.View.Table.size(), 2u);
  EXPECT_EQ(W.View.Table[0],
            (TQueueRow{TRowMark::None, "ROVER1.hcn", "2?5 kB", "waiting", "", A, ""}));
  EXPECT_EQ(W.View.Table[1].Name, "ROVER2.hcn");
  EXPECT_EQ(W.View.Table[1].Size, "100 B");
  std::vector<TQueueRow> Running;
  W.View.OnEvents = [&] {
    if (W.View.Table[0].Mark == TRowMark::Running)
      Running.push_back(W.View.Table[0]);
  };
  W.Form.btConvertClick();
  ASSERT_FALSE(Running.empty());
  EXPECT_EQ(Running.front().Name, "ROVER1.hcn");
  EXPECT_TRUE(Running.front().State.starts_with("converting ")) << Running.front().State;
  EXPECT_EQ(W.View.Table[0].Mark, TRowMark::Done);
  EXPECT_EQ(W.View.Table[0].State, "converted, 2?0 kB");
  EXPECT_NE(W.View.Table[0].Whole.find("ROVER1.cap"), std::string::npos) << W.View.Table[0].Whole;
  EXPECT_EQ(W.View.Table[1].Mark, TRowMark::Failed);
  // The decisive words first; the exact texts stay whole.
  EXPECT_EQ(W.View.Table[1].State,
            std::string("failed: ") + ShortFailure(TConversionRun::TooSmallText(B, 100)));
  EXPECT_EQ(W.View.Table[1].Whole, B + ": " + TConversionRun::TooSmallText(B, 100));
}

TEST(Batch, StopAfterTheCurrentFile) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 150000);
  const std::string B = W.Input("b.hcn", 2000);
  const std::string C = W.Input("c.hcn", 2000);
  W.Form.OpenGivenFiles({A, B, C});
  EXPECT_FALSE(W.Form.StopBatch()); // no batch runs yet
  bool Stopped = false;
  std::size_t PaintsBefore = 0;
  W.View.OnEvents = [&] {
    if (!std::exchange(Stopped, true)) {
      PaintsBefore = W.View.Painted.size();
      EXPECT_TRUE(W.Form.StopBatch());
    }
  };
  W.Form.btConvertClick();
  ASSERT_TRUE(Stopped);
  // While the file finishes, the status line says the batch stops after it, at once and before
  // that file's own texts, until the summary.
  ASSERT_GT(W.View.Painted.size(), PaintsBefore + 1);
  for (std::size_t I = PaintsBefore; I + 1 < W.View.Painted.size(); ++I)
    EXPECT_TRUE(W.View.Painted[I].starts_with(std::string(StopAfterCurrentText) + " "))
        << W.View.Painted[I];
  ASSERT_EQ(W.View.Rows.size(), 3u);
  EXPECT_TRUE(W.View.Rows[0].starts_with(A + ":  Converted ")) << W.View.Rows[0];
  EXPECT_EQ(W.View.Rows[1], B + ": Not converted: the batch was stopped before this file.");
  EXPECT_EQ(W.View.Rows[2], C + ": Not converted: the batch was stopped before this file.");
  EXPECT_EQ(W.Form.StatusText(), "3 files: 1 converted, 0 failed, 2 not converted");
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(B)));
  // The next Convert runs the whole batch again; the stop was for that run only.
  W.View.OnEvents = nullptr;
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), "3 files: 3 converted, 0 failed");
}

// A new run says nothing of the last one: a row the stopped run left "not converted", and one
// with a stream and a capture from before, start again from waiting.
TEST(Batch, NewRunClearsEveryRowsOldTexts) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 150000);
  const std::string B = W.Input("b.hcn", 2000);
  W.Form.OpenGivenFiles({A, B});
  W.View.OnEvents = [&] { W.Form.StopBatch(); };
  W.Form.btConvertClick();
  ASSERT_EQ(W.View.Table[1].State, "not converted");
  std::vector<TQueueRow> AtStart;
  W.View.OnEvents = [&] {
    if (AtStart.empty())
      AtStart = W.View.Table;
  };
  W.Form.btConvertClick();
  ASSERT_EQ(AtStart.size(), 2u);
  EXPECT_EQ(AtStart[1], (TQueueRow{TRowMark::None, "b.hcn", "2?0 kB", "waiting", "", B, ""}));
  EXPECT_EQ(AtStart[0].Stream, "");
  EXPECT_EQ(W.Form.StatusText(), "2 files: 2 converted, 0 failed");
}

// During a batch the box may be given another file: the header view shows that file's header
// at once, and the next Convert, once the batch is done, converts it alone, without a word of
// the list left in the status line.
TEST(Batch, PathTypedDuringTheRunShowsItsHeaderAndConvertsAlone) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 150000, "HEADER A");
  const std::string B = W.Input("b.hcn", 2000, "HEADER B");
  const std::string Other = W.Input("other.hcn", 3000, "HEADER OTHER");
  W.Form.OpenGivenFiles({A, B});
  bool Typed = false;
  W.View.OnEvents = [&] {
    if (!std::exchange(Typed, true)) {
      W.View.Box = Other;
      W.Form.BoxEdited();
      EXPECT_EQ(W.View.HeaderText, "HEADER OTHER");
    }
  };
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), "2 files: 2 converted, 0 failed");
  EXPECT_EQ(W.View.HeaderText, "HEADER OTHER");
  W.View.OnEvents = nullptr;
  W.View.Statuses.clear();
  W.Form.btConvertClick();
  EXPECT_TRUE(W.View.Rows.empty());
  EXPECT_EQ(W.View.HeaderText, "HEADER OTHER");
  ASSERT_FALSE(W.View.Statuses.empty());
  EXPECT_EQ(W.View.Statuses.front(), "") << "the list's summary is gone with the list";
  EXPECT_TRUE(W.Form.StatusText().starts_with(" Converted " + Other)) << W.Form.StatusText();
}

// The line of options before Convert names what differs from the defaults, the RINEX version
// and names only where RINEX is written.
struct OptionsLineCase {
  std::string Name;
  TBatchSettings Batch;
  TRinexSettings Rinex;
  std::string Text;
};

void PrintTo(const OptionsLineCase& C, std::ostream* Os) {
  *Os << C.Name;
}

class OptionsLine : public ::testing::TestWithParam<OptionsLineCase> {};

TEST_P(OptionsLine, NamesWhatDiffers) {
  EXPECT_EQ(BatchOptionsText(GetParam().Batch, GetParam().Rinex), GetParam().Text);
}

TRinexSettings RinexOf(const std::string& Version, TRinexNaming Naming) {
  TRinexSettings R;
  R.Version = Version;
  R.Naming = Naming;
  return R;
}

INSTANTIATE_TEST_SUITE_P(
    Batch, OptionsLine,
    ::testing::Values(
        OptionsLineCase{"Defaults", {}, {}, ""},
        OptionsLineCase{
            "RinexVersionAloneIsNoOption", {}, RinexOf("2.11", TRinexNaming::Standard), ""},
        OptionsLineCase{"Rinex", {"", false, true}, {}, "RINEX with each."},
        OptionsLineCase{"RinexOtherVersion",
                        {"", false, true},
                        RinexOf("2.11", TRinexNaming::Plain),
                        "RINEX 2.11 with each."},
        OptionsLineCase{"RinexStandardNames",
                        {"", true, true},
                        RinexOf(DefaultRinexVersion, TRinexNaming::Standard),
                        "Up-to-date skipped; RINEX with each, standard names."},
        OptionsLineCase{"Everything",
                        {"/data/out", true, true},
                        RinexOf("2.11", TRinexNaming::Standard),
                        "Captures into /data/out; up-to-date skipped; RINEX 2.11 with each, "
                        "standard names."}),
    RowName<OptionsLineCase>);

// The batch options that differ from the defaults are named in the description line before
// Convert, and a single file's Convert honours them; the defaults leave it exactly as it was.
TEST(Batch, OptionsNamedBeforeConvertAndHonouredByASingleFile) {
  TWindow W;
  W.Form.FormShow();
  EXPECT_EQ(W.View.Description, Label2Caption);
  const std::string Caps = W.Files.file(Native("caps"));
  W.View.FolderAnswer = Caps;
  W.Form.ChooseBatchOutputFolder();
  EXPECT_EQ(W.View.Description, std::string(Label2Caption) + "\nCaptures into " + Caps + ".");
  W.Form.SetBatchUpdate(true);
  EXPECT_EQ(W.View.Description,
            std::string(Label2Caption) + "\nCaptures into " + Caps + "; up-to-date skipped.");
  const std::string A = W.Input("a.hcn", 3000);
  W.Form.SelectInput(A);
  W.Form.btConvertClick();
  EXPECT_TRUE(std::filesystem::exists(Caps + Native("/a.cap")));
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(A)));
  // Again: the capture is up to date, which the status line says.
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), TConversionRun::UpToDateText(A, Caps + Native("/a.cap")));
  // The defaults again: the line as it always was, and the capture beside its input.
  W.Form.CapturesBesideInputs();
  W.Form.SetBatchUpdate(false);
  EXPECT_EQ(W.View.Description, Label2Caption);
  W.Form.btConvertClick();
  EXPECT_TRUE(std::filesystem::exists(CaptureFileName(A)));
  EXPECT_TRUE(W.Form.StatusText().starts_with(" Converted " + A)) << W.Form.StatusText();
}

TEST(Batch, OneFileQueuedInTheSingular) {
  TBatchQueue Queue;
  std::vector<TBatchFile> Files(2);
  Files[1].Counted = false;
  Queue.Set(std::move(Files));
  EXPECT_EQ(Queue.QueuedText({"~", "?"}), "1 file queued; \"2. Convert\" converts it.");
}

TEST(Batch, OpenFolderThatCannotOpenSaysWhy) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 2000);
  const std::string B = W.Input("b.hcn", 2000);
  W.Form.OpenGivenFiles({A, B});
  W.View.FolderOpens = false;
  W.Form.OpenQueueFolder(1);
  EXPECT_EQ(W.Form.StatusText(), ErrorPrefix + "Cannot open the folder '" + ExtractFilePath(B) +
                                     "': no file manager is set up to show folders here");
}

#ifndef _WIN32
// convbin may hang: while it runs the window keeps answering, and a stop ends it at once, its
// row then saying so; the files not reached are not converted. With two convbins at once the
// second file's capture is made while the first convbin runs, and the stop ends both.
struct HangingStopCase {
  std::string Name;
  int Jobs;
  std::string SecondState; // the second row's state
  bool SecondStopped;      // the second row says its RINEX were stopped
  std::string Summary;
};

class BatchStop : public ::testing::TestWithParam<HangingStopCase> {};

TEST_P(BatchStop, StopEndsHangingConvbins) {
  const HangingStopCase& C = GetParam();
  TWindow W;
  W.Form.RinexJobs = C.Jobs;
  W.Step = 20; // the clock moves, so that events run between the waits for convbin
  const std::string Bin = W.Files.file("bin");
  std::filesystem::create_directories(Bin);
  const std::string Pid = W.Files.file("convbin.pid");
  writeFile(Bin + "/convbin", "#!/bin/sh\necho $$ >> '" + Pid + "'\nexec sleep 1000\n");
  std::filesystem::permissions(Bin + "/convbin", std::filesystem::perms::owner_all);
  const char* OldPath = std::getenv("PATH");
  const std::string Saved = OldPath ? OldPath : "";
  setenv("PATH", (Bin + ":" + Saved).c_str(), 1);
  const std::vector<unsigned char> Bytes =
      Hcn(readFile(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin"));
  const std::string A = W.Files.file("a.hcn");
  const std::string B = W.Files.file("b.hcn");
  writeFile(A, Bytes);
  writeFile(B, Bytes);
  W.Form.FormShow();
  W.Form.SetBatchRinex(true);
  W.Form.OpenGivenFiles({A, B});
  int Answered = 0;
  W.View.OnEvents = [&] {
    // Events run while convbin does: once it has started, Escape.
    if (std::filesystem::exists(Pid) && ++Answered == 3)
      W.Form.StopBatch();
  };
  W.Form.btConvertClick();
  setenv("PATH", Saved.c_str(), 1);
  EXPECT_GE(Answered, 3);
  ASSERT_EQ(W.View.Table.size(), 2u);
  EXPECT_EQ(W.View.Table[0].Mark, TRowMark::Done);
  EXPECT_TRUE(W.View.Table[0].Stream.ends_with("; no RINEX: stopped")) << W.View.Table[0].Stream;
  EXPECT_TRUE(W.View.Table[1].State.starts_with(C.SecondState)) << W.View.Table[1].State;
  EXPECT_EQ(W.View.Table[1].Stream.ends_with("; no RINEX: stopped"), C.SecondStopped)
      << W.View.Table[1].Stream;
  EXPECT_EQ(W.Form.StatusText(), C.Summary);
  // The hanging convbins are gone, and so are their temporaries.
  for (const std::string& Line : testsupport::Lines(testsupport::ReadText(Pid)))
    EXPECT_FALSE(ProcessRunning(std::stol(Line))) << Line;
  for (const auto& Entry : std::filesystem::directory_iterator(W.Files.path()))
    EXPECT_FALSE(Entry.path().filename().string().starts_with(".tovrast-")) << Entry.path();
  EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(A, ".obs")));
  EXPECT_FALSE(std::filesystem::exists(ChangeFileExt(B, ".obs")));
}

INSTANTIATE_TEST_SUITE_P(
    Batch, BatchStop,
    ::testing::Values(
        HangingStopCase{"OneConvbin", 1, "not converted", false,
                        "2 files: 1 converted, 0 failed, 1 not converted; RINEX: 0 written, 1 not "
                        "written"},
        HangingStopCase{"TwoConvbins", 2, "converted, ", true,
                        "2 files: 2 converted, 0 failed; RINEX: 0 written, 2 not written"}),
    RowName<HangingStopCase>);

// A batch with RINEX and several convbins at once: each row gets its RINEX outcome when its
// convbin ends, the RINEX lines come in the order of the files, and the summary counts them all.
// The stand-in convbin copies the real one's files; the first file's takes longest, so that with
// two convbins the later files' captures are made, and their convbins end, before it does.
struct BatchJobsCase {
  std::string Name;
  int Jobs;
  bool CaptureBeforeFirstRinex; // the second file's completion comes before the first's RINEX
};

class BatchRinexJobs : public ::testing::TestWithParam<BatchJobsCase> {};

TEST_P(BatchRinexJobs, RowsGetTheirRinexLinesInOrder) {
  const BatchJobsCase& C = GetParam();
  if (FindProgram("convbin").empty())
    GTEST_SKIP() << "convbin not installed (Debian package rtklib)";
  TWindow W;
  W.Form.RinexJobs = C.Jobs;
  const std::string Stream = TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin";
  const std::string Ref = W.Files.file("ref");
  std::filesystem::create_directories(Ref);
  ASSERT_EQ(testsupport::RunChild({FindProgram("convbin"), "-r", "rt17", "-o", Ref + "/direct.obs",
                                   "-n", Ref + "/direct.nav", Stream})
                .Exit,
            0);
  const std::string Bin = W.Files.file("bin");
  std::filesystem::create_directories(Bin);
  writeFile(Bin + "/convbin", "#!/bin/sh\n"
                              "obs= nav=\n"
                              "while [ $# -gt 1 ]; do\n"
                              "  case $1 in -o) obs=$2; shift 2 ;; -n) nav=$2; shift 2 ;;\n"
                              "    -r|-v|-hm) shift 2 ;; *) shift ;; esac\n"
                              "done\n"
                              "case $1 in *a.cap) sleep 0.5 ;; *) sleep 0.1 ;; esac\n"
                              "cat '" +
                                  Ref + "/direct.obs' > \"$obs\"; cat '" + Ref +
                                  "/direct.nav' > \"$nav\"\n");
  std::filesystem::permissions(Bin + "/convbin", std::filesystem::perms::owner_all);
  const char* OldPath = std::getenv("PATH");
  const std::string Saved = OldPath ? OldPath : "";
  setenv("PATH", (Bin + ":" + Saved).c_str(), 1);
  const std::vector<unsigned char> Bytes = Hcn(readFile(Stream));
  std::vector<std::string> Files;
  for (const char* Name : {"a", "b", "c"}) {
    Files.push_back(W.Files.file(std::string(Name) + ".hcn"));
    writeFile(Files.back(), Bytes);
  }
  W.Form.FormShow();
  W.Form.SetBatchRinex(true);
  W.Form.OpenGivenFiles(Files);
  W.Form.btConvertClick();
  setenv("PATH", Saved.c_str(), 1);

  ASSERT_EQ(W.View.Table.size(), 3u);
  const std::vector<std::string>& S = W.View.Statuses;
  const auto At = [&S](const std::string& Piece) {
    const auto Found = std::find_if(S.begin(), S.end(), [&Piece](const std::string& Text) {
      return Text.find(Piece) != std::string::npos;
    });
    return static_cast<std::size_t>(Found - S.begin());
  };
  std::size_t Last = 0;
  for (std::size_t I = 0; I < Files.size(); ++I) {
    EXPECT_TRUE(W.View.Table[I].Stream.ends_with("; RINEX written")) << W.View.Table[I].Stream;
    const std::string Name = std::string(1, static_cast<char>('a' + I));
    const std::size_t Rinex = At(" RINEX 3.04: '" + W.Files.file(Name + ".obs") + "'");
    ASSERT_LT(Rinex, S.size()) << Name;
    EXPECT_LT(At(" Converted " + W.Files.file(Name + ".hcn")), Rinex);
    EXPECT_GT(Rinex, Last);
    Last = Rinex;
  }
  EXPECT_EQ(At(" Converted " + W.Files.file("b.hcn")) <
                At(" RINEX 3.04: '" + W.Files.file("a.obs") + "'"),
            C.CaptureBeforeFirstRinex);
  EXPECT_EQ(W.Form.StatusText(), "3 files: 3 converted, 0 failed; RINEX: 3 written, 0 not written");
}

INSTANTIATE_TEST_SUITE_P(Batch, BatchRinexJobs,
                         ::testing::Values(BatchJobsCase{"OneConvbin", 1, false},
                                           BatchJobsCase{"TwoConvbins", 2, true}),
                         RowName<BatchJobsCase>);
#endif

TEST(Batch, RemovedRowsLeaveTheQueue) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 2000, "HEADER A");
  const std::string B = W.Input("b.hcn", 2000, "HEADER B");
  const std::string C = W.Input("c.hcn", 2000, "HEADER C");
  W.Form.OpenGivenFiles({A, B, C});
  // The first file goes: the box and the header view move on to the next.
  W.Form.RemoveQueueRows({0, 0, 7});
  EXPECT_EQ(W.View.Rows, (std::vector<std::string>{B, C}));
  EXPECT_EQ(W.View.Box, B);
  EXPECT_EQ(W.View.HeaderText, "HEADER B");
  EXPECT_EQ(W.Form.StatusText(), "2 files queued; \"2. Convert\" converts them in order.");
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), "2 files: 2 converted, 0 failed");
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(A)));
  // Every row gone: no batch is left, and the list is hidden.
  W.Form.RemoveQueueRows({1, 0});
  EXPECT_TRUE(W.View.Rows.empty());
  EXPECT_EQ(W.Form.QueueSize(), 0u);
}

TEST(Batch, DuringTheRunOnlyRowsNotReachedAreRemoved) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 150000);
  const std::string B = W.Input("b.hcn", 2000);
  const std::string C = W.Input("c.hcn", 2000);
  W.Form.OpenGivenFiles({A, B, C});
  bool Removed = false;
  W.View.OnEvents = [&] {
    if (!std::exchange(Removed, true))
      W.Form.RemoveQueueRows({0, 2}); // the running file stays
  };
  W.Form.btConvertClick();
  ASSERT_EQ(W.View.Rows.size(), 2u);
  EXPECT_TRUE(W.View.Rows[0].starts_with(A + ":  Converted ")) << W.View.Rows[0];
  EXPECT_EQ(W.Form.StatusText(), "2 files: 2 converted, 0 failed");
  EXPECT_FALSE(std::filesystem::exists(CaptureFileName(C)));
}

TEST(Batch, SavedListHoldsEachFilesOutcome) {
  TWindow W;
  // A comma in the name, and quotes where the system allows them in a name.
#ifdef _WIN32
  const std::string A = W.Input("a, b.hcn", 2000);
#else
  const std::string A = W.Input("a, \"quoted\".hcn", 2000);
#endif
  const std::string Short = W.Input("short.hcn", 100);
  W.Form.OpenGivenFiles({A, Short});
  W.Form.btConvertClick();
  // Cancelled: nothing written, nothing said.
  const std::string Status = W.Form.StatusText();
  W.Form.SaveQueueList();
  EXPECT_EQ(W.Form.StatusText(), Status);
  const std::string List = W.Files.file("list.csv");
  W.View.SaveAnswer = List;
  W.Form.SaveQueueList();
  EXPECT_EQ(W.View.Asked.back(), ExtractFilePath(A) + "|tovrast-list.csv");
  EXPECT_EQ(W.Form.StatusText(), "List saved to '" + List + "'");
  const std::string Converted = W.View.Rows[0].substr(A.size() + 2);
  // Fields with a comma or a quote are quoted, their quotes doubled.
  const auto Quoted = [](const std::string& Field) {
    std::string Q = "\"";
    for (const char C : Field)
      Q += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Q + "\"";
  };
  const std::vector<unsigned char> Saved = readFile(List);
  EXPECT_EQ(std::string(Saved.begin(), Saved.end()),
            "\xEF\xBB\xBF"
            "File,Size,State,Capture,Text,Stream,RINEX\r\n" +
                Quoted(A) + ",2000,converted," + Quoted(CaptureFileName(A)) + "," +
                Quoted(Converted) +
                ",Trimble stream: no observation epochs; 6 other records; no damage,\r\n" + Short +
                ",100,failed,," + Quoted(TConversionRun::TooSmallText(Short, 100)) + ",,\r\n");
  // A list that cannot be written says why and leaves no part behind.
  W.View.SaveAnswer = W.Files.file("no such folder/list.csv");
  W.Form.SaveQueueList();
  EXPECT_TRUE(W.Form.StatusText().starts_with(ErrorPrefix + "Cannot save the list to '" +
                                              W.View.SaveAnswer + "': "))
      << W.Form.StatusText();
}

TEST(Batch, OpenFolderShowsTheCaptureOnceWritten) {
  TWindow W;
  const std::string A = W.Input("a.hcn", 2000);
  const std::string B = W.Input("b.hcn", 2000);
  W.Form.OpenGivenFiles({A, B});
  W.Form.OpenQueueFolder(1);
  W.Form.btConvertClick();
  W.Form.OpenQueueFolder(0);
  W.Form.OpenQueueFolder(5);
  EXPECT_EQ(W.View.Opened,
            (std::vector<std::string>{ExtractFilePath(B) + "|" + B,
                                      ExtractFilePath(A) + "|" + CaptureFileName(A)}));
}

// The captures a folder of logs comes to, by name, with their bytes.
std::map<std::string, std::vector<unsigned char>> CapturesIn(const std::string& Folder) {
  std::map<std::string, std::vector<unsigned char>> Captures;
  for (const auto& Entry : std::filesystem::directory_iterator(PathFromUtf8(Folder)))
    if (Entry.is_regular_file())
      Captures[Entry.path().filename().string()] = readFile(Entry.path().string());
  return Captures;
}

// The batch options write into the chosen folder and skip what is up to date, exactly as the
// converter's -o and -u on the same files; they are kept in the settings file.
// What each log holds, checked once its capture is written: the real stream and a file of
// random bytes side by side; the check of the box's file alone; RINEX from the batch list, as
// tovrast-convert --rinex writes it.
TEST(Batch, StreamOfEachCaptureAndItsRinex) {
  TWindow W;
  const std::vector<unsigned char> Stream =
      readFile(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin");
  std::vector<unsigned char> Hcn(512, 0);
  Hcn.insert(Hcn.end(), Stream.begin(), Stream.end());
  const std::string Rover = W.Files.file(Native("day/ROVER1.hcn"));
  std::filesystem::create_directories(std::filesystem::path(Rover).parent_path());
  writeFile(Rover, Hcn);
  const std::string Noise = W.Files.file(Native("day/NOISE.hcn"));
  writeFile(Noise, testsupport::makeRandomBytes(6000));
  W.Form.OpenGivenFiles({Rover, Noise});
  W.Form.btConvertClick();
  ASSERT_EQ(W.View.Table.size(), 2u);
  EXPECT_EQ(W.View.Table[0].Stream, "whole: 132 epochs, 32 min 45 s, RT17");
  EXPECT_TRUE(W.View.Table[0].StreamWhole.starts_with(
      "Trimble stream: 132 GPS observation epochs (RT17), 2014-07-06 08:37:45 to 09:10:30 GPS, "
      "every 15 s"))
      << W.View.Table[0].StreamWhole;
  EXPECT_EQ(W.View.Table[1].Stream, "absent: no Trimble data");
  EXPECT_EQ(W.View.Table[1].Mark, TRowMark::Warning);
  EXPECT_EQ(W.View.Table[1].State, "warning: no Trimble data");
  EXPECT_NE(W.View.Table[1].Whole.find("NOISE.cap"), std::string::npos) << W.View.Table[1].Whole;
  EXPECT_EQ(W.Form.StatusText(), "2 files: 2 converted (1 with a warning), 0 failed");

  // One file: the status line's "Check stream" says what its stream holds.
  W.Form.OpenGivenFiles({Rover});
  W.Form.CheckStream();
  EXPECT_TRUE(W.Form.StatusText().starts_with("ROVER1.hcn: Trimble stream: 132 GPS observation "
                                              "epochs (RT17), 2014-07-06 08:37:45 to 09:10:30"))
      << W.Form.StatusText();

  W.Form.OpenGivenFiles({Rover, Noise});
  W.Form.btConvertClick();
  const std::optional<TMenuItem> Write =
      MenuItemOf(W.Form.QueueMenu({0, 1}, 0), TQueueMenuId::WriteRinex);
  if (FindProgram("convbin").empty()) {
    EXPECT_FALSE(Write);
    GTEST_SKIP() << "convbin not installed (Debian package rtklib); Write RINEX is not offered";
  }
  ASSERT_TRUE(Write);
  ASSERT_TRUE(Write->Enabled);
  W.Form.QueueMenuChosen(TQueueMenuId::WriteRinex, {0, 1}, 0);
  EXPECT_EQ(W.View.Table[0].Stream, "whole: 132 epochs, 32 min 45 s, RT17; RINEX written");
  EXPECT_TRUE(W.View.Table[1].Stream.starts_with("absent: no Trimble data; no RINEX: "))
      << W.View.Table[1].Stream;
  EXPECT_EQ(W.Form.StatusText(), "RINEX: 1 written, 1 not written");
  // The same files as tovrast-convert --rinex writes, but for the line saying when.
  const std::string Other = W.Files.file(Native("cli/ROVER1.hcn"));
  std::filesystem::create_directories(std::filesystem::path(Other).parent_path());
  writeFile(Other, Hcn);
  std::vector<const char*> Argv{"tovrast-convert", "--rinex", Other.c_str()};
  std::ostringstream Out, Err;
  EXPECT_EQ(RunConvertCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err, false, {}), 0)
      << Err.str();
  const auto Undated = [](const std::string& Path) {
    const std::vector<unsigned char> Bytes = readFile(Path);
    std::istringstream In(std::string(Bytes.begin(), Bytes.end()));
    std::string Line, Text;
    while (std::getline(In, Line))
      // The lines that say when, and which capture was read, differ by nature.
      if (Line.find("PGM / RUN BY / DATE") == std::string::npos && !Line.starts_with("log: "))
        Text += Line + "\n";
    return Text;
  };
  for (const char* Ext : {".obs", ".nav"}) {
    const std::string Mine = ChangeFileExt(Rover, Ext);
    ASSERT_TRUE(std::filesystem::exists(Mine)) << Mine;
    EXPECT_TRUE(Undated(Mine) == Undated(ChangeFileExt(Other, Ext))) << Ext;
  }
  // The option writes them with each capture, and is kept, also where no settings folder was
  // made yet.
  ASSERT_FALSE(std::filesystem::exists(ExtractFilePath(W.Form.SettingsPath())));
  W.Form.SetBatchRinex(true);
  std::filesystem::remove(ChangeFileExt(Rover, ".obs"));
  W.Form.btConvertClick();
  EXPECT_TRUE(std::filesystem::exists(ChangeFileExt(Rover, ".obs")));
  EXPECT_EQ(W.Form.StatusText(),
            "2 files: 2 converted (1 with a warning), 0 failed; RINEX: 1 written, 1 not written");
  EXPECT_TRUE(ReadBatchSettings(W.Form.SettingsPath()).Rinex) << W.Form.SettingsPath();
  // The line before Convert follows the version and the names as they are chosen.
  W.Form.SetRinexVersion("2.11");
  W.Form.SetRinexNames(true);
  EXPECT_EQ(W.View.Description, std::string(Label2Caption) + "\n" +
                                    BatchOptionsText(W.Form.BatchOptions(), W.Form.RinexOptions()));
  EXPECT_NE(W.View.Description.find("RINEX 2.11 with each, standard names"), std::string::npos)
      << W.View.Description;
}

TEST(Batch, OptionsWriteAndSkipAsTheConverterDoes) {
  TWindow W;
  const auto Run = [](std::vector<std::string> Args) {
    Args.insert(Args.begin(), "tovrast-convert");
    std::vector<const char*> Argv;
    for (const std::string& A : Args)
      Argv.push_back(A.c_str());
    std::ostringstream Out, Err;
    RunConvertCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err, false, {"~", "?"});
    const std::string Text = Err.str();
    const std::size_t LastLine = Text.find_last_of('\n', Text.size() - 2);
    return Text.substr(LastLine == std::string::npos ? 0 : LastLine + 1);
  };
  std::map<std::string, std::vector<unsigned char>> Captures[2];
  std::string Summaries[2];
  for (int Side = 0; Side < 2; ++Side) {
    const std::string Logs = Native("logs" + std::to_string(Side) + "/");
    const std::string Caps = W.Files.file(Native("caps" + std::to_string(Side)));
    std::filesystem::create_directories(Caps);
    const std::vector<std::string> Given = {W.Input(Logs + "a.hcn", 3000),
                                            W.Input(Logs + "b.hcn", 4000),
                                            W.Input(Logs + "c.hcn", 5000)};
    // b's capture is up to date already; a stale c.cap is replaced.
    Run({"-o", Caps, Given[1]});
    writeFile(Caps + Native("/c.cap"), std::string("stale"));
    if (Side == 0) {
      Summaries[0] = Run({"-o", Caps, "-u", Given[0], Given[1], Given[2]});
    } else {
      W.Form.FormShow();
      W.Form.SetBatchUpdate(true);
      W.View.FolderAnswer = Caps;
      W.Form.ChooseBatchOutputFolder();
      W.Form.OpenGivenFiles(Given);
      W.Form.btConvertClick();
      Summaries[1] = W.Form.StatusText() + "\n";
      ASSERT_EQ(W.View.Rows.size(), 3u);
      EXPECT_EQ(W.View.Rows[1],
                Given[1] + ": " + TConversionRun::UpToDateText(Given[1], Caps + Native("/b.cap")));
    }
    Captures[Side] = CapturesIn(Caps);
  }
  EXPECT_EQ(Summaries[1], Summaries[0]);
  EXPECT_EQ(Summaries[1], "3 files: 2 converted, 0 failed, 1 up to date\n");
  EXPECT_EQ(Captures[1], Captures[0]);
  EXPECT_EQ(Captures[1].size(), 3u);
  const TBatchSettings Kept = ReadBatchSettings(W.Form.SettingsPath());
  EXPECT_TRUE(Kept.Update);
  EXPECT_EQ(Kept.OutputFolder, W.Files.file(Native("caps1")));
  // Beside each input again: the folder is forgotten, the skip kept.
  W.Form.CapturesBesideInputs();
  EXPECT_EQ(ReadBatchSettings(W.Form.SettingsPath()).OutputFolder, "");
  EXPECT_TRUE(ReadBatchSettings(W.Form.SettingsPath()).Update);
}

// Every kind of input, through the converter and through the window's batch: the same captures,
// the same outcome for each file and the same counts. Each row's input goes with a good log, so
// that the window takes the two as a batch.
enum class TKind { Converted, Warning, Failed, NoFile };

struct TOutcomeRow {
  std::string Name;
  std::string Input; // its name below the row's folder; a name ending in '/' is a folder
  std::function<std::vector<unsigned char>()> Bytes; // empty: not made
  TKind Kind;
  std::string Words; // what the state column starts with
};

class OutcomeTable : public testing::TestWithParam<TOutcomeRow> {};

TEST_P(OutcomeTable, ConverterAndWindowAlike) {
  const TOutcomeRow& R = GetParam();
  TWindow W;
  std::map<std::string, std::vector<unsigned char>> Captures[2];
  std::string Summaries[2];
  for (int Side = 0; Side < 2; ++Side) {
    const std::string Folder = W.Files.file(Native("side" + std::to_string(Side) + "/"));
    std::filesystem::create_directories(Folder);
    const std::string Good = Folder + "a.hcn";
    writeFile(Good, makeBytes(30000, 5));
    const std::string Input = Folder + Native(R.Input);
    if (R.Input.ends_with('/'))
      std::filesystem::create_directories(Input);
    else if (R.Bytes)
      writeFile(Input, R.Bytes());
    if (Side == 0) {
      // -u only for its last line, which counts: nothing is up to date in a new folder.
      std::vector<const char*> Argv{"tovrast-convert", "-u", Good.c_str(), Input.c_str()};
      std::ostringstream Out, Err;
      const int Exit =
          RunConvertCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err, false, {"~", "?"});
      EXPECT_EQ(Exit, R.Kind == TKind::Failed ? 1 : 0) << Err.str();
      const std::vector<std::string> L = testsupport::Lines(Err.str());
      ASSERT_FALSE(L.empty());
      Summaries[0] = L.back();
      const std::string Capture = CaptureFileName(Input);
      const bool Warned = std::any_of(L.begin(), L.end(), [&](const std::string& Line) {
        return Line.starts_with(" Warning: '" + Capture + "': ");
      });
      EXPECT_EQ(Warned, R.Kind == TKind::Warning) << Err.str();
      const bool Failed = std::any_of(L.begin(), L.end(), [&](const std::string& Line) {
        return Line.starts_with(ErrorPrefix) && Line.find(Input) != std::string::npos;
      });
      EXPECT_EQ(Failed, R.Kind == TKind::Failed) << Err.str();
    } else {
      W.Form.OpenGivenFiles({Good, Input});
      W.Form.btConvertClick();
      Summaries[1] = W.Form.StatusText();
      ASSERT_EQ(W.View.Table.size(), 2u);
      EXPECT_EQ(W.View.Table[0].Mark, TRowMark::Done) << W.View.Table[0].State;
      const TQueueRow& Row = W.View.Table[1];
      const TRowMark Mark = R.Kind == TKind::Converted ? TRowMark::Done
                            : R.Kind == TKind::Warning ? TRowMark::Warning
                            : R.Kind == TKind::Failed  ? TRowMark::Failed
                                                       : TRowMark::None;
      EXPECT_EQ(Row.Mark, Mark) << Row.State;
      EXPECT_TRUE(Row.State.starts_with(R.Words)) << Row.State;
    }
    Captures[Side] = CapturesIn(Folder);
  }
  EXPECT_EQ(Summaries[1], Summaries[0]);
  // The captures by name: the same files with the same bytes on both sides.
  EXPECT_EQ(Captures[1], Captures[0]);
  EXPECT_EQ(Captures[0].count("a.cap"), 1u);
}

std::vector<unsigned char> DamagedStream() {
  std::vector<unsigned char> Bytes = makeBytes(30000, 9);
  Bytes[20000] ^= 0x5A; // inside a packet: its checksum no longer holds
  return Bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTable,
    testing::Values(TOutcomeRow{"Good", "b.hcn", [] { return makeBytes(20000, 3); },
                                TKind::Converted, "converted, 19?5 kB"},
                    TOutcomeRow{"HundredBytes", "b.hcn", [] { return makeRandomBytes(100, 3); },
                                TKind::Failed, "failed: too small"},
                    TOutcomeRow{"HeaderOnly", "b.hcn", [] { return makeRandomBytes(512, 3); },
                                TKind::Warning, "warning: empty stream"},
                    TOutcomeRow{"RandomBytes", "b.hcn", [] { return makeRandomBytes(20000, 3); },
                                TKind::Warning, "warning: no Trimble data"},
                    TOutcomeRow{"Zeros", "b.hcn",
                                [] { return Hcn(std::vector<unsigned char>(20000, 0)); },
                                TKind::Warning, "warning: no Trimble data"},
                    TOutcomeRow{"DamagedStream", "b.hcn", DamagedStream, TKind::Warning,
                                "warning: damaged stream"},
                    TOutcomeRow{"Missing", "b.hcn", {}, TKind::Failed, "failed: file missing"},
                    TOutcomeRow{"EmptyFolder", "empty/", {}, TKind::NoFile, "Cannot open '"}),
    RowName<TOutcomeRow>);

#ifndef _WIN32
// Ten thousand small files: the summary counts each, and events run all the while.
TEST(Batch, TenThousandFiles) {
  TWindow W;
  W.Step = 1;
  std::vector<std::string> Paths;
  const std::string Folder = W.Files.file("many");
  std::filesystem::create_directories(Folder);
  const std::vector<unsigned char> Bytes = makeBytes(600, 3);
  for (int I = 0; I < 10000; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "/r%05d.hcn", I);
    writeFile(Folder + Name, Bytes);
  }
  W.Form.OpenGivenFiles({Folder});
  ASSERT_EQ(W.View.Rows.size(), 10000u);
  EXPECT_EQ(W.View.Rows.front(), Folder + "/r00000.hcn");
  EXPECT_EQ(W.View.Rows.back(), Folder + "/r09999.hcn");
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(), "10~000 files: 10~000 converted, 0 failed");
  EXPECT_GT(W.View.EventRuns, 10000 / 12);
  EXPECT_EQ(readFile(Folder + "/r09999.cap"), Tail(Bytes, 512));
}
#endif

// ---------------------------------------------------------------------------------------------
// Pacing: with the clock advancing Step milliseconds at each reading, how many times events run
// and the status line is painted during a conversion of 40 blocks.

struct TPacingRow {
  std::string Name;
  std::int64_t Step;
  int MinEvents, MaxEvents;
  int MinPaints, MaxPaints;
};

class PacingTest : public testing::TestWithParam<TPacingRow> {};

TEST_P(PacingTest, EventsAndRepaints) {
  const TPacingRow& Row = GetParam();
  TWindow W;
  const std::string Source = W.Input("base.hcn", 512 + 40 * 25000);
  W.View.Box = Source;
  W.Step = Row.Step;
  W.Form.btConvertClick();
  ASSERT_TRUE(W.Form.StatusText().starts_with(" Converted ")) << W.Form.StatusText();
  EXPECT_GE(W.View.EventRuns, Row.MinEvents);
  EXPECT_LE(W.View.EventRuns, Row.MaxEvents);
  // The paints during the conversion; the last one shows the completion.
  const int Paints = static_cast<int>(W.View.Painted.size()) - 1;
  EXPECT_GE(Paints, Row.MinPaints);
  EXPECT_LE(Paints, Row.MaxPaints);
  EXPECT_EQ(W.View.Painted.back(), W.Form.StatusText());
  // The first block's events and paint show the copy text at once.
  EXPECT_TRUE(W.View.Painted.front().starts_with(" Copy '")) << W.View.Painted.front();
}

// Each block reads the clock twice or three times (once to decide, once after events ran).
INSTANTIATE_TEST_SUITE_P(
    Clock, PacingTest,
    testing::Values(TPacingRow{"StoppedClockRunsEventsAndPaintsOnce", 0, 1, 1, 1, 1},
                    TPacingRow{"SlowBlocksRunEventsEveryBlock", 20, 41, 41, 8, 41},
                    TPacingRow{"FastBlocksRunEventsEveryFewBlocks", 3, 8, 20, 1, 4}),
    RowName<TPacingRow>);

TEST(Convert, ProgressTextMadeOnlyWhenPainted) {
  TWindow W;
  const std::string Source = W.Input("base.hcn", 512 + 3 * 25000);
  W.View.Box = Source;
  W.Step = PaintIntervalMs;
  W.Form.btConvertClick();
  // Events run after each block is written and before its figures are given, so the first
  // paint shows the copy text, the next ones the figures of the block before.
  ASSERT_EQ(W.View.Painted.size(), 5u);
  EXPECT_TRUE(W.View.Painted[0].starts_with(" Copy '")) << W.View.Painted[0];
  EXPECT_EQ(W.View.Painted[1], "25~000 / 75~512 bytes, 33?1%");
  EXPECT_EQ(W.View.Painted[2], "50~000 / 75~512 bytes, 66?2%");
  EXPECT_EQ(W.View.Progress.size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Show and close

TEST(ShowAndClose, ShowRestoresTheNameAndSetsTheCaptionCloseSavesBoundsAndName) {
  TWindow W;
  const std::string Ini = W.Form.SettingsFile();
  EnsureFolderOf(Ini);
  writeFile(Ini, std::string("[FORM]\nTop=20\nLeft=10\nWidth=700\nHeight=600\n"
                             "[OPTIONS]\nLastFN=/logs/base.hcn\n"));
  W.Form.FormShow();
  EXPECT_EQ(W.Form.SettingsPath(), Ini);
  EXPECT_EQ(W.View.Box, "/logs/base.hcn");
  EXPECT_EQ(W.View.HeaderText, "");
  ASSERT_TRUE(W.View.Plan);
  ASSERT_TRUE(W.View.Plan->Move && W.View.Plan->Resize);
  EXPECT_EQ(*W.View.Plan->Resize, (TBounds{10, 20, 700, 600}));
  EXPECT_EQ(W.View.Caption, "Tovrast (" + GetBuildText() + ")");
  EXPECT_TRUE(W.View.LaterMessages.empty());

  W.View.Box = "/logs/day2.hcn";
  W.View.Stored = {30, 40, 800, 500};
  W.Form.FormDestroy();
  W.View.Stored = {1, 1, 1, 1};
  W.Form.FormDestroy(); // once only
  TIniFile Read(Ini);
  EXPECT_EQ(Read.ReadInteger("FORM", "Left", 0), 30);
  EXPECT_EQ(Read.ReadInteger("FORM", "Top", 0), 40);
  EXPECT_EQ(Read.ReadInteger("FORM", "Width", 0), 800);
  EXPECT_EQ(Read.ReadInteger("FORM", "Height", 0), 500);
  EXPECT_EQ(Read.ReadString("OPTIONS", "LastFN", ""), "/logs/day2.hcn");
}

// Names are bytes on POSIX systems only; Windows names are UTF-16.
#ifndef _WIN32
TEST(ShowAndClose, NameOfBytesThatAreNotUtf8StoredBackExactly) {
  TWindow W;
  W.View.Lossy = true;
  const std::string Ini = W.Form.SettingsFile();
  EnsureFolderOf(Ini);
  writeFile(Ini, std::string("[OPTIONS]\nLastFN=/logs/caf\xFF.hcn\n"));
  W.Form.FormShow();
  EXPECT_EQ(W.View.Box, "/logs/caf?.hcn");
  W.Form.FormDestroy();
  EXPECT_EQ(TIniFile(Ini).ReadString("OPTIONS", "LastFN", ""), "/logs/caf\xFF.hcn");
}
#endif

TEST(ShowAndClose, NeverShownSavesNothing) {
  TWindow W;
  W.Form.FormDestroy();
  EXPECT_FALSE(std::filesystem::exists(W.Form.SettingsFile()));
}

TEST(ShowAndClose, SettingsFolderThatCannotBeMadeShownOnceTheWindowIsUp) {
  TWindow W;
  // A relative path, as when the per-user folder is not known: its first folder cannot be made
  // without a folder to make it in.
  ASSERT_FALSE(std::filesystem::exists("Korvane"));
  W.Form.SettingsFile = [] { return std::string("Korvane/Velmora/tovrast.ini"); };
  W.View.Box = "/kept.hcn";
  W.Form.FormShow();
  EXPECT_EQ(W.View.LaterMessages, std::vector<std::string>{"Unable to create directory"});
  EXPECT_TRUE(W.View.Messages.empty());
  // The rest was skipped.
  EXPECT_FALSE(W.View.Plan);
  EXPECT_EQ(W.View.Caption, "");
  EXPECT_EQ(W.View.Box, "/kept.hcn");
  EXPECT_NO_THROW(W.Form.FormDestroy());
  EXPECT_FALSE(std::filesystem::exists("Korvane"));
}

// ---------------------------------------------------------------------------------------------
// The RINEX header's dialog, the RINEX options kept in the settings file, and every RINEX file
// the window writes made with them.

// The form's texts in its order: marker, marker number, observer, agency, receiver number, type
// and version, antenna number, antenna type, antenna delta.
using TFormTexts = std::array<std::string, RinexFormFieldCount>;

const TFormTexts GoodTexts = {
    "",     "12345M001",  "J. Surveyor",      "Korvane Survey Ltd", "5432K12345", "TRIMBLE NETR9",
    "4.85", "1441012345", "TRM57971.00 NONE", "1.523,0.002,-0.004"};

TFormTexts With(TRinexFormField Field, const std::string& Text) {
  TFormTexts Texts = GoodTexts;
  Texts[static_cast<std::size_t>(Field)] = Text;
  return Texts;
}

struct TRinexFormRow {
  std::string Name;
  TFormTexts Typed;
  // The field refused and why; RinexFormFieldCount and "" when OK is taken.
  std::size_t BadField;
  std::string Why;
};

class RinexFormTable : public testing::TestWithParam<TRinexFormRow> {};

TEST_P(RinexFormTable, TakenOrRefusedWithTheField) {
  const TRinexFormRow& R = GetParam();
  TWindow W;
  W.Form.FormShow();
  W.View.HeaderTyped = R.Typed;
  W.Form.EditRinexHeader();
  ASSERT_EQ(W.View.HeaderShown.size(), 1u);
  // A new user's dialog opens empty.
  EXPECT_EQ(W.View.HeaderShown[0], TFormTexts{});
  EXPECT_EQ(W.View.HeaderBadField, R.BadField);
  EXPECT_EQ(W.View.HeaderWhy, R.Why);
  EXPECT_TRUE(W.View.Messages.empty());
  const TRinexHeader& H = W.Form.RinexOptions().Header;
  if (!R.Why.empty()) {
    // Nothing of a refused form is kept.
    EXPECT_EQ(H.Observer, "");
    EXPECT_FALSE(H.HaveDelta);
    return;
  }
  TRinexHeaderForm Expected;
  Expected.Texts = R.Typed;
  ASSERT_TRUE(Expected.Check());
  EXPECT_EQ(H.Observer, Expected.Header.Observer);
  EXPECT_EQ(H.AntennaType, Expected.Header.AntennaType);
  EXPECT_EQ(H.HaveDelta, Expected.Header.HaveDelta);
  // Opened again, the dialog shows what was kept.
  W.View.HeaderTyped.reset();
  W.Form.EditRinexHeader();
  ASSERT_EQ(W.View.HeaderShown.size(), 2u);
  EXPECT_EQ(W.View.HeaderShown[1], RinexHeaderFormOf(Expected.Header).Texts);
}

constexpr std::size_t Taken = RinexFormFieldCount;
constexpr std::size_t FieldIndex(TRinexFormField Field) {
  return static_cast<std::size_t>(Field);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, RinexFormTable,
    testing::Values(
        TRinexFormRow{"Good", GoodTexts, Taken, ""},
        TRinexFormRow{"Empty", TFormTexts{}, Taken, ""},
        TRinexFormRow{"BlanksAroundDropped", With(TRinexFormField::Observer, "  J. Surveyor  "),
                      Taken, ""},
        TRinexFormRow{"ObserverTooLong", With(TRinexFormField::Observer, std::string(21, 'o')),
                      FieldIndex(TRinexFormField::Observer),
                      "The observer takes at most 20 characters (it has 21)."},
        TRinexFormRow{"MarkerTooLong", With(TRinexFormField::Marker, std::string(61, 'M')),
                      FieldIndex(TRinexFormField::Marker),
                      "The marker name takes at most 60 characters (it has 61)."},
        TRinexFormRow{"AntennaTypeTooLong",
                      With(TRinexFormField::AntennaType, "TRM57971.00 NONE EXTRA"),
                      FieldIndex(TRinexFormField::AntennaType),
                      "The antenna type takes at most 20 characters (it has 22)."},
        TRinexFormRow{"AgencyNotAscii", With(TRinexFormField::Agency, "Ag\xC3\xAAncia"),
                      FieldIndex(TRinexFormField::Agency),
                      "The agency takes printable ASCII characters only."},
        TRinexFormRow{"ReceiverTypeWithASlash",
                      With(TRinexFormField::ReceiverType, "TRIMBLE/NETR9"),
                      FieldIndex(TRinexFormField::ReceiverType),
                      "The receiver type cannot hold '/', which convbin takes as the end of the "
                      "value."},
        TRinexFormRow{"DeltaNotANumber", With(TRinexFormField::AntennaDelta, "1.5m"),
                      FieldIndex(TRinexFormField::AntennaDelta),
                      "The antenna delta takes H or H,E,N in metres, each a number like 1.523."},
        TRinexFormRow{"DeltaOfTwoParts", With(TRinexFormField::AntennaDelta, "1.5,0.1"),
                      FieldIndex(TRinexFormField::AntennaDelta),
                      "The antenna delta takes H or H,E,N in metres."},
        TRinexFormRow{"DeltaWithADecimalComma", With(TRinexFormField::AntennaDelta, "1,523"),
                      FieldIndex(TRinexFormField::AntennaDelta),
                      "The antenna delta takes H or H,E,N in metres."},
        TRinexFormRow{"DeltaTooLarge", With(TRinexFormField::AntennaDelta, "15230"),
                      FieldIndex(TRinexFormField::AntennaDelta),
                      "The antenna delta takes metres below 10000."},
        // The first bad field is named, not a later one.
        TRinexFormRow{"FirstOfTwoBadNamed",
                      [] {
                        TFormTexts T = With(TRinexFormField::AntennaDelta, "x");
                        T[FieldIndex(TRinexFormField::Agency)] = std::string(41, 'a');
                        return T;
                      }(),
                      FieldIndex(TRinexFormField::Agency),
                      "The agency takes at most 40 characters (it has 41)."}),
    RowName<TRinexFormRow>);

TEST(RinexOptions, KeptInTheSettingsAndReadBack) {
  TWindow W;
  W.Form.FormShow();
  // A new user's: no header, the default version, plain names.
  EXPECT_EQ(W.Form.RinexOptions().Version, DefaultRinexVersion);
  EXPECT_EQ(W.Form.RinexOptions().Naming, TRinexNaming::Plain);
  W.View.HeaderTyped = With(TRinexFormField::Marker, "BASE");
  W.Form.EditRinexHeader();
  W.Form.SetRinexVersion("2.11");
  W.Form.SetRinexVersion("4.00"); // not a version convbin writes: not taken
  W.Form.SetRinexNames(true);
  EXPECT_TRUE(W.View.Messages.empty());

  TWindow Next;
  Next.Form.SettingsFile = W.Form.SettingsFile;
  Next.Form.FormShow();
  const TRinexSettings& Kept = Next.Form.RinexOptions();
  EXPECT_EQ(Kept.Version, "2.11");
  EXPECT_EQ(Kept.Naming, TRinexNaming::Standard);
  EXPECT_EQ(RinexHeaderFormOf(Kept.Header).Texts,
            RinexHeaderFormOf(W.Form.RinexOptions().Header).Texts);
  EXPECT_EQ(Kept.Header.Marker, "BASE");
  EXPECT_EQ(Kept.Header.AntennaType, "TRM57971.00     NONE");
  EXPECT_TRUE(Kept.Header.HaveDelta);
  EXPECT_EQ(Kept.Header.DeltaN, -0.004);
  // The batch section is left as it was.
  EXPECT_FALSE(ReadBatchSettings(W.Form.SettingsPath()).Rinex);
}

// The batch list's context menu in each situation, as a view shows it: "-" a separator, a
// greyed item in braces, a check box "[x]" or "[ ]", a radio "(o)" or "( )", the shortcut after
// a tab. <folder> stands for the folder chosen for the captures.
enum class TMenuSituation { NoRows, Waiting, Converted, Running, OptionsChanged };

struct TQueueMenuCase {
  std::string Name;
  TMenuSituation Situation;
  bool Convbin; // RINEX offered
  std::vector<std::size_t> Selected;
  std::size_t OnRow;
  std::vector<std::string> Shown;
};

std::string ShownMenuItem(const TMenuItem& Item) {
  if (Item.Separator)
    return "-";
  std::string Text;
  if (Item.RadioGroup != 0)
    Text = Item.Checked ? "(o) " : "( ) ";
  else if (Item.Checkable)
    Text = Item.Checked ? "[x] " : "[ ] ";
  Text += Item.Caption;
  if (!Item.Shortcut.empty())
    Text += "\t" + Item.Shortcut;
  return Item.Enabled ? Text : "{" + Text + "}";
}

class QueueMenu : public ::testing::TestWithParam<TQueueMenuCase> {};

TEST_P(QueueMenu, ListsTheItemsOfTheSituation) {
  const TQueueMenuCase& C = GetParam();
  TWindow W;
  const auto Path = ConvbinOffered(W.Files, C.Convbin);
  W.Form.FormShow();
  const std::string Out = W.Files.file("out");
  if (C.Situation == TMenuSituation::OptionsChanged) {
    std::filesystem::create_directories(Out);
    W.View.FolderAnswer = Out;
    W.Form.ChooseBatchOutputFolder();
    W.Form.SetBatchUpdate(true);
    W.Form.SetBatchRinex(true);
    W.Form.SetRinexVersion(OtherRinexVersion);
    W.Form.SetRinexNames(true);
  }
  if (C.Situation != TMenuSituation::NoRows) {
    const std::vector<unsigned char> Bytes =
        Hcn(readFile(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin"));
    for (const char* Name : {"a.hcn", "b.hcn"})
      writeFile(W.Files.file(Name), Bytes);
    W.Form.OpenGivenFiles({W.Files.file("a.hcn"), W.Files.file("b.hcn")});
  }
  std::vector<TMenuItem> Menu;
  if (C.Situation == TMenuSituation::Running) {
    W.View.OnEvents = [&] {
      if (Menu.empty() && W.Form.BatchRunning())
        Menu = W.Form.QueueMenu(C.Selected, C.OnRow);
    };
    W.Form.btConvertClick();
  } else {
    if (C.Situation == TMenuSituation::Converted)
      W.Form.btConvertClick();
    Menu = W.Form.QueueMenu(C.Selected, C.OnRow);
  }
  std::vector<std::string> Shown;
  for (const TMenuItem& Item : Menu)
    Shown.push_back(ShownMenuItem(Item));
  std::vector<std::string> Expected = C.Shown;
  for (std::string& Text : Expected)
    if (const auto At = Text.find("<folder>"); At != std::string::npos)
      Text.replace(At, 8, Out);
  EXPECT_EQ(Shown, Expected);
  // Each command once, so that the one chosen is known by its id.
  std::vector<TQueueMenuId> Ids;
  for (const TMenuItem& Item : Menu)
    if (!Item.Separator)
      Ids.push_back(Item.Id);
  std::sort(Ids.begin(), Ids.end());
  EXPECT_EQ(std::adjacent_find(Ids.begin(), Ids.end()), Ids.end());
}

const std::vector<std::string> IdleOptions{"(o) Captures beside each file",
                                           "( ) Captures into a folder...",
                                           "[ ] Skip captures already up to date"};
const std::vector<std::string> IdleRinexOptions{"[ ] Write RINEX with each capture",
                                                "RINEX header...", "(o) RINEX 3.04",
                                                "( ) RINEX 2.11", "[ ] Standard RINEX names"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> Parts) {
  std::vector<std::string> All;
  for (const std::vector<std::string>& Part : Parts)
    All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

constexpr std::size_t NoRow = std::size_t(-1);

INSTANTIATE_TEST_SUITE_P(
    Situations, QueueMenu,
    ::testing::Values(
        TQueueMenuCase{"NoRowsNoConvbin",
                       TMenuSituation::NoRows,
                       false,
                       {},
                       NoRow,
                       Joined({{"Copy", "{Remove\tDel}", "{Open folder}", "Save list...", "-"},
                               IdleOptions,
                               {"-", "{Stop after this file\tEsc}"}})},
        TQueueMenuCase{"NoRowsWithConvbin",
                       TMenuSituation::NoRows,
                       true,
                       {},
                       NoRow,
                       Joined({{"Copy", "{Remove\tDel}", "{Open folder}", "Save list...",
                                "{Write RINEX}", "-"},
                               IdleOptions,
                               IdleRinexOptions,
                               {"-", "{Stop after this file\tEsc}"}})},
        TQueueMenuCase{"WaitingRowNoConvbin",
                       TMenuSituation::Waiting,
                       false,
                       {0},
                       0,
                       Joined({{"Copy", "Remove\tDel", "Open folder", "Save list...", "-"},
                               IdleOptions,
                               {"-", "{Stop after this file\tEsc}"}})},
        // A row not converted yet has no capture to write RINEX from.
        TQueueMenuCase{
            "WaitingRowWithConvbin",
            TMenuSituation::Waiting,
            true,
            {0},
            0,
            Joined({{"Copy", "Remove\tDel", "Open folder", "Save list...", "{Write RINEX}", "-"},
                    IdleOptions,
                    IdleRinexOptions,
                    {"-", "{Stop after this file\tEsc}"}})},
        TQueueMenuCase{
            "ConvertedRowUnderMouse",
            TMenuSituation::Converted,
            true,
            {},
            1,
            Joined({{"Copy", "{Remove\tDel}", "Open folder", "Save list...", "Write RINEX", "-"},
                    IdleOptions,
                    IdleRinexOptions,
                    {"-", "{Stop after this file\tEsc}"}})},
        TQueueMenuCase{
            "ConvertedRowSelectedOffTheRows",
            TMenuSituation::Converted,
            true,
            {1},
            NoRow,
            Joined({{"Copy", "Remove\tDel", "{Open folder}", "Save list...", "Write RINEX", "-"},
                    IdleOptions,
                    IdleRinexOptions,
                    {"-", "{Stop after this file\tEsc}"}})},
        // During a run the options are the next run's and stay as they are; only the stop and
        // what leaves the run alone are offered.
        TQueueMenuCase{"DuringARun",
                       TMenuSituation::Running,
                       true,
                       {1},
                       1,
                       {"Copy", "Remove\tDel", "Open folder", "Save list...", "{Write RINEX}", "-",
                        "{(o) Captures beside each file}", "{( ) Captures into a folder...}",
                        "{[ ] Skip captures already up to date}",
                        "{[ ] Write RINEX with each capture}", "{RINEX header...}",
                        "{(o) RINEX 3.04}", "{( ) RINEX 2.11}", "{[ ] Standard RINEX names}", "-",
                        "Stop after this file\tEsc"}},
        TQueueMenuCase{"OptionsChanged",
                       TMenuSituation::OptionsChanged,
                       true,
                       {},
                       NoRow,
                       {"Copy", "{Remove\tDel}", "{Open folder}", "Save list...", "{Write RINEX}",
                        "-", "( ) Captures beside each file",
                        "(o) Captures into a folder... (<folder>)",
                        "[x] Skip captures already up to date", "[x] Write RINEX with each capture",
                        "RINEX header...", "( ) RINEX 3.04", "(o) RINEX 2.11",
                        "[x] Standard RINEX names", "-", "{Stop after this file\tEsc}"}}),
    RowName<TQueueMenuCase>);

// An item of the batch list's menu chosen: what it does, for the rows the menu was shown for.
struct TMenuChoiceCase {
  std::string Name;
  TQueueMenuId Id;
  std::vector<std::size_t> Selected;
  std::size_t OnRow;
  std::function<void(TWindow& W)> Check;
};

class QueueMenuChoice : public ::testing::TestWithParam<TMenuChoiceCase> {};

TEST_P(QueueMenuChoice, DoesWhatTheItemSays) {
  const TMenuChoiceCase& C = GetParam();
  TWindow W;
  W.Form.FormShow();
  const std::string A = W.Input("in/a.hcn", 2000);
  const std::string B = W.Input("in/b.hcn", 2000);
  W.Form.OpenGivenFiles({A, B});
  ASSERT_EQ(W.View.Rows.size(), 2u);
  W.Form.QueueMenuChosen(C.Id, C.Selected, C.OnRow);
  C.Check(W);
  EXPECT_TRUE(W.View.Messages.empty());
}

const char* const ClipboardNewLine = OnWindows ? "\r\n" : "\n";

INSTANTIATE_TEST_SUITE_P(
    Items, QueueMenuChoice,
    ::testing::Values(
        TMenuChoiceCase{"CopyTheSelectedRow",
                        TQueueMenuId::Copy,
                        {1},
                        0,
                        [](TWindow& W) { EXPECT_EQ(W.View.Clipboard, W.View.Rows[1]); }},
        TMenuChoiceCase{"CopyAllWhenNoneSelected",
                        TQueueMenuId::Copy,
                        {},
                        0,
                        [](TWindow& W) {
                          EXPECT_EQ(W.View.Clipboard,
                                    W.View.Rows[0] + ClipboardNewLine + W.View.Rows[1]);
                        }},
        TMenuChoiceCase{"RemoveTheSelectedNotTheMenusRow",
                        TQueueMenuId::RemoveRows,
                        {1},
                        0,
                        [](TWindow& W) {
                          ASSERT_EQ(W.View.Table.size(), 1u);
                          EXPECT_EQ(W.View.Table[0].Name, "a.hcn");
                        }},
        TMenuChoiceCase{"OpenTheMenusRowsFolder",
                        TQueueMenuId::OpenFolder,
                        {0},
                        1,
                        [](TWindow& W) {
                          ASSERT_EQ(W.View.Opened.size(), 1u);
                          EXPECT_TRUE(W.View.Opened[0].ends_with("b.hcn")) << W.View.Opened[0];
                        }},
        TMenuChoiceCase{"OpenFolderOffTheRows",
                        TQueueMenuId::OpenFolder,
                        {0},
                        NoRow,
                        [](TWindow& W) { EXPECT_TRUE(W.View.Opened.empty()); }},
        TMenuChoiceCase{"SkipUpToDate",
                        TQueueMenuId::SkipUpToDate,
                        {},
                        NoRow,
                        [](TWindow& W) { EXPECT_TRUE(W.Form.BatchOptions().Update); }},
        TMenuChoiceCase{"RinexWithEachCapture",
                        TQueueMenuId::RinexOption,
                        {},
                        NoRow,
                        [](TWindow& W) { EXPECT_TRUE(W.Form.BatchOptions().Rinex); }},
        TMenuChoiceCase{
            "TheOtherRinexVersion",
            TQueueMenuId::RinexVersionOther,
            {},
            NoRow,
            [](TWindow& W) { EXPECT_EQ(W.Form.RinexOptions().Version, OtherRinexVersion); }},
        TMenuChoiceCase{
            "StandardNames",
            TQueueMenuId::StandardNames,
            {},
            NoRow,
            [](TWindow& W) { EXPECT_EQ(W.Form.RinexOptions().Naming, TRinexNaming::Standard); }},
        TMenuChoiceCase{"CapturesIntoAFolder",
                        TQueueMenuId::CapturesInto,
                        {},
                        NoRow,
                        [](TWindow& W) {
                          // The folder dialog was asked, starting at the first file's folder.
                          ASSERT_EQ(W.View.Asked.size(), 1u);
                          EXPECT_TRUE(W.View.Asked[0].ends_with("|")) << W.View.Asked[0];
                        }},
        TMenuChoiceCase{"SaveList",
                        TQueueMenuId::SaveList,
                        {},
                        NoRow,
                        [](TWindow& W) {
                          ASSERT_EQ(W.View.Asked.size(), 1u);
                          EXPECT_TRUE(W.View.Asked[0].ends_with("|" + std::string(QueueListName)))
                              << W.View.Asked[0];
                        }}),
    RowName<TMenuChoiceCase>);

// A value edited by hand that the header cannot hold is dropped when read, never used.
struct TStoredRinexRow {
  std::string Name;
  std::string Lines; // below [RINEX]
  std::string Observer;
  std::string AntennaType;
  std::string Delta; // as the dialog shows it
  std::string Version;
  TRinexNaming Naming;
};

class StoredRinexTable : public testing::TestWithParam<TStoredRinexRow> {};

TEST_P(StoredRinexTable, BadValuesDropped) {
  const TStoredRinexRow& R = GetParam();
  TWindow W;
  const std::string Ini = W.Form.SettingsFile();
  std::filesystem::create_directories(std::filesystem::path(Ini).parent_path());
  writeFile(Ini, "[RINEX]\n" + R.Lines);
  W.Form.FormShow();
  const TRinexSettings& Kept = W.Form.RinexOptions();
  EXPECT_EQ(Kept.Header.Observer, R.Observer);
  EXPECT_EQ(Kept.Header.AntennaType, R.AntennaType);
  EXPECT_EQ(AntennaDeltaText(Kept.Header), R.Delta);
  EXPECT_EQ(Kept.Version, R.Version);
  EXPECT_EQ(Kept.Naming, R.Naming);
  EXPECT_TRUE(W.View.LaterMessages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Stored, StoredRinexTable,
    testing::Values(
        TStoredRinexRow{"Good",
                        "Observer=JS\nAntennaType=TRM57971.00 NONE\nDeltaH=1.5\nDeltaE=0.1\n"
                        "DeltaN=0\nVersion=2.11\nNames=standard\n",
                        "JS", "TRM57971.00     NONE", "1.5,0.1,0", "2.11", TRinexNaming::Standard},
        TStoredRinexRow{"HeightAlone", "DeltaH=2\n", "", "", "2", "3.04", TRinexNaming::Plain},
        TStoredRinexRow{"ObserverTooLong", "Observer=" + std::string(21, 'o') + "\n", "", "", "",
                        "3.04", TRinexNaming::Plain},
        TStoredRinexRow{"ObserverNotAscii", "Observer=Jos\xC3\xA9\n", "", "", "", "3.04",
                        TRinexNaming::Plain},
        TStoredRinexRow{"AntennaTypeWithASlash", "AntennaType=TRM/57971\n", "", "", "", "3.04",
                        TRinexNaming::Plain},
        TStoredRinexRow{"DeltaNotANumber", "DeltaH=high\n", "", "", "", "3.04",
                        TRinexNaming::Plain},
        TStoredRinexRow{"DeltaEastNotANumber", "DeltaH=1\nDeltaE=x\n", "", "", "", "3.04",
                        TRinexNaming::Plain},
        TStoredRinexRow{"DeltaTooLarge", "DeltaH=99999\n", "", "", "", "3.04", TRinexNaming::Plain},
        TStoredRinexRow{"VersionUnknown", "Version=4.00\n", "", "", "", "3.04",
                        TRinexNaming::Plain},
        TStoredRinexRow{"NamesUnknown", "Names=long\n", "", "", "", "3.04", TRinexNaming::Plain}),
    RowName<TStoredRinexRow>);

#ifndef _WIN32
// The header, version and names of the settings in the RINEX files a batch writes: the same
// files as tovrast-convert --rinex with the same values writes, but for the lines that say when
// and which capture was read.
TEST(RinexOptions, BatchWritesThemAsTheConverterDoes) {
  if (FindProgram("convbin").empty())
    GTEST_SKIP() << "convbin not installed (Debian package rtklib)";
  TWindow W;
  const std::vector<unsigned char> Bytes =
      Hcn(readFile(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin"));
  const std::string Mine = W.Files.file("win/");
  const std::string Theirs = W.Files.file("cli/");
  for (const std::string& Folder : {Mine, Theirs}) {
    std::filesystem::create_directories(Folder);
    writeFile(Folder + "ROVER1.hcn", Bytes);
  }
  writeFile(Mine + "NOISE.hcn", testsupport::makeRandomBytes(6000));
  W.Form.FormShow();
  W.View.HeaderTyped = GoodTexts;
  W.Form.EditRinexHeader();
  W.Form.SetRinexVersion("2.11");
  W.Form.SetRinexNames(true);
  W.Form.SetBatchRinex(true);
  W.Form.OpenGivenFiles({Mine + "ROVER1.hcn", Mine + "NOISE.hcn"});
  W.Form.btConvertClick();
  EXPECT_EQ(W.Form.StatusText(),
            "2 files: 2 converted (1 with a warning), 0 failed; RINEX: 1 written, 1 not written");

  const std::string Cli = Theirs + "ROVER1.hcn";
  std::vector<const char*> Argv{"tovrast-convert",  "--rinex",
                                "--rinex-version",  "2.11",
                                "--rinex-names",    "standard",
                                "--marker-number",  "12345M001",
                                "--observer",       "J. Surveyor",
                                "--agency",         "Korvane Survey Ltd",
                                "--receiver",       "5432K12345/TRIMBLE NETR9/4.85",
                                "--antenna-number", "1441012345",
                                "--antenna",        "TRM57971.00 NONE",
                                "--antenna-delta",  "1.523,0.002,-0.004",
                                Cli.c_str()};
  std::ostringstream Out, Err;
  ASSERT_EQ(RunConvertCli(static_cast<int>(Argv.size()), Argv.data(), Out, Err, false, {}), 0)
      << Err.str();
  const auto Undated = [](const std::string& Path) {
    const std::vector<unsigned char> Text = readFile(Path);
    std::istringstream In(std::string(Text.begin(), Text.end()));
    std::string Line, Kept;
    while (std::getline(In, Line))
      if (Line.find("PGM / RUN BY / DATE") == std::string::npos && !Line.starts_with("log: "))
        Kept += Line + "\n";
    return Kept;
  };
  // RINEX 2.11's standard names, after the log's name and the first epoch (day 187 of 2014).
  for (const char* Name : {"rove1870.14o", "rove1870.14n"}) {
    ASSERT_TRUE(std::filesystem::exists(Mine + Name)) << Name;
    EXPECT_TRUE(Undated(Mine + Name) == Undated(Theirs + Name)) << Name;
  }
  // The values in their columns.
  const std::string Obs = Undated(Mine + "rove1870.14o");
  const auto Line = [&Obs](const std::string& Label) {
    std::istringstream In(Obs);
    for (std::string L; std::getline(In, L);)
      if (L.size() > 60 && L.substr(60).starts_with(Label))
        return L.substr(0, 60);
    return std::string("(none)");
  };
  const auto Padded = [](std::string S, std::size_t Width) {
    S.resize(Width, ' ');
    return S;
  };
  EXPECT_TRUE(Obs.starts_with("     2.11"));
  EXPECT_EQ(Line("MARKER NAME"), Padded("ROVER1", 60));
  EXPECT_EQ(Line("MARKER NUMBER"), Padded("12345M001", 60));
  EXPECT_EQ(Line("OBSERVER / AGENCY"),
            Padded("J. Surveyor", 20) + Padded("Korvane Survey Ltd", 40));
  EXPECT_EQ(Line("REC # / TYPE / VERS"),
            Padded("5432K12345", 20) + Padded("TRIMBLE NETR9", 20) + Padded("4.85", 20));
  EXPECT_EQ(Line("ANT # / TYPE"),
            Padded("1441012345", 20) + Padded("TRM57971.00     NONE", 20) + Padded("", 20));
  EXPECT_EQ(Line("ANTENNA: DELTA H/E/N"), Padded("        1.5230        0.0020       -0.0040", 60));
}
#endif

} // namespace
