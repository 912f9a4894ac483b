#pragma once
// What the main window decides, free of any toolkit: which stored settings apply and how the
// window is fitted to the screens when it is first shown, which bounds and name are saved when
// it closes, and which file Select Input and Convert take, with the texts they refuse it with.
// A window only gathers what its toolkit knows into these structs, calls these functions and
// applies the answer.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "uMonitors.h"
#include "uSettings.h"

// A window's bounds (outer, frame included, or client), in pixels of the virtual desktop.
struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TBounds&, const TBounds&) = default;
};

// The widths of a window's frame on each side; all 0 while no window manager frames it.
struct TMargins {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool IsNull() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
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
TFormPlacement FitStoredBounds(const TStoredBounds& Bounds, const TBounds& Outer,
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
  TFormPlacement Fitted;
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

// The window's caption.
std::string FormCaption();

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

// The file the box names: the bytes last put into it while it shows them unchanged, else its
// text. A name that is not valid UTF-8 shows with replacement characters, from which its bytes
// cannot be had back.
class TInputName {
public:
  // Bytes went into the box, which shows them as Shown (UTF-8, as read back from the box).
  void Set(std::string Bytes, std::string Shown);
  // The bytes of the file the box names while it shows Text (UTF-8); nothing when that text
  // can only be a changed copy of a name that is not valid UTF-8 (it holds a replacement
  // character), which names no file exactly.
  std::optional<std::string> Name(const std::string& Text) const;
  // The same, or the text itself when it names no file exactly.
  std::string NameOrText(const std::string& Text) const { return Name(Text).value_or(Text); }

private:
  std::string Bytes_;
  std::string Shown_;
};

// True when Text holds U+FFFD, the replacement character.
bool HasReplacementCharacter(const std::string& Text);

// Where the open dialog starts for the name in the box, and the name it proposes.
struct TChooserStart {
  std::string Folder;
  std::string Name;
};
// A dialog that takes a starting folder of any length.
inline constexpr std::size_t NoFolderLimit = static_cast<std::size_t>(-1);
// The longest starting folder given to the Windows open dialog, in UTF-16 units with its closing
// separator: the longest folder Windows makes without the long form (MAX_PATH - 12, room for an
// 8.3 name in it). The dialog works on the folder in a MAX_PATH buffer with more after it; under
// wine a folder of 258 characters and more crashes it with a write through a null pointer.
inline constexpr std::size_t WindowsDialogFolderLimit = 248;
// The box's folder and name. A folder longer than FolderLimit UTF-16 units gives way to the
// nearest folder above it that is not, or to none (the dialog starts where the system puts it).
TChooserStart ChooserStartFor(const std::string& BoxName, std::size_t FolderLimit = NoFolderLimit);

// A file offered as input: the one to select, or the status text that refuses it.
struct TInputChoice {
  std::optional<std::string> Select;
  std::string Refusal;
  // With a refusal: the text the box shows, as a name without bytes of its own; nothing when the
  // box keeps what it holds.
  std::optional<std::string> BoxText;
};

// A name the open dialog answered with (UTF-8): refused when it holds a replacement character,
// for the dialog's text has then already lost the name's bytes.
TInputChoice ChosenInput(const std::string& Chosen);
// A file given from outside the dialog (dropped, or named on the command line), as bytes: a
// folder is refused, anything else selected.
TInputChoice GivenInput(const std::string& Path);

// The first URL of a drop, as the toolkit reads it.
struct TDroppedUrl {
  bool IsLocalFile = false;
  std::string Host;    // the host it names; empty for none
  std::string Display; // the URL as shown to the user
  std::string Path;    // its path's bytes, percent-decoded
};
// Only a local file is taken, as GivenInput takes it: a file URL naming another host is no
// file of this machine's, whatever its path says.
TInputChoice DroppedInput(const TDroppedUrl& Url);

// One file of a batch (several files chosen, dropped or named at once): its name, as bytes, or
// the text that refuses it before it is read, with the name as the user gave it.
struct TBatchFile {
  std::string Path;
  std::string Refusal;
};

// What names given from outside the dialog (the FILE arguments) come to, in their order: a file
// itself, a folder the HCN files directly in it, in name order (a folder with none, or one that
// cannot be read, is refused).
std::vector<TBatchFile> GivenFiles(const std::vector<std::string>& Paths);
// The same for a drop: only local files are taken.
std::vector<TBatchFile> DroppedFiles(const std::vector<TDroppedUrl>& Urls);
// The names the open dialog answered with, in name order (the dialog gives several in the order
// they were clicked), each refused as ChosenInput refuses it.
std::vector<TBatchFile> ChosenFiles(const std::vector<std::string>& Chosen);

// What Convert does with the box: convert Source into Dest, or refuse with a status text.
struct TConvertPlan {
  std::string Source, Dest;
  std::string Refusal;
};
// Name is TInputName::Name for the box's Text.
TConvertPlan PlanConvert(const std::optional<std::string>& Name, const std::string& Text);

// The window program's command line, the same on every platform: "--help", "--version" and any
// number of FILEs.
extern const char* const WindowUsageText;
// The FILEs among Args (the arguments after the program's name, the toolkit's own options already
// taken out), in their order. Returns the usage error to report ("unknown option ..."), empty
// text when there is none.
std::string TakeFileArguments(const std::vector<std::string>& Args,
                              std::vector<std::string>& Files);
