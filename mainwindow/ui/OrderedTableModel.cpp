/*
 * Keeps the row-to-position map of a sortable table and moves the view's persistent indexes with
 * their items when sort reorders the map; subclasses fill the map in Order.
 */
#include "mainwindow/ui/OrderedTableModel.h"

#include <algorithm>

namespace tarnwell {

int TOrderedTableModel::Position(int row) const {
  // Rows outside the table, including -1 from an invalid index, give -1.
  return row >= 0 && row < rowCount() ? order_[static_cast<size_t>(row)] : -1;
}

int TOrderedTableModel::RowOfPosition(int position) const {
  // A linear search over all rows.
  const auto found = std::find(order_.begin(), order_.end(), position);
  return found == order_.end() ? -1 : static_cast<int>(found - order_.begin());
}

int TOrderedTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

void TOrderedTableModel::sort(int column, Qt::SortOrder order) {
  // An out-of-range column leaves both the order and the sort settings unchanged.
  if (column < 0 || column >= columnCount()) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The old map is needed to turn each persistent index's old row into its position.
  const std::vector<int> before = order_;
  sortColumn_ = column;
  sortOrder_ = order;
  Order();
  // The inverse of the new map. For this, Order must leave order_ a permutation of the positions 0
  // to size-1.
  std::vector<int> rowOf(order_.size());
  for (size_t row = 0; row < order_.size(); ++row)
    rowOf[static_cast<size_t>(order_[row])] = static_cast<int>(row);
  const QModelIndexList persistent = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(persistent.size());
  for (const QModelIndex& old : persistent) {
    // For example, a persistent index on row 0, holding position 5, that sorts to row 3 becomes an
    // index on row 3 in the same column.
    const int position = before[static_cast<size_t>(old.row())];
    moved.append(index(rowOf[static_cast<size_t>(position)], old.column()));
  }
  changePersistentIndexList(persistent, moved);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace tarnwell
