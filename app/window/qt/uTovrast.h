#pragma once
// The main window on Qt: a file-name box, the header view, the two action buttons and the status
// line, as a view of the window's controller.

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "uFormController.h"
#include "uHandOverGroups.h"
#include "uLayout.h"
#include "uMonitors.h"
#include "uPlacement.h"
#include "uQueueView.h"

class QAction;
class QFileDialog;
class QFontMetrics;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSizeGrip;
class QSocketNotifier;
class QTimer;
class TLocalHandOver;
class QUrl;

// The status line: one text panel and a size grip. Setting the text only stores it and asks for
// a repaint, so a conversion pays for neither layout nor painting per block. A text too long for
// the panel is shortened as FitStatusText shortens it, shown whole as the tooltip and copied
// whole by the context menu's "Copy".
class TStatusBar : public QWidget {
  Q_OBJECT
public:
  explicit TStatusBar(QWidget* Parent = nullptr);

  void SetText(const QString& S);
  const QString& Text() const { return Text_; }
  QSizeGrip* SizeGrip() const { return SizeGrip_; }
  QAction* CopyAction() const { return CopyAction_; }
  QSize sizeHint() const override;
  // The text as the panel shows it at its present size and font.
  QString ShownText() const;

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

// The Qt window: widgets, fonts, painting and event wiring; what it does is TFormController's,
// which it serves as its view.
class TForm1 : public QWidget, private IFormView, private IFramedWindow {
  Q_OBJECT
public:
  // Asks for files to open, starting in Folder with Name proposed; none when cancelled.
  using TFileChooser = std::function<QStringList(const QString& Folder, const QString& Name)>;
  // Shows an error text to the user.
  using TErrorReporter = std::function<void(const QString& Text)>;
  // Asks where to save the batch list; empty when cancelled.
  using TSaveChooser = std::function<QString(const QString& Folder, const QString& Name)>;
  // Shows a folder in the file manager.
  using TFolderShower = std::function<bool(const QString& Folder, const QString& File)>;
  // Asks for a folder; empty when cancelled.
  using TFolderChooser = std::function<QString(const QString& Start)>;
  // Asks for the RINEX header in its dialog; false when cancelled.
  using TRinexHeaderAsker = std::function<bool(TRinexHeaderForm& Form)>;

  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  QLabel* Label1 = nullptr;
  QLineEdit* eFN = nullptr;
  QPushButton* btOpen = nullptr;
  QPlainTextEdit* Header = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* btConvert = nullptr;
  TStatusBar* StatusBar = nullptr;
  // The files of a batch and their outcomes, below the header view; hidden while there is none.
  TQueueView* Queue = nullptr;
  // Made on first use, so that starting the program does not pay for a dialog.
  QFileDialog* OpenDialog = nullptr;

  // Replaceable so that tests can answer without a modal dialog or message box.
  TFileChooser ChooseFile;
  TErrorReporter ShowError;
  TSaveChooser ChooseSaveName;
  TFolderShower ShowFolder;
  TFolderChooser ChooseFolder;
  TRinexHeaderAsker AskRinexHeader;
  // What the window does.
  TFormController Logic{*this};

  void Stat(const QString& S) { Logic.Stat(S.toStdString()); }
  QString StatusText() const { return QString::fromStdString(Logic.StatusText()); }
  bool XCopyFile(const std::string& Source, const std::string& Dest) {
    return Logic.XCopyFile(Source, Dest);
  }
  bool Converting() const { return Logic.Converting(); }
  // True while the stored outer bounds wait for a window manager's frame to be known.
  bool FramePending() const { return Placement_.Pending(); }

  void btOpenClick() { Logic.btOpenClick(); }
  void btConvertClick() { Logic.btConvertClick(); }
  void OpenGivenFiles(const std::vector<std::string>& Paths) { Logic.OpenGivenFiles(Paths); }
  // What the layout needs measured in the window's fonts and style.
  TLayoutMeasures Measures() const;
  void OpenFileArguments(const std::vector<std::string>& Files) { Logic.OpenFileArguments(Files); }
  // From now on takes the files that later starts of the program hand over through HandOver,
  // which has claimed the window's place and outlives the window: each connection's files are
  // gathered (GatherFiles) and the window is raised.
  void TakeHandOvers(TLocalHandOver& HandOver);
  // Opens Paths (full paths) together with the files handed over shortly before or after them
  // (THandOverGroups decides the groups; the window keeps their timer).
  void GatherFiles(const std::vector<std::string>& Paths);
  // The batch list's rows for the clipboard: the selected ones, or all.
  QString QueueCopyText() const;
  // A drop of these URLs on the window.
  void DropUrls(const QList<QUrl>& Urls);
  void FormShow() { Logic.FormShow(); }
  void FormDestroy() { Logic.FormDestroy(); }

  // The settings file's path, set by FormShow; empty before.
  QString SettingsPath() const { return QString::fromStdString(Logic.SettingsPath()); }
  // The open dialog, made if need be and primed with a starting folder and a proposed name.
  QFileDialog* PrepareOpenDialog(const QString& Folder, const QString& Name);
  // The outer bounds (frame included) that the settings file stores for this window now.
  QRect StoredBounds() const;

  // What the screens offer, in the form the screen fitting works on: with one screen its
  // available area, with several the bounding rectangle of all of them.
  static TScreenInfo MakeScreenInfo(const QList<QRect>& Geometries, const QRect& PrimaryAvailable);
  static TScreenInfo CurrentScreenInfo();

signals:
  // Every status text as it is set, and the figures of every block: let a caller follow a
  // conversion.
  void StatusChanged(const QString& S);
  void ProgressChanged(qint64 Written, qint64 Total);

protected:
  void setVisible(bool Visible) override;
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool event(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  // IFormView
  std::string BoxText() const override;
  void SetBoxText(const std::string& Bytes) override;
  void SetHeaderText(const std::string& Text) override;
  void RepaintStatus() override;
  std::vector<std::string> AskForFiles(const std::string& Folder, const std::string& Name) override;
  std::string AskForSaveName(const std::string& Folder, const std::string& Name) override;
  bool OpenFolder(const std::string& Folder, const std::string& File) override;
  void SetDescription(const std::string& Text) override;
  std::string AskForFolder(const std::string& Start) override;
  bool AskForRinexHeader(TRinexHeaderForm& Form) override;
  // The batch list's selected rows, and its context menu.
  std::vector<std::size_t> SelectedQueueRows() const;
  void ShowQueueMenu(const QPoint& At);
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
  TBounds BoundsToStore() override;
  void StatusSet(const std::string& S) override;
  void ProgressSet(std::int64_t Written, std::int64_t Total) override;
  void PutOnClipboard(const std::string& Text) override;

  // IFramedWindow
  TMargins CurrentFrame() const override;
  TBounds ClientBounds() const override;
  void ResizeClient(int Width, int Height) override;
  void MoveFrameTo(int Left, int Top) override;
  bool InNormalState() const override;
  bool Exposed() const override;
  TScreenInfo Screens() const override { return CurrentScreenInfo(); }

  void CreateControls();
  void LayOut();
  void SettleFrame();
  void CloseSignalArrived();

  bool Shown_ = false;
  // The batch list's menu about to be shown was asked for from the keyboard.
  bool QueueMenuByKeyboard_ = false;
  // The lines of the header view's text, for its share of the room beside the batch list.
  int HeaderLines_ = 1;
  // The stored bounds applied, and applied again once a window manager has framed the window.
  TFramedPlacement Placement_{*this};
  QSocketNotifier* CloseNotifier_ = nullptr;
  // The hand-over's connections and the timer of its groups.
  TLocalHandOver* HandOver_ = nullptr;
  QSocketNotifier* HandOverNotifier_ = nullptr;
  QTimer* GatherTimer_ = nullptr;
  THandOverGroups HandOverGroups_;
};

// The one window of the program, made in main.
extern TForm1* Form1;
