// The main window driven as a user would: layout, Select Input through a scripted chooser,
// Convert through the button, the settings file around show and close, and the close signals.
// Runs on the offscreen platform; every test has its own XDG_CONFIG_HOME, so the real home is
// never read or written.

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QStandardPaths>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>

#include "Conversion.h"
#include "ConvertStep.h"
#include "StreamCheck.h"
#include "StreamText.h"
#include "TestSupport.h"
#include "uBatchQueue.h"
#include "uCommandLine.h"
#include "uFiles.h"
#include "uLayout.h"
#include "uProcess.h"
#include "uRinexDialog.h"
#include "uSettings.h"
#include "uTexts.h"
#include "uTovrast.h"
#include "uUtility.h"

using testsupport::makeBytes;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

QString Q(const std::string& S) {
  return QString::fromStdString(S);
}

// In a table of expected bounds: the left edge that puts the window against the screen's right.
constexpr int FarRight = -2;

// A window whose file dialog and error box are scripted.
struct TWindow {
  TForm1 Form;
  QStringList Errors;
  std::optional<QString> Answer;
  QStringList Answers; // several files chosen at once
  QStringList AskedFolders;
  QStringList AskedNames;

  TWindow() {
    // Odd separators, so that a text that only matches with ',' and '.' cannot pass.
    Form.Logic.NumberFormat = {"~", "?"};
    Form.ShowError = [this](const QString& Text) { Errors << Text; };
    Form.ChooseFile = [this](const QString& Folder, const QString& Name) {
      AskedFolders << Folder;
      AskedNames << Name;
      if (!Answers.isEmpty())
        return Answers;
      return Answer ? QStringList{*Answer} : QStringList{};
    };
  }
};

std::string SettingsFile() {
  return SettingsFileName(ExecutablePath());
}

void WriteSettings(const std::string& Text) {
  EnsureFolderOf(SettingsFile());
  writeFile(SettingsFile(), Text);
}

QRect StoredRect() {
  TIniFile Ini(SettingsFile());
  return QRect(Ini.ReadInteger("FORM", "Left", -1), Ini.ReadInteger("FORM", "Top", -1),
               Ini.ReadInteger("FORM", "Width", -1), Ini.ReadInteger("FORM", "Height", -1));
}

std::vector<unsigned char> Tail(const std::vector<unsigned char>& Bytes, std::size_t From) {
  if (Bytes.size() <= From)
    return {};
  return {Bytes.begin() + static_cast<std::ptrdiff_t>(From), Bytes.end()};
}

QWidget* Control(TForm1& F, const QString& Name) {
  if (Name == "Label1")
    return F.Label1;
  if (Name == "eFN")
    return F.eFN;
  if (Name == "btOpen")
    return F.btOpen;
  if (Name == "Header")
    return F.Header;
  if (Name == "Label2")
    return F.Label2;
  if (Name == "btConvert")
    return F.btConvert;
  if (Name == "StatusBar")
    return F.StatusBar;
  return nullptr;
}

// The status text once Count files are queued, as the batch list words it.
QString QueuedStatus(std::size_t Count) {
  TBatchQueue Queue;
  Queue.Set(std::vector<TBatchFile>(Count));
  return Q(Queue.QueuedText({"~", "?"}));
}

// The controls in the layout's order.
std::array<QWidget*, ControlCount> Controls(TForm1& F) {
  return {F.Label1, F.eFN, F.btOpen, F.Header, F.Label2, F.btConvert, F.StatusBar};
}

QRect ToQRect(const TBounds& B) {
  return {B.Left, B.Top, B.Width, B.Height};
}

// The layout's answer for the window's client size, with the measures of the fonts it uses.
TFormLayout LayoutOfWindow(TForm1& F) {
  return FormLayout(F.width(), F.height(), F.Measures());
}

// An item of a menu as the tests compare them: empty for a separator; the caption with the
// shortcut after a tab, "[x] " or "[ ] " before a check box's, "(o) " or "( ) " before an
// exclusive group's, and in braces when greyed.
QString MenuItemText(bool Separator, const QString& Caption, const QString& Shortcut, bool Enabled,
                     bool Checkable, bool Checked, bool Radio) {
  if (Separator)
    return {};
  QString Text = Caption;
  if (!Shortcut.isEmpty())
    Text += "\t" + Shortcut;
  if (Radio)
    Text = (Checked ? "(o) " : "( ) ") + Text;
  else if (Checkable)
    Text = (Checked ? "[x] " : "[ ] ") + Text;
  return Enabled ? Text : "{" + Text + "}";
}

// The batch list's context menu, opened at At as a right click opens it, or from the keyboard
// (the list's context menu key); each item as Text gives it, and Pick, if given, then chosen.
QStringList OpenQueueMenu(TForm1& F, QPoint At, const QString& Pick, bool ByKeyboard,
                          const std::function<QString(const QAction*)>& Text) {
  QStringList Items;
  QTimer::singleShot(0, [&Items, &Pick, &Text] {
    auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!Menu)
      return;
    QAction* Chosen = nullptr;
    for (QAction* A : Menu->actions()) {
      Items << Text(A);
      if (A->text() == Pick)
        Chosen = A;
    }
    Menu->close();
    if (Chosen)
      Chosen->trigger();
  });
  if (ByKeyboard) {
    QContextMenuEvent Event(QContextMenuEvent::Keyboard, At, F.Queue->mapToGlobal(At));
    QApplication::sendEvent(F.Queue, &Event);
  } else {
    emit F.Queue->customContextMenuRequested(At);
  }
  return Items;
}

// The items of the batch list's context menu, greyed ones in parentheses and separators empty.
QStringList QueueMenuItems(TForm1& F, QPoint At, const QString& Pick = {},
                           bool ByKeyboard = false) {
  return OpenQueueMenu(F, At, Pick, ByKeyboard, [](const QAction* A) {
    return A->isSeparator() ? QString() : A->isEnabled() ? A->text() : "(" + A->text() + ")";
  });
}

// The batch list's context menu as shown, each item whole (MenuItemText).
QStringList ShownQueueMenu(TForm1& F, QPoint At) {
  return OpenQueueMenu(F, At, {}, false, [](const QAction* A) {
    return MenuItemText(A->isSeparator(), A->text(), A->shortcut().toString(), A->isEnabled(),
                        A->isCheckable(), A->isChecked(),
                        A->actionGroup() && A->actionGroup()->isExclusive());
  });
}

// The batch list's context menu as the window logic lists it for the rows selected and OnRow.
QStringList LogicQueueMenu(TForm1& F, std::size_t OnRow) {
  std::vector<std::size_t> Selected;
  for (const QModelIndex& Index : F.Queue->selectionModel()->selectedRows())
    Selected.push_back(static_cast<std::size_t>(Index.row()));
  QStringList Items;
  for (const TMenuItem& Item : F.Logic.QueueMenu(Selected, OnRow))
    Items << MenuItemText(Item.Separator, Q(Item.Caption), Q(Item.Shortcut), Item.Enabled,
                          Item.Checkable, Item.Checked, Item.RadioGroup != 0);
  return Items;
}

// Drags Mime over Target and drops it there, as a file manager does, offering a copy or a move.
// Returns whether the window took the drop, and checks that it never took it as a move (a file
// manager would then remove the file).
bool DropOn(QWidget* Target, const QMimeData& Mime) {
  const QPoint At = Target->rect().center();
  const Qt::DropActions Offered = Qt::CopyAction | Qt::MoveAction;
  QDragEnterEvent Enter(At, Offered, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Enter);
  QDragMoveEvent Move(At, Offered, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Move);
  QDropEvent Drop(QPointF(At), Offered, &Mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Target, &Drop);
  const bool Taken = Enter.isAccepted() && Move.isAccepted() && Drop.isAccepted();
  return Taken && Drop.dropAction() == Qt::CopyAction;
}

bool DropUrlsOn(QWidget* Target, const QList<QUrl>& Urls, const QString& Text = {}) {
  QMimeData Mime;
  Mime.setUrls(Urls);
  if (!Text.isEmpty())
    Mime.setText(Text);
  return DropOn(Target, Mime);
}

// A name's bytes as a file URL, percent-encoded as file managers send it.
QUrl FileUrl(const std::string& Path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(Path).toPercentEncoding("/"));
}

// A process this test started, ended and waited for when the test leaves early.
struct TOwnProcess : QProcess {
  ~TOwnProcess() override {
    if (state() != QProcess::NotRunning) {
      kill();
      waitForFinished();
    }
  }
};

} // namespace

class TestWindow : public QObject {
  Q_OBJECT

private:
  std::unique_ptr<TempDir> Config;
  std::unique_ptr<TempDir> Files;

  void Show(TForm1& F) {
    F.show();
    QVERIFY(QTest::qWaitForWindowExposed(&F));
    QTRY_VERIFY(!F.FramePending());
  }

private slots:
  void init() {
    Config = std::make_unique<TempDir>();
    Files = std::make_unique<TempDir>();
    qputenv("XDG_CONFIG_HOME", Config->path().string().c_str());
    QVERIFY(Q(SettingsFile()).startsWith(Q(Config->path().string())));
  }

  void cleanup() {
    Files.reset();
    Config.reset();
  }

  // -------------------------------------------------------------------------------------------

  // Every control at the rectangle the layout gives for the client size and what the window's
  // fonts measure (the layout's rules are its own table); fonts as large as at a higher DPI
  // change those measures.
  void layout_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("fontPixels"); // 0: the window's own fonts
    QTest::addColumn<bool>("queued");
    QTest::newRow("design size") << QSize(635, 546) << 0 << false;
    QTest::newRow("grown") << QSize(735, 626) << 0 << false;
    // The fonts of 120 DPI in a small window: the header view or the list keeps a line.
    QTest::newRow("250x180, 14-pixel font, batch") << QSize(250, 180) << 14 << true;
    for (const bool Queued : {false, true})
      for (const int Pixels : {11, 14, 17})
        for (const QSize Client : {QSize(200, 150), QSize(250, 175), QSize(320, 240)})
          QTest::addRow("%dx%d, %d-pixel font%s", Client.width(), Client.height(), Pixels,
                        Queued ? ", batch" : "")
              << Client << Pixels << Queued;
  }

  void layout() {
    QFETCH(QSize, client);
    QFETCH(int, fontPixels);
    QFETCH(bool, queued);
    TWindow W;
    if (fontPixels > 0) {
      QFont Font = W.Form.font();
      Font.setPixelSize(fontPixels);
      W.Form.setFont(Font);
      QFont StatusFont = W.Form.StatusBar->font();
      StatusFont.setPixelSize(fontPixels + 1);
      W.Form.StatusBar->setFont(StatusFont);
    }
    if (queued) {
      const std::string A = Files->file("a.hcn"), B = Files->file("b.hcn");
      writeFile(A, std::string(600, 'a'));
      writeFile(B, std::string(600, 'b'));
      W.Form.OpenGivenFiles({A, B});
    }
    Show(W.Form);
    QCOMPARE(W.Form.size(), QSize(635, 546));
    const TLayoutMeasures M = W.Form.Measures();
    QCOMPARE(M.Queued, queued);
    W.Form.resize(client);
    QTRY_COMPARE(W.Form.size(), client);
    TFormLayout Expected = LayoutOfWindow(W.Form);
    if (queued) {
      const TQueueLayout Split = QueueLayout(LayoutOf(Expected, TControl::Header), M);
      Expected[static_cast<std::size_t>(TControl::Header)] = Split.Header;
      QCOMPARE(W.Form.Queue->geometry(), ToQRect(Split.Queue));
    }
    for (std::size_t I = 0; I < ControlCount; ++I)
      QCOMPARE(Controls(W.Form)[I]->geometry(), ToQRect(Expected[I]));
    // The header view, and the list in a batch, keep a line of text, unless the window is too
    // low for that even without the description's growth; then, where a line of either fits,
    // one of them keeps it.
    const int Whole = client.height() - 35 - 49 - (W.Form.StatusBar->height() - 19);
    const bool HeaderLine = W.Form.Header->height() >= M.HeaderLineHeight &&
                            W.Form.Header->height() >= W.Form.Header->fontMetrics().lineSpacing();
    const bool ListLine = queued && W.Form.Queue->height() >= M.QueueLineHeight;
    if (Whole >= HeaderLeastHeight(M)) {
      QVERIFY(HeaderLine);
      if (queued)
        QVERIFY(ListLine);
    } else if (Whole >= std::min(M.HeaderLineHeight, queued ? M.QueueLineHeight : Whole)) {
      QVERIFY(HeaderLine || ListLine);
    }
  }

  void tabOrder() {
    TWindow W;
    Show(W.Form);
    QApplication::setActiveWindow(&W.Form);
    QVERIFY(QTest::qWaitForWindowActive(&W.Form));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(W.Form.eFN));
    const QList<QWidget*> Expected = {W.Form.Header, W.Form.btOpen, W.Form.btConvert, W.Form.eFN};
    for (QWidget* Next : Expected) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QTRY_COMPARE(QApplication::focusWidget(), Next);
    }
    QCOMPARE(W.Form.StatusBar->focusPolicy(), Qt::NoFocus);
  }

  void controls() {
    TWindow W;
    QCOMPARE(W.Form.windowTitle(), QString("Tovrast"));
    QCOMPARE(W.Form.Label1->text(), QString("Filename"));
    QCOMPARE(W.Form.btOpen->text(), QString("1. Select Input"));
    QCOMPARE(W.Form.btConvert->text(), QString("2. Convert"));
    QCOMPARE(W.Form.Label2->text(),
             QString("Converts file to 'streamed data capture' file in same folder with "
                     "extension '.cap'. The output file is suitable for use with the Trimble "
                     "'Convert to RINEX' tool."));
    QVERIFY(W.Form.Label2->wordWrap());
    QVERIFY(W.Form.eFN->text().isEmpty());
    QVERIFY(W.Form.Header->toPlainText().isEmpty());
    QVERIFY(W.Form.StatusText().isEmpty());
    QVERIFY(W.Form.Header->isReadOnly());
    QCOMPARE(W.Form.Header->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(W.Form.Header->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(W.Form.Header->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(W.Form.font().pixelSize(), 11);
    QCOMPARE(W.Form.Header->font().pixelSize(), 13);
    // Some monospaced fonts do not carry the fixed-pitch flag; equal advances are what counts.
    const QFontMetrics HeaderMetrics(W.Form.Header->font());
    QCOMPARE(HeaderMetrics.horizontalAdvance("iiiiii"), HeaderMetrics.horizontalAdvance("MMMMMM"));
    // The status line keeps the status font; inheriting the window's 11 px would be a fault.
    QCOMPARE(W.Form.StatusBar->font(), QApplication::font("QStatusBar"));
    QVERIFY(W.Form.minimumSize().isNull());
    QVERIFY(!W.Form.OpenDialog); // made on first use only
    Show(W.Form);
    QVERIFY(W.Form.StatusBar->SizeGrip()->isVisible());
  }

  // -------------------------------------------------------------------------------------------
  // Select Input

  void openDialog() {
    TWindow W;
    const QString Folder = Q(Files->path().string()) + "/";
    QFileDialog* D = W.Form.PrepareOpenDialog(Folder, "base.hcn");
    QCOMPARE(D, W.Form.OpenDialog);
    // "*" rather than "*.*": on Linux "*.*" would hide files without a dot.
    QCOMPARE(D->nameFilters(), QStringList({"HCN Files (*.hcn)", "All Files (*)"}));
    QCOMPARE(D->selectedNameFilter(), QString("HCN Files (*.hcn)"));
    QCOMPARE(D->defaultSuffix(), QString("hcn"));
    QCOMPARE(D->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(D->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(QDir(D->directory()).canonicalPath(), QDir(Folder).canonicalPath());
    QCOMPARE(W.Form.PrepareOpenDialog(Folder, "x.hcn"), D);
  }

  // -------------------------------------------------------------------------------------------
  // Settings

  void settingsRestored_data() {
    QTest::addColumn<QString>("ini");
    // Outer bounds; null: the window keeps its own; (0, 0, -1, -1): the screen's available area.
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<QString>("box");
    QTest::newRow("bounds and name restored")
        << "[FORM]\nTop=40\nLeft=30\nWidth=500\nHeight=400\n[OPTIONS]\nLastFN=/x/y.hcn\n"
        << QRect(30, 40, 500, 400) << "/x/y.hcn";
    QTest::newRow("Top -5000 pulled back on screen")
        << "[FORM]\nTop=-5000\nLeft=30\nWidth=500\nHeight=400\n"
        << QRect(30, 0, 500, 400) << "";
    QTest::newRow("hexadecimal values") << "[FORM]\nTop=0x20\nLeft=$64\nWidth=x1F4\nHeight=400\n"
                                        << QRect(100, 32, 500, 400) << "";
    QTest::newRow("too large, cut to the screen")
        << "[FORM]\nTop=10\nLeft=10\nWidth=5000\nHeight=4000\n"
        << QRect(0, 0, -1, -1) << "";
    QTest::newRow("off to the right, pulled in")
        << "[FORM]\nTop=10\nLeft=700\nWidth=500\nHeight=400\n"
        << QRect(300, 10, 500, 400) << "";
    QTest::newRow("names matched without regard to case")
        << "[form]\ntop=50\nLEFT=60\nWidth=500\nheight=400\n[Options]\nlastfn=/a b/c.hcn\n"
        << QRect(60, 50, 500, 400) << "/a b/c.hcn";
    QTest::newRow("malformed values keep the window's own")
        << "[FORM]\nTop=abc\nLeft=1.5\nWidth=\nHeight=12px\n"
        << QRect() << "";
    QTest::newRow("no file") << "" << QRect() << "";
  }

  void settingsRestored() {
    QFETCH(QString, ini);
    QFETCH(QRect, expected);
    QFETCH(QString, box);
    if (!ini.isEmpty())
      WriteSettings(ini.toStdString());
    TWindow W;
    Show(W.Form);
    QCOMPARE(W.Form.SettingsPath(), Q(SettingsFile()));
    QCOMPARE(W.Form.eFN->text(), box);
    QVERIFY(W.Form.Header->toPlainText().isEmpty()); // only the name comes back
    QVERIFY(W.Errors.isEmpty());
    if (expected == QRect(0, 0, -1, -1))
      expected = QGuiApplication::primaryScreen()->availableGeometry();
    if (expected.isNull()) {
      QCOMPARE(W.Form.size(), QSize(635, 546));
      expected = W.Form.frameGeometry();
    }
    QTRY_COMPARE(W.Form.frameGeometry(), expected);
    // Closing without moving stores the same bounds: nothing grows or drifts by the frame.
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    QCOMPARE(StoredRect(), expected);
  }

  void settingsPartlyStored_data() {
    // Outer bounds: -1 is what the desktop gives a window without settings (frame included),
    // FarRight the left edge that puts such a window against the screen's right edge. (The
    // offscreen platform places every window at the top left, so a missing Top or Left is
    // tried under a window manager, in restartKeepsPlaceUnderWindowManager.)
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("only Width, height with the frame") << "[FORM]\nWidth=500\n"
                                                       << QRect(-1, -1, 500, -1);
    QTest::newRow("only Height, width with the frame") << "[FORM]\nHeight=400\n"
                                                       << QRect(-1, -1, -1, 400);
    QTest::newRow("Width 0 counts as missing") << "[FORM]\nTop=40\nLeft=30\nWidth=0\nHeight=400\n"
                                               << QRect(30, 40, -1, 400);
    QTest::newRow("Left far right, pulled in by the framed width") << "[FORM]\nLeft=5000\nTop=20\n"
                                                                   << QRect(FarRight, 20, -1, -1);
  }

  void settingsPartlyStored() {
    QFETCH(QString, ini);
    QFETCH(QRect, expected);
    QRect Desktop;
    {
      TWindow D;
      Show(D.Form);
      Desktop = D.Form.frameGeometry();
    }
    std::filesystem::remove(SettingsFile());
    WriteSettings(ini.toStdString());
    const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
    expected = QRect(expected.x() == FarRight ? Area.x() + Area.width() - Desktop.width()
                     : expected.x() == -1     ? Desktop.x()
                                              : expected.x(),
                     expected.y() == -1 ? Desktop.y() : expected.y(),
                     expected.width() == -1 ? Desktop.width() : expected.width(),
                     expected.height() == -1 ? Desktop.height() : expected.height());
    TWindow W;
    Show(W.Form);
    QTRY_COMPARE(W.Form.frameGeometry(), expected);
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    QCOMPARE(StoredRect(), expected);
  }

  void settingsFirstRun() {
    TWindow W;
    QVERIFY(!std::filesystem::exists(SettingsFile()));
    Show(W.Form);
    W.Form.eFN->setText("/some/where.hcn");
    const QRect Outer = W.Form.frameGeometry();
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    const auto Raw = readFile(SettingsFile());
    const QString Text = QString::fromLatin1(reinterpret_cast<const char*>(Raw.data()),
                                             static_cast<qsizetype>(Raw.size()));
    for (const char* Key : {"Top=", "Left=", "Width=", "Height=", "LastFN="})
      QVERIFY2(Text.contains(Key), Key);
    QCOMPARE(StoredRect(), Outer);
    QCOMPARE(Q(TIniFile(SettingsFile()).ReadString("OPTIONS", "LastFN", "?")),
             QString("/some/where.hcn"));
  }

  void settingsWindowState_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("maximized stores the maximized bounds") << "maximized";
    QTest::newRow("minimized stores the restored bounds") << "minimized";
    QTest::newRow("moved and resized stores the new bounds") << "moved";
  }

  void settingsWindowState() {
    QFETCH(QString, state);
    WriteSettings("[FORM]\nTop=40\nLeft=30\nWidth=500\nHeight=400\n");
    TWindow W;
    Show(W.Form);
    QTRY_COMPARE(W.Form.frameGeometry(), QRect(30, 40, 500, 400));
    QRect Expected(30, 40, 500, 400);
    if (state == "maximized") {
      W.Form.showMaximized();
      QTRY_VERIFY(W.Form.isMaximized());
      QTRY_VERIFY(W.Form.frameGeometry() != Expected);
      Expected = W.Form.frameGeometry();
    } else if (state == "minimized") {
      W.Form.showMinimized();
      QTRY_VERIFY(W.Form.isMinimized());
    } else {
      const QMargins M = W.Form.windowHandle()->frameMargins();
      W.Form.setGeometry(QRect(120, 110, 400, 300));
      QTRY_COMPARE(W.Form.geometry(), QRect(120, 110, 400, 300));
      Expected = QRect(120, 110, 400, 300).marginsAdded(M);
    }
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    QCOMPARE(StoredRect(), Expected);
  }

  void settingsOtherContentKept() {
    WriteSettings("; kept comment\n[FORM]\nTop=40\nExtra=yes\nLeft=30\nWidth=500\nHeight=400\n"
                  "[OTHER]\nKey=Value\n");
    TWindow W;
    Show(W.Form);
    W.Form.eFN->setText("/n.hcn");
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    TIniFile Ini(SettingsFile());
    QCOMPARE(Q(Ini.ReadString("FORM", "Extra", "")), QString("yes"));
    QCOMPARE(Q(Ini.ReadString("OTHER", "Key", "")), QString("Value"));
    QCOMPARE(Q(Ini.ReadString("OPTIONS", "LastFN", "")), QString("/n.hcn"));
    const auto Raw = readFile(SettingsFile());
    QVERIFY(std::string(Raw.begin(), Raw.end()).find("; kept comment") != std::string::npos);
  }

  void settingsUnchangedNotRewritten() {
    // Values equal to the stored ones, though written differently: the file stays as it was.
    const std::string Text = "[form]\nTop=0x20\nLeft=30\nWidth=500\nHeight=400\n"
                             "[OPTIONS]\nLastFN=/x.hcn\n";
    WriteSettings(Text);
    TWindow W;
    Show(W.Form);
    QTRY_COMPARE(W.Form.frameGeometry(), QRect(30, 32, 500, 400));
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    const auto Raw = readFile(SettingsFile());
    QCOMPARE(std::string(Raw.begin(), Raw.end()), Text);
  }

  void settingsTwoUsers() {
    TempDir Second;
    const std::string First = SettingsFile();
    {
      TWindow W;
      Show(W.Form);
      W.Form.eFN->setText("/first.hcn");
      QVERIFY(W.Form.close());
      W.Form.FormDestroy();
    }
    qputenv("XDG_CONFIG_HOME", Second.path().string().c_str());
    {
      TWindow W;
      Show(W.Form);
      QVERIFY(W.Form.eFN->text().isEmpty()); // nothing of the first user's
      W.Form.eFN->setText("/second.hcn");
      QVERIFY(W.Form.close());
      W.Form.FormDestroy();
    }
    QVERIFY(SettingsFile() != First);
    QCOMPARE(Q(TIniFile(First).ReadString("OPTIONS", "LastFN", "")), QString("/first.hcn"));
    QCOMPARE(Q(TIniFile(SettingsFile()).ReadString("OPTIONS", "LastFN", "")),
             QString("/second.hcn"));
  }

  void settingsFolderCannotBeMade() {
    // Neither variable gives an absolute folder, so the settings path is relative, and its
    // folder cannot be made in a current folder without "Korvane".
    const QByteArray OldHome = qgetenv("HOME");
    const QString OldCwd = QDir::currentPath();
    qputenv("XDG_CONFIG_HOME", "relative");
    qputenv("HOME", "relative");
    QVERIFY(QDir::setCurrent(Q(Files->path().string())));
    {
      TWindow W;
      W.Form.eFN->setText("/kept.hcn");
      Show(W.Form);
      QTRY_COMPARE(W.Errors, QStringList{"Unable to create directory"});
      QCOMPARE(W.Form.windowTitle(), QString("Tovrast")); // the rest was skipped
      QCOMPARE(W.Form.eFN->text(), QString("/kept.hcn"));
      QVERIFY(W.Form.close());
      W.Form.FormDestroy(); // cannot write either; swallowed
    }
    QVERIFY(QDir::setCurrent(OldCwd));
    qputenv("HOME", OldHome);
    QVERIFY(!QDir(Q(Files->path().string()) + "/Korvane").exists());
  }

  void caption() {
    TWindow W;
    QCOMPARE(W.Form.windowTitle(), QString("Tovrast"));
    Show(W.Form);
    QCOMPARE(W.Form.windowTitle(), QString("Tovrast (Build 3)"));
  }

  void screenInfo_data() {
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("work");    // left, top, right, bottom
    QTest::addColumn<QList<int>>("desktop"); // left, top, right, bottom
    QTest::newRow("one screen, its available area")
        << QList<QRect>{QRect(0, 0, 1920, 1080)} << QRect(0, 0, 1920, 1040) << 1
        << QList<int>{0, 0, 1920, 1040} << QList<int>{0, 0, 1920, 1080};
    QTest::newRow("two side by side")
        << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)}
        << QRect(0, 0, 1920, 1040) << 2 << QList<int>{0, 0, 1920, 1040}
        << QList<int>{0, 0, 3840, 1080};
    QTest::newRow("second left of and below the primary")
        << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(-1280, 200, 1280, 1024)}
        << QRect(0, 30, 1920, 1050) << 2 << QList<int>{0, 30, 1920, 1080}
        << QList<int>{-1280, 0, 1920, 1224};
  }

  void screenInfo() {
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, available);
    QFETCH(int, count);
    QFETCH(QList<int>, work);
    QFETCH(QList<int>, desktop);
    const TScreenInfo S = TForm1::MakeScreenInfo(screens, available);
    QCOMPARE(S.MonitorCount, count);
    const TBounds& P = S.PrimaryWorkArea;
    const TBounds& D = S.DesktopRect;
    const auto Edges = [](const TBounds& B) {
      return QList<int>{B.Left, B.Top, static_cast<int>(B.Right()), static_cast<int>(B.Bottom())};
    };
    QCOMPARE(Edges(P), work);
    QCOMPARE(Edges(D), desktop);
  }

  // -------------------------------------------------------------------------------------------
  // Close signals

  void closeSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
  }

  void closeSignal() {
    QFETCH(int, signal);
    TWindow W;
    Show(W.Form);
    W.Form.eFN->setText("/signalled.hcn");
    QVERIFY(std::raise(signal) == 0);
    QTRY_VERIFY(!W.Form.isVisible());
    W.Form.FormDestroy();
    QCOMPARE(Q(TIniFile(SettingsFile()).ReadString("OPTIONS", "LastFN", "")),
             QString("/signalled.hcn"));
    QCOMPARE(StoredRect().size(), W.Form.frameGeometry().size());
  }

  // -------------------------------------------------------------------------------------------
  // Under a real window manager

  void restartKeepsPlaceUnderWindowManager_data() {
    QTest::addColumn<QString>("ini");
    // The first stored bounds; null: not checked; -1: as a first run stores it.
    QTest::addColumn<QRect>("expected");
    QTest::newRow("stored bounds") << "[FORM]\nTop=50\nLeft=60\nWidth=700\nHeight=500\n"
                                   << QRect(60, 50, 700, 500);
    QTest::newRow("first run, placed by the window manager") << "" << QRect();
    QTest::newRow("only Left, top placed by the window manager") << "[FORM]\nLeft=300\n"
                                                                 << QRect(300, -1, -1, -1);
    QTest::newRow("only Top, left placed by the window manager") << "[FORM]\nTop=300\n"
                                                                 << QRect(-1, 300, -1, -1);
    QTest::newRow("no Height, title bar kept") << "[FORM]\nTop=50\nLeft=60\nWidth=700\n"
                                               << QRect(60, 50, 700, -1);
    QTest::newRow("no Width, frame kept") << "[FORM]\nTop=50\nLeft=60\nHeight=500\n"
                                          << QRect(60, 50, -1, 500);
  }

  void restartKeepsPlaceUnderWindowManager() {
    QFETCH(QString, ini);
    QFETCH(QRect, expected);
    // Only a window manager frames a window after it is mapped, which is what could make the
    // stored bounds grow or drift on each start; the offscreen platform cannot show that.
    const QString Xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString Openbox = QStandardPaths::findExecutable("openbox");
    if (Xvfb.isEmpty() || Openbox.isEmpty())
      QSKIP("needs Xvfb and openbox");

    TOwnProcess Server;
    Server.start(Xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY(Server.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(Server.canReadLine(), 20000);
    const QString DisplayName = ":" + QString::fromLatin1(Server.readLine()).trimmed();

    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("DISPLAY", DisplayName);
    Env.insert("HOME", Q(Config->path().string()));
    Env.insert("XDG_CONFIG_HOME", Q(Config->path().string()));
    Env.insert("QT_QPA_PLATFORM", "xcb");
    // In a sanitizer build the X11 platform's session-bus client leaks one buffer of libdbus's
    // own; only that is let pass, the window's own allocations are still checked.
    const std::string Suppressions = Files->file("lsan.supp");
    writeFile(Suppressions, std::string("leak:libdbus-1.so\n"));
    Env.insert("LSAN_OPTIONS", "suppressions=" + Q(Suppressions));
    TOwnProcess Wm;
    Wm.setProcessEnvironment(Env);
    Wm.start(Openbox, {"--startup", "echo openbox-ready"});
    QVERIFY(Wm.waitForStarted());
    QByteArray WmOutput;
    QTRY_VERIFY2_WITH_TIMEOUT((WmOutput += Wm.readAllStandardOutput()).contains("openbox-ready"),
                              qPrintable(DisplayName + " " + Wm.readAllStandardError()), 20000);

    // Bounds stored in part are compared with what a first run stores, taken in a run before.
    const bool Partly = expected.x() == -1 || expected.y() == -1 || expected.width() == -1 ||
                        expected.height() == -1;
    if (!ini.isEmpty() && !Partly)
      WriteSettings(ini.toStdString());
    QList<QRect> Stored;
    for (int Run = Partly ? -1 : 0; Run < 3; ++Run) {
      TOwnProcess Child;
      Env.insert("TST_WINDOW_CHILD", "1");
      Child.setProcessEnvironment(Env);
      Child.start(QCoreApplication::applicationFilePath(), {});
      QVERIFY(Child.waitForStarted());
      QByteArray Output;
      QTRY_VERIFY2_WITH_TIMEOUT((Output += Child.readAllStandardOutput()).contains("ready"),
                                Child.readAllStandardError().constData(), 20000);
      Child.terminate(); // SIGTERM, closing the window as its close button does
      QVERIFY(Child.waitForFinished(20000));
      QVERIFY2(Child.exitCode() == 0, Child.readAllStandardError().constData());
      if (Run < 0) {
        const QRect First = StoredRect();
        expected = QRect(expected.x() == -1 ? First.x() : expected.x(),
                         expected.y() == -1 ? First.y() : expected.y(),
                         expected.width() == -1 ? First.width() : expected.width(),
                         expected.height() == -1 ? First.height() : expected.height());
        std::filesystem::remove(SettingsFile());
        WriteSettings(ini.toStdString());
        continue;
      }
      Stored << StoredRect();
    }
    if (!expected.isNull())
      QCOMPARE(Stored.first(), expected);
    QCOMPARE(Stored.at(1), Stored.at(0));
    QCOMPARE(Stored.at(2), Stored.at(0));
    Wm.terminate();
    QVERIFY(Wm.waitForFinished(20000));
    Server.terminate();
    QVERIFY(Server.waitForFinished(20000));
  }

  // -------------------------------------------------------------------------------------------
  // Every text readable

  void textsWhole_data() {
    QTest::addColumn<int>("statusPoints"); // 0: the desktop's own status font
    QTest::newRow("desktop fonts") << 0;
    QTest::newRow("status font 9 pt") << 9;
    QTest::newRow("status font 12 pt") << 12;
    QTest::newRow("status font 15 pt") << 15;
  }

  void textsWhole() {
    QFETCH(int, statusPoints);
    const QFont OldStatusFont = QApplication::font("QStatusBar");
    struct TRestore {
      QFont F;
      ~TRestore() { QApplication::setFont(F, "QStatusBar"); }
    } Restore{OldStatusFont};
    if (statusPoints > 0) {
      QFont F = OldStatusFont;
      F.setPointSize(statusPoints);
      QApplication::setFont(F, "QStatusBar");
    }
    TWindow W;
    Show(W.Form);
    TForm1& F = W.Form;
    const QRect Client = F.rect();

    // Label2: every pixel its sentence paints, wrapped at its width in its own font, lies
    // inside it. A copy of the label with room to spare shows where the ink ends.
    QLabel Probe(F.Label2->text());
    Probe.setFont(F.Label2->font());
    Probe.setWordWrap(true);
    Probe.setAlignment(F.Label2->alignment());
    Probe.resize(F.Label2->width(), 4 * F.Label2->height() + 100);
    const QImage Ink = Probe.grab().toImage();
    const QRgb Background = Ink.pixel(Ink.width() - 1, Ink.height() - 1);
    int LastInkRow = -1;
    for (int Y = 0; Y < Ink.height(); ++Y)
      for (int X = 0; X < Ink.width(); ++X)
        if (Ink.pixel(X, Y) != Background) {
          LastInkRow = Y;
          break;
        }
    QVERIFY(LastInkRow >= 0);
    const double InkBottom = (LastInkRow + 1) / Ink.devicePixelRatio();
    QVERIFY2(
        InkBottom <= F.Label2->height(),
        qPrintable(
            QString("text ends at %1, label is %2 high").arg(InkBottom).arg(F.Label2->height())));

    // The status line is as tall as a line of its font and sits at the bottom, full width.
    QVERIFY2(F.StatusBar->height() >= F.StatusBar->fontMetrics().height(),
             qPrintable(QString("status line %1 high, its font needs %2")
                            .arg(F.StatusBar->height())
                            .arg(F.StatusBar->fontMetrics().height())));
    QCOMPARE(F.StatusBar->geometry().bottom(), Client.bottom());
    QCOMPARE(F.StatusBar->width(), Client.width());

    // Nothing overlaps, and everything stays inside the window.
    const QList<QWidget*> All = {F.Label1, F.eFN,       F.btOpen,   F.Header,
                                 F.Label2, F.btConvert, F.StatusBar};
    for (QWidget* A : All) {
      QVERIFY2(Client.contains(A->geometry()), A->metaObject()->className());
      for (QWidget* B : All)
        if (A != B && A->geometry().intersects(B->geometry()))
          QFAIL(qPrintable(QString("%1 overlaps %2")
                               .arg(A->metaObject()->className())
                               .arg(QString::fromLatin1(B->metaObject()->className()))));
    }
    // Each control where the layout puts it for what these fonts measure.
    const TFormLayout Expected = LayoutOfWindow(F);
    for (std::size_t I = 0; I < ControlCount; ++I)
      QCOMPARE(Controls(F)[I]->geometry(), ToQRect(Expected[I]));
  }

  void textsWholeAtScale_data() {
    QTest::addColumn<QString>("scale");
    QTest::newRow("1x") << "1";
    QTest::newRow("1.5x") << "1.5";
    QTest::newRow("2x") << "2";
  }

  void textsWholeAtScale() {
    QFETCH(QString, scale);
    // The scale factor is read once, when the application starts: the checks run again in a
    // process of their own.
    TOwnProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_SCALE_FACTOR", scale);
    // A screen large enough for the design size at every scale, so the window is not fitted
    // to a smaller one.
    const std::string Screens = Files->file("screens.json");
    writeFile(Screens, std::string(R"({"screens": [{"name": "big", "x": 0, "y": 0, )"
                                   R"("width": 3000, "height": 2400, "logicalDpi": 96}]})"));
    Env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + Q(Screens));
    Child.setProcessEnvironment(Env);
    Child.setProcessChannelMode(QProcess::MergedChannels);
    Child.start(QCoreApplication::applicationFilePath(), {"textsWhole"});
    QVERIFY(Child.waitForStarted());
    QVERIFY(Child.waitForFinished(60000));
    const QByteArray Output = Child.readAll();
    QVERIFY2(Child.exitStatus() == QProcess::NormalExit && Child.exitCode() == 0,
             Output.constData());
  }

  void statusToolTipAndCopy_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::newRow("short text, no tooltip") << "File is too small to evaluate!" << true;
    QTest::newRow("long text, whole text as tooltip")
        << "XCopyFile: ERROR! Cannot write '/home/surveyor/" +
               QString("a-rather-long-folder-name/").repeated(8) +
               "base.cap': No space left on device"
        << false;
  }

  void statusToolTipAndCopy() {
    QFETCH(QString, text);
    QFETCH(bool, fits);
    TWindow W;
    Show(W.Form);
    TStatusBar* Bar = W.Form.StatusBar;
    W.Form.Stat(text);
    // Shortened in the real font: it fits, and the file name and the reason stay in view.
    const QString Shown = Bar->ShownText();
    QVERIFY2(Bar->fontMetrics().horizontalAdvance(Shown) <= Bar->width(), qPrintable(Shown));
    QVERIFY2(Shown.endsWith(fits ? text : "/base.cap': No space left on device"),
             qPrintable(Shown));
    QCOMPARE(Shown == text, fits);
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    QHelpEvent Help(QEvent::ToolTip, QPoint(20, Bar->height() / 2),
                    Bar->mapToGlobal(QPoint(20, Bar->height() / 2)));
    QApplication::sendEvent(Bar, &Help);
    if (fits) {
      QVERIFY(!QToolTip::isVisible());
    } else {
      QTRY_VERIFY(QToolTip::isVisible());
      QCOMPARE(QToolTip::text(), text);
      QToolTip::hideText();
    }

    // The context menu's "Copy" puts the whole text on the clipboard, shortened or not.
    QCOMPARE(Bar->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* Copy = nullptr;
    for (QAction* A : Bar->actions())
      if (A->text() == "Copy")
        Copy = A;
    QVERIFY(Copy);
    QGuiApplication::clipboard()->clear();
    Copy->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
  }

  // In the status font's own widths, at the design size: a text naming paths below folders with
  // spaces loses those folders, not the names, the sizes, "to" or the seconds.
  void statusKeepsNamesAtDesignSize_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("kept");
    const QString E = QString::fromUtf8("\xE2\x80\xA6");
    const QString Logs = "/tmp/tmp.Ab12CdEf34/Survey 2026/Day 1/logs/";
    QTest::newRow("completion") << " Converted " + Logs + "BASE_0706.hcn (1,012,736)  to " + Logs +
                                       "BASE_0706.cap (1,012,224); 0.02 seconds."
                                << QStringList{" Converted /" + E + "/",
                                               "/BASE_0706.hcn (1,012,736)  to /" + E + "/",
                                               "/BASE_0706.cap (1,012,224); 0.02 seconds."};
  }

  void statusKeepsNamesAtDesignSize() {
    QFETCH(QString, text);
    QFETCH(QStringList, kept);
    TWindow W;
    Show(W.Form);
    QCOMPARE(W.Form.size(), QSize(635, 546));
    TStatusBar* Bar = W.Form.StatusBar;
    W.Form.Stat(text);
    const QString Shown = Bar->ShownText();
    QVERIFY2(Shown != text, qPrintable(Shown));
    QVERIFY2(Bar->fontMetrics().horizontalAdvance(Shown) <= Bar->width(), qPrintable(Shown));
    QVERIFY2(Shown.startsWith(kept.front()), qPrintable(Shown));
    QVERIFY2(Shown.endsWith(kept.back()), qPrintable(Shown));
    for (const QString& Part : kept)
      QVERIFY2(Shown.contains(Part), qPrintable(Shown + " | " + Part));
    QVERIFY2(!Shown.contains("Survey"), qPrintable(Shown));
  }

  void returnPressesFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Return on Select Input") << "btOpen" << int(Qt::Key_Return);
    QTest::newRow("Enter on Select Input") << "btOpen" << int(Qt::Key_Enter);
    QTest::newRow("Return on Convert") << "btConvert" << int(Qt::Key_Return);
    QTest::newRow("Enter on Convert") << "btConvert" << int(Qt::Key_Enter);
  }

  void returnPressesFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    TWindow W;
    Show(W.Form);
    QApplication::setActiveWindow(&W.Form);
    QVERIFY(QTest::qWaitForWindowActive(&W.Form));
    QWidget* B = Control(W.Form, button);
    B->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), B);
    QSignalSpy Status(&W.Form, &TForm1::StatusChanged);
    const Qt::KeyboardModifiers Mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(B, Qt::Key(key), Mods);
    if (B == W.Form.btOpen) {
      QCOMPARE(W.AskedNames.size(), 1); // the file chooser was asked, once
      QCOMPARE(Status.count(), 0);
    } else {
      QCOMPARE(W.AskedNames.size(), 0);
      QCOMPARE(W.Form.StatusText(), QString("XCopyFile: ERROR! Missing source file "));
    }
    // Return with a modifier is not a press.
    W.AskedNames.clear();
    W.Form.Stat(QString());
    QTest::keyClick(B, Qt::Key(key), Mods | Qt::ControlModifier);
    QCOMPARE(W.AskedNames.size(), 0);
    QVERIFY(W.Form.StatusText().isEmpty());
  }

  void accessibleNames() {
    TWindow W;
    QCOMPARE(W.Form.Label1->buddy(), static_cast<QWidget*>(W.Form.eFN));
    const auto Name = [](QWidget* C) {
      QAccessibleInterface* A = QAccessible::queryAccessibleInterface(C);
      return A ? A->text(QAccessible::Name) : QString();
    };
    QCOMPARE(Name(W.Form.eFN), QString("Filename"));
    QCOMPARE(Name(W.Form.btOpen), QString("1. Select Input"));
    QCOMPARE(Name(W.Form.btConvert), QString("2. Convert"));
    for (const QString C :
         {"Label1", "eFN", "btOpen", "Header", "Label2", "btConvert", "StatusBar"})
      QVERIFY2(!Name(Control(W.Form, C)).isEmpty(), qPrintable(C));
    QVERIFY(Name(W.Form.Header) != Name(W.Form.eFN));
  }

  // -------------------------------------------------------------------------------------------
  // Files dropped on the window

  void dropFile_data() {
    QTest::addColumn<QString>("target");
    // Names in the test folder ("<dir>" the folder itself, a name with "://" a URL as it is).
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("text"); // the drop's text, besides its URLs
    QTest::addColumn<QString>("box");  // expected box, "%1" the test folder, "" unchanged
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("status");
    const QString Header = QString(512, 'D');
    const QString Old = "previous header", OldStatus = "previous status";
    QTest::newRow("file on the box") << "eFN" << QStringList{"d.hcn"} << ""
                                     << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("file on the header view") << "Header" << QStringList{"d.hcn"} << ""
                                             << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("file on the header view's frame") << "HeaderFrame" << QStringList{"d.hcn"} << ""
                                                     << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("file on Label2") << "Label2" << QStringList{"d.hcn"} << ""
                                    << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("file on the status line") << "StatusBar" << QStringList{"d.hcn"} << ""
                                             << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("file on the Convert button") << "btConvert" << QStringList{"d.hcn"} << ""
                                                << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("several files, queued, the first in the box")
        << "eFN" << QStringList{"d.hcn", "e.hcn"} << ""
        << "%1/d.hcn" << Header << QueuedStatus(2);
    QTest::newRow("path from the URL, not from the text")
        << "eFN" << QStringList{"d.hcn"} << "/elsewhere/x.hcn"
        << "%1/d.hcn" << Header << OldStatus;
    QTest::newRow("spaces and a percent sign in the name")
        << "Header" << QStringList{"a b%20c.hcn"} << ""
        << "%1/a b%20c.hcn" << QString(512, 'S') << OldStatus;
    QTest::newRow("too small, as Select Input")
        << "eFN" << QStringList{"small.hcn"} << ""
        << "%1/small.hcn" << Old << "File is too small to evaluate!";
    QTest::newRow("missing, as Select Input")
        << "Header" << QStringList{"missing.hcn"} << ""
        << "%1/missing.hcn" << Old << "File '%1/missing.hcn' does not exist!";
    QTest::newRow("folder, its HCN files queued")
        << "eFN" << QStringList{"<dir>"} << ""
        << "%1/a b%20c.hcn" << QString(512, 'S') << QueuedStatus(4);
    QTest::newRow("folder first, file second: all queued")
        << "Header" << QStringList{"<dir>", "d.hcn"} << ""
        << "%1/a b%20c.hcn" << QString(512, 'S') << QueuedStatus(5);
    QTest::newRow("remote URL refused")
        << "eFN" << QStringList{"https://example.org/logs/d.hcn"} << ""
        << "" << Old
        << "Cannot open 'https://example.org/logs/d.hcn': only local files can be opened!";
    QTest::newRow("file URL of another host refused")
        << "Header" << QStringList{"file://server/logs/d.hcn"} << ""
        << "" << Old << "Cannot open 'file://server/logs/d.hcn': only local files can be opened!";
  }

  void dropFile() {
    QFETCH(QString, target);
    QFETCH(QStringList, dropped);
    QFETCH(QString, text);
    QFETCH(QString, box);
    QFETCH(QString, header);
    QFETCH(QString, status);
    writeFile(Files->file("d.hcn"), std::string(600, 'D'));
    writeFile(Files->file("e.hcn"), std::string(600, 'E'));
    writeFile(Files->file("a b%20c.hcn"), std::string(600, 'S'));
    writeFile(Files->file("small.hcn"), std::string(100, 's'));
    TWindow W;
    Show(W.Form);
    W.Form.eFN->setText("/old/box.hcn");
    W.Form.Header->setPlainText("previous header");
    W.Form.Stat("previous status");
    QList<QUrl> Urls;
    for (const QString& Name : dropped) {
      if (Name.contains("://"))
        Urls << QUrl(Name);
      else
        Urls << QUrl::fromLocalFile(Name == "<dir>" ? Q(Files->path().string())
                                                    : Q(Files->file(Name.toStdString())));
    }
    QWidget* Target = target == "Header"        ? W.Form.Header->viewport()
                      : target == "HeaderFrame" ? W.Form.Header
                                                : Control(W.Form, target);
    QVERIFY(Target);

    QVERIFY(DropUrlsOn(Target, Urls, text));

    const QString Folder = Q(Files->path().string());
    QCOMPARE(W.Form.eFN->text(), box.isEmpty() ? QString("/old/box.hcn") : box.arg(Folder));
    QCOMPARE(W.Form.Header->toPlainText(), header);
    QCOMPARE(W.Form.StatusText(), status.contains("%1") ? status.arg(Folder) : status);
    QVERIFY(W.Errors.isEmpty());
  }

  // Several files at once: one too short to have a header, one whose capture name is a folder,
  // one that converts. Each outcome stays in the list after the run and is copied whole; the
  // status line ends with the summary.
  void batch_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped together") << "drop";
    QTest::newRow("chosen together in the dialog") << "dialog";
    QTest::newRow("named on the command line") << "arguments";
  }

  void batch() {
    QFETCH(QString, how);
    const std::string Short = Files->file("a_short.hcn");
    const std::string Blocked = Files->file("b_blocked.hcn");
    const std::string Good = Files->file("c_good.hcn");
    writeFile(Short, std::string(100, 's'));
    writeFile(Blocked, std::string(700, 'B'));
    std::filesystem::create_directories(CaptureFileName(Blocked));
    // A header of 'G's before a whole Trimble stream, so that it converts without a warning.
    std::vector<unsigned char> GoodBytes = makeBytes(40512);
    std::fill_n(GoodBytes.begin(), 512, 'G');
    writeFile(Good, GoodBytes);
    TWindow W;
    Show(W.Form);
    QVERIFY(W.Form.Queue->isHidden());
    const QRect WholeHeader = W.Form.Header->geometry();
    if (how == "drop") {
      QVERIFY(DropUrlsOn(W.Form.Header->viewport(),
                         {QUrl::fromLocalFile(Q(Short)), QUrl::fromLocalFile(Q(Blocked)),
                          QUrl::fromLocalFile(Q(Good))}));
    } else if (how == "dialog") {
      W.Answers = {Q(Good), Q(Short), Q(Blocked)}; // in the order they were clicked
      W.Form.btOpen->click();
    } else {
      std::vector<std::string> Args{"--", Short, Blocked, Good};
      std::vector<std::string> Given;
      QVERIFY(!WindowFileArguments(Args, Given));
      W.Form.OpenGivenFiles(Given);
    }
    // Queued: the list below the header view, the number of files, the first in the box.
    QVERIFY(W.Form.Queue->isVisible());
    QCOMPARE(W.Form.Queue->Count(), 3);
    QCOMPARE(W.Form.Queue->Whole(0), Q(Short));
    QCOMPARE(W.Form.StatusText(), QueuedStatus(3));
    QCOMPARE(W.Form.eFN->text(), Q(Short));
    // The header view shares its place with the list as the layout divides it.
    const TQueueLayout Split =
        QueueLayout(LayoutOf(LayoutOfWindow(W.Form), TControl::Header), W.Form.Measures());
    QCOMPARE(W.Form.Header->geometry(), ToQRect(Split.Header));
    QCOMPARE(W.Form.Queue->geometry(), ToQRect(Split.Queue));
    W.Form.Queue->setCurrentIndex(W.Form.Queue->Model()->index(2, 0));
    QCOMPARE(W.Form.Header->toPlainText(), QString(512, 'G'));

    W.Form.btConvert->click();
    QCOMPARE(W.Form.Queue->Whole(0), Q(Short + ": " + TConversionRun::TooSmallText(Short, 100)));
    QVERIFY2(W.Form.Queue->Whole(1).startsWith(
                 Q(Blocked + ": XCopyFile: ERROR! Cannot create '" + CaptureFileName(Blocked))),
             qPrintable(W.Form.Queue->Whole(1)));
    QVERIFY2(W.Form.Queue->Whole(2).startsWith(Q(Good + ":  Converted " + Good)),
             qPrintable(W.Form.Queue->Whole(2)));
    QCOMPARE(W.Form.StatusBar->Text(), QString("3 files: 1 converted, 2 failed"));
    // In columns: the folder named once in the names' heading, each file's bare name and its
    // state in words; marks that differ by more than colour for success and failure.
    QCOMPARE(W.Form.Queue->Model()->NameHeading(), Q(ExtractFilePath(Good)));
    QCOMPARE(W.Form.Queue->Cell(0, TQueueModel::NameColumn), QString("a_short.hcn"));
    QCOMPARE(W.Form.Queue->Cell(0, TQueueModel::SizeColumn), QString("100 B"));
    QCOMPARE(W.Form.Queue->Cell(0, TQueueModel::StateColumn),
             Q("failed: " + ShortFailure(TConversionRun::TooSmallText(Short, 100))));
    QCOMPARE(W.Form.Queue->Cell(1, TQueueModel::StateColumn),
             Q("failed: " +
               ShortFailure(W.Form.Queue->Whole(1).mid(Q(Blocked).size() + 2).toStdString())));
    QVERIFY2(W.Form.Queue->Cell(2, TQueueModel::StateColumn).startsWith("converted, "),
             qPrintable(W.Form.Queue->Cell(2, TQueueModel::StateColumn)));
    const auto MarkOfRow = [&W](int Row) {
      return W.Form.Queue->Model()
          ->index(Row, TQueueModel::NameColumn)
          .data(Qt::DecorationRole)
          .value<QIcon>()
          .pixmap(16, 16)
          .toImage();
    };
    QVERIFY(!MarkOfRow(0).isNull());
    QCOMPARE(MarkOfRow(1), MarkOfRow(0));
    // Their shapes alone (what is drawn, whatever its colour) tell success from failure.
    QVERIFY(MarkOfRow(2).convertToFormat(QImage::Format_Alpha8) !=
            MarkOfRow(0).convertToFormat(QImage::Format_Alpha8));
    QCOMPARE(W.Form.Queue->Model()->index(0, 0).data(Qt::ToolTipRole).toString(),
             W.Form.Queue->Whole(0));
    // At the design size each name shows whole beside its 16-pixel mark, and each state's first
    // word.
    QCOMPARE(W.Form.size(), QSize(635, 546));
    const QFontMetrics Metrics(W.Form.Queue->font());
    for (int Row = 0; Row < W.Form.Queue->Count(); ++Row) {
      const QString Name = W.Form.Queue->Cell(Row, TQueueModel::NameColumn);
      QVERIFY2(W.Form.Queue->columnWidth(TQueueModel::NameColumn) >=
                   Metrics.horizontalAdvance(Name) + 16 + 12,
               qPrintable(Name));
      const QString Word = W.Form.Queue->Cell(Row, TQueueModel::StateColumn).section(' ', 0, 0);
      QVERIFY2(W.Form.Queue->columnWidth(TQueueModel::StateColumn) >=
                   Metrics.horizontalAdvance(Word + "\u2026") + 12,
               qPrintable(Word));
    }
    QCOMPARE(readFile(CaptureFileName(Good)),
             std::vector<unsigned char>(GoodBytes.begin() + 512, GoodBytes.end()));
    QVERIFY(!std::filesystem::exists(CaptureFileName(Short)));
    QVERIFY(W.Errors.isEmpty());

    // The list's menu: its items, with Remove greyed while nothing is selected and the stop
    // while no batch runs; where RTKLIB's convbin is installed the RINEX items too, Write RINEX
    // greyed for a row without a capture.
    W.Form.Queue->clearSelection();
    const bool Rinex = !FindProgram("convbin").empty();
    const QStringList MenuShown = ShownQueueMenu(W.Form, W.Form.Queue->RowRect(0).center());
    QCOMPARE(MenuShown, LogicQueueMenu(W.Form, 0));
    QVERIFY(MenuShown.contains("{Remove\tDel}"));
    QVERIFY(MenuShown.contains("{Stop after this file\tEsc}"));
    QCOMPARE(MenuShown.contains("{Write RINEX}"), Rinex);
    // "Copy" in the list's menu, and the copy key: the selected rows whole, or all of them.
    QueueMenuItems(W.Form, {}, "Copy");
    QCOMPARE(QGuiApplication::clipboard()->text(), W.Form.Queue->Whole(0) + "\n" +
                                                       W.Form.Queue->Whole(1) + "\n" +
                                                       W.Form.Queue->Whole(2));
    W.Form.Queue->selectionModel()->select(W.Form.Queue->Model()->index(1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keySequence(W.Form.Queue, QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), W.Form.Queue->Whole(1));

    // "Save list..." writes the rows where the save dialog says; "Open folder" shows the
    // folder of the row's capture.
    QString SaveFolder;
    const std::string List = Files->file("list.csv");
    W.Form.ChooseSaveName = [&SaveFolder, &List](const QString& Folder, const QString&) {
      SaveFolder = Folder;
      return Q(List);
    };
    QueueMenuItems(W.Form, {}, "Save list...");
    QCOMPARE(QDir(SaveFolder).canonicalPath(), QDir(Q(Files->file(""))).canonicalPath());
    const std::vector<unsigned char> Saved = readFile(List);
    QVERIFY(std::string(Saved.begin(), Saved.end())
                .starts_with("\xEF\xBB\xBF"
                             "File,Size,State,Capture,Text,Stream,RINEX\r\n"));
    QVERIFY(std::string(Saved.begin(), Saved.end()).find(",converted,") != std::string::npos);
    QStringList Shown;
    W.Form.ShowFolder = [&Shown](const QString& Folder, const QString& File) {
      Shown << Folder + "|" + File;
      return true;
    };
    QueueMenuItems(W.Form, W.Form.Queue->RowRect(2).center(), "Open folder");
    QCOMPARE(Shown, QStringList({Q(ExtractFilePath(Good)) + "|" + Q(CaptureFileName(Good))}));
    // From the keyboard the menu is the current row's, wherever the mouse is.
    Shown.clear();
    W.Form.Queue->setCurrentIndex(W.Form.Queue->Model()->index(2, 0));
    QueueMenuItems(W.Form, W.Form.Queue->RowRect(0).center(), "Open folder", true);
    QCOMPARE(Shown, QStringList({Q(ExtractFilePath(Good)) + "|" + Q(CaptureFileName(Good))}));
    // Delete removes the selected rows.
    W.Form.Queue->clearSelection();
    W.Form.Queue->selectionModel()->select(W.Form.Queue->Model()->index(0, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(W.Form.Queue, Qt::Key_Delete);
    QCOMPARE(W.Form.Queue->Count(), 2);

    // Typing in the box leaves the batch: the header view is whole again.
    QTest::keyClick(W.Form.eFN, Qt::Key_X);
    QVERIFY(W.Form.Queue->isHidden());
    QCOMPARE(W.Form.Header->geometry(), WholeHeader);
  }

  // What each log holds, in the list once converted: a real receiver stream and random bytes;
  // "Check stream" in the status line's menu for one file; "Write RINEX" in the list's menu
  // where RTKLIB's convbin is installed.
  void streamColumnCheckAndRinex() {
    const std::vector<unsigned char> Stream =
        readFile(TOVRAST_TEST_DATA "/trimble/rt17-concise-20140706.bin");
    const std::string Rover = Files->file("ROVER1.hcn");
    const std::string Noise = Files->file("NOISE.hcn");
    writeFile(Rover, std::string(512, 'H') + std::string(Stream.begin(), Stream.end()));
    writeFile(Noise, std::string(512, 'N') + std::string(9000, '\x55'));
    TWindow W;
    Show(W.Form);
    W.Form.OpenGivenFiles({Rover, Noise});
    W.Form.btConvert->click();
    QCOMPARE(W.Form.Queue->Model()->headerData(TQueueModel::StreamColumn, Qt::Horizontal,
                                               Qt::DisplayRole),
             QVariant("Stream"));
    QCOMPARE(W.Form.Queue->Cell(0, TQueueModel::StreamColumn),
             QString("whole: 132 epochs, 32 min 45 s, RT17"));
    QCOMPARE(W.Form.Queue->Cell(1, TQueueModel::StreamColumn), QString("absent: no Trimble data"));
    QVERIFY(W.Form.Queue->Model()
                ->index(0, TQueueModel::StreamColumn)
                .data(Qt::ToolTipRole)
                .toString()
                .startsWith("Trimble stream: 132 GPS observation epochs (RT17), 2014-07-06 "
                            "08:37:45 to 09:10:30 GPS"));
    const QStringList Items = QueueMenuItems(W.Form, W.Form.Queue->RowRect(0).center());
    if (FindProgram("convbin").empty()) {
      QVERIFY(!Items.contains("Write RINEX"));
    } else {
      QVERIFY(Items.contains("Write RINEX"));
      QVERIFY(Items.contains("Write RINEX with each capture"));
      W.Form.Queue->clearSelection();
      QueueMenuItems(W.Form, W.Form.Queue->RowRect(0).center(), "Write RINEX");
      QTRY_VERIFY(std::filesystem::exists(ChangeFileExt(Rover, ".obs")));
      QVERIFY(std::filesystem::exists(ChangeFileExt(Rover, ".nav")));
      QVERIFY(W.Form.Queue->Cell(0, TQueueModel::StreamColumn).endsWith("; RINEX written"));
    }
    // One file: "Check stream" from the status line's menu.
    W.Form.OpenGivenFiles({Rover});
    QAction* Check = nullptr;
    for (QAction* A : W.Form.StatusBar->actions())
      if (A->text() == "Check stream")
        Check = A;
    QVERIFY(Check);
    Check->trigger();
    QVERIFY2(W.Form.StatusBar->Text().startsWith(
                 "ROVER1.hcn: Trimble stream: 132 GPS observation epochs (RT17)"),
             qPrintable(W.Form.StatusBar->Text()));
  }

  // The RINEX header's dialog: a field per value under its label, showing what is kept; a value
  // that cannot stand keeps it open with the texts as typed, the reason shown and the focus in
  // that field; good values close it. From the batch list's menu the values are kept, and the
  // version's items set the version.
  // A harbour survey's batch at the design size, a row in each outcome: the words that decide
  // (the outcome and its reason; whether the stream is whole, damaged or absent) fit their
  // columns in the list's font, the names' heading keeps the folders nearest the files whole,
  // and every cell's tooltip is its whole text.
  void decisiveWordsFit_data() {
    QTest::addColumn<int>("state");       // a TBatchState
    QTest::addColumn<QString>("outcome"); // the conversion's last text; "" for none
    QTest::addColumn<QString>("warning"); // a warning in a few words
    QTest::addColumn<QString>("stream");  // "whole", "damaged", "absent", "empty" or ""
    const auto Row = [](const char* Name, TBatchState State, const std::string& Outcome,
                        const char* Warning, const char* Stream) {
      QTest::newRow(Name) << static_cast<int>(State) << Q(Outcome) << QString(Warning)
                          << QString(Stream);
    };
    const std::string Cap = "/survey/Harbour project/Day 187/work/raw receiver logs/ROVER_0712.cap";
    const std::string Converted =
        " Converted ROVER_0712.hcn (1~024~000)  to " + Cap + " (1~023~488); 0?12 seconds.";
    Row("converted", TBatchState::Converted, Converted, "", "whole");
    Row("warning, damaged", TBatchState::Warning, Converted, "damaged stream", "damaged");
    Row("warning, no Trimble data", TBatchState::Warning, Converted, "no Trimble data", "absent");
    Row("warning, empty", TBatchState::Warning, Converted, "empty stream", "empty");
    Row("up to date", TBatchState::UpToDate, " Up to date: '" + Cap + "'", "", "whole");
    Row("failed, too small", TBatchState::Failed,
        TConversionRun::TooSmallText("ROVER_0712.hcn", 100), "", "");
    Row("failed, permission denied", TBatchState::Failed,
        ErrorPrefix +
            "Cannot open 'ROVER_0712.hcn': " + SysErrorText(SysError(std::errc::permission_denied)),
        "", "");
    Row("failed, disk full", TBatchState::Failed,
        ErrorPrefix + "Cannot write '" + Cap +
            "': " + SysErrorText(SysError(std::errc::no_space_on_device)),
        "", "");
    Row("failed, same file", TBatchState::Failed,
        ErrorPrefix + "Cannot copy '" + Cap + "' to '" + Cap + "': they are the same file", "", "");
    Row("failed, file missing", TBatchState::Failed,
        ErrorPrefix + "Missing source file ROVER_0712.hcn", "", "");
    Row("not converted", TBatchState::NotConverted, NotConvertedText, "", "");
    Row("waiting", TBatchState::Waiting, "", "", "");
    Row("converting", TBatchState::Converting, "", "", "");
  }

  void decisiveWordsFit() {
    QFETCH(int, state);
    QFETCH(QString, outcome);
    QFETCH(QString, warning);
    QFETCH(QString, stream);
    const std::string Folder =
        Files->file("survey/Harbour project/Day 187/work/raw receiver logs/");
    std::filesystem::create_directories(Folder);
    std::vector<std::string> Paths;
    for (const char* Name :
         {"BASE_0706.hcn", "BASE_0712.hcn", "ROVER_0706.hcn", "ROVER_0712.hcn"}) {
      Paths.push_back(Folder + Name);
      // A header of five lines, as a receiver writes it.
      std::string Header = "CHC HCN\nBASE 0001\nANT HX-CSX601A\nHEIGHT 1.500\nSTART 2014-07-06";
      Header.resize(512, ' ');
      writeFile(Paths.back(), Header + std::string(2000, 'x'));
    }
    TWindow W;
    Show(W.Form);
    QCOMPARE(W.Form.size(), QSize(DesignClientWidth, DesignClientHeight));
    W.Form.OpenGivenFiles(Paths);
    QVERIFY(W.Form.Queue->isVisible());
    // The row as the window logic makes it for this outcome, shown in the list's last row.
    TBatchQueue Batch;
    std::vector<TBatchFile> Given;
    for (const std::string& P : Paths)
      Given.push_back({P, ""});
    Batch.Set(Given);
    const std::size_t Last = Paths.size() - 1;
    TBatchQueue::TFile& F = Batch[Last];
    F.State = static_cast<TBatchState>(state);
    F.Outcome = outcome.toStdString();
    F.Warning = warning.toStdString();
    if (!F.Warning.empty())
      F.WarningText = " Warning: " + F.Warning + ".";
    if (F.State == TBatchState::Converted || F.State == TBatchState::Warning ||
        F.State == TBatchState::UpToDate) {
      F.Capture = ChangeFileExt(Paths[Last], ".cap");
      F.CaptureBytes = 1023488;
    }
    if (!stream.isEmpty()) {
      TStreamSummary S;
      S.Bytes = stream == "empty" ? 0 : 1023488;
      if (stream == "whole" || stream == "damaged") {
        S.Packets = 400;
        S.GpsEpochs = 1320;
        S.SpanMs = 19785000;
        S.Damaged = stream == "damaged" ? 3 : 0;
      }
      F.Check = StreamShortText(S, W.Form.Logic.NumberFormat);
      F.CheckText = StreamSummaryText(S, W.Form.Logic.NumberFormat);
    }
    const TQueueRow Row = Batch.Row(Last, W.Form.Logic.NumberFormat);
    W.Form.Queue->Model()->SetRow(Last, Row);
    QTest::qWait(0);

    // What decides comes before the first comma (a converted capture's size follows it), and
    // a stream's kind before its colon.
    const QString State = W.Form.Queue->Cell(static_cast<int>(Last), TQueueModel::StateColumn);
    QCOMPARE(State, Q(Row.State));
    const QString Decisive = State.section(", ", 0, 0);
    const QString StreamWord = Q(Row.Stream).section(':', 0, 0);
    QTreeView* const List = W.Form.Queue;
    const QFontMetrics Metrics = List->fontMetrics();
    // An item's text keeps a margin on either side.
    const int Margin =
        2 * (List->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List) + 1);
    const auto Fits = [&](const QString& Words, int Column) {
      return Metrics.horizontalAdvance(Words) <= List->header()->sectionSize(Column) - Margin;
    };
    QVERIFY2(Fits(Decisive, TQueueModel::StateColumn),
             qPrintable(Decisive + " in " +
                        QString::number(List->header()->sectionSize(TQueueModel::StateColumn))));
    if (!stream.isEmpty()) {
      QVERIFY2(StreamWord == "whole" || StreamWord == "damaged" || StreamWord == "absent",
               qPrintable(StreamWord));
      QVERIFY2(Fits(StreamWord + ":", TQueueModel::StreamColumn), qPrintable(StreamWord));
    }
    // The name whole beside its mark.
    QVERIFY(Fits("ROVER_0712.hcn", TQueueModel::NameColumn));
    // Each cell's tooltip is its whole text: the stream's that of the stream.
    for (int Column = 0; Column < TQueueModel::ColumnCount; ++Column)
      QCOMPARE(W.Form.Queue->Model()
                   ->index(static_cast<int>(Last), Column)
                   .data(Qt::ToolTipRole)
                   .toString(),
               Q(QueueCellTip(Row, static_cast<TQueueColumn>(Column))));
    if (!stream.isEmpty())
      QCOMPARE(W.Form.Queue->Model()
                   ->index(static_cast<int>(Last), TQueueModel::StreamColumn)
                   .data(Qt::ToolTipRole)
                   .toString(),
               Q(F.CheckText));

    // The heading keeps the folders nearest the files whole, cut at a folder, within its column.
    const QString Heading =
        W.Form.Queue->Model()
            ->headerData(TQueueModel::NameColumn, Qt::Horizontal, Qt::DisplayRole)
            .toString();
    QVERIFY2(Heading.endsWith("/raw receiver logs/"), qPrintable(Heading));
    QVERIFY2(Heading.startsWith(QString::fromUtf8("\xE2\x80\xA6/")), qPrintable(Heading));
    QVERIFY(Q(Folder).endsWith(Heading.mid(1)));
    const int HeadingMargin =
        2 * List->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, List->header());
    QVERIFY(List->header()->fontMetrics().horizontalAdvance(Heading) <=
            List->header()->sectionSize(TQueueModel::NameColumn) - HeadingMargin);
    // The header view shows its five lines without scrolling; the list has the rest.
    QCOMPARE(W.Form.Header->verticalScrollBar()->maximum(), 0);
    QVERIFY(W.Form.Queue->height() > W.Form.Header->height());
  }

  void rinexHeaderDialog() {
    TRinexHeader Kept;
    Kept.Observer = "JS";
    Kept.HaveDelta = true;
    Kept.DeltaH = 1.25;
    TRinexHeaderForm Form = RinexHeaderFormOf(Kept);
    TRinexHeaderDialog Dialog(Form);
    Dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    QCOMPARE(Dialog.windowTitle(), QString("RINEX header"));
    auto* Rows =
        qobject_cast<QFormLayout*>(Dialog.Field(0)->parentWidget()->layout()->itemAt(0)->layout());
    QVERIFY(Rows);
    QCOMPARE(Rows->rowCount(), static_cast<int>(RinexFormFieldCount));
    for (std::size_t I = 0; I < RinexFormFieldCount; ++I) {
      auto* Label = qobject_cast<QLabel*>(Rows->labelForField(Dialog.Field(I)));
      QVERIFY(Label);
      QCOMPARE(Label->text(), QString(RinexFormFields()[I].Label));
      QVERIFY(Dialog.Field(I)->isVisible());
    }
    QCOMPARE(Dialog.Field(static_cast<std::size_t>(TRinexFormField::Observer))->text(),
             QString("JS"));
    QCOMPARE(Dialog.Field(static_cast<std::size_t>(TRinexFormField::AntennaDelta))->text(),
             QString("1.25"));
    QVERIFY(!Dialog.Message()->isVisible());

    QLineEdit* Observer = Dialog.Field(static_cast<std::size_t>(TRinexFormField::Observer));
    QLineEdit* Agency = Dialog.Field(static_cast<std::size_t>(TRinexFormField::Agency));
    Observer->setText(QString(21, 'o'));
    Agency->setText("Korvane Survey Ltd");
    Agency->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Agency));
    Dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(Dialog.Message()->isVisible());
    QCOMPARE(Dialog.Message()->text(),
             QString("The observer takes at most 20 characters (it has 21)."));
    QVERIFY(Dialog.isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Observer));
    QCOMPARE(Observer->text(), QString(21, 'o'));
    QCOMPARE(Agency->text(), QString("Korvane Survey Ltd"));

    Observer->setText("J. Surveyor");
    Dialog.Buttons()->button(QDialogButtonBox::Ok)->click();
    QTRY_VERIFY(!Dialog.isVisible());
    QCOMPARE(Dialog.result(), static_cast<int>(QDialog::Accepted));
    QCOMPARE(Form.Header.Observer, std::string("J. Surveyor"));
    QCOMPARE(Form.Header.Agency, std::string("Korvane Survey Ltd"));
    QCOMPARE(Form.Header.DeltaH, 1.25);

    // From the batch list's menu, with the window's own dialog.
    if (FindProgram("convbin").empty())
      QSKIP("convbin not installed (Debian package rtklib): the RINEX items are not offered");
    writeFile(Files->file("a.hcn"), std::string(600, 'A'));
    writeFile(Files->file("b.hcn"), std::string(600, 'B'));
    TWindow W;
    Show(W.Form);
    W.Form.OpenGivenFiles({Files->file("a.hcn"), Files->file("b.hcn")});
    QTRY_VERIFY(W.Form.Queue->isVisible());
    bool Answered = false;
    QTimer Answer;
    connect(&Answer, &QTimer::timeout, [&Answered] {
      auto* Open = qobject_cast<TRinexHeaderDialog*>(QApplication::activeModalWidget());
      if (!Open || Answered)
        return;
      Answered = true;
      Open->Field(static_cast<std::size_t>(TRinexFormField::Observer))->setText("Jane");
      Open->Field(static_cast<std::size_t>(TRinexFormField::AntennaType))->setText("TRM57971.00");
      Open->Buttons()->button(QDialogButtonBox::Ok)->click();
    });
    Answer.start(20);
    QueueMenuItems(W.Form, W.Form.Queue->RowRect(0).center(), "RINEX header...");
    QTRY_VERIFY(Answered);
    QTRY_COMPARE(W.Form.Logic.RinexOptions().Header.Observer, std::string("Jane"));
    Answer.stop();
    const TRinexSettings Stored = ReadRinexSettings(SettingsFile());
    QCOMPARE(Stored.Header.Observer, std::string("Jane"));
    QCOMPARE(Stored.Header.AntennaType, std::string("TRM57971.00     NONE"));
    QueueMenuItems(W.Form, W.Form.Queue->RowRect(0).center(), "RINEX 2.11");
    QTRY_COMPARE(W.Form.Logic.RinexOptions().Version, std::string("2.11"));
    QueueMenuItems(W.Form, W.Form.Queue->RowRect(0).center(), "Standard RINEX names");
    QTRY_COMPARE(W.Form.Logic.RinexOptions().Naming, TRinexNaming::Standard);
    QCOMPARE(ReadRinexSettings(SettingsFile()).Version, std::string("2.11"));
    // The menu shows the choices checked as the logic has them.
    const QStringList MenuShown = ShownQueueMenu(W.Form, W.Form.Queue->RowRect(0).center());
    QCOMPARE(MenuShown, LogicQueueMenu(W.Form, 0));
    QVERIFY(MenuShown.contains("(o) RINEX 2.11"));
    QVERIFY(MenuShown.contains("[x] Standard RINEX names"));
  }

  // A second drop on the box replaces the name; it is never appended to the first.
  void dropTwiceReplaces() {
    writeFile(Files->file("d.hcn"), std::string(600, 'D'));
    writeFile(Files->file("e.hcn"), std::string("EE") + std::string(600, '\0'));
    TWindow W;
    Show(W.Form);
    QVERIFY(DropUrlsOn(W.Form.eFN, {QUrl::fromLocalFile(Q(Files->file("d.hcn")))}));
    QVERIFY(DropUrlsOn(W.Form.eFN, {QUrl::fromLocalFile(Q(Files->file("e.hcn")))}));
    QCOMPARE(W.Form.eFN->text(), Q(Files->file("e.hcn")));
    QCOMPARE(W.Form.Header->toPlainText(), QString("EE"));
    W.Form.btConvert->click();
    QVERIFY2(W.Form.StatusText().startsWith(" Converted " + Q(Files->file("e.hcn")) + " ("),
             qPrintable(W.Form.StatusText()));
  }

  // -------------------------------------------------------------------------------------------
  // Names that are not UTF-8

  void nameNotUtf8_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("converts"); // else refused, nothing written
    QTest::newRow("stored LastFN") << "settings" << true;
    QTest::newRow("dropped") << "drop" << true;
    QTest::newRow("dropped, box edited and put back") << "drop edited back" << true;
    QTest::newRow("chosen in the dialog (text only)") << "dialog" << false;
    QTest::newRow("typed as the box shows it") << "typed" << false;
    QTest::newRow("dropped, then the box edited") << "drop edited" << false;
  }

  // A name holding the byte 0xFF shows with a replacement character; the UTF-8 of that text
  // names another file, placed here as a decoy. The window converts the very file, or refuses.
  void nameNotUtf8() {
    QFETCH(QString, origin);
    QFETCH(bool, converts);
    const std::string Name = Files->file("log\xff.hcn");
    const QString Shown = QString::fromUtf8(QByteArray::fromStdString(Name));
    const std::string Decoy = Shown.toStdString();
    QVERIFY(Decoy != Name);
    auto Bytes = makeBytes(30000, 12);
    std::fill_n(Bytes.begin(), 512, 'H');
    writeFile(Name, Bytes);
    writeFile(Decoy, std::string(600, 'W'));
    if (origin == "settings")
      WriteSettings("[OPTIONS]\nLastFN=" + Name + "\n");
    TWindow W;
    Show(W.Form);
    if (origin.startsWith("drop"))
      QVERIFY(DropUrlsOn(W.Form.eFN, {FileUrl(Name)}));
    if (origin == "drop edited back") {
      W.Form.eFN->setText("/elsewhere.hcn");
      W.Form.eFN->setText(Shown);
    } else if (origin == "drop edited") {
      W.Form.eFN->setText(Shown.chopped(4) + ".HCN");
    } else if (origin == "typed") {
      W.Form.eFN->setText(Shown);
    } else if (origin == "dialog") {
      W.Answer = Shown;
      W.Form.btOpen->click();
      QCOMPARE(W.Form.StatusText(), "Cannot open '" + Shown +
                                        "': its name is not valid UTF-8 and the box cannot hold "
                                        "it exactly; drop the file on the window!");
      QVERIFY(W.Form.Header->toPlainText().isEmpty()); // the decoy's header is not shown
    }
    QCOMPARE(W.Form.eFN->text(), origin == "drop edited" ? Shown.chopped(4) + ".HCN" : Shown);
    if (origin.startsWith("drop"))
      QCOMPARE(W.Form.Header->toPlainText(), QString(512, 'H')); // its own header, not the decoy's
    QVERIFY(!W.Form.Header->toPlainText().contains('W'));

    W.Form.btConvert->click();

    const std::string Capture = CaptureFileName(Name);
    if (converts) {
      QVERIFY2(W.Form.StatusText().startsWith(" Converted " + Shown + " (30~000)"),
               qPrintable(W.Form.StatusText()));
      QCOMPARE(readFile(Capture), Tail(Bytes, 512));
    } else {
      QCOMPARE(W.Form.StatusText(), "XCopyFile: ERROR! Cannot open '" + W.Form.eFN->text() +
                                        "': its name is not valid UTF-8 and the box cannot hold "
                                        "it exactly; drop the file on the window");
      QVERIFY(!std::filesystem::exists(Capture));
    }
    QVERIFY(!std::filesystem::exists(CaptureFileName(Decoy)));
    QVERIFY(W.Form.close());
    W.Form.FormDestroy();
    if (converts)
      QCOMPARE(TIniFile(SettingsFile()).ReadString("OPTIONS", "LastFN", "?"), Name);
  }
};

// Run by restartKeepsPlaceUnderWindowManager as a program of its own: shows the window on the
// given display, says "ready" once the window manager has framed it, and saves the settings at
// the end, as the program does.
static int RunChildWindow(int argc, char** argv) {
  QApplication App(argc, argv);
  int Result = 0;
  {
    TForm1 Window;
    Window.show();
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, &Window, [&] {
      const QWindow* H = Window.windowHandle();
      if (H && H->isExposed() && !H->frameMargins().isNull() && !Window.FramePending()) {
        Poll.stop();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
      }
    });
    Poll.start(20);
    Result = QApplication::exec();
    Window.FormDestroy();
  }
  return Result;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("TST_WINDOW_CHILD"))
    return RunChildWindow(argc, argv);
  // Nothing may read the real home, not even what runs before the first test. Static, so that
  // it is removed also where QtTest ends the program itself with exit() (-functions, -help).
  static TempDir Home;
  qputenv("HOME", Home.path().string().c_str());
  qputenv("XDG_CONFIG_HOME", Home.path().string().c_str());
  QApplication App(argc, argv);
  TestWindow Test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&Test, argc, argv);
}

#include "tst_window.moc"
