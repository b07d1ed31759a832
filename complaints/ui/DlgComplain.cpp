/*
 * Builds and runs a modal dialog in which the user assembles a complaint's recipients from four
 * tabbed sources: reported domains with their candidate administrator addresses, user addresses
 * found in the message, typed or recently used addresses, and stored earlier complaints. Each pick
 * is paired with a message template. Each addition becomes a row in the complaints list that
 * carries the raw recipient bytes, the template name, a category and a user index in item data
 * roles. UpdateActions recomputes every action and button state after each change and is muted
 * while the filling_ flag is set. The per-domain candidates_ and checks_ vectors run parallel to
 * complaint_.Domains and to each other, and back the ticks shown in the administrators list. On
 * acceptance, done calls StoreComplaint, which rebuilds the complaint's lists from the rows and
 * records history and recent entries; recent_ is closed however the dialog ends.
 */
#include "complaints/ui/DlgComplain.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "complaints/AbuseContacts.h"
#include "complaints/Complaint.h"
#include "complaints/RecentComplaints.h"
#include "complaints/Templates.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "shell/Settings.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"

namespace tarnwell {

namespace {

// The bytes a row or entry stands for, beside the text it shows.
constexpr int kBytesRole = Qt::UserRole;
// Item data roles beside kBytesRole: a complaint row keeps its category and its index into the
// user list in column 0 under these.
constexpr int kCategoryRole = Qt::UserRole + 1;
constexpr int kUserRole = Qt::UserRole + 2;
// Cap on the recently used other-recipients list, applied both when loading saved history and
// after each addition in RememberOther.
constexpr int kMaxOtherHistory = 15;
// Default width of a report list's first column; the complaints and recent lists widen theirs to
// 220 afterwards.
constexpr int kFirstColumnWidth = 130;

const char* const kTemplatesReplaced = "One or more complaint messages are no longer present.";
const char* const kConfirmRemoveRecent = "Are you sure that you want to delete this complaint?";
const char* const kInvalidAddress = "This is not a valid e-mail address.";

// Display text: the bytes converted by DisplayString and folded onto a single line by OneLine, so
// the raw bytes must be kept separately under kBytesRole.
QString Shown(std::string_view bytes) { return OneLine(DisplayString(bytes)); }

// Copies the bytes one for one with no text encoding, so BytesOf reads them back unchanged.
QByteArray Bytes(std::string_view text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Reads bytes stored with Bytes back; an invalid QVariant, such as the current data of a combo box
// with no current item, yields an empty string.
std::string BytesOf(const QVariant& value) { return value.toByteArray().toStdString(); }

// A list entry that shows the cleaned text but keeps the original bytes, which callers read back
// instead of the displayed form.
QListWidgetItem* NewEntry(const std::string& text) {
  auto* item = new QListWidgetItem(Shown(text));
  item->setData(kBytesRole, Bytes(text));
  return item;
}

// A caption above a control, which its accelerator-free text names.
QLabel* Heading(const QString& text, QWidget* control) {
  auto* label = new QLabel(text, control->parentWidget());
  label->setBuddy(control);
  return label;
}

// A flat, read-only, multi-column list with a fixed header; the last column stretches to the
// width, and with the horizontal scroll bar off, long text is elided on the right.
QTreeWidget* NewReportList(const char* name, const QStringList& columns, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAllColumnsShowFocus(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setTextElideMode(Qt::ElideRight);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QHeaderView* header = list->header();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setStretchLastSection(true);
  header->resizeSection(0, kFirstColumnWidth);
  return list;
}

// A button that stands for `action`: its text, its enabled state and its click.
QPushButton* ActionButton(QAction* action, const char* name, QWidget* parent) {
  auto* button = new QPushButton(action->text(), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  // The button text is copied once, but the enabled state follows the action from here on; QAction
  // and QPushButton both start enabled, so they agree until the first change, which
  // QAction::changed reports.
  QObject::connect(action, &QAction::changed, button,
                   [button, action] { button->setEnabled(action->isEnabled()); });
  return button;
}

// Template names ordered by their LowerCase form; stable_sort keeps names that fold to the same
// form in the order Templates().Names() gave them.
std::vector<std::string> SortedTemplateNames() {
  std::vector<std::string> names = Templates().Names();
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return LowerCase(a) < LowerCase(b);
  });
  return names;
}

// Name of the template picked in combo, read from its item data rather than its shown text; empty
// when nothing is selected.
std::string ChosenTemplate(const QComboBox* combo) { return BytesOf(combo->currentData()); }

}  // namespace

// Wires the actions, builds the pages and then loads data. The addTab order fixes the tab indices
// that currentIndex() returns and that the switches compare with pgDomains, pgUsers, pgOther and
// pgRecent. The other-recipient history is loaded before FillControls because FillControls enables
// and selects that list by its count.
TComplainDlg::TComplainDlg(TComplaint& complaint, TRecentComplaints& recent,
                           TQtMessageDialogs& dialogs, QWidget* owner)
    : QDialog(owner),
      complaint_(complaint),
      recent_(recent),
      dialogs_(dialogs),
      recentOn_(Settings().RecentComplaints) {
  setWindowTitle(QStringLiteral("Complain"));
  setModal(true);

  acAdd_ = new QAction(QStringLiteral("&Add"), this);
  acAdd_->setObjectName(QStringLiteral("acAdd"));
  acRemove_ = new QAction(QStringLiteral("&Remove"), this);
  acRemove_->setObjectName(QStringLiteral("acRemove"));
  acOK_ = new QAction(QStringLiteral("OK"), this);
  acOK_->setObjectName(QStringLiteral("acOK"));
  connect(acAdd_, &QAction::triggered, this, &TComplainDlg::AddClick);
  connect(acRemove_, &QAction::triggered, this, &TComplainDlg::RemoveClick);
  // Accepts only while acOK_ is enabled, which UpdateActions allows only while at least one
  // complaint row exists.
  connect(acOK_, &QAction::triggered, this, [this] {
    if (acOK_->isEnabled()) accept();
  });

  pcComplain_ = new QTabWidget(this);
  pcComplain_->setObjectName(QStringLiteral("pcComplain"));
  BuildDomainsPage();
  BuildUsersPage();
  BuildOtherPage();
  BuildRecentPage();

  lvComplaints_ =
      NewReportList("lvComplaints", {QStringLiteral("Recipient"), QStringLiteral("Message")}, this);
  // Several rows can be selected, though RemoveClick removes only the first selected one per call.
  lvComplaints_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvComplaints_->header()->resizeSection(0, 220);
  connect(lvComplaints_, &QTreeWidget::itemSelectionChanged, this, &TComplainDlg::UpdateActions);
  auto* rowButtons = new QVBoxLayout;
  rowButtons->addWidget(ActionButton(acAdd_, "btnAdd", this));
  rowButtons->addWidget(ActionButton(acRemove_, "btnRemove", this));
  rowButtons->addStretch(1);
  auto* rows = new QHBoxLayout;
  rows->addWidget(lvComplaints_, 1);
  rows->addLayout(rowButtons);

  auto* left = new QVBoxLayout;
  left->addWidget(pcComplain_, 3);
  left->addSpacing(4);
  left->addWidget(Heading(QStringLiteral("Complaints"), lvComplaints_));
  left->addLayout(rows, 2);

  QPushButton* ok = ActionButton(acOK_, "btnOK", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  btnHelp_ = new QPushButton(QStringLiteral("&Help"), this);
  btnHelp_->setObjectName(QStringLiteral("btnHelp"));
  btnHelp_->setAutoDefault(false);
  // Help is an optional callable member; when it is unset the click does nothing and UpdateActions
  // disables the button.
  connect(btnHelp_, &QPushButton::clicked, this, [this] {
    if (Help) Help();
  });
  auto* right = new QVBoxLayout;
  // Level with the pages rather than with their tabs.
  right->addSpacing(pcComplain_->tabBar()->sizeHint().height());
  right->addWidget(ok);
  right->addWidget(cancel);
  right->addWidget(btnHelp_);
  right->addStretch(1);

  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(10, 10, 10, 10);
  root->setSpacing(10);
  root->addLayout(left, 1);
  root->addLayout(right);
  setMinimumSize(600, 470);
  resize(680, 520);

  // Connected before the constructor may switch to the Recent tab, so that switch also runs
  // PageChanged.
  connect(pcComplain_, &QTabWidget::currentChanged, this, &TComplainDlg::PageChanged);

  // Saved other-recipient history, in saved order: empty entries are skipped and at most
  // kMaxOtherHistory are kept. A read failure is ignored, and the dialog opens without that
  // history.
  try {
    std::vector<std::string> history;
    Settings().History(history, false);
    for (const std::string& entry : history)
      if (!entry.empty() && lbOtherRecent_->count() < kMaxOtherHistory)
        lbOtherRecent_->addItem(NewEntry(entry));
  } catch (const std::exception&) {
  }
  // Candidates are collected into complaint_ before FillControls copies them into the controls.
  complaint_.CollectCandidates();
  FillControls();

  // With recent complaints off, the Recent tab is hidden rather than removed, so the tab indices
  // stay the same.
  if (recentOn_) {
    try {
      // A load failure is ignored; FillRecent then shows whatever recent_ holds.
      recent_.Load();
    } catch (const std::exception&) {
    }
    FillRecent();
    int index = -1;
    // When a stored complaint matches one of the user addresses, FindSender gives its entry index,
    // which is also its row because FillRecent adds rows in order; the dialog then opens on that
    // row.
    if (recent_.FindSender(complaint_.UserAddresses, index)) {
      pcComplain_->setCurrentIndex(pgRecent);
      QTreeWidgetItem* row = lvRecent_->topLevelItem(index);
      lvRecent_->setCurrentItem(row);
      lvRecent_->scrollToItem(row);
      lvRecent_->setFocus();
    }
  } else {
    pcComplain_->setTabVisible(pgRecent, false);
  }
  // Final pass over all action and button states, now that filling is over and the starting tab is
  // set.
  UpdateActions();
}

TComplainDlg::~TComplainDlg() = default;

// Domains page: the domain list on the left drives the checkable administrator candidates on the
// right, and tick changes are written into checks_ for the selected domain.
void TComplainDlg::BuildDomainsPage() {
  auto* page = new QWidget(pcComplain_);
  page->setObjectName(QStringLiteral("tsDomains"));
  lbDomains_ = new QListWidget(page);
  lbDomains_->setObjectName(QStringLiteral("lbDomains"));
  btnLookUpDomain_ = new QPushButton(QStringLiteral("&Look up"), page);
  btnLookUpDomain_->setObjectName(QStringLiteral("btnLookUpDomain"));
  btnLookUpDomain_->setAutoDefault(false);
  clbAdmin_ = new QListWidget(page);
  clbAdmin_->setObjectName(QStringLiteral("clbAdmin"));
  btnLookUpAdmin_ = new QPushButton(QStringLiteral("Loo&k up"), page);
  btnLookUpAdmin_->setObjectName(QStringLiteral("btnLookUpAdmin"));
  btnLookUpAdmin_->setAutoDefault(false);
  cbTemplateAdmin_ = new QComboBox(page);
  cbTemplateAdmin_->setObjectName(QStringLiteral("cbTemplateAdmin"));

  auto* grid = new QGridLayout(page);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setVerticalSpacing(4);
  grid->setHorizontalSpacing(10);
  grid->addWidget(Heading(QStringLiteral("Domain"), lbDomains_), 0, 0);
  grid->addWidget(Heading(QStringLiteral("Administrators"), clbAdmin_), 0, 1);
  grid->addWidget(lbDomains_, 1, 0);
  grid->addWidget(clbAdmin_, 1, 1);
  grid->addWidget(btnLookUpDomain_, 2, 0, Qt::AlignLeft);
  grid->addWidget(btnLookUpAdmin_, 2, 1, Qt::AlignLeft);
  grid->addWidget(Heading(QStringLiteral("Message"), cbTemplateAdmin_), 3, 0, 1, 2);
  grid->addWidget(cbTemplateAdmin_, 4, 0, 1, 2);
  grid->setRowStretch(1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  pcComplain_->addTab(page, QStringLiteral("Domains"));

  // Ignored while filling, when the list is rebuilt and its selection changes come from code.
  connect(lbDomains_, &QListWidget::itemSelectionChanged, this, [this] {
    if (filling_) return;
    ShowCandidates();
    UpdateActions();
  });
  // itemChanged also fires for ShowCandidates' own setCheckState calls; filling_ is set there, so
  // those calls do not write back into checks_.
  connect(clbAdmin_, &QListWidget::itemChanged, this, [this] {
    if (!filling_) StoreTicks();
  });
  // Double-clicking ticks the candidate, which through itemChanged and StoreTicks updates checks_
  // and the Add state. If Add is then enabled, every ticked candidate of the domain is added at
  // once.
  connect(clbAdmin_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    item->setCheckState(Qt::Checked);
    if (acAdd_->isEnabled()) AddClick();
  });
  connect(btnLookUpDomain_, &QPushButton::clicked, this, &TComplainDlg::LookUpDomainClick);
  connect(btnLookUpAdmin_, &QPushButton::clicked, this, &TComplainDlg::LookUpAdminClick);
  connect(cbTemplateAdmin_, &QComboBox::currentIndexChanged, this, &TComplainDlg::UpdateActions);
}

// Users page; the event filter installed on lvUsers_ gives that list its Ctrl+A, Ctrl+P, Ctrl+W
// and Ctrl+L shortcuts, handled in eventFilter.
void TComplainDlg::BuildUsersPage() {
  auto* page = new QWidget(pcComplain_);
  page->setObjectName(QStringLiteral("tsUsers"));
  lvUsers_ =
      NewReportList("lvUsers", {QStringLiteral("Found in"), QStringLiteral("Address")}, page);
  lvUsers_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvUsers_->installEventFilter(this);
  cbTemplateUsers_ = new QComboBox(page);
  cbTemplateUsers_->setObjectName(QStringLiteral("cbTemplateUsers"));

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->addWidget(Heading(QStringLiteral("Users"), lvUsers_));
  layout->addWidget(lvUsers_, 1);
  layout->addWidget(Heading(QStringLiteral("Message"), cbTemplateUsers_));
  layout->addWidget(cbTemplateUsers_);
  pcComplain_->addTab(page, QStringLiteral("Users"));

  connect(lvUsers_, &QTreeWidget::itemSelectionChanged, this, &TComplainDlg::UpdateActions);
  connect(lvUsers_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (acAdd_->isEnabled()) AddClick();
  });
  connect(cbTemplateUsers_, &QComboBox::currentIndexChanged, this, &TComplainDlg::UpdateActions);
}

// Other page: an address field, the recent-history list and a template combo. Typing or selecting
// refreshes the Add state, and double-clicking a history entry adds it when Add is enabled.
void TComplainDlg::BuildOtherPage() {
  auto* page = new QWidget(pcComplain_);
  page->setObjectName(QStringLiteral("tsOther"));
  edOther_ = new QLineEdit(page);
  edOther_->setObjectName(QStringLiteral("edOther"));
  lbOtherRecent_ = new QListWidget(page);
  lbOtherRecent_->setObjectName(QStringLiteral("lbOtherRecent"));
  cbTemplateOther_ = new QComboBox(page);
  cbTemplateOther_->setObjectName(QStringLiteral("cbTemplateOther"));

  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->addWidget(Heading(QStringLiteral("Other recipients"), edOther_));
  layout->addWidget(edOther_);
  layout->addSpacing(4);
  layout->addWidget(Heading(QStringLiteral("Recently used"), lbOtherRecent_));
  layout->addWidget(lbOtherRecent_, 1);
  layout->addWidget(Heading(QStringLiteral("Message"), cbTemplateOther_));
  layout->addWidget(cbTemplateOther_);
  pcComplain_->addTab(page, QStringLiteral("Other"));

  connect(edOther_, &QLineEdit::textChanged, this, &TComplainDlg::UpdateActions);
  connect(lbOtherRecent_, &QListWidget::itemSelectionChanged, this, &TComplainDlg::UpdateActions);
  connect(lbOtherRecent_, &QListWidget::itemDoubleClicked, this, [this] {
    if (acAdd_->isEnabled()) AddClick();
  });
  connect(cbTemplateOther_, &QComboBox::currentIndexChanged, this, &TComplainDlg::UpdateActions);
}

// Recent page; row i of lvRecent_ stands for entry i of recent_, which UseRecentClick and
// RemoveRecentClick rely on.
void TComplainDlg::BuildRecentPage() {
  auto* page = new QWidget(pcComplain_);
  page->setObjectName(QStringLiteral("tsRecent"));
  lvRecent_ =
      NewReportList("lvRecent", {QStringLiteral("Recipient"), QStringLiteral("Subject")}, page);
  lvRecent_->header()->resizeSection(0, 220);
  btnUseRecent_ = new QPushButton(QStringLiteral("&Use"), page);
  btnUseRecent_->setObjectName(QStringLiteral("btnUseRecent"));
  btnUseRecent_->setAutoDefault(false);
  btnRemoveRecent_ = new QPushButton(QStringLiteral("Remo&ve"), page);
  btnRemoveRecent_->setObjectName(QStringLiteral("btnRemoveRecent"));
  btnRemoveRecent_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnUseRecent_);
  buttons->addWidget(btnRemoveRecent_);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->addWidget(Heading(QStringLiteral("Recent Complaints"), lvRecent_));
  layout->addWidget(lvRecent_, 1);
  layout->addLayout(buttons);
  pcComplain_->addTab(page, QStringLiteral("Recent"));

  connect(lvRecent_, &QTreeWidget::itemSelectionChanged, this, &TComplainDlg::UpdateActions);
  connect(btnUseRecent_, &QPushButton::clicked, this, &TComplainDlg::UseRecentClick);
  connect(btnRemoveRecent_, &QPushButton::clicked, this, &TComplainDlg::RemoveRecentClick);
}

// Rebuilds the rows in recent_ order, so a row index equals an entry index. The subject is decoded
// with DecodedDisplayString before it is folded to one line.
void TComplainDlg::FillRecent() {
  lvRecent_->clear();
  for (int i = 0; i < recent_.Count(); ++i) {
    auto* row = new QTreeWidgetItem(lvRecent_);
    row->setText(0, Shown(recent_.Caption(i)));
    row->setText(1, OneLine(DecodedDisplayString(recent_.Entry(i).Subject)));
  }
}

// Resets every page from complaint_ and discards any ticks or extra candidates. filling_ mutes the
// selection and item-changed handlers until the end, where one UpdateActions call settles the
// state.
void TComplainDlg::FillControls() {
  filling_ = true;
  lbDomains_->clear();
  for (const std::string& domain : complaint_.Domains) lbDomains_->addItem(NewEntry(domain));
  const bool domains = !complaint_.Domains.empty();
  lbDomains_->setEnabled(domains);
  if (domains) lbDomains_->setCurrentRow(0);

  // Each domain starts with its own copy of RoleNames() and an all-false tick vector of the same
  // length. Both stay index-aligned with complaint_.Domains and with each other.
  candidates_.assign(complaint_.Domains.size(), RoleNames());
  checks_.assign(complaint_.Domains.size(), std::vector<bool>(RoleNames().size(), false));
  clbAdmin_->setEnabled(domains);
  // ShowCandidates sees domain 0 selected as set above, or no domain when there are none, in which
  // case the administrator list stays empty.
  ShowCandidates();

  lvUsers_->clear();
  for (size_t i = 0; i < complaint_.UserAddresses.size(); ++i) {
    auto* row = new QTreeWidgetItem(lvUsers_);
    // UserSources may be shorter than UserAddresses; a missing source shows as an empty Found in
    // cell.
    const std::string source = i < complaint_.UserSources.size() ? complaint_.UserSources[i] : "";
    row->setText(0, Shown(source));
    row->setText(1, Shown(complaint_.UserAddresses[i]));
    // Only the address bytes are kept; AddClick and AddFromUser read them from column 1.
    row->setData(1, kBytesRole, Bytes(complaint_.UserAddresses[i]));
  }
  if (lvUsers_->topLevelItemCount() > 0) lvUsers_->setCurrentItem(lvUsers_->topLevelItem(0));

  lbOtherRecent_->setEnabled(lbOtherRecent_->count() > 0);
  if (lbOtherRecent_->count() > 0) lbOtherRecent_->setCurrentRow(0);

  // Each combo preselects the complaint's first template of its kind, or the settings default when
  // the complaint has none.
  FillTemplates(cbTemplateAdmin_, complaint_.AdminTemplates, Settings().AdminComplaint);
  FillTemplates(cbTemplateUsers_, complaint_.UserTemplates, Settings().UserComplaint);
  FillTemplates(cbTemplateOther_, complaint_.OtherTemplates, Settings().AdminComplaint);
  filling_ = false;
  UpdateActions();
}

// Fills combo with all template names in sorted order and selects the first that matches wanted by
// SameText. Example: names b, A, c sort to A, b, c, and wanted b selects index 1. If nothing
// matches, index -1 leaves the combo without a selection, which keeps Add disabled on that page.
void TComplainDlg::FillTemplates(QComboBox* combo, const std::vector<std::string>& chosen,
                                 const std::string& fallback) {
  combo->clear();
  const std::string& wanted = chosen.empty() ? fallback : chosen.front();
  int selected = -1;
  for (const std::string& name : SortedTemplateNames()) {
    if (selected < 0 && SameText(name, wanted)) selected = combo->count();
    combo->addItem(Shown(name), Bytes(name));
  }
  combo->setCurrentIndex(selected);
}

// A current item counts only while it is also selected, so a cleared selection yields -1 even if
// the list still has a current row.
int TComplainDlg::SelectedDomain() const {
  const QListWidgetItem* item = lbDomains_->currentItem();
  return item && item->isSelected() ? lbDomains_->row(item) : -1;
}

// Position of domain in complaint_.Domains, compared with SameText, or -1 when it is absent.
int TComplainDlg::DomainIndex(const std::string& domain) const {
  for (size_t i = 0; i < complaint_.Domains.size(); ++i)
    if (SameText(complaint_.Domains[i], domain)) return static_cast<int>(i);
  return -1;
}

// Rebuilds the administrator list from candidates_ and checks_ of the selected domain. filling_ is
// saved and restored rather than cleared, so a call from inside FillControls does not end that
// fill early.
void TComplainDlg::ShowCandidates() {
  const bool wasFilling = filling_;
  filling_ = true;
  clbAdmin_->clear();
  const int domain = SelectedDomain();
  if (domain >= 0) {
    const auto& candidates = candidates_[static_cast<size_t>(domain)];
    const auto& checks = checks_[static_cast<size_t>(domain)];
    for (size_t i = 0; i < candidates.size(); ++i) {
      QListWidgetItem* item = NewEntry(candidates[i]);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      item->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
      clbAdmin_->addItem(item);
    }
    clbAdmin_->setCurrentRow(0);
  }
  filling_ = wasFilling;
}

// Copies the shown tick states back into checks_ of the selected domain. The loop is bounded by
// both lengths, so a list and a vector of different sizes cannot overrun.
void TComplainDlg::StoreTicks() {
  const int domain = SelectedDomain();
  if (domain < 0) return;
  auto& checks = checks_[static_cast<size_t>(domain)];
  for (int i = 0; i < clbAdmin_->count() && i < static_cast<int>(checks.size()); ++i)
    checks[static_cast<size_t>(i)] = clbAdmin_->item(i)->checkState() == Qt::Checked;
  UpdateActions();
}

void TComplainDlg::LookUpDomainClick() {
  const int domain = SelectedDomain();
  if (domain < 0 || !LookUpDomain) return;
  // A reference into complaint_.Domains, so the assignment below changes the complaint itself;
  // candidates_ and checks_ keep the same index.
  std::string& entry = complaint_.Domains[static_cast<size_t>(domain)];
  std::string name;
  try {
    name = LookUpDomain(entry, this);
  } catch (const std::exception& error) {
    dialogs_.ShowErrorOver(error.what(), this);
    return;
  }
  if (!IsIPv4(entry) || name.empty()) return;
  entry = name;
  QListWidgetItem* item = lbDomains_->item(domain);
  item->setText(Shown(name));
  item->setData(kBytesRole, Bytes(name));
}

// Asks for abuse contacts, merges them into the selected domain's candidates and ticks the one
// whose position AskAbuseContacts returns. Any earlier ticks for that domain are dropped.
void TComplainDlg::LookUpAdminClick() {
  const int domain = SelectedDomain();
  if (domain < 0) return;
  const std::string name = complaint_.Domains[static_cast<size_t>(domain)];
  auto& candidates = candidates_[static_cast<size_t>(domain)];
  auto& checks = checks_[static_cast<size_t>(domain)];
  const int position = AskAbuseContacts(name, candidates);
  // The merge may change the number of candidates, so the ticks are resized to match and all
  // cleared.
  checks.assign(candidates.size(), false);
  // A role address of the domain's own registered domain stands for the role itself.
  const std::string& found = candidates.at(static_cast<size_t>(position));
  size_t ticked = static_cast<size_t>(position);
  const std::string registered = IsIPv4(name) ? name : RegisteredDomain(name);
  if (!IsRoleName(found) && IsRoleName(UserPart(found)) &&
      SameText(DomainPart(found), registered)) {
    ticked = static_cast<size_t>(std::find(candidates.begin(), candidates.end(), UserPart(found)) -
                                 candidates.begin());
  }
  // When the bare role name is not among the candidates, find returns the end, ticked equals the
  // size, and nothing is ticked.
  if (ticked < checks.size()) checks[ticked] = true;
  ShowCandidates();
  UpdateActions();
}

// Runs a TAbuseContactLookup behind a wait dialog, then merges the found entries into candidates
// and reports them. Returns the position MergeAbuseContacts gives, or 0 after an error, a stop or
// an empty result; in those cases candidates is left as it was.
int TComplainDlg::AskAbuseContacts(const std::string& domain,
                                   std::vector<std::string>& candidates) {
  TAbuseContactLookup lookup;
  // Cancelling the wait dialog stops the local lookup, which the callback holds by reference. The
  // wait dialog is hidden again below, before any message is shown and before this function
  // returns.
  dialogs_.ShowWait(this, "Please wait...", [&lookup] { lookup.Stop(); });
  std::vector<std::string> entries;
  std::string failure;
  try {
    entries = lookup.Ask(domain);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  dialogs_.HideWait();
  if (!failure.empty()) {
    dialogs_.ShowErrorOver(failure, this);
    return 0;
  }
  // A stopped lookup shows nothing further.
  if (lookup.Stopped()) return 0;
  if (entries.empty()) {
    dialogs_.ShowInfo(kNoAddressesFound, this);
    return 0;
  }
  const int position = MergeAbuseContacts(domain, entries, candidates);
  dialogs_.ShowInfo(AbuseContactsReport(lookup.ServiceName(), entries), this);
  return position;
}

// Clears the selection before rows are inserted; EndAdding then makes the top row, which is the
// last one inserted, current and scrolls to it.
void TComplainDlg::BeginAdding() { lvComplaints_->clearSelection(); }

void TComplainDlg::EndAdding() {
  if (QTreeWidgetItem* top = lvComplaints_->topLevelItem(0)) {
    lvComplaints_->scrollToItem(top);
    lvComplaints_->setCurrentItem(top);
  }
  UpdateActions();
}

// The row keeps the raw recipient and template bytes under kBytesRole in their columns, plus the
// category and the user index in column 0; StoreComplaint reads the complaint back from these
// alone. user is -1 for rows not taken from the Users page.
QTreeWidgetItem* TComplainDlg::NewRow(const std::string& recipient, const std::string& name,
                                      TCategory category, int user) {
  auto* row = new QTreeWidgetItem;
  row->setText(0, Shown(recipient));
  row->setText(1, Shown(name));
  row->setData(0, kBytesRole, Bytes(recipient));
  row->setData(1, kBytesRole, Bytes(name));
  row->setData(0, kCategoryRole, static_cast<int>(category));
  row->setData(0, kUserRole, user);
  return row;
}

// New rows go to the top, so a batch inserted in a loop ends up in reverse order, with the last
// one first.
void TComplainDlg::InsertRow(const std::string& recipient, const std::string& name,
                             TCategory category, int user) {
  lvComplaints_->insertTopLevelItem(0, NewRow(recipient, name, category, user));
}

// Adds rows for the current page and ignores the call while Add is disabled. That guard keeps
// SelectedDomain and FirstSelectedUser from returning -1 in the branches below, because
// UpdateActions enables Add only when they are valid.
void TComplainDlg::AddClick() {
  if (!acAdd_->isEnabled()) return;
  switch (pcComplain_->currentIndex()) {
    case pgDomains: {
      const int domain = SelectedDomain();
      const auto& candidates = candidates_[static_cast<size_t>(domain)];
      const auto& checks = checks_[static_cast<size_t>(domain)];
      BeginAdding();
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (!checks[i]) continue;
        const std::string& candidate = candidates[i];
        InsertRow(candidate.find('@') == std::string::npos
                      ? candidate + "@" + complaint_.Domains[static_cast<size_t>(domain)]
                      : candidate,
                  ChosenTemplate(cbTemplateAdmin_), caAdmin);
      }
      EndAdding();
      return;
    }
    case pgUsers: {
      const int user = FirstSelectedUser();
      BeginAdding();
      InsertRow(BytesOf(lvUsers_->topLevelItem(user)->data(1, kBytesRole)),
                ChosenTemplate(cbTemplateUsers_), caUser, user);
      EndAdding();
      return;
    }
    case pgOther: {
      // A typed address takes precedence over the history selection. An invalid one is reported
      // and left selected in the field for editing, and nothing is added; a valid one clears the
      // field.
      std::string recipient = Trim(edOther_->text().toStdString());
      if (!recipient.empty()) {
        if (!IsValidAddress(recipient)) {
          dialogs_.ShowInfo(kInvalidAddress, this);
          edOther_->setFocus();
          edOther_->selectAll();
          return;
        }
        edOther_->clear();
      } else if (QListWidgetItem* entry = lbOtherRecent_->currentItem()) {
        recipient = BytesOf(entry->data(kBytesRole));
      }
      if (recipient.empty()) return;
      BeginAdding();
      InsertRow(recipient, ChosenTemplate(cbTemplateOther_), caOther);
      EndAdding();
      // The recipient moves to the top of the history, whether it was typed or picked.
      RememberOther(recipient);
      return;
    }
    default: return;
  }
}

// Ctrl+letter shortcut from the Users page. A, P and W add abuse, postmaster or webmaster; L adds
// the first contact found by a lookup on the user address's domain. A role name gets @ and
// RegisteredDomain of the user address appended. The row is added in the Other category with the
// Users page template, and it is remembered in the history.
void TComplainDlg::AddFromUser(int key) {
  const int user = FirstSelectedUser();
  const std::string name = ChosenTemplate(cbTemplateUsers_);
  if (user < 0 || name.empty()) return;
  const std::string address = BytesOf(lvUsers_->topLevelItem(user)->data(1, kBytesRole));
  std::string recipient;
  if (key == Qt::Key_L) {
    std::vector<std::string> found;
    // found starts empty and stays empty after an error, a stop or no result, in which case the
    // shortcut does nothing.
    AskAbuseContacts(DomainPart(address), found);
    if (found.empty()) return;
    recipient = found.front();
  } else {
    recipient = key == Qt::Key_A ? "abuse" : key == Qt::Key_P ? "postmaster" : "webmaster";
  }
  if (IsRoleName(recipient)) recipient += "@" + RegisteredDomain(address);
  BeginAdding();
  InsertRow(recipient, name, caOther);
  EndAdding();
  RememberOther(recipient);
}

// Moves address to the top of the history. Every SameText duplicate is removed first, walking up
// from the end so removals do not shift rows still to be checked. The list is then cut to
// kMaxOtherHistory from the bottom: with 15 entries and a new address, the oldest entry drops off.
void TComplainDlg::RememberOther(const std::string& address) {
  for (int i = lbOtherRecent_->count() - 1; i >= 0; --i)
    if (SameText(BytesOf(lbOtherRecent_->item(i)->data(kBytesRole)), address))
      delete lbOtherRecent_->takeItem(i);
  lbOtherRecent_->insertItem(0, NewEntry(address));
  while (lbOtherRecent_->count() > kMaxOtherHistory)
    delete lbOtherRecent_->takeItem(lbOtherRecent_->count() - 1);
  lbOtherRecent_->setEnabled(true);
  lbOtherRecent_->setCurrentRow(0);
  UpdateActions();
}

// Deletes only the first selected row per call, then makes current the row now at that position,
// or the last row if the removed one was last. Example: removing row 2 of 3 leaves 2 rows and
// selects row 1.
void TComplainDlg::RemoveClick() {
  int first = -1;
  for (int i = 0; i < lvComplaints_->topLevelItemCount() && first < 0; ++i)
    if (lvComplaints_->topLevelItem(i)->isSelected()) first = i;
  if (first < 0) return;
  delete lvComplaints_->takeTopLevelItem(first);
  const int rows = lvComplaints_->topLevelItemCount();
  if (rows > 0)
    lvComplaints_->setCurrentItem(lvComplaints_->topLevelItem(std::min(first, rows - 1)));
  UpdateActions();
}

// Loads the chosen stored complaint into complaint_ and rebuilds every page and the complaints
// list from it. usedRecentIndex_ tells StoreComplaint to promote that entry instead of adding a
// new one.
void TComplainDlg::UseRecentClick() {
  QTreeWidgetItem* selected = lvRecent_->currentItem();
  if (!selected || !selected->isSelected()) return;
  const int index = lvRecent_->indexOfTopLevelItem(selected);
  usedRecentIndex_ = index;
  // The complaint stays about its own message, under its own subject.
  const std::string subject = complaint_.Subject;
  complaint_.FromText(recent_.Entry(index).AsText());
  complaint_.Subject = subject;
  FillControls();

  // Non-role admin addresses go to the front of their domain's candidates. Walking backwards keeps
  // their order: for a@x then b@x, b is inserted first and a before it, giving a, b and then the
  // role names. Addresses already present are skipped, and each insert into candidates is matched
  // by one into checks to keep the two aligned.
  const auto domainOf = [this](const std::string& address) -> int {
    return DomainIndex(DomainPart(address));
  };
  const std::vector<std::string>& admins = complaint_.AdminAddresses;
  for (auto it = admins.rbegin(); it != admins.rend(); ++it) {
    const int domain = domainOf(*it);
    if (domain < 0 || IsRoleName(UserPart(*it))) continue;
    auto& candidates = candidates_[static_cast<size_t>(domain)];
    if (std::find(candidates.begin(), candidates.end(), *it) != candidates.end()) continue;
    candidates.insert(candidates.begin(), *it);
    auto& checks = checks_[static_cast<size_t>(domain)];
    checks.insert(checks.begin(), false);
  }
  for (const std::string& address : admins) {
    const int domain = domainOf(address);
    if (domain < 0) continue;
    const std::string entry = IsRoleName(UserPart(address)) ? UserPart(address) : address;
    const auto& candidates = candidates_[static_cast<size_t>(domain)];
    const auto found = std::find(candidates.begin(), candidates.end(), entry);
    if (found != candidates.end())
      checks_[static_cast<size_t>(domain)][static_cast<size_t>(found - candidates.begin())] = true;
  }
  ShowCandidates();

  // Rows are appended here, not inserted at the top, so the list follows the stored order: admins,
  // then users, then others.
  lvComplaints_->clear();
  bool replaced = false;
  // A template name that Templates() no longer has is replaced by the settings default, and a
  // single warning is shown once all rows are built.
  const auto existing = [&replaced](const std::string& name, const std::string& fallback) {
    if (Templates().Find(name)) return name;
    replaced = true;
    return fallback;
  };
  // A missing template entry becomes an empty name, which then goes through the same existence
  // check.
  const auto templateAt = [](const std::vector<std::string>& names, size_t i) {
    return i < names.size() ? names[i] : std::string();
  };
  const auto append = [this](const std::string& recipient, const std::string& name,
                             TCategory category, int user) {
    lvComplaints_->addTopLevelItem(NewRow(recipient, name, category, user));
  };
  for (size_t i = 0; i < admins.size(); ++i)
    append(admins[i], existing(templateAt(complaint_.AdminTemplates, i), Settings().AdminComplaint),
           caAdmin, -1);
  for (size_t i = 0; i < complaint_.UserAddresses.size(); ++i)
    append(complaint_.UserAddresses[i],
           existing(templateAt(complaint_.UserTemplates, i), Settings().UserComplaint), caUser,
           static_cast<int>(i));
  for (size_t i = 0; i < complaint_.OtherAddresses.size(); ++i)
    append(complaint_.OtherAddresses[i],
           existing(templateAt(complaint_.OtherTemplates, i), Settings().UserComplaint), caOther,
           -1);
  UpdateActions();
  if (replaced) dialogs_.ShowWarning(kTemplatesReplaced, this);
  // Switching to the Domains tab runs PageChanged, which moves the focus and refreshes the
  // actions.
  pcComplain_->setCurrentIndex(pgDomains);
}

// Deletes the selected stored complaint after confirmation, from recent_ and from the list at the
// same index, so the two stay aligned.
void TComplainDlg::RemoveRecentClick() {
  QTreeWidgetItem* selected = lvRecent_->currentItem();
  if (!selected || !selected->isSelected()) return;
  if (dialogs_.Confirm(kConfirmRemoveRecent, this) != caYes) return;
  const int index = lvRecent_->indexOfTopLevelItem(selected);
  recent_.Delete(index);
  delete lvRecent_->takeTopLevelItem(index);
  // The entry taken with "&Use" is gone, or has moved up.
  if (usedRecentIndex_ == index)
    usedRecentIndex_ = -1;
  else if (usedRecentIndex_ > index)
    --usedRecentIndex_;
  // Selects the row now at the same position, or the new last row.
  const int rows = lvRecent_->topLevelItemCount();
  if (rows > 0) lvRecent_->setCurrentItem(lvRecent_->topLevelItem(std::min(index, rows - 1)));
  lvRecent_->setFocus();
  UpdateActions();
}

// Focuses the main control of the new page. On Domains, the complaints list takes the focus when
// the domain list is disabled because there are no domains.
void TComplainDlg::PageChanged(int page) {
  switch (page) {
    case pgDomains:
      (lbDomains_->isEnabled() ? static_cast<QWidget*>(lbDomains_) : lvComplaints_)->setFocus();
      break;
    case pgUsers: lvUsers_->setFocus(); break;
    case pgOther: edOther_->setFocus(); break;
    case pgRecent: lvRecent_->setFocus(); break;
    default: break;
  }
  UpdateActions();
}

// Index of the first selected user row in list order, which need not be the current row, or -1.
int TComplainDlg::FirstSelectedUser() const {
  for (int i = 0; i < lvUsers_->topLevelItemCount(); ++i)
    if (lvUsers_->topLevelItem(i)->isSelected()) return i;
  return -1;
}

// Recomputes every action and button state from the widgets, and does nothing while filling_ is
// set. Add needs something to add on the current page and a chosen template; on the Recent tab it
// stays off.
void TComplainDlg::UpdateActions() {
  if (filling_) return;
  bool add = false;
  switch (pcComplain_->currentIndex()) {
    case pgDomains: {
      const int domain = SelectedDomain();
      if (domain < 0) break;
      const auto& checks = checks_[static_cast<size_t>(domain)];
      // On Domains, at least one tick for the selected domain is needed.
      add = std::find(checks.begin(), checks.end(), true) != checks.end() &&
            cbTemplateAdmin_->currentIndex() >= 0;
      break;
    }
    case pgUsers: add = FirstSelectedUser() >= 0 && cbTemplateUsers_->currentIndex() >= 0; break;
    case pgOther:
      add = (!Trim(edOther_->text().toStdString()).empty() ||
             !lbOtherRecent_->selectedItems().isEmpty()) &&
            cbTemplateOther_->currentIndex() >= 0;
      break;
    default: break;
  }
  acAdd_->setEnabled(add);
  acRemove_->setEnabled(!lvComplaints_->selectedItems().isEmpty());
  acOK_->setEnabled(lvComplaints_->topLevelItemCount() > 0);
  // The lookup buttons follow the domain selection whatever page is showing.
  const bool domain = SelectedDomain() >= 0;
  btnLookUpDomain_->setEnabled(domain && LookUpDomain != nullptr);
  btnLookUpAdmin_->setEnabled(domain);
  const bool recent = !lvRecent_->selectedItems().isEmpty();
  btnUseRecent_->setEnabled(recent);
  btnRemoveRecent_->setEnabled(recent);
  btnHelp_->setEnabled(Help != nullptr);
}

// History entries in display order, top first, as raw bytes.
std::vector<std::string> TComplainDlg::OtherHistory() const {
  std::vector<std::string> history;
  for (int i = 0; i < lbOtherRecent_->count(); ++i)
    history.push_back(BytesOf(lbOtherRecent_->item(i)->data(kBytesRole)));
  return history;
}

// Saves the history, ignoring a failure, then rebuilds complaint_'s recipient and template lists
// from the rows, top to bottom. When recent complaints are on, it also records the complaint among
// them.
void TComplainDlg::StoreComplaint() {
  try {
    std::vector<std::string> history = OtherHistory();
    Settings().History(history, true);
  } catch (const std::exception&) {
  }
  // The old sources are kept aside because user rows refer to them by their original index. A row
  // with user index 2 gets the old third source; an index out of range gives an empty source.
  const std::vector<std::string> oldSources = std::move(complaint_.UserSources);
  for (auto* list :
       {&complaint_.Domains, &complaint_.AdminAddresses, &complaint_.UserAddresses,
        &complaint_.OtherAddresses, &complaint_.UserSources, &complaint_.AdminTemplates,
        &complaint_.UserTemplates, &complaint_.OtherTemplates})
    list->clear();
  for (int i = 0; i < lvComplaints_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = lvComplaints_->topLevelItem(i);
    const std::string recipient = BytesOf(row->data(0, kBytesRole));
    const std::string name = BytesOf(row->data(1, kBytesRole));
    switch (row->data(0, kCategoryRole).toInt()) {
      case caAdmin: {
        complaint_.AdminAddresses.push_back(recipient);
        complaint_.AdminTemplates.push_back(name);
        const std::string domain = DomainPart(recipient);
        // Domains is rebuilt only from admin recipients, with each domain part added once as
        // judged by DomainIndex.
        if (DomainIndex(domain) < 0) complaint_.Domains.push_back(domain);
        break;
      }
      case caUser: {
        const int user = row->data(0, kUserRole).toInt();
        complaint_.UserAddresses.push_back(recipient);
        complaint_.UserTemplates.push_back(name);
        complaint_.UserSources.push_back(user >= 0 && user < static_cast<int>(oldSources.size())
                                             ? oldSources[static_cast<size_t>(user)]
                                             : std::string());
        break;
      }
      // caOther and any other category value are stored as other recipients.
      default:
        complaint_.OtherAddresses.push_back(recipient);
        complaint_.OtherTemplates.push_back(name);
        break;
    }
  }
  if (!recentOn_) return;
  // A complaint taken from Recent promotes that entry by index, which RemoveRecentClick keeps
  // current; otherwise the complaint is added as a new entry.
  if (usedRecentIndex_ < 0)
    recent_.Add(complaint_);
  else
    recent_.PromoteEntry(usedRecentIndex_);
}

// Every way of closing ends here. Only acceptance stores the complaint, while recent_ is closed in
// all cases; an error from closing is ignored, so the dialog still closes.
void TComplainDlg::done(int result) {
  if (result == QDialog::Accepted) StoreComplaint();
  try {
    recent_.Close();
  } catch (const std::exception&) {
  }
  QDialog::done(result);
}

// Refreshes the states on show, so Help and LookUpDomain set after construction are reflected in
// their buttons.
void TComplainDlg::showEvent(QShowEvent* event) {
  UpdateActions();
  QDialog::showEvent(event);
}

// Consumes Ctrl+A, Ctrl+P, Ctrl+W and Ctrl+L on the Users list. The modifiers must be exactly
// Control, so combinations with Shift or Alt pass through to normal handling.
bool TComplainDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lvUsers_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool letter = key->key() == Qt::Key_A || key->key() == Qt::Key_P ||
                        key->key() == Qt::Key_W || key->key() == Qt::Key_L;
    if (letter && key->modifiers() == Qt::ControlModifier) {
      AddFromUser(key->key());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tarnwell
