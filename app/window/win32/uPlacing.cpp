// The Win32 window's showing and closing: shown as the start asks, the show and close plans of
// the window logic applied, the bounds to store, and the screens it is fitted to.

#include "uTovrastWindows.h"

#include <vector>

#include "uViewParts.h"

namespace {

TBounds ToBounds(const RECT& R) {
  return {R.left, R.top, R.right - R.left, R.bottom - R.top};
}

// The show commands that start a window minimized.
bool IsMinimizeCommand(int Command) {
  return Command == SW_MINIMIZE || Command == SW_SHOWMINIMIZED || Command == SW_SHOWMINNOACTIVE ||
         Command == SW_FORCEMINIMIZE;
}

BOOL CALLBACK CollectMonitor(HMONITOR Monitor, HDC, LPRECT, LPARAM Data) {
  MONITORINFO Info{};
  Info.cbSize = sizeof(Info);
  if (GetMonitorInfoW(Monitor, &Info))
    reinterpret_cast<std::vector<MONITORINFO>*>(Data)->push_back(Info);
  return TRUE;
}

} // namespace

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
