#pragma once
// The main window on Windows, a native Win32 window: the file-name box, the header view, the two
// action buttons and the status line. What the window decides is in uFormLogic; the conversion
// and the header text are the core's. Text is UTF-8 inside and UTF-16 at every system call.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "HeaderPreview.h"
#include "uFormLogic.h"
#include "uMonitors.h"
#include "uUtility.h"

// UTF-8 to UTF-16 and back, for the system calls, in the forms the file layer takes names in: a
// lone surrogate of a Windows name has a UTF-8 form of its own, so any name read from a control
// names its file exactly; other text that is not UTF-8 widens with replacement characters.
std::wstring WidenUtf8(const std::string& S);
std::string NarrowUtf16(const std::wstring& S);

// The file-open dialog's settings; Execute shows it (GetOpenFileNameW).
struct TOpenDialog {
  // Pairs of shown name and pattern, each ended by '|', as the common dialog takes them once
  // the '|' become NULs.
  std::wstring Filter = L"HCN Files (*.hcn)|*.hcn|All Files (*.*)|*.*";
  DWORD FilterIndex = 1; // the HCN entry
  std::wstring DefaultExt = L"hcn";
  DWORD Options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING |
                  OFN_EXTENSIONDIFFERENT;
  std::wstring InitialDir;
  std::wstring FileName;
  // Shows the dialog over Owner; true with FileName set when the user chose a file.
  bool Execute(HWND Owner);
};

class TForm1 {
public:
  // Asks for a file to open (UTF-8), starting in Folder with Name proposed; nothing when
  // cancelled.
  using TFileChooser =
      std::function<std::optional<std::string>(const std::string& Folder, const std::string& Name)>;
  // Shows an error text to the user.
  using TErrorReporter = std::function<void(const std::string& Text)>;
  // Reads an input's header; the window only shows what it answers.
  using THeaderReader = std::function<THeaderPreview(const std::string& Path)>;
  // Follows every status text as it is set.
  using TStatusWatcher = std::function<void(const std::string& Text)>;

  // Client size at 96 dots per inch; the controls' bounds are given at 96 DPI too and scaled to
  // the window's DPI.
  static constexpr int DesignWidth = 635;
  static constexpr int DesignHeight = 546;
  static constexpr int DesignStatusHeight = 19;

  // Control identifiers, for WM_COMMAND and GetDlgItem.
  enum : int { IdLabel1 = 101, IdFileName, IdOpen, IdHeader, IdLabel2, IdConvert, IdStatusBar };

  // Makes the window and its controls, hidden; Show shows it.
  explicit TForm1(HINSTANCE Instance);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle = nullptr;
  HWND Label1 = nullptr;
  HWND eFN = nullptr;
  HWND btOpen = nullptr;
  HWND Header = nullptr;
  HWND Label2 = nullptr;
  HWND btConvert = nullptr;
  HWND StatusBar = nullptr;
  TOpenDialog OpenDialog;

  // Replaceable so that tests can answer without a modal dialog or message box.
  TFileChooser ChooseFile;
  TErrorReporter ShowError;
  THeaderReader ReadHeader;
  TStatusWatcher StatusChanged;
  // The settings file's path; by default the per-user one named after the executable.
  std::function<std::string()> SettingsFile;
  // The separators of the numbers in the status texts, the user's, read once.
  TFormatSettings NumberFormat = FormatSettingsFromLocale();
  // Destroying the window ends the message loop; off for windows a test makes.
  bool QuitOnDestroy = true;

  // Runs FormShow before the window first becomes visible, then shows it with Command (an
  // SW_ value; a minimized start is shown normal, as the screen fitting restores it).
  void Show(int Command);

  void Stat(const std::string& S);
  std::string StatusText() const;
  bool XCopyFile(const std::string& Source, const std::string& Dest);
  bool Converting() const { return Converting_; }
  bool CloseRequested() const { return CloseRequested_; }

  void btOpenClick();
  void btConvertClick();
  // Select Input with this file, as if chosen in the dialog: the box takes the name, the header
  // view its header, with the same refusals.
  void SelectInput(const std::string& Path);
  // A file given from outside the dialog (dropped, or named on the command line): a folder is
  // refused with a status text, anything else goes to SelectInput.
  void OpenGivenFile(const std::string& Path);
  // A drop of files on the window: the first one, as OpenGivenFile.
  void DropFiles(HDROP Drop);
  // The box's text, UTF-8.
  std::string FileNameText() const;
  std::string HeaderText() const;
  // Restores the stored bounds and file name and sets the caption; runs once, on the first show.
  void FormShow();
  // Saves the bounds and the file name; runs once, as the window is destroyed, and never throws.
  void FormDestroy();
  const std::string& SettingsPath() const { return INIFilename; }
  // The outer bounds the settings file stores for the window now.
  TBounds StoredBounds() const;

  // The dots per inch the window is laid out for.
  UINT Dpi() const { return Dpi_; }
  // A length at 96 DPI in the window's DPI.
  int Scale(int Pixels) const;

  // What the monitors offer, in the form the screen fitting works on.
  static TScreenInfo CurrentScreenInfo();
  // FitFormToScreen on this window over the monitors' work areas.
  void FitToScreen();
  void FitToScreen(const TScreenInfo& Screens);

private:
  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT HandleMessage(UINT Message, WPARAM W, LPARAM L);
  void CreateControls();
  void MakeFonts();
  void FreeFonts();
  void LayOut();
  void ApplyDpi(UINT NewDpi, const RECT* Suggested);
  void ProcessPendingEvents();
  void ReportError(const std::string& Text);
  void TakeInput(const TInputChoice& Choice);
  void SetInputName(const std::string& Bytes);
  std::optional<std::string> InputName() const;
  void SetOuterBounds(const TFormPlacement& P);
  TBounds OuterBounds() const;
  void OnClose();

  HINSTANCE Instance_ = nullptr;
  UINT Dpi_ = 96;
  HFONT FormFont_ = nullptr;
  HFONT HeaderFont_ = nullptr;
  HFONT StatusFont_ = nullptr;
  HICON BigIcon_ = nullptr;
  HICON SmallIcon_ = nullptr;
  std::string INIFilename;
  std::string StatusText_;
  TInputName Input_;
  bool Shown_ = false;
  bool Destroyed_ = false;
  bool Converting_ = false;
  bool CloseRequested_ = false;
  // Set while the window is moved to its stored bounds: a DPI change that the move brings keeps
  // those bounds instead of taking the system's suggested ones.
  bool Placing_ = false;
  // The show command Show was given, for FormShow to know a minimized start.
  int ShowCommand_ = SW_SHOWNORMAL;
  // An error FormShow caught, shown in a message box once the window is up.
  std::string PendingError_;
  // The control that had the focus when the window was last deactivated.
  HWND FocusSave_ = nullptr;
  // When the status line was last given a text during a conversion (GetTickCount64).
  std::uint64_t LastPaintMs_ = 0;
};

// The one window of the program, made in wWinMain.
extern TForm1* Form1;
