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
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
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

#include "uFormLogic.h"
#include "uSettings.h"
#include "uSignals.h"
#include "uUtility.h"

TForm1* Form1 = nullptr;

namespace {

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
  setAccessibleName(FromStd(StatusName));
  SizeGrip_ = new QSizeGrip(this);
  // The whole text can be copied even when the panel shows it shortened: a path or an error
  // text is often what a user wants to paste elsewhere.
  CopyAction_ = new QAction(FromStd(CopyCaption), this);
  connect(CopyAction_, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(Text_); });
  addAction(CopyAction_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TStatusBar::SetText(const QString& S) {
  // No relayout, no size hint, no tooltip: the text is only stored and painted when events next
  // run. One repaint request stands for every text set before that paint.
  Text_ = S;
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
  const QFontMetrics FM = fontMetrics();
  return QString::fromStdString(FitStatusText(
      Text_.toStdString(),
      [&FM](const std::string& S) { return FM.horizontalAdvance(QString::fromStdString(S)); },
      TextRect().width()));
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
  setWindowTitle(FromStd(FormTitle));
  QFont WindowFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  WindowFont.setPixelSize(11);
  setFont(WindowFont);
  CreateControls();
  resize(DesignClientWidth, DesignClientHeight);
  LayOut();

  ChooseFile = [this](const QString& Folder, const QString& Name) -> QStringList {
    QFileDialog* Dialog = PrepareOpenDialog(Folder, Name);
    if (Dialog->exec() != QDialog::Accepted)
      return {};
    return Dialog->selectedFiles();
  };
  ShowError = [this](const QString& Text) {
    QMessageBox::critical(this, FromStd(FormTitle), Text);
  };

  // A file dropped anywhere on the window is chosen as Select Input chooses one; the box and
  // the header view would otherwise take the drop as text.
  auto* Drops = new TFileDropFilter(this, [this](const QList<QUrl>& Urls) { DropUrls(Urls); });
  setAcceptDrops(true);
  for (QObject* Target : std::initializer_list<QObject*>{this, eFN, Header, Header->viewport(),
                                                         Queue, Queue->viewport()})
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
  Label1 = new QLabel(FromStd(Label1Caption), this);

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

  btOpen = new QPushButton(FromStd(OpenCaption), this);
  connect(btOpen, &QPushButton::clicked, this, [this] { btOpenClick(); });

  Label2 = new QLabel(FromStd(Label2Caption), this);
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  btConvert = new QPushButton(FromStd(ConvertCaption), this);
  connect(btConvert, &QPushButton::clicked, this, [this] { btConvertClick(); });

  Queue = new QListWidget(this);
  Queue->setAccessibleName(FromStd(QueueName));
  Queue->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Every row has the first one's size, so that a list of ten thousand rows need not measure each
  // one, nor lay them all out again whenever a row's text changes. A row too long for the list
  // keeps both its ends, the file and how its conversion ended, and shows whole as its tooltip;
  // "Copy" copies it whole.
  Queue->setUniformItemSizes(true);
  Queue->setTextElideMode(Qt::ElideMiddle);
  Queue->hide();
  connect(Queue, &QListWidget::currentRowChanged, this, [this](int Row) {
    if (Row >= 0)
      Logic.QueueRowSelected(static_cast<std::size_t>(Row));
  });
  // The rows are copied whole, each with its file and outcome, by the context menu's "Copy" and
  // by the copy key.
  auto* CopyRows = new QAction(FromStd(CopyCaption), Queue);
  connect(CopyRows, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(QueueCopyText()); });
  Queue->addAction(CopyRows);
  Queue->setContextMenuPolicy(Qt::ActionsContextMenu);
  Queue->installEventFilter(this);
  // Only the user's edits: the controller's own names in the box are not edits.
  connect(eFN, &QLineEdit::textEdited, this, [this] { Logic.BoxEdited(); });

  StatusBar = new TStatusBar(this);
  // The status line keeps the system's status font rather than inheriting the window's.
  StatusBar->setFont(QApplication::font("QStatusBar"));

  // Names for screen readers: the box is announced by its caption, the rest by their texts or
  // roles.
  Label1->setBuddy(eFN);
  Label1->setAccessibleName(Label1->text());
  eFN->setAccessibleName(Label1->text());
  btOpen->setAccessibleName(btOpen->text());
  Header->setAccessibleName(FromStd(HeaderViewName));
  Label2->setAccessibleName(Label2->text());
  btConvert->setAccessibleName(btConvert->text());
  // Return and Enter press the focused button, as Space does.
  btOpen->installEventFilter(this);
  btConvert->installEventFilter(this);

  setTabOrder(eFN, Header);
  setTabOrder(Header, Queue);
  setTabOrder(Queue, btOpen);
  setTabOrder(btOpen, btConvert);
  eFN->setFocus();
}

void TForm1::LayOut() {
  TLayoutMeasures M;
  // The caption label, the status line and the description take what their texts need in the
  // fonts actually used.
  const QSize Caption = Label1->sizeHint();
  M.Label1Width = Caption.width();
  M.Label1Height = Caption.height();
  M.StatusHeight = StatusBar->sizeHint().height();
  M.Label2Height = [this](int Width) { return Label2->heightForWidth(Width); };
  const TFormLayout Layout = FormLayout(width(), height(), M);
  QWidget* const Controls[ControlCount] = {Label1, eFN,       btOpen,   Header,
                                           Label2, btConvert, StatusBar};
  for (std::size_t I = 0; I < ControlCount; ++I) {
    const TBounds& B = Layout[I];
    Controls[I]->setGeometry(B.Left, B.Top, B.Width, B.Height);
  }
  if (!Queue->isHidden()) {
    const TQueueLayout Split = QueueLayout(LayoutOf(Layout, TControl::Header), M.Dpi);
    Header->setGeometry(ToQRect(Split.Header));
    Queue->setGeometry(ToQRect(Split.Queue));
  }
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
  // The list's own copy key copies only its current row's text; every selected row is copied
  // whole instead.
  if (Watched == Queue && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(QueueCopyText());
    return true;
  }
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

std::string TForm1::BoxText() const {
  return ToStd(eFN->text());
}

void TForm1::SetBoxText(const std::string& Bytes) {
  eFN->setText(FromStd(Bytes));
}

void TForm1::SetHeaderText(const std::string& Text) {
  Header->setPlainText(FromStd(Text));
}

void TForm1::RepaintStatus() {
  StatusBar->SetText(FromStd(Logic.StatusText()));
}

void TForm1::ProcessEvents() {
  QCoreApplication::processEvents();
}

void TForm1::StatusSet(const std::string& S) {
  emit StatusChanged(FromStd(S));
}

void TForm1::ProgressSet(std::int64_t Written, std::int64_t Total) {
  emit ProgressChanged(Written, Total);
}

// ---------------------------------------------------------------------------------------------
// Select Input

QFileDialog* TForm1::PrepareOpenDialog(const QString& Folder, const QString& Name) {
  if (!OpenDialog) {
    OpenDialog = new QFileDialog(this);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    QStringList Filters;
    for (const TFileFilter& F : OpenDialogFilters)
      Filters << FromStd(F.Name);
    OpenDialog->setNameFilters(Filters);
    OpenDialog->selectNameFilter(Filters.first());
    OpenDialog->setDefaultSuffix(FromStd(OpenDialogExtension));
  }
  if (!Folder.isEmpty())
    OpenDialog->setDirectory(Folder);
  OpenDialog->selectFile(Name);
  return OpenDialog;
}

std::vector<std::string> TForm1::AskForFiles(const std::string& Folder, const std::string& Name) {
  std::vector<std::string> Chosen;
  for (const QString& File : ChooseFile(FromStd(Folder), FromStd(Name)))
    Chosen.push_back(ToStd(File));
  return Chosen;
}

void TForm1::ShowQueue(const std::vector<std::string>& Rows) {
  Queue->clear();
  QStringList Texts;
  Texts.reserve(static_cast<qsizetype>(Rows.size()));
  for (const std::string& Row : Rows)
    Texts << FromStd(Row);
  Queue->addItems(Texts);
  Queue->setVisible(!Rows.empty());
  LayOut();
}

void TForm1::SetQueueRow(std::size_t Index, const std::string& Row) {
  if (QListWidgetItem* Item = Queue->item(static_cast<int>(Index))) {
    const QString Text = FromStd(Row);
    Item->setText(Text);
    Item->setToolTip(Text);
  }
}

QString TForm1::QueueCopyText() const {
  std::vector<std::size_t> Selected;
  for (const QModelIndex& Index : Queue->selectionModel()->selectedRows())
    Selected.push_back(static_cast<std::size_t>(Index.row()));
  std::sort(Selected.begin(), Selected.end());
  return FromStd(Logic.QueueCopyText(Selected, "\n"));
}

void TForm1::DropUrls(const QList<QUrl>& Urls) {
  Logic.DropFiles([&Urls] {
    std::vector<TDroppedUrl> Dropped;
    for (const QUrl& Url : Urls) {
      TDroppedUrl D;
      D.IsLocalFile = Url.isLocalFile();
      D.Host = ToStd(Url.host());
      D.Display = ToStd(Url.toDisplayString());
      // The path as toLocalFile() gives it, but taken from the URL's percent-encoded bytes: the
      // decoded text would have replaced a name's bytes that are not valid UTF-8.
      D.Path =
          QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
      Dropped.push_back(std::move(D));
    }
    return Dropped;
  });
}

void TForm1::ShowMessage(const std::string& Text) {
  if (ShowError)
    ShowError(QString::fromUtf8(Text));
}

void TForm1::ShowMessageLater(const std::string& Text) {
  QTimer::singleShot(0, this, [this, Text] { ShowMessage(Text); });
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

void TForm1::GatherShowFacts(TShowFacts& Facts) {
  Facts.Outer = ToBounds(geometry().marginsAdded(KnownFrameMargins()));
  Facts.Screens = CurrentScreenInfo();
  Facts.Minimized = isMinimized();
}

void TForm1::ApplyShowPlan(const TShowPlan& Plan) {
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
    return;
  }
  const auto Pos = [](const TBounds& B) { return QPoint(B.Left, B.Top); };
  const auto Size = [](const TBounds& B) { return QSize(B.Width, B.Height); };
  ApplyOuterBounds(Plan.Move ? std::optional<QPoint>(Pos(*Plan.Move)) : std::nullopt,
                   Plan.Resize ? std::optional<QSize>(Size(*Plan.Resize)) : std::nullopt);
}

void TForm1::SetCaption(const std::string& Text) {
  setWindowTitle(FromStd(Text));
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

TBounds TForm1::BoundsToStore() {
  return ToBounds(StoredBounds());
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
  return ToQRect(::BoundsToStore(Facts));
}

void TForm1::closeEvent(QCloseEvent* Event) {
  try {
    if (!Logic.CloseQuery()) {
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

void TForm1::Close() {
  close();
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
