#include "uTovrast.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSizeGrip>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>

#include "Conversion.h"
#include "uClock.h"
#include "uFormLogic.h"
#include "uSettings.h"
#include "uSignals.h"
#include "uUtility.h"

TForm1* Form1 = nullptr;

namespace {

// Pending events run at most this often during a conversion: often enough for clicks to be
// answered at once, seldom enough that a long copy is not slowed by event handling after each
// of its many blocks. Timed with the coarse clock (a few milliseconds of grain), which is read
// without asking the kernel.
constexpr std::int64_t EventIntervalMs = 12;

// The status line is repainted at most this often during a conversion: ten new figures a
// second is more than anyone reads. Each repaint is costly on an X server: before painting
// again, the window waits for the server to have taken the last picture, a round trip that on
// a busy machine costs a scheduler tick (about 4 ms); at every event run that made such a
// copy a tenth slower than offscreen.
constexpr std::int64_t PaintIntervalMs = 100;

QString FromStd(const std::string& S) {
  return QString::fromStdString(S);
}
std::string ToStd(const QString& S) {
  return S.toStdString();
}

TRect ToTRect(const QRect& R) {
  // QRect's right() and bottom() are the last pixel inside; TRect's edges lie just outside.
  return TRect{R.x(), R.y(), R.x() + R.width(), R.y() + R.height()};
}

TBounds ToBounds(const QRect& R) {
  return {R.x(), R.y(), R.width(), R.height()};
}

QRect ToQRect(const TBounds& B) {
  return {B.Left, B.Top, B.Width, B.Height};
}

TMargins ToMargins(const QMargins& M) {
  return {M.left(), M.top(), M.right(), M.bottom()};
}

// Takes the drags of files off the widgets it watches: a drop of URLs goes to the window as a
// chosen file instead of being inserted as text into the box. Drags without URLs (plain text)
// are left to the widget.
class TFileDropFilter : public QObject {
public:
  using TDropped = std::function<void(const QList<QUrl>&)>;
  TFileDropFilter(QObject* Parent, TDropped OnDrop) : QObject(Parent), OnDrop_(std::move(OnDrop)) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type T = Event->type();
    if (T != QEvent::DragEnter && T != QEvent::DragMove && T != QEvent::Drop)
      return QObject::eventFilter(Watched, Event);
    auto* Drop = static_cast<QDropEvent*>(Event);
    if (!Drop->mimeData() || !Drop->mimeData()->hasUrls())
      return QObject::eventFilter(Watched, Event);
    // Never a move: a file manager that sees its drop taken as a move removes the file.
    const Qt::DropActions Possible = Drop->possibleActions();
    if (Possible & Qt::CopyAction)
      Drop->setDropAction(Qt::CopyAction);
    else if (Possible & Qt::LinkAction)
      Drop->setDropAction(Qt::LinkAction);
    else {
      Drop->ignore();
      return true;
    }
    Drop->accept();
    if (T == QEvent::Drop)
      OnDrop_(Drop->mimeData()->urls());
    return true;
  }

private:
  TDropped OnDrop_;
};

} // namespace

// ---------------------------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setAccessibleName(QStringLiteral("Status"));
  SizeGrip_ = new QSizeGrip(this);
  // The whole text can be copied even when the panel shows it shortened: a path or an error
  // text is often what a user wants to paste elsewhere.
  CopyAction_ = new QAction(QStringLiteral("Copy"), this);
  connect(CopyAction_, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(Text_); });
  addAction(CopyAction_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TStatusBar::SetText(const QString& S) {
  // No relayout, no size hint, no tooltip: the text is only stored and painted when events next
  // run.
  Text_ = S;
  RequestRepaint();
}

void TStatusBar::RequestRepaint() {
  // One repaint request stands for every text set before that paint; asking again for each of
  // a conversion's many blocks would only walk the repaint bookkeeping each time.
  if (!RepaintPending_) {
    RepaintPending_ = true;
    update();
  }
}

QSize TStatusBar::sizeHint() const {
  return {0, fontMetrics().height() + 4};
}

QRect TStatusBar::TextRect() const {
  const int GripWidth = SizeGrip_->isVisible() ? SizeGrip_->width() : 0;
  return rect().adjusted(4, 0, -(GripWidth + 2), 0);
}

QString TStatusBar::ShownText() const {
  return FitText(Text_, fontMetrics(), TextRect().width());
}

QString TStatusBar::FitText(const QString& Text, const QFontMetrics& FM, int Width) {
  if (FM.horizontalAdvance(Text) <= Width)
    return Text;
  // The texts name files either quoted ('/logs/base.cap') or as a word of their own
  // (Missing source file /logs/base.hcn); the rest of the text says what happened.
  static const QRegularExpression PathPattern(QStringLiteral("'([^']*/[^']*)'|(?:^|\\s)(/\\S+)"));
  QStringList Pieces; // text and paths in turn: even indexes text, odd indexes paths
  qsizetype Done = 0;
  for (auto It = PathPattern.globalMatch(Text); It.hasNext();) {
    const QRegularExpressionMatch M = It.next();
    const int Group = M.capturedStart(1) >= 0 ? 1 : 2;
    Pieces << Text.mid(Done, M.capturedStart(Group) - Done) << M.captured(Group);
    Done = M.capturedEnd(Group);
  }
  Pieces << Text.mid(Done);
  // Every path longer than a common limit is shortened down to that limit, the largest
  // limit with which the text fits; no path goes below a few characters from either end, which
  // keep the file's name recognisable. Only a text that does not fit gets here, and only when
  // it is painted or its tooltip asked for.
  const int MinPathWidth = FM.horizontalAdvance(QStringLiteral("/ab\u2026xyz"));
  // A path is shortened in its folders first: its file name says most about it.
  const auto ShortPath = [&](const QString& Path, int Limit) {
    const qsizetype Slash = Path.lastIndexOf(QLatin1Char('/'));
    const QString Name = Path.mid(Slash);
    const int FolderRoom = Limit - FM.horizontalAdvance(Name);
    if (Slash > 0 && FolderRoom >= FM.horizontalAdvance(QStringLiteral("/\u2026")))
      return FM.elidedText(Path.left(Slash), Qt::ElideRight, FolderRoom) + Name;
    return FM.elidedText(Path, Qt::ElideMiddle, Limit);
  };
  const auto WithLimit = [&](int Limit) {
    QString Out;
    for (qsizetype I = 0; I < Pieces.size(); ++I)
      Out += (I % 2 == 1 && FM.horizontalAdvance(Pieces[I]) > Limit) ? ShortPath(Pieces[I], Limit)
                                                                     : Pieces[I];
    return Out;
  };
  int Fits = MinPathWidth;
  int TooWide = FM.horizontalAdvance(Text);
  while (TooWide - Fits > 1) {
    const int Mid = Fits + (TooWide - Fits) / 2;
    if (FM.horizontalAdvance(WithLimit(Mid)) <= Width)
      Fits = Mid;
    else
      TooWide = Mid;
  }
  const QString Fitted = WithLimit(Fits);
  // Too narrow even so: both ends stay, the start saying what was done, the end the outcome
  // (the reason of an error, the per cent, the seconds).
  return FM.elidedText(Fitted, Qt::ElideMiddle, Width);
}

bool TStatusBar::event(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    // Worked out only when asked for, so a conversion setting a text per block pays nothing.
    const auto* Help = static_cast<QHelpEvent*>(Event);
    if (ShownText() != Text_)
      QToolTip::showText(Help->globalPos(), Text_, this, TextRect());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(Event);
}

void TStatusBar::paintEvent(QPaintEvent*) {
  RepaintPending_ = false;
  QPainter P(this);
  P.setPen(palette().color(QPalette::ButtonText));
  P.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText());
}

void TStatusBar::resizeEvent(QResizeEvent*) {
  const QSize G = SizeGrip_->sizeHint();
  SizeGrip_->setGeometry(width() - G.width(), height() - G.height(), G.width(), G.height());
}

// ---------------------------------------------------------------------------------------------

TForm1::TForm1(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("Tovrast"));
  QFont WindowFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  WindowFont.setPixelSize(11);
  setFont(WindowFont);
  CreateControls();
  resize(DesignWidth, DesignHeight);
  LayOut();

  ChooseFile = [this](const QString& Folder, const QString& Name) -> std::optional<QString> {
    QFileDialog* Dialog = PrepareOpenDialog(Folder, Name);
    if (Dialog->exec() != QDialog::Accepted)
      return std::nullopt;
    const QStringList Files = Dialog->selectedFiles();
    if (Files.isEmpty())
      return std::nullopt;
    return Files.first();
  };
  ShowError = [this](const QString& Text) {
    QMessageBox::critical(this, QStringLiteral("Tovrast"), Text);
  };
  ReadHeader = [](const std::string& Path) { return ReadHeaderPreview(Path); };

  // A file dropped anywhere on the window is chosen as Select Input chooses one; the box and
  // the header view would otherwise take the drop as text.
  auto* Drops = new TFileDropFilter(this, [this](const QList<QUrl>& Urls) { DropUrls(Urls); });
  setAcceptDrops(true);
  for (QObject* Target : std::initializer_list<QObject*>{this, eFN, Header, Header->viewport()})
    Target->installEventFilter(Drops);

  // Signals that ask the program to end close the window as its close button does, so the
  // settings are saved; the handler only writes to a pipe that the event loop watches.
  if (TCloseRequests* Requests = TCloseRequests::Install()) {
    CloseNotifier_ = new QSocketNotifier(Requests->NativeHandle(), QSocketNotifier::Read, this);
    connect(CloseNotifier_, &QSocketNotifier::activated, this, [this] { CloseSignalArrived(); });
  }
}

TForm1::~TForm1() {
  FormDestroy();
  if (Form1 == this)
    Form1 = nullptr;
}

void TForm1::CreateControls() {
  Label1 = new QLabel(QStringLiteral("Filename"), this);

  eFN = new QLineEdit(this);

  Header = new QPlainTextEdit(this);
  Header->setReadOnly(true);
  Header->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Header->setLineWrapMode(QPlainTextEdit::NoWrap);
  Header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Header->setTabChangesFocus(true);
  Header->setFocusPolicy(Qt::StrongFocus);
  QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Fixed.setPixelSize(13);
  Header->setFont(Fixed);

  btOpen = new QPushButton(QStringLiteral("1. Select Input"), this);
  connect(btOpen, &QPushButton::clicked, this, [this] { btOpenClick(); });

  Label2 = new QLabel(QStringLiteral("Converts file to 'streamed data capture' file in same folder "
                                     "with extension '.cap'. The output file is suitable for use "
                                     "with the Trimble 'Convert to RINEX' tool."),
                      this);
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  btConvert = new QPushButton(QStringLiteral("2. Convert"), this);
  connect(btConvert, &QPushButton::clicked, this, [this] { btConvertClick(); });

  StatusBar = new TStatusBar(this);
  // The status line keeps the system's status font rather than inheriting the window's.
  StatusBar->setFont(QApplication::font("QStatusBar"));

  // Names for screen readers: the box is announced by its caption, the rest by their texts or
  // roles.
  Label1->setBuddy(eFN);
  Label1->setAccessibleName(Label1->text());
  eFN->setAccessibleName(Label1->text());
  btOpen->setAccessibleName(btOpen->text());
  Header->setAccessibleName(QStringLiteral("File header"));
  Label2->setAccessibleName(Label2->text());
  btConvert->setAccessibleName(btConvert->text());
  // Return and Enter press the focused button, as Space does.
  btOpen->installEventFilter(this);
  btConvert->installEventFilter(this);

  setTabOrder(eFN, Header);
  setTabOrder(Header, btOpen);
  setTabOrder(btOpen, btConvert);
  eFN->setFocus();
}

void TForm1::LayOut() {
  // Offsets from the design size; each control keeps its distance to the edges it is anchored
  // to.
  const int DW = width() - DesignWidth;
  const int DH = height() - DesignHeight;
  auto Place = [](QWidget* W, int X, int Y, int Width, int Height) {
    W->setGeometry(X, Y, std::max(0, Width), std::max(0, Height));
  };
  // The caption label sizes itself to its text, as labels on the original platform do: the
  // design size fits its font, a wider desktop font would cut "Filename" short.
  const QSize Caption = Label1->sizeHint();
  Place(Label1, 16, 12, std::max(42, Caption.width()), std::max(13, Caption.height()));
  Place(eFN, 75, 8, 464 + DW, 21);
  Place(btOpen, 543 + DW, 6, 90, 25);
  // The status line and the description below the header view are as tall as their texts need
  // in the fonts actually used, never less than the design; what they need beyond it is taken
  // from the header view, so the window keeps its size and nothing overlaps.
  const int StatusHeight = std::max(19, StatusBar->sizeHint().height());
  const int Label2Width = std::max(0, 423 + DW);
  const int Label2Height = std::max(28, Label2->heightForWidth(Label2Width));
  const int StatusGrowth = StatusHeight - 19;
  const int Shift = StatusGrowth + (Label2Height - 28);
  Place(Header, 80, 35, 553 + DW, 462 + DH - Shift);
  Place(Label2, 80, 498 + DH - Shift, Label2Width, Label2Height);
  Place(btConvert, 543 + DW, 500 + DH - StatusGrowth, 90, 25);
  Place(StatusBar, 0, 527 + DH - StatusGrowth, DesignWidth + DW, StatusHeight);
}

void TForm1::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayOut();
}

void TForm1::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // A new font or style changes how tall the description and the status line must be.
  // The window's own font is set before its controls exist.
  if ((Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) && StatusBar)
    LayOut();
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && (Watched == btOpen || Watched == btConvert)) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Mods == Qt::NoModifier) {
      // A held key presses once, as Space does, rather than converting again and again.
      if (!Key->isAutoRepeat())
        static_cast<QPushButton*>(Watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Status line and conversion

void TForm1::Stat(const QString& S) {
  // During a conversion the texts are only stored; ProcessPendingEvents paints the latest.
  if (Converting_)
    StatusBar->StoreText(S);
  else
    StatusBar->SetText(S);
  emit StatusChanged(S);
}

QString TForm1::StatusText() const {
  return StatusBar->Text();
}

void TForm1::ProcessPendingEvents() {
  const std::int64_t Now = MonotonicMilliseconds();
  if (Now - LastEventsMs_ < EventIntervalMs)
    return;
  if (Now - LastPaintMs_ >= PaintIntervalMs) {
    StatusBar->RequestRepaint();
    LastPaintMs_ = Now;
  }
  QCoreApplication::processEvents();
  LastEventsMs_ = MonotonicMilliseconds();
}

bool TForm1::XCopyFile(const QString& Source, const QString& Dest) {
  return XCopyFile(ToStd(Source), ToStd(Dest));
}

bool TForm1::XCopyFile(const std::string& Source, const std::string& Dest) {
  // A second conversion started from within the first (a click served between its blocks)
  // would write the same capture file twice at once.
  if (Converting_)
    return false;
  Converting_ = true;
  // The first block always lets events run and paints, so the copy message is shown at once.
  LastEventsMs_ = MonotonicMilliseconds() - EventIntervalMs;
  LastPaintMs_ = MonotonicMilliseconds() - PaintIntervalMs;
  bool Ok = false;
  try {
    Ok = ::XCopyFile(
        Source, Dest, [this](const std::string& S) { Stat(FromStd(S)); },
        [this] { ProcessPendingEvents(); }, NumberFormat);
  } catch (...) {
    Ok = false;
  }
  Converting_ = false;
  // The last text (completion or error) is shown, however soon after the last paint it came.
  StatusBar->RequestRepaint();
  if (CloseRequested_) {
    CloseRequested_ = false;
    close();
  }
  return Ok;
}

void TForm1::btConvertClick() {
  if (Converting_)
    return;
  try {
    const TConvertPlan Plan = PlanConvert(InputName(), ToStd(eFN->text()));
    if (!Plan.Refusal.empty()) {
      Stat(FromStd(Plan.Refusal));
      return;
    }
    XCopyFile(Plan.Source, Plan.Dest);
  } catch (...) {
    // The conversion reports through the status line; nothing else is left to tell.
  }
}

// ---------------------------------------------------------------------------------------------
// Select Input

QFileDialog* TForm1::PrepareOpenDialog(const QString& Folder, const QString& Name) {
  if (!OpenDialog) {
    OpenDialog = new QFileDialog(this);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    // "*" rather than "*.*": on Linux many files have no dot in their name.
    OpenDialog->setNameFilters(
        {QStringLiteral("HCN Files (*.hcn)"), QStringLiteral("All Files (*)")});
    OpenDialog->selectNameFilter(QStringLiteral("HCN Files (*.hcn)"));
    OpenDialog->setDefaultSuffix(QStringLiteral("hcn"));
  }
  if (!Folder.isEmpty())
    OpenDialog->setDirectory(Folder);
  OpenDialog->selectFile(Name);
  return OpenDialog;
}

void TForm1::btOpenClick() {
  try {
    const TChooserStart Start = ChooserStartFor(Input_.NameOrText(ToStd(eFN->text())));
    const std::optional<QString> Chosen = ChooseFile(FromStd(Start.Folder), FromStd(Start.Name));
    if (Chosen)
      TakeInput(ChosenInput(ToStd(*Chosen)));
  } catch (const std::exception& E) {
    ReportError(QString::fromUtf8(E.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error while reading the header."));
  }
}

void TForm1::SelectInput(const std::string& Path) {
  try {
    SetInputName(Path);
    const THeaderPreview Preview = ReadHeader(Path);
    if (Preview.Ok)
      Header->setPlainText(FromStd(Preview.Text));
    else
      Stat(FromStd(Preview.Text));
  } catch (const std::exception& E) {
    ReportError(QString::fromUtf8(E.what()));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error while reading the header."));
  }
}

void TForm1::OpenGivenFile(const std::string& Path) {
  try {
    TakeInput(GivenInput(Path));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error while opening the file."));
  }
}

void TForm1::DropUrls(const QList<QUrl>& Urls) {
  try {
    if (Urls.isEmpty())
      return;
    const QUrl& Url = Urls.first();
    TDroppedUrl Dropped;
    Dropped.IsLocalFile = Url.isLocalFile();
    Dropped.Host = ToStd(Url.host());
    Dropped.Display = ToStd(Url.toDisplayString());
    // The path as toLocalFile() gives it, but taken from the URL's percent-encoded bytes: the
    // decoded text would have replaced a name's bytes that are not valid UTF-8.
    Dropped.Path =
        QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    TakeInput(DroppedInput(Dropped));
  } catch (...) {
    ReportError(QStringLiteral("Unknown error while opening the dropped file."));
  }
}

void TForm1::TakeInput(const TInputChoice& Choice) {
  if (Choice.Select) {
    SelectInput(*Choice.Select);
    return;
  }
  if (Choice.BoxText) {
    SetInputName({});
    eFN->setText(FromStd(*Choice.BoxText));
  }
  Stat(FromStd(Choice.Refusal));
}

void TForm1::SetInputName(const std::string& Bytes) {
  eFN->setText(FromStd(Bytes));
  // Read back, as the box holds it, so that comparing with its text later is exact.
  Input_.Set(Bytes, ToStd(eFN->text()));
}

std::optional<std::string> TForm1::InputName() const {
  return Input_.Name(ToStd(eFN->text()));
}

void TForm1::ReportError(const QString& Text) {
  try {
    if (ShowError)
      ShowError(Text);
  } catch (...) {
    // Nothing better is left to do with an error that cannot even be shown.
  }
}

// ---------------------------------------------------------------------------------------------
// Show and close

void TForm1::setVisible(bool Visible) {
  // The stored bounds are applied before the window is first made, so the window manager maps
  // it at its place rather than moving it after it appeared.
  if (Visible && !Shown_) {
    Shown_ = true;
    FormShow();
  }
  if (Visible)
    ClosedBounds_.reset();
  QWidget::setVisible(Visible);
  if (Visible && FramePending_)
    QTimer::singleShot(0, this, [this] { SettleFrame(); });
}

void TForm1::FormShow() {
  try {
    INIFilename = FromStd(SettingsFileName(ExecutablePath()));
    EnsureFolderOf(ToStd(INIFilename));
    TShowFacts Facts;
    Facts.Stored = ReadFormSettings(ToStd(INIFilename));
    Facts.BoxName = Input_.NameOrText(ToStd(eFN->text()));
    Facts.Outer = ToBounds(geometry().marginsAdded(KnownFrameMargins()));
    Facts.Screens = CurrentScreenInfo();
    Facts.Minimized = isMinimized();
    const TShowPlan Plan = PlanFormShow(Facts);
    if (Plan.InputName)
      SetInputName(*Plan.InputName);
    if (Plan.Unminimize)
      setWindowState(windowState() & ~Qt::WindowMinimized);
    if (Plan.Partial) {
      const QMargins M = CurrentFrameMargins();
      resize(Plan.OuterWidth ? std::max(0, *Plan.OuterWidth - M.left() - M.right()) : width(),
             Plan.OuterHeight ? std::max(0, *Plan.OuterHeight - M.top() - M.bottom()) : height());
      Partial_ = Plan.Bounds;
      Restored_.reset();
      RestoredClient_.reset();
      FramePending_ = true;
    } else {
      const auto Pos = [](const TBounds& B) { return QPoint(B.Left, B.Top); };
      const auto Size = [](const TBounds& B) { return QSize(B.Width, B.Height); };
      ApplyOuterBounds(Plan.Move ? std::optional<QPoint>(Pos(*Plan.Move)) : std::nullopt,
                       Plan.Resize ? std::optional<QSize>(Size(*Plan.Resize)) : std::nullopt);
    }

    setWindowTitle(FromStd(FormCaption()));
  } catch (const std::exception& E) {
    // Shown once the window is up: the window becomes visible all the same.
    const QString Text = QString::fromUtf8(E.what());
    QTimer::singleShot(0, this, [this, Text] { ReportError(Text); });
  } catch (...) {
    QTimer::singleShot(0, this, [this] { ReportError(QStringLiteral("Unknown error")); });
  }
}

QMargins TForm1::CurrentFrameMargins() const {
  const QWindow* W = windowHandle();
  const QMargins M = W ? W->frameMargins() : QMargins();
  if (!M.isNull())
    LastMargins_ = M;
  return M;
}

QMargins TForm1::KnownFrameMargins() const {
  const QMargins M = CurrentFrameMargins();
  return M.isNull() ? LastMargins_ : M;
}

void TForm1::ApplyOuterBounds(const std::optional<QPoint>& Pos, const std::optional<QSize>& Size) {
  const QMargins M = CurrentFrameMargins();
  const int FrameW = M.left() + M.right();
  const int FrameH = M.top() + M.bottom();
  if (Size)
    resize(std::max(0, Size->width() - FrameW), std::max(0, Size->height() - FrameH));
  // A window's position is that of its frame.
  if (Pos)
    move(*Pos);
  if (Pos && Size) {
    Restored_ = QRect(*Pos, *Size);
    RestoredClient_ = QRect(Pos->x() + M.left(), Pos->y() + M.top(), width(), height());
  } else {
    Restored_.reset();
    RestoredClient_.reset();
  }
  // Before a window manager has framed the window its frame is unknown; the outer size is
  // then applied again once it is, or the window would grow by its frame on every start.
  FramePending_ = M.isNull() && (Pos || Size);
  PendingPos_ = Pos;
  PendingSize_ = Size;
}

void TForm1::SettleFrame() {
  if (!FramePending_ || !isVisible())
    return;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
    return;
  if (Partial_) {
    // A window is exposed only once the desktop has placed it (and framed it, if it frames
    // windows at all).
    const QWindow* W = windowHandle();
    if (W && W->isExposed())
      CompletePartialBounds();
    return;
  }
  if (CurrentFrameMargins().isNull())
    return;
  ApplyOuterBounds(PendingPos_, PendingSize_);
  FramePending_ = false;
}

// Bounds stored only in part: the rest is taken from the place and frame the desktop gave the
// window, and the whole is fitted to the screen as complete stored bounds are.
void TForm1::CompletePartialBounds() {
  const TFormPlacement P = FitStoredBounds(
      *Partial_, ToBounds(geometry().marginsAdded(CurrentFrameMargins())), CurrentScreenInfo());
  Partial_.reset();
  ApplyOuterBounds(QPoint(P.Left, P.Top), QSize(P.Width, P.Height));
}

bool TForm1::event(QEvent* Event) {
  switch (Event->type()) {
  case QEvent::Move:
  case QEvent::Resize:
  case QEvent::Show:
  case QEvent::WindowActivate:
  case QEvent::UpdateRequest:
    if (FramePending_)
      QTimer::singleShot(0, this, [this] { SettleFrame(); });
    else if (isVisible())
      CurrentFrameMargins(); // keeps the last frame seen, for when the window is hidden
    break;
  default:
    break;
  }
  return QWidget::event(Event);
}

QRect TForm1::StoredBounds() const {
  TCloseFacts Facts;
  if (ClosedBounds_)
    Facts.ClosedBounds = ToBounds(*ClosedBounds_);
  const Qt::WindowStates State = windowState();
  Facts.Maximized = (State & Qt::WindowMaximized) != 0;
  Facts.Minimized = (State & Qt::WindowMinimized) != 0;
  Facts.Client = ToBounds(geometry());
  Facts.NormalClient = ToBounds(normalGeometry());
  Facts.Frame = ToMargins(KnownFrameMargins());
  if (Restored_)
    Facts.Restored = ToBounds(*Restored_);
  if (RestoredClient_)
    Facts.RestoredClient = ToBounds(*RestoredClient_);
  return ToQRect(BoundsToStore(Facts));
}

void TForm1::closeEvent(QCloseEvent* Event) {
  try {
    if (Converting_) {
      // The conversion runs to its end; the window closes when it returns.
      CloseRequested_ = true;
      Event->ignore();
      return;
    }
    if (OpenDialog && OpenDialog->isVisible())
      OpenDialog->reject();
    // Taken now, while a window manager still frames the window.
    ClosedBounds_ = StoredBounds();
    Event->accept();
  } catch (...) {
    Event->accept();
  }
}

void TForm1::CloseSignalArrived() {
  try {
    TCloseRequests* Requests = TCloseRequests::Install();
    if (CloseNotifier_ && Requests && Requests->Take() != 0)
      close();
  } catch (...) {
    close();
  }
}

void TForm1::FormDestroy() {
  if (Destroyed_)
    return;
  Destroyed_ = true;
  if (INIFilename.isEmpty())
    return; // never shown: there are no bounds of the user's to keep
  try {
    SaveFormSettings(ToStd(INIFilename), SettingsToSave(ToBounds(StoredBounds()),
                                                        InputName().value_or(ToStd(eFN->text()))));
  } catch (...) {
    // A settings file that cannot be written loses the values, silently.
  }
}

// ---------------------------------------------------------------------------------------------
// Screens

TScreenInfo TForm1::MakeScreenInfo(const QList<QRect>& Geometries, const QRect& PrimaryAvailable) {
  TScreenInfo Info;
  Info.MonitorCount = static_cast<int>(Geometries.size());
  Info.PrimaryWorkArea = ToTRect(PrimaryAvailable);
  QRect All;
  for (const QRect& G : Geometries)
    All = All.united(G);
  Info.DesktopRect = ToTRect(All);
  return Info;
}

TScreenInfo TForm1::CurrentScreenInfo() {
  QList<QRect> Geometries;
  for (const QScreen* S : QGuiApplication::screens())
    Geometries.append(S->geometry());
  const QScreen* Primary = QGuiApplication::primaryScreen();
  return MakeScreenInfo(Geometries, Primary ? Primary->availableGeometry() : QRect());
}
