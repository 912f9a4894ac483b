#pragma once
// The main window: a file-name box, the header view, the two action buttons and the status
// line. Everything the window does beyond showing widgets is a call into the core.

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "HeaderPreview.h"
#include "uFormLogic.h"
#include "uMonitors.h"
#include "uUtility.h"

class QAction;
class QFileDialog;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSizeGrip;
class QSocketNotifier;
class QUrl;

// The status line: one text panel and a size grip. Setting the text only stores it and asks for
// a repaint, so a conversion can report every block without paying for layout or painting; a
// conversion only stores its texts and asks for a repaint when it wants one painted.
// A text too long for the panel is shortened where it loses least (the middle of its paths),
// shown whole as the tooltip and copied whole by the context menu's "Copy".
class TStatusBar : public QWidget {
  Q_OBJECT
public:
  explicit TStatusBar(QWidget* Parent = nullptr);

  void SetText(const QString& S);
  // Stores the text without asking for a repaint; RequestRepaint shows it.
  void StoreText(const QString& S) { Text_ = S; }
  void RequestRepaint();
  const QString& Text() const { return Text_; }
  QSizeGrip* SizeGrip() const { return SizeGrip_; }
  QAction* CopyAction() const { return CopyAction_; }
  QSize sizeHint() const override;
  // The text as the panel shows it at its present size and font.
  QString ShownText() const;
  // Text shortened to fit Width in FM: unchanged when it fits; otherwise the middles of its
  // paths go first, so the words around them (what was done, why it failed) stay readable.
  static QString FitText(const QString& Text, const QFontMetrics& FM, int Width);

protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  QRect TextRect() const;

  QString Text_;
  QSizeGrip* SizeGrip_ = nullptr;
  QAction* CopyAction_ = nullptr;
  // A repaint was asked for and has not happened yet.
  bool RepaintPending_ = false;
};

class TForm1 : public QWidget {
  Q_OBJECT
public:
  // Asks for a file to open, starting in Folder with Name proposed; nothing when cancelled.
  using TFileChooser =
      std::function<std::optional<QString>(const QString& Folder, const QString& Name)>;
  // Shows an error text to the user.
  using TErrorReporter = std::function<void(const QString& Text)>;
  // Reads an input's header; the window only shows what it answers.
  using THeaderReader = std::function<THeaderPreview(const std::string& Path)>;

  // Client size and control bounds at 96 dots per inch; resizing moves and stretches the
  // controls from these.
  static constexpr int DesignWidth = 635;
  static constexpr int DesignHeight = 546;

  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  QLabel* Label1 = nullptr;
  QLineEdit* eFN = nullptr;
  QPushButton* btOpen = nullptr;
  QPlainTextEdit* Header = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* btConvert = nullptr;
  TStatusBar* StatusBar = nullptr;
  // Made on first use, so that starting the program does not pay for a dialog.
  QFileDialog* OpenDialog = nullptr;

  // Replaceable so that tests can answer without a modal dialog or message box.
  TFileChooser ChooseFile;
  TErrorReporter ShowError;
  THeaderReader ReadHeader;
  // The separators of the numbers in the status texts, the user's, read once.
  TFormatSettings NumberFormat = FormatSettingsFromLocale();

  void Stat(const QString& S);
  QString StatusText() const;
  bool XCopyFile(const QString& Source, const QString& Dest);
  // The same with the names' exact bytes, which a QString cannot carry when they are not UTF-8.
  bool XCopyFile(const std::string& Source, const std::string& Dest);
  bool Converting() const { return Converting_; }
  // True while the stored outer bounds wait for a window manager's frame to be known.
  bool FramePending() const { return FramePending_; }

  void btOpenClick();
  void btConvertClick();
  // Select Input with this file, as if chosen in the dialog: the box takes the name, the header
  // view its header, with the same refusals. Path is the name's bytes, exactly.
  void SelectInput(const std::string& Path);
  // A file given from outside the dialog (dropped, or named on the command line): a folder is
  // refused with a status text, anything else goes to SelectInput.
  void OpenGivenFile(const std::string& Path);
  // A drop of these URLs on the window: the first one, when it is a local file, as
  // OpenGivenFile; anything else is refused with a status text.
  void DropUrls(const QList<QUrl>& Urls);
  // Puts a file name into the box, keeping its bytes for when they are not valid UTF-8.
  void SetInputName(const std::string& Bytes);
  // The bytes of the file the box names: the kept bytes while the box shows them unchanged,
  // else the box's text in UTF-8; nothing when that text can only be a changed copy of a name
  // that is not valid UTF-8 (it holds a replacement character), which names no file exactly.
  std::optional<std::string> InputName() const;
  // Restores the stored bounds and file name and sets the caption; runs once, on the first show.
  void FormShow();
  // Saves the bounds and the file name; runs once, at program end, and never throws.
  void FormDestroy();

  // The settings file's path, set by FormShow; empty before.
  const QString& SettingsPath() const { return INIFilename; }
  // The open dialog, made if need be and primed with a starting folder and a proposed name.
  QFileDialog* PrepareOpenDialog(const QString& Folder, const QString& Name);
  // The outer bounds (frame included) that the settings file stores for this window now.
  QRect StoredBounds() const;

  // What the screens offer, in the form the screen fitting works on: with one screen its
  // available area, with several the bounding rectangle of all of them.
  static TScreenInfo MakeScreenInfo(const QList<QRect>& Geometries, const QRect& PrimaryAvailable);
  static TScreenInfo CurrentScreenInfo();

signals:
  // Every status text, as it is set; lets a caller follow a conversion.
  void StatusChanged(const QString& S);

protected:
  void setVisible(bool Visible) override;
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool event(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void CreateControls();
  void LayOut();
  void ProcessPendingEvents();
  void ApplyOuterBounds(const std::optional<QPoint>& Pos, const std::optional<QSize>& Size);
  void SettleFrame();
  void CompletePartialBounds();
  QMargins CurrentFrameMargins() const;
  QMargins KnownFrameMargins() const;
  void CloseSignalArrived();
  void ReportError(const QString& Text);
  // Selects the chosen input, or shows why it is refused.
  void TakeInput(const TInputChoice& Choice);

  QString INIFilename;
  // The exact bytes of the name last put into the box, and the text the box showed for them.
  TInputName Input_;
  bool Shown_ = false;
  bool Destroyed_ = false;
  bool Converting_ = false;
  bool CloseRequested_ = false;
  // The outer bounds FormShow gave the window, and the client rectangle they came to. While
  // the window still has that client rectangle at the end, the very bounds are stored again,
  // so that starting and closing the program never moves or resizes it.
  std::optional<QRect> Restored_;
  std::optional<QRect> RestoredClient_;
  // The frame's size is not known before a window manager has framed the window; the bounds
  // are applied again once it is.
  bool FramePending_ = false;
  std::optional<QPoint> PendingPos_;
  std::optional<QSize> PendingSize_;
  // Outer bounds the settings file holds only some of; the others are what the desktop gives,
  // known once it has placed and framed the window.
  std::optional<TStoredBounds> Partial_;
  // The last frame margins seen; a window manager may unframe the window as it hides.
  mutable QMargins LastMargins_;
  // The bounds to store, taken as the window closes, while its frame is still known.
  std::optional<QRect> ClosedBounds_;
  // When pending events last ran, and when the status line was last repainted, during a
  // conversion, in MonotonicMilliseconds.
  std::int64_t LastEventsMs_ = 0;
  std::int64_t LastPaintMs_ = 0;
  QSocketNotifier* CloseNotifier_ = nullptr;
};

// The one window of the program, made in main.
extern TForm1* Form1;
