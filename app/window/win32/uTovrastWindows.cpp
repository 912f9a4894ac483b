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

#include "uHandOver.h"
#include "uWidePath.h"

TForm1* Form1 = nullptr;

namespace {

constexpr const wchar_t* ClassName = L"TForm1";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = WS_EX_CONTROLPARENT;

// Posted to show an error FormShow caught, once the window is visible.
constexpr UINT WM_SHOWPENDINGERROR = WM_APP + 1;
// Ends a group of files GatherFiles collects.
constexpr UINT_PTR GatherTimer = 1;

// The DPI functions of Windows 10 1607 and later, looked up at run time so that the program
// still starts on the older systems its manifest names.
struct TDpiFunctions {
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  using TAdjustWindowRectExForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  using TSystemParametersInfoForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  TGetDpiForWindow GetDpiForWindow = nullptr;
  TAdjustWindowRectExForDpi AdjustWindowRectExForDpi = nullptr;
  TSystemParametersInfoForDpi SystemParametersInfoForDpi = nullptr;

  TDpiFunctions() {
    HMODULE User32 = GetModuleHandleW(L"user32.dll");
    if (!User32)
      return;
    // The casts go through a plain function pointer type, which GCC accepts between unrelated
    // function types without a warning.
    GetDpiForWindow = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void (*)()>(GetProcAddress(User32, "GetDpiForWindow")));
    AdjustWindowRectExForDpi = reinterpret_cast<TAdjustWindowRectExForDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(User32, "AdjustWindowRectExForDpi")));
    SystemParametersInfoForDpi = reinterpret_cast<TSystemParametersInfoForDpi>(
        reinterpret_cast<void (*)()>(GetProcAddress(User32, "SystemParametersInfoForDpi")));
  }
};

const TDpiFunctions& Dpi() {
  static const TDpiFunctions Functions;
  return Functions;
}

// The screen's DPI, for systems without per-window DPI.
UINT ScreenDpi() {
  HDC Dc = GetDC(nullptr);
  const int D = Dc ? GetDeviceCaps(Dc, LOGPIXELSY) : 96;
  if (Dc)
    ReleaseDC(nullptr, Dc);
  return D > 0 ? static_cast<UINT>(D) : 96;
}

UINT WindowDpi(HWND Window) {
  if (Dpi().GetDpiForWindow) {
    const UINT D = Dpi().GetDpiForWindow(Window);
    if (D != 0)
      return D;
  }
  return ScreenDpi();
}

RECT OuterRectFor(int ClientWidth, int ClientHeight, UINT ForDpi) {
  RECT R{0, 0, ClientWidth, ClientHeight};
  if (Dpi().AdjustWindowRectExForDpi)
    Dpi().AdjustWindowRectExForDpi(&R, FormStyle, FALSE, FormExStyle, ForDpi);
  else
    AdjustWindowRectEx(&R, FormStyle, FALSE, FormExStyle);
  return R;
}

HFONT MakeFont(int CharHeight, const wchar_t* Face, BYTE Pitch) {
  return CreateFontW(-CharHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, Pitch, Face);
}

// The system's status-bar font at ForDpi.
HFONT MakeStatusFont(UINT ForDpi) {
  NONCLIENTMETRICSW Metrics{};
  Metrics.cbSize = sizeof(Metrics);
  if (Dpi().SystemParametersInfoForDpi &&
      Dpi().SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0,
                                       ForDpi))
    return CreateFontIndirectW(&Metrics.lfStatusFont);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0))
    return nullptr;
  // The metrics are those of the system DPI.
  Metrics.lfStatusFont.lfHeight = MulDiv(Metrics.lfStatusFont.lfHeight, static_cast<int>(ForDpi),
                                         static_cast<int>(ScreenDpi()));
  return CreateFontIndirectW(&Metrics.lfStatusFont);
}

SIZE TextExtent(HWND Window, HFONT Font, const std::wstring& Text) {
  SIZE Size{0, 0};
  HDC Dc = GetDC(Window);
  if (!Dc)
    return Size;
  HGDIOBJ Old = SelectObject(Dc, Font);
  GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
  SelectObject(Dc, Old);
  ReleaseDC(Window, Dc);
  return Size;
}

int TextHeight(HWND Window, HFONT Font) {
  TEXTMETRICW Metrics{};
  HDC Dc = GetDC(Window);
  if (!Dc)
    return 0;
  HGDIOBJ Old = SelectObject(Dc, Font);
  GetTextMetricsW(Dc, &Metrics);
  SelectObject(Dc, Old);
  ReleaseDC(Window, Dc);
  return Metrics.tmHeight;
}

// How tall Text is when wrapped into Width, as a static control wraps it.
int WrappedHeight(HWND Window, HFONT Font, const std::wstring& Text, int Width) {
  HDC Dc = GetDC(Window);
  if (!Dc)
    return 0;
  HGDIOBJ Old = SelectObject(Dc, Font);
  RECT R{0, 0, std::max(1, Width), 0};
  DrawTextW(Dc, Text.c_str(), static_cast<int>(Text.size()), &R,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(Dc, Old);
  ReleaseDC(Window, Dc);
  return R.bottom - R.top;
}

// Text shortened by Fit to Room pixels in a control's font.
using TFit = std::string (*)(const std::string& Text, const TTextWidth& Width, int Room);
std::string FitInFont(HWND Control, HFONT Font, const std::string& Text, int Room, TFit Fit) {
  HDC Dc = GetDC(Control);
  if (!Dc)
    return Text;
  HGDIOBJ Old = SelectObject(Dc, Font);
  std::string Shown = Fit(
      Text,
      [Dc](const std::string& Part) {
        const std::wstring Wide = WidenUtf8(Part);
        SIZE Size{0, 0};
        GetTextExtentPoint32W(Dc, Wide.c_str(), static_cast<int>(Wide.size()), &Size);
        return static_cast<int>(Size.cx);
      },
      Room);
  SelectObject(Dc, Old);
  ReleaseDC(Control, Dc);
  return Shown;
}

// The columns of the batch list.
enum : int { NameColumn, SizeColumn, StateColumn, StreamColumn };

// A mark of the batch list, Side pixels square, drawn from its shape on Mask, the colour the
// image list leaves transparent.
HBITMAP DrawMark(const TMarkShape& Shape, int Side, COLORREF Mask) {
  HDC Screen = GetDC(nullptr);
  HDC Dc = CreateCompatibleDC(Screen);
  HBITMAP Bitmap = CreateCompatibleBitmap(Screen, Side, Side);
  ReleaseDC(nullptr, Screen);
  if (!Dc || !Bitmap) {
    if (Dc)
      DeleteDC(Dc);
    return Bitmap;
  }
  HGDIOBJ OldBitmap = SelectObject(Dc, Bitmap);
  const RECT All{0, 0, Side, Side};
  HBRUSH Background = CreateSolidBrush(Mask);
  FillRect(Dc, &All, Background);
  DeleteObject(Background);
  const COLORREF Colour = RGB((Shape.Rgb >> 16) & 0xFF, (Shape.Rgb >> 8) & 0xFF, Shape.Rgb & 0xFF);
  const LOGBRUSH Ink{BS_SOLID, Colour, 0};
  HPEN Pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                          static_cast<DWORD>(std::max(1, MulDiv(MarkPen, Side, MarkGrid))), &Ink, 0,
                          nullptr);
  HBRUSH Fill = CreateSolidBrush(Colour);
  HGDIOBJ OldPen = SelectObject(Dc, Pen);
  HGDIOBJ OldBrush = SelectObject(Dc, Fill);
  for (const auto& Stroke : Shape.Strokes) {
    std::vector<POINT> Points;
    Points.reserve(Stroke.size());
    for (const auto& [X, Y] : Stroke)
      Points.push_back({MulDiv(X, Side, MarkGrid), MulDiv(Y, Side, MarkGrid)});
    if (Shape.Filled)
      Polygon(Dc, Points.data(), static_cast<int>(Points.size()));
    else
      Polyline(Dc, Points.data(), static_cast<int>(Points.size()));
  }
  SelectObject(Dc, OldBrush);
  SelectObject(Dc, OldPen);
  DeleteObject(Fill);
  DeleteObject(Pen);
  SelectObject(Dc, OldBitmap);
  DeleteDC(Dc);
  return Bitmap;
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
// The batch list copies its rows with Ctrl+C, as lists that hold text do, and removes them with
// Delete.
// The mouse's moves tell the window which cell its tooltip is for.
LRESULT CALLBACK QueueSubclass(HWND Window, UINT Message, WPARAM W, LPARAM L, UINT_PTR,
                               DWORD_PTR Form) {
  if (Message == WM_MOUSEMOVE && Form)
    reinterpret_cast<TForm1*>(Form)->QueueHovered(
        {static_cast<short>(LOWORD(L)), static_cast<short>(HIWORD(L))});
  if (Message == WM_KEYDOWN && W == 'C' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    SendMessageW(GetParent(Window), WM_COMMAND,
                 MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::Copy), 0), 0);
    return 0;
  }
  // Delete removes the selected rows.
  if (Message == WM_KEYDOWN && W == VK_DELETE) {
    SendMessageW(GetParent(Window), WM_COMMAND,
                 MAKEWPARAM(TForm1::QueueMenuCommand(TQueueMenuId::RemoveRows), 0), 0);
    return 0;
  }
  return DefSubclassProc(Window, Message, W, L);
}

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

TBounds ToBounds(const RECT& R) {
  return {R.left, R.top, R.right - R.left, R.bottom - R.top};
}

// The show commands that start a window minimized.
bool IsMinimizeCommand(int Command) {
  return Command == SW_MINIMIZE || Command == SW_SHOWMINIMIZED || Command == SW_SHOWMINNOACTIVE ||
         Command == SW_FORCEMINIMIZE;
}

// The controls the Return key may press.
TControl ControlOf(const TForm1& Form, HWND Control) {
  return Control == Form.btOpen      ? TControl::Open
         : Control == Form.btConvert ? TControl::Convert
                                     : TControl::Header;
}

BOOL CALLBACK CollectMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  if (GetMonitorInfoW(Monitor, &Info))
    reinterpret_cast<std::vector<MONITORINFO>*>(Data)->push_back(Info);
  return TRUE;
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

std::wstring TOpenDialog::FilterText() {
  std::wstring Text;
  for (const TFileFilter& F : OpenDialogFilters)
    Text += WidenUtf8(F.Name) + L'|' + WidenUtf8(F.Pattern) + L'|';
  Text.pop_back();
  return Text;
}

bool TOpenDialog::Execute(HWND Owner) {
  // Room for any path the system allows, not only MAX_PATH, and for the names of a day's logs
  // chosen together (the dialog fails, as if cancelled, when they do not fit).
  std::vector<wchar_t> File(std::size_t{1} << 20, L'\0');
  std::copy_n(FileName.begin(), std::min(FileName.size(), File.size() - 1), File.begin());
  std::wstring Filters = Filter;
  std::replace(Filters.begin(), Filters.end(), L'|', L'\0');
  Filters.push_back(L'\0');
  Filters.push_back(L'\0');
  OPENFILENAMEW Ofn{};
  Ofn.lStructSize = sizeof(Ofn);
  Ofn.hwndOwner = Owner;
  Ofn.lpstrFilter = Filters.c_str();
  Ofn.nFilterIndex = FilterIndex;
  Ofn.lpstrFile = File.data();
  Ofn.nMaxFile = static_cast<DWORD>(File.size());
  Ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
  Ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
  Ofn.Flags = Options | OFN_EXPLORER;
  if (!GetOpenFileNameW(&Ofn))
    return false;
  FilterIndex = Ofn.nFilterIndex;
  FileNames = ChosenNames(File.data());
  FileName = FileNames.empty() ? std::wstring() : FileNames.front();
  return !FileNames.empty();
}

std::vector<std::wstring> TOpenDialog::ChosenNames(const wchar_t* Buffer) {
  std::vector<std::wstring> Parts;
  for (const wchar_t* P = Buffer; *P != L'\0'; P += Parts.back().size() + 1)
    Parts.emplace_back(P);
  if (Parts.size() <= 1)
    return Parts;
  // A folder, then the names in it.
  std::wstring Folder = Parts.front();
  if (!Folder.empty() && Folder.back() != L'\\')
    Folder += L'\\';
  std::vector<std::wstring> Names;
  for (std::size_t I = 1; I < Parts.size(); ++I)
    Names.push_back(Folder + Parts[I]);
  return Names;
}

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

int TForm1::Scale(int Pixels) const {
  return MulDiv(Pixels, static_cast<int>(Dpi_), 96);
}

void TForm1::MakeFonts() {
  HFONT Form = MakeFont(Scale(FormFontPixels), L"Tahoma", DEFAULT_PITCH | FF_DONTCARE);
  HFONT HeaderView = MakeFont(Scale(HeaderFontPixels), L"Courier New", FIXED_PITCH | FF_MODERN);
  HFONT Status = MakeStatusFont(Dpi_);
  // The icons at this DPI's sizes, for the title bar and the taskbar.
  HICON Big = static_cast<HICON>(
      LoadImageW(Instance_, L"MAINICON", IMAGE_ICON, Scale(32), Scale(32), LR_DEFAULTCOLOR));
  HICON Small = static_cast<HICON>(
      LoadImageW(Instance_, L"MAINICON", IMAGE_ICON, Scale(16), Scale(16), LR_DEFAULTCOLOR));
  if (Handle) {
    SendMessageW(Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Big));
    SendMessageW(Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(Small));
  }
  for (HWND Control : {Label1, eFN, btOpen, Label2, btConvert, Queue})
    if (Control)
      SendMessageW(Control, WM_SETFONT, reinterpret_cast<WPARAM>(Form), TRUE);
  if (Header)
    SendMessageW(Header, WM_SETFONT, reinterpret_cast<WPARAM>(HeaderView), TRUE);
  if (StatusBar)
    SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(Status), TRUE);
  // The old fonts and icons go only once no control uses them any more.
  FreeFonts();
  FormFont_ = Form;
  HeaderFont_ = HeaderView;
  StatusFont_ = Status;
  if (BigIcon_)
    DestroyIcon(BigIcon_);
  if (SmallIcon_)
    DestroyIcon(SmallIcon_);
  BigIcon_ = Big;
  SmallIcon_ = Small;
  MakeMarks();
}

int TForm1::MarkImage(TRowMark Mark) {
  return Mark == TRowMark::None ? I_IMAGENONE : static_cast<int>(Mark) - 1;
}

void TForm1::MakeMarks() {
  if (!Queue)
    return;
  const int Side = ScaleToDpi(16, static_cast<int>(Dpi_));
  const COLORREF Mask = RGB(255, 0, 255);
  HIMAGELIST Marks =
      ImageList_Create(Side, Side, ILC_COLOR24 | ILC_MASK, static_cast<int>(RowMarkCount) - 1, 0);
  if (!Marks)
    return;
  // In the order of MarkImage.
  for (const TRowMark Mark : {TRowMark::Running, TRowMark::Done, TRowMark::Failed,
                              TRowMark::Stopped, TRowMark::Warning}) {
    HBITMAP Bitmap = DrawMark(MarkShape(Mark), Side, Mask);
    ImageList_AddMasked(Marks, Bitmap, Mask);
    if (Bitmap)
      DeleteObject(Bitmap);
  }
  SendMessageW(Queue, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Marks));
  if (Marks_)
    ImageList_Destroy(Marks_);
  Marks_ = Marks;
}

void TForm1::FreeFonts() {
  for (HFONT* Font : {&FormFont_, &HeaderFont_, &StatusFont_}) {
    if (*Font)
      DeleteObject(*Font);
    *Font = nullptr;
  }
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
  // The tooltip asks for its text when it is to show (TTN_GETDISPINFOW): a shortened status
  // text's whole, nothing otherwise.
  StatusTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr, Instance_, nullptr);
  // The list's: one tool, the whole list, whose text is asked for the cell under the mouse.
  QueueTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, Handle, nullptr, Instance_, nullptr);
  if (QueueTip) {
    TOOLINFOW Tool{};
    Tool.cbSize = TTTOOLINFOW_V2_SIZE;
    Tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    Tool.hwnd = Handle;
    Tool.uId = reinterpret_cast<UINT_PTR>(Queue);
    Tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(QueueTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Tool));
  }
  if (StatusTip) {
    TOOLINFOW Tool{};
    Tool.cbSize = TTTOOLINFOW_V2_SIZE;
    Tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    Tool.hwnd = Handle;
    Tool.uId = reinterpret_cast<UINT_PTR>(StatusBar);
    Tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(StatusTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Tool));
  }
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

void TForm1::ApplyDpi(UINT NewDpi, const RECT* Suggested) {
  Dpi_ = NewDpi == 0 ? 96 : NewDpi;
  MakeFonts();
  // Moving the window to its stored bounds keeps those bounds; a move by the user takes the
  // size the system suggests for the new DPI.
  if (Suggested && !Placing_)
    SetWindowPos(Handle, nullptr, Suggested->left, Suggested->top,
                 Suggested->right - Suggested->left, Suggested->bottom - Suggested->top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  LayOut();
  InvalidateRect(Handle, nullptr, TRUE);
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

void TForm1::RepaintStatus() {
  Whole_ = Logic.StatusText();
  ShowStatusText();
}

void TForm1::ShowStatusText() {
  if (!StatusBar)
    return;
  RECT Client;
  GetClientRect(StatusBar, &Client);
  const int Room =
      StatusTextRoom(Client.right, GetSystemMetrics(SM_CXVSCROLL), static_cast<int>(Dpi_)).Width;
  ShownText_ = FitInFont(StatusBar, StatusFont_, Whole_, Room, FitStatusText);
  SendMessageW(StatusBar, SB_SETTEXTW, SB_SIMPLEID,
               reinterpret_cast<LPARAM>(WidenUtf8(ShownText_).c_str()));
}

namespace {

// Where a context menu goes: at the mouse, or from the keyboard (At is -1) at the control.
POINT MenuPoint(HWND Control, LPARAM At) {
  POINT P{static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
  if (At == -1) {
    RECT R;
    GetWindowRect(Control, &R);
    P = {R.left, R.top};
  }
  return P;
}

void AppendItem(HMENU Menu, int Command, const char* Caption, bool Enabled) {
  AppendMenuW(Menu, MF_STRING | (Enabled ? 0 : MF_GRAYED), static_cast<UINT_PTR>(Command),
              WidenUtf8(Caption).c_str());
}

} // namespace

void TForm1::StatusMenu(LPARAM At) {
  HMENU Menu = CreatePopupMenu();
  if (!Menu)
    return;
  AppendItem(Menu, IdCopyStatus, CopyCaption, StatusCopyEnabled(Whole_));
  AppendItem(Menu, IdCheckStream, CheckStreamCaption, true);
  const POINT P = MenuPoint(StatusBar, At);
  TrackPopupMenu(Menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, P.x, P.y, 0, Handle, nullptr);
  DestroyMenu(Menu);
}

void TForm1::QueueMenu(LPARAM At) {
  HMENU Menu = CreatePopupMenu();
  if (!Menu)
    return;
  const int Caret = QueueCaret();
  constexpr auto None = static_cast<std::size_t>(-1);
  std::size_t UnderMouse = None;
  if (At != -1) {
    LVHITTESTINFO Hit{};
    Hit.pt = {static_cast<short>(LOWORD(At)), static_cast<short>(HIWORD(At))};
    ScreenToClient(Queue, &Hit.pt);
    const auto Item = SendMessageW(Queue, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&Hit));
    if (Item >= 0 && (Hit.flags & LVHT_ONITEM))
      UnderMouse = static_cast<std::size_t>(Item);
  }
  const std::vector<std::size_t> Rows = SelectedQueueRows();
  const std::size_t OnRow = TFormController::QueueMenuRow(
      At == -1, UnderMouse, Caret >= 0 ? static_cast<std::size_t>(Caret) : None);
  for (const TMenuItem& Item : Logic.QueueMenu(Rows, OnRow)) {
    if (Item.Separator) {
      AppendMenuW(Menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const int Command = QueueMenuCommand(Item.Id);
    AppendItem(Menu, Command,
               (Item.Shortcut.empty() ? Item.Caption : Item.Caption + "\t" + Item.Shortcut).c_str(),
               Item.Enabled);
    if (Item.RadioGroup != 0 && Item.Checked)
      CheckMenuRadioItem(Menu, Command, Command, Command, MF_BYCOMMAND);
    else if (Item.Checkable)
      CheckMenuItem(Menu, Command, MF_BYCOMMAND | (Item.Checked ? MF_CHECKED : MF_UNCHECKED));
  }
  POINT P = MenuPoint(Queue, At);
  // From the keyboard, below the row with the caret when it shows.
  RECT Row{LVIR_LABEL, 0, 0, 0};
  RECT Client;
  if (At == -1 && Caret >= 0 && GetClientRect(Queue, &Client) &&
      SendMessageW(Queue, LVM_GETITEMRECT, static_cast<WPARAM>(Caret),
                   reinterpret_cast<LPARAM>(&Row)) &&
      Row.bottom > 0 && Row.bottom <= Client.bottom) {
    P = {Row.left, Row.bottom};
    ClientToScreen(Queue, &P);
  }
  // The item chosen acts on the rows the menu was shown for.
  const int Chosen = static_cast<int>(TrackPopupMenu(
      Menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, P.x, P.y, 0, Handle, nullptr));
  DestroyMenu(Menu);
  if (Chosen >= IdQueueMenu && Chosen < QueueMenuCommand(TQueueMenuId::Count))
    Logic.QueueMenuChosen(static_cast<TQueueMenuId>(Chosen - IdQueueMenu), Rows, OnRow);
}

namespace {

void PutTextOnClipboard(HWND Owner, const std::string& Utf8) {
  const std::wstring Text = WidenUtf8(Utf8);
  if (!OpenClipboard(Owner))
    return;
  EmptyClipboard();
  const std::size_t Bytes = (Text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL Memory = GlobalAlloc(GMEM_MOVEABLE, Bytes)) {
    void* To = GlobalLock(Memory);
    if (To) {
      std::memcpy(To, Text.c_str(), Bytes);
      GlobalUnlock(Memory);
    }
    // The clipboard owns the memory once it has taken it.
    if (!To || !SetClipboardData(CF_UNICODETEXT, Memory))
      GlobalFree(Memory);
  }
  CloseClipboard();
}

} // namespace

void TForm1::CopyStatusText() {
  PutTextOnClipboard(Handle, Whole_);
}

void TForm1::PutOnClipboard(const std::string& Text) {
  PutTextOnClipboard(Handle, Text);
}

void TForm1::StatusSet(const std::string& S) {
  if (StatusChanged)
    StatusChanged(S);
}

std::vector<std::string> TForm1::AskForFiles(const std::string& Folder, const std::string& Name) {
  return ChooseFile ? ChooseFile(Folder, Name) : std::vector<std::string>();
}

void TForm1::ShowQueue(const std::string& Folder, const std::vector<TQueueRow>& Rows) {
  QueueFolder_ = Folder;
  QueueRows_ = Rows;
  // New rows, none of them selected; the list asks for their cells as it paints them.
  SendMessageW(Queue, WM_SETREDRAW, FALSE, 0);
  LVITEMW None{};
  None.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(Queue, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&None));
  SendMessageW(Queue, LVM_SETITEMCOUNT, Rows.size(), 0);
  SendMessageW(Queue, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Queue, nullptr, TRUE);
  ShowWindow(Queue, Rows.empty() ? SW_HIDE : SW_SHOW);
  LayOut();
}

void TForm1::ShowQueueRow(std::size_t Index) {
  // Scrolled only when the row is out of view, so that a user reading other rows is not moved
  // about at every file.
  SendMessageW(Queue, LVM_ENSUREVISIBLE, static_cast<WPARAM>(Index), FALSE);
}

void TForm1::SetQueueRow(std::size_t Index, const TQueueRow& Row) {
  if (Index >= QueueRows_.size())
    return;
  QueueRows_[Index] = Row;
  SendMessageW(Queue, LVM_REDRAWITEMS, Index, static_cast<LPARAM>(Index));
}

void TForm1::SizeQueueColumns() {
  RECT Client;
  GetClientRect(Queue, &Client);
  const int ForDpi = static_cast<int>(Dpi_);
  const TQueueColumns Widths = QueueColumns(Client.right, ForDpi);
  for (const auto& [Column, Width] :
       {std::pair{NameColumn, Widths.Name}, std::pair{SizeColumn, Widths.Size},
        std::pair{StateColumn, Widths.State}, std::pair{StreamColumn, Widths.Stream}})
    SendMessageW(Queue, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(Column), MAKELPARAM(Width, 0));
  // The heading's own insets, as the list's header draws them.
  std::wstring Heading =
      WidenUtf8(FitInFont(Queue, FormFont_, QueueNameHeadingFor(QueueFolder_),
                          Widths.Name - ScaleToDpi(12, ForDpi), FitFolderHeading));
  LVCOLUMNW C{};
  C.mask = LVCF_TEXT;
  C.pszText = Heading.data();
  SendMessageW(Queue, LVM_SETCOLUMNW, NameColumn, reinterpret_cast<LPARAM>(&C));
}

void TForm1::QueueHovered(POINT At) {
  LVHITTESTINFO Hit{};
  Hit.pt = At;
  const int Row =
      static_cast<int>(SendMessageW(Queue, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&Hit)));
  const int Column = Row >= 0 ? Hit.iSubItem : -1;
  if (Row == HoverRow_ && Column == HoverColumn_)
    return;
  HoverRow_ = Row;
  HoverColumn_ = Column;
  // The tip shown is another cell's: it goes, and the next one asks for this cell's text.
  if (QueueTip)
    SendMessageW(QueueTip, TTM_POP, 0, 0);
}

void TForm1::QueueCell(LVITEMW& Item) const {
  if (Item.iItem < 0 || static_cast<std::size_t>(Item.iItem) >= QueueRows_.size())
    return;
  const TQueueRow& Row = QueueRows_[static_cast<std::size_t>(Item.iItem)];
  if (Item.mask & LVIF_IMAGE)
    Item.iImage = Item.iSubItem == NameColumn ? MarkImage(Row.Mark) : I_IMAGENONE;
  if (!(Item.mask & LVIF_TEXT) || !Item.pszText || Item.cchTextMax <= 0)
    return;
  if (Item.iSubItem < 0 || Item.iSubItem >= static_cast<int>(QueueColumnCount))
    return;
  const auto Column = static_cast<TQueueColumn>(Item.iSubItem);
  std::string Text = QueueCellText(Row, Column);
  // The list ends a text too long with its own ellipsis; one shortened elsewhere is shortened
  // here, in the room the column leaves after its insets (and the name's mark).
  const TElideSide Side = QueueColumnRule(Column).Elide;
  if (Side != TElideSide::End) {
    const int ForDpi = static_cast<int>(Dpi_);
    const int Room = static_cast<int>(SendMessageW(Queue, LVM_GETCOLUMNWIDTH, Item.iSubItem, 0)) -
                     ScaleToDpi(Column == TQueueColumn::Name ? 16 + 12 : 12, ForDpi);
    Text = FitInFont(Queue, FormFont_, Text, Room,
                     Side == TElideSide::Middle ? ElideMiddle : ElideStart);
  }
  lstrcpynW(Item.pszText, WidenUtf8(Text).c_str(), Item.cchTextMax);
}

LRESULT TForm1::FindQueueRow(const NMLVFINDITEMW* Find) const {
  // Typing a name's first letters moves to the next row whose name starts with them, as in a
  // list of files.
  if (!(Find->lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) || !Find->lvfi.psz)
    return -1;
  const std::wstring Typed = Find->lvfi.psz;
  const std::size_t Count = QueueRows_.size();
  const std::size_t Start = Find->iStart >= 0 ? static_cast<std::size_t>(Find->iStart) : 0;
  for (std::size_t K = 0; K < Count; ++K) {
    const std::size_t I = (Start + K) % Count;
    const std::wstring Name = WidenUtf8(QueueRows_[I].Name).substr(0, Typed.size());
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, Name.c_str(),
                       static_cast<int>(Name.size()), Typed.c_str(),
                       static_cast<int>(Typed.size())) == CSTR_EQUAL)
      return static_cast<LRESULT>(I);
  }
  return -1;
}

int TForm1::QueueCaret() const {
  return Queue ? static_cast<int>(
                     SendMessageW(Queue, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED))
               : -1;
}

std::vector<std::size_t> TForm1::SelectedQueueRows() const {
  std::vector<std::size_t> Selected;
  if (!Queue)
    return Selected;
  for (LRESULT I = -1;
       (I = SendMessageW(Queue, LVM_GETNEXTITEM, static_cast<WPARAM>(I), LVNI_SELECTED)) >= 0;)
    Selected.push_back(static_cast<std::size_t>(I));
  return Selected;
}

std::string TForm1::QueueCopyText() const {
  return Logic.QueueCopyText(SelectedQueueRows(), "\r\n");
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

// ---------------------------------------------------------------------------------------------
// Show and close

void TForm1::Show(int Command) {
  ShowCommand_ = Command;
  if (!Shown_) {
    Shown_ = true;
    FormShow();
  }
  // A minimized start is shown normal, as the screen fitting restores a minimized window.
  if (IsMinimizeCommand(Command))
    Command = SW_SHOWNORMAL;
  ShowWindow(Handle, Command);
  UpdateWindow(Handle);
  if (!PendingError_.empty())
    PostMessageW(Handle, WM_SHOWPENDINGERROR, 0, 0);
}

TBounds TForm1::OuterBounds() const {
  RECT R{};
  GetWindowRect(Handle, &R);
  return {R.left, R.top, R.right - R.left, R.bottom - R.top};
}

void TForm1::SetOuterBounds(const TBounds& P) {
  Placing_ = true;
  SetWindowPos(Handle, nullptr, P.Left, P.Top, P.Width, P.Height, SWP_NOZORDER | SWP_NOACTIVATE);
  Placing_ = false;
  LayOut();
}

void TForm1::GatherShowFacts(TShowFacts& Facts) {
  Facts.Outer = OuterBounds();
  Facts.Screens = CurrentScreenInfo();
  Facts.Minimized = IsIconic(Handle) || IsMinimizeCommand(ShowCommand_);
}

void TForm1::ApplyShowPlan(const TShowPlan& Plan) {
  if (Plan.Unminimize && IsIconic(Handle))
    ShowWindow(Handle, SW_RESTORE);
  // The frame is known before the window shows, so bounds stored only in part are completed
  // from where the system placed the window and fitted at once.
  if (Plan.Partial || Plan.Move || Plan.Resize)
    SetOuterBounds(Plan.Fitted);
}

void TForm1::SetCaption(const std::string& Text) {
  SetWindowTextW(Handle, WidenUtf8(Text).c_str());
}

void TForm1::SetDescription(const std::string& Text) {
  if (Text == Description_)
    return;
  Description_ = Text;
  if (!Label2)
    return;
  SetWindowTextW(Label2, WidenUtf8(Text).c_str());
  // The description takes the lines its text needs.
  LayOut();
}

TBounds TForm1::StoredBounds() const {
  // Which bounds are stored is the shared rule's. The system gives a window's outer bounds
  // directly, also those a minimized window is restored to, so they go in as bounds without a
  // frame.
  TCloseFacts Facts;
  Facts.Maximized = IsZoomed(Handle) != FALSE;
  Facts.Minimized = IsIconic(Handle) != FALSE;
  Facts.Client = OuterBounds();
  if (Facts.Minimized) {
    // The placement gives the normal bounds in work-area coordinates, which start at the work
    // area of the window's monitor.
    WINDOWPLACEMENT Placement{};
    Placement.length = sizeof(Placement);
    GetWindowPlacement(Handle, &Placement);
    RECT R = Placement.rcNormalPosition;
    MONITORINFO Info{};
    Info.cbSize = sizeof(Info);
    if (GetMonitorInfoW(MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST), &Info))
      OffsetRect(&R, Info.rcWork.left - Info.rcMonitor.left, Info.rcWork.top - Info.rcMonitor.top);
    Facts.NormalClient = {R.left, R.top, R.right - R.left, R.bottom - R.top};
  }
  return ::BoundsToStore(Facts);
}

// ---------------------------------------------------------------------------------------------
// Screens

TScreenInfo TForm1::CurrentScreenInfo() {
  std::vector<MONITORINFO> Monitors;
  EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&Monitors));
  TScreenInfo Info;
  Info.MonitorCount = static_cast<int>(Monitors.size());
  RECT All{0, 0, 0, 0};
  for (const MONITORINFO& M : Monitors) {
    if (M.dwFlags & MONITORINFOF_PRIMARY)
      Info.PrimaryWorkArea = ToBounds(M.rcWork);
    UnionRect(&All, &All, &M.rcMonitor);
  }
  Info.DesktopRect = ToBounds(All);
  return Info;
}

void TForm1::FitToScreen() {
  FitToScreen(CurrentScreenInfo());
}

void TForm1::FitToScreen(const TScreenInfo& Screens) {
  if (IsIconic(Handle))
    ShowWindow(Handle, SW_RESTORE);
  const TBounds Now = OuterBounds();
  TBounds P = Now;
  FitFormToScreen(P, Screens);
  if (P != Now)
    SetOuterBounds(P);
}
