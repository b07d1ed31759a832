/*
 * Provides the table models behind the filter pages: a sorting base, a list of one kind of filter,
 * and a country list with a check box for blocking. The base keeps a map from shown row to item
 * position. SetCount resizes that map and Order rebuilds it: the subclass first prepares sort
 * keys, then the rows are sorted with the subclass's Less. Subclasses translate shown rows through
 * Position or Country and return nothing for a negative result. Filter texts are built on demand
 * and cached per position until the next SetFilters, while country texts are all built in Reload.
 */
#include "filtering/ui/FilterPageModels.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "filtering/Countries.h"
#include "filtering/FilterList.h"
#include "filtering/Filters.h"
#include "shell/ui/DisplayText.h"

namespace tarnwell {

// --- TSortedTableModel ---

QVariant TSortedTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Rows get no header data; only columns are named.
  if (orientation != Qt::Horizontal) return {};
  // A column clicked for the first time sorts upwards; the same column again reverses.
  if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;
  if (role != Qt::DisplayRole) return {};
  return ColumnName(section);
}

// A negative count gives an empty map. The map is reordered at once, so it never holds positions
// beyond the new count.
void TSortedTableModel::SetCount(int count) {
  Rows().resize(static_cast<size_t>(std::max(count, 0)));
  Order();
}

// Starts from the identity map every time, so the result depends only on the sort column and
// direction, not on the previous order.
void TSortedTableModel::Order() {
  std::vector<int>& rows = Rows();
  std::iota(rows.begin(), rows.end(), 0);
  PrepareKeys(SortColumn());
  // Upwards, rows the column finds equal keep the order of what is shown; downwards is the
  // same order reversed.
  std::stable_sort(rows.begin(), rows.end(),
                   [this](int a, int b) { return Less(SortColumn(), a, b); });
  if (SortOrder() == Qt::DescendingOrder) std::reverse(rows.begin(), rows.end());
}

// --- TFilterListModel ---

namespace {

// The columns of the kind tabs; the Sender and Header tabs have a second text column.
bool HasSecondText(uint8_t kind) { return kind == fkSender || kind == fkHeader; }

}  // namespace

TFilterListModel::TFilterListModel(uint8_t kind, QObject* parent)
    : TSortedTableModel(kind == fkSender ? 1 : 0, parent), kind_(kind) {}

// Swaps in one empty text list per filter so that Texts rebuilds each list on demand. The model
// reset around the change makes views drop their old rows.
void TFilterListModel::SetFilters(std::vector<TFilter*> filters) {
  beginResetModel();
  filters_ = std::move(filters);
  std::vector<QStringList>(filters_.size()).swap(texts_);
  SetCount(static_cast<int>(filters_.size()));
  endResetModel();
}

TFilter* TFilterListModel::Filter(int row) const {
  const int position = Position(row);
  return position >= 0 ? filters_[static_cast<size_t>(position)] : nullptr;
}

// There are five columns when the kind has a second text and four otherwise, in which case the
// Key2 column is left out.
int TFilterListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : HasSecondText(kind_) ? 5 : 4;
}

// Without a second text column, shown columns from 1 onward shift up by one to skip Key2. For
// example, column 1 maps to key number 2 and column 3 to key number 4.
TFilterListModel::TKey TFilterListModel::KeyOf(int column) const {
  if (!HasSecondText(kind_) && column > 0) ++column;
  return static_cast<TKey>(column);
}

// With a second text column, Sender shows user name and domain, and Header shows header and
// condition. Other kinds show only a condition, under Key1.
QString TFilterListModel::ColumnName(int column) const {
  switch (KeyOf(column)) {
    case TKey::Key1:
      return kind_ == fkSender   ? QStringLiteral("User name")
             : kind_ == fkHeader ? QStringLiteral("Header")
                                 : QStringLiteral("Condition");
    case TKey::Key2:
      return kind_ == fkSender ? QStringLiteral("Domain") : QStringLiteral("Condition");
    case TKey::Case: return QStringLiteral("Case");
    case TKey::Action: return QStringLiteral("Action");
    case TKey::Hits: return QStringLiteral("Hits");
  }
  return {};
}

// Builds a filter's texts on first request from its list item: the caption first, then the
// sub-items, each reduced to one line. Because the caption is always appended, a built list is
// never empty and is not built again.
const QStringList& TFilterListModel::Texts(int position) const {
  QStringList& texts = texts_[static_cast<size_t>(position)];
  if (texts.isEmpty()) {
    TFilterListItem item;
    filters_[static_cast<size_t>(position)]->FillListItem(item);
    texts.append(OneLine(DisplayString(item.Caption)));
    for (const std::string& sub : item.SubItems) texts.append(OneLine(DisplayString(sub)));
  }
  return texts;
}

Qt::Alignment TFilterListModel::Alignment(int column) const {
  switch (KeyOf(column)) {
    case TKey::Case: return Qt::AlignHCenter | Qt::AlignVCenter;
    case TKey::Hits: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// A column beyond the filter's texts shows empty, because QStringList::value returns an empty
// string for an index out of range.
QVariant TFilterListModel::data(const QModelIndex& index, int role) const {
  const int position = Position(index.row());
  if (!index.isValid() || position < 0) return {};
  if (role == Qt::DisplayRole) return Texts(position).value(index.column());
  if (role == Qt::TextAlignmentRole) return QVariant(Alignment(index.column()));
  return {};
}

// Header cells align the same way as their column's cells; all other roles go to the base.
QVariant TFilterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
    return QVariant(Alignment(section));
  return TSortedTableModel::headerData(section, orientation, role);
}

// Keys are stored per filter position, not per shown row, because Less receives positions. Columns
// other than the two text keys compare filter fields directly and need no keys.
void TFilterListModel::PrepareKeys(int column) {
  keys_.clear();
  const TKey key = KeyOf(column);
  if (key != TKey::Key1 && key != TKey::Key2) return;
  // Letter case aside; the bytes below the blank that lead the keys of conditions without a
  // pattern sort them before the patterns.
  keys_.reserve(filters_.size());
  for (const TFilter* filter : filters_)
    keys_.push_back(
        DisplayString(key == TKey::Key1 ? filter->SortKey1() : filter->SortKey2()).toCaseFolded());
}

// a and b are filter positions. The text keys are already case folded, so a case-sensitive compare
// gives a case-free order that does not depend on the locale.
bool TFilterListModel::Less(int column, int a, int b) const {
  const TFilter& x = *filters_[static_cast<size_t>(a)];
  const TFilter& y = *filters_[static_cast<size_t>(b)];
  switch (KeyOf(column)) {
    case TKey::Key1:
    case TKey::Key2:
      return QString::compare(keys_[static_cast<size_t>(a)], keys_[static_cast<size_t>(b)],
                              Qt::CaseSensitive) < 0;
    case TKey::Case: return x.CaseMatters < y.CaseMatters;
    case TKey::Action: return x.Action < y.Action;
    case TKey::Hits: return x.Hits < y.Hits;
  }
  return false;
}

// --- TCountryListModel ---

TCountryListModel::TCountryListModel(TFilterList& filters, QObject* parent)
    : TSortedTableModel(colName, parent),
      filters_(filters),
      // The names are English ones, so they sort as English does, accents aside.
      collator_(QLocale(QLocale::English, QLocale::UnitedStates)) {
  // Names that differ only in case compare equal, so the stable sort keeps them in position order.
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
  Reload();
}

// The table may be null, and each caller here checks for that before reading it.
const TLandInfo* TCountryListModel::Table() const { return filters_.Countries(); }

// Reads all codes and names once and keeps folded codes for sorting by code. With no table the
// model has no rows.
void TCountryListModel::Reload() {
  beginResetModel();
  codes_.clear();
  names_.clear();
  foldedCodes_.clear();
  if (const TLandInfo* table = Table()) {
    for (int i = 0; i < table->Count(); ++i) {
      codes_.push_back(DisplayString(table->Code(i)));
      names_.push_back(DisplayString(table->Name(i)));
      foldedCodes_.push_back(codes_.back().toCaseFolded());
    }
  }
  SetCount(static_cast<int>(codes_.size()));
  endResetModel();
}

int TCountryListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QString TCountryListModel::ColumnName(int column) const {
  return column == colCode ? QStringLiteral("Code") : QStringLiteral("Name");
}

// Only the code cell carries a check box, showing whether the country is blocked. The table count
// is checked so that a row beyond the current table gets no check state.
QVariant TCountryListModel::data(const QModelIndex& index, int role) const {
  const int country = Country(index.row());
  if (!index.isValid() || country < 0) return {};
  const auto slot = static_cast<size_t>(country);
  if (role == Qt::DisplayRole) return index.column() == colCode ? codes_[slot] : names_[slot];
  if (role == Qt::CheckStateRole && index.column() == colCode && Table() &&
      country < Table()->Count())
    return Table()->IsBlocked(country) ? Qt::Checked : Qt::Unchecked;
  return {};
}

Qt::ItemFlags TCountryListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = TSortedTableModel::flags(index);
  if (index.isValid() && index.column() == colCode) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

// Only check-state edits are accepted, and the blocked state is stored in the filter list. Only
// the code cell is reported changed, because the name does not depend on the state.
bool TCountryListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const int country = Country(index.row());
  if (role != Qt::CheckStateRole || country < 0 || !Table() || country >= Table()->Count())
    return false;
  filters_.SetCountryBlocked(country, value.value<Qt::CheckState>() == Qt::Checked);
  emit dataChanged(this->index(index.row(), colCode), this->index(index.row(), colCode),
                   {Qt::CheckStateRole});
  return true;
}

// Flips the blocked state through setData, so views learn of the change just as they would from a
// click on the box.
void TCountryListModel::Toggle(int row) {
  const int country = Country(row);
  if (country < 0 || !Table() || country >= Table()->Count()) return;
  setData(index(row, colCode), Table()->IsBlocked(country) ? Qt::Unchecked : Qt::Checked,
          Qt::CheckStateRole);
}

// Codes compare by their case-folded form; names compare with the English collator.
bool TCountryListModel::Less(int column, int a, int b) const {
  if (column == colCode)
    return QString::compare(foldedCodes_[static_cast<size_t>(a)],
                            foldedCodes_[static_cast<size_t>(b)], Qt::CaseSensitive) < 0;
  return collator_.compare(names_[static_cast<size_t>(a)], names_[static_cast<size_t>(b)]) < 0;
}

}  // namespace tarnwell
