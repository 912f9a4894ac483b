/*
 * Shows a list of queue rows as a flat four-column table with a small drawn mark before each name.
 * The model holds the rows and answers the view's questions by role, taking cell texts, tips and
 * column rules from shared helper functions. Set replaces the whole list, while SetRow changes one
 * row in place. The name column's heading exists twice: whole, as the model derives it from the
 * folder, and as shown, which the view shortens. That shortening happens in FitColumns, which each
 * resize runs and which hands the result back to the model.
 */
#include "uQueueView.h"

#include <QColor>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

#include <utility>

#include "uLayout.h"
#include "uTexts.h"

namespace {

QString FromStd(const std::string& S) {
  return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

// Clamping keeps the cast within the enumeration: -1 becomes column 0, and a number past the end
// becomes the last column.
TQueueColumn ColumnOf(int Column) {
  return static_cast<TQueueColumn>(std::clamp(Column, 0, TQueueModel::ColumnCount - 1));
}

// Each column shortened on the side its rule names.
class TElideDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  // The base class fills the option from the index first; only the side that loses text is then
  // replaced by the column's own rule.
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    switch (QueueColumnRule(ColumnOf(Index.column())).Elide) {
    case TElideSide::Start:
      Option->textElideMode = Qt::ElideLeft;
      break;
    case TElideSide::Middle:
      Option->textElideMode = Qt::ElideMiddle;
      break;
    case TElideSide::End:
      Option->textElideMode = Qt::ElideRight;
      break;
    }
  }
};

QVariant AlignmentOf(int Column) {
  return QueueColumnRule(ColumnOf(Column)).AlignRight ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
}

// Takes a colour packed as 0xRRGGBB: 0x1A2B3C gives red 26, green 43 and blue 60. Bits above the
// lowest 24 are ignored.
QColor ColourOf(std::uint32_t Rgb) {
  return QColor(static_cast<int>(Rgb >> 16 & 0xFF), static_cast<int>(Rgb >> 8 & 0xFF),
                static_cast<int>(Rgb & 0xFF));
}

} // namespace

// Strokes are given in grid units and scaled to Pixels, so one shape serves every size. The pixmap
// holds Pixels times PixelRatio device pixels: 16 at ratio 2 makes a 32 by 32 picture, still
// painted in coordinates from 0 to 16.
QIcon MarkIcon(TRowMark Mark, int Pixels, qreal PixelRatio) {
  const TMarkShape Shape = MarkShape(Mark);
  QPixmap Picture(static_cast<int>(Pixels * PixelRatio), static_cast<int>(Pixels * PixelRatio));
  Picture.setDevicePixelRatio(PixelRatio);
  // A new pixmap's contents are undefined, so it is cleared first; a shape without strokes then
  // leaves a fully transparent picture.
  Picture.fill(Qt::transparent);
  QPainter Paint(&Picture);
  Paint.setRenderHint(QPainter::Antialiasing);
  const qreal Unit = static_cast<qreal>(Pixels) / MarkGrid;
  const QColor Colour = ColourOf(Shape.Rgb);
  QPen Pen(Colour, MarkPen * Unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  Paint.setPen(Pen);
  for (const auto& Stroke : Shape.Strokes) {
    QPolygonF Points;
    for (const auto& P : Stroke)
      Points << QPointF(P[0] * Unit, P[1] * Unit);
    if (Shape.Filled) {
      Paint.setBrush(Colour);
      Paint.drawPolygon(Points);
    } else {
      Paint.drawPolyline(Points);
    }
  }
  // Painting has to end before the pixmap is copied into the icon.
  Paint.end();
  return QIcon(Picture);
}

TQueueModel::TQueueModel(QObject* Parent) : QAbstractTableModel(Parent) {}

// The heading starts out whole again here; it is shortened only when FitColumns next runs.
void TQueueModel::Set(const std::string& Folder, std::vector<TQueueRow> Rows) {
  beginResetModel();
  Rows_ = std::move(Rows);
  FolderBytes_ = QueueNameHeadingFor(Folder);
  Folder_ = FromStd(FolderBytes_);
  ShownFolder_ = Folder_;
  endResetModel();
  emit headerDataChanged(Qt::Horizontal, NameColumn, NameColumn);
}

// An unchanged text returns early, so resizing sends no header update unless the shortened heading
// really differs.
void TQueueModel::SetShownNameHeading(const QString& Text) {
  if (Text == ShownFolder_)
    return;
  ShownFolder_ = Text;
  emit headerDataChanged(Qt::Horizontal, NameColumn, NameColumn);
}

// An index past the end is ignored. Only this row is announced as changed, without a model reset,
// so the view keeps its selection and scroll position.
void TQueueModel::SetRow(std::size_t Index, TQueueRow Row) {
  if (Index >= Rows_.size())
    return;
  Rows_[Index] = std::move(Row);
  const int At = static_cast<int>(Index);
  emit dataChanged(index(At, 0), index(At, ColumnCount - 1));
}

// A valid parent is a row, and rows have no children; answering otherwise would make the tree view
// look for nested rows.
int TQueueModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(Rows_.size());
}

int TQueueModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : ColumnCount;
}

QVariant TQueueModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= static_cast<int>(Rows_.size()))
    return {};
  const TQueueRow& Row = Rows_[static_cast<std::size_t>(Index.row())];
  switch (Role) {
  case Qt::DisplayRole:
    return FromStd(QueueCellText(Row, ColumnOf(Index.column())));
  case Qt::ToolTipRole:
    return FromStd(QueueCellTip(Row, ColumnOf(Index.column())));
  case WholeRole:
    return FromStd(Row.Whole);
  case Qt::TextAlignmentRole:
    return AlignmentOf(Index.column());
  case Qt::DecorationRole: {
    // A row without a mark gets an empty picture of the same size, so that every name starts
    // at the same place.
    if (Index.column() != NameColumn)
      return {};
    // Each mark's icon is drawn once, on first request, and kept for all rows that share it; the
    // reference makes the assignment below fill the cache.
    QIcon& Icon = Marks_[static_cast<std::size_t>(Row.Mark)];
    if (Icon.isNull()) {
      // Drawn at twice the size too, so that the icon stays sharp on a screen of a higher
      // pixel ratio.
      Icon = MarkIcon(Row.Mark, 16, 1);
      Icon.addPixmap(MarkIcon(Row.Mark, 16, 2).pixmap(QSize(16, 16), 2));
    }
    return Icon;
  }
  case Qt::ForegroundRole:
    if (Index.column() == StateColumn &&
        (Row.Mark == TRowMark::Done || Row.Mark == TRowMark::Failed ||
         Row.Mark == TRowMark::Warning))
      return ColourOf(MarkShape(Row.Mark).Rgb);
    // An empty answer leaves the text in the view's normal colour.
    return {};
  default:
    return {};
  }
}

QVariant TQueueModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal)
    return {};
  if (Role == Qt::DisplayRole)
    return Section == NameColumn    ? ShownFolder_
           : Section == SizeColumn  ? FromStd(QueueSizeHeading)
           : Section == StateColumn ? FromStd(QueueStateHeading)
                                    : FromStd(QueueStreamHeading);
  // The tooltip gives the whole heading, even while the shown one is shortened.
  if (Role == Qt::ToolTipRole && Section == NameColumn)
    return Folder_;
  if (Role == Qt::TextAlignmentRole)
    return AlignmentOf(Section);
  return {};
}

TQueueView::TQueueView(QWidget* Parent) : QTreeView(Parent), Model_(new TQueueModel(this)) {
  setModel(Model_);
  setItemDelegate(new TElideDelegate(this));
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  // Every row has the first one's height, so that a list of ten thousand rows need not measure
  // each one.
  setUniformRowHeights(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The columns are sized to fill the viewport, so there is nothing to scroll to sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setSectionResizeMode(QHeaderView::Fixed);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// A row or column outside the model yields an invalid index, and so an empty string.
QString TQueueView::Cell(int Index, int Column) const {
  return Model_->index(Index, Column).data(Qt::DisplayRole).toString();
}

QString TQueueView::Whole(int Index) const {
  return Model_->index(Index, 0).data(TQueueModel::WholeRole).toString();
}

// The height the view needs to show its header and one row. An empty list has no row to measure,
// so one is estimated: a 14-pixel font gives max(14, 16) + 4 = 20.
int TQueueView::LineHeight() const {
  // A row is as tall as its text or its mark, whichever is taller, with the item's margins.
  const int Row = Count() > 0 ? sizeHintForRow(0) : std::max(fontMetrics().height(), 16) + 4;
  return header()->sizeHint().height() + Row + 2 * frameWidth();
}

QRect TQueueView::RowRect(int Index) const {
  const QRect First = visualRect(Model_->index(Index, 0));
  const QRect Last = visualRect(Model_->index(Index, TQueueModel::ColumnCount - 1));
  return First.united(Last);
}

// Falls back to 96 dots per inch when the reported value is not positive.
void TQueueView::FitColumns() {
  const int Dpi = logicalDpiX();
  const TQueueColumns C = QueueColumns(viewport()->width(), Dpi > 0 ? Dpi : 96);
  header()->resizeSection(TQueueModel::NameColumn, C.Name);
  header()->resizeSection(TQueueModel::SizeColumn, C.Size);
  header()->resizeSection(TQueueModel::StateColumn, C.State);
  header()->resizeSection(TQueueModel::StreamColumn, C.Stream);
  // A header view shortens its texts at their end, which would keep the folders farthest from
  // the files; the heading is fitted here instead, by whole folders, within the section's text
  // margins.
  const int Margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header());
  const QFontMetrics Metrics = header()->fontMetrics();
  // The widths are measured in the header's own font. A 300-pixel section with a margin of 4
  // leaves 292 for the text; a section narrower than its margins leaves 0, not a negative width.
  Model_->SetShownNameHeading(FromStd(FitFolderHeading(
      Model_->NameHeadingBytes(),
      [&Metrics](const std::string& Text) { return Metrics.horizontalAdvance(FromStd(Text)); },
      std::max(0, C.Name - 2 * Margin))));
}

void TQueueView::resizeEvent(QResizeEvent* Event) {
  QTreeView::resizeEvent(Event);
  FitColumns();
}
