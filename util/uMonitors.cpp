#include "uMonitors.h"

#include <cstdint>

void FitFormToScreen(TBounds& Form, const TScreenInfo& Screen) {
  // One monitor: keep clear of the taskbar. Several: any part of the combined desktop will do,
  // as the monitors' own work areas may not line up.
  const TBounds& R = Screen.MonitorCount == 1 ? Screen.PrimaryWorkArea : Screen.DesktopRect;
  // The bounds may come straight from the settings file, so an edge plus a size can pass the
  // int range; the sums are worked in 64 bits. Whatever is assigned back lies between an edge
  // of R and a value the window already had, so it fits in an int again.
  using I64 = std::int64_t;
  const I64 AreaWidth = R.Width;
  const I64 AreaHeight = R.Height;
  // The size is cut first and the top-left corner pulled in last, so that a window too large
  // for the area keeps its title bar and system menu reachable.
  if (AreaHeight < Form.Height)
    Form.Height = static_cast<int>(AreaHeight);
  if (AreaWidth < Form.Width)
    Form.Width = static_cast<int>(AreaWidth);
  if (R.Bottom() < I64{Form.Top} + Form.Height)
    Form.Top = static_cast<int>(R.Bottom() - Form.Height);
  if (Form.Top < R.Top)
    Form.Top = R.Top;
  if (R.Right() < I64{Form.Left} + Form.Width)
    Form.Left = static_cast<int>(R.Right() - Form.Width);
  if (Form.Left < R.Left)
    Form.Left = R.Left;
}
