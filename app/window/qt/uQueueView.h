#pragma once
// The batch list on Qt: a table of the files of a batch, one row each, in four columns (the
// file's name below the folder its heading names, its size, its state in words, what its stream
// holds), a mark drawn by shape before the name, and the row's exact text as its tooltip.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QTreeView>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "uBatchQueue.h"

// The rows as the view asks for them; kept here so that showing ten thousand rows costs one
// vector, not ten thousand items.
class TQueueModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum TColumn { NameColumn, SizeColumn, StateColumn, StreamColumn, ColumnCount };
  // The row's exact text, for tooltips, Copy and tests.
  static constexpr int WholeRole = Qt::UserRole;

  explicit TQueueModel(QObject* Parent = nullptr);
  void Set(const std::string& Folder, std::vector<TQueueRow> Rows);
  void SetRow(std::size_t Index, TQueueRow Row);
  const std::vector<TQueueRow>& Rows() const { return Rows_; }
  // The names' heading: the folder whole, and as shown (shortened to its column by the view).
  const QString& NameHeading() const { return Folder_; }
  void SetShownNameHeading(const QString& Text);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
  std::vector<TQueueRow> Rows_;
  QString Folder_;
  QString ShownFolder_;
  // A mark's picture, drawn once per mark.
  mutable std::array<QIcon, RowMarkCount> Marks_;
};

class TQueueView : public QTreeView {
  Q_OBJECT
public:
  explicit TQueueView(QWidget* Parent = nullptr);
  TQueueModel* Model() const { return Model_; }
  int Count() const { return Model_->rowCount(); }
  // Row Index's text in Column as shown before shortening, and its whole text.
  QString Cell(int Index, int Column) const;
  QString Whole(int Index) const;
  // Where row Index is, in the viewport's coordinates.
  QRect RowRect(int Index) const;
  // The column widths for the present width and DPI, and the names' heading shortened to its
  // column, keeping its end (the folders nearest the files).
  void FitColumns();

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  TQueueModel* Model_ = nullptr;
};

// A mark as a picture Pixels wide and high, for a screen of that pixel ratio.
QIcon MarkIcon(TRowMark Mark, int Pixels, qreal PixelRatio);
