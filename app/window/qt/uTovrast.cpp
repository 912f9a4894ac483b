#include "uTovrast.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSizeGrip>
#include <QSocketNotifier>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

#include "uLayout.h"
#include "uLocalHandOver.h"
#include "uRinexDialog.h"
#include "uSignals.h"
#include "uTexts.h"

TForm1* Form1 = nullptr;

namespace {

QString FromStd(const std::string& S) {
  return QString::fromStdString(S);
}
std::string ToStd(const QString& S) {
  return S.toStdString();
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

// The controls the Return key may press.
TControl ControlOf(const TForm1& Form, const QObject* Widget) {
  return Widget == Form.btOpen      ? TControl::Open
         : Widget == Form.btConvert ? TControl::Convert
                                    : TControl::Header;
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
  CopyAction_->setEnabled(false);
  connect(CopyAction_, &QAction::triggered, this,
          [this] { QGuiApplication::clipboard()->setText(Text_); });
  addAction(CopyAction_);
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TStatusBar::SetText(const QString& S) {
  // No relayout, no size hint, no tooltip: the text is only stored and painted when events next
  // run. One repaint request stands for every text set before that paint.
  Text_ = S;
  CopyAction_->setEnabled(StatusCopyEnabled(Text_.toStdString()));
  if (!RepaintPending_) {
    RepaintPending_ = true;
    update();
  }
}

QSize TStatusBar::sizeHint() const {
  // Qt scales to the screen itself: the numbers are taken at 96 DPI.
  return {0, StatusLineHeight(fontMetrics().height(), 96)};
}

QRect TStatusBar::TextRect() const {
  const int GripWidth = SizeGrip_->isVisible() ? SizeGrip_->width() : 0;
  const TStatusTextRoom Room = StatusTextRoom(width(), GripWidth, 96);
  return {Room.Left, 0, Room.Width, height()};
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
    if (const std::optional<std::string> Tip =
            StatusTooltip(Text_.toStdString(), ShownText().toStdString()))
      QToolTip::showText(Help->globalPos(), FromStd(*Tip), this, TextRect());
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
  WindowFont.setPixelSize(FormFontPixels);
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
  ChooseSaveName = [this](const QString& Folder, const QString& Name) {
    QStringList Filters;
    for (const TFileFilter& F : SaveListFilters)
      Filters << FromStd(F.Name);
    return QFileDialog::getSaveFileName(this, FromStd(SaveListCaption).remove("..."),
                                        QDir(Folder).filePath(Name), Filters.join(";;"));
  };
  AskRinexHeader = [this](TRinexHeaderForm& Form) {
    TRinexHeaderDialog Dialog(Form, this);
    return Dialog.exec() == QDialog::Accepted;
  };
  ChooseFolder = [this](const QString& Start) {
    return QFileDialog::getExistingDirectory(this, FromStd(CapturesIntoCaption).remove("..."),
                                             Start);
  };
  // The file manager shows the folder; which file is selected there is its own choice.
  ShowFolder = [](const QString& Folder, const QString&) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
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

void TForm1::TakeHandOvers(TLocalHandOver& HandOver) {
  if (!HandOver.Claimed() || HandOverNotifier_)
    return;
  HandOver_ = &HandOver;
  HandOverNotifier_ = new QSocketNotifier(HandOver.Handle(), QSocketNotifier::Read, this);
  connect(HandOverNotifier_, &QSocketNotifier::activated, this, [this] {
    // One connection at a time; the notifier comes again while more wait.
    try {
      const std::optional<std::vector<std::string>> Files = HandOver_->Take();
      if (!Files)
        return;
      GatherFiles(*Files);
      if (isMinimized())
        showNormal();
      raise();
      activateWindow();
    } catch (...) {
      // A hand-over that cannot be taken leaves the window as it was; its sender opens its files.
    }
  });
}

void TForm1::GatherFiles(const std::vector<std::string>& Paths) {
  if (!GatherTimer_) {
    GatherTimer_ = new QTimer(this);
    GatherTimer_->setSingleShot(true);
    connect(GatherTimer_, &QTimer::timeout, this,
            [this] { OpenGivenFiles(HandOverGroups_.Due()); });
  }
  // Started again, the timer starts over.
  if (const std::optional<std::int64_t> Wait = HandOverGroups_.Arrive(Paths))
    GatherTimer_->start(static_cast<int>(*Wait));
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
  Fixed.setPixelSize(HeaderFontPixels);
  Header->setFont(Fixed);

  btOpen = new QPushButton(FromStd(OpenCaption), this);
  connect(btOpen, &QPushButton::clicked, this, [this] { btOpenClick(); });

  Label2 = new QLabel(FromStd(Label2Caption), this);
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  btConvert = new QPushButton(FromStd(ConvertCaption), this);
  connect(btConvert, &QPushButton::clicked, this, [this] { btConvertClick(); });

  // A row keeps its file's name and state readable however long they are, and shows its exact
  // text whole as its tooltip; "Copy" copies it whole.
  Queue = new TQueueView(this);
  Queue->setAccessibleName(FromStd(QueueName));
  Queue->hide();
  connect(Queue->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Current) {
            if (Current.isValid())
              Logic.QueueRowSelected(static_cast<std::size_t>(Current.row()));
          });
  // The rows are copied whole, each with its file and outcome, by the context menu's "Copy" and
  // by the copy key; the menu also removes rows, shows a capture's folder, saves the list and
  // stops a running batch after its current file.
  Queue->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Queue, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& At) { ShowQueueMenu(At); });
  Queue->installEventFilter(this);
  // Escape stops a running batch after the file being converted.
  auto* Stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(Stop, &QShortcut::activated, this, [this] { Logic.StopBatch(); });
  // Only the user's edits: the controller's own names in the box are not edits.
  connect(eFN, &QLineEdit::textEdited, this, [this] { Logic.BoxEdited(); });

  StatusBar = new TStatusBar(this);
  // The status line keeps the system's status font rather than inheriting the window's.
  StatusBar->setFont(QApplication::font("QStatusBar"));
  // Beside "Copy", what the file's stream holds, said in the status line itself.
  auto* CheckStream = new QAction(FromStd(CheckStreamCaption), StatusBar);
  connect(CheckStream, &QAction::triggered, this, [this] { Logic.CheckStream(); });
  StatusBar->addAction(CheckStream);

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

TLayoutMeasures TForm1::Measures() const {
  TLayoutMeasures M;
  // The caption label, the status line and the description take what their texts need in the
  // fonts actually used.
  const QSize Caption = Label1->sizeHint();
  M.Label1Width = Caption.width();
  M.Label1Height = Caption.height();
  M.StatusHeight = StatusBar->sizeHint().height();
  M.Label2Height = [Label = Label2](int Width) { return Label->heightForWidth(Width); };
  // A line of the header view: the text, its frame and margins, and the horizontal scroll bar
  // a long line brings.
  const int Margins = 2 * (Header->frameWidth() +
                           static_cast<int>(std::ceil(Header->document()->documentMargin())));
  // A line is as tall as the view lays out a line of its text, and the view scrolls unless a
  // pixel is left below the last line it shows whole.
  QTextDocument* const Text = Header->document();
  const int Pitch =
      std::max(Header->fontMetrics().lineSpacing(),
               static_cast<int>(std::ceil(
                   Text->documentLayout()->blockBoundingRect(Text->firstBlock()).height())));
  M.HeaderLineHeight =
      Pitch + Margins + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Header) + 1;
  M.HeaderLinePitch = Pitch;
  M.HeaderLines = HeaderLines_;
  M.QueueLineHeight = Queue->LineHeight();
  M.Queued = !Queue->isHidden();
  return M;
}

void TForm1::LayOut() {
  const TLayoutMeasures M = Measures();
  const TFormLayout Layout = FormLayout(width(), height(), M);
  QWidget* const Controls[ControlCount] = {Label1, eFN,       btOpen,   Header,
                                           Label2, btConvert, StatusBar};
  for (std::size_t I = 0; I < ControlCount; ++I) {
    const TBounds& B = Layout[I];
    Controls[I]->setGeometry(B.Left, B.Top, B.Width, B.Height);
  }
  if (!Queue->isHidden()) {
    const TQueueLayout Split = QueueLayout(LayoutOf(Layout, TControl::Header), M);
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
  // A context menu asked for from the keyboard comes to the list itself (the mouse's to its
  // viewport), just before the list asks for the menu.
  if (Watched == Queue && Event->type() == QEvent::ContextMenu)
    QueueMenuByKeyboard_ =
        static_cast<QContextMenuEvent*>(Event)->reason() == QContextMenuEvent::Keyboard;
  // The list's own copy key copies only its current row's text; every selected row is copied
  // whole instead.
  if (Watched == Queue && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(QueueCopyText());
    return true;
  }
  if (Watched == Queue && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Delete) {
    Logic.RemoveQueueRows(SelectedQueueRows());
    return true;
  }
  if (Event->type() == QEvent::KeyPress && (Watched == btOpen || Watched == btConvert)) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const Qt::KeyboardModifiers Mods = Key->modifiers() & ~Qt::KeypadModifier;
    if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) && Mods == Qt::NoModifier &&
        ReturnPresses(ControlOf(*this, Watched))) {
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
  // Beside the batch list the header view is as tall as its text.
  const int Lines = TextLineCount(Text);
  if (Lines != HeaderLines_) {
    HeaderLines_ = Lines;
    if (!Queue->isHidden())
      LayOut();
  }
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
    OpenDialog->setFileMode(QFileDialog::ExistingFiles);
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

void TForm1::ShowQueue(const std::string& Folder, const std::vector<TQueueRow>& Rows) {
  Queue->Model()->Set(Folder, Rows);
  Queue->setVisible(!Rows.empty());
  LayOut();
  Queue->FitColumns();
}

void TForm1::ShowQueueRow(std::size_t Index) {
  // Scrolled only when the row is out of view, so that a user reading other rows is not moved
  // about at every file.
  const QModelIndex Row = Queue->Model()->index(static_cast<int>(Index), 0);
  if (Row.isValid())
    Queue->scrollTo(Row, QAbstractItemView::EnsureVisible);
}

void TForm1::SetQueueRow(std::size_t Index, const TQueueRow& Row) {
  Queue->Model()->SetRow(Index, Row);
}

std::vector<std::size_t> TForm1::SelectedQueueRows() const {
  std::vector<std::size_t> Selected;
  for (const QModelIndex& Index : Queue->selectionModel()->selectedRows())
    Selected.push_back(static_cast<std::size_t>(Index.row()));
  return Selected;
}

QString TForm1::QueueCopyText() const {
  return FromStd(Logic.QueueCopyText(SelectedQueueRows(), "\n"));
}

void TForm1::ShowQueueMenu(const QPoint& At) {
  QMenu Menu(this);
  const std::vector<std::size_t> Selected = SelectedQueueRows();
  const auto RowOf = [](const QModelIndex& Index) {
    return Index.isValid() ? static_cast<std::size_t>(Index.row()) : std::size_t(-1);
  };
  const std::size_t OnRow =
      TFormController::QueueMenuRow(std::exchange(QueueMenuByKeyboard_, false),
                                    RowOf(Queue->indexAt(At)), RowOf(Queue->currentIndex()));
  std::map<int, QActionGroup*> Groups;
  for (const TMenuItem& Item : Logic.QueueMenu(Selected, OnRow)) {
    if (Item.Separator) {
      Menu.addSeparator();
      continue;
    }
    QAction* Action =
        Menu.addAction(FromStd(Item.Caption), this, [this, Id = Item.Id, Selected, OnRow] {
          Logic.QueueMenuChosen(Id, Selected, OnRow);
        });
    if (!Item.Shortcut.empty())
      Action->setShortcut(QKeySequence(FromStd(Item.Shortcut)));
    Action->setEnabled(Item.Enabled);
    Action->setCheckable(Item.Checkable);
    Action->setChecked(Item.Checked);
    if (Item.RadioGroup != 0) {
      QActionGroup*& Group = Groups[Item.RadioGroup];
      if (!Group)
        Group = new QActionGroup(&Menu);
      Group->addAction(Action);
    }
  }
  Menu.exec(Queue->viewport()->mapToGlobal(At));
}

void TForm1::PutOnClipboard(const std::string& Text) {
  QGuiApplication::clipboard()->setText(FromStd(Text));
}

std::string TForm1::AskForSaveName(const std::string& Folder, const std::string& Name) {
  return ChooseSaveName ? ToStd(ChooseSaveName(FromStd(Folder), FromStd(Name))) : std::string();
}

bool TForm1::AskForRinexHeader(TRinexHeaderForm& Form) {
  return AskRinexHeader && AskRinexHeader(Form);
}

std::string TForm1::AskForFolder(const std::string& Start) {
  return ChooseFolder ? ToStd(ChooseFolder(FromStd(Start))) : std::string();
}

bool TForm1::OpenFolder(const std::string& Folder, const std::string& File) {
  return ShowFolder && ShowFolder(FromStd(Folder), FromStd(File));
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
    Placement_.Reshown();
  QWidget::setVisible(Visible);
  if (Visible && Placement_.Pending())
    QTimer::singleShot(0, this, [this] { SettleFrame(); });
}

void TForm1::GatherShowFacts(TShowFacts& Facts) {
  Facts.Outer = WithFrame(ToBounds(geometry()), Placement_.KnownFrame());
  Facts.Screens = CurrentScreenInfo();
  Facts.Minimized = isMinimized();
}

void TForm1::ApplyShowPlan(const TShowPlan& Plan) {
  if (Plan.Unminimize)
    setWindowState(windowState() & ~Qt::WindowMinimized);
  Placement_.Apply(Plan);
}

void TForm1::SetCaption(const std::string& Text) {
  setWindowTitle(FromStd(Text));
}

void TForm1::SetDescription(const std::string& Text) {
  if (Label2->text() == FromStd(Text))
    return;
  Label2->setText(FromStd(Text));
  Label2->setAccessibleName(Label2->text());
  // The description takes the lines its text needs.
  LayOut();
}

TMargins TForm1::CurrentFrame() const {
  const QWindow* W = windowHandle();
  return W ? ToMargins(W->frameMargins()) : TMargins();
}

TBounds TForm1::ClientBounds() const {
  return ToBounds(geometry());
}

void TForm1::ResizeClient(int Width, int Height) {
  resize(Width, Height);
}

void TForm1::MoveFrameTo(int Left, int Top) {
  move(Left, Top);
}

bool TForm1::InNormalState() const {
  return isVisible() &&
         !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
}

bool TForm1::Exposed() const {
  const QWindow* W = windowHandle();
  return W && W->isExposed();
}

void TForm1::SettleFrame() {
  try {
    Placement_.Settle();
  } catch (...) {
    // The window stays where the desktop put it.
  }
}

bool TForm1::event(QEvent* Event) {
  switch (Event->type()) {
  case QEvent::Move:
  case QEvent::Resize:
  case QEvent::Show:
  case QEvent::WindowActivate:
  case QEvent::UpdateRequest:
    if (Placement_.Pending())
      QTimer::singleShot(0, this, [this] { SettleFrame(); });
    else if (isVisible())
      Placement_.SeeFrame(); // keeps the last frame seen, for when the window is hidden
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
  const Qt::WindowStates State = windowState();
  return ToQRect(Placement_.ToStore((State & Qt::WindowMaximized) != 0,
                                    (State & Qt::WindowMinimized) != 0,
                                    ToBounds(normalGeometry())));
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
    Placement_.Closing(ToBounds(StoredBounds()));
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
  Info.PrimaryWorkArea = ToBounds(PrimaryAvailable);
  QRect All;
  for (const QRect& G : Geometries)
    All = All.united(G);
  Info.DesktopRect = ToBounds(All);
  return Info;
}

TScreenInfo TForm1::CurrentScreenInfo() {
  QList<QRect> Geometries;
  for (const QScreen* S : QGuiApplication::screens())
    Geometries.append(S->geometry());
  const QScreen* Primary = QGuiApplication::primaryScreen();
  return MakeScreenInfo(Geometries, Primary ? Primary->availableGeometry() : QRect());
}
