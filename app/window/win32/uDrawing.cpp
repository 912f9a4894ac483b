// The Win32 window's drawing: the DPI functions of newer systems looked up at run time, fonts
// at the window's DPI, text measured and fitted in a control's font, and the batch list's marks
// drawn from their shapes.

#include "uDrawing.h"

#include <algorithm>
#include <vector>

#include "uTovrastWindows.h"

TDpiFunctions::TDpiFunctions() {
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

void TForm1::FreeFonts() {
  for (HFONT* Font : {&FormFont_, &HeaderFont_, &StatusFont_}) {
    if (*Font)
      DeleteObject(*Font);
    *Font = nullptr;
  }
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
