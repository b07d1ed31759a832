/*
 * Shows one account's Live Mail or Killed Mail list: a tree view over a TMessageListModel, a
 * preview of the single selected message with its To and Reply to lines, and a column of buttons.
 * SetAccount and Reload rebuild the model through RebuildSelecting, and selecting a row reaches
 * OnSelectionChanged, which shows the message and may start the read timer. current_ and
 * currentPosition_ record the previewed message and are checked against the list before use,
 * because a check changes the list under the page while accounts_.Busy is set. The commands come
 * from actions_ and run through RunCommand. UpdateCommands enables the controls to match the
 * selection and emits SelectionChanged for the window.
 */
#include "mainwindow/ui/PgMessages.h"

#include <QDate>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <unordered_set>

#include "accounts/AccountList.h"
#include "app/UserInterface.h"
#include "mainwindow/ui/ColumnShare.h"
#include "mainwindow/ui/MessageListModel.h"
#include "mainwindow/ui/MessagePreview.h"
#include "mainwindow/ui/PageParts.h"
#include "mainwindow/ui/UiCommand.h"
#include "message/Emails.h"
#include "message/MIME.h"
#include "message/SvcString.h"
#include "message/SvcSystem.h"
#include "shell/Settings.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"

namespace tarnwell {

namespace {

// Point sizes of the preview: headers and body under View details, and the message alone
// otherwise.
constexpr int kDetailsPointSize = 10;
constexpr int kMessagePointSize = 12;
// The list's minimum height; RestoreLayout also keeps each side of the splitter at least this
// high.
constexpr int kMinimumListHeight = 50;
// The list's starting height; the preview starts at twice it.
constexpr int kDefaultListHeight = 200;
// Default widths in pixels from colIcon to colReason; the constructor may widen the date column.
constexpr std::array<int, TMessageListModel::kColumnCount> kLiveWidths = {44,  160, 260,
                                                                          110, 70,  160};
constexpr std::array<int, TMessageListModel::kColumnCount> kKilledWidths = {26,  150, 240,
                                                                            110, 120, 160};

// Padding counted on each side of the date text when the date column is sized.
constexpr int kCellMargin = 8;

// Rows with a little air above and below their text.
class TRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Makes each row four pixels taller than the style's row.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 4);
  }
};

// Each line ends with a newline, the last one included, before the text is converted for display.
QString Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return DisplayString(text);
}

// The display names of the addresses, joined by commas and made one line.
QString Names(const std::vector<std::string>& addresses) {
  QString names;
  for (const std::string& address : addresses) {
    if (!names.isEmpty()) names += QStringLiteral(", ");
    names += DecodedDisplayString(DisplayName(address));
  }
  return OneLine(names);
}

}  // namespace

TPgMessages::TPgMessages(bool live, const QString& caption, TAccountList& accounts, QWidget* parent)
    : TMessagePage(parent), live_(live), accounts_(accounts), captionText_(caption) {
  // The model has to exist before BuildLayout, which sets it on the list.
  model_ = new TMessageListModel(live, this);
  BuildLayout(live ? QStringLiteral("lvInbox") : QStringLiteral("lvKilled"),
              live ? QStringLiteral("htmlInbox") : QStringLiteral("htmlKilled"),
              live ? QStringLiteral("pnlInbox") : QStringLiteral("pnlKilled"));
  // The menus come after the layout because they connect to list_ and preview_.
  BuildMenus();
  readTimer_.SetOnTimer([this] { ReadTimerFired(); });
  // Applied before measuring, so the date column is sized in the list's own font.
  ApplyDisplaySettings();
  // The dates as wide as the locale writes them, in the bold of unread messages.
  QFont bold = list_->font();
  bold.setBold(true);
  // A date and time whose day, month and hour all have two digits.
  const QString widest = QLocale().toString(QDate(2000, 12, 28), QLocale::ShortFormat) +
                         QStringLiteral(" ") +
                         QLocale().toString(QTime(23, 58), QLocale::ShortFormat);
  const auto& defaults = live_ ? kLiveWidths : kKilledWidths;
  std::vector<int> widths(defaults.begin(), defaults.end());
  int& date = widths[TMessageListModel::colDate];
  // For example, if the bold text is 120 pixels wide, the date column becomes max(110, 120 + 16) =
  // 136 on Live Mail.
  date = std::max(date, QFontMetrics(bold).horizontalAdvance(widest) + 2 * kCellMargin);
  columns_->SetPreferred(std::move(widths));
  UpdateCaption();
}

TPgMessages::~TPgMessages() = default;

void TPgMessages::BuildLayout(const QString& listName, const QString& previewName,
                              const QString& panelName) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // The caption starts empty; UpdateCaption fills it in once the model is set.
  caption_ = NewPageCaption(QString(), this);
  root->addWidget(caption_);

  auto* body = new QHBoxLayout();
  body->setContentsMargins(4, 4, 4, 4);
  body->setSpacing(4);
  root->addLayout(body, 1);

  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setChildrenCollapsible(false);
  body->addWidget(splitter_, 1);

  list_ = new QTreeView(splitter_);
  list_->setObjectName(listName);
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setMinimumHeight(kMinimumListHeight);
  // On Live Mail each row's icon holds the mark and status images side by side, 16 + 2 + 16 = 34
  // pixels wide.
  list_->setIconSize(QSize(live_ ? 34 : 16, 16));
  list_->setModel(model_);
  QHeaderView* header = list_->header();
  // This matches the model's initial sort. Enabling sorting below sorts at once by the indicator,
  // so the list keeps its own order.
  header->setSortIndicator(TMessageListModel::colIcon, Qt::DescendingOrder);
  header->setSectionsMovable(false);
  columns_ =
      new TColumnShare(*list_, {TMessageListModel::colSubject, TMessageListModel::colSender});
  list_->setSortingEnabled(true);
  list_->setItemDelegate(new TRowDelegate(list_));
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TPgMessages::OnSelectionChanged);
  // The context menu opens at the click point, mapped from the viewport to the screen.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { listMenu_->popup(list_->viewport()->mapToGlobal(at)); });

  auto* lower = new QWidget(splitter_);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(2);
  auto* panel = new QWidget(lower);
  panel->setObjectName(panelName);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setVerticalSpacing(1);
  // Each line is a bold caption beside a selectable plain-text value. The Ignored policy lets a
  // long value be cut off instead of widening the panel.
  const auto addLine = [panel, grid](int row, const QString& caption, const QString& name) {
    auto* label = new QLabel(caption, panel);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    auto* value = new QLabel(panel);
    value->setObjectName(name);
    value->setTextFormat(Qt::PlainText);
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    return value;
  };
  to_ = addLine(0, QStringLiteral("To:"), QStringLiteral("lblTo"));
  replyTo_ = addLine(1, QStringLiteral("Reply to:"), QStringLiteral("lblReplyTo"));
  grid->setColumnStretch(1, 1);
  lowerLayout->addWidget(panel);
  preview_ = new TMessagePreview(lower);
  preview_->setObjectName(previewName);
  lowerLayout->addWidget(preview_, 1);
  connect(preview_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { previewMenu_->popup(preview_->viewport()->mapToGlobal(at)); });
  // When the page is resized, the preview takes the change and the list keeps its height.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({kDefaultListHeight, kDefaultListHeight * 2});

  buttons_ = new QWidget(this);
  buttons_->setObjectName(QStringLiteral("pnlRight"));
  auto* column = new QVBoxLayout(buttons_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The stretch comes first and AddButton inserts buttons before it, so the buttons sit at the top
  // of the column.
  column->addStretch(1);
  body->addWidget(buttons_);
  addFilter_ = AddButton("sbAddFilter", QStringLiteral("Add a filter"),
                         QStringLiteral("Add a message filter"));
  addFriend_ =
      AddButton("sbAddFriend", QStringLiteral("Add a friend"), QStringLiteral("Add a friend"));
  error_ = AddButton("sbError", QStringLiteral("Send an error"),
                     QStringLiteral("Send an error message"));
  complain_ = AddButton("sbComplain", QStringLiteral("Send complaint"),
                        QStringLiteral("Complain about a message"));
  details_ = AddButton("sbDetails", QStringLiteral("View details"),
                       QStringLiteral("Toggle display of message headers"));
  // Toggling it shows the current message again, with or without its headers.
  details_->setCheckable(true);
  // Add a filter and Send complaint go through methods that check whether the button is enabled,
  // the same path their keys take.
  connect(addFilter_, &QPushButton::clicked, this, [this] { AddFilter(); });
  connect(addFriend_, &QPushButton::clicked, this,
          [this] { RunCommand([this] { actions_.AddFriend(*this); }); });
  connect(error_, &QPushButton::clicked, this,
          [this] { RunCommand([this] { actions_.SendError(*this); }); });
  connect(complain_, &QPushButton::clicked, this, [this] { SendComplaint(); });
  connect(details_, &QPushButton::toggled, this, [this] { ShowCurrent(); });
}

QPushButton* TPgMessages::AddButton(const char* name, const QString& caption, const QString& hint) {
  QPushButton* button = NewPageButton(name, caption, hint, buttons_);
  auto* column = static_cast<QVBoxLayout*>(buttons_->layout());
  // While details_ is unset, each button goes before the last item, which is the stretch. Once
  // details_ exists, buttons go before it, so View details stays the last button. Traced: the
  // first button goes to index 0 of {stretch}, the second to index 1 of {filter, stretch}.
  column->insertWidget(details_ ? column->indexOf(details_) : column->count() - 1, button);
  return button;
}

void TPgMessages::BuildMenus() {
  listMenu_ = new QMenu(this);
  listMenu_->setObjectName(QStringLiteral("pmList"));
  markRead_ = listMenu_->addAction(QStringLiteral("Mark as &Read"));
  markRead_->setObjectName(QStringLiteral("miMarkRead"));
  markUnread_ = listMenu_->addAction(QStringLiteral("Mark as &Unread"));
  markUnread_->setObjectName(QStringLiteral("miMarkUnread"));
  delete_ = listMenu_->addAction(QStringLiteral("&Delete"));
  delete_->setObjectName(QStringLiteral("miDelete"));
  listSelectAll_ = listMenu_->addAction(QStringLiteral("Se&lect All"));
  listSelectAll_->setObjectName(QStringLiteral("miSelectAll"));
  connect(markRead_, &QAction::triggered, this,
          [this] { RunCommand([this] { MarkSelected(true); }); });
  connect(markUnread_, &QAction::triggered, this,
          [this] { RunCommand([this] { MarkSelected(false); }); });
  connect(delete_, &QAction::triggered, this, [this] {
    if (actions_.Delete) actions_.Delete(*this);
  });
  // Selecting every row changes the selection, which updates the commands through
  // OnSelectionChanged.
  connect(listSelectAll_, &QAction::triggered, list_, &QAbstractItemView::selectAll);

  previewMenu_ = new QMenu(this);
  previewMenu_->setObjectName(QStringLiteral("pmPreview"));
  copy_ = previewMenu_->addAction(QStringLiteral("&Copy"));
  copy_->setObjectName(QStringLiteral("miCopy"));
  copy_->setShortcut(QKeySequence::Copy);
  // Copy is enabled only while the preview has selected text, following copyAvailable.
  copy_->setEnabled(false);
  previewSelectAll_ = previewMenu_->addAction(QStringLiteral("Se&lect All"));
  previewSelectAll_->setObjectName(QStringLiteral("miPreviewSelectAll"));
  connect(copy_, &QAction::triggered, preview_, &QTextEdit::copy);
  connect(preview_, &QTextEdit::copyAvailable, copy_, &QAction::setEnabled);
  connect(previewSelectAll_, &QAction::triggered, preview_, &QTextEdit::selectAll);
}

void TPgMessages::SetActions(TMessagePageActions actions) {
  actions_ = std::move(actions);
  // The buttons' states depend on which actions are set, so they are updated here.
  UpdateCommands();
}

TQtMessageDialogs& TPgMessages::Dialogs() { return UiDialogs(); }

void TPgMessages::ShowError(const std::string& text) { Dialogs().ShowErrorOver(text, window()); }

void TPgMessages::RunCommand(const std::function<void()>& command) { RunUiCommand(this, command); }

// The wait window is hidden whether work returns or throws; an exception then goes on to the
// caller.
void TPgMessages::UnderWaitWindow(const std::function<void()>& work) {
  Dialogs().ShowWait(window());
  try {
    work();
  } catch (...) {
    Dialogs().HideWait();
    throw;
  }
  Dialogs().HideWait();
}

// With no account there is no list, and the model shows no rows.
TEmailList* TPgMessages::ShownList() const { return account_ ? &ListOf(*account_) : nullptr; }

void TPgMessages::SetAccount(TAccount* account) {
  account_ = account;
  Reload();
}

void TPgMessages::Reload() { RebuildSelecting(0); }

// Stops the read timer and forgets the previewed message before the model resets, so neither
// refers to the old rows.
void TPgMessages::RebuildSelecting(int row) {
  readTimer_.SetEnabled(false);
  current_ = nullptr;
  currentPosition_ = -1;
  model_->SetList(ShownList());
  UpdateCaption();
  const int rows = model_->rowCount();
  // With no rows nothing gets selected, so the preview and the commands are reset here instead.
  if (rows == 0) {
    ClearPreview();
    UpdateCommands();
    return;
  }
  // The row is clamped into range: asking for row 5 of 3 selects row 2. Setting the current index
  // fires selectionChanged, and OnSelectionChanged then shows the message and updates the
  // commands.
  const QModelIndex first = model_->index(std::clamp(row, 0, rows - 1), 0);
  list_->selectionModel()->setCurrentIndex(
      first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(first);
}

void TPgMessages::Redraw() {
  // The selection is kept by message pointer, not by row, because the rebuild may move messages to
  // other rows; stale rows are left out.
  std::unordered_set<const TEmail*> selected;
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      if (const TEmail* message = model_->Message(row)) selected.insert(message);
  // The messages of the top visible row and of the focused row, so both can be found again after
  // the rebuild.
  const TEmail* top = model_->Message(list_->indexAt(QPoint(0, 0)).row());
  const TEmail* focused = model_->Message(list_->currentIndex().row());

  // Tells OnSelectionChanged not to reload the preview or restart the read timer when the
  // reselected message is the one already shown.
  redrawing_ = true;
  model_->SetList(ShownList());
  UpdateCaption();
  int topRow = -1;
  int focusedRow = -1;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const TEmail* message = model_->Message(row);
    if (message && message == top) topRow = row;
    if (message && message == focused) focusedRow = row;
  }
  // NoUpdate moves the focus without touching the selection, which SelectRows then sets in one
  // step.
  if (focusedRow >= 0)
    list_->selectionModel()->setCurrentIndex(model_->index(focusedRow, 0),
                                             QItemSelectionModel::NoUpdate);
  // Reselects every row whose message was selected before, wherever that message now sits.
  SelectRows([&](int row) { return selected.contains(model_->Message(row)); });
  if (topRow >= 0) list_->scrollTo(model_->index(topRow, 0), QAbstractItemView::PositionAtTop);
  redrawing_ = false;

  // The message shown may have gone with the rebuild.
  if (current_) {
    // currentPosition_ is found again by pointer; a message that is no longer in the list clears
    // the preview.
    TEmailList* list = ShownList();
    currentPosition_ = list ? list->IndexOf(current_) : -1;
    if (currentPosition_ < 0) {
      current_ = nullptr;
      ClearPreview();
    }
  }
  if (model_->rowCount() == 0) ClearPreview();
  UpdateCommands();
}

// Consecutive rows are joined into one range and everything is selected in a single call, so the
// view signals once. For example, rows 2, 3, 4 and 7 give the ranges 2 to 4 and 7 to 7.
void TPgMessages::SelectRows(const std::function<bool(int row)>& take) {
  QItemSelection selection;
  const int last = TMessageListModel::kColumnCount - 1;
  for (int row = 0; row < model_->rowCount(); ++row) {
    if (!take(row)) continue;
    if (!selection.isEmpty() && selection.last().bottom() == row - 1)
      selection.last() = QItemSelectionRange(selection.last().topLeft(), model_->index(row, last));
    else
      selection.append(QItemSelectionRange(model_->index(row, 0), model_->index(row, last)));
  }
  list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Counts every selected row, stale ones included.
int TPgMessages::SelectedCount() const {
  int count = 0;
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    count += range.height();
  return count;
}

// Gives the row only when the selection is one range one row high; otherwise -1.
int TPgMessages::SingleSelectedRow() const {
  const QItemSelection selection = list_->selectionModel()->selection();
  return selection.size() == 1 && selection.first().height() == 1 ? selection.first().top() : -1;
}

// Gives the positions in ascending order with stale rows left out; MarkSelected and DeleteSelected
// pass these to the list.
std::vector<int> TPgMessages::SelectedIndexes() const {
  std::vector<int> positions;
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) {
      const int position = model_->Position(row);
      if (position >= 0) positions.push_back(position);
    }
  std::sort(positions.begin(), positions.end());
  return positions;
}

std::vector<TEmail*> TPgMessages::SelectedMessages() const {
  std::vector<TEmail*> messages;
  if (const TEmailList* list = ShownList())
    for (const int position : SelectedIndexes())
      if (position < list->Count()) messages.push_back((*list)[position]);
  return messages;
}

// Scans all rows for the message by pointer and deselects each whole row that holds it.
void TPgMessages::Deselect(const TEmail& message) {
  for (int row = 0; row < model_->rowCount(); ++row)
    if (model_->Message(row) == &message)
      list_->selectionModel()->select(model_->index(row, 0),
                                      QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

// The previewed message, but only while the list still has it at currentPosition_. Otherwise it
// gives none, which disables the commands that need a message.
TEmail* TPgMessages::CurrentMessage() const {
  const TEmailList* list = ShownList();
  if (!current_ || !list || currentPosition_ < 0 || currentPosition_ >= list->Count())
    return nullptr;
  return (*list)[currentPosition_] == current_ ? current_ : nullptr;
}

// Only a single selected row is previewed; with several rows or none, the preview keeps what it
// showed.
void TPgMessages::OnSelectionChanged(const QItemSelection&, const QItemSelection&) {
  const int row = SingleSelectedRow();
  TEmail* message = row >= 0 ? model_->Message(row) : nullptr;
  // The records change under the page while a check runs; it shows them again afterwards.
  if (message && !accounts_.Busy && !(redrawing_ && message == current_)) {
    // The read timer starts only for an unread message, and only when automatic reading is on.
    if (!message->Read && Settings().AutoRead) RestartReadTimer();
    current_ = message;
    currentPosition_ = model_->Position(row);
    ShowMessage(*message);
  }
  UpdateCommands();
}

// A body that is already loaded is returned and kept. A body loaded here is moved out, and then
// ClearBody is called on the message. `retrieved` reports whether the body was there.
std::vector<std::string> TPgMessages::TextLines(TEmail& message, bool& retrieved) {
  if (message.BodyLoaded) {
    retrieved = true;
    return message.Body;
  }
  message.LoadBody();
  retrieved = message.BodyLoaded;
  std::vector<std::string> lines = std::move(message.Body);
  message.ClearBody();
  return lines;
}

void TPgMessages::ShowMessage(TEmail& message) {
  to_->setText(Names(message.To));
  replyTo_->setText(OneLine(DecodedDisplayString(DisplayName(message.ReplyTo))));
  bool retrieved = false;
  std::vector<std::string> lines = TextLines(message, retrieved);
  currentRetrieved_ = retrieved;
  // View details shows the header lines, a blank line and then the body, all as plain text.
  if (details_->isChecked()) {
    preview_->ShowPlain(Lines(message.Headers.Lines()) + QLatin1Char('\n') + Lines(lines),
                        kDetailsPointSize);
  } else {
    bool html = false;
    std::vector<TInlineImage> images;
    // Only a retrieved MIME body is decoded. Whether it is shown as HTML follows what the decoder
    // saw, together with the inline images it kept.
    if (retrieved && TDeMIME::IsMime(message.Headers)) {
      TDeMIME decoder;
      decoder.KeepImages(&images);
      decoder.DecodeBody(message.Headers, lines);
      html = decoder.HtmlSeen();
    }
    if (html)
      preview_->ShowHtml(Lines(lines), kMessagePointSize, images);
    else
      preview_->ShowPlain(Lines(lines), kMessagePointSize);
  }
  // A fresh palette resets any earlier grey. A Live Mail message whose body was not retrieved is
  // drawn in the disabled text colour.
  QPalette palette;
  if (live_ && !retrieved)
    palette.setColor(QPalette::Text, this->palette().color(QPalette::Disabled, QPalette::Text));
  preview_->setPalette(palette);
}

// Shows the current message again, as after View details is toggled, unless a check is running.
void TPgMessages::ShowCurrent() {
  if (TEmail* message = CurrentMessage(); message && !accounts_.Busy) ShowMessage(*message);
  UpdateCommands();
}

void TPgMessages::ClearPreview() {
  to_->clear();
  replyTo_->clear();
  preview_->Clear();
  // Without a retrieved body, Select All in the preview stays disabled.
  currentRetrieved_ = false;
}

void TPgMessages::UpdateCaption() {
  const int count = model_->rowCount();
  const QString name = QStringLiteral("    ") + captionText_;
  // With 12 rows the caption reads four spaces, the page's name and "  (12 messages)". With no
  // rows it shows the name alone, and the list and the preview are disabled.
  caption_->setText(count > 0 ? name + QStringLiteral("  (%1 messages)").arg(count) : name);
  list_->setEnabled(count > 0);
  preview_->setEnabled(count > 0);
}

void TPgMessages::UpdateCommands() {
  const int selected = SelectedCount();
  const bool current = CurrentMessage() != nullptr;
  // Add a filter and Add a friend need exactly one selected row. Send an error, Send complaint and
  // View details need a previewed message that is still in the list.
  addFilter_->setEnabled(actions_.AddFilter && selected == 1);
  addFriend_->setEnabled(actions_.AddFriend && selected == 1);
  error_->setEnabled(actions_.SendError && current);
  complain_->setEnabled(actions_.SendComplaint && current);
  details_->setEnabled(current);

  bool unread = false;
  bool read = false;
  // The scan stops once both a read and an unread message are found; stale rows count as neither.
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom() && !(unread && read); ++row)
      if (const TEmail* message = model_->Message(row)) (message->Read ? read : unread) = true;
  markRead_->setEnabled(unread);
  markUnread_->setEnabled(read);
  delete_->setEnabled(actions_.Delete && selected > 0);
  listSelectAll_->setEnabled(model_->rowCount() > 0);
  previewSelectAll_->setEnabled(current && currentRetrieved_);
  UpdatePageCommands();
  // The window updates its own commands when it receives this signal.
  emit SelectionChanged();
}

void TPgMessages::RestartReadTimer() {
  readTimer_.SetEnabled(false);
  // A hidden page never starts the timer; SetShowing starts it when the page shows.
  if (!showing_) return;
  // Converts seconds to milliseconds, treating negatives as 0: a setting of 3 becomes 3000.
  readTimer_.SetInterval(static_cast<uint32_t>(std::max(0, Settings().AutoReadAfter)) * 1000u);
  readTimer_.SetEnabled(true);
}

void TPgMessages::ReadTimerFired() {
  // The timer is stopped before anything else, so it fires only once.
  readTimer_.SetEnabled(false);
  // Nothing is marked while a check is running or while the page is not showing.
  if (accounts_.Busy || !showing_) return;
  const int row = SingleSelectedRow();
  TEmail* message = model_->Message(row);
  if (!message || message->Read) return;
  message->SetRead(true);
  // Redraws the row so that it is no longer bold.
  model_->RowChanged(row);
  UpdateCommands();
}

// On showing, the timer starts again only for a single selected unread message, and only when
// automatic reading is on.
void TPgMessages::SetShowing(bool showing) {
  showing_ = showing;
  readTimer_.SetEnabled(false);
  if (!showing || !Settings().AutoRead) return;
  const TEmail* message = model_->Message(SingleSelectedRow());
  if (message && !message->Read) RestartReadTimer();
}

void TPgMessages::MarkSelected(bool read) {
  TEmailList* list = ShownList();
  if (!list) return;
  // Marks the messages by position in one call, then redraws every selected row, stale ones
  // included.
  list->SetReadMany(SelectedIndexes(), read);
  for (const QItemSelectionRange& range : list_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) model_->RowChanged(row);
  UpdateCommands();
}

void TPgMessages::DeleteSelected() {
  RunCommand([this] {
    const std::vector<int> positions = SelectedIndexes();
    if (positions.empty()) return;
    // Finds the topmost selected row, starting from rowCount so that any selected row is lower.
    int oldRow = model_->rowCount();
    for (const QItemSelectionRange& range : list_->selectionModel()->selection())
      oldRow = std::min(oldRow, range.top());
    std::string error;
    try {
      // An error is kept so the rows are rebuilt from the changed list before the error is shown.
      UnderWaitWindow([&] { DeleteMessages(positions); });
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    // Selecting the row of the first deleted message picks the message that moved up into it, or
    // the last row when the deleted messages were at the end.
    RebuildSelecting(oldRow);
    if (!error.empty()) ShowError(error);
  });
}

void TPgMessages::SelectAll() {
  // Select All acts on the preview's text when the preview has the focus; otherwise it selects
  // every row.
  if (preview_->hasFocus())
    preview_->selectAll();
  else
    list_->selectAll();
}

bool TPgMessages::Details() const { return details_->isChecked(); }

void TPgMessages::SetDetails(bool details) { details_->setChecked(details); }

void TPgMessages::PrintSelected(QPrinter& printer) {
  // Nothing happens when no print action is set.
  if (actions_.Print) RunCommand([&] { actions_.Print(*this, printer); });
}

void TPgMessages::AddFilter() {
  // Checking the button means the key does nothing whenever the button would do nothing.
  if (addFilter_->isEnabled()) RunCommand([this] { actions_.AddFilter(*this); });
}

void TPgMessages::SendComplaint() {
  if (complain_->isEnabled()) RunCommand([this] { actions_.SendComplaint(*this); });
}

// Each header line ends with CR LF. The body is added only with `withText`, loaded the way
// TextLines loads it for the preview.
void TPgMessages::SendToSpade(bool withText) {
  TEmail* message = CurrentMessage();
  if (!message) return;
  std::string headers;
  for (const std::string& line : message->Headers.Lines()) headers += line + "\r\n";
  std::string text;
  if (withText) {
    bool retrieved = false;
    for (const std::string& line : TextLines(*message, retrieved)) text += line + "\r\n";
  }
  tarnwell::SendToSpade(headers, text);
}

void TPgMessages::ApplyDisplaySettings() {
  ShowPageHints(*buttons_);
  const TSettings& settings = Settings();
  QFont font = list_->font();
  // A font size of 0 or less keeps the list's current size. The model gets the same font so it can
  // draw unread rows in bold.
  if (settings.FontSize > 0) font.setPointSize(settings.FontSize);
  list_->setFont(font);
  model_->SetFont(font);
}

void TPgMessages::SaveLayout() {
  TSettings& settings = Settings();
  auto& widths = live_ ? settings.ColsInbox : settings.ColsKilled;
  const std::vector<int>& preferred = columns_->Preferred();
  // Each stored column takes the preferred width, or 0 where there is none. The split stored is
  // the list's height above the preview.
  for (size_t column = 0; column < widths.size(); ++column)
    widths[column] = column < preferred.size() ? preferred[column] : 0;
  (live_ ? settings.SplitInbox : settings.SplitKilled) = splitter_->sizes().value(0);
}

void TPgMessages::RestoreLayout() {
  const TSettings& settings = Settings();
  // Both vectors start from the current widths. ApplyColumns fills them from the settings, and
  // only this page's vector is used.
  std::vector<int> inbox = columns_->Preferred();
  std::vector<int> killed = inbox;
  settings.ApplyColumns(inbox, killed);
  columns_->SetPreferred(live_ ? std::move(inbox) : std::move(killed));
  const int split = live_ ? settings.SplitInbox : settings.SplitKilled;
  if (split > 0) {
    const QList<int> sizes = splitter_->sizes();
    // The list gets the stored height, at least 50, and the total grows if needed so the preview
    // keeps at least 50. With 600 in all, a split of 300 gives {300, 300}, 700 gives {700, 50} and
    // 20 gives {50, 580}.
    const int total = std::max(sizes.value(0) + sizes.value(1), split + kMinimumListHeight);
    splitter_->setSizes({std::max(split, kMinimumListHeight), total - split});
  }
  ApplyDisplaySettings();
}

void TPgMessages::showEvent(QShowEvent* event) {
  // Applied again each time the page shows, so settings changed while the page was hidden take
  // effect.
  ApplyDisplaySettings();
  TMessagePage::showEvent(event);
}

}  // namespace tarnwell
