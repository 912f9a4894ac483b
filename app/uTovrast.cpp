#include "uTovrast.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <exception>

#include "Conversion.h"
#include "Version.h"
#include "uClock.h"
#include "uSettings.h"
#include "uSignals.h"
#include "uUtility.h"

TForm1* Form1 = nullptr;

namespace {

// Pending events run at most this often during a conversion: often enough for the status line
// to follow the screen's frame rate and for clicks to be answered, seldom enough that a long
// copy is not slowed by event handling after each of its many blocks. Timed with the coarse
// clock (a few milliseconds of grain), which is read without asking the kernel.
constexpr std::int64_t EventIntervalMs = 12;

// Read back from the settings file when a key is absent or malformed: the window then keeps
// the place and size the system gives it, as a window without stored bounds should.
constexpr std::int32_t NotStored = INT32_MIN;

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

} // namespace

// ---------------------------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::NoFocus);
  SizeGrip_ = new QSizeGrip(this);
}

void TStatusBar::SetText(const QString& S) {
  // No relayout, no size hint: the text is only stored and painted when events next run. One
  // repaint request stands for every text set before that paint; asking again for each of a
  // conversion's many blocks would only walk the repaint bookkeeping each time.
  Text_ = S;
  if (!RepaintPending_) {
    RepaintPending_ = true;
    update();
  }
}

QSize TStatusBar::sizeHint() const {
  return {0, fontMetrics().height() + 4};
}

void TStatusBar::paintEvent(QPaintEvent*) {
  RepaintPending_ = false;
  QPainter P(this);
  P.setPen(palette().color(QPalette::ButtonText));
  const int GripWidth = SizeGrip_->isVisible() ? SizeGrip_->width() : 0;
  const QRect R = rect().adjusted(4, 0, -(GripWidth + 2), 0);
  P.drawText(R, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fontMetrics().elidedText(Text_, Qt::ElideRight, R.width()));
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
  Place(Header, 80, 35, 553 + DW, 462 + DH);
  Place(Label2, 80, 498 + DH, 423 + DW, 28);
  Place(btConvert, 543 + DW, 500 + DH, 90, 25);
  Place(StatusBar, 0, 527 + DH, DesignWidth + DW, 19);
}

void TForm1::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayOut();
}

// ---------------------------------------------------------------------------------------------
// Status line and conversion

void TForm1::Stat(const QString& S) {
  StatusBar->SetText(S);
  emit StatusChanged(S);
}

QString TForm1::StatusText() const {
  return StatusBar->Text();
}

void TForm1::ProcessPendingEvents() {
  if (MonotonicMilliseconds() - LastEventsMs_ < EventIntervalMs)
    return;
  QCoreApplication::processEvents();
  LastEventsMs_ = MonotonicMilliseconds();
}

bool TForm1::XCopyFile(const QString& Source, const QString& Dest) {
  // A second conversion started from within the first (a click served between its blocks)
  // would write the same capture file twice at once.
  if (Converting_)
    return false;
  Converting_ = true;
  // The first block always lets events run, so the copy message is painted at once.
  LastEventsMs_ = MonotonicMilliseconds() - EventIntervalMs;
  bool Ok = false;
  try {
    Ok = ::XCopyFile(
        ToStd(Source), ToStd(Dest), [this](const std::string& S) { Stat(FromStd(S)); },
        [this] { ProcessPendingEvents(); });
  } catch (...) {
    Ok = false;
  }
  Converting_ = false;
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
    const QString Source = eFN->text();
    XCopyFile(Source, FromStd(CaptureFileName(ToStd(Source))));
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
    const std::string Text = ToStd(eFN->text());
    const std::optional<QString> Chosen =
        ChooseFile(FromStd(ExtractFilePath(Text)), FromStd(ExtractFileName(Text)));
    if (!Chosen)
      return;
    eFN->setText(*Chosen);
    const THeaderPreview Preview = ReadHeader(ToStd(*Chosen));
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
    const std::string Ini = ToStd(INIFilename);
    EnsureFolderOf(Ini);

    TFormSettings Current;
    Current.Top = Current.Left = Current.Width = Current.Height = NotStored;
    Current.LastFN = ToStd(eFN->text());
    TFormSettings S = ReadFormSettings(Ini, Current);
    // A width or height below 1 (a damaged file) would leave no window to see; it counts as not
    // stored, like a value that is not a number.
    if (S.Width < 1)
      S.Width = NotStored;
    if (S.Height < 1)
      S.Height = NotStored;
    eFN->setText(FromStd(S.LastFN));

    const QRect Outer = geometry().marginsAdded(KnownFrameMargins());
    const bool HavePos = S.Left != NotStored || S.Top != NotStored;
    const bool HaveSize = S.Width != NotStored || S.Height != NotStored;
    TFormPlacement P;
    P.Left = S.Left != NotStored ? S.Left : Outer.x();
    P.Top = S.Top != NotStored ? S.Top : Outer.y();
    P.Width = S.Width != NotStored ? S.Width : Outer.width();
    P.Height = S.Height != NotStored ? S.Height : Outer.height();
    P.Minimized = isMinimized();
    const TScreenInfo Screens = CurrentScreenInfo();
    if (Screens.MonitorCount > 0)
      FitFormToScreen(P, Screens);
    if (isMinimized() && !P.Minimized)
      setWindowState(windowState() & ~Qt::WindowMinimized);

    const bool Moved = HavePos || P.Left != Outer.x() || P.Top != Outer.y();
    const bool Resized = HaveSize || P.Width != Outer.width() || P.Height != Outer.height();
    ApplyOuterBounds(Moved ? std::optional<QPoint>(QPoint(P.Left, P.Top)) : std::nullopt,
                     Resized ? std::optional<QSize>(QSize(P.Width, P.Height)) : std::nullopt);

    setWindowTitle(QStringLiteral("Tovrast (") + FromStd(GetBuildText()) + QStringLiteral(")"));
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
  if (CurrentFrameMargins().isNull())
    return;
  ApplyOuterBounds(PendingPos_, PendingSize_);
  FramePending_ = false;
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
  if (ClosedBounds_)
    return *ClosedBounds_;
  const Qt::WindowStates State = windowState();
  if ((State & Qt::WindowMaximized) && !(State & Qt::WindowMinimized))
    return geometry().marginsAdded(KnownFrameMargins());
  const QRect Client = (State & Qt::WindowMinimized) ? normalGeometry() : geometry();
  if (RestoredClient_ && Restored_ && Client == *RestoredClient_)
    return *Restored_;
  return Client.marginsAdded(KnownFrameMargins());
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
    const QRect B = StoredBounds();
    TFormSettings S;
    S.Top = B.y();
    S.Left = B.x();
    S.Width = B.width();
    S.Height = B.height();
    S.LastFN = ToStd(eFN->text());
    // A file that already holds these values is left alone: saving writes the file safely,
    // which costs several disk flushes, and a start and close that changed nothing should not
    // pay for them.
    TFormSettings Unset;
    Unset.Top = Unset.Left = Unset.Width = Unset.Height = NotStored;
    Unset.LastFN = S.LastFN + '\n'; // no stored line can hold a line break
    const TFormSettings Old = ReadFormSettings(ToStd(INIFilename), Unset);
    if (Old.Top == S.Top && Old.Left == S.Left && Old.Width == S.Width && Old.Height == S.Height &&
        Old.LastFN == S.LastFN)
      return;
    WriteFormSettings(ToStd(INIFilename), S);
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
