#pragma once
// The main window on Windows, a native Win32 window: the file-name box, the header view, the two
// action buttons and the status line, as a view of the window's controller. Text is UTF-8 inside
// and UTF-16 at every system call.

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uFormController.h"
#include "uHandOverGroups.h"
#include "uLayout.h"
#include "uMonitors.h"
#include "uTexts.h"

// UTF-8 to UTF-16 and back, for the system calls, in the forms the file layer takes names in: a
// lone surrogate of a Windows name has a UTF-8 form of its own, so any name read from a control
// names its file exactly; other text that is not UTF-8 widens with replacement characters.
std::wstring WidenUtf8(const std::string& S);
std::string NarrowUtf16(const std::wstring& S);

// The file-open dialog's settings; Execute shows it (GetOpenFileNameW).
struct TOpenDialog {
  // OpenDialogFilters in the form below.
  static std::wstring FilterText();
  // Pairs of shown name and pattern, each ended by '|', as the common dialog takes them once
  // the '|' become NULs.
  std::wstring Filter = FilterText();
  DWORD FilterIndex = 1; // the HCN entry
  std::wstring DefaultExt = WidenUtf8(OpenDialogExtension);
  DWORD Options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING |
                  OFN_EXTENSIONDIFFERENT | OFN_ALLOWMULTISELECT;
  std::wstring InitialDir;
  std::wstring FileName;
  // Shows the dialog over Owner; true with FileNames set (full paths) when the user chose one
  // file or several.
  bool Execute(HWND Owner);
  std::vector<std::wstring> FileNames;
  // The names the dialog answered with in Buffer: one full path, or with several a folder and
  // the names in it, each ended by a NUL and the whole by a second one.
  static std::vector<std::wstring> ChosenNames(const wchar_t* Buffer);
};

// The Win32 window: controls, fonts, painting and message wiring; what it does is
// TFormController's, which it serves as its view.
class TForm1 : private IFormView {
public:
  // Asks for files to open (UTF-8), starting in Folder with Name proposed; none when cancelled.
  using TFileChooser =
      std::function<std::vector<std::string>(const std::string& Folder, const std::string& Name)>;
  // Shows an error text to the user.
  using TErrorReporter = std::function<void(const std::string& Text)>;
  // Follows every status text as it is set.
  using TStatusWatcher = std::function<void(const std::string& Text)>;
  // Asks where to save the batch list (UTF-8); empty when cancelled.
  using TSaveChooser =
      std::function<std::string(const std::string& Folder, const std::string& Name)>;
  // Shows a folder in Explorer.
  using TFolderShower = std::function<bool(const std::string& Folder, const std::string& File)>;
  // Asks for a folder (UTF-8); empty when cancelled.
  using TFolderChooser = std::function<std::string(const std::string& Start)>;
  // Asks for the RINEX header in a dialog of the form's fields: false when cancelled, else the
  // form holds what was typed.
  using THeaderAsker = std::function<bool(TRinexHeaderForm& Form)>;

  // Client size at 96 dots per inch; the controls' bounds are given at 96 DPI too and scaled to
  // the window's DPI.
  static constexpr int DesignWidth = DesignClientWidth;
  static constexpr int DesignHeight = DesignClientHeight;

  // Control identifiers, for WM_COMMAND and GetDlgItem; IdCopyStatus is the status line's
  // context menu's "Copy". The batch list's menu items follow IdQueueMenu, one per TQueueMenuId
  // (QueueMenuCommand), so they come last.
  enum : int {
    IdLabel1 = 101,
    IdFileName,
    IdOpen,
    IdHeader,
    IdLabel2,
    IdConvert,
    IdStatusBar,
    IdCopyStatus,
    IdQueue,
    IdCheckStream,
    IdQueueMenu
  };
  // The command of the batch list's menu item Id.
  static constexpr int QueueMenuCommand(TQueueMenuId Id) {
    return IdQueueMenu + static_cast<int>(Id);
  }

  // Makes the window and its controls, hidden; Show shows it.
  explicit TForm1(HINSTANCE Instance);
  ~TForm1() override;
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
  // The files of a batch and their outcomes, below the header view, a list view in report mode
  // with a column each for the name, the size and the state; hidden while there is none.
  HWND Queue = nullptr;
  // The status line's tooltip, which shows a shortened text whole.
  HWND StatusTip = nullptr;
  // The batch list's tooltip: the whole text of the cell under the mouse.
  HWND QueueTip = nullptr;
  TOpenDialog OpenDialog;

  // Replaceable so that tests can answer without a modal dialog or message box.
  TFileChooser ChooseFile;
  TErrorReporter ShowError;
  TSaveChooser ChooseSaveName;
  TFolderShower ShowFolder;
  TFolderChooser ChooseFolder;
  THeaderAsker AskHeader;
  TStatusWatcher StatusChanged;
  // What the window does.
  TFormController Logic{*this};
  // Destroying the window ends the message loop; off for windows a test makes.
  bool QuitOnDestroy = true;

  // Runs FormShow before the window first becomes visible, then shows it with Command (an
  // SW_ value; a minimized start is shown normal, as the screen fitting restores it).
  void Show(int Command);

  void Stat(const std::string& S) { Logic.Stat(S); }
  std::string StatusText() const { return Logic.StatusText(); }
  bool XCopyFile(const std::string& Source, const std::string& Dest) {
    return Logic.XCopyFile(Source, Dest);
  }
  bool Converting() const { return Logic.Converting(); }

  void btOpenClick() { Logic.btOpenClick(); }
  void btConvertClick() { Logic.btConvertClick(); }
  void OpenGivenFiles(const std::vector<std::string>& Paths) { Logic.OpenGivenFiles(Paths); }
  // What the layout needs measured in the window's fonts at its DPI.
  TLayoutMeasures Measures() const;
  // The mouse over the batch list at a point of its client area: a tooltip shown for another
  // cell goes, so that the next one shows the new cell's text.
  void QueueHovered(POINT At);
  void OpenFileArguments(const std::vector<std::string>& Files) { Logic.OpenFileArguments(Files); }
  // From now on takes the files that later starts of the program hand over (uHandOver): marks
  // the window with Mark, by which they find it, and answers their WM_COPYDATA messages.
  void TakeHandOvers(const std::wstring& Mark);
  // Opens Paths (full paths) together with the files handed over shortly before or after them
  // (THandOverGroups decides the groups; the window keeps their timer).
  void GatherFiles(const std::vector<std::string>& Paths);
  // The batch list's text for the clipboard (the selected rows, or all), which its "Copy" puts
  // there.
  std::string QueueCopyText() const;
  // The image of the batch list's row marked so; I_IMAGENONE for none.
  static int MarkImage(TRowMark Mark);
  // The batch list's selected rows, in the list's order.
  std::vector<std::size_t> SelectedQueueRows() const;
  // A drop of files on the window.
  void DropFiles(HDROP Drop);
  // The box's text, UTF-8.
  std::string FileNameText() const;
  void FormShow() { Logic.FormShow(); }
  void FormDestroy() { Logic.FormDestroy(); }
  const std::string& SettingsPath() const { return Logic.SettingsPath(); }
  // The outer bounds the settings file stores for the window now.
  TBounds StoredBounds() const;
  // The status text as the status line shows it, shortened to its width.
  const std::string& ShownStatusText() const { return ShownText_; }
  // Puts the status line's whole text on the clipboard.
  void CopyStatusText();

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
  // IFormView
  std::string BoxText() const override { return FileNameText(); }
  void SetBoxText(const std::string& Bytes) override;
  void SetHeaderText(const std::string& Text) override;
  void RepaintStatus() override;
  std::vector<std::string> AskForFiles(const std::string& Folder, const std::string& Name) override;
  std::string AskForSaveName(const std::string& Folder, const std::string& Name) override;
  bool OpenFolder(const std::string& Folder, const std::string& File) override;
  void SetDescription(const std::string& Text) override;
  std::string AskForFolder(const std::string& Start) override;
  bool AskForRinexHeader(TRinexHeaderForm& Form) override;
  void ShowQueue(const std::string& Folder, const std::vector<TQueueRow>& Rows) override;
  void ShowQueueRow(std::size_t Index) override;
  void SetQueueRow(std::size_t Index, const TQueueRow& Row) override;
  void ProcessEvents() override;
  void ShowMessage(const std::string& Text) override;
  void ShowMessageLater(const std::string& Text) override;
  void Close() override;
  void GatherShowFacts(TShowFacts& Facts) override;
  void ApplyShowPlan(const TShowPlan& Plan) override;
  void SetCaption(const std::string& Text) override;
  TBounds BoundsToStore() override { return StoredBounds(); }
  void StatusSet(const std::string& S) override;
  void PutOnClipboard(const std::string& Text) override;

  static LRESULT CALLBACK WindowProc(HWND Window, UINT Message, WPARAM W, LPARAM L);
  LRESULT HandleMessage(UINT Message, WPARAM W, LPARAM L);
  void CreateControls();
  void MakeFonts();
  void FreeFonts();
  void LayOut();
  void ApplyDpi(UINT NewDpi, const RECT* Suggested);
  void ShowStatusText();
  // The context menu of the status line or the batch list: "Copy", sending Command.
  // The status line's menu: "Copy" and "Check stream".
  void StatusMenu(LPARAM At);
  // The batch list's context menu, as the window logic lists it, for the row under the mouse
  // or, from the keyboard (At is -1), the caret's.
  void QueueMenu(LPARAM At);
  // The batch list's marks drawn at the window's DPI.
  void MakeMarks();
  // The batch list's columns fitted to its width, the folder's heading shortened to its own.
  void SizeQueueColumns();
  // A cell of the batch list, as the list asks for it (LVN_GETDISPINFOW).
  void QueueCell(LVITEMW& Item) const;
  // The row a search by typing finds (LVN_ODFINDITEMW), or -1.
  LRESULT FindQueueRow(const NMLVFINDITEMW* Find) const;
  // The batch list's row with the caret, or -1.
  int QueueCaret() const;
  void SetOuterBounds(const TBounds& P);
  TBounds OuterBounds() const;

  HINSTANCE Instance_ = nullptr;
  UINT Dpi_ = 96;
  HFONT FormFont_ = nullptr;
  HFONT HeaderFont_ = nullptr;
  HFONT StatusFont_ = nullptr;
  HICON BigIcon_ = nullptr;
  HICON SmallIcon_ = nullptr;
  bool Shown_ = false;
  // The status line's whole text, and the text it shows.
  std::string Whole_;
  std::string ShownText_;
  // What the batch list shows: it holds no rows itself (LVS_OWNERDATA) but asks for their cells
  // as it paints them, so that a batch of thousands shows at once.
  std::string QueueFolder_;
  std::vector<TQueueRow> QueueRows_;
  HIMAGELIST Marks_ = nullptr;
  // The batch list's cell under the mouse (row, column), -1 for none.
  int HoverRow_ = -1, HoverColumn_ = -1;
  // The lines of the header view's text, for its share of the room beside the batch list.
  int HeaderLines_ = 1;
  // The whole text for the tooltip, kept while the tooltip shows it.
  std::wstring TipText_;
  // Set while the window is moved to its stored bounds: a DPI change that the move brings keeps
  // those bounds instead of taking the system's suggested ones.
  bool Placing_ = false;
  // The show command Show was given, for FormShow to know a minimized start.
  int ShowCommand_ = SW_SHOWNORMAL;
  // An error FormShow caught, shown in a message box once the window is up.
  std::string PendingError_;
  // The description line's text: what Convert does and the options it honours.
  std::string Description_ = Label2Caption;
  // The control that had the focus when the window was last deactivated.
  HWND FocusSave_ = nullptr;
  // The window property by which later starts find the window, while it takes their files.
  std::wstring HandOverMark_;
  // The groups of files handed over, which GatherFiles adds to.
  THandOverGroups HandOverGroups_;
};

// The one window of the program, made in wWinMain.
extern TForm1* Form1;
