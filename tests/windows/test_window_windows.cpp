// The Win32 window TForm1, driven through messages as a user's clicks and drops arrive: its
// controls where the layout puts them, fonts, tab order and caption, Select Input and Convert
// with the status texts read back from the status bar, drops, the settings file it writes, the
// screen fitting, DPI changes, and tovrast.exe itself.

#include <windows.h>

#include <commctrl.h>
#include <dlgs.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Conversion.h"
#include "ConvertStep.h"
#include "HeaderPreview.h"
#include "StreamCheck.h"
#include "StreamText.h"
#include "TestSupport.h"
#include "WinTestSupport.h"
#include "uBatchQueue.h"
#include "uCommandLine.h"
#include "uFiles.h"
#include "uHandOver.h"
#include "uHandOverGroups.h"
#include "uInput.h"
#include "uLayout.h"
#include "uPlacement.h"
#include "uRinexDialog.h"
#include "uTovrastWindows.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Fixtures

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
  TTempFolder() {
    wchar_t Base[MAX_PATH + 1] = {};
    if (GetTempPathW(MAX_PATH + 1, Base) == 0)
      throw std::runtime_error("GetTempPathW failed");
    static int Counter = 0;
    for (int Try = 0; Try < 1000; ++Try) {
      Path_ = std::wstring(Base) + L"tovrast-window-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(++Counter);
      if (CreateDirectoryW(Path_.c_str(), nullptr))
        return;
    }
    throw std::runtime_error("no temporary folder");
  }
  ~TTempFolder() { Remove(Path_); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // The path of Name inside the folder, UTF-16 and UTF-8.
  std::wstring WFile(const std::wstring& Name) const { return Path_ + L"\\" + Name; }
  std::string File(const std::string& Name) const { return NarrowUtf16(Path_) + "\\" + Name; }
  const std::wstring& Path() const { return Path_; }

private:
  static void Remove(const std::wstring& Folder) {
    WIN32_FIND_DATAW Found;
    HANDLE Find = FindFirstFileW((Folder + L"\\*").c_str(), &Found);
    if (Find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring Name = Found.cFileName;
        if (Name == L"." || Name == L"..")
          continue;
        const std::wstring Full = Folder + L"\\" + Name;
        SetFileAttributesW(Full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          Remove(Full);
        else
          DeleteFileW(Full.c_str());
      } while (FindNextFileW(Find, &Found));
      FindClose(Find);
    }
    RemoveDirectoryW(Folder.c_str());
  }

  std::wstring Path_;
};

// An HCN-like input of Size bytes: a text header padded with NUL bytes to 512 bytes, then
// Payload's bytes past its own 512.
std::vector<char> WithHeader(const std::vector<unsigned char>& Payload,
                             const std::string& HeaderText) {
  std::vector<char> Bytes(Payload.size(), '\0');
  for (std::size_t I = 0; I < Bytes.size(); ++I)
    Bytes[I] =
        I < 512 ? (I < HeaderText.size() ? HeaderText[I] : '\0') : static_cast<char>(Payload[I]);
  return Bytes;
}

// A log as a receiver writes it: past the header a whole Trimble stream of pseudo-random
// contents with the given seed, so that it converts without a warning.
std::vector<char> MakeInput(std::size_t Size, const std::string& HeaderText = "HCN header",
                            std::uint32_t Seed = 11) {
  return WithHeader(testsupport::makeBytes(Size, Seed), HeaderText);
}

// A log whose bytes past the header are pseudo-random, with no Trimble packet: it converts
// with the warning "no Trimble data".
std::vector<char> MakeNoiseInput(std::size_t Size, const std::string& HeaderText = "HCN header",
                                 std::uint32_t Seed = 11) {
  return WithHeader(testsupport::makeRandomBytes(Size, Seed), HeaderText);
}

void WriteBytes(const std::wstring& Path, const std::vector<char>& Bytes) {
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  DWORD Done = 0;
  const BOOL Ok = Bytes.empty() ||
                  WriteFile(File, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr);
  CloseHandle(File);
  ASSERT_TRUE(Ok);
  ASSERT_EQ(Done, Bytes.size());
}

std::optional<std::vector<char>> ReadBytes(const std::wstring& Path) {
  HANDLE File = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE)
    return std::nullopt;
  LARGE_INTEGER Size{};
  GetFileSizeEx(File, &Size);
  std::vector<char> Bytes(static_cast<std::size_t>(Size.QuadPart));
  DWORD Done = 0;
  const BOOL Ok = Bytes.empty() ||
                  ReadFile(File, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Done, nullptr);
  CloseHandle(File);
  if (!Ok || Done != Bytes.size())
    return std::nullopt;
  return Bytes;
}

bool Exists(const std::wstring& Path) {
  return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Runs every message already waiting, as the message loop would.
void Pump() {
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
}

// A window's text through messages, which also reach the windows of another process.
std::wstring TextOf(HWND Window) {
  const LRESULT Length = SendMessageW(Window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring Text(static_cast<std::size_t>(Length) + 1, L'\0');
  Text.resize(static_cast<std::size_t>(
      SendMessageW(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()))));
  return Text;
}

// The status line's text, as the status bar holds it: a simple status bar answers for its one
// panel at index 0.
std::string StatusBarText(HWND StatusBar) {
  const auto Length = LOWORD(SendMessageW(StatusBar, SB_GETTEXTLENGTHW, 0, 0));
  std::wstring Text(static_cast<std::size_t>(Length) + 1, L'\0');
  SendMessageW(StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(Text.data()));
  Text.resize(Length);
  return NarrowUtf16(Text);
}

// A row of a list view as it shows it: its columns' texts (LVM_GETITEMTEXTW) and its image.
struct TListRow {
  std::string Name, Size, State, Stream;
  int Image = I_IMAGENONE;
};

// A list view's rows through messages, also of a list in another process: the structures the
// messages point at are placed in the memory of the list's process, where the list reads and
// fills them.
std::vector<TListRow> ListRows(HWND List) {
  std::vector<TListRow> Rows;
  DWORD Id = 0;
  if (!List || !GetWindowThreadProcessId(List, &Id))
    return Rows;
  const HANDLE Process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Id);
  if (!Process)
    return Rows;
  constexpr int TextMax = 1024;
  const SIZE_T Bytes = sizeof(LVITEMW) + TextMax * sizeof(wchar_t);
  auto* Remote =
      static_cast<char*>(VirtualAllocEx(Process, nullptr, Bytes, MEM_COMMIT, PAGE_READWRITE));
  if (Remote) {
    auto* RemoteText = reinterpret_cast<wchar_t*>(Remote + sizeof(LVITEMW));
    const auto Ask = [&](UINT Message, int Row, LVITEMW Item) {
      WriteProcessMemory(Process, Remote, &Item, sizeof(Item), nullptr);
      SendMessageW(List, Message, static_cast<WPARAM>(Row), reinterpret_cast<LPARAM>(Remote));
      ReadProcessMemory(Process, Remote, &Item, sizeof(Item), nullptr);
      return Item;
    };
    const auto TextOfCell = [&](int Row, int Column) {
      LVITEMW Item{};
      Item.iSubItem = Column;
      Item.pszText = RemoteText;
      Item.cchTextMax = TextMax;
      Ask(LVM_GETITEMTEXTW, Row, Item);
      std::wstring Text(TextMax, L'\0');
      ReadProcessMemory(Process, RemoteText, Text.data(), TextMax * sizeof(wchar_t), nullptr);
      Text.resize(Text.find(L'\0'));
      return NarrowUtf16(Text);
    };
    const auto Count = static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0));
    for (int Row = 0; Row < Count; ++Row) {
      LVITEMW Image{};
      Image.mask = LVIF_IMAGE;
      Image.iItem = Row;
      Rows.push_back({TextOfCell(Row, 0), TextOfCell(Row, 1), TextOfCell(Row, 2),
                      TextOfCell(Row, 3), Ask(LVM_GETITEMW, Row, Image).iImage});
    }
    VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
  }
  CloseHandle(Process);
  return Rows;
}

// The names a list view shows, in its order.
std::vector<std::string> ListNames(HWND List) {
  std::vector<std::string> Names;
  for (const TListRow& Row : ListRows(List))
    Names.push_back(Row.Name);
  return Names;
}

// A column's heading in a list view of this process.
std::string HeadingOf(HWND List, int Column) {
  std::wstring Text(1024, L'\0');
  LVCOLUMNW C{};
  C.mask = LVCF_TEXT;
  C.pszText = Text.data();
  C.cchTextMax = static_cast<int>(Text.size());
  SendMessageW(List, LVM_GETCOLUMNW, static_cast<WPARAM>(Column), reinterpret_cast<LPARAM>(&C));
  Text.resize(Text.find(L'\0'));
  return NarrowUtf16(Text);
}

// The tooltip of a cell of the batch list: the mouse moved over the cell (its row scrolled into
// view first), then the text the window gives its tooltip when the tooltip asks for it
// (TTN_GETDISPINFOW), sent to the window here.
std::string QueueTip(TForm1& Form, int Row, int Column) {
  SendMessageW(Form.Queue, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Row), FALSE);
  RECT Cell{LVIR_LABEL, Column, 0, 0};
  SendMessageW(Form.Queue, LVM_GETSUBITEMRECT, static_cast<WPARAM>(Row),
               reinterpret_cast<LPARAM>(&Cell));
  SendMessageW(Form.Queue, WM_MOUSEMOVE, 0,
               MAKELPARAM((Cell.left + Cell.right) / 2, (Cell.top + Cell.bottom) / 2));
  NMTTDISPINFOW Info{};
  Info.hdr = {Form.QueueTip, 0, TTN_GETDISPINFOW};
  SendMessageW(Form.Handle, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&Info));
  return Info.lpszText ? NarrowUtf16(Info.lpszText) : std::string();
}

// The batch list's rows whole, as the tooltip of each row's name shows them.
std::vector<std::string> QueueRows(TForm1& Form) {
  std::vector<std::string> Rows;
  const auto Count = static_cast<int>(SendMessageW(Form.Queue, LVM_GETITEMCOUNT, 0, 0));
  for (int Row = 0; Row < Count; ++Row)
    Rows.push_back(QueueTip(Form, Row, 0));
  return Rows;
}

// A key pressed in a control, as the keyboard delivers it to the focused control, with Modifier
// (a VK_ value, or 0) held down: in the keyboard state and by its own key messages. The control
// may be of another thread whose input this thread shares; the messages have a time limit there,
// so that a control that hangs cannot stop the caller.
void PressKey(HWND Control, WPARAM Key, WPARAM Modifier = 0) {
  BYTE Keys[256] = {};
  const auto Send = [Control, &Keys](UINT Message, WPARAM Which, bool Down) {
    Keys[Which] = Down ? 0x80 : 0;
    SetKeyboardState(Keys);
    SendMessageTimeoutW(Control, Message, Which, Down ? 1 : static_cast<LPARAM>(0xC0000001u),
                        SMTO_NORMAL, 5000, nullptr);
  };
  SetFocus(Control);
  GetKeyboardState(Keys);
  if (Modifier)
    Send(WM_KEYDOWN, Modifier, true);
  Send(WM_KEYDOWN, Key, true);
  Send(WM_KEYUP, Key, false);
  if (Modifier)
    Send(WM_KEYUP, Modifier, false);
  Pump();
}

// A child's rectangle in its parent's client coordinates, from GetWindowRect.
RECT ChildRect(HWND Child) {
  RECT R{};
  GetWindowRect(Child, &R);
  MapWindowPoints(HWND_DESKTOP, GetParent(Child), reinterpret_cast<POINT*>(&R), 2);
  return R;
}

std::string RectText(const RECT& R) {
  return std::to_string(R.left) + "," + std::to_string(R.top) + " " +
         std::to_string(R.right - R.left) + "x" + std::to_string(R.bottom - R.top);
}

LOGFONTW FontOf(HWND Control) {
  LOGFONTW Font{};
  const auto Handle = reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0));
  if (Handle)
    GetObjectW(Handle, sizeof(Font), &Font);
  return Font;
}

// A window made for one test, shown, with its settings file in the test's own folder and its
// error boxes collected instead of shown.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override { MakeForm(); }
  void TearDown() override {
    Form.reset();
    Pump();
  }

  void MakeForm(bool Show = true) {
    Form = std::make_unique<TForm1>(GetModuleHandleW(nullptr));
    Form->QuitOnDestroy = false;
    Form->Logic.SettingsFile = [this] { return Temp.File("tovrast.ini"); };
    Form->ShowError = [this](const std::string& Text) { Errors.push_back(Text); };
    Form->Logic.NumberFormat = TFormatSettings{",", "."};
    Form->StatusChanged = [this](const std::string& Text) {
      Texts.push_back(Text);
      if (OnStatus)
        OnStatus(Text);
    };
    if (Show) {
      Form->Show(SW_SHOWNORMAL);
      Pump();
    }
  }

  // Select Input through a click on the button, the dialog answering Answer.
  void ClickOpen(const std::optional<std::string>& Answer) {
    ClickOpen(Answer ? std::vector<std::string>{*Answer} : std::vector<std::string>{});
  }
  // The dialog answering with several files.
  void ClickOpen(const std::vector<std::string>& Answer) {
    Form->ChooseFile = [this, Answer](const std::string& Folder, const std::string& Name) {
      AskedFolder = Folder;
      AskedName = Name;
      return Answer;
    };
    SendMessageW(Form->btOpen, BM_CLICK, 0, 0);
    Pump();
  }
  void ClickConvert() {
    SendMessageW(Form->btConvert, BM_CLICK, 0, 0);
    Pump();
  }
  // The status line's whole text (the bar shows it shortened when it is too long for it).
  std::string Status() const { return Form->StatusText(); }
  std::string Box() const { return NarrowUtf16(TextOf(Form->eFN)); }

  TTempFolder Temp;
  std::unique_ptr<TForm1> Form;
  std::vector<std::string> Errors;
  std::vector<std::string> Texts;
  std::function<void(const std::string&)> OnStatus;
  std::string AskedFolder, AskedName;
};

// ---------------------------------------------------------------------------------------------
// Layout

// What Measure finds on a device context of the control with the control's font selected.
template <typename TMeasure> auto InFontOf(HWND Control, const TMeasure& Measure) {
  HDC Dc = GetDC(Control);
  HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Control, WM_GETFONT, 0, 0)));
  const auto Result = Measure(Dc);
  SelectObject(Dc, Old);
  ReleaseDC(Control, Dc);
  return Result;
}

// The extent of Text in a control's font.
SIZE TextExtentIn(HWND Control, const std::wstring& Text) {
  return InFontOf(Control, [&Text](HDC Dc) {
    SIZE Size{0, 0};
    GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
    return Size;
  });
}

// The height of a line in a control's font.
int LineHeightOf(HWND Control) {
  return InFontOf(Control, [](HDC Dc) {
    TEXTMETRICW Metrics{};
    GetTextMetricsW(Dc, &Metrics);
    return static_cast<int>(Metrics.tmHeight);
  });
}

// How tall a control's text is, wrapped into Width in its font as a static control wraps it.
int WrappedHeightOf(HWND Control, int Width) {
  const std::wstring Text = TextOf(Control);
  return InFontOf(Control, [&Text, Width](HDC Dc) {
    RECT R{0, 0, std::max(1, Width), 0};
    DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &R,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    return static_cast<int>(R.bottom - R.top);
  });
}

// Every control at the rectangle the layout gives for the window's client size and DPI, with
// what the window's fonts measure (the layout's rules are its own table).
void ExpectLayoutOf(const TForm1& Form) {
  RECT Client;
  GetClientRect(Form.Handle, &Client);
  TLayoutMeasures M;
  M.Dpi = static_cast<int>(Form.Dpi());
  const SIZE Caption = TextExtentIn(Form.Label1, TextOf(Form.Label1));
  M.Label1Width = Caption.cx + ScaleToDpi(3, M.Dpi);
  M.Label1Height = Caption.cy;
  M.StatusHeight = StatusLineHeight(LineHeightOf(Form.StatusBar), M.Dpi);
  M.Label2Height = [&Form](int Width) { return WrappedHeightOf(Form.Label2, Width); };
  // The header view's line, scroll bar and frame are the window's own measure.
  const TLayoutMeasures Own = Form.Measures();
  M.HeaderLineHeight = Own.HeaderLineHeight;
  M.HeaderLinePitch = Own.HeaderLinePitch;
  M.HeaderLines = Own.HeaderLines;
  M.QueueLineHeight = Own.QueueLineHeight;
  M.Queued = IsWindowVisible(Form.Queue) != FALSE;
  const TFormLayout Layout = FormLayout(Client.right, Client.bottom, M);
  const std::pair<const char*, HWND> Controls[ControlCount] = {
      {"Label1", Form.Label1},      {"eFN", Form.eFN},       {"btOpen", Form.btOpen},
      {"Header", Form.Header},      {"Label2", Form.Label2}, {"btConvert", Form.btConvert},
      {"StatusBar", Form.StatusBar}};
  for (std::size_t I = 0; I < ControlCount; ++I) {
    const TBounds& B = Layout[I];
    EXPECT_EQ(RectText(ChildRect(Controls[I].second)),
              RectText(RECT{B.Left, B.Top, B.Left + B.Width, B.Top + B.Height}))
        << Controls[I].first;
  }
}

// Gives the window's client area that size.
void SetClientSize(HWND Window, int Width, int Height) {
  RECT Outer, Client;
  GetWindowRect(Window, &Outer);
  GetClientRect(Window, &Client);
  SetWindowPos(Window, nullptr, 0, 0, Outer.right - Outer.left - Client.right + Width,
               Outer.bottom - Outer.top - Client.bottom + Height, SWP_NOMOVE | SWP_NOZORDER);
  Pump();
}

struct TSizeRow {
  const char* Name;
  int Width, Height, Dpi;
};

void PrintTo(const TSizeRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class WindowLayout : public WindowTest, public ::testing::WithParamInterface<TSizeRow> {};

// At any client size and DPI, down to windows too small for the texts.
TEST_P(WindowLayout, ControlsWhereTheLayoutPutsThem) {
  const TSizeRow& Row = GetParam();
  if (Row.Dpi != 96) {
    RECT Outer;
    GetWindowRect(Form->Handle, &Outer);
    SendMessageW(Form->Handle, WM_DPICHANGED, MAKEWPARAM(Row.Dpi, Row.Dpi),
                 reinterpret_cast<LPARAM>(&Outer));
    Pump();
  }
  ASSERT_EQ(Form->Dpi(), static_cast<UINT>(Row.Dpi));
  SetClientSize(Form->Handle, Row.Width, Row.Height);
  RECT Client;
  GetClientRect(Form->Handle, &Client);
  ASSERT_EQ(Client.right, Row.Width);
  ASSERT_EQ(Client.bottom, Row.Height);
  ExpectLayoutOf(*Form);
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowLayout,
                         ::testing::Values(TSizeRow{"Design", 635, 546, 96},
                                           TSizeRow{"Wider", 755, 546, 96},
                                           TSizeRow{"Taller", 635, 636, 96},
                                           TSizeRow{"WiderAndTaller", 835, 696, 96},
                                           TSizeRow{"Small200x150At96Dpi", 200, 150, 96},
                                           TSizeRow{"Small250x175At96Dpi", 250, 175, 96},
                                           TSizeRow{"Small200x150At120Dpi", 200, 150, 120},
                                           TSizeRow{"Small300x220At120Dpi", 300, 220, 120},
                                           TSizeRow{"Small200x150At144Dpi", 200, 150, 144},
                                           TSizeRow{"Small375x263At144Dpi", 375, 263, 144},
                                           TSizeRow{"DesignAt144Dpi", 953, 819, 144}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Switches the window to a DPI as a move to a monitor of that DPI does.
void SetDpi(TForm1& Form, int Dpi) {
  if (Form.Dpi() == static_cast<UINT>(Dpi))
    return;
  RECT Outer;
  GetWindowRect(Form.Handle, &Outer);
  SendMessageW(Form.Handle, WM_DPICHANGED, MAKEWPARAM(Dpi, Dpi), reinterpret_cast<LPARAM>(&Outer));
  Pump();
}

bool Meet(const RECT& A, const RECT& B) {
  RECT Common;
  return A.right > A.left && A.bottom > A.top && B.right > B.left && B.bottom > B.top &&
         IntersectRect(&Common, &A, &B);
}

// Whether the header view shows a line of its text, or the batch list a row below its heading.
bool KeepsALine(const TForm1& Form) {
  RECT Header, List, Heading{};
  GetClientRect(Form.Header, &Header);
  GetClientRect(Form.Queue, &List);
  if (const HWND Top = reinterpret_cast<HWND>(SendMessageW(Form.Queue, LVM_GETHEADER, 0, 0)))
    GetClientRect(Top, &Heading);
  return Header.bottom >= LineHeightOf(Form.Header) ||
         (IsWindowVisible(Form.Queue) && List.bottom - Heading.bottom >= LineHeightOf(Form.Queue));
}

struct TSweepRow {
  const char* Name;
  int Dpi;
  bool Queued;
};

void PrintTo(const TSweepRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class WindowShrinks : public WindowTest, public ::testing::WithParamInterface<TSweepRow> {};

// From the design size down to 200 x 150: the description never taller than at the design
// size, the header view (and the batch list) keeping a line of text as long as the window has
// room for it, and no two controls meeting.
TEST_P(WindowShrinks, HeaderViewGivesWayLastNothingOverlaps) {
  const TSweepRow& Row = GetParam();
  if (Row.Queued) {
    WriteBytes(Temp.WFile(L"a.hcn"), MakeInput(1000));
    WriteBytes(Temp.WFile(L"b.hcn"), MakeInput(1000));
    Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn")});
    Pump();
    ASSERT_TRUE(IsWindowVisible(Form->Queue));
  }
  SetDpi(*Form, Row.Dpi);
  const auto Scaled = [&Row](int Pixels) { return MulDiv(Pixels, Row.Dpi, 96); };
  const int Line = LineHeightOf(Form->Header);
  // No taller than its design height, or than its sentence needs at the design's width where
  // the font's rounding at that DPI takes a third line there.
  const int Label2Limit = std::max(Scaled(28), WrappedHeightOf(Form->Label2, Scaled(423)));
  // Nine heights by nine widths, the design size and 200 x 150 among them.
  for (int HStep = 0; HStep <= 8; ++HStep) {
    const int H = Scaled(546) - (Scaled(546) - 150) * HStep / 8;
    for (int WStep = 0; WStep <= 8; ++WStep) {
      const int W = Scaled(635) - (Scaled(635) - 200) * WStep / 8;
      SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
      SetClientSize(Form->Handle, W, H);
      const TLayoutMeasures M = Form->Measures();
      ASSERT_LE(ChildRect(Form->Label2).bottom - ChildRect(Form->Label2).top, Label2Limit);
      const RECT Status = ChildRect(Form->StatusBar);
      const int Whole = H - Scaled(35) - Scaled(49) - (Status.bottom - Status.top - Scaled(19));
      if (Whole >= HeaderLeastHeight(M)) {
        for (HWND View : {Form->Header, Form->Queue}) {
          if (!IsWindowVisible(View))
            continue;
          RECT Text;
          GetClientRect(View, &Text);
          ASSERT_GE(Text.bottom, Line) << (View == Form->Header ? "header view" : "list");
        }
      } else if (Row.Queued && Whole >= std::min(M.HeaderLineHeight, M.QueueLineHeight)) {
        // Where a line of either fits, one of them keeps it.
        ASSERT_TRUE(KeepsALine(*Form));
      }
      std::vector<std::pair<const char*, HWND>> Shown = {
          {"Label1", Form->Label1},      {"eFN", Form->eFN},       {"btOpen", Form->btOpen},
          {"Header", Form->Header},      {"Label2", Form->Label2}, {"btConvert", Form->btConvert},
          {"StatusBar", Form->StatusBar}};
      if (IsWindowVisible(Form->Queue))
        Shown.emplace_back("Queue", Form->Queue);
      for (std::size_t I = 0; I < Shown.size(); ++I)
        for (std::size_t J = I + 1; J < Shown.size(); ++J)
          ASSERT_FALSE(Meet(ChildRect(Shown[I].second), ChildRect(Shown[J].second)))
              << Shown[I].first << " meets " << Shown[J].first;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dpis, WindowShrinks,
    ::testing::Values(TSweepRow{"At96Dpi", 96, false}, TSweepRow{"At120Dpi", 120, false},
                      TSweepRow{"At144Dpi", 144, false}, TSweepRow{"BatchAt96Dpi", 96, true},
                      TSweepRow{"BatchAt120Dpi", 120, true}, TSweepRow{"BatchAt144Dpi", 144, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A batch at 120 DPI in a client of 250 x 180: the header view or the list keeps a line.
TEST_F(WindowTest, SmallBatchAt120DpiKeepsALine) {
  WriteBytes(Temp.WFile(L"a.hcn"), MakeInput(1000));
  WriteBytes(Temp.WFile(L"b.hcn"), MakeInput(1000));
  Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn")});
  Pump();
  ASSERT_TRUE(IsWindowVisible(Form->Queue));
  SetDpi(*Form, 120);
  SetClientSize(Form->Handle, 250, 180);
  RECT Client;
  GetClientRect(Form->Handle, &Client);
  ASSERT_EQ(Client.right, 250);
  ASSERT_EQ(Client.bottom, 180);
  EXPECT_TRUE(KeepsALine(*Form));
}

// The pixels a static control paints of its text, counted in a bitmap of its own size.
int InkOf(HWND Control) {
  RECT R;
  GetClientRect(Control, &R);
  HDC Screen = GetDC(Control);
  HDC Dc = CreateCompatibleDC(Screen);
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen, R.right, R.bottom);
  HGDIOBJ Old = SelectObject(Dc, Bitmap);
  SendMessageW(Control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Dc), PRF_CLIENT | PRF_ERASEBKGND);
  const COLORREF Background = GetPixel(Dc, R.right - 1, R.bottom - 1);
  int Ink = 0;
  for (int Y = 0; Y < R.bottom; ++Y)
    for (int X = 0; X < R.right; ++X)
      Ink += GetPixel(Dc, X, Y) != Background ? 1 : 0;
  SelectObject(Dc, Old);
  DeleteObject(Bitmap);
  DeleteDC(Dc);
  ReleaseDC(Control, Screen);
  return Ink;
}

class CaptionWhole : public WindowTest, public ::testing::WithParamInterface<int> {};

// "Filename" paints as much ink in its label as in a copy of the label with room to spare: no
// letter is cut or wrapped out of sight, at any DPI.
TEST_P(CaptionWhole, FilenameShowsWhole) {
  SetDpi(*Form, GetParam());
  const RECT Label = ChildRect(Form->Label1);
  HWND Probe =
      CreateWindowExW(0, L"STATIC", TextOf(Form->Label1).c_str(),
                      WS_CHILD | static_cast<DWORD>(GetWindowLongW(Form->Label1, GWL_STYLE)), 0, 0,
                      3 * (Label.right - Label.left), 3 * (Label.bottom - Label.top), Form->Handle,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Probe, nullptr);
  SendMessageW(Probe, WM_SETFONT, SendMessageW(Form->Label1, WM_GETFONT, 0, 0), FALSE);
  const int Whole = InkOf(Probe);
  DestroyWindow(Probe);
  EXPECT_GT(Whole, 0);
  EXPECT_EQ(InkOf(Form->Label1), Whole)
      << "label " << RectText(Label) << ", text extent "
      << TextExtentIn(Form->Label1, TextOf(Form->Label1)).cx << " x "
      << TextExtentIn(Form->Label1, TextOf(Form->Label1)).cy;
}

INSTANTIATE_TEST_SUITE_P(Dpis, CaptionWhole, ::testing::Values(96, 120, 144), [](const auto& Info) {
  return "At" + std::to_string(Info.param) + "Dpi";
});

TEST_F(WindowTest, ClientAreaAndFrame) {
  RECT Client;
  GetClientRect(Form->Handle, &Client);
  EXPECT_EQ(Client.right, 635);
  EXPECT_EQ(Client.bottom, 546);
  const LONG_PTR Style = GetWindowLongPtrW(Form->Handle, GWL_STYLE);
  // A sizeable frame with the system menu and the minimize and maximize buttons, no menu bar.
  EXPECT_EQ(Style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(GetMenu(Form->Handle), nullptr);
}

TEST_F(WindowTest, CaptionCarriesTheBuild) {
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Handle)), "Tovrast (Build 3)");
}

TEST_F(WindowTest, CaptionsOfTheControls) {
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Label1)), "Filename");
  EXPECT_EQ(NarrowUtf16(TextOf(Form->btOpen)), "1. Select Input");
  EXPECT_EQ(NarrowUtf16(TextOf(Form->btConvert)), "2. Convert");
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Label2)),
            "Converts file to 'streamed data capture' file in same folder with extension "
            "'.cap'. The output file is suitable for use with the Trimble 'Convert to RINEX' "
            "tool.");
  // Empty at start: no settings file holds a name yet.
  EXPECT_EQ(Box(), "");
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Header)), "");
  EXPECT_EQ(Status(), "");
}

struct TFontRow {
  const char* Name;
  HWND TForm1::*Control;
  const wchar_t* Face; // nullptr: the system's status-bar font
  int Height;
};

void PrintTo(const TFontRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class WindowFonts : public WindowTest, public ::testing::WithParamInterface<TFontRow> {};

TEST_P(WindowFonts, ControlFont) {
  const TFontRow& Row = GetParam();
  const LOGFONTW Font = FontOf(Form.get()->*Row.Control);
  if (Row.Face) {
    EXPECT_EQ(NarrowUtf16(Font.lfFaceName), NarrowUtf16(Row.Face));
    EXPECT_EQ(Font.lfHeight, -Row.Height);
    return;
  }
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof(Metrics);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0));
  EXPECT_EQ(NarrowUtf16(Font.lfFaceName), NarrowUtf16(Metrics.lfStatusFont.lfFaceName));
  EXPECT_EQ(Font.lfHeight, Metrics.lfStatusFont.lfHeight);
}

INSTANTIATE_TEST_SUITE_P(Controls, WindowFonts,
                         ::testing::Values(TFontRow{"Label1", &TForm1::Label1, L"Tahoma", 11},
                                           TFontRow{"eFN", &TForm1::eFN, L"Tahoma", 11},
                                           TFontRow{"btOpen", &TForm1::btOpen, L"Tahoma", 11},
                                           TFontRow{"Label2", &TForm1::Label2, L"Tahoma", 11},
                                           TFontRow{"btConvert", &TForm1::btConvert, L"Tahoma", 11},
                                           TFontRow{"Header", &TForm1::Header, L"Courier New", 13},
                                           TFontRow{"Queue", &TForm1::Queue, L"Tahoma", 11},
                                           TFontRow{"StatusBar", &TForm1::StatusBar, nullptr, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(WindowTest, TabCyclesBoxHeaderOpenConvert) {
  EXPECT_EQ(GetNextDlgTabItem(Form->Handle, Form->eFN, FALSE), Form->Header);
  EXPECT_EQ(GetNextDlgTabItem(Form->Handle, Form->Header, FALSE), Form->btOpen);
  EXPECT_EQ(GetNextDlgTabItem(Form->Handle, Form->btOpen, FALSE), Form->btConvert);
  EXPECT_EQ(GetNextDlgTabItem(Form->Handle, Form->btConvert, FALSE), Form->eFN);
  EXPECT_EQ(GetWindowLongPtrW(Form->StatusBar, GWL_STYLE) & WS_TABSTOP, 0);
  // A batch's list, once it shows, comes after the header view it shares the room with.
  for (const wchar_t* Name : {L"a.hcn", L"b.hcn"})
    WriteBytes(Temp.WFile(Name), MakeInput(2000));
  Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn")});
  Pump();
  EXPECT_EQ(GetNextDlgTabItem(Form->Handle, Form->Header, FALSE), Form->Queue);
  EXPECT_EQ(GetNextDlgTabItem(Form->Handle, Form->Queue, FALSE), Form->btOpen);
}

TEST_F(WindowTest, HeaderViewIsReadOnlyAndScrollsBothWays) {
  const LONG_PTR Style = GetWindowLongPtrW(Form->Header, GWL_STYLE);
  EXPECT_NE(Style & ES_MULTILINE, 0);
  EXPECT_NE(Style & ES_READONLY, 0);
  EXPECT_NE(Style & WS_HSCROLL, 0);
  EXPECT_NE(Style & WS_VSCROLL, 0);
  // Without ES_AUTOHSCROLL a multi-line edit wraps its lines.
  EXPECT_NE(Style & ES_AUTOHSCROLL, 0);
}

TEST_F(WindowTest, StatusBarIsOneSimplePanelWithSizeGrip) {
  wchar_t Class[64] = {};
  GetClassNameW(Form->StatusBar, Class, 64);
  EXPECT_EQ(NarrowUtf16(Class), NarrowUtf16(STATUSCLASSNAMEW));
  EXPECT_NE(GetWindowLongPtrW(Form->StatusBar, GWL_STYLE) & SBARS_SIZEGRIP, 0);
  EXPECT_TRUE(SendMessageW(Form->StatusBar, SB_ISSIMPLE, 0, 0));
}

TEST_F(WindowTest, IconIsMainIcon) {
  EXPECT_NE(GetClassLongPtrW(Form->Handle, GCLP_HICON), 0);
  EXPECT_NE(GetClassLongPtrW(Form->Handle, GCLP_HICONSM), 0);
  EXPECT_NE(SendMessageW(Form->Handle, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(Form->Handle, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, 0, 0, LR_SHARED),
            nullptr);
}

TEST_F(WindowTest, OpenDialogFiltersAndOptions) {
  EXPECT_EQ(NarrowUtf16(Form->OpenDialog.Filter), "HCN Files (*.hcn)|*.hcn|All Files (*.*)|*.*");
  EXPECT_EQ(Form->OpenDialog.FilterIndex, 1u);
  EXPECT_EQ(NarrowUtf16(Form->OpenDialog.DefaultExt), "hcn");
  EXPECT_EQ(Form->OpenDialog.Options,
            static_cast<DWORD>(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                               OFN_ENABLESIZING | OFN_EXTENSIONDIFFERENT | OFN_ALLOWMULTISELECT));
}

// What the dialog's buffer holds: one full path, or a folder and the names chosen in it.
struct TChosenNamesRow {
  const char* Name;
  std::wstring Buffer; // NULs written as '|'
  std::vector<std::wstring> Expected;
};

void PrintTo(const TChosenNamesRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class ChosenNamesTest : public ::testing::TestWithParam<TChosenNamesRow> {};

TEST_P(ChosenNamesTest, FullPaths) {
  std::wstring Buffer = GetParam().Buffer;
  std::replace(Buffer.begin(), Buffer.end(), L'|', L'\0');
  Buffer += L'\0';
  EXPECT_EQ(TOpenDialog::ChosenNames(Buffer.c_str()), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChosenNamesTest,
    ::testing::Values(
        TChosenNamesRow{"One", L"C:\\logs\\base.hcn|", {L"C:\\logs\\base.hcn"}},
        TChosenNamesRow{"Several",
                        L"C:\\logs|rover 2.hcn|base.hcn|",
                        {L"C:\\logs\\rover 2.hcn", L"C:\\logs\\base.hcn"}},
        TChosenNamesRow{"SeveralAtADrivesRoot", L"D:\\|a.hcn|b.hcn|", {L"D:\\a.hcn", L"D:\\b.hcn"}},
        TChosenNamesRow{"Nothing", L"", {}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// A DPI change lays the window out again at the new DPI: the 96-DPI rectangles and fonts scaled,
// the window at the bounds the system suggests.
TEST_F(WindowTest, DpiChangeScalesTheLayout) {
  constexpr int NewDpi = 144;
  const auto Scaled = [](int Pixels) { return MulDiv(Pixels, NewDpi, 96); };
  RECT Outer;
  GetWindowRect(Form->Handle, &Outer);
  const RECT Suggested{0, 0, Scaled(Outer.right - Outer.left), Scaled(Outer.bottom - Outer.top)};
  SendMessageW(Form->Handle, WM_DPICHANGED, MAKEWPARAM(NewDpi, NewDpi),
               reinterpret_cast<LPARAM>(&Suggested));
  Pump();
  EXPECT_EQ(Form->Dpi(), static_cast<UINT>(NewDpi));
  RECT Now;
  GetWindowRect(Form->Handle, &Now);
  EXPECT_EQ(Now.right - Now.left, Suggested.right);
  ExpectLayoutOf(*Form);
  EXPECT_EQ(FontOf(Form->eFN).lfHeight, -Scaled(11));
  EXPECT_EQ(FontOf(Form->Header).lfHeight, -Scaled(13));
  // The batch list's marks are drawn anew at the new size.
  int MarkWidth = 0, MarkHeight = 0;
  ImageList_GetIconSize(
      reinterpret_cast<HIMAGELIST>(SendMessageW(Form->Queue, LVM_GETIMAGELIST, LVSIL_SMALL, 0)),
      &MarkWidth, &MarkHeight);
  EXPECT_EQ(MarkWidth, Scaled(16));
  EXPECT_EQ(MarkHeight, Scaled(16));

  SendMessageW(Form->Handle, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&Outer));
  Pump();
  ExpectLayoutOf(*Form);
  EXPECT_EQ(FontOf(Form->eFN).lfHeight, -11);
}

// The text the tooltip gives for the status line, asked for as the tooltip asks for it.
std::string StatusTipText(const TForm1& Form) {
  NMTTDISPINFOW Info{};
  Info.hdr.hwndFrom = Form.StatusTip;
  Info.hdr.idFrom = reinterpret_cast<UINT_PTR>(Form.StatusBar);
  Info.hdr.code = TTN_GETDISPINFOW;
  SendMessageW(Form.Handle, WM_NOTIFY, Info.hdr.idFrom, reinterpret_cast<LPARAM>(&Info));
  return Info.lpszText ? NarrowUtf16(Info.lpszText) : std::string();
}

std::string ClipboardText(HWND Owner) {
  std::string Text;
  if (!OpenClipboard(Owner))
    return "(no clipboard)";
  if (HANDLE Data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* Chars = static_cast<const wchar_t*>(GlobalLock(Data))) {
      Text = NarrowUtf16(Chars);
      GlobalUnlock(Data);
    }
  }
  CloseClipboard();
  return Text;
}

// The items of the popup menu that is up, read from a timer while the menu's own loop runs;
// the menu is then closed.
std::vector<std::string> MenuItems;
int MenuTries = 0;

void CALLBACK ReadPopupMenu(HWND, UINT, UINT_PTR Timer, DWORD) {
  HWND Popup = FindWindowW(L"#32768", nullptr);
  if (!Popup && ++MenuTries < 50)
    return; // not up yet
  if (Popup) {
    auto* Menu = reinterpret_cast<HMENU>(SendMessageW(Popup, MN_GETHMENU, 0, 0));
    for (int I = 0; Menu && I < GetMenuItemCount(Menu); ++I) {
      wchar_t Text[64] = {};
      GetMenuStringW(Menu, static_cast<UINT>(I), Text, 64, MF_BYPOSITION);
      MenuItems.push_back(NarrowUtf16(Text));
    }
  }
  KillTimer(nullptr, Timer);
  EndMenu();
}

// The item Id of a menu the window logic lists, if it holds it.
std::optional<TMenuItem> MenuItemOf(const std::vector<TMenuItem>& Menu, TQueueMenuId Id) {
  for (const TMenuItem& Item : Menu)
    if (!Item.Separator && Item.Id == Id)
      return Item;
  return std::nullopt;
}

// An item's text as a Windows menu shows it: the shortcut after a tab; a separator has none.
std::string MenuText(const TMenuItem& Item) {
  if (Item.Separator)
    return {};
  return Item.Shortcut.empty() ? Item.Caption : Item.Caption + "\t" + Item.Shortcut;
}

// A right click on the status line (the context menu message the system then sends the window)
// shows a menu with "Copy".
TEST_F(WindowTest, StatusLineContextMenuOffersCopy) {
  Form->Stat("File is too small to evaluate!");
  MenuItems.clear();
  MenuTries = 0;
  ASSERT_NE(SetTimer(nullptr, 0, 50, ReadPopupMenu), 0u);
  RECT Bar;
  GetWindowRect(Form->StatusBar, &Bar);
  SendMessageW(Form->Handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->StatusBar),
               MAKELPARAM(Bar.left + 10, Bar.top + 5));
  Pump();
  EXPECT_EQ(MenuItems, (std::vector<std::string>{"Copy", "Check stream"}));
}

struct TStatusRow {
  const char* Name;
  std::string Text;
  bool Fits;
};

void PrintTo(const TStatusRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class StatusLine : public WindowTest, public ::testing::WithParamInterface<TStatusRow> {};

// A text too long for the status line shows shortened in its folders, the file name and the
// reason whole; the tooltip gives the whole text, and the context menu's "Copy" copies it.
TEST_P(StatusLine, ShortenedTooltipAndCopy) {
  const TStatusRow& Row = GetParam();
  Form->Stat(Row.Text);
  Pump();
  EXPECT_EQ(Status(), Row.Text);
  const std::string Shown = StatusBarText(Form->StatusBar);
  EXPECT_EQ(Shown, Form->ShownStatusText());
  EXPECT_EQ(Shown == Row.Text, Row.Fits) << Shown;
  if (!Row.Fits) {
    EXPECT_TRUE(Shown.starts_with("XCopyFile: ERROR! Cannot create 'C:")) << Shown;
    EXPECT_TRUE(Shown.ends_with("\\base.cap': Access is denied")) << Shown;
  }
  RECT Bar;
  GetClientRect(Form->StatusBar, &Bar);
  const SIZE Extent = TextExtentIn(Form->StatusBar, WidenUtf8(Shown));
  EXPECT_LE(Extent.cx, Bar.right - GetSystemMetrics(SM_CXVSCROLL));
  ASSERT_NE(Form->StatusTip, nullptr);
  EXPECT_EQ(StatusTipText(*Form), Row.Fits ? "" : Row.Text);
  SendMessageW(Form->Handle, WM_COMMAND, MAKEWPARAM(TForm1::IdCopyStatus, 0), 0);
  EXPECT_EQ(ClipboardText(Form->Handle), Row.Text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StatusLine,
    ::testing::Values(TStatusRow{"ShortTextWholeNoTooltip", "File is too small to evaluate!", true},
                      TStatusRow{"LongTextShortenedInItsFolders",
                                 "XCopyFile: ERROR! Cannot create 'C:\\Users\\surveyor\\" +
                                     [] {
                                       std::string Deep;
                                       for (int I = 0; I < 8; ++I)
                                         Deep += "a-rather-long-folder-name\\";
                                       return Deep;
                                     }() +
                                     "base.cap': Access is denied",
                                 false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Select Input

TEST_F(WindowTest, SelectInputShowsTheHeader) {
  const std::string Input = Temp.File("base.hcn");
  WriteBytes(Temp.WFile(L"base.hcn"), MakeInput(1000, "CHC HCN\r\nReceiver: X91\r\nEnd"));
  Form->Stat("before");
  ClickOpen(Input);
  EXPECT_EQ(Box(), Input);
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Header)), "CHC HCN\r\nReceiver: X91\r\nEnd");
  // Success leaves the status line as it was.
  EXPECT_EQ(Status(), "before");
  EXPECT_TRUE(Errors.empty());
}

// Ends the test program at once, as a failure, when the dialog crashes, instead of waiting for
// a debugger (wine starts one). Named functions with the system's calling convention, as every
// callback here, so that the i686 build takes them.
LONG WINAPI EndOnDialogCrash(EXCEPTION_POINTERS*) {
  static constexpr char Text[] = "crashed while the open dialog was shown\n";
  DWORD Done = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), Text, sizeof Text - 1, &Done, nullptr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_CONTINUE_SEARCH;
}

// The visible dialog (class "#32770") of this process, owned by Owner when that is given.
struct TDialogWatch {
  DWORD Process = GetCurrentProcessId();
  HWND Owner = nullptr;
  HWND Dialog = nullptr;
};

BOOL CALLBACK FindOwnDialog(HWND W, LPARAM L) {
  auto* Watch = reinterpret_cast<TDialogWatch*>(L);
  DWORD Process = 0;
  GetWindowThreadProcessId(W, &Process);
  wchar_t Class[32] = {};
  GetClassNameW(W, Class, 32);
  if (Process == Watch->Process && std::wstring(Class) == L"#32770" && IsWindowVisible(W) &&
      (!Watch->Owner || GetWindow(W, GW_OWNER) == Watch->Owner)) {
    Watch->Dialog = W;
    return FALSE;
  }
  return TRUE;
}

HWND OwnDialog(HWND Owner = nullptr) {
  TDialogWatch Watch;
  Watch.Owner = Owner;
  EnumWindows(FindOwnDialog, reinterpret_cast<LPARAM>(&Watch));
  return Watch.Dialog;
}

// Act (a click) shows a modal dialog owned by Owner on this thread; Drive works that dialog, as
// a user would, from another thread while Act waits in the dialog's message loop. The dialog is
// looked for for up to twenty seconds. Whatever Drive left up five seconds later (the dialog
// itself, or a message box it showed) is cancelled, so that Act always returns. Gives the
// dialog Drive got, or none when none showed.
HWND ThroughDialog(HWND Owner, const std::function<void()>& Act,
                   const std::function<void(HWND Dialog)>& Drive) {
  const DWORD Actor = GetCurrentThreadId();
  HWND Dialog = nullptr;
  std::thread Driver([&] {
    for (int Round = 0; Round < 400 && !Dialog; ++Round) {
      Sleep(50);
      Dialog = OwnDialog(Owner);
    }
    if (Dialog) {
      // Its keyboard state shared with the dialog's thread, so that the keys Drive sends find
      // the modifiers it holds down.
      AttachThreadInput(GetCurrentThreadId(), Actor, TRUE);
      Drive(Dialog);
      AttachThreadInput(GetCurrentThreadId(), Actor, FALSE);
    }
    for (int Round = 0; Round < 200; ++Round) {
      const HWND Left = OwnDialog();
      if (!Left)
        return;
      if (Round >= 100)
        PostMessageW(Left, WM_COMMAND, IDCANCEL, 0);
      Sleep(50);
    }
  });
  const LPTOP_LEVEL_EXCEPTION_FILTER Before = SetUnhandledExceptionFilter(EndOnDialogCrash);
  Act();
  Driver.join();
  SetUnhandledExceptionFilter(Before);
  Pump();
  return Dialog;
}

// The real dialog, for a box whose folder is longer than MAX_PATH: it opens (under wine a
// starting folder that long crashed it) and is cancelled once it shows.
TEST_F(WindowTest, SelectInputWithAFolderPastMaxPathOpensTheDialog) {
  // The dialog is given the folder above, of exactly the 248 characters it is given at most
  // (with its closing '\').
  std::wstring Folder = Temp.Path();
  ASSERT_LT(Folder.size(), 200u);
  for (const std::size_t Length : {std::size_t{247}, std::size_t{300}}) {
    Folder += L"\\" + std::wstring(Length - Folder.size() - 1, L'f');
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Folder).c_str(), nullptr));
  }
  const std::wstring Name = Folder + L"\\base.hcn";
  WriteBytes(L"\\\\?\\" + Name, MakeInput(1000));
  SetWindowTextW(Form->eFN, Name.c_str());
  const HWND Dialog = ThroughDialog(
      Form->Handle, [this] { SendMessageW(Form->btOpen, BM_CLICK, 0, 0); },
      [](HWND Shown) { PostMessageW(Shown, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_NE(Dialog, nullptr) << "the dialog did not show";
  EXPECT_EQ(Box(), NarrowUtf16(Name));
  EXPECT_TRUE(Errors.empty());
  // Taken down deepest first: the folders are too long for the fixture's own calls.
  DeleteFileW((L"\\\\?\\" + Name).c_str());
  while (Folder.size() > Temp.Path().size()) {
    RemoveDirectoryW((L"\\\\?\\" + Folder).c_str());
    Folder.resize(Folder.find_last_of(L'\\'));
  }
}

// The file list of the system's file dialog: the shell's view in it shows the folder in a list
// view.
HWND DialogFileList(HWND Dialog) {
  const HWND View = FindWindowExW(Dialog, nullptr, L"SHELLDLL_DefView", nullptr);
  return View ? FindWindowExW(View, nullptr, WC_LISTVIEWW, nullptr) : nullptr;
}

// The file dialog's "File name" field: the edit of its combo box, or a plain edit.
HWND DialogNameField(HWND Dialog) {
  HWND Field = GetDlgItem(Dialog, cmb13);
  wchar_t Class[16] = {};
  while (Field && GetClassNameW(Field, Class, 16) && std::wstring(Class) != L"Edit")
    Field = GetWindow(Field, GW_CHILD);
  return Field ? Field : GetDlgItem(Dialog, edt1);
}

// Select Input as a user goes through the system's open dialog, which starts in the box's
// folder: Ctrl+A in its file list selects the folder's three files, Open takes them together,
// and one click on Convert converts them all.
TEST_F(WindowTest, SelectInputChoosesAWholeFolderInTheRealDialog) {
  std::vector<std::vector<char>> Inputs;
  for (const wchar_t* Name : {L"a", L"b", L"c"}) {
    const auto Seed = static_cast<std::uint32_t>(Inputs.size() + 1);
    Inputs.push_back(MakeInput(2000 + 1000 * Seed, "header", Seed));
    WriteBytes(Temp.WFile(std::wstring(Name) + L".hcn"), Inputs.back());
  }
  SetWindowTextW(Form->eFN, Temp.WFile(L"a.hcn").c_str());
  LRESULT Selected = 0;
  std::wstring Field;
  const HWND Dialog = ThroughDialog(
      Form->Handle, [this] { SendMessageW(Form->btOpen, BM_CLICK, 0, 0); },
      [&](HWND Shown) {
        const HWND List = DialogFileList(Shown);
        for (int Round = 0; Round < 100 && SendMessageW(List, LVM_GETITEMCOUNT, 0, 0) < 3; ++Round)
          Sleep(50);
        // Ctrl+A selects them all where the list takes it; wine 8.0's ignores it (typed on the
        // keyboard too), and there Home and Shift+End select them.
        PressKey(List, 'A', VK_CONTROL);
        if (SendMessageW(List, LVM_GETSELECTEDCOUNT, 0, 0) < 3) {
          PressKey(List, VK_HOME);
          PressKey(List, VK_END, VK_SHIFT);
        }
        Selected = SendMessageW(List, LVM_GETSELECTEDCOUNT, 0, 0);
        Field = TextOf(DialogNameField(Shown));
        PostMessageW(GetDlgItem(Shown, IDOK), BM_CLICK, 0, 0);
      });
  ASSERT_NE(Dialog, nullptr) << "the dialog did not show";
  EXPECT_EQ(Selected, 3) << NarrowUtf16(Field);
  EXPECT_EQ(QueueRows(*Form),
            (std::vector<std::string>{Temp.File("a.hcn"), Temp.File("b.hcn"), Temp.File("c.hcn")}))
      << NarrowUtf16(Field);
  ClickConvert();
  EXPECT_EQ(Status(), "3 files: 3 converted, 0 failed");
  for (const wchar_t* Name : {L"a", L"b", L"c"}) {
    const auto Written = ReadBytes(Temp.WFile(std::wstring(Name) + L".cap"));
    const std::vector<char>& Input = Inputs[static_cast<std::size_t>(*Name - L'a')];
    EXPECT_TRUE(Written && *Written == std::vector<char>(Input.begin() + 512, Input.end()))
        << NarrowUtf16(Name);
  }
  EXPECT_TRUE(Errors.empty());
}

// ---------------------------------------------------------------------------------------------
// Drops

// The status text once Count files are queued, as the batch list words it.
std::string QueuedStatus(std::size_t Count) {
  TBatchQueue Queue;
  Queue.Set(std::vector<TBatchFile>(Count));
  return Queue.QueuedText({",", "."});
}

// A drop as the shell hands it over: a DROPFILES block followed by the UTF-16 names.
HGLOBAL MakeDrop(const std::vector<std::wstring>& Files) {
  std::wstring Names;
  for (const std::wstring& F : Files)
    Names += F + L'\0';
  Names += L'\0';
  const SIZE_T Size = sizeof(DROPFILES) + Names.size() * sizeof(wchar_t);
  HGLOBAL Memory = GlobalAlloc(GHND, Size);
  if (!Memory)
    return nullptr;
  auto* Drop = static_cast<DROPFILES*>(GlobalLock(Memory));
  Drop->pFiles = sizeof(DROPFILES);
  Drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(Drop) + sizeof(DROPFILES), Names.data(),
              Names.size() * sizeof(wchar_t));
  GlobalUnlock(Memory);
  return Memory;
}

TEST_F(WindowTest, AcceptsDroppedFiles) {
  EXPECT_NE(GetWindowLongPtrW(Form->Handle, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
}

TEST_F(WindowTest, DropOfSeveralQueuesThem) {
  WriteBytes(Temp.WFile(L"first.hcn"), MakeInput(600, "first header"));
  WriteBytes(Temp.WFile(L"second.hcn"), MakeInput(600, "second header"));
  HGLOBAL Drop = MakeDrop({Temp.WFile(L"first.hcn"), Temp.WFile(L"second.hcn")});
  ASSERT_NE(Drop, nullptr);
  SendMessageW(Form->Handle, WM_DROPFILES, reinterpret_cast<WPARAM>(Drop), 0);
  Pump();
  EXPECT_EQ(Box(), Temp.File("first.hcn"));
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Header)), "first header");
  EXPECT_EQ(QueueRows(*Form),
            (std::vector<std::string>{Temp.File("first.hcn"), Temp.File("second.hcn")}));
  EXPECT_EQ(Status(), QueuedStatus(2));
}

// Three files at once: one too short to have a header, one whose capture name is a folder, one
// that converts. Each outcome stays in the list, copied whole; the status line ends with the
// summary.
struct TBatchRow {
  const char* Name;
  bool Dropped; // else chosen together in the dialog
};

void PrintTo(const TBatchRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class WindowBatchTest : public WindowTest, public ::testing::WithParamInterface<TBatchRow> {};

TEST_P(WindowBatchTest, OneConvertedBothRefusalsKeptAndASummary) {
  WriteBytes(Temp.WFile(L"a_short.hcn"), std::vector<char>(100, 's'));
  WriteBytes(Temp.WFile(L"b_blocked.hcn"), MakeInput(700, "blocked header"));
  ASSERT_TRUE(CreateDirectoryW(Temp.WFile(L"b_blocked.cap").c_str(), nullptr));
  const std::vector<char> Good = MakeInput(40000, "good header");
  WriteBytes(Temp.WFile(L"c_good.hcn"), Good);
  RECT WholeHeader;
  GetWindowRect(Form->Header, &WholeHeader);
  EXPECT_FALSE(IsWindowVisible(Form->Queue));
  if (GetParam().Dropped) {
    HGLOBAL Drop = MakeDrop(
        {Temp.WFile(L"a_short.hcn"), Temp.WFile(L"b_blocked.hcn"), Temp.WFile(L"c_good.hcn")});
    ASSERT_NE(Drop, nullptr);
    SendMessageW(Form->Handle, WM_DROPFILES, reinterpret_cast<WPARAM>(Drop), 0);
    Pump();
  } else {
    // In the order they were clicked.
    ClickOpen(std::vector<std::string>{Temp.File("c_good.hcn"), Temp.File("a_short.hcn"),
                                       Temp.File("b_blocked.hcn")});
  }
  EXPECT_TRUE(IsWindowVisible(Form->Queue));
  EXPECT_EQ(QueueRows(*Form),
            (std::vector<std::string>{Temp.File("a_short.hcn"), Temp.File("b_blocked.hcn"),
                                      Temp.File("c_good.hcn")}));
  EXPECT_EQ(Status(), QueuedStatus(3));
  EXPECT_EQ(Box(), Temp.File("a_short.hcn"));
  RECT Header, Queue;
  GetWindowRect(Form->Header, &Header);
  GetWindowRect(Form->Queue, &Queue);
  EXPECT_LT(Header.bottom, Queue.top);
  EXPECT_EQ(Queue.bottom, WholeHeader.bottom);

  ClickConvert();
  const std::vector<std::string> Rows = QueueRows(*Form);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0], Temp.File("a_short.hcn") + ": " +
                         TConversionRun::TooSmallText(Temp.File("a_short.hcn"), 100));
  EXPECT_TRUE(Rows[1].starts_with(Temp.File("b_blocked.hcn") +
                                  ": XCopyFile: ERROR! Cannot create '" +
                                  Temp.File("b_blocked.cap") + "': "))
      << Rows[1];
  EXPECT_TRUE(Rows[2].starts_with(Temp.File("c_good.hcn") + ":  Converted ")) << Rows[2];
  // The states in a few words, as the window logic shortens each failure.
  const std::vector<TListRow> Cells = ListRows(Form->Queue);
  ASSERT_EQ(Cells.size(), 3u);
  EXPECT_EQ(Cells[0].State,
            "failed: " + ShortFailure(TConversionRun::TooSmallText(Temp.File("a_short.hcn"), 100)));
  EXPECT_EQ(Cells[1].State,
            "failed: " + ShortFailure(Rows[1].substr(Temp.File("b_blocked.hcn").size() + 2)));
  EXPECT_TRUE(Cells[2].State.starts_with("converted, ")) << Cells[2].State;
  EXPECT_EQ(Status(), "3 files: 1 converted, 2 failed");
  const auto Written = ReadBytes(Temp.WFile(L"c_good.cap"));
  ASSERT_TRUE(Written);
  EXPECT_TRUE(*Written == std::vector<char>(Good.begin() + 512, Good.end()));
  EXPECT_FALSE(ReadBytes(Temp.WFile(L"a_short.cap")));
  EXPECT_TRUE(Errors.empty());

  // Ctrl+C and the menu's "Copy": the selected rows whole, or all of them.
  EXPECT_EQ(Form->QueueCopyText(), Rows[0] + "\r\n" + Rows[1] + "\r\n" + Rows[2]);
  LVITEMW Select{};
  Select.state = Select.stateMask = LVIS_SELECTED;
  SendMessageW(Form->Queue, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&Select));
  EXPECT_EQ(Form->QueueCopyText(), Rows[1]);
  PressKey(Form->Queue, 'C', VK_CONTROL);
  EXPECT_EQ(ClipboardText(Form->Handle), Rows[1]);
  SendMessageW(Form->Queue, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&Select));
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::Copy), 0), 0);
  EXPECT_EQ(ClipboardText(Form->Handle), Rows[1] + "\r\n" + Rows[2]);

  // Typing in the box leaves the batch: the header view whole again.
  SendMessageW(Form->eFN, WM_CHAR, L'x', 0);
  Pump();
  EXPECT_FALSE(IsWindowVisible(Form->Queue));
  GetWindowRect(Form->Header, &Header);
  EXPECT_TRUE(EqualRect(&Header, &WholeHeader));
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowBatchTest,
                         ::testing::Values(TBatchRow{"Dropped", true},
                                           TBatchRow{"ChosenTogether", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

const std::string Ellipsis = "\xE2\x80\xA6";

// Whether Shown is Whole, or Whole with a part left out for an ellipsis at Cut (npos: anywhere
// but its ends).
bool ShowsPartOf(const std::string& Shown, const std::string& Whole, std::size_t Cut) {
  if (Shown == Whole)
    return true;
  const std::size_t At = Shown.find(Ellipsis);
  if (At == std::string::npos || (Cut != std::string::npos && At != Cut))
    return false;
  const std::string Head = Shown.substr(0, At), Tail = Shown.substr(At + Ellipsis.size());
  return Head.size() + Tail.size() < Whole.size() && Whole.starts_with(Head) &&
         Whole.ends_with(Tail) && (Cut != std::string::npos || (!Head.empty() && !Tail.empty()));
}
bool ShowsMiddleOut(const std::string& Shown, const std::string& Whole) {
  return ShowsPartOf(Shown, Whole, std::string::npos);
}

// A batch converted with one click, as the list shows it in columns: the folder the files share
// named once in the heading (shortened at its start when too long, so that its last folders
// stay), each file's name below it, its size and its state in words, a mark by outcome, and the
// row whole in its tooltip.
struct TColumnsRow {
  const char* Name;
  std::vector<std::wstring> Folders; // below the test's folder; the files go in turn into each
};

void PrintTo(const TColumnsRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class WindowQueueColumns : public WindowTest, public ::testing::WithParamInterface<TColumnsRow> {};

const wchar_t* const LongFolder =
    L"Project Harbour Bridge 2024\\Day 3 - control network\\raw receiver logs";

TEST_P(WindowQueueColumns, NameSizeStateMarkAndTooltip) {
  const std::wstring Long = LongFolder;
  for (std::size_t At = 0; At != std::wstring::npos;) {
    At = Long.find(L'\\', At + 1);
    ASSERT_TRUE(CreateDirectoryW(Temp.WFile(Long.substr(0, At)).c_str(), nullptr));
  }
  const std::vector<std::wstring>& Folders = GetParam().Folders;
  for (const std::wstring& Folder : Folders) {
    if (Folder != Long) {
      ASSERT_TRUE(CreateDirectoryW(Temp.WFile(Folder).c_str(), nullptr));
    }
  }
  // Name, size, the capture's size (the input less its 512-byte header); the first files in the
  // first folder, the last in the last, so that the list's order is this one.
  const struct {
    const char* Name;
    std::size_t Bytes;
    const char* Size;
    const char* State;
    TRowMark Mark;
  } Files[] = {{"BASE.hcn", 30000, "30.0 kB", "converted, 29.5 kB", TRowMark::Done},
               {"ROVER1.hcn", 41500, "41.5 kB", "converted, 41.0 kB", TRowMark::Done},
               {"ROVER2.hcn", 52000, "52.0 kB", "converted, 51.5 kB", TRowMark::Done},
               {"stub.hcn", 100, "100 B", "failed: too small", TRowMark::Failed}};
  std::vector<std::string> Paths, Names;
  for (std::size_t I = 0; I < std::size(Files); ++I) {
    const std::wstring& Folder = Folders[I * Folders.size() / std::size(Files)];
    WriteBytes(Temp.WFile(Folder + L"\\" + WidenUtf8(Files[I].Name)),
               Files[I].Bytes == 100 ? std::vector<char>(100, 's') : MakeInput(Files[I].Bytes));
    Paths.push_back(Temp.File(NarrowUtf16(Folder) + "\\" + Files[I].Name));
    // Below the folder they share: a folder of their own is named with each.
    Names.push_back(Folders.size() == 1 ? Files[I].Name
                                        : NarrowUtf16(Folder) + "\\" + Files[I].Name);
  }
  Form->OpenGivenFiles(Paths);
  Pump();
  ClickConvert();
  EXPECT_EQ(Status(), "4 files: 3 converted, 1 failed");

  const std::string Shared =
      Folders.size() == 1 ? Temp.File(NarrowUtf16(Long)) + "\\" : Temp.File("");
  const std::string Heading = HeadingOf(Form->Queue, 0);
  EXPECT_TRUE(ShowsPartOf(Heading, Shared, 0)) << Heading;
  EXPECT_TRUE(Heading.ends_with(Folders.size() == 1 ? "\\raw receiver logs\\" : "\\")) << Heading;
  // The columns fill the list's rows as the layout divides them.
  RECT Client;
  GetClientRect(Form->Queue, &Client);
  const TQueueColumns Widths = QueueColumns(Client.right, static_cast<int>(Form->Dpi()));
  EXPECT_EQ(SendMessageW(Form->Queue, LVM_GETCOLUMNWIDTH, 0, 0), Widths.Name);
  EXPECT_EQ(SendMessageW(Form->Queue, LVM_GETCOLUMNWIDTH, 1, 0), Widths.Size);
  EXPECT_EQ(SendMessageW(Form->Queue, LVM_GETCOLUMNWIDTH, 2, 0), Widths.State);
  EXPECT_EQ(SendMessageW(Form->Queue, LVM_GETCOLUMNWIDTH, 3, 0), Widths.Stream);
  EXPECT_EQ(HeadingOf(Form->Queue, 1), QueueSizeHeading);
  EXPECT_EQ(HeadingOf(Form->Queue, 2), QueueStateHeading);
  EXPECT_EQ(HeadingOf(Form->Queue, 3), QueueStreamHeading);

  const std::vector<TListRow> Rows = ListRows(Form->Queue);
  const std::vector<std::string> Whole = QueueRows(*Form);
  ASSERT_EQ(Rows.size(), std::size(Files));
  ASSERT_EQ(Whole.size(), std::size(Files));
  for (std::size_t I = 0; I < Rows.size(); ++I) {
    SCOPED_TRACE(Files[I].Name);
    EXPECT_TRUE(ShowsMiddleOut(Rows[I].Name, Names[I])) << Rows[I].Name;
    EXPECT_EQ(Rows[I].Size, Files[I].Size);
    // The refusal's path and size stay in the whole text.
    EXPECT_EQ(Rows[I].State, Files[I].State);
    EXPECT_EQ(Rows[I].Image, TForm1::MarkImage(Files[I].Mark));
    EXPECT_EQ(Whole[I], Form->Logic.QueueRowText(I));
    EXPECT_TRUE(Whole[I].starts_with(Paths[I] + ": ")) << Whole[I];
  }
  EXPECT_NE(TForm1::MarkImage(TRowMark::Done), TForm1::MarkImage(TRowMark::Failed));
  EXPECT_EQ(Whole[3], Paths[3] + ": " + TConversionRun::TooSmallText(Paths[3], 100));
}

INSTANTIATE_TEST_SUITE_P(Folders, WindowQueueColumns,
                         ::testing::Values(TColumnsRow{"OneLongFolder", {LongFolder}},
                                           TColumnsRow{"TwoFolders", {LongFolder, L"rinex"}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A harbour survey's batch at the design size, a row in each outcome as the window logic says
// it: the words that decide (the outcome and its reason; whether the stream is whole, damaged or
// absent) fit their columns in the list's font, and the names' heading keeps the folders
// nearest the files whole.
struct TOutcomeRow {
  const char* Name;
  TBatchState State;
  std::string Outcome;
  const char* Warning;
  const char* Stream; // "whole", "damaged", "absent", "empty" or ""
};

void PrintTo(const TOutcomeRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class WindowDecisiveWords : public WindowTest, public ::testing::WithParamInterface<TOutcomeRow> {};

const char* const HarbourFolder = "survey\\Harbour project\\Day 187\\work\\raw receiver logs";

TEST_P(WindowDecisiveWords, FitTheirColumns) {
  const TOutcomeRow& Given = GetParam();
  const std::wstring Folder = WidenUtf8(HarbourFolder);
  for (std::size_t At = 0; At != std::wstring::npos;) {
    At = Folder.find(L'\\', At + 1);
    ASSERT_TRUE(CreateDirectoryW(Temp.WFile(Folder.substr(0, At)).c_str(), nullptr));
  }
  std::vector<std::string> Paths;
  for (const char* Name : {"BASE_0706.hcn", "BASE_0712.hcn", "ROVER_0706.hcn", "ROVER_0712.hcn"}) {
    WriteBytes(Temp.WFile(Folder + L"\\" + WidenUtf8(Name)), MakeInput(2000));
    Paths.push_back(Temp.File(std::string(HarbourFolder) + "\\" + Name));
  }
  RECT Client;
  GetClientRect(Form->Handle, &Client);
  ASSERT_EQ(Client.right, DesignClientWidth);
  ASSERT_EQ(Client.bottom, DesignClientHeight);
  Form->OpenGivenFiles(Paths);
  Pump();
  ASSERT_TRUE(IsWindowVisible(Form->Queue));

  // The row as the window logic makes it for this outcome.
  TBatchQueue Batch;
  std::vector<TBatchFile> Files;
  for (const std::string& P : Paths)
    Files.push_back({P, ""});
  Batch.Set(Files);
  TBatchQueue::TFile& F = Batch[Paths.size() - 1];
  F.State = Given.State;
  F.Outcome = Given.Outcome;
  F.Warning = Given.Warning;
  if (F.State == TBatchState::Converted || F.State == TBatchState::Warning ||
      F.State == TBatchState::UpToDate) {
    F.Capture = ChangeFileExt(Paths.back(), ".cap");
    F.CaptureBytes = 1023488;
  }
  const std::string Stream = Given.Stream;
  if (!Stream.empty()) {
    TStreamSummary S;
    S.Bytes = Stream == "empty" ? 0 : 1023488;
    if (Stream == "whole" || Stream == "damaged") {
      S.Packets = 400;
      S.GpsEpochs = 1320;
      S.SpanMs = 19785000;
      S.Damaged = Stream == "damaged" ? 3 : 0;
    }
    F.Check = StreamShortText(S, Form->Logic.NumberFormat);
  }
  const TQueueRow Row = Batch.Row(Paths.size() - 1, Form->Logic.NumberFormat);

  // What decides comes before the first comma (a converted capture's size follows it), and a
  // stream's kind before its colon; each fits its column less the list's insets.
  const int Insets = ScaleToDpi(12, static_cast<int>(Form->Dpi()));
  const auto Fits = [&](const std::string& Words, int Column) {
    const int Width = static_cast<int>(SendMessageW(Form->Queue, LVM_GETCOLUMNWIDTH, Column, 0));
    return TextExtentIn(Form->Queue, WidenUtf8(Words)).cx <= Width - Insets;
  };
  const std::string Decisive = Row.State.substr(0, Row.State.find(", "));
  EXPECT_TRUE(Fits(Decisive, 2)) << Decisive;
  if (!Stream.empty()) {
    const std::string Kind = Row.Stream.substr(0, Row.Stream.find(':'));
    EXPECT_TRUE(Kind == "whole" || Kind == "damaged" || Kind == "absent") << Row.Stream;
    EXPECT_TRUE(Fits(Kind + ":", 3)) << Row.Stream;
  }
  // The name whole beside its mark.
  EXPECT_TRUE(Fits("ROVER_0712.hcn", 0)) << "ROVER_0712.hcn";
  // The heading: the folders nearest the files, cut at a folder, within its column.
  const std::string Heading = HeadingOf(Form->Queue, 0);
  EXPECT_TRUE(Heading.starts_with("\xE2\x80\xA6\\")) << Heading;
  EXPECT_TRUE(Heading.ends_with("\\raw receiver logs\\")) << Heading;
  EXPECT_TRUE(Temp.File(std::string(HarbourFolder) + "\\").ends_with(Heading.substr(3))) << Heading;
  EXPECT_TRUE(Fits(Heading, 0)) << Heading;
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WindowDecisiveWords,
    ::testing::Values(
        TOutcomeRow{"Converted", TBatchState::Converted, " Converted", "", "whole"},
        TOutcomeRow{"WarningDamaged", TBatchState::Warning, " Converted", "damaged stream",
                    "damaged"},
        TOutcomeRow{"WarningNoTrimbleData", TBatchState::Warning, " Converted", "no Trimble data",
                    "absent"},
        TOutcomeRow{"WarningEmpty", TBatchState::Warning, " Converted", "empty stream", "empty"},
        TOutcomeRow{"UpToDate", TBatchState::UpToDate, " Up to date", "", "whole"},
        TOutcomeRow{"FailedTooSmall", TBatchState::Failed,
                    TConversionRun::TooSmallText("C:\\survey\\ROVER_0712.hcn", 100), "", ""},
        TOutcomeRow{"FailedPermissionDenied", TBatchState::Failed,
                    ErrorPrefix + "Cannot open 'C:\\survey\\ROVER_0712.hcn': " +
                        SysErrorText(SysError(std::errc::permission_denied)),
                    "", ""},
        TOutcomeRow{"FailedDiskFull", TBatchState::Failed,
                    ErrorPrefix + "Cannot write 'C:\\survey\\ROVER_0712.cap': " +
                        SysErrorText(SysError(std::errc::no_space_on_device)),
                    "", ""},
        TOutcomeRow{"FailedSameFile", TBatchState::Failed,
                    ErrorPrefix + "Cannot copy 'C:\\a.hcn' to 'C:\\a.hcn': they are the same file",
                    "", ""},
        TOutcomeRow{"FailedFileMissing", TBatchState::Failed,
                    ErrorPrefix + "Missing source file C:\\survey\\ROVER_0712.hcn", "", ""},
        TOutcomeRow{"NotConverted", TBatchState::NotConverted, NotConvertedText, "", ""},
        TOutcomeRow{"Waiting", TBatchState::Waiting, "", "", ""},
        TOutcomeRow{"Converting", TBatchState::Converting, "", "", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The list's tooltip shows when the mouse rests on a cell: the pointer put over the stream's cell
// of a converted row, the tooltip comes up with the stream's whole text.
TEST_F(WindowTest, QueueTooltipShowsOverACell) {
  std::ifstream In(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin", std::ios::binary);
  std::vector<char> Log(512, 'H');
  Log.insert(Log.end(), std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  WriteBytes(Temp.WFile(L"BASE_0706.hcn"), Log);
  WriteBytes(Temp.WFile(L"ROVER_0706.hcn"), MakeNoiseInput(4096));
  Form->OpenGivenFiles({Temp.File("BASE_0706.hcn"), Temp.File("ROVER_0706.hcn")});
  Pump();
  ClickConvert();
  ASSERT_NE(Form->QueueTip, nullptr);
  SetForegroundWindow(Form->Handle);
  RECT Cell{LVIR_LABEL, 3, 0, 0};
  SendMessageW(Form->Queue, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&Cell));
  POINT At{(Cell.left + Cell.right) / 2, (Cell.top + Cell.bottom) / 2};
  const LPARAM Client = MAKELPARAM(At.x, At.y);
  ClientToScreen(Form->Queue, &At);
  SetCursorPos(At.x, At.y);
  // The move that brought it there; then it rests, and the tooltip comes after its delay.
  SendMessageW(Form->Queue, WM_MOUSEMOVE, 0, Client);
  bool Shown = false;
  for (int Wait = 0; Wait < 100 && !Shown; ++Wait) {
    Pump();
    Sleep(50);
    Pump();
    Shown = IsWindowVisible(Form->QueueTip) != FALSE;
  }
  ASSERT_TRUE(Shown) << "no tooltip within 5 s";
  std::wstring Text(4096, L'\0');
  TTTOOLINFOW Tool{};
  Tool.cbSize = TTTOOLINFOW_V2_SIZE;
  Tool.hwnd = Form->Handle;
  Tool.uId = reinterpret_cast<UINT_PTR>(Form->Queue);
  Tool.lpszText = Text.data();
  SendMessageW(Form->QueueTip, TTM_GETTEXTW, Text.size(), reinterpret_cast<LPARAM>(&Tool));
  Text.resize(Text.find(L'\0'));
  EXPECT_TRUE(NarrowUtf16(Text).starts_with("Trimble stream: 132 GPS observation epochs (RT17)"))
      << NarrowUtf16(Text);
}

// Image Index of a list's small images as drawn on white, pixel by pixel.
std::vector<COLORREF> MarkPixels(HWND List, int Index) {
  std::vector<COLORREF> Pixels;
  const auto Marks =
      reinterpret_cast<HIMAGELIST>(SendMessageW(List, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  int Width = 0, Height = 0;
  if (!Marks || !ImageList_GetIconSize(Marks, &Width, &Height))
    return Pixels;
  HDC Screen = GetDC(nullptr);
  HDC Dc = CreateCompatibleDC(Screen);
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen, Width, Height);
  ReleaseDC(nullptr, Screen);
  HGDIOBJ Old = SelectObject(Dc, Bitmap);
  const RECT All{0, 0, Width, Height};
  FillRect(Dc, &All, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(Marks, Index, Dc, 0, 0, ILD_NORMAL);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X)
      Pixels.push_back(GetPixel(Dc, X, Y));
  SelectObject(Dc, Old);
  DeleteObject(Bitmap);
  DeleteDC(Dc);
  return Pixels;
}

// What each log holds, once converted: a real receiver stream converts plainly, while random
// bytes and zeros past the header are converted with a warning, which the row's mark, its state
// and the summary say. The list's fourth column names what each stream holds. RINEX is not
// offered: there is no convbin.exe beside the test program or on wine's PATH.
TEST_F(WindowTest, BatchMarksTheCapturesWithAWarning) {
  std::ifstream In(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin", std::ios::binary);
  std::vector<char> Log(512, 'H');
  Log.insert(Log.end(), std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  ASSERT_GT(Log.size(), 50000u);
  WriteBytes(Temp.WFile(L"ROVER1.hcn"), Log);
  WriteBytes(Temp.WFile(L"ROVER2.hcn"), MakeNoiseInput(512 + 4096));
  WriteBytes(Temp.WFile(L"ROVER3.hcn"),
             WithHeader(std::vector<unsigned char>(512 + 6000, 0), "HCN header"));
  Form->OpenGivenFiles({Temp.File("ROVER1.hcn"), Temp.File("ROVER2.hcn"), Temp.File("ROVER3.hcn")});
  Pump();
  ClickConvert();
  EXPECT_EQ(Status(), "3 files: 3 converted (2 with a warning), 0 failed");
  const std::vector<TListRow> Rows = ListRows(Form->Queue);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].Image, TForm1::MarkImage(TRowMark::Done));
  EXPECT_TRUE(Rows[0].State.starts_with("converted, ")) << Rows[0].State;
  EXPECT_EQ(Rows[0].Stream, "whole: 132 epochs, 32 min 45 s, RT17");
  for (const std::size_t I : {1u, 2u}) {
    SCOPED_TRACE(I);
    EXPECT_EQ(Rows[I].Image, TForm1::MarkImage(TRowMark::Warning));
    EXPECT_EQ(Rows[I].State, "warning: no Trimble data");
    EXPECT_EQ(Rows[I].Stream, "absent: no Trimble data");
    // Each capture is written all the same: the log less its header.
    const auto Written = ReadBytes(Temp.WFile(L"ROVER" + std::to_wstring(I + 1) + L".cap"));
    EXPECT_TRUE(Written && Written->size() == (I == 1 ? 4096u : 6000u));
  }
  // Every cell's tooltip is its whole text: the stream's that of the stream, the others the
  // row's.
  const std::vector<std::string> Whole = QueueRows(*Form);
  ASSERT_EQ(Whole.size(), 3u);
  EXPECT_TRUE(
      QueueTip(*Form, 0, 3).starts_with("Trimble stream: 132 GPS observation epochs (RT17)"))
      << QueueTip(*Form, 0, 3);
  EXPECT_EQ(QueueTip(*Form, 1, 3), "no Trimble packets");
  for (const int Column : {1, 2})
    EXPECT_EQ(QueueTip(*Form, 0, Column), Whole[0]) << Column;
  EXPECT_TRUE(Whole[1].find("ROVER2.cap") != std::string::npos) << Whole[1];
  // The list holds an image for each mark, and the warning's is drawn, unlike the others.
  const auto Marks =
      reinterpret_cast<HIMAGELIST>(SendMessageW(Form->Queue, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(Marks, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(Marks), static_cast<int>(RowMarkCount) - 1);
  const std::vector<COLORREF> Warning =
      MarkPixels(Form->Queue, TForm1::MarkImage(TRowMark::Warning));
  EXPECT_TRUE(std::any_of(Warning.begin(), Warning.end(),
                          [](COLORREF Pixel) { return Pixel != RGB(255, 255, 255); }));
  for (const TRowMark Other :
       {TRowMark::Running, TRowMark::Done, TRowMark::Failed, TRowMark::Stopped})
    EXPECT_NE(Warning, MarkPixels(Form->Queue, TForm1::MarkImage(Other)))
        << static_cast<int>(Other);
  EXPECT_FALSE(MenuItemOf(Form->Logic.QueueMenu({0}, 0), TQueueMenuId::WriteRinex));
  EXPECT_TRUE(Errors.empty());

  // One file: "Check stream" from the status line's menu.
  Form->OpenGivenFiles({Temp.File("ROVER1.hcn")});
  Pump();
  SendMessageW(Form->Handle, WM_COMMAND, MAKEWPARAM(TForm1::IdCheckStream, 0), 0);
  Pump();
  EXPECT_TRUE(Status().starts_with("ROVER1.hcn: Trimble stream: 132 GPS observation epochs "
                                   "(RT17), 2014-07-06 08:37:45 to 09:10:30 GPS"))
      << Status();
}

// A batch longer than the list: the row being converted is kept in view as the batch goes on.
TEST_F(WindowTest, RunningRowStaysInView) {
  std::vector<std::string> Paths;
  for (int I = 0; I < 60; ++I) {
    const std::string Name = "log" + std::to_string(100 + I) + ".hcn";
    WriteBytes(Temp.WFile(WidenUtf8(Name)), MakeInput(2000));
    Paths.push_back(Temp.File(Name));
  }
  Form->OpenGivenFiles(Paths);
  Pump();
  const auto Page = static_cast<int>(SendMessageW(Form->Queue, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(Page, 0);
  ASSERT_LT(Page, 60);
  std::vector<int> Running;
  OnStatus = [this, &Running, Page](const std::string& Text) {
    if (!Text.starts_with(" Copy "))
      return;
    const std::vector<TListRow> Rows = ListRows(Form->Queue);
    for (std::size_t I = 0; I < Rows.size(); ++I)
      if (Rows[I].Image == TForm1::MarkImage(TRowMark::Running)) {
        Running.push_back(static_cast<int>(I));
        // Wholly in view: between the top row and the last the list shows whole (wine's list
        // view does not answer LVM_ISITEMVISIBLE).
        const auto Top = static_cast<std::size_t>(SendMessageW(Form->Queue, LVM_GETTOPINDEX, 0, 0));
        EXPECT_TRUE(I >= Top && I < Top + static_cast<std::size_t>(Page)) << I << " " << Top;
      }
  };
  ClickConvert();
  OnStatus = nullptr;
  // Each file in turn was the running row, the last one far below the first page.
  ASSERT_EQ(Running.size(), 60u);
  for (int I = 0; I < 60; ++I)
    EXPECT_EQ(Running[static_cast<std::size_t>(I)], I);
  EXPECT_EQ(Status(), "60 files: 60 converted, 0 failed");
}

// The batch list's context menu, asked for with the mouse or the keyboard in the list: the
// list's own menu, whose Remove takes the selected row.
struct TQueueMenuRow {
  const char* Name;
  void (*Ask)(HWND List);
};

void PrintTo(const TQueueMenuRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class QueueContextMenu : public WindowTest, public ::testing::WithParamInterface<TQueueMenuRow> {};

TEST_P(QueueContextMenu, OffersTheListsCommands) {
  for (const wchar_t* Name : {L"a.hcn", L"b.hcn"})
    WriteBytes(Temp.WFile(Name), MakeInput(2000));
  Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn")});
  Pump();
  PressKey(Form->Queue, VK_HOME);
  MenuItems.clear();
  // Asked again, for up to five seconds, when the menu closed before it was read: the window
  // of another test coming up on the shared display takes the activation, which closes a menu.
  for (int Try = 0; Try < 100 && MenuItems.empty(); ++Try) {
    MenuTries = 0;
    const UINT_PTR Timer = SetTimer(nullptr, 0, 50, ReadPopupMenu);
    ASSERT_NE(Timer, 0u);
    SetForegroundWindow(Form->Handle);
    GetParam().Ask(Form->Queue);
    Pump();
    if (MenuItems.empty()) {
      KillTimer(nullptr, Timer);
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      Pump();
    }
  }
  ASSERT_GE(MenuItems.size(), 4u);
  // The items the window logic lists for the row, the caret's and the one clicked.
  std::vector<std::string> Listed;
  for (const TMenuItem& Item : Form->Logic.QueueMenu(Form->SelectedQueueRows(), 0))
    Listed.push_back(MenuText(Item));
  EXPECT_EQ(MenuItems, Listed);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QueueContextMenu,
    ::testing::Values(TQueueMenuRow{"RightClickOnARow",
                                    [](HWND List) {
                                      RECT Row{LVIR_BOUNDS, 0, 0, 0};
                                      SendMessageW(List, LVM_GETITEMRECT, 0,
                                                   reinterpret_cast<LPARAM>(&Row));
                                      const LPARAM At = MAKELPARAM(Row.left + 20, Row.top + 2);
                                      // The list waits for the button's release before it
                                      // answers the press.
                                      PostMessageW(List, WM_RBUTTONUP, 0, At);
                                      SendMessageW(List, WM_RBUTTONDOWN, MK_RBUTTON, At);
                                    }},
                      TQueueMenuRow{"ShiftF10",
                                    [](HWND List) {
                                      BYTE Keys[256] = {};
                                      GetKeyboardState(Keys);
                                      Keys[VK_SHIFT] = 0x80;
                                      SetKeyboardState(Keys);
                                      SendMessageW(List, WM_SYSKEYDOWN, VK_F10, 1);
                                      Keys[VK_SHIFT] = 0;
                                      SetKeyboardState(Keys);
                                    }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------------------------
// RINEX: the batch list's items and the header's dialog

// A popup menu's item as it is shown: its text ("-" for a separator), whether it can be chosen
// and whether it is checked, and its command.
struct TShownItem {
  std::string Text;
  bool Enabled = false;
  bool Checked = false;
  UINT Id = 0;
  bool Radio = false; // checked with a radio's mark
  bool operator==(const TShownItem& Other) const {
    return Text == Other.Text && Enabled == Other.Enabled && Checked == Other.Checked &&
           Radio == Other.Radio;
  }
};

void PrintTo(const TShownItem& Item, std::ostream* Out) {
  *Out << '"' << Item.Text << '"' << (Item.Enabled ? "" : " grayed")
       << (Item.Checked ? " checked" : "") << (Item.Radio ? " radio" : "");
}

// The items the window logic lists, as the menu is to show them.
std::vector<TShownItem> ShownOf(const std::vector<TMenuItem>& Menu) {
  std::vector<TShownItem> Shown;
  for (const TMenuItem& Item : Menu) {
    if (Item.Separator)
      Shown.push_back({"-"});
    else
      Shown.push_back(
          {MenuText(Item), Item.Enabled, Item.Checked, 0, Item.RadioGroup != 0 && Item.Checked});
  }
  return Shown;
}

// What ReadAndChoose read of the menu that was up, and the item it is to choose (by its text)
// for the window Owner.
std::vector<TShownItem> ShownItems;
std::string ItemToChoose;
HWND ChoiceOwner = nullptr;

// Reads the popup menu that is up, from a timer while the menu's own loop runs, and closes it,
// choosing ItemToChoose when it is there: as the menu does for an item chosen, its command goes
// to the owner in a WM_COMMAND.
void CALLBACK ReadAndChoose(HWND, UINT, UINT_PTR Timer, DWORD) {
  HWND Popup = FindWindowW(L"#32768", nullptr);
  if (!Popup && ++MenuTries < 50)
    return; // not up yet
  UINT Chosen = 0;
  if (Popup) {
    auto* Menu = reinterpret_cast<HMENU>(SendMessageW(Popup, MN_GETHMENU, 0, 0));
    for (int I = 0; Menu && I < GetMenuItemCount(Menu); ++I) {
      wchar_t Text[128] = {};
      MENUITEMINFOW Info{};
      Info.cbSize = sizeof Info;
      Info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
      Info.dwTypeData = Text;
      Info.cch = 128;
      GetMenuItemInfoW(Menu, static_cast<UINT>(I), TRUE, &Info);
      TShownItem Item;
      if (Info.fType & MFT_SEPARATOR)
        Item.Text = "-";
      else {
        Item = {NarrowUtf16(Text), (Info.fState & MFS_DISABLED) == 0,
                (Info.fState & MFS_CHECKED) != 0, Info.wID,
                (Info.fState & MFS_CHECKED) != 0 && (Info.fType & MFT_RADIOCHECK) != 0};
        if (Item.Text == ItemToChoose && Item.Enabled)
          Chosen = Info.wID;
      }
      ShownItems.push_back(Item);
    }
  }
  KillTimer(nullptr, Timer);
  EndMenu();
  if (Chosen)
    PostMessageW(ChoiceOwner, WM_COMMAND, MAKEWPARAM(Chosen, 0), 0);
}

// A folder of the test's own with a stand-in convbin.exe (a copy of this program), put first on
// PATH, so that RINEX is offered: only the program's presence counts for the menu.
class RinexMenuTest : public WindowTest {
protected:
  void SetUp() override {
    const std::wstring Bin = Temp.WFile(L"bin");
    ASSERT_TRUE(CreateDirectoryW(Bin.c_str(), nullptr));
    wchar_t Self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, Self, MAX_PATH), 0u);
    ASSERT_TRUE(CopyFileW(Self, (Bin + L"\\convbin.exe").c_str(), FALSE));
    std::wstring Path(32768, L'\0');
    Path.resize(GetEnvironmentVariableW(L"PATH", Path.data(), static_cast<DWORD>(Path.size())));
    OldPath_ = Path;
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (Bin + L";" + Path).c_str()));
    WindowTest::SetUp();
    for (const wchar_t* Name : {L"a.hcn", L"b.hcn"})
      WriteBytes(Temp.WFile(Name), MakeInput(2000));
    Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn")});
    Pump();
    PressKey(Form->Queue, VK_HOME);
  }
  void TearDown() override {
    WindowTest::TearDown();
    SetEnvironmentVariableW(L"PATH", OldPath_.c_str());
  }

  // The batch list's menu as it shows from the keyboard at the caret's row, closed by choosing
  // the item Choose (none when empty). Asked again, for up to five seconds, when the menu closed
  // before it was read: the window of another test coming up on the shared display takes the
  // activation, which closes a menu.
  std::vector<TShownItem> QueueMenuShown(const std::string& Choose = {},
                                         LPARAM At = static_cast<LPARAM>(-1)) {
    ShownItems.clear();
    ItemToChoose = Choose;
    ChoiceOwner = Form->Handle;
    for (int Try = 0; Try < 100 && ShownItems.empty(); ++Try) {
      MenuTries = 0;
      const UINT_PTR Timer = SetTimer(nullptr, 0, 50, ReadAndChoose);
      if (Timer == 0)
        break;
      SetForegroundWindow(Form->Handle);
      SendMessageW(Form->Handle, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Form->Queue), At);
      Pump();
      if (ShownItems.empty()) {
        KillTimer(nullptr, Timer);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
      }
    }
    return ShownItems;
  }

  // The value of Key in the settings file's section RINEX.
  std::string RinexSetting(const wchar_t* Key) const {
    wchar_t Value[256] = {};
    GetPrivateProfileStringW(L"RINEX", Key, L"", Value, 256, Temp.WFile(L"tovrast.ini").c_str());
    return NarrowUtf16(Value);
  }

  std::wstring OldPath_;
};

// With convbin found, the list's menu holds the RINEX items in the order of the Qt window's menu,
// each enabled and checked as the window's logic says: the options while no batch runs, "Write
// RINEX" once a row has a capture, "RINEX 3.04" checked by default among the versions.
TEST_F(RinexMenuTest, QueueMenuHoldsTheRinexItemsInOrder) {
  const std::vector<TMenuItem> Menu = Form->Logic.QueueMenu({0}, 0);
  EXPECT_EQ(QueueMenuShown(), ShownOf(Menu));
  const std::optional<TMenuItem> Write = MenuItemOf(Menu, TQueueMenuId::WriteRinex);
  ASSERT_TRUE(Write);
  EXPECT_FALSE(Write->Enabled);
  const std::optional<TMenuItem> Version = MenuItemOf(Menu, TQueueMenuId::RinexVersionDefault);
  ASSERT_TRUE(Version);
  EXPECT_TRUE(Version->Enabled);
  EXPECT_TRUE(Version->Checked);
  EXPECT_EQ(Version->Caption, "RINEX 3.04");
}

// The menu is for the row under the mouse, none off the rows; from the keyboard for the caret's
// row: "Open folder" is greyed only when the menu has no row.
TEST_F(RinexMenuTest, QueueMenuIsForTheMouseRowOrTheCaretRow) {
  RECT Last{LVIR_BOUNDS, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(Form->Queue, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&Last)));
  RECT Client;
  GetClientRect(Form->Queue, &Client);
  POINT Below{Last.left + 20, Last.bottom + 10};
  ASSERT_LT(Below.y, Client.bottom);
  ClientToScreen(Form->Queue, &Below);
  const auto OpenFolderEnabled = [](const std::vector<TShownItem>& Items) {
    for (const TShownItem& Item : Items)
      if (Item.Text == OpenFolderCaption)
        return std::optional<bool>(Item.Enabled);
    return std::optional<bool>();
  };
  EXPECT_EQ(OpenFolderEnabled(QueueMenuShown({}, MAKELPARAM(Below.x, Below.y))),
            std::optional<bool>(false));
  EXPECT_EQ(OpenFolderEnabled(QueueMenuShown()), std::optional<bool>(true));
  EXPECT_TRUE(Errors.empty());
}

// A RINEX option chosen in the list's menu: what the logic reports, the menu's check and the
// settings file's section RINEX follow.
struct TRinexChoiceRow {
  const char* Name;
  std::string Caption;
  const wchar_t* Key;
  std::string Before, After;
  bool (*Chosen)(const std::vector<TMenuItem>& Menu);
};

void PrintTo(const TRinexChoiceRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class RinexChoice : public RinexMenuTest, public ::testing::WithParamInterface<TRinexChoiceRow> {};

TEST_P(RinexChoice, ChangesTheLogicAndTheSettings) {
  const TRinexChoiceRow& Row = GetParam();
  const auto CheckOf = [&Row](const std::vector<TShownItem>& Items) {
    for (const TShownItem& Item : Items)
      if (Item.Text == Row.Caption)
        return std::optional<bool>(Item.Checked);
    return std::optional<bool>();
  };
  EXPECT_FALSE(Row.Chosen(Form->Logic.QueueMenu({0}, 0)));
  EXPECT_EQ(RinexSetting(Row.Key), Row.Before);
  EXPECT_EQ(CheckOf(QueueMenuShown(Row.Caption)), std::optional<bool>(false));
  Pump();
  EXPECT_TRUE(Row.Chosen(Form->Logic.QueueMenu({0}, 0)));
  EXPECT_EQ(RinexSetting(Row.Key), Row.After);
  EXPECT_EQ(CheckOf(QueueMenuShown()), std::optional<bool>(true));
  EXPECT_TRUE(Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Items, RinexChoice,
    ::testing::Values(
        TRinexChoiceRow{"Version211", "RINEX 2.11", L"Version", "", "2.11",
                        [](const std::vector<TMenuItem>& Menu) {
                          return MenuItemOf(Menu, TQueueMenuId::RinexVersionOther)->Checked &&
                                 !MenuItemOf(Menu, TQueueMenuId::RinexVersionDefault)->Checked;
                        }},
        TRinexChoiceRow{"StandardNames", StandardNamesCaption, L"Names", "", "standard",
                        [](const std::vector<TMenuItem>& Menu) {
                          return MenuItemOf(Menu, TQueueMenuId::StandardNames)->Checked;
                        }}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The real header dialog, opened by the list menu's command: a label and a field per line of the
// form with its hint, texts typed in; OK with a bad antenna delta leaves it up with the texts
// kept, the form's reason shown and the delta selected, so that typing replaces it; corrected,
// OK closes it and the settings file holds the header.
TEST_F(RinexMenuTest, HeaderDialogRefusesABadValueThenKeepsTheHeader) {
  constexpr std::size_t Marker = 0, Observer = 2, Delta = RinexFormFieldCount - 1;
  std::vector<std::string> Labels, Hints;
  bool UpAfterBadOk = false, WhyShown = false, WhyHiddenFirst = false;
  std::string Why, ObserverKept;
  HWND Focused = nullptr, DeltaField = nullptr;
  DWORD SelStart = 1, SelEnd = 0;
  const HWND Dialog = ThroughDialog(
      Form->Handle,
      [this] {
        SendMessageW(Form->Handle, WM_COMMAND,
                     MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::RinexHeader), 0), 0);
      },
      [&](HWND Shown) {
        for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
          Labels.push_back(NarrowUtf16(TextOf(GetDlgItem(Shown, RinexLabelId(I)))));
          wchar_t Cue[128] = {};
          SendMessageW(GetDlgItem(Shown, RinexFieldId(I)), EM_GETCUEBANNER,
                       reinterpret_cast<WPARAM>(Cue), 128);
          Hints.push_back(NarrowUtf16(Cue));
        }
        const HWND WhyLabel = GetDlgItem(Shown, RinexWhyId);
        WhyHiddenFirst = !IsWindowVisible(WhyLabel);
        for (const auto& [Field, Text] :
             {std::pair{Marker, L"BASE1"}, {Observer, L"Jane Surveyor"}, {Delta, L"tall"}})
          SendMessageW(GetDlgItem(Shown, RinexFieldId(Field)), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(Text));
        SendMessageW(GetDlgItem(Shown, IDOK), BM_CLICK, 0, 0);
        UpAfterBadOk = IsWindow(Shown) && IsWindowVisible(Shown);
        WhyShown = IsWindowVisible(WhyLabel) != FALSE;
        Why = NarrowUtf16(TextOf(WhyLabel));
        ObserverKept = NarrowUtf16(TextOf(GetDlgItem(Shown, RinexFieldId(Observer))));
        GUITHREADINFO Gui{};
        Gui.cbSize = sizeof Gui;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(Shown, nullptr), &Gui))
          Focused = Gui.hwndFocus;
        DeltaField = GetDlgItem(Shown, RinexFieldId(Delta));
        SendMessageW(DeltaField, EM_GETSEL, reinterpret_cast<WPARAM>(&SelStart),
                     reinterpret_cast<LPARAM>(&SelEnd));
        // Typed over the selection, a key at a time.
        for (const wchar_t C : std::wstring(L"1.5"))
          SendMessageW(DeltaField, WM_CHAR, C, 1);
        SendMessageW(GetDlgItem(Shown, IDOK), BM_CLICK, 0, 0);
      });
  ASSERT_NE(Dialog, nullptr) << "the dialog did not show";
  EXPECT_FALSE(IsWindow(Dialog));

  std::vector<std::string> ExpectedLabels, ExpectedHints;
  for (const TRinexFormFieldInfo& Info : RinexFormFields()) {
    ExpectedLabels.emplace_back(Info.Label);
    ExpectedHints.emplace_back(Info.Hint);
  }
  EXPECT_EQ(Labels, ExpectedLabels);
  EXPECT_EQ(Hints, ExpectedHints);
  EXPECT_TRUE(WhyHiddenFirst);
  // The reason is the form's for the same texts.
  TRinexHeaderForm Bad;
  Bad.Texts[Marker] = "BASE1";
  Bad.Texts[Observer] = "Jane Surveyor";
  Bad.Texts[Delta] = "tall";
  ASSERT_FALSE(Bad.Check());
  ASSERT_EQ(Bad.BadField, Delta);
  EXPECT_TRUE(UpAfterBadOk);
  EXPECT_TRUE(WhyShown);
  EXPECT_EQ(Why, Bad.Why);
  EXPECT_EQ(ObserverKept, "Jane Surveyor");
  EXPECT_EQ(Focused, DeltaField);
  EXPECT_EQ(SelStart, 0u);
  EXPECT_EQ(SelEnd, 4u);

  EXPECT_EQ(RinexSetting(L"Marker"), "BASE1");
  EXPECT_EQ(RinexSetting(L"Observer"), "Jane Surveyor");
  EXPECT_EQ(RinexSetting(L"DeltaH"), "1.5");
  EXPECT_EQ(Form->Logic.RinexOptions().Header.Observer, "Jane Surveyor");
  EXPECT_TRUE(Errors.empty());
}

#ifdef TOVRAST_BUNDLED_CONVBIN
// The lines of a RINEX file but the two that differ between runs: when it was written
// ("PGM / RUN BY / DATE") and the comment naming the capture read ("log:").
std::vector<std::string> RinexLinesToCompare(const std::wstring& Path) {
  std::ifstream In(Path.c_str(), std::ios::binary);
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.find("PGM / RUN BY / DATE") == std::string::npos &&
        !(Line.starts_with("log:") && Line.find("COMMENT") != std::string::npos))
      Lines.push_back(Line);
  }
  return Lines;
}

// The header the surveyor types into the real dialog, then "Write RINEX" from the list's menu
// with the convbin.exe the packages ship: the files equal the converter's for the same values.
TEST_F(WindowTest, RinexHeaderDialogThenWriteRinexEqualsTheConverter) {
  const std::wstring Bin = Temp.WFile(L"bin");
  ASSERT_TRUE(CreateDirectoryW(Bin.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW((L"Z:" + WidenUtf8(TOVRAST_BUNDLED_CONVBIN)).c_str(),
                        (Bin + L"\\convbin.exe").c_str(), FALSE));
  std::wstring OldPath(32768, L'\0');
  OldPath.resize(
      GetEnvironmentVariableW(L"PATH", OldPath.data(), static_cast<DWORD>(OldPath.size())));
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", (Bin + L";" + OldPath).c_str()));
  struct TRestorePath {
    std::wstring Old;
    ~TRestorePath() { SetEnvironmentVariableW(L"PATH", Old.c_str()); }
  } Restore{OldPath};

  std::ifstream In(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin", std::ios::binary);
  std::vector<char> Log(512, 'H');
  Log.insert(Log.end(), std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  ASSERT_GT(Log.size(), 50000u);
  for (const wchar_t* Folder : {L"window", L"converter"}) {
    ASSERT_TRUE(CreateDirectoryW(Temp.WFile(Folder).c_str(), nullptr));
    WriteBytes(Temp.WFile(std::wstring(Folder) + L"\\BASE.hcn"), Log);
  }
  // A second log makes the window's list, whose menu writes RINEX.
  WriteBytes(Temp.WFile(L"window\\ROVER.hcn"), Log);
  // A new window finds convbin on the PATH set above.
  MakeForm();

  const std::vector<std::pair<TRinexFormField, const wchar_t*>> Values{
      {TRinexFormField::Observer, L"A. Surveyor"},
      {TRinexFormField::Agency, L"Harbour Survey"},
      {TRinexFormField::AntennaType, L"TRM57971.00     NONE"},
      {TRinexFormField::AntennaDelta, L"1.523"}};
  const HWND Dialog = ThroughDialog(
      Form->Handle,
      [this] {
        SendMessageW(Form->Handle, WM_COMMAND,
                     MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::RinexHeader), 0), 0);
      },
      [&](HWND Shown) {
        for (const auto& [Field, Text] : Values)
          SendMessageW(GetDlgItem(Shown, RinexFieldId(static_cast<std::size_t>(Field))), WM_SETTEXT,
                       0, reinterpret_cast<LPARAM>(Text));
        SendMessageW(GetDlgItem(Shown, IDOK), BM_CLICK, 0, 0);
      });
  ASSERT_NE(Dialog, nullptr) << "the dialog did not show";
  EXPECT_FALSE(IsWindow(Dialog));

  Form->OpenGivenFiles({Temp.File("window\\BASE.hcn"), Temp.File("window\\ROVER.hcn")});
  Pump();
  ClickConvert();
  PressKey(Form->Queue, VK_HOME);
  const std::optional<TMenuItem> Write =
      MenuItemOf(Form->Logic.QueueMenu({0}, 0), TQueueMenuId::WriteRinex);
  ASSERT_TRUE(Write && Write->Enabled);
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::WriteRinex), 0), 0);
  Pump();
  EXPECT_TRUE(Errors.empty());

  const wintest::TChildResult R = wintest::RunChild(
      std::string("Z:") + TOVRAST_CONVERT_EXE_PATH,
      {"--rinex", "--observer", "A. Surveyor", "--agency", "Harbour Survey", "--antenna",
       "TRM57971.00     NONE", "--antenna-delta", "1.523", Temp.File("converter\\BASE.hcn")},
      Temp.File("converter"));
  ASSERT_EQ(R.Exit, 0u) << R.Err;
  for (const wchar_t* Name : {L"BASE.obs", L"BASE.nav"}) {
    SCOPED_TRACE(NarrowUtf16(Name));
    const std::vector<std::string> Window =
        RinexLinesToCompare(Temp.WFile(std::wstring(L"window\\") + Name));
    ASSERT_GT(Window.size(), 20u);
    EXPECT_EQ(Window, RinexLinesToCompare(Temp.WFile(std::wstring(L"converter\\") + Name)));
  }
  const std::vector<std::string> Obs = RinexLinesToCompare(Temp.WFile(L"window\\BASE.obs"));
  const auto Labelled = [&Obs](const std::string& Label) {
    const auto It = std::find_if(Obs.begin(), Obs.end(), [&Label](const std::string& Line) {
      return Line.size() > 60 && Line.compare(60, Label.size(), Label) == 0;
    });
    return It == Obs.end() ? std::string() : It->substr(0, 60);
  };
  EXPECT_EQ(Labelled("OBSERVER / AGENCY"),
            "A. Surveyor         Harbour Survey                          ");
  EXPECT_EQ(Labelled("ANT # / TYPE").substr(20, 20), "TRM57971.00     NONE");
  EXPECT_EQ(Labelled("ANTENNA: DELTA H/E/N").substr(0, 14), "        1.5230");
}
#endif

// The list's keys and menu commands as the window gets them: Escape pressed in the list (IDCANCEL
// from the dialog keys) stops a running batch after its current file, "Save list..." writes the
// rows, "Open folder" shows the folder of the caret's capture, the arrow keys select a row and
// show its header, Delete removes the selected rows.
TEST_F(WindowTest, BatchListStopSaveOpenFolderAndDelete) {
  for (const auto& [Name, Size] : {std::pair{"a", 400000}, {"b", 2000}, {"c", 2000}})
    WriteBytes(Temp.WFile(WidenUtf8(Name) + L".hcn"),
               MakeInput(static_cast<std::size_t>(Size), std::string("header ") + Name));
  Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn"), Temp.File("c.hcn")});
  Pump();
  bool Stopped = false;
  OnStatus = [this, &Stopped](const std::string& Text) {
    // The first file's copy has begun: Escape in the list, which the window's message loop
    // between the copy's blocks passes through the dialog keys.
    if (!Stopped && Text.starts_with(" Copy ")) {
      Stopped = true;
      SetFocus(Form->Queue);
      PostMessageW(Form->Queue, WM_KEYDOWN, VK_ESCAPE, 1);
    }
  };
  ClickConvert();
  OnStatus = nullptr;
  ASSERT_TRUE(Stopped);
  std::vector<std::string> Rows = QueueRows(*Form);
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_TRUE(Rows[0].starts_with(Temp.File("a.hcn") + ":  Converted ")) << Rows[0];
  EXPECT_EQ(Rows[2],
            Temp.File("c.hcn") + ": Not converted: the batch was stopped before this file.");
  EXPECT_EQ(Status(), "3 files: 1 converted, 0 failed, 2 not converted");

  std::string SaveFolder, ShownFolder, ShownFile;
  Form->ChooseSaveName = [&](const std::string& Folder, const std::string&) {
    SaveFolder = Folder;
    return Temp.File("list.csv");
  };
  Form->ShowFolder = [&](const std::string& Folder, const std::string& File) {
    ShownFolder = Folder;
    ShownFile = File;
    return true;
  };
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::SaveList), 0), 0);
  EXPECT_EQ(SaveFolder, ExtractFilePath(Temp.File("a.hcn")));
  const auto Saved = ReadBytes(Temp.WFile(L"list.csv"));
  ASSERT_TRUE(Saved);
  const std::string Csv(Saved->begin(), Saved->end());
  EXPECT_TRUE(Csv.starts_with("\xEF\xBB\xBF"
                              "File,Size,State,Capture,Text,Stream,RINEX\r\n"))
      << Csv;
  EXPECT_NE(Csv.find(",400000,converted,"), std::string::npos) << Csv;
  EXPECT_NE(Csv.find(",2000,not converted,"), std::string::npos) << Csv;
  PressKey(Form->Queue, VK_HOME);
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::OpenFolder), 0), 0);
  EXPECT_EQ(ShownFile, Temp.File("a.cap"));
  EXPECT_EQ(ShownFolder, ExtractFilePath(Temp.File("a.cap")));
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Header)), "header a");

  PressKey(Form->Queue, VK_DOWN);
  EXPECT_EQ(Form->SelectedQueueRows(), std::vector<std::size_t>{1});
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Header)), "header b");
  PressKey(Form->Queue, VK_DELETE);
  Rows = QueueRows(*Form);
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[1],
            Temp.File("c.hcn") + ": Not converted: the batch was stopped before this file.");
  // The options from the menu: captures into a chosen folder, those up to date skipped.
  ASSERT_TRUE(CreateDirectoryW(Temp.WFile(L"caps").c_str(), nullptr));
  Form->ChooseFolder = [this](const std::string&) { return Temp.File("caps"); };
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::CapturesInto), 0), 0);
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::SkipUpToDate), 0), 0);
  ClickConvert();
  EXPECT_EQ(Status(), "2 files: 2 converted, 0 failed");
  EXPECT_TRUE(ReadBytes(Temp.WFile(L"caps\\a.cap")));
  EXPECT_TRUE(ReadBytes(Temp.WFile(L"caps\\c.cap")));
  ClickConvert();
  EXPECT_EQ(Status(), "2 files: 0 converted, 0 failed, 2 up to date");
  SendMessageW(Form->Handle, WM_COMMAND,
               MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::CapturesBeside), 0), 0);
  EXPECT_EQ(Form->Logic.BatchOptions().OutputFolder, "");
  EXPECT_TRUE(Form->Logic.BatchOptions().Update);
}

// "Save list..." through the system's save dialog, which starts in the folder of the list's
// first file: a name typed without its extension, Save pressed, writes the list there as CSV.
TEST_F(WindowTest, SaveListThroughTheRealDialog) {
  for (const wchar_t* Name : {L"a.hcn", L"b.hcn"})
    WriteBytes(Temp.WFile(Name), MakeInput(2000));
  Form->OpenGivenFiles({Temp.File("a.hcn"), Temp.File("b.hcn")});
  Pump();
  const HWND Dialog = ThroughDialog(
      Form->Handle,
      [this] {
        SendMessageW(Form->Handle, WM_COMMAND,
                     MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::SaveList), 0), 0);
      },
      [](HWND Shown) {
        const HWND Field = DialogNameField(Shown);
        SendMessageTimeoutW(Field, EM_SETSEL, 0, -1, SMTO_NORMAL, 5000, nullptr);
        for (const wchar_t Typed : std::wstring(L"batch list"))
          SendMessageTimeoutW(Field, WM_CHAR, Typed, 1, SMTO_NORMAL, 5000, nullptr);
        PostMessageW(GetDlgItem(Shown, IDOK), BM_CLICK, 0, 0);
      });
  ASSERT_NE(Dialog, nullptr) << "the dialog did not show";
  const auto Saved = ReadBytes(Temp.WFile(L"batch list.csv"));
  ASSERT_TRUE(Saved) << Status();
  EXPECT_TRUE(std::string(Saved->begin(), Saved->end())
                  .starts_with("\xEF\xBB\xBF"
                               "File,Size,State,Capture,Text,Stream,RINEX\r\n"));
  EXPECT_EQ(Status(), "List saved to '" + Temp.File("batch list.csv") + "'");
}

// Names in any script go through every call as UTF-16: dropped, shown, read and converted.
TEST_F(WindowTest, NameInAnyScriptDroppedAndConverted) {
  const std::wstring Name = L"K\u00fcste \u6e2c\u91cf \u0394\u03b9 \u2713.hcn";
  const std::vector<char> Bytes = MakeInput(30000, "header \xe4");
  WriteBytes(Temp.WFile(Name), Bytes);
  HGLOBAL Drop = MakeDrop({Temp.WFile(Name)});
  ASSERT_NE(Drop, nullptr);
  SendMessageW(Form->Handle, WM_DROPFILES, reinterpret_cast<WPARAM>(Drop), 0);
  Pump();
  EXPECT_EQ(TextOf(Form->eFN), Temp.WFile(Name));
  // The header's bytes through the ANSI code page: 0xE4 is a-umlaut in code page 1252.
  EXPECT_EQ(TextOf(Form->Header), L"header \u00e4");
  ClickConvert();
  const std::wstring Capture = Temp.WFile(L"K\u00fcste \u6e2c\u91cf \u0394\u03b9 \u2713.cap");
  EXPECT_TRUE(Status().starts_with(" Converted " + NarrowUtf16(Temp.WFile(Name)) +
                                   " (30,000)  to " + NarrowUtf16(Capture) + " (29,488); "))
      << Status();
  const auto Written = ReadBytes(Capture);
  ASSERT_TRUE(Written);
  EXPECT_TRUE(*Written == std::vector<char>(Bytes.begin() + 512, Bytes.end()));
}

TEST_F(WindowTest, DroppedFolderWithoutHcnFilesIsRefused) {
  ASSERT_TRUE(CreateDirectoryW(Temp.WFile(L"logs.hcn").c_str(), nullptr));
  SetWindowTextW(Form->eFN, L"C:\\logs\\base.hcn");
  HGLOBAL Drop = MakeDrop({Temp.WFile(L"logs.hcn")});
  ASSERT_NE(Drop, nullptr);
  SendMessageW(Form->Handle, WM_DROPFILES, reinterpret_cast<WPARAM>(Drop), 0);
  Pump();
  EXPECT_EQ(Status(), "Cannot open '" + Temp.File("logs.hcn") + "': the folder holds no HCN file!");
  EXPECT_EQ(Box(), "C:\\logs\\base.hcn");
}

// ---------------------------------------------------------------------------------------------
// Convert

TEST_F(WindowTest, ConvertWritesTheCaptureWithTheExactTexts) {
  const std::string Input = Temp.File("base.hcn");
  const std::vector<char> Bytes = MakeInput(1000000);
  WriteBytes(WidenUtf8(Input), Bytes);
  ClickOpen(Input);
  Texts.clear();
  ClickConvert();
  const std::string Dest = Temp.File("base.cap");
  EXPECT_TRUE(testsupport::IsCompletionText(Status(), Input, "1,000,000", Dest, "999,488"))
      << Status();
  // The progress figures are made into texts only when painted (the controller's tests follow
  // them); the texts set are the copy and the completion.
  ASSERT_EQ(Texts.size(), 2u);
  EXPECT_EQ(Texts[0], " Copy '" + Input + "' to '" + Dest + "'");
  EXPECT_EQ(Texts[1], Status());
  const auto Capture = ReadBytes(WidenUtf8(Dest));
  ASSERT_TRUE(Capture);
  EXPECT_TRUE(*Capture == std::vector<char>(Bytes.begin() + 512, Bytes.end()));
}

struct TConvertRefusalRow {
  const char* Name;
  const char* Box;      // {} stands for the test's folder
  const char* Existing; // a file made first, in the test's folder; empty for none
  const char* Status;
};

void PrintTo(const TConvertRefusalRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class ConvertRefusal : public WindowTest,
                       public ::testing::WithParamInterface<TConvertRefusalRow> {};

TEST_P(ConvertRefusal, StatusTextAndNothingWritten) {
  const TConvertRefusalRow& Row = GetParam();
  const std::string Folder = NarrowUtf16(Temp.Path());
  const auto Fill = [&Folder](std::string S) {
    for (auto At = S.find("{}"); At != std::string::npos; At = S.find("{}"))
      S.replace(At, 2, Folder);
    return S;
  };
  if (*Row.Existing)
    WriteBytes(Temp.WFile(WidenUtf8(Row.Existing)), MakeInput(2000));
  const std::vector<char> Before =
      *Row.Existing ? *ReadBytes(Temp.WFile(WidenUtf8(Row.Existing))) : std::vector<char>();
  SetWindowTextW(Form->eFN, WidenUtf8(Fill(Row.Box)).c_str());
  ClickConvert();
  EXPECT_EQ(Status(), Fill(Row.Status));
  if (*Row.Existing) {
    const auto After = ReadBytes(Temp.WFile(WidenUtf8(Row.Existing)));
    ASSERT_TRUE(After);
    EXPECT_TRUE(*After == Before);
  }
  EXPECT_FALSE(Exists(Temp.WFile(L"gone.cap")));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConvertRefusal,
    ::testing::Values(
        TConvertRefusalRow{"EmptyBox", "", "", "XCopyFile: ERROR! Missing source file "},
        TConvertRefusalRow{"MissingFile", "{}\\gone.hcn", "",
                           "XCopyFile: ERROR! Missing source file {}\\gone.hcn"},
        TConvertRefusalRow{"SameFile", "{}\\base.CAP", "base.CAP",
                           "XCopyFile: ERROR! Cannot copy '{}\\base.CAP' to '{}\\base.cap': they "
                           "are the same file"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// What the status line said when the probe window's message was handled.
std::string SeenStatus;
TForm1* Watched = nullptr;
constexpr UINT WM_PROBE = WM_APP + 7;

LRESULT CALLBACK ProbeProc(HWND W, UINT M, WPARAM Wp, LPARAM Lp) {
  if (M == WM_PROBE && Watched)
    SeenStatus = Watched->StatusText();
  return DefWindowProcW(W, M, Wp, Lp);
}

// Messages posted during a conversion are handled between its blocks, and a second Convert
// clicked meanwhile is ignored.
TEST_F(WindowTest, PendingMessagesRunBetweenBlocks) {
  const std::string Input = Temp.File("base.hcn");
  WriteBytes(WidenUtf8(Input), MakeInput(1000000));
  SetWindowTextW(Form->eFN, WidenUtf8(Input).c_str());

  // A window of the test's own: what the status line said when its message was handled.
  SeenStatus.clear();
  Watched = Form.get();
  WNDCLASSW Class{};
  Class.lpfnWndProc = ProbeProc;
  Class.hInstance = GetModuleHandleW(nullptr);
  Class.lpszClassName = L"TovrastTestProbe";
  RegisterClassW(&Class);
  HWND Probe = CreateWindowExW(0, L"TovrastTestProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(Probe, nullptr);

  bool Posted = false;
  OnStatus = [&](const std::string& Text) {
    if (!Posted && Text.starts_with(" Copy '")) {
      Posted = true;
      PostMessageW(Probe, WM_PROBE, 0, 0);
      PostMessageW(Form->btConvert, BM_CLICK, 0, 0);
    }
  };
  Texts.clear();
  ClickConvert();
  DestroyWindow(Probe);
  ASSERT_TRUE(Posted);
  // Handled while the conversion still ran: the copy text stood on the status line.
  EXPECT_TRUE(SeenStatus.starts_with(" Copy '")) << SeenStatus;
  // One conversion only: one copy text.
  EXPECT_EQ(std::count_if(Texts.begin(), Texts.end(),
                          [](const std::string& T) { return T.starts_with(" Copy '"); }),
            1);
  EXPECT_TRUE(Status().starts_with(" Converted ")) << Status();
}

// Closing the window during a conversion lets it finish; then the window is destroyed and the
// settings saved.
TEST_F(WindowTest, CloseDuringConversionLetsItFinish) {
  const std::string Input = Temp.File("base.hcn");
  WriteBytes(WidenUtf8(Input), MakeInput(1000000));
  SetWindowTextW(Form->eFN, WidenUtf8(Input).c_str());
  HWND Window = Form->Handle;
  bool Closed = false;
  OnStatus = [&](const std::string& Text) {
    if (!Closed && Text.starts_with(" Copy '")) {
      Closed = true;
      PostMessageW(Window, WM_CLOSE, 0, 0);
    }
  };
  ClickConvert();
  ASSERT_TRUE(Closed);
  EXPECT_FALSE(IsWindow(Window));
  ASSERT_FALSE(Texts.empty());
  EXPECT_TRUE(Texts.back().starts_with(" Converted ")) << Texts.back();
  const auto Capture = ReadBytes(Temp.WFile(L"base.cap"));
  ASSERT_TRUE(Capture);
  EXPECT_EQ(Capture->size(), 999488u);
  wchar_t LastFN[2048] = {};
  GetPrivateProfileStringW(L"OPTIONS", L"LastFN", L"", LastFN, 2048,
                           Temp.WFile(L"tovrast.ini").c_str());
  EXPECT_EQ(NarrowUtf16(LastFN), Input);
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(WindowTest, SettingsWrittenOnCloseAreReadByTheProfileFunctions) {
  const std::string Input = Temp.File("base.hcn");
  WriteBytes(WidenUtf8(Input), MakeInput(1000));
  ClickOpen(Input);
  SetWindowPos(Form->Handle, nullptr, 40, 50, 700, 600, SWP_NOZORDER);
  Pump();
  RECT Outer;
  GetWindowRect(Form->Handle, &Outer);
  SendMessageW(Form->Handle, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(Form->Handle, nullptr);
  const std::wstring Ini = Temp.WFile(L"tovrast.ini");
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Top", -1, Ini.c_str()), Outer.top);
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Left", -1, Ini.c_str()), Outer.left);
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Width", -1, Ini.c_str()), Outer.right - Outer.left);
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Height", -1, Ini.c_str()), Outer.bottom - Outer.top);
  wchar_t LastFN[2048] = {};
  GetPrivateProfileStringW(L"OPTIONS", L"LastFN", L"", LastFN, 2048, Ini.c_str());
  EXPECT_EQ(NarrowUtf16(LastFN), Input);
}

TEST_F(WindowTest, MinimizedWindowStoresItsRestoredBounds) {
  SetWindowPos(Form->Handle, nullptr, 60, 70, 680, 590, SWP_NOZORDER);
  Pump();
  RECT Normal;
  GetWindowRect(Form->Handle, &Normal);
  ShowWindow(Form->Handle, SW_MINIMIZE);
  Pump();
  ASSERT_TRUE(IsIconic(Form->Handle));
  DestroyWindow(Form->Handle);
  Pump();
  const std::wstring Ini = Temp.WFile(L"tovrast.ini");
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Top", -1, Ini.c_str()), Normal.top);
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Left", -1, Ini.c_str()), Normal.left);
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Width", -1, Ini.c_str()), Normal.right - Normal.left);
  EXPECT_EQ(GetPrivateProfileIntW(L"FORM", L"Height", -1, Ini.c_str()), Normal.bottom - Normal.top);
}

TEST_F(WindowTest, StoredSettingsAreRestoredAndPulledOnScreen) {
  Form.reset();
  const std::wstring Ini = Temp.WFile(L"tovrast.ini");
  const RECT Work = [] {
    RECT R{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &R, 0);
    return R;
  }();
  ASSERT_TRUE(WritePrivateProfileStringW(L"FORM", L"Top", L"-5000", Ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"FORM", L"Left", L"$1E", Ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"FORM", L"Width", L"700", Ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"FORM", L"Height", L"500", Ini.c_str()));
  ASSERT_TRUE(
      WritePrivateProfileStringW(L"OPTIONS", L"LastFN", L"C:\\logs\\gone.hcn", Ini.c_str()));
  MakeForm();
  RECT Outer;
  GetWindowRect(Form->Handle, &Outer);
  const LONG Left = std::max(30L, Work.left);
  EXPECT_EQ(RectText(Outer), RectText(RECT{Left, Work.top, Left + 700, Work.top + 500}));
  EXPECT_EQ(Box(), "C:\\logs\\gone.hcn");
  // Only the name is restored, not the header.
  EXPECT_EQ(NarrowUtf16(TextOf(Form->Header)), "");
}

// The settings file is the per-user one, named after the executable.
TEST(WindowSettingsPath, PerUserFileNamedAfterTheExecutable) {
  TForm1 Form(GetModuleHandleW(nullptr));
  Form.QuitOnDestroy = false;
  Form.ShowError = [](const std::string&) {};
  Form.Show(SW_SHOWNORMAL);
  Pump();
  wchar_t Local[MAX_PATH] = {};
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, Local, CSIDL_LOCAL_APPDATA, FALSE));
  std::wstring Folder = Local;
  if (!Folder.empty() && Folder.back() != L'\\')
    Folder += L'\\';
  EXPECT_EQ(Form.SettingsPath(), NarrowUtf16(Folder) + "Korvane\\Velmora\\test_window_windows.ini");
}

// ---------------------------------------------------------------------------------------------
// Screens

TEST_F(WindowTest, ScreensAreTheMonitors) {
  const TScreenInfo Info = TForm1::CurrentScreenInfo();
  EXPECT_EQ(Info.MonitorCount, GetSystemMetrics(SM_CMONITORS));
  RECT Work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0));
  EXPECT_EQ(Info.PrimaryWorkArea.Left, Work.left);
  EXPECT_EQ(Info.PrimaryWorkArea.Top, Work.top);
  EXPECT_EQ(Info.PrimaryWorkArea.Right(), Work.right);
  EXPECT_EQ(Info.PrimaryWorkArea.Bottom(), Work.bottom);
  EXPECT_EQ(Info.DesktopRect.Left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(Info.DesktopRect.Top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_EQ(Info.DesktopRect.Width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(Info.DesktopRect.Height, GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

TEST_F(WindowTest, WindowOffScreenComesBackOn) {
  SetWindowPos(Form->Handle, nullptr, -3000, -2500, 700, 560, SWP_NOZORDER);
  Pump();
  Form->FitToScreen();
  Pump();
  RECT Work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &Work, 0));
  RECT Outer;
  GetWindowRect(Form->Handle, &Outer);
  EXPECT_EQ(RectText(Outer), RectText(RECT{Work.left, Work.top, Work.left + 700, Work.top + 560}));
}

// A start asked to be minimized shows the window normal, as the screen fitting restores a
// minimized window.
TEST_F(WindowTest, MinimizedStartIsShownNormal) {
  Form.reset();
  MakeForm(false);
  Form->Show(SW_SHOWMINNOACTIVE);
  Pump();
  EXPECT_TRUE(IsWindowVisible(Form->Handle));
  EXPECT_FALSE(IsIconic(Form->Handle));
}

// ---------------------------------------------------------------------------------------------
// tovrast.exe

// The program's path under wine: the build folder's Linux path on drive Z:.
std::wstring ProgramPath() {
  std::wstring Path = L"Z:" + WidenUtf8(TOVRAST_WINDOW_EXE);
  std::replace(Path.begin(), Path.end(), L'/', L'\\');
  return Path;
}

struct TRun {
  HANDLE Process = nullptr;
  DWORD Id = 0;
  HANDLE Output = nullptr; // read end of its standard output and error
  ~TRun() {
    // A test that failed half-way leaves no program running.
    if (Process && WaitForSingleObject(Process, 0) == WAIT_TIMEOUT) {
      TerminateProcess(Process, 1);
      WaitForSingleObject(Process, 30000);
    }
    if (Process)
      CloseHandle(Process);
    if (Output)
      CloseHandle(Output);
  }
};

// Starts tovrast.exe with Arguments and Streams (inheritable, or none: nullptr) as its standard
// output and error, in Folder (or this program's current folder); its input is none.
std::unique_ptr<TRun> StartWith(const std::wstring& Arguments, HANDLE Streams,
                                const wchar_t* Folder = nullptr) {
  auto Run = std::make_unique<TRun>();
  STARTUPINFOW Startup{};
  Startup.cb = sizeof(Startup);
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = Streams;
  Startup.hStdError = Streams;
  std::wstring Line = L"\"" + ProgramPath() + L"\" " + Arguments;
  PROCESS_INFORMATION Info{};
  if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, Streams != nullptr, 0, nullptr,
                      Folder, &Startup, &Info))
    return nullptr;
  CloseHandle(Info.hThread);
  Run->Process = Info.hProcess;
  Run->Id = Info.dwProcessId;
  return Run;
}

// Starts tovrast.exe with Arguments, its standard output and error into one pipe.
std::unique_ptr<TRun> Start(const std::wstring& Arguments, const wchar_t* Folder = nullptr) {
  SECURITY_ATTRIBUTES Inherit{sizeof(Inherit), nullptr, TRUE};
  HANDLE Read = nullptr;
  HANDLE Write = nullptr;
  if (!CreatePipe(&Read, &Write, &Inherit, 0))
    return nullptr;
  SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
  auto Run = StartWith(Arguments, Write, Folder);
  CloseHandle(Write);
  if (Run)
    Run->Output = Read;
  else
    CloseHandle(Read);
  return Run;
}

std::string ReadAll(HANDLE Pipe) {
  std::string Text;
  char Buffer[4096];
  DWORD Got = 0;
  while (ReadFile(Pipe, Buffer, sizeof(Buffer), &Got, nullptr) && Got > 0)
    Text.append(Buffer, Got);
  return Text;
}

// Waits up to Ms for the process to end, serving the messages sent to this thread meanwhile: a
// window program that shows or closes its window sends messages to the other programs' windows
// and waits for their answer.
bool WaitForExit(const TRun& Run, DWORD Ms) {
  const ULONGLONG Deadline = GetTickCount64() + Ms;
  for (;;) {
    const ULONGLONG Now = GetTickCount64();
    if (Now >= Deadline)
      return false;
    const DWORD Got = MsgWaitForMultipleObjects(1, &Run.Process, FALSE,
                                                static_cast<DWORD>(Deadline - Now), QS_ALLINPUT);
    if (Got == WAIT_OBJECT_0)
      return true;
    if (Got != WAIT_OBJECT_0 + 1)
      return false;
    Pump();
  }
}

DWORD ExitCode(const TRun& Run) {
  EXPECT_TRUE(WaitForExit(Run, 60000));
  DWORD Code = 0xFFFF;
  GetExitCodeProcess(Run.Process, &Code);
  return Code;
}

struct TFindWindow {
  DWORD Process;
  HWND Found = nullptr;
};

// Finds the TForm1 window of the process TFindWindow names.
BOOL CALLBACK FindFormOf(HWND W, LPARAM L) {
  auto* F = reinterpret_cast<TFindWindow*>(L);
  DWORD Owner = 0;
  GetWindowThreadProcessId(W, &Owner);
  wchar_t Class[32] = {};
  GetClassNameW(W, Class, 32);
  if (Owner == F->Process && std::wstring(Class) == L"TForm1") {
    F->Found = W;
    return FALSE;
  }
  return TRUE;
}

// Finds a message box (the dialog class) of the process TFindWindow names.
BOOL CALLBACK FindMessageBoxOf(HWND W, LPARAM L) {
  auto* F = reinterpret_cast<TFindWindow*>(L);
  DWORD Owner = 0;
  GetWindowThreadProcessId(W, &Owner);
  wchar_t Class[32] = {};
  GetClassNameW(W, Class, 32);
  if (Owner == F->Process && std::wstring(Class) == L"#32770") {
    F->Found = W;
    return FALSE;
  }
  return TRUE;
}

// The message box the process shows, once it shows one; nullptr when it ends first or shows
// none within a minute.
HWND WaitForMessageBox(const TRun& Run) {
  TFindWindow Box{Run.Id};
  for (int Round = 0; Round < 1200 && !Box.Found; ++Round) {
    if (WaitForExit(Run, 50))
      return nullptr;
    EnumWindows(FindMessageBoxOf, reinterpret_cast<LPARAM>(&Box));
  }
  return Box.Found;
}

// The texts of a dialog's children, its message among them.
std::wstring DialogText(HWND Dialog) {
  std::wstring Text;
  for (HWND Child = GetWindow(Dialog, GW_CHILD); Child; Child = GetWindow(Child, GW_HWNDNEXT))
    Text += TextOf(Child) + L" | ";
  return Text;
}

// Held by every test that starts tovrast.exe with FILEs: such a start hands its files to the
// window of another one running in the same session (uHandOver), so the tests' programs, whose
// rows CTest runs in parallel, take turns. A named mutex, which the system lets go if the test
// program ends without.
class TProgramLock {
public:
  TProgramLock() : Mutex_(CreateMutexW(nullptr, FALSE, L"Local\\tovrast-test-window-programs")) {
    const DWORD Got = Mutex_ ? WaitForSingleObject(Mutex_, INFINITE) : WAIT_FAILED;
    if (Got != WAIT_OBJECT_0 && Got != WAIT_ABANDONED)
      throw std::runtime_error("the programs' lock cannot be taken");
  }
  ~TProgramLock() {
    ReleaseMutex(Mutex_);
    CloseHandle(Mutex_);
  }
  TProgramLock(const TProgramLock&) = delete;
  TProgramLock& operator=(const TProgramLock&) = delete;

private:
  HANDLE Mutex_;
};

struct TArgumentRow {
  const char* Name;
  const wchar_t* Arguments;
  DWORD Status;
  const char* Output; // the start of what it writes
};

void PrintTo(const TArgumentRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class ProgramArguments : public ::testing::TestWithParam<TArgumentRow> {};

TEST_P(ProgramArguments, TextAndStatus) {
  const TArgumentRow& Row = GetParam();
  const auto Run = Start(Row.Arguments);
  ASSERT_TRUE(Run);
  if (Row.Status == 2) {
    // A usage error shows in a message box too, as a program started without a console has
    // nowhere else to show it; the program ends once it is closed.
    const HWND Box = WaitForMessageBox(*Run);
    ASSERT_NE(Box, nullptr) << "no message box";
    // Its text is there once the box is; asked for until it is.
    std::string Text;
    for (int Round = 0; Round < 200 && Text.find(Row.Output) == std::string::npos; ++Round) {
      Text = NarrowUtf16(DialogText(Box));
      ASSERT_FALSE(WaitForExit(*Run, 50));
    }
    EXPECT_NE(Text.find(Row.Output), std::string::npos) << Text;
    PostMessageW(Box, WM_CLOSE, 0, 0);
  }
  const std::string Output = ReadAll(Run->Output);
  EXPECT_EQ(ExitCode(*Run), Row.Status);
  EXPECT_TRUE(Output.starts_with(Row.Output)) << Output;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgramArguments,
    ::testing::Values(TArgumentRow{"Version", L"--version", 0,
                                   "tovrast 2020.7.22.3\nCopyright (C) 2026"},
                      TArgumentRow{"Help", L"--help", 0, "Usage: tovrast [OPTION]... [FILE]...\n"},
                      TArgumentRow{"UnknownOption", L"--frobnicate", 2,
                                   "tovrast: unknown option '--frobnicate'\nTry 'tovrast --help'"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// tovrast.exe --help and --version started by a program whose console shows nothing, or that has
// none: the text shows in a message box. This test program, run again as the child below, is
// the program that starts tovrast.exe, with a console of each kind.

// Set in that child: the name of the row it runs.
constexpr const wchar_t* ChildVariable = L"TOVRAST_WINDOW_CHILD";

struct TStartedByRow {
  const char* Name;
  DWORD ParentFlags;   // the parent's console: none (DETACHED_PROCESS), one without a window
                       // (CREATE_NO_WINDOW) or one with a window (CREATE_NEW_CONSOLE)
  bool ConsoleHandles; // tovrast.exe given the console's handles as its streams, else none
  const char* Argument;
  bool InBox; // where the text shows: a message box, else the parent's console
};

void PrintTo(const TStartedByRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

const TStartedByRow StartedByRows[] = {
    {"HelpNoConsole", DETACHED_PROCESS, false, "--help", true},
    {"VersionNoConsole", DETACHED_PROCESS, false, "--version", true},
    {"HelpConsoleWithoutWindow", CREATE_NO_WINDOW, false, "--help", true},
    {"VersionConsoleWithoutWindowItsHandles", CREATE_NO_WINDOW, true, "--version", true},
    {"HelpConsole", CREATE_NEW_CONSOLE, false, "--help", false},
    {"VersionConsoleItsHandles", CREATE_NEW_CONSOLE, true, "--version", false},
};

// Text without its blanks and line ends, as a console shows it wrapped at its width or not.
std::string Unspaced(const std::string& Text) {
  std::string Out;
  std::copy_if(Text.begin(), Text.end(), std::back_inserter(Out),
               [](char C) { return C != ' ' && C != '\n' && C != '\r'; });
  return Out;
}

// What the console this program is attached to shows, every cell of its screen buffer.
std::string ConsoleScreen(HANDLE Console) {
  CONSOLE_SCREEN_BUFFER_INFO Info{};
  if (!GetConsoleScreenBufferInfo(Console, &Info))
    return {};
  std::wstring Cells(static_cast<std::size_t>(Info.dwSize.X) * Info.dwSize.Y, L' ');
  DWORD Read = 0;
  ReadConsoleOutputCharacterW(Console, Cells.data(), static_cast<DWORD>(Cells.size()), COORD{0, 0},
                              &Read);
  Cells.resize(Read);
  return NarrowUtf16(Cells);
}

// The child's part: starts tovrast.exe with the row's argument and streams and finds the text
// where the row says.
TEST(ProgramStartedByChild, ShowsTheText) {
  const wchar_t* Name = _wgetenv(ChildVariable);
  if (Name == nullptr)
    GTEST_SKIP() << "runs only as the child of ProgramStartedBy.ShowsTheText";
  const auto Row =
      std::find_if(std::begin(StartedByRows), std::end(StartedByRows),
                   [Name](const TStartedByRow& R) { return WidenUtf8(R.Name) == Name; });
  ASSERT_NE(Row, std::end(StartedByRows));
  SECURITY_ATTRIBUTES Inherit{sizeof(Inherit), nullptr, TRUE};
  // This program's console, where it has one (its own streams are the files its parent gave).
  const HANDLE Console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &Inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(Console != INVALID_HANDLE_VALUE, Row->ParentFlags != DETACHED_PROCESS);
  // The box shows each paragraph as one line, which it wraps itself; a console the text as a
  // terminal shows it.
  const TProgramExit Exit = *WindowEarlyOptions({Row->Argument});
  const std::string Text = Row->InBox ? Exit.Box : Exit.Out;
  const auto Run = StartWith(WidenUtf8(Row->Argument), Row->ConsoleHandles ? Console : nullptr);
  ASSERT_TRUE(Run);
  const HWND Box = WaitForMessageBox(*Run);
  if (Row->InBox) {
    ASSERT_NE(Box, nullptr) << "no message box";
    // The message is the box's static text (the control every message box gives the id 0xFFFF);
    // the box shows before its text is set, so it is asked for until it comes.
    std::string Shown;
    for (int Round = 0; Round < 200 && Shown != Text; ++Round) {
      Shown = NarrowUtf16(TextOf(GetDlgItem(Box, 0xFFFF)));
      ASSERT_FALSE(WaitForExit(*Run, 50));
    }
    EXPECT_EQ(Shown, Text) << NarrowUtf16(DialogText(Box));
    PostMessageW(Box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  } else {
    EXPECT_EQ(Box, nullptr) << NarrowUtf16(DialogText(Box));
    if (Box)
      PostMessageW(Box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  EXPECT_EQ(ExitCode(*Run), 0u);
  if (!Row->InBox) {
    EXPECT_NE(Unspaced(ConsoleScreen(Console)).find(Unspaced(Text)), std::string::npos)
        << ConsoleScreen(Console);
  }
  if (Console != INVALID_HANDLE_VALUE)
    CloseHandle(Console);
}

class ProgramStartedBy : public ::testing::TestWithParam<TStartedByRow> {};

TEST_P(ProgramStartedBy, ShowsTheText) {
  TTempFolder Temp;
  SetEnvironmentVariableW(ChildVariable, WidenUtf8(GetParam().Name).c_str());
  const wintest::TChildResult R =
      wintest::RunChild(wintest::SelfPath(), {"--gtest_filter=ProgramStartedByChild.*"},
                        NarrowUtf16(Temp.Path()), GetParam().ParentFlags);
  SetEnvironmentVariableW(ChildVariable, nullptr);
  EXPECT_EQ(R.Exit, 0u) << R.Out << R.Err;
  // Run, not skipped.
  EXPECT_NE(R.Out.find("[  PASSED  ] 1 test."), std::string::npos) << R.Out;
  EXPECT_EQ(R.Out.find("SKIPPED"), std::string::npos) << R.Out;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramStartedBy, ::testing::ValuesIn(StartedByRows),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(Program, StartsWithTheFileArgumentChosen) {
  const TProgramLock Lock;
  TTempFolder Temp;
  WriteBytes(Temp.WFile(L"base day.hcn"), MakeInput(700, "header of the argument"));
  // A relative name is taken from the folder the program starts in; here the name is full.
  const auto Run = Start(L"\"" + Temp.WFile(L"base day.hcn") + L"\"");
  ASSERT_TRUE(Run);
  // The window appears once the program has made it.
  TFindWindow Find{Run->Id};
  for (int Round = 0; Round < 1200 && !Find.Found; ++Round) {
    ASSERT_FALSE(WaitForExit(*Run, 50));
    EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&Find));
  }
  ASSERT_NE(Find.Found, nullptr);
  // The window is made, then its controls, then it is shown, then it takes FILE: the window may
  // be found before its controls exist, so they are looked up again on every round.
  HWND Box = nullptr;
  HWND HeaderView = nullptr;
  for (int Round = 0; Round < 1200; ++Round) {
    Box = GetDlgItem(Find.Found, TForm1::IdFileName);
    HeaderView = GetDlgItem(Find.Found, TForm1::IdHeader);
    if (HeaderView && !TextOf(HeaderView).empty())
      break;
    ASSERT_FALSE(WaitForExit(*Run, 50));
  }
  EXPECT_TRUE(IsWindowVisible(Find.Found));
  EXPECT_EQ(TextOf(Box), Temp.WFile(L"base day.hcn"));
  // When the header does not come, the status line and any message box of the program say
  // why.
  TFindWindow Box2{Run->Id};
  EnumWindows(FindMessageBoxOf, reinterpret_cast<LPARAM>(&Box2));
  EXPECT_EQ(NarrowUtf16(TextOf(HeaderView)), "header of the argument")
      << "status: " << NarrowUtf16(TextOf(GetDlgItem(Find.Found, TForm1::IdStatusBar)))
      << "; message box: " << (Box2.Found ? NarrowUtf16(DialogText(Box2.Found)) : "none");
  if (Box2.Found)
    PostMessageW(Box2.Found, WM_CLOSE, 0, 0);
  PostMessageW(Find.Found, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(*Run), 0u);
}

// "tovrast a.hcn b.hcn c.hcn": the three queued, converted with one Convert, the outcomes listed.
TEST(Program, StartsWithSeveralFilesQueued) {
  const TProgramLock Lock;
  TTempFolder Temp;
  WriteBytes(Temp.WFile(L"a_short.hcn"), std::vector<char>(100, 's'));
  WriteBytes(Temp.WFile(L"b_blocked.hcn"), MakeInput(700, "blocked header"));
  ASSERT_TRUE(CreateDirectoryW(Temp.WFile(L"b_blocked.cap").c_str(), nullptr));
  WriteBytes(Temp.WFile(L"c_good.hcn"), MakeInput(9000, "good header"));
  const auto Run =
      Start(L"\"" + Temp.WFile(L"a_short.hcn") + L"\" \"" + Temp.WFile(L"b_blocked.hcn") +
            L"\" \"" + Temp.WFile(L"c_good.hcn") + L"\"");
  ASSERT_TRUE(Run);
  TFindWindow Find{Run->Id};
  HWND List = nullptr;
  for (int Round = 0; Round < 1200; ++Round) {
    if (!Find.Found)
      EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&Find));
    List = Find.Found ? GetDlgItem(Find.Found, TForm1::IdQueue) : nullptr;
    if (List && SendMessageW(List, LVM_GETITEMCOUNT, 0, 0) == 3)
      break;
    ASSERT_FALSE(WaitForExit(*Run, 50));
  }
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(ListNames(List),
            (std::vector<std::string>{"a_short.hcn", "b_blocked.hcn", "c_good.hcn"}));
  EXPECT_EQ(TextOf(GetDlgItem(Find.Found, TForm1::IdFileName)), Temp.WFile(L"a_short.hcn"));
  PostMessageW(Find.Found, WM_COMMAND, MAKEWPARAM(TForm1::IdConvert, BN_CLICKED), 0);
  // The last row gets its outcome once the last file is converted (the status line's summary is
  // checked in the window's own tests: its text is not readable from another process).
  std::vector<TListRow> Rows;
  for (int Round = 0; Round < 1200; ++Round) {
    Rows = ListRows(List);
    if (Rows.size() == 3 && Rows[2].State.starts_with("converted, "))
      break;
    ASSERT_FALSE(WaitForExit(*Run, 50));
  }
  ASSERT_EQ(Rows.size(), 3u);
  EXPECT_EQ(Rows[0].State, "failed: too small");
  // The reason in a few words, without the capture's name.
  EXPECT_TRUE(Rows[1].State.starts_with("failed: ")) << Rows[1].State;
  EXPECT_EQ(Rows[1].State.find("b_blocked"), std::string::npos) << Rows[1].State;
  EXPECT_EQ(Rows[2].State, "converted, 8.5 kB");
  EXPECT_TRUE(ReadBytes(Temp.WFile(L"c_good.cap")));
  PostMessageW(Find.Found, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(*Run), 0u);
}

// The window ended from outside in the middle of a conversion (TerminateProcess, as Task
// Manager's "End task" and taskkill /F do) leaves nothing in the capture's folder.
TEST(Program, KilledDuringAConversionLeavesNoTemporary) {
  const TProgramLock Lock;
  TTempFolder Temp;
  const std::wstring Input = Temp.WFile(L"base.hcn");
  {
    // 3 GiB that cost no disk: a header, then a hole.
    HANDLE File = CreateFileW(Input.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    const std::vector<char> Header = MakeInput(512, "header of the big input");
    DWORD Done = 0;
    EXPECT_TRUE(WriteFile(File, Header.data(), 512, &Done, nullptr));
    LARGE_INTEGER End{};
    End.QuadPart = std::int64_t{3} << 30;
    EXPECT_TRUE(SetFilePointerEx(File, End, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(File));
    CloseHandle(File);
  }
  const auto Run = Start(L"\"" + Input + L"\"");
  ASSERT_TRUE(Run);
  TFindWindow Find{Run->Id};
  HWND HeaderView = nullptr;
  for (int Round = 0; Round < 1200; ++Round) {
    if (!Find.Found)
      EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&Find));
    HeaderView = Find.Found ? GetDlgItem(Find.Found, TForm1::IdHeader) : nullptr;
    if (HeaderView && !TextOf(HeaderView).empty())
      break;
    ASSERT_FALSE(WaitForExit(*Run, 50));
  }
  ASSERT_NE(HeaderView, nullptr);
  PostMessageW(GetDlgItem(Find.Found, TForm1::IdConvert), BM_CLICK, 0, 0);
  // Killed once the temporary holds a few blocks.
  const auto TemporarySize = [&Temp]() -> std::int64_t {
    WIN32_FIND_DATAW Found{};
    const HANDLE H = FindFirstFileW(Temp.WFile(L".tovrast-*.part").c_str(), &Found);
    if (H == INVALID_HANDLE_VALUE)
      return -1;
    FindClose(H);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(Found.nFileSizeHigh) << 32) |
                                     Found.nFileSizeLow);
  };
  bool Seen = false;
  for (int Round = 0; Round < 6000 && !Seen; ++Round) {
    if (WaitForExit(*Run, 10))
      break;
    Seen = TemporarySize() > 100000;
  }
  const bool Running = WaitForSingleObject(Run->Process, 0) == WAIT_TIMEOUT;
  TerminateProcess(Run->Process, 1);
  EXPECT_TRUE(WaitForExit(*Run, 30000));
  ASSERT_TRUE(Seen) << "no temporary seen during the conversion";
  ASSERT_TRUE(Running) << "the window ended before it was killed";
  // The system removes the temporary as it closes the ended program's files.
  std::vector<std::wstring> Left;
  for (int Round = 0; Round < 1000; ++Round) {
    Left.clear();
    WIN32_FIND_DATAW Found{};
    const HANDLE H = FindFirstFileW(Temp.WFile(L"*").c_str(), &Found);
    if (H != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring Name = Found.cFileName;
        if (Name != L"." && Name != L"..")
          Left.push_back(Name);
      } while (FindNextFileW(H, &Found));
      FindClose(H);
    }
    if (Left == std::vector<std::wstring>{L"base.hcn"})
      break;
    Sleep(10);
  }
  std::string LeftText;
  for (const std::wstring& Name : Left)
    LeftText += NarrowUtf16(Name) + " ";
  EXPECT_EQ(Left, std::vector<std::wstring>{L"base.hcn"}) << LeftText;
}

// ---------------------------------------------------------------------------------------------
// One window for many files (uHandOver)

struct THandOverRow {
  const char* Name;
  ULONG_PTR Tag;
  std::string Data;
  // The names taken; none when the message is refused.
  std::optional<std::vector<std::string>> Names;
};

void PrintTo(const THandOverRow& Row, std::ostream* Out) {
  *Out << Row.Name;
}

class HandOverMessage : public ::testing::TestWithParam<THandOverRow> {};

TEST_P(HandOverMessage, TakenOnlyWellFormed) {
  const THandOverRow& Row = GetParam();
  COPYDATASTRUCT Message{Row.Tag, static_cast<DWORD>(Row.Data.size()),
                         const_cast<char*>(Row.Data.data())};
  EXPECT_EQ(HandedOverFiles(Message), Row.Names);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Rows, HandOverMessage,
    ::testing::Values(
        THandOverRow{"TwoNames", HandOverTag, "C:\\logs\\a.hcn\0\\\\server\\share\\b.hcn\0"s,
                     std::vector<std::string>{"C:\\logs\\a.hcn", "\\\\server\\share\\b.hcn"}},
        // A name of another script, and a lone surrogate in its file layer's form.
        THandOverRow{"NamesAsTheFileLayerHasThem", HandOverTag,
                     "C:\\\xd0\xb4\xd0\xb5\xd0\xbd\xd1\x8c.hcn\0C:\\\xed\xa0\x80.hcn\0"s,
                     std::vector<std::string>{"C:\\\xd0\xb4\xd0\xb5\xd0\xbd\xd1\x8c.hcn",
                                              "C:\\\xed\xa0\x80.hcn"}},
        THandOverRow{"OtherTag", HandOverTag + 1, "C:\\logs\\a.hcn\0"s, std::nullopt},
        THandOverRow{"NoData", HandOverTag, "", std::nullopt},
        THandOverRow{"LastNameNotEnded", HandOverTag, "C:\\logs\\a.hcn\0C:\\b.hcn"s, std::nullopt},
        THandOverRow{"EmptyName", HandOverTag, "C:\\logs\\a.hcn\0\0"s, std::nullopt},
        THandOverRow{"NotUtf8", HandOverTag, "C:\\logs\\\xff.hcn\0"s, std::nullopt},
        THandOverRow{"RelativeName", HandOverTag, "a.hcn\0"s, std::nullopt},
        THandOverRow{"FoldedLater", HandOverTag, "C:\\logs\\..\\a.hcn\0"s, std::nullopt},
        THandOverRow{"PastTheLongestPath", HandOverTag, "C:\\" + std::string(32765, 'a') + '\0',
                     std::nullopt},
        THandOverRow{"PastTheLimit", HandOverTag,
                     [] {
                       std::string Data;
                       while (Data.size() <= HandOverLimit)
                         Data += "C:\\" + std::string(1000, 'a') + '\0';
                       return Data;
                     }(),
                     std::nullopt}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The TForm1 window of Run's process, once it has one and the window takes hand-overs.
HWND WaitForHandOverForm(const TRun& Run) {
  TFindWindow Find{Run.Id};
  for (int Round = 0; Round < 1200; ++Round) {
    if (!Find.Found)
      EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&Find));
    if (Find.Found && Find.Found == HandOverWindow(THandOver().Mark()))
      return Find.Found;
    if (WaitForExit(Run, 50))
      return nullptr;
  }
  return nullptr;
}

// The names in the window's batch list once it holds Count rows, sorted; what it holds after a
// minute if it never does.
std::vector<std::string> QueueOnceItHolds(HWND Form, const TRun& Run, std::size_t Count) {
  const HWND List = GetDlgItem(Form, TForm1::IdQueue);
  std::vector<std::string> Rows;
  for (int Round = 0; Round < 1200; ++Round) {
    Rows = ListNames(List);
    if (Rows.size() >= Count || WaitForExit(Run, 50))
      break;
  }
  std::sort(Rows.begin(), Rows.end());
  return Rows;
}

// "tovrast a.hcn b.hcn" while a window runs: its files, made full against the folder it was
// started in, fill the running window's queue, and it ends with status 0. Messages that are not
// a well-formed hand-over are refused on the way.
TEST(ProgramHandOver, SecondStartFillsTheRunningWindow) {
  const TProgramLock Lock;
  TTempFolder Temp;
  for (const wchar_t* Name : {L"first.hcn", L"a.hcn", L"b.hcn"})
    WriteBytes(Temp.WFile(Name), MakeInput(700, "header"));
  const auto First = Start(L"\"" + Temp.WFile(L"first.hcn") + L"\"");
  ASSERT_TRUE(First);
  const HWND Form = WaitForHandOverForm(*First);
  ASSERT_NE(Form, nullptr);
  const HWND HeaderView = GetDlgItem(Form, TForm1::IdHeader);
  for (int Round = 0; Round < 1200 && TextOf(HeaderView).empty(); ++Round)
    ASSERT_FALSE(WaitForExit(*First, 50));
  EXPECT_EQ(TextOf(GetDlgItem(Form, TForm1::IdFileName)), Temp.WFile(L"first.hcn"));

  const std::string Good = HandOverPayload({Temp.File("a.hcn")});
  const std::string Relative = HandOverPayload({"a.hcn"});
  const struct {
    ULONG_PTR Tag;
    std::string Data;
  } Refused[] = {{HandOverTag + 1, Good},
                 {HandOverTag, Good.substr(0, Good.size() - 1)},
                 {HandOverTag, Relative}};
  for (const auto& Message : Refused) {
    COPYDATASTRUCT Data{Message.Tag, static_cast<DWORD>(Message.Data.size()),
                        const_cast<char*>(Message.Data.data())};
    EXPECT_EQ(SendMessageW(Form, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Data)), FALSE);
  }

  // Later than a group of files started together: the first file stays out of the new batch.
  Sleep(static_cast<DWORD>(THandOverGroups::GroupMs) + 500);
  const auto Second = Start(L"a.hcn b.hcn", Temp.Path().c_str());
  ASSERT_TRUE(Second);
  EXPECT_EQ(ExitCode(*Second), 0u);
  EXPECT_EQ(QueueOnceItHolds(Form, *First, 2), (std::vector<std::string>{"a.hcn", "b.hcn"}));
  PostMessageW(Form, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(*First), 0u);
}

// As Explorer opens several selected files: one program per file, all started at once. One of
// them shows the window; the others hand their file to it and end; the files form one queue.
TEST(ProgramHandOver, SingleFileStartsAtOnceFormOneQueue) {
  const TProgramLock Lock;
  TTempFolder Temp;
  std::vector<std::string> Files, Names;
  std::vector<std::unique_ptr<TRun>> Runs;
  for (int I = 0; I < 5; ++I) {
    const std::wstring Name = L"day" + std::to_wstring(I) + L".hcn";
    WriteBytes(Temp.WFile(Name), MakeInput(700, "header"));
    Files.push_back(Temp.File(NarrowUtf16(Name)));
    Names.push_back(NarrowUtf16(Name));
  }
  for (const std::string& File : Files) {
    Runs.push_back(Start(L"\"" + WidenUtf8(File) + L"\""));
    ASSERT_TRUE(Runs.back());
  }
  // The one that shows the window is the one that does not end.
  HWND Form = nullptr;
  const TRun* Shown = nullptr;
  for (int Round = 0; Round < 1200 && !Form; ++Round) {
    for (const auto& Run : Runs)
      if (WaitForSingleObject(Run->Process, 0) == WAIT_TIMEOUT) {
        TFindWindow Find{Run->Id};
        EnumWindows(FindFormOf, reinterpret_cast<LPARAM>(&Find));
        if (Find.Found && Find.Found == HandOverWindow(THandOver().Mark())) {
          Form = Find.Found;
          Shown = Run.get();
        }
      }
    if (!Form)
      Sleep(50);
  }
  ASSERT_NE(Form, nullptr);
  for (const auto& Run : Runs) {
    if (Run.get() != Shown) {
      EXPECT_EQ(ExitCode(*Run), 0u);
    }
  }
  EXPECT_EQ(QueueOnceItHolds(Form, *Shown, Files.size()), Names);
  PostMessageW(Form, WM_CLOSE, 0, 0);
  EXPECT_EQ(ExitCode(*Shown), 0u);
}

// The text of another process's status bar: the buffer SB_GETTEXTW fills is placed in that
// process's memory, as ListRows places its structures.
std::string RemoteStatusText(HWND StatusBar) {
  DWORD Id = 0;
  if (!StatusBar || !GetWindowThreadProcessId(StatusBar, &Id))
    return {};
  const HANDLE Process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, Id);
  if (!Process)
    return {};
  std::string Text;
  // Room for any text the line shows; its length is not asked for first, since the text may
  // change in between.
  constexpr std::size_t Room = 4096;
  if (void* Remote =
          VirtualAllocEx(Process, nullptr, Room * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE)) {
    SendMessageW(StatusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(Remote));
    std::wstring Wide(Room, L'\0');
    ReadProcessMemory(Process, Remote, Wide.data(), Room * sizeof(wchar_t), nullptr);
    Wide.resize(std::min(Wide.find(L'\0'), Room - 1));
    Text = NarrowUtf16(Wide);
    VirtualFreeEx(Process, Remote, 0, MEM_RELEASE);
  }
  CloseHandle(Process);
  return Text;
}

// "tovrast late.hcn" while the running window converts a batch: the file joins the batch, and
// the status line says so, as it says so for a file dropped then, while the conversion goes on.
TEST(ProgramHandOver, FileHandedOverDuringABatchJoinsItAndSaysSo) {
  const TProgramLock Lock;
  TTempFolder Temp;
  {
    // Long enough to be still converting when the hand-over comes: a header, then a hole of
    // 6 GiB that costs no disk. The window is ended from outside before it is done.
    HANDLE File = CreateFileW(Temp.WFile(L"big.hcn").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    const std::vector<char> Header = MakeInput(512, "header of the big input");
    DWORD Done = 0;
    EXPECT_TRUE(WriteFile(File, Header.data(), 512, &Done, nullptr));
    LARGE_INTEGER End{};
    End.QuadPart = std::int64_t{6} << 30;
    EXPECT_TRUE(SetFilePointerEx(File, End, nullptr, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(File));
    CloseHandle(File);
  }
  for (const wchar_t* Name : {L"next.hcn", L"late.hcn"})
    WriteBytes(Temp.WFile(Name), MakeInput(700, "header"));
  const auto First =
      Start(L"\"" + Temp.WFile(L"big.hcn") + L"\" \"" + Temp.WFile(L"next.hcn") + L"\"");
  ASSERT_TRUE(First);
  const HWND Form = WaitForHandOverForm(*First);
  ASSERT_NE(Form, nullptr);
  ASSERT_EQ(QueueOnceItHolds(Form, *First, 2), (std::vector<std::string>{"big.hcn", "next.hcn"}));
  // Past the group the two files came in, so that the late one comes alone.
  Sleep(static_cast<DWORD>(THandOverGroups::GroupMs) + 500);
  PostMessageW(GetDlgItem(Form, TForm1::IdConvert), BM_CLICK, 0, 0);
  const HWND StatusBar = GetDlgItem(Form, TForm1::IdStatusBar);
  bool Converting = false;
  for (int Round = 0; Round < 1200 && !Converting; ++Round) {
    ASSERT_FALSE(WaitForExit(*First, 10));
    Converting = RemoteStatusText(StatusBar).find(" bytes, ") != std::string::npos;
  }
  ASSERT_TRUE(Converting) << RemoteStatusText(StatusBar);

  const auto Late = Start(L"late.hcn", Temp.Path().c_str());
  ASSERT_TRUE(Late);
  EXPECT_EQ(ExitCode(*Late), 0u);
  const std::string Added = AddedToBatchText(1, TFormatSettings{});
  std::vector<std::string> Seen;
  bool Said = false;
  // For ten seconds at most: the big file is still being converted meanwhile.
  const ULONGLONG Deadline = GetTickCount64() + 10000;
  while (!Said && GetTickCount64() < Deadline) {
    ASSERT_FALSE(WaitForExit(*First, 10));
    const std::string Text = RemoteStatusText(StatusBar);
    if (Seen.empty() || Seen.back() != Text)
      Seen.push_back(Text);
    Said = Text.find(Added) != std::string::npos;
  }
  std::string SeenText;
  for (const std::string& Text : Seen)
    SeenText += "\n  " + Text;
  EXPECT_TRUE(Said) << "the status line showed:" << SeenText;
  EXPECT_EQ(ListNames(GetDlgItem(Form, TForm1::IdQueue)),
            (std::vector<std::string>{"big.hcn", "next.hcn", "late.hcn"}));
  // Still converting the first file, which the hand-over did not disturb.
  EXPECT_TRUE(WaitForSingleObject(First->Process, 0) == WAIT_TIMEOUT);
  TerminateProcess(First->Process, 1);
  EXPECT_TRUE(WaitForExit(*First, 30000));
}

} // namespace
