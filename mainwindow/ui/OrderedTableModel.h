#pragma once

#include <QAbstractTableModel>
#include <vector>

namespace tarnwell {

// Rows that show the positions of a list in a sort order of their own. Sorting again moves the
// view's selection and current row with the items they were on.
class TOrderedTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TOrderedTableModel(int sortColumn, Qt::SortOrder sortOrder, QObject* parent = nullptr)
      : QAbstractTableModel(parent), sortColumn_(sortColumn), sortOrder_(sortOrder) {}

  [[nodiscard]] int SortColumn() const { return sortColumn_; }
  [[nodiscard]] Qt::SortOrder SortOrder() const { return sortOrder_; }
  // The position of `row` in the list; -1 for none.
  [[nodiscard]] int Position(int row) const;
  // The row of the item at `position` of the list, or -1.
  [[nodiscard]] int RowOfPosition(int position) const;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  void sort(int column, Qt::SortOrder order) override;

 protected:
  // Puts `Rows` in the order of `SortColumn` and `SortOrder`, keeping their count.
  virtual void Order() = 0;
  // Row to position.
  [[nodiscard]] std::vector<int>& Rows() { return order_; }
  [[nodiscard]] const std::vector<int>& Rows() const { return order_; }

 private:
  std::vector<int> order_;
  int sortColumn_;
  Qt::SortOrder sortOrder_;
};

}  // namespace tarnwell
