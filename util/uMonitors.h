#pragma once
// Keeping a window inside the usable screen area.

// A rectangle in screen pixels; Right and Bottom are exclusive, so the width is Right - Left.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// A window's outer bounds and whether it is minimized.
struct TFormPlacement {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Minimized = false;
};

// What the screens offer: how many monitors, the primary one's work area, and the bounding
// rectangle of all of them.
struct TScreenInfo {
  int MonitorCount = 1;
  TRect PrimaryWorkArea;
  TRect DesktopRect;
};

// Restores a minimized window, then cuts its size to the usable area and pulls its bottom and
// right edges in, then its top and left ones, so that the top-left corner wins.
void FitFormToScreen(TFormPlacement& Form, const TScreenInfo& Screen);
