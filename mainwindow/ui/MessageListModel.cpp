/*
 * Builds the rows of a message page. The rows hold positions into a snapshot of the list's message
 * pointers, and every read goes through Live, which returns a message only while the list still
 * has it at that position. SetList takes the snapshot, clears the text cache and sorts through
 * Order. data then asks Text, which works out a column's text on first use and keeps it in texts_
 * until RowChanged or the next SetList. The icons for every mark and status pair are drawn once in
 * the constructor and looked up by Icon.
 */
#include "mainwindow/ui/MessageListModel.h"

#include <QDate>
#include <QPainter>
#include <QPixmap>
#include <QTime>
#include <algorithm>
#include <numeric>

#include "filtering/FilterTypes.h"
#include "message/Emails.h"
#include "message/SvcString.h"
#include "platform/DateTime.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/StatusImages.h"

namespace tarnwell {

namespace {

// The side of the mark and status images in pixels. On Live Mail the combined icon is 2 * 16 + 2 =
// 34 pixels wide, the icon size the page's list sets.
constexpr int kImage = 16;
// The mark image, a gap, and on Live Mail the status image beside it.
constexpr int kGap = 2;

// Both flags together give the combined image; with neither flag the row has no mark (-1).
int MarkImage(uint8_t flags) {
  const bool complained = flags & TEmail::sfComplained;
  const bool errorSent = flags & TEmail::sfErrorMessageSent;
  if (complained && errorSent) return siBothSent;
  if (complained) return siComplaintSent;
  if (errorSent) return siErrorMessageSent;
  return -1;
}

// Only the possible spam, spam and friend statuses have an image; every other status gives -1.
int StatusImageOf(uint8_t status) {
  switch (status) {
    case msPossibleSpam: return siPossibleSpam;
    case msSpam: return siSpam;
    case msFriend: return siFriend;
    default: return -1;
  }
}

QPixmap Picture(int image) { return StatusImage(image).pixmap(kImage, kImage); }

// Zero and values outside the date range show as an empty cell. Any other value shows as the
// locale's short date, a space and its short time.
QString DateText(TDateTime value, const QLocale& locale) {
  if (value == 0 || !InDateRange(value)) return {};
  const TDateParts parts = DecodeDateTime(value);
  return locale.toString(QDate(parts.year, parts.month, parts.day), QLocale::ShortFormat) +
         QLatin1Char(' ') +
         locale.toString(QTime(parts.hour, parts.minute, parts.second), QLocale::ShortFormat);
}

// A text as a sort key: its first twelve characters held in the key settle most comparisons
// without reading the text itself, which lies elsewhere in memory.
class TTextKey {
 public:
  // Copies up to twelve UTF-16 units of `text`, padding a shorter text with zeros, and keeps a
  // pointer to it, so the text must outlive the key.
  explicit TTextKey(const QString& text) : text_(&text) {
    for (size_t i = 0; i < kPrefix; ++i)
      prefix_[i] = i < static_cast<size_t>(text.size())
                       ? text.at(static_cast<qsizetype>(i)).unicode()
                       : u'\0';
  }
  // The whole texts are read only when the two prefixes are equal.
  bool operator<(const TTextKey& other) const {
    if (prefix_ != other.prefix_) return prefix_ < other.prefix_;
    return QString::compare(*text_, *other.text_, Qt::CaseSensitive) < 0;
  }

 private:
  static constexpr size_t kPrefix = 12;
  std::array<char16_t, kPrefix> prefix_;
  const QString* text_;
};

}  // namespace

// Starts sorted on colIcon descending, which Order treats as the list's own order, last message
// first.
TMessageListModel::TMessageListModel(bool live, QObject* parent)
    : TOrderedTableModel(colIcon, Qt::DescendingOrder, parent), live_(live) {
  // Derives boldFont_ from the default font. No rows exist yet, so no change is signalled.
  SetFont(font_);
  const std::array<int, 4> marks = {-1, siComplaintSent, siErrorMessageSent, siBothSent};
  const std::array<int, 4> statuses = {-1, siPossibleSpam, siSpam, siFriend};
  const int width = live_ ? 2 * kImage + kGap : kImage;
  for (size_t m = 0; m < marks.size(); ++m)
    for (size_t s = 0; s < statuses.size(); ++s) {
      // The pair with neither mark nor status stays a null icon, which Icon gives for a message
      // with nothing to show.
      if (marks[m] < 0 && statuses[s] < 0) continue;
      // On Killed Mail the status is never drawn, so the icons with a status there show only their
      // mark.
      QPixmap pixmap(width, kImage);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      if (marks[m] >= 0) painter.drawPixmap(0, 0, Picture(marks[m]));
      if (live_ && statuses[s] >= 0) painter.drawPixmap(kImage + kGap, 0, Picture(statuses[s]));
      painter.end();
      // Each icon goes to slot m * 4 + s: a complaint (m = 1) with spam (s = 2) goes to icons_[6].
      icons_[m * statuses.size() + s] = QIcon(pixmap);
    }
  // Names for action values 0 to 6; data clamps larger values to the last name.
  for (size_t action = 0; action < actionNames_.size(); ++action)
    actionNames_[action] = QString::fromStdString(ActionName(static_cast<uint8_t>(action)));
}

// The reset brackets the whole rebuild, so the view drops its rows and selection instead of
// mapping them.
void TMessageListModel::SetList(const TEmailList* list) {
  beginResetModel();
  list_ = list;
  const int count = list ? list->Count() : 0;
  // Copies the list's message pointers as they are now; Live later compares against these to tell
  // whether a row is stale.
  messages_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) messages_[static_cast<size_t>(i)] = (*list)[i];
  // Swapping with a fresh vector drops the old cached texts and their memory, and every row starts
  // with Done = 0.
  std::vector<TTexts>(static_cast<size_t>(count)).swap(texts_);
  // Order sizes the rows from messages_, so messages_ must be filled first.
  Order();
  endResetModel();
}

void TMessageListModel::SetFont(const QFont& font) {
  font_ = font;
  boldFont_ = font;
  boldFont_.setBold(true);
  // Signals every cell so the rows take the new font and its bold form at once.
  if (!Rows().empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

// A row is stale when the list is gone, is shorter than the position, or holds another message
// there, as after records came or went during a check.
TEmail* TMessageListModel::Live(int position) const {
  if (!list_ || position < 0 || position >= list_->Count()) return nullptr;
  TEmail* message = messages_[static_cast<size_t>(position)];
  return (*list_)[position] == message ? message : nullptr;
}

TEmail* TMessageListModel::Message(int row) const { return Live(Position(row)); }

// Goes through Live so a stale row gives -1 instead of a position that now holds another message.
int TMessageListModel::Position(int row) const {
  const int position = TOrderedTableModel::Position(row);
  return Live(position) ? position : -1;
}

void TMessageListModel::RowChanged(int row) {
  if (row < 0 || row >= rowCount()) return;
  // Clears all cached texts of the row's message so the next draw works them out again.
  texts_[static_cast<size_t>(Rows()[static_cast<size_t>(row)])].Done = 0;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

QString TMessageListModel::MakeText(const TEmail& message, int column) const {
  switch (column) {
    case colSender: return OneLine(DecodedDisplayString(DisplayName(message.From)));
    case colSubject: return OneLine(DecodedDisplayString(message.Subject));
    case colDate: return DateText(message.Date, locale_);
    case colReason: return OneLine(DisplayString(message.Reason));
    default: return {};
  }
}

// Returns a reference into texts_, which stays valid until the next SetList.
const QString& TMessageListModel::Text(int position, int column) const {
  TTexts& texts = texts_[static_cast<size_t>(position)];
  QString& text = column == colSender    ? texts.Sender
                  : column == colSubject ? texts.Subject
                  : column == colDate    ? texts.Date
                                         : texts.Reason;
  // One bit per column: sender 2, subject 4, date 8, reason 32. data and Order call this only for
  // the text columns, and any other column falls to Reason.
  const auto bit = static_cast<uint8_t>(1u << column);
  if (!(texts.Done & bit)) {
    // A stale row keeps whatever text it had, empty if it was never worked out, and its bit stays
    // clear.
    if (const TEmail* message = Live(position)) {
      text = MakeText(*message, column);
      texts.Done |= bit;
    }
  }
  return text;
}

QIcon TMessageListModel::Icon(const TEmail& message) const {
  const int mark = MarkImage(message.Flags);
  const int status = live_ ? StatusImageOf(message.Status) : -1;
  // The offset from siComplaintSent gives the mark's slot in the constructor's table, with no mark
  // at slot 0.
  const size_t m = mark < 0 ? 0 : static_cast<size_t>(mark - siComplaintSent + 1);
  // Killed Mail passes -1 as the status, so its rows always use slot s = 0.
  const size_t s = status == siPossibleSpam ? 1 : status == siSpam ? 2 : status == siFriend ? 3 : 0;
  return icons_[m * 4 + s];
}

int TMessageListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TMessageListModel::data(const QModelIndex& index, int role) const {
  // A stale row still shows its cached texts, but the size, action, icon and bold need the live
  // message.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int position = Rows()[static_cast<size_t>(index.row())];
  const int column = index.column();
  const TEmail* message = Live(position);
  switch (role) {
    case Qt::DisplayRole:
      if (column == colIcon) return {};
      if (column != colSizeOrAction) return Text(position, column);
      if (!message) return {};
      if (live_)
        return message->Length > 0 ? QString::number(message->Length) : QStringLiteral("-");
      // Action values past the end of the table use the last name.
      return actionNames_[std::min<size_t>(message->Action, actionNames_.size() - 1)];
    case Qt::DecorationRole:
      return column == colIcon && message ? QVariant(Icon(*message)) : QVariant();
    // Unread messages are bold; stale rows use the plain font.
    case Qt::FontRole: return message && !message->Read ? boldFont_ : font_;
    case Qt::TextAlignmentRole:
      return live_ && column == colSizeOrAction ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant TMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // A column clicked for the first time sorts upwards; the same column again reverses.
  if (role == Qt::InitialSortOrderRole) return Qt::AscendingOrder;
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case colSender: return QStringLiteral("Sender");
    case colSubject: return QStringLiteral("Subject");
    case colDate: return QStringLiteral("Date");
    case colSizeOrAction: return live_ ? QStringLiteral("Size") : QStringLiteral("Action");
    case colReason: return QStringLiteral("Reason");
    default: return QString();
  }
}

// Rebuilds Rows from scratch as a permutation of the positions 0 to n-1, which sort in the base
// class relies on.
void TMessageListModel::Order() {
  // Messages the sort finds equal keep the order of the list, last message first.
  std::vector<int>& rows = Rows();
  rows.resize(messages_.size());
  // Fills the rows in reverse: with three messages, rows becomes {2, 1, 0}, the last message
  // first.
  std::iota(rows.rbegin(), rows.rend(), 0);
  const bool up = SortOrder() == Qt::AscendingOrder;
  // Each row's key is taken once, and the keys are sorted with their positions beside them:
  // comparing keys of messages scattered in memory is what makes a large sort slow.
  const auto by = [this, up, &rows](auto key) {
    using TKey = decltype(key(0));
    std::vector<std::pair<TKey, int>> keyed;
    keyed.reserve(rows.size());
    // The keys are taken in last-first order, so stable_sort keeps equal keys in that order in
    // both directions.
    for (const int position : rows) keyed.emplace_back(key(position), position);
    std::stable_sort(keyed.begin(), keyed.end(), [up](const auto& a, const auto& b) {
      return up ? a.first < b.first : b.first < a.first;
    });
    for (size_t row = 0; row < keyed.size(); ++row) rows[row] = keyed[row].second;
  };
  // A stale row sorts as a message without date, size or action.
  const auto date = [this](int p) { return Live(p) ? Live(p)->Date : TDateTime{0}; };
  const auto size = [this](int p) { return Live(p) ? Live(p)->Length : 0; };
  const auto action = [this](int p) { return Live(p) ? Live(p)->Action : uint8_t{0}; };
  switch (SortColumn()) {
    case colIcon:
      // colIcon is the list's own order: descending keeps the last message first, and ascending
      // reverses it to put the first message first.
      if (up) std::reverse(rows.begin(), rows.end());
      return;
    case colDate: by(date); return;
    case colSizeOrAction:
      if (live_)
        by(size);
      else
        by(action);
      return;
    default: {
      // Letter case aside: the texts folded, compared as they are.
      std::vector<QString> folded(messages_.size());
      // Works out and caches, through Text, the sort column's text for every message; stale ones
      // give their cached or empty text.
      for (size_t p = 0; p < folded.size(); ++p)
        folded[p] = Text(static_cast<int>(p), SortColumn()).toCaseFolded();
      by([&folded](int p) { return TTextKey(folded[static_cast<size_t>(p)]); });
      return;
    }
  }
}

}  // namespace tarnwell
