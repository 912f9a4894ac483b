/*
 * Plans where a window goes when it is shown and which bounds are kept when it closes, then
 * carries the plan out. PlanFormShow and BoundsToStore compute from facts passed to them;
 * TFramedPlacement acts on the window and keeps what must outlast a call. Apply sizes and places
 * at once; if the frame is still unknown or the bounds are incomplete, Pending_ stays set until a
 * later Settle can finish. ToStore gathers the remembered state for BoundsToStore.
 */
#include "uPlacement.h"

#include <algorithm>
#include <cstdint>

TBounds WithFrame(const TBounds& Client, const TMargins& Frame) {
  // A client at 100,100 of 800x600 with a frame of 4,24,4,4 gives 96,76 and 808x628.
  return {Client.Left - Frame.Left, Client.Top - Frame.Top, Client.Width + Frame.Left + Frame.Right,
          Client.Height + Frame.Top + Frame.Bottom};
}

TStoredBounds StoredBoundsOf(const TStoredFormSettings& Stored) {
  const auto Size = [](const std::optional<std::int32_t>& V) {
    return V && *V >= 1 ? std::optional<int>(*V) : std::nullopt;
  };
  return {Stored.Left, Stored.Top, Size(Stored.Width), Size(Stored.Height)};
}

TBounds FitStoredBounds(const TStoredBounds& Bounds, const TBounds& Outer,
                        const TScreenInfo& Screens) {
  TBounds P;
  P.Left = Bounds.Left.value_or(Outer.Left);
  P.Top = Bounds.Top.value_or(Outer.Top);
  P.Width = Bounds.Width.value_or(Outer.Width);
  P.Height = Bounds.Height.value_or(Outer.Height);
  if (Screens.MonitorCount > 0)
    FitFormToScreen(P, Screens);
  return P;
}

TShowPlan PlanFormShow(const TShowFacts& Facts) {
  TShowPlan Plan;
  // Kept as bytes: a stored name that is not valid UTF-8 still names its file exactly.
  if (Facts.Stored.LastFN && *Facts.Stored.LastFN != Facts.BoxName)
    Plan.InputName = Facts.Stored.LastFN;
  Plan.Unminimize = Facts.Minimized;
  Plan.Bounds = StoredBoundsOf(Facts.Stored);
  Plan.Fitted = FitStoredBounds(Plan.Bounds, Facts.Outer, Facts.Screens);
  const TStoredBounds& B = Plan.Bounds;
  const TBounds& P = Plan.Fitted;
  if (B.Any() && !B.All()) {
    Plan.Partial = true;
    if (B.Width)
      Plan.OuterWidth = P.Width;
    if (B.Height)
      Plan.OuterHeight = P.Height;
    return Plan;
  }
  // Here all four bounds are stored or none, so Left answers for the position and Width for the
  // size. With all stored, both Move and Resize are set even if nothing differs, so that
  // ApplyOuterBounds records Restored_; with none, only what the fitting changed is applied.
  if (B.Left || P.Left != Facts.Outer.Left || P.Top != Facts.Outer.Top)
    Plan.Move = P;
  if (B.Width || P.Width != Facts.Outer.Width || P.Height != Facts.Outer.Height)
    Plan.Resize = P;
  return Plan;
}

TBounds BoundsToStore(const TCloseFacts& Facts) {
  if (Facts.ClosedBounds)
    return *Facts.ClosedBounds;
  if (Facts.Maximized && !Facts.Minimized)
    return WithFrame(Facts.Client, Facts.Frame);
  // A window both maximized and minimized comes here too and uses NormalClient.
  const TBounds Client = Facts.Minimized ? Facts.NormalClient : Facts.Client;
  if (Facts.RestoredClient && Facts.Restored && Client == *Facts.RestoredClient)
    return *Facts.Restored;
  return WithFrame(Client, Facts.Frame);
}

TFormSettings SettingsToSave(const TBounds& Outer, const std::string& BoxName) {
  return {Outer.Top, Outer.Left, Outer.Width, Outer.Height, BoxName};
}

bool AlreadyStored(const TStoredFormSettings& Stored, const TFormSettings& Values) {
  // An absent optional equals no value, so a single missing key is enough to cause a write.
  return Stored.Top == Values.Top && Stored.Left == Values.Left && Stored.Width == Values.Width &&
         Stored.Height == Values.Height && Stored.LastFN == Values.LastFN;
}

bool SaveFormSettings(const std::string& IniFileName, const TFormSettings& Values) {
  if (AlreadyStored(ReadFormSettings(IniFileName), Values))
    return false;
  WriteFormSettings(IniFileName, Values);
  return true;
}

TMargins TFramedPlacement::CurrentFrame() const {
  const TMargins M = Window_.CurrentFrame();
  // A null frame is not remembered, so KnownFrame still has the last real one after the window is
  // unframed.
  if (!M.IsNull())
    LastFrame_ = M;
  return M;
}

TMargins TFramedPlacement::KnownFrame() const {
  const TMargins M = CurrentFrame();
  return M.IsNull() ? LastFrame_ : M;
}

void TFramedPlacement::Apply(const TShowPlan& Plan) {
  if (Plan.Partial) {
    const TMargins M = CurrentFrame();
    const TBounds Client = Window_.ClientBounds();
    Window_.ResizeClient(
        Plan.OuterWidth ? std::max(0, *Plan.OuterWidth - M.Left - M.Right) : Client.Width,
        Plan.OuterHeight ? std::max(0, *Plan.OuterHeight - M.Top - M.Bottom) : Client.Height);
    Partial_ = Plan.Bounds;
    // Bounds from an earlier Apply must not match in BoundsToStore while this placement is
    // incomplete.
    Restored_.reset();
    RestoredClient_.reset();
    Pending_ = true;
    return;
  }
  ApplyOuterBounds(Plan.Move, Plan.Resize);
}

void TFramedPlacement::ApplyOuterBounds(const std::optional<TBounds>& Pos,
                                        const std::optional<TBounds>& Size) {
  const TMargins M = CurrentFrame();
  if (Size)
    Window_.ResizeClient(std::max(0, Size->Width - M.Left - M.Right),
                         std::max(0, Size->Height - M.Top - M.Bottom));
  // A window's position is that of its frame.
  if (Pos)
    Window_.MoveFrameTo(Pos->Left, Pos->Top);
  if (Pos && Size) {
    // The size is read back after the resize, as the window may not have taken the one asked for;
    // the position is computed from the frame's.
    const TBounds Client = Window_.ClientBounds();
    Restored_ = TBounds{Pos->Left, Pos->Top, Size->Width, Size->Height};
    RestoredClient_ = TBounds{Pos->Left + M.Left, Pos->Top + M.Top, Client.Width, Client.Height};
  } else {
    Restored_.reset();
    RestoredClient_.reset();
  }
  // With no frame yet, an outer width of 808 was given to the client whole. Once margins of 4 and
  // 4 appear, Settle applies 808 again and the client becomes 800.
  Pending_ = M.IsNull() && (Pos || Size);
  PendingPos_ = Pos;
  PendingSize_ = Size;
}

void TFramedPlacement::Settle() {
  if (!Pending_ || !Window_.InNormalState())
    return;
  if (Partial_) {
    // A window is exposed only once the desktop has placed it (and framed it, if it frames
    // windows at all).
    if (Window_.Exposed())
      CompletePartial();
    return;
  }
  // Still unframed: the wait goes on, and a window that never gets a frame keeps the bounds
  // already applied.
  if (CurrentFrame().IsNull())
    return;
  // The arguments refer to the very members that ApplyOuterBounds assigns at its end; clearing
  // those earlier in it would lose the bounds.
  ApplyOuterBounds(PendingPos_, PendingSize_);
  Pending_ = false;
}

// Bounds stored only in part: the rest is taken from the place and frame the desktop gave the
// window, and the whole is fitted to the screen as complete stored bounds are.
void TFramedPlacement::CompletePartial() {
  const TBounds P = FitStoredBounds(*Partial_, WithFrame(Window_.ClientBounds(), CurrentFrame()),
                                    Window_.Screens());
  // The bounds are complete from here. If the frame is still null, Pending_ stays set, and the
  // next Settle must take the path for whole bounds.
  Partial_.reset();
  ApplyOuterBounds(P, P);
}

TBounds TFramedPlacement::ToStore(bool Maximized, bool Minimized,
                                  const TBounds& NormalClient) const {
  TCloseFacts Facts;
  Facts.ClosedBounds = Closed_;
  Facts.Maximized = Maximized;
  Facts.Minimized = Minimized;
  Facts.Client = Window_.ClientBounds();
  Facts.NormalClient = NormalClient;
  Facts.Frame = KnownFrame();
  Facts.Restored = Restored_;
  Facts.RestoredClient = RestoredClient_;
  return BoundsToStore(Facts);
}
