#pragma once
// Keeping a window inside the usable screen area.

#include <cstdint>

// A rectangle in screen pixels: a window's outer or client bounds, a monitor's area. Right and
// Bottom lie just outside it, so Right - Left is the width; worked in 64 bits, as bounds read
// from a settings file can add up past the int range.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  std::int64_t Right() const { return std::int64_t{Left} + Width; }
  std::int64_t Bottom() const { return std::int64_t{Top} + Height; }
  friend bool operator==(const TBounds&, const TBounds&) = default;
};

// What the screens offer: how many monitors, the primary one's work area, and the bounding
// rectangle of all of them.
struct TScreenInfo {
  int MonitorCount = 1;
  TBounds PrimaryWorkArea;
  TBounds DesktopRect;
};

// Cuts a window's outer bounds to the usable area and pulls its bottom and right edges in, then
// its top and left ones, so that the top-left corner wins. A minimized window is restored by
// its caller before it is fitted.
void FitFormToScreen(TBounds& Form, const TScreenInfo& Screen);
