#pragma once
// Where the window goes when it is shown and what is stored when it closes: the stored bounds
// that apply, fitted to the screens; a window manager's frame, known only once it has framed the
// window; the bounds and the file name saved at the end.

#include <optional>
#include <string>

#include "uMonitors.h"
#include "uSettings.h"

// The widths of a window's frame on each side; all 0 while no window manager frames it.
struct TMargins {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool IsNull() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
  friend bool operator==(const TMargins&, const TMargins&) = default;
};

// Bounds grown by a frame.
TBounds WithFrame(const TBounds& Client, const TMargins& Frame);

// The outer bounds a settings file holds for the window: each missing one is nothing.
struct TStoredBounds {
  std::optional<int> Left, Top, Width, Height;
  bool Any() const { return Left || Top || Width || Height; }
  bool All() const { return Left && Top && Width && Height; }
};

// The stored bounds that apply. A width or height below 1 (a damaged file) would leave no
// window to see; it counts as not stored, like a value that is not a number.
TStoredBounds StoredBoundsOf(const TStoredFormSettings& Stored);

// The stored bounds, each missing one taken from Outer (where the window is now), fitted to the
// screens; without any screen they are taken as they are.
TBounds FitStoredBounds(const TStoredBounds& Bounds, const TBounds& Outer,
                        const TScreenInfo& Screens);

// What the window is when it is first shown.
struct TShowFacts {
  TStoredFormSettings Stored; // what the settings file holds
  std::string BoxName;        // the name the file-name box holds now
  TBounds Outer;              // the window's outer bounds now
  TScreenInfo Screens;
  bool Minimized = false;
};

// What FormShow does with them.
struct TShowPlan {
  // The name to put into the box, kept as bytes; nothing when the box keeps what it holds.
  std::optional<std::string> InputName;
  // A minimized window is restored, as the screen fitting does.
  bool Unminimize = false;
  // The bounds the file holds, and these fitted to the screens.
  TStoredBounds Bounds;
  TBounds Fitted;
  // Bounds stored only in part: the missing ones are where the desktop puts the window and its
  // frame, known only once it has done so. The stored outer width and height are set now
  // (fitted as far as they can be yet), so the window is placed at that size; the whole is
  // fitted again by FitStoredBounds once the window is placed.
  bool Partial = false;
  std::optional<int> OuterWidth, OuterHeight;
  // Otherwise the outer position and size to give the window; nothing where it keeps its own.
  std::optional<TBounds> Move;   // only Left and Top count
  std::optional<TBounds> Resize; // only Width and Height count
};

TShowPlan PlanFormShow(const TShowFacts& Facts);

// What the window is when its bounds are to be stored.
struct TCloseFacts {
  std::optional<TBounds> ClosedBounds; // taken as the window closed, while it was framed
  bool Maximized = false;
  bool Minimized = false;
  TBounds Client;       // the client bounds now
  TBounds NormalClient; // the client bounds it is restored to from minimized or maximized
  TMargins Frame;       // the last frame known
  // The outer bounds FormShow gave the window, and the client bounds they came to.
  std::optional<TBounds> Restored, RestoredClient;
};

// The outer bounds to store. While the window still has the client bounds that the restored
// bounds came to, the very bounds are stored again, so that starting and closing the program
// never moves or resizes it; a minimized window stores the bounds it is restored to.
TBounds BoundsToStore(const TCloseFacts& Facts);

// The settings FormDestroy saves.
TFormSettings SettingsToSave(const TBounds& Outer, const std::string& BoxName);
// Whether the file holds exactly these values already.
bool AlreadyStored(const TStoredFormSettings& Stored, const TFormSettings& Values);
// Saves Values unless the file holds them already: saving writes the file safely, which costs
// several disk flushes, and a start and close that changed nothing should not pay for them.
// True when it saved; throws EIniFileError as WriteFormSettings does.
bool SaveFormSettings(const std::string& IniFileName, const TFormSettings& Values);

// A window whose frame a window manager draws, as the placement below works on it. Its client
// bounds are what it sets; its position is that of its frame.
class IFramedWindow {
public:
  virtual ~IFramedWindow() = default;
  // The frame now; all 0 while none is known (not yet framed, or hidden).
  virtual TMargins CurrentFrame() const = 0;
  virtual TBounds ClientBounds() const = 0;
  virtual void ResizeClient(int Width, int Height) = 0;
  virtual void MoveFrameTo(int Left, int Top) = 0;
  // Shown, not maximized, full-screen or minimized: a state whose bounds are the user's own.
  virtual bool InNormalState() const = 0;
  // Placed by the desktop and mapped.
  virtual bool Exposed() const = 0;
  virtual TScreenInfo Screens() const = 0;
};

// The show plan applied to such a window, and the bounds stored for it when it closes. The
// frame's size is not known before a window manager has framed the window; the bounds are
// applied again once it is, or the window would grow by its frame on every start.
class TFramedPlacement {
public:
  explicit TFramedPlacement(IFramedWindow& Window) : Window_(Window) {}

  void Apply(const TShowPlan& Plan);
  // True while the stored outer bounds wait for the frame (or the desktop's placement).
  bool Pending() const { return Pending_; }
  // To be called when the window may have been framed or placed (moved, resized, shown,
  // activated, painted); applies the waiting bounds once it has been.
  void Settle();
  // Keeps the frame seen now, for when the window is hidden and a window manager unframes it.
  void SeeFrame() const { CurrentFrame(); }
  // The frame now, or the last one seen.
  TMargins KnownFrame() const;
  // The window closes: its bounds are taken now, while it is still framed; shown again, they
  // are taken anew at the next close.
  void Closing(const TBounds& Outer) { Closed_ = Outer; }
  void Reshown() { Closed_.reset(); }
  // The outer bounds to store, from the window's state now.
  TBounds ToStore(bool Maximized, bool Minimized, const TBounds& NormalClient) const;

private:
  TMargins CurrentFrame() const;
  void ApplyOuterBounds(const std::optional<TBounds>& Pos, const std::optional<TBounds>& Size);
  void CompletePartial();

  IFramedWindow& Window_;
  // The outer bounds the window was given, and the client bounds they came to.
  std::optional<TBounds> Restored_, RestoredClient_;
  bool Pending_ = false;
  std::optional<TBounds> PendingPos_, PendingSize_;
  // Outer bounds stored only in part; the others are what the desktop gives.
  std::optional<TStoredBounds> Partial_;
  mutable TMargins LastFrame_;
  std::optional<TBounds> Closed_;
};
