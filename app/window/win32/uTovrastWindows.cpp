#include "uTovrastWindows.h"

#include "uFolderDialog.h"
#include "uRinexDialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "uDrawing.h"
#include "uHandOver.h"
#include "uViewParts.h"
#include "uWidePath.h"

TForm1* Form1 = nullptr;

namespace {

constexpr const wchar_t* ClassName = L"TForm1";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// Ends a group of files GatherFiles collects.
constexpr UINT_PTR GatherTimer = 1;

RECT OuterRectFor(int ClientWidth, int ClientHeight, UINT ForDpi) {
  RECT R{0, 0, ClientWidth, ClientHeight};
  if (Dpi().AdjustWindowRectExForDpi)
    Dpi().AdjustWindowRectExForDpi(&R, FormStyle, FALSE, FormExStyle, ForDpi);
  else
    AdjustWindowRectEx(&R, FormStyle, FALSE, FormExStyle);
  return R;
}

std::wstring WindowText(HWND Window) {
  const int Length = GetWindowTextLengthW(Window);
  std::wstring Text(static_cast<std::size_t>(std::max(0, Length)) + 1, L'\0');
  const int Got = GetWindowTextW(Window, Text.data(), static_cast<int>(Text.size()));
  Text.resize(static_cast<std::size_t>(std::max(0, Got)));
  return Text;
}

// The header view passes Tab on to the window, as the other controls do: the Tab key cycles
// the controls and never inserts a tab into the read-only view.
LRESULT CALLBACK HeaderSubclass(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT_PTR,
                                DWORD_PTR) {
  if (Message == WM_GETDLGCODE) {
    LRESULT Code = DefSubclassProc(Window, Message, W, L);
    const auto* Msg = reinterpret_cast<const MSG*>(L);
    if (Msg && Msg->message == WM_KEYDOWN && (Msg->wParam == VK_TAB || Msg->wParam == VK_RETURN))
      Code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    return Code;
  }
  return DefSubclassProc(Window, Message, W, L);
}

// The controls the Return key may press.
TControl ControlOf(const TForm1& Form, HWND Control) {
  return Control == Form.btOpen      ? TControl::Open
         : Control == Form.btConvert ? TControl::Convert
                                     : TControl::Header;
}

} // namespace

std::wstring WidenUtf8(const std::string& S) {
  // As the file layer takes names, so that a name read back from a control names the same file.
  std::wstring W;
  if (uwide::Utf8ToWide(S, W))
    return W;
  // Text that is not UTF-8 shows with replacement characters.
  const int Count =
      MultiByteToWideChar(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), nullptr, 0);
  W.assign(static_cast<std::size_t>(std::max(0, Count)), L'\0');
  if (Count > 0)
    MultiByteToWideChar(CP_UTF8, 0, S.data(), static_cast<int>(S.size()), W.data(), Count);
  return W;
}

std::string NarrowUtf16(const std::wstring& S) {
  return uwide::WideToUtf8(S);
}

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

TForm1::TForm1(HINSTANCE Instance) : Instance_(Instance) {
  // The system's open dialog cannot start in a folder past this length.
  Logic.DialogFolderLimit = WindowsDialogFolderLimit;
  static const ATOM Registered = [Instance] {
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.style = CS_HREDRAW | CS_VREDRAW;
    Class.lpfnWndProc = WindowProc;
    Class.hInstance = Instance;
    Class.hIcon = static_cast<HICON>(
        LoadImageW(Instance, L"MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    Class.hIconSm = static_cast<HICON>(LoadImageW(Instance, L"MAINICON", IMAGE_ICON,
                                                  GetSystemMetrics(SM_CXSMICON),
                                                  GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    Class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    Class.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    Class.lpszClassName = ClassName;
    return RegisterClassExW(&Class);
  }();
  if (!Registered)
    throw std::runtime_error("The window class cannot be registered.");

  ChooseFile = [this](const std::string& Folder,
                      const std::string& Name) -> std::vector<std::string> {
    OpenDialog.InitialDir = WidenUtf8(Folder);
    OpenDialog.FileName = WidenUtf8(Name);
    std::vector<std::string> Chosen;
    if (OpenDialog.Execute(Handle))
      for (const std::wstring& File : OpenDialog.FileNames)
        Chosen.push_back(NarrowUtf16(File));
    return Chosen;
  };
  ChooseSaveName = [this](const std::string& Folder, const std::string& Name) {
    std::vector<wchar_t> File(std::size_t{1} << 15, L'\0');
    const std::wstring Proposed = WidenUtf8(Name);
    std::copy_n(Proposed.begin(), std::min(Proposed.size(), File.size() - 1), File.begin());
    std::wstring Filters;
    for (const TFileFilter& F : SaveListFilters)
      Filters += WidenUtf8(F.Name) + L'\0' + WidenUtf8(F.Pattern) + L'\0';
    Filters += L'\0';
    const std::wstring InitialDir = WidenUtf8(Folder);
    OPENFILENAMEW Ofn{};
    Ofn.lStructSize = sizeof(Ofn);
    Ofn.hwndOwner = Handle;
    Ofn.lpstrFilter = Filters.c_str();
    Ofn.nFilterIndex = 1;
    Ofn.lpstrFile = File.data();
    Ofn.nMaxFile = static_cast<DWORD>(File.size());
    Ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    Ofn.lpstrDefExt = L"csv";
    Ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    return GetSaveFileNameW(&Ofn) ? NarrowUtf16(File.data()) : std::string();
  };
  ChooseFolder = [this](const std::string& Start) {
    return BrowseForFolder(Handle, CapturesIntoCaption, Start);
  };
  AskHeader = [this](TRinexHeaderForm& Form) { return AskRinexHeader(Handle, Form); };
  // Explorer shows the folder; selecting the file there would need the shell's COM interfaces.
  ShowFolder = [this](const std::string& Folder, const std::string&) {
    // ShellExecute's result is greater than 32 when it succeeded.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(Handle, L"open", WidenUtf8(Folder).c_str(),
                                                   nullptr, nullptr, SW_SHOWNORMAL)) > 32;
  };
  ShowError = [this](const std::string& Text) {
    MessageBoxW(Handle, WidenUtf8(Text).c_str(), WidenUtf8(FormTitle).c_str(),
                MB_OK | MB_ICONERROR);
  };

  // Made at 96 DPI where the system places it, then scaled to the DPI of the monitor it landed on.
  const RECT Outer = OuterRectFor(DesignClientWidth, DesignClientHeight, 96);
  Handle = CreateWindowExW(FormExStyle, ClassName, WidenUtf8(FormTitle).c_str(), FormStyle,
                           CW_USEDEFAULT, CW_USEDEFAULT, Outer.right - Outer.left,
                           Outer.bottom - Outer.top, nullptr, nullptr, Instance, this);
  if (!Handle)
    throw std::runtime_error("The window cannot be created.");
  try {
    Dpi_ = WindowDpi(Handle);
    CreateControls();
    if (Dpi_ != 96) {
      const RECT Scaled = OuterRectFor(Scale(DesignClientWidth), Scale(DesignClientHeight), Dpi_);
      SetWindowPos(Handle, nullptr, 0, 0, Scaled.right - Scaled.left, Scaled.bottom - Scaled.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    LayOut();
    DragAcceptFiles(Handle, TRUE);
  } catch (...) {
    // No destructor runs for an object whose constructor throws: the window, which points at
    // this object, goes now.
    QuitOnDestroy = false;
    DestroyWindow(Handle);
    FreeFonts();
    if (Marks_)
      ImageList_Destroy(Marks_);
    throw;
  }
}

TForm1::~TForm1() {
  if (Handle)
    DestroyWindow(Handle);
  FreeFonts();
  // The list shares its image list (LVS_SHAREIMAGELISTS), so it is this window's to free.
  if (Marks_)
    ImageList_Destroy(Marks_);
  if (BigIcon_)
    DestroyIcon(BigIcon_);
  if (SmallIcon_)
    DestroyIcon(SmallIcon_);
  if (Form1 == this)
    Form1 = nullptr;
}

void TForm1::CreateControls() {
  // Made in tab order, which is the order the Tab key follows: the box, the header view,
  // Select Input, the status line (never a tab stop), Convert.
  const auto Make = [this](DWORD ExStyle, const wchar_t* Class, const std::string& Text,
                           DWORD Style, int Id) {
    HWND Control = CreateWindowExW(
        ExStyle, Class, WidenUtf8(Text).c_str(), WS_CHILD | WS_VISIBLE | Style, 0, 0, 0, 0, Handle,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance_, nullptr);
    if (!Control)
      throw std::runtime_error("A control of the window cannot be created.");
    return Control;
  };
  // One line, never wrapped: a wrapping static breaks a word as wide as the control itself at
  // some DPIs, cutting the last letter of "Filename" to a line below.
  Label1 = Make(0, L"STATIC", Label1Caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX, IdLabel1);
  eFN = Make(WS_EX_CLIENTEDGE, L"EDIT", "", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, IdFileName);
  Header = Make(WS_EX_CLIENTEDGE, L"EDIT", "",
                ES_LEFT | ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL |
                    WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
                IdHeader);
  SetWindowSubclass(Header, HeaderSubclass, 1, 0);
  Queue = Make(WS_EX_CLIENTEDGE, WC_LISTVIEWW, "",
               LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER |
                   LVS_SHAREIMAGELISTS | WS_TABSTOP,
               IdQueue);
  ShowWindow(Queue, SW_HIDE);
  // The list's own tips show for its first column only, and not at all under some systems: the
  // window's own tooltip (QueueTip) shows every cell's.
  const DWORD ListStyle = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
  SendMessageW(Queue, LVM_SETEXTENDEDLISTVIEWSTYLE, ListStyle, ListStyle);
  for (const auto& [Column, Heading] :
       {std::pair{NameColumn, QueueNameHeading}, std::pair{SizeColumn, QueueSizeHeading},
        std::pair{StateColumn, QueueStateHeading}, std::pair{StreamColumn, QueueStreamHeading}}) {
    std::wstring Text = WidenUtf8(Heading);
    LVCOLUMNW C{};
    C.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM;
    C.fmt =
        QueueColumnRule(static_cast<TQueueColumn>(Column)).AlignRight ? LVCFMT_RIGHT : LVCFMT_LEFT;
    C.pszText = Text.data();
    C.iSubItem = Column;
    SendMessageW(Queue, LVM_INSERTCOLUMNW, static_cast<WPARAM>(Column),
                 reinterpret_cast<LPARAM>(&C));
  }
  SetWindowSubclass(Queue, QueueSubclass, 1, reinterpret_cast<DWORD_PTR>(this));
  SetWindowTextW(Queue, WidenUtf8(QueueName).c_str());
  btOpen = Make(0, L"BUTTON", OpenCaption, BS_PUSHBUTTON | WS_TABSTOP, IdOpen);
  // Placed by LayOut, not by its own parent alignment, so it keeps the laid-out height.
  StatusBar =
      Make(0, STATUSCLASSNAMEW, "", SBARS_SIZEGRIP | CCS_NOPARENTALIGN | CCS_NORESIZE, IdStatusBar);
  SendMessageW(StatusBar, SB_SIMPLE, TRUE, 0);
  btConvert = Make(0, L"BUTTON", ConvertCaption, BS_PUSHBUTTON | WS_TABSTOP, IdConvert);
  Label2 = Make(0, L"STATIC", Label2Caption, SS_LEFT | SS_NOPREFIX, IdLabel2);
  MakeFonts();
  FocusSave_ = eFN;
  // A tooltip of one tool, the whole control Tool, which asks for its text when it is to show
  // (TTN_GETDISPINFOW).
  const auto MakeTip = [this](HWND Tool) {
    const HWND Tip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr, Instance_, nullptr);
    if (Tip) {
      TOOLINFOW Info{};
      Info.cbSize = TTTOOLINFOW_V2_SIZE;
      Info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      Info.hwnd = Handle;
      Info.uId = reinterpret_cast<UINT_PTR>(Tool);
      Info.lpszText = LPSTR_TEXTCALLBACKW;
      SendMessageW(Tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Info));
    }
    return Tip;
  };
  // The status line's: a shortened status text's whole, nothing otherwise.
  StatusTip = MakeTip(StatusBar);
  // The list's: the text of the cell under the mouse.
  QueueTip = MakeTip(Queue);
}

TLayoutMeasures TForm1::Measures() const {
  // The caption label, the status line and the description take what their texts need in the
  // fonts used.
  TLayoutMeasures M;
  M.Dpi = static_cast<int>(Dpi_);
  const SIZE Caption = TextExtent(Label1, FormFont_, WidenUtf8(Label1Caption));
  // The extent is the sum of the letters' advances; smoothed glyphs reach a little past it (the
  // final "e" of "Filename" by three pixels at 120 DPI), so the label keeps a few pixels more.
  M.Label1Width = Caption.cx + ScaleToDpi(3, M.Dpi);
  M.Label1Height = Caption.cy;
  M.StatusHeight = StatusLineHeight(TextHeight(StatusBar, StatusFont_), M.Dpi);
  M.Label2Height = [Label = Label2, Font = FormFont_, Description = WidenUtf8(Description_)](
                       int Width) { return WrappedHeight(Label, Font, Description, Width); };
  // A line of the header view: the text, the sunken edge above and below and the horizontal
  // scroll bar a long line brings, at the window's DPI.
  const int Bar = MulDiv(GetSystemMetrics(SM_CYHSCROLL), M.Dpi, static_cast<int>(ScreenDpi()));
  M.HeaderLineHeight = TextHeight(Header, HeaderFont_) + ScaleToDpi(4, M.Dpi) + Bar;
  M.HeaderLinePitch = TextHeight(Header, HeaderFont_);
  M.HeaderLines = HeaderLines_;
  // A line of the list: its heading, a row (the text or the mark, whichever is taller, and the
  // list's insets) and the sunken edge above and below.
  if (Queue) {
    RECT Heading{};
    if (const HWND Top = reinterpret_cast<HWND>(SendMessageW(Queue, LVM_GETHEADER, 0, 0)))
      GetWindowRect(Top, &Heading);
    const int Row =
        std::max(TextHeight(Queue, FormFont_), ScaleToDpi(16, M.Dpi)) + ScaleToDpi(2, M.Dpi);
    M.QueueLineHeight = (Heading.bottom - Heading.top) + Row + ScaleToDpi(4, M.Dpi);
  }
  M.Queued = Queue && IsWindowVisible(Queue);
  return M;
}

void TForm1::LayOut() {
  if (!Handle || !StatusBar)
    return;
  RECT Client;
  GetClientRect(Handle, &Client);
  const TLayoutMeasures M = Measures();
  const TFormLayout Layout = FormLayout(Client.right, Client.bottom, M);
  const HWND Controls[ControlCount] = {Label1, eFN, btOpen, Header, Label2, btConvert, StatusBar};
  HDWP Moves = BeginDeferWindowPos(static_cast<int>(ControlCount));
  for (std::size_t I = 0; I < ControlCount; ++I) {
    const TBounds& B = Layout[I];
    const UINT Flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (Moves)
      Moves = DeferWindowPos(Moves, Controls[I], nullptr, B.Left, B.Top, B.Width, B.Height, Flags);
    else
      SetWindowPos(Controls[I], nullptr, B.Left, B.Top, B.Width, B.Height, Flags);
  }
  if (Moves)
    EndDeferWindowPos(Moves);
  if (Queue && IsWindowVisible(Queue)) {
    const TQueueLayout Split = QueueLayout(LayoutOf(Layout, TControl::Header), M);
    for (const auto& [Control, B] :
         {std::pair{Header, Split.Header}, std::pair{Queue, Split.Queue}})
      SetWindowPos(Control, nullptr, B.Left, B.Top, B.Width, B.Height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    SizeQueueColumns();
  }
  // A new width or font shortens the status text anew.
  ShowStatusText();
}

LRESULT CALLBACK TForm1::WindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE) {
    const auto* Create = reinterpret_cast<const CREATESTRUCTW*>(L);
    auto* Form = static_cast<TForm1*>(Create->lpCreateParams);
    Form->Handle = Window;
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Form));
  }
  auto* Form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (!Form)
    return DefWindowProcW(Window, Message, W, L);
  // No exception leaves a window procedure: the system's code between here and the message
  // loop knows nothing of them.
  try {
    return Form->HandleMessage(Message, W, L);
  } catch (const std::exception& E) {
    Form->ShowMessage(E.what());
  } catch (...) {
    Form->ShowMessage("Unknown error.");
  }
  return 0;
}

LRESULT TForm1::HandleMessage(UINT Message, WPARAM W, LPARAM L) {
  switch (Message) {
  case WM_SIZE:
    if (W != SIZE_MINIMIZED)
      LayOut();
    return 0;
  case WM_SETTINGCHANGE:
    // The user chose another status-bar font (or other window metrics).
    if (W == SPI_SETNONCLIENTMETRICS) {
      MakeFonts();
      LayOut();
    }
    break;
  case WM_DPICHANGED:
    ApplyDpi(LOWORD(W), reinterpret_cast<const RECT*>(L));
    return 0;
  case WM_COMMAND: {
    const int Id = LOWORD(W);
    const int Code = HIWORD(W);
    if (Id == IdOpen && Code == BN_CLICKED)
      btOpenClick();
    else if (Id == IdConvert && Code == BN_CLICKED)
      btConvertClick();
    else if (Id == IdCopyStatus)
      CopyStatusText();
    else if (Id == IdCheckStream)
      Logic.CheckStream();
    else if (Id >= IdQueueMenu && Id < QueueMenuCommand(TQueueMenuId::Count)) {
      // A key's command (Delete, Ctrl+C) acts on the selected rows and the caret's row, as the
      // menu opened from the keyboard does.
      const int Caret = QueueCaret();
      Logic.QueueMenuChosen(static_cast<TQueueMenuId>(Id - IdQueueMenu), SelectedQueueRows(),
                            Caret >= 0 ? static_cast<std::size_t>(Caret)
                                       : static_cast<std::size_t>(-1));
    } else if (Id == IDCANCEL)
      // Escape, as the dialog keys give it, stops a running batch after its current file.
      Logic.StopBatch();
    else if (Id == IdFileName && Code == EN_CHANGE)
      Logic.BoxEdited();
    else if (Id == IDOK) {
      // Return and Enter press the focused button, as Space does.
      const TControl Focused = ControlOf(*this, GetFocus());
      if (ReturnPresses(Focused)) {
        if (Focused == TControl::Open)
          btOpenClick();
        else
          btConvertClick();
      }
    }
    return 0;
  }
  case WM_CTLCOLORSTATIC:
    // The header view is read-only but is a text to read, on the window colour.
    if (reinterpret_cast<HWND>(L) == Header) {
      HDC Dc = reinterpret_cast<HDC>(W);
      SetTextColor(Dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(Dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    break;
  case WM_DROPFILES:
    DropFiles(reinterpret_cast<HDROP>(W));
    return 0;
  case WM_COPYDATA: {
    // Only a window that takes hand-overs answers, and only well-formed ones; TRUE tells the
    // sender that its files are taken.
    if (HandOverMark_.empty())
      return FALSE;
    const std::optional<std::vector<std::string>> Files =
        HandedOverFiles(*reinterpret_cast<const COPYDATASTRUCT*>(L));
    if (!Files)
      return FALSE;
    GatherFiles(*Files);
    // The sender allowed this window to the front (AllowSetForegroundWindow).
    if (IsIconic(Handle))
      ShowWindow(Handle, SW_RESTORE);
    SetForegroundWindow(Handle);
    return TRUE;
  }
  case WM_TIMER:
    if (W == GatherTimer) {
      KillTimer(Handle, GatherTimer);
      OpenGivenFiles(HandOverGroups_.Due());
      return 0;
    }
    break;
  case WM_NOTIFY: {
    const auto* Notify = reinterpret_cast<const NMHDR*>(L);
    if (StatusTip && Notify->hwndFrom == StatusTip && Notify->code == TTN_GETDISPINFOW) {
      const std::optional<std::string> Tip = StatusTooltip(Whole_, ShownText_);
      TipText_ = Tip ? WidenUtf8(*Tip) : std::wstring();
      auto* Info = reinterpret_cast<NMTTDISPINFOW*>(L);
      Info->lpszText = TipText_.data();
      SendMessageW(StatusTip, TTM_SETMAXTIPWIDTH, 0, StatusTipWidth(static_cast<int>(Dpi_)));
      return 0;
    }
    if (QueueTip && Notify->hwndFrom == QueueTip && Notify->code == TTN_GETDISPINFOW) {
      // The cell's whole text, as the window logic names it for the column; none off the rows.
      const bool OnCell = HoverRow_ >= 0 &&
                          static_cast<std::size_t>(HoverRow_) < QueueRows_.size() &&
                          HoverColumn_ >= 0 && HoverColumn_ < static_cast<int>(QueueColumnCount);
      TipText_ = OnCell ? WidenUtf8(QueueCellTip(QueueRows_[static_cast<std::size_t>(HoverRow_)],
                                                 static_cast<TQueueColumn>(HoverColumn_)))
                        : std::wstring();
      auto* Info = reinterpret_cast<NMTTDISPINFOW*>(L);
      Info->lpszText = TipText_.data();
      // A width makes the tooltip break its lines where the text does.
      SendMessageW(QueueTip, TTM_SETMAXTIPWIDTH, 0, StatusTipWidth(static_cast<int>(Dpi_)));
      return 0;
    }
    if (Queue && Notify->hwndFrom == Queue)
      switch (Notify->code) {
      case LVN_GETDISPINFOW:
        QueueCell(reinterpret_cast<NMLVDISPINFOW*>(L)->item);
        return 0;
      case LVN_ITEMCHANGED: {
        // The header view follows the row the caret moves to, or that a click selects.
        const auto* Change = reinterpret_cast<const NMLISTVIEW*>(L);
        if (Change->iItem >= 0 && (Change->uChanged & LVIF_STATE) &&
            (Change->uNewState & LVIS_FOCUSED) &&
            ((Change->uOldState ^ Change->uNewState) & (LVIS_FOCUSED | LVIS_SELECTED)))
          Logic.QueueRowSelected(static_cast<std::size_t>(Change->iItem));
        return 0;
      }
      case LVN_ODFINDITEMW:
        return FindQueueRow(reinterpret_cast<const NMLVFINDITEMW*>(L));
      default:
        break;
      }
    break;
  }
  case WM_CONTEXTMENU:
    if (reinterpret_cast<HWND>(W) == StatusBar) {
      StatusMenu(L);
      return 0;
    }
    if (reinterpret_cast<HWND>(W) == Queue) {
      QueueMenu(L);
      return 0;
    }
    break;
  case WM_ACTIVATE:
    if (LOWORD(W) == WA_INACTIVE) {
      const HWND Focus = GetFocus();
      if (Focus && IsChild(Handle, Focus))
        FocusSave_ = Focus;
    } else if (FocusSave_ && IsWindow(FocusSave_)) {
      SetFocus(FocusSave_);
      return 0;
    }
    break;
  case WM_SHOWPENDINGERROR: {
    const std::string Text = std::exchange(PendingError_, {});
    if (!Text.empty())
      ShowMessage(Text);
    return 0;
  }
  case WM_CLOSE:
    // During a conversion the window closes when it ends.
    if (Logic.CloseQuery())
      DestroyWindow(Handle);
    return 0;
  case WM_DESTROY:
    if (!HandOverMark_.empty())
      RemovePropW(Handle, HandOverMark_.c_str());
    FormDestroy();
    if (QuitOnDestroy)
      PostQuitMessage(0);
    return 0;
  case WM_NCDESTROY: {
    const HWND Window = std::exchange(Handle, nullptr);
    SetWindowLongPtrW(Window, GWLP_USERDATA, 0);
    Label1 = eFN = btOpen = Header = Label2 = btConvert = StatusBar = StatusTip = QueueTip = Queue =
        nullptr;
    return DefWindowProcW(Window, Message, W, L);
  }
  default:
    break;
  }
  return DefWindowProcW(Handle, Message, W, L);
}

// ---------------------------------------------------------------------------------------------
// The view

void TForm1::SetBoxText(const std::string& Bytes) {
  SetWindowTextW(eFN, WidenUtf8(Bytes).c_str());
}

void TForm1::SetHeaderText(const std::string& Text) {
  SetWindowTextW(Header, WidenUtf8(Text).c_str());
  // Beside the batch list the header view is as tall as its text.
  const int Lines = TextLineCount(Text);
  if (Lines != HeaderLines_) {
    HeaderLines_ = Lines;
    if (Queue && IsWindowVisible(Queue))
      LayOut();
  }
}

std::vector<std::string> TForm1::AskForFiles(const std::string& Folder, const std::string& Name) {
  return ChooseFile ? ChooseFile(Folder, Name) : std::vector<std::string>();
}

std::string TForm1::AskForFolder(const std::string& Start) {
  return ChooseFolder ? ChooseFolder(Start) : std::string();
}

bool TForm1::AskForRinexHeader(TRinexHeaderForm& Form) {
  return AskHeader && AskHeader(Form);
}

std::string TForm1::AskForSaveName(const std::string& Folder, const std::string& Name) {
  return ChooseSaveName ? ChooseSaveName(Folder, Name) : std::string();
}

bool TForm1::OpenFolder(const std::string& Folder, const std::string& File) {
  return ShowFolder && ShowFolder(Folder, File);
}

void TForm1::ProcessEvents() {
  MSG Msg;
  while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
    if (Msg.message == WM_QUIT) {
      // For the message loop, once the conversion has returned.
      PostQuitMessage(static_cast<int>(Msg.wParam));
      break;
    }
    if (Handle && IsDialogMessageW(Handle, &Msg))
      continue;
    TranslateMessage(&Msg);
    DispatchMessageW(&Msg);
  }
}

void TForm1::ShowMessage(const std::string& Text) {
  if (ShowError)
    ShowError(Text);
}

void TForm1::ShowMessageLater(const std::string& Text) {
  PendingError_ = Text;
}

void TForm1::Close() {
  // Closed from the message loop, once the click that started the conversion has been
  // answered: the button that sent it is still inside its own message handler.
  if (Handle)
    PostMessageW(Handle, WM_CLOSE, 0, 0);
}

void TForm1::DropFiles(HDROP Drop) {
  Logic.DropFiles([Drop] {
    std::vector<TDroppedUrl> Dropped;
    const UINT Count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT I = 0; I < Count; ++I) {
      std::wstring Name(DragQueryFileW(Drop, I, nullptr, 0) + 1, L'\0');
      Name.resize(DragQueryFileW(Drop, I, Name.data(), static_cast<UINT>(Name.size())));
      const std::string Path = NarrowUtf16(Name);
      Dropped.push_back({true, {}, Path, Path});
    }
    return Dropped;
  });
  DragFinish(Drop);
}

void TForm1::TakeHandOvers(const std::wstring& Mark) {
  if (!Mark.empty() && SetPropW(Handle, Mark.c_str(), Handle))
    HandOverMark_ = Mark;
}

void TForm1::GatherFiles(const std::vector<std::string>& Paths) {
  // Set again, the timer starts over.
  if (const std::optional<std::int64_t> Wait = HandOverGroups_.Arrive(Paths))
    SetTimer(Handle, GatherTimer, static_cast<UINT>(*Wait), nullptr);
}

std::string TForm1::FileNameText() const {
  return eFN ? NarrowUtf16(WindowText(eFN)) : std::string();
}
