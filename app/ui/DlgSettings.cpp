/*
 * Builds and runs a modal settings dialog over a TSettings object. The constructor builds six tab
 * pages of controls, Fill copies the current settings into them, and ApplyRules then enables or
 * disables each dependent control whenever a box, list or selection it hangs on changes. Complaint
 * templates are changed through the linked template store as soon as each edit is confirmed, while
 * the three default template names live in defaults_ until OK. On OK, accept gathers the text
 * entries and lets CheckSettingsEntries refuse one; only when none is refused does WriteBack copy
 * every control into the settings and push logging, recent-complaint and autostart changes to the
 * linked objects.
 */
#include "app/ui/DlgSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "accounts/AccountList.h"
#include "complaints/RecentComplaints.h"
#include "complaints/TemplateFields.h"
#include "complaints/Templates.h"
#include "complaints/ui/DlgEditComplaints.h"
#include "filtering/FilterList.h"
#include "filtering/FilterTypes.h"
#include "filtering/ui/SpeedPopUp.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "shell/Settings.h"
#include "shell/ui/DialogButtons.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"

namespace tarnwell {

namespace {

// The filter kinds of the "Active filters" list, in its order.
constexpr uint8_t kListedKinds[] = {fkSender, fkSubject, fkText, fkCountry, fkHeader};
// Row captions matching kListedKinds index for index. Fill and WriteBack map row i to bit
// kListedKinds[i] of ActiveFilters, so both arrays must keep the same order and length.
const char* const kListedKindNames[] = {"Sender filters", "Subject filters", "Message text filters",
                                        "Country filters", "Header filters"};
// Captions of cbFont_, indexed like kFontSizes: WriteBack reads kFontSizes at the chosen row, so
// this array must not hold more entries than kFontSizes.
const char* const kFontSizeNames[] = {"Normal", "Large", "Larger", "Very large"};
// Captions of cbPrntFontSize_, indexed like kPrinterFontSizes; index 1, "Normal", is the row Fill
// falls back to.
const char* const kPrinterFontSizeNames[] = {"Small", "Normal", "Large"};

// UTF-8 bytes of the text as a std::string; passing the size keeps any embedded zero characters
// instead of stopping at the first.
std::string Bytes(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// What an edit holds as the setting's bytes: the `original` while the edit shows it unchanged,
// so that text of another charset keeps its bytes.
std::string Edited(const QLineEdit* edit, const std::string& original) {
  // Only the final text is compared, so a value changed and then typed back to what was shown
  // still counts as unchanged and keeps its original bytes.
  return edit->text() == DisplayString(original) ? original : Bytes(edit->text());
}

// Gives the widget its Qt object name and returns it with its own type, so a widget can be
// created, named and stored in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Captions are Latin-1 text in which '&' marks the Qt keyboard accelerator, as in "Enable
// &sounds".
QCheckBox* NewBox(const char* name, const char* caption) {
  return Named(new QCheckBox(QString::fromLatin1(caption)), name);
}

QPushButton* NewButton(const char* name, const char* caption) {
  return Named(new QPushButton(QString::fromLatin1(caption)), name);
}

// maxLength caps how many characters the user can type; callers pass the length limits of the
// matching setting.
QLineEdit* NewEdit(const char* name, int maxLength) {
  auto* edit = Named(new QLineEdit, name);
  edit->setMaxLength(maxLength);
  return edit;
}

// A combo box that widens to fit its longest item; some callers switch this to a minimum contents
// length instead.
QComboBox* NewList(const char* name) {
  auto* box = Named(new QComboBox, name);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

QGroupBox* NewGroup(const char* name, const char* caption) {
  return Named(new QGroupBox(QString::fromLatin1(caption)), name);
}

// Installs a vertical layout on page with the same 10-pixel margins and spacing used by every tab.
QVBoxLayout* NewPageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  return layout;
}

// A row indented under the box that enables it.
QHBoxLayout* Indented(int width = 20) {
  // Only the left margin is set, so the row's widgets start width pixels in: 20 for one level, 40
  // for the Ask first box two levels down.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(width, 0, 0, 0);
  return row;
}

// A number edit and its up-down buttons: the buttons step the edit's number within `limits`;
// the edit takes any text, which OK checks.
struct TNumberEntry {
  // The text the user edits and the text Entries and WriteBack read; it may hold any text until OK
  // checks it.
  QLineEdit* edit;
  // Kept in step with edit by the two connections in NewNumberEntry; it never takes keyboard
  // focus.
  QSpinBox* upDown;
};

// Builds the pair and wires it both ways: stepping rewrites the edit's text, and typed text that
// parses within limits moves the up-down without its signal firing back.
TNumberEntry NewNumberEntry(const char* editName, const char* upDownName, TNumberLimits limits,
                            int32_t value) {
  auto* edit = NewEdit(editName, 6);
  edit->setText(QString::number(value));
  edit->setAlignment(Qt::AlignRight);
  // A fixed width of five digits plus room for the frame, so number fields in different rows line
  // up.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
  auto* upDown = Named(new QSpinBox, upDownName);
  upDown->setRange(limits.low, limits.high);
  // The edit keeps the stored value even outside the limits, while the up-down is clamped: with
  // limits 1..99 a stored 150 shows 150 in the edit and 99 in the up-down, and OK then checks the
  // 150.
  upDown->setValue(std::clamp(value, limits.low, limits.high));
  upDown->setFocusPolicy(Qt::NoFocus);
  // The buttons alone: the edit beside them shows the number.
  upDown->setFixedWidth(18);
  // Matching the edit's height makes the two widgets read as one control.
  upDown->setFixedHeight(edit->sizeHint().height());
  // The up-down has no text of its own, so it takes the edit's name for accessibility tools.
  upDown->setAccessibleName(QString::fromLatin1(editName));
  // Stepping replaces whatever the edit holds with the new number; that fires textChanged, and the
  // second connection parses the same number back without effect.
  QObject::connect(upDown, &QSpinBox::valueChanged, edit,
                   [edit](int number) { edit->setText(QString::number(number)); });
  // Text that does not parse or lies outside limits leaves the up-down where it was, so a
  // half-typed or invalid number never moves it.
  QObject::connect(edit, &QLineEdit::textChanged, upDown, [upDown, limits](const QString& text) {
    if (const std::optional<int32_t> number =
            NumberFieldValue(Bytes(text), limits.low, limits.high)) {
      // Blocking the up-down's signals stops valueChanged from rewriting the edit mid-typing,
      // which would reformat text such as "007" into "7" and move the cursor.
      const QSignalBlocker blocker(upDown);
      upDown->setValue(*number);
    }
  });
  return {edit, upDown};
}

// [box] [edit][up-down] unit
QHBoxLayout* NumberRow(QWidget* box, const TNumberEntry& entry, QLabel* unit) {
  auto* row = new QHBoxLayout;
  if (box) row->addWidget(box);
  auto* number = new QHBoxLayout;
  number->setSpacing(0);
  number->addWidget(entry.edit);
  number->addWidget(entry.upDown);
  row->addLayout(number);
  if (unit) row->addWidget(unit);
  row->addStretch(1);
  return row;
}

// Position of value within values, or otherwise when it is absent: with values {8, 10, 12}, a
// value of 10 gives 1 and 11 gives otherwise.
int IndexOf(const auto& values, int32_t value, int otherwise) {
  const auto at = std::find(std::begin(values), std::end(values), value);
  return at == std::end(values) ? otherwise : static_cast<int>(at - std::begin(values));
}

// Shows executable files and folders only.
class TProgramsFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

 protected:
  // Folders pass so the user can still navigate through them; a plain file passes only if it is
  // executable. The source model is taken to be the QFileSystemModel that QFileDialog places under
  // its proxy.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || (info.isFile() && info.isExecutable());
  }
};

}  // namespace

// Returns no fonts at all when no printer is installed, which FillPrinterFonts takes as the sign
// to disable the printing controls; otherwise every non-private family, sorted without regard to
// case.
QStringList InstalledPrinterFonts() {
  if (QPrinterInfo::availablePrinterNames().isEmpty()) return {};
  QStringList fonts;
  for (const QString& family : QFontDatabase::families())
    if (!QFontDatabase::isPrivateFamily(family)) fonts.push_back(family);
  std::sort(fonts.begin(), fonts.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  // removeDuplicates drops only exact repeats; names that differ only in case both stay, side by
  // side after the case-blind sort.
  fonts.removeDuplicates();
  return fonts;
}

// Returns the path of the chosen file, or an empty string when the dialog is cancelled or nothing
// is selected.
QString LocateProgramFile(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, QStringLiteral("Locate"), folder);
  dialog.setObjectName(QStringLiteral("dlgLocate"));
  // Programs here are executable files of any name.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The "*" pattern matches every file name, leaving the executable test to the proxy model.
  dialog.setNameFilter(QStringLiteral("Programs (*)"));
  // The proxy model takes effect only in the Qt-drawn dialog chosen above; it is parented to the
  // dialog, which deletes it on return.
  dialog.setProxyModel(new TProgramsFilter(&dialog));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

// Order matters: links are defaulted and defaults_ copied before any page is built, every page
// must exist before Fill touches its controls, and ApplyRules runs after Fill so enabled states
// match the filled values.
TSettingsDlg::TSettingsDlg(TSettings& settings, TSettingsLinks links, QWidget* parent)
    : QDialog(parent), settings_(settings), links_(std::move(links)) {
  setObjectName(QStringLiteral("SettingsDlg"));
  setWindowTitle(QStringLiteral("Settings"));
  setModal(true);
  // A missing template store or font source falls back to the application's own, so later code
  // dereferences links_.Templates and calls links_.PrinterFonts without checks.
  if (!links_.Templates) links_.Templates = &Templates();
  if (!links_.PrinterFonts) links_.PrinterFonts = &InstalledPrinterFonts;
  // LocateProgram is a replaceable function member; BrowseProgram always calls through it rather
  // than LocateProgramFile directly.
  LocateProgram = &LocateProgramFile;
  // Working copies of the three default template names, changed on the Complaints page and written
  // back only by WriteBack; their order matches the dfUser, dfAdmin and dfError indices.
  defaults_ = {settings_.UserComplaint, settings_.AdminComplaint, settings_.RemoveComplaint};

  pcSettings_ = Named(new QTabWidget, "pcSettings");
  // Every page's tab in view.
  pcSettings_->setUsesScrollButtons(false);
  // The last argument is stored on each page as its helpTopic property; tabs appear in the order
  // of these calls.
  AddPage(MakeGeneralPage(), "tsGeneral", QStringLiteral("General"), 1351);
  AddPage(MakeDisplayPage(), "tsDisplay", QStringLiteral("Display"), 1352);
  AddPage(MakeFilteringPage(), "tsFiltering", QStringLiteral("Filtering"), 1353);
  AddPage(MakeMessagesPage(), "tsMessages", QStringLiteral("Messages"), 1355);
  AddPage(MakeComplaintsPage(), "tsComplaints", QStringLiteral("Complaints"), 1356);
  AddPage(MakeAdvancedPage(), "tsAdvanced", QStringLiteral("Advanced"), 1358);

  btnHelp_ = new QPushButton(QStringLiteral("&Help"));
  // Does nothing while no help handler is set; SetHelp also disables the button when the handler
  // it gets is empty.
  connect(btnHelp_, &QPushButton::clicked, this, [this] {
    if (help_) help_(kHelpTopic);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(pcSettings_, 1);
  layout->addLayout(DialogButtons(*this, btnHelp_, "btnOk"));

  Fill();
  ApplyRules();
  pcSettings_->setCurrentIndex(0);
}

TSettingsDlg::~TSettingsDlg() = default;

// Names the page and keeps topic in its helpTopic property before adding it as the next tab.
void TSettingsDlg::AddPage(QWidget* page, const char* name, const QString& caption, int topic) {
  page->setObjectName(QString::fromLatin1(name));
  page->setProperty("helpTopic", topic);
  pcSettings_->addTab(page, caption);
}

QWidget* TSettingsDlg::MakeGeneralPage() {
  auto* page = new QWidget;
  auto* layout = NewPageLayout(page);

  auto* program = NewGroup("gbEmailProgram", "E-mail program");
  cbEmailProgram_ = NewList("cbEmailProgram");
  edEmailProgram_ = NewEdit("edEmailProgram", kEmailClientLength);
  btnEmailProgram_ = NewButton("btnEmailProgram", "B&rowse...");
  auto* programLayout = new QVBoxLayout(program);
  programLayout->addWidget(cbEmailProgram_);
  auto* commandRow = new QHBoxLayout;
  commandRow->addWidget(edEmailProgram_, 1);
  commandRow->addWidget(btnEmailProgram_);
  programLayout->addLayout(commandRow);
  // Row 0 is the "(Other)" item Fill adds first, so row i shows MailPrograms[i - 1]; choosing a
  // named program copies its command into the edit, while choosing (Other) leaves the edit as it
  // is. ApplyRules then enables Browse only for (Other).
  connect(cbEmailProgram_, &QComboBox::activated, this, [this](int index) {
    if (index > 0 && index <= static_cast<int>(links_.MailPrograms.size()))
      edEmailProgram_->setText(
          DisplayString(links_.MailPrograms[static_cast<size_t>(index - 1)].Command));
    ApplyRules();
  });
  connect(btnEmailProgram_, &QPushButton::clicked, this, &TSettingsDlg::BrowseProgram);
  layout->addWidget(program);

  auto* options = NewGroup("gbGeneralOptions", "Options");
  chkEnableSounds_ = NewBox("chkEnableSounds", "Enable &sounds");
  chkAutostart_ = NewBox("chkAutostart", "Start Tarnwell when you &log in");
  // Hidden until showEvent finds both autostart hooks set; WriteBack reads the hidden state to
  // skip the autostart change.
  chkAutostart_->setVisible(false);
  auto* optionsLayout = new QVBoxLayout(options);
  optionsLayout->addWidget(chkEnableSounds_);
  optionsLayout->addWidget(chkAutostart_);
  layout->addWidget(options);

  auto* password = NewGroup("gbPassword", "Password protection");
  chkPassword_ = NewBox("chkPassword", "&Use password protection");
  edPassword_ = NewEdit("edPassword", kPasswordLength);
  edPassword_->setEchoMode(QLineEdit::Password);
  lblPassword_ = Named(new QLabel(QStringLiteral("&Password:")), "lblPassword");
  lblPassword_->setBuddy(edPassword_);
  auto* passwordLayout = new QVBoxLayout(password);
  passwordLayout->addWidget(chkPassword_);
  auto* passwordRow = Indented();
  passwordRow->addWidget(lblPassword_);
  passwordRow->addWidget(edPassword_, 1);
  passwordLayout->addLayout(passwordRow);
  // Toggling the box enables or disables the password label and edit through ApplyRules.
  connect(chkPassword_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  layout->addWidget(password);
  layout->addStretch(1);
  return page;
}

QWidget* TSettingsDlg::MakeDisplayPage() {
  auto* page = new QWidget;
  auto* layout = NewPageLayout(page);

  auto* window = NewGroup("gbMainWindow", "Main window");
  chkButtonText_ = NewBox("chkButtonText", "&Show text in toolbar");
  cbFont_ = NewList("cbFont");
  // Item order follows kFontSizeNames, which Fill and WriteBack map through kFontSizes.
  for (const char* name : kFontSizeNames) cbFont_->addItem(QString::fromLatin1(name));
  chkShowHints_ = NewBox("chkShowHints", "Show &hints");
  auto* windowLayout = new QVBoxLayout(window);
  windowLayout->addWidget(chkButtonText_);
  auto* fontRow = new QHBoxLayout;
  auto* fontLabel = new QLabel(QStringLiteral("&Font size:"));
  fontLabel->setBuddy(cbFont_);
  fontRow->addWidget(fontLabel);
  fontRow->addWidget(cbFont_);
  fontRow->addStretch(1);
  windowLayout->addLayout(fontRow);
  windowLayout->addWidget(chkShowHints_);
  layout->addWidget(window);

  auto* notice = NewGroup("gbNotification", "New e-mail");
  chkShowPopup_ = NewBox("chkShowPopup", "Show notification &window when new e-mail arrives");
  chkClosePopup_ = NewBox("chkClosePopup", "&Close automatically after");
  // The edit starts with the stored HidePopUpAfter here; Fill does not set it again, as with every
  // number entry.
  const TNumberEntry closeAfter = NewNumberEntry("edClosePopup", "udClosePopup",
                                                 kHidePopUpAfterLimits, settings_.HidePopUpAfter);
  edClosePopup_ = closeAfter.edit;
  udClosePopup_ = closeAfter.upDown;
  lblClosePopup_ = Named(new QLabel(QStringLiteral("seconds")), "lblClosePopup");
  auto* noticeLayout = new QVBoxLayout(notice);
  noticeLayout->addWidget(chkShowPopup_);
  auto* closeRow = Indented();
  closeRow->addLayout(NumberRow(chkClosePopup_, closeAfter, lblClosePopup_));
  noticeLayout->addLayout(closeRow);
  // Only Show popup drives ApplyRules; the Close automatically box has no connection, so the
  // seconds edit follows the popup option alone.
  connect(chkShowPopup_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  layout->addWidget(notice);

  auto* icon = NewGroup("gbTrayIcon", "Tray icon");
  rbIconAll_ =
      Named(new QRadioButton(QStringLiteral("Re&port new e-mail, possible spam and killed spam")),
            "rbIconAll");
  rbIconNewMail_ = Named(new QRadioButton(QStringLiteral("Report &new e-mail")), "rbIconNewMail");
  rbIconNone_ = Named(new QRadioButton(QStringLiteral("Ne&ver change")), "rbIconNone");
  chkResetIcon_ = NewBox("chkResetIcon", "&Reset icon when window is closed");
  auto* iconLayout = new QVBoxLayout(icon);
  // The three radio buttons share this group box, so Qt keeps exactly one of them checked once
  // Fill has chosen one.
  for (QWidget* widget :
       std::initializer_list<QWidget*>{rbIconAll_, rbIconNewMail_, rbIconNone_, chkResetIcon_})
    iconLayout->addWidget(widget);
  layout->addWidget(icon);
  layout->addStretch(1);
  return page;
}

QWidget* TSettingsDlg::MakeFilteringPage() {
  auto* page = new QWidget;
  auto* layout = NewPageLayout(page);

  auto* active = NewGroup("gbActiveFilters", "Active filters");
  clbActiveFilters_ = Named(new QListWidget, "clbActiveFilters");
  // One checkable row per kListedKindNames entry, all unchecked until Fill sets them from
  // ActiveFilters.
  for (const char* name : kListedKindNames) {
    auto* item = new QListWidgetItem(QString::fromLatin1(name), clbActiveFilters_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  // Height fits five rows, one per listed kind, plus both frame edges and a few pixels of slack.
  clbActiveFilters_->setFixedHeight(clbActiveFilters_->sizeHintForRow(0) * 5 +
                                    2 * clbActiveFilters_->frameWidth() + 4);
  chkFriendsOnly_ = NewBox("chkFriendsOnly", "A&ccept mail from friends only");
  auto* activeLayout = new QVBoxLayout(active);
  activeLayout->addWidget(clbActiveFilters_);
  activeLayout->addWidget(chkFriendsOnly_);
  // Any check change reruns ApplyRules, which ties the bounce options on the Advanced page to the
  // message text row.
  connect(clbActiveFilters_, &QListWidget::itemChanged, this, &TSettingsDlg::ApplyRules);
  connect(chkFriendsOnly_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  layout->addWidget(active);

  auto* reaction = NewGroup("gbStdReaction", "New filters");
  cbStdReaction_ = NewList("cbStdReaction");
  // Lists every action from acAccept to acKillAfterErrorMessage, so row i is action acAccept + i,
  // the mapping Fill and WriteBack both use.
  for (uint8_t action = acAccept; action <= acKillAfterErrorMessage; ++action)
    cbStdReaction_->addItem(QString::fromStdString(ActionName(action)));
  auto* reactionLayout = new QHBoxLayout(reaction);
  auto* reactionLabel = new QLabel(QStringLiteral("&Default action:"));
  reactionLabel->setBuddy(cbStdReaction_);
  reactionLayout->addWidget(reactionLabel);
  reactionLayout->addWidget(cbStdReaction_);
  reactionLayout->addStretch(1);
  layout->addWidget(reaction);

  auto* updates = NewGroup("gbUpdates", "Filter updates");
  chkAutoUpdates_ = NewBox("chkAutoUpdates", "&Check for filter updates automatically");
  (new QVBoxLayout(updates))->addWidget(chkAutoUpdates_);
  layout->addWidget(updates);
  layout->addStretch(1);
  return page;
}

QWidget* TSettingsDlg::MakeMessagesPage() {
  auto* page = new QWidget;
  auto* layout = NewPageLayout(page);

  auto* large = NewGroup("gbLargeMessages", "Large messages");
  chkSkipLargeMsgs_ = NewBox("chkSkipLargeMsgs", "&Skip messages larger than");
  const TNumberEntry size = NewNumberEntry("edLargeMsgSize", "udLargeMsgSize",
                                           kSkipSizeKilobyteLimits, settings_.SkipSize / 1024);
  edLargeMsgSize_ = size.edit;
  udLargeMsgSize_ = size.upDown;
  (new QVBoxLayout(large))
      ->addLayout(NumberRow(chkSkipLargeMsgs_, size, new QLabel(QStringLiteral("kilobytes"))));
  // clicked, unlike toggled, fires only on a user action, so Fill's setChecked never raises the
  // warning.
  connect(chkSkipLargeMsgs_, &QCheckBox::clicked, this, &TSettingsDlg::SkipClicked);
  layout->addWidget(large);

  auto* killed = NewGroup("gbKilledMessages", "Killed messages");
  chkSaveKilled_ = NewBox("chkSaveKilled", "Sa&ve a copy of killed messages");
  chkAutoDelKilled_ = NewBox("chkAutoDelKilled", "De&lete automatically after");
  const TNumberEntry days = NewNumberEntry("edAutoDelKilled", "udAutoDelKilled",
                                           kAutoPurgeDaysLimits, settings_.AutoPurgeDays);
  edAutoDelKilled_ = days.edit;
  udAutoDelKilled_ = days.upDown;
  lblAutoDelKilled_ = Named(new QLabel(QStringLiteral("days")), "lblAutoDelKilled");
  chkAskFirst_ = NewBox("chkAskFirst", "Ask &first");
  auto* killedLayout = new QVBoxLayout(killed);
  killedLayout->addWidget(chkSaveKilled_);
  auto* deleteRow = Indented();
  deleteRow->addLayout(NumberRow(chkAutoDelKilled_, days, lblAutoDelKilled_));
  killedLayout->addLayout(deleteRow);
  // Twice the usual indent places Ask first under Delete automatically, the option it depends on.
  auto* askRow = Indented(40);
  askRow->addWidget(chkAskFirst_);
  killedLayout->addLayout(askRow);
  // Saving killed copies gates the whole delete row, and the delete box gates Ask first.
  connect(chkSaveKilled_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  connect(chkAutoDelKilled_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  layout->addWidget(killed);

  auto* reading = NewGroup("gbReading", "Reading and printing");
  chkMarkAsRead_ = NewBox("chkMarkAsRead", "&Automatically mark as read after");
  const TNumberEntry read =
      NewNumberEntry("edMarkAsRead", "udMarkAsRead", kAutoReadAfterLimits, settings_.AutoReadAfter);
  edMarkAsRead_ = read.edit;
  udMarkAsRead_ = read.upDown;
  lblPrinterFont_ = Named(new QLabel(QStringLiteral("&Print using")), "lblPrinterFont");
  cbPrinterFont_ = NewList("cbPrinterFont");
  // Long font names must not widen the dialog: the box asks for about 16 characters and grows with
  // its row.
  cbPrinterFont_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbPrinterFont_->setMinimumContentsLength(16);
  lblPrinterFont_->setBuddy(cbPrinterFont_);
  cbPrntFontSize_ = NewList("cbPrntFontSize");
  for (const char* name : kPrinterFontSizeNames)
    cbPrntFontSize_->addItem(QString::fromLatin1(name));
  auto* readingLayout = new QVBoxLayout(reading);
  readingLayout->addLayout(NumberRow(chkMarkAsRead_, read, new QLabel(QStringLiteral("seconds"))));
  auto* printRow = new QHBoxLayout;
  printRow->addWidget(lblPrinterFont_);
  printRow->addWidget(cbPrinterFont_, 1);
  printRow->addWidget(cbPrntFontSize_);
  readingLayout->addLayout(printRow);
  layout->addWidget(reading);
  layout->addStretch(1);
  return page;
}

QWidget* TSettingsDlg::MakeComplaintsPage() {
  auto* page = new QWidget;
  auto* layout = NewPageLayout(page);

  auto* messages = NewGroup("gbTemplates", "Complaint messages");
  lbTemplates_ = Named(new QListWidget, "lbTemplates");
  btnAddTmpl_ = NewButton("btnAddTmpl", "&Add");
  btnRemoveTmpl_ = NewButton("btnRemoveTmpl", "Remo&ve");
  btnEditTmpl_ = NewButton("btnEditTmpl", "&Edit...");
  auto* messagesLayout = new QHBoxLayout(messages);
  messagesLayout->addWidget(lbTemplates_, 1);
  auto* templateButtons = new QVBoxLayout;
  for (QPushButton* button : {btnAddTmpl_, btnRemoveTmpl_, btnEditTmpl_})
    templateButtons->addWidget(button);
  templateButtons->addStretch(1);
  messagesLayout->addLayout(templateButtons);
  // Selection changes enable Edit and Remove through ApplyRules; a double-click edits the same way
  // as the Edit button.
  connect(lbTemplates_, &QListWidget::itemSelectionChanged, this, &TSettingsDlg::ApplyRules);
  connect(lbTemplates_, &QListWidget::itemDoubleClicked, this, &TSettingsDlg::EditTemplate);
  connect(btnAddTmpl_, &QPushButton::clicked, this, &TSettingsDlg::AddTemplate);
  connect(btnEditTmpl_, &QPushButton::clicked, this, &TSettingsDlg::EditTemplate);
  connect(btnRemoveTmpl_, &QPushButton::clicked, this, &TSettingsDlg::RemoveTemplate);
  layout->addWidget(messages, 1);

  auto* defaults = NewGroup("gbDefaultTemplates", "Default messages");
  auto* form = new QFormLayout(defaults);
  // One name and caption per default kind, in the order defaults_ and cbStd_ use.
  const char* const names[dfCount] = {"cbStdUser", "cbStdAdmin", "cbStdError"};
  const char* const captions[dfCount] = {"&Users:", "A&dministrators:", "Error messages:"};
  for (int i = 0; i < dfCount; ++i) {
    QComboBox* box = NewList(names[i]);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(24);
    cbStd_.at(static_cast<size_t>(i)) = box;
    form->addRow(QString::fromLatin1(captions[i]), box);
    // Only a user choice updates defaults_, not the setCurrentIndex calls in FillTemplates; row
    // index of each box is templateNames_[index] because FillTemplates adds the names in that
    // order.
    connect(box, &QComboBox::activated, this, [this, i](int index) {
      if (index >= 0 && index < static_cast<int>(templateNames_.size()))
        defaults_.at(static_cast<size_t>(i)) = templateNames_[static_cast<size_t>(index)];
    });
  }
  layout->addWidget(defaults);
  return page;
}

QWidget* TSettingsDlg::MakeAdvancedPage() {
  auto* page = new QWidget;
  auto* layout = NewPageLayout(page);

  auto* proxy = NewGroup("gbProxy", "Filter updates");
  chkProxy_ = NewBox("chkProxy", "Connect to updates server via a &proxy");
  edProxyName_ = NewEdit("edProxyName", kFTPProxyNameLength);
  edProxyPort_ = NewEdit("edProxyPort", kFTPProxyPortLength);
  // Room for six digits plus the frame, enough for any port number.
  edProxyPort_->setFixedWidth(
      edProxyPort_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
  lblProxyName_ = Named(new QLabel(QStringLiteral("&Name:")), "lblProxyName");
  lblProxyName_->setBuddy(edProxyName_);
  lblProxyPort_ = Named(new QLabel(QStringLiteral("P&ort:")), "lblProxyPort");
  lblProxyPort_->setBuddy(edProxyPort_);
  auto* proxyLayout = new QVBoxLayout(proxy);
  proxyLayout->addWidget(chkProxy_);
  auto* proxyRow = Indented();
  proxyRow->addWidget(lblProxyName_);
  proxyRow->addWidget(edProxyName_, 1);
  proxyRow->addWidget(lblProxyPort_);
  proxyRow->addWidget(edProxyPort_);
  proxyLayout->addLayout(proxyRow);
  connect(chkProxy_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  layout->addWidget(proxy);

  auto* complaints = NewGroup("gbComplaints", "Complaints");
  chkDelBounces_ = NewBox("chkDelBounces", "&Automatically delete failed complaints");
  chkAutoSetToKill_ = NewBox("chkAutoSetToKill", "Au&tomatically set filter action to 'Kill'");
  chkRecent_ = NewBox("chkRecent", "&Remember");
  const TNumberEntry recent = NewNumberEntry("edRecent", "udRecent", kNumRecentComplaintsLimits,
                                             settings_.NumRecentComplaints);
  edRecent_ = recent.edit;
  udRecent_ = recent.upDown;
  auto* complaintsLayout = new QVBoxLayout(complaints);
  complaintsLayout->addWidget(chkDelBounces_);
  auto* setToKillRow = Indented();
  setToKillRow->addWidget(chkAutoSetToKill_);
  complaintsLayout->addLayout(setToKillRow);
  complaintsLayout->addLayout(
      NumberRow(chkRecent_, recent, new QLabel(QStringLiteral("manual complaints"))));
  // Delete failed complaints gates Set action to Kill through ApplyRules, and Remember gates the
  // count entry.
  connect(chkDelBounces_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  connect(chkRecent_, &QCheckBox::toggled, this, &TSettingsDlg::ApplyRules);
  layout->addWidget(complaints);

  auto* recipients = NewGroup("gbRecipients", "Default recipients");
  spuStdAdrError_ = Named(new TSpeedPopUp, "spuStdAdrError");
  spuStdAdrError_->setText(QStringLiteral("&Send to..."));
  btnStdAdrError_ = NewButton("btnStdAdrError", "App&ly");
  spuStdAdrCompl_ = Named(new TSpeedPopUp, "spuStdAdrCompl");
  spuStdAdrCompl_->setText(QStringLiteral("Compla&in to..."));
  btnStdAdrCompl_ = NewButton("btnStdAdrCompl", "Appl&y");
  auto* grid = new QGridLayout(recipients);
  grid->addWidget(new QLabel(QStringLiteral("Error messages:")), 0, 0);
  grid->addWidget(spuStdAdrError_, 0, 1);
  grid->addWidget(btnStdAdrError_, 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Complaints:")), 1, 0);
  grid->addWidget(spuStdAdrCompl_, 1, 1);
  grid->addWidget(btnStdAdrCompl_, 1, 2);
  grid->setColumnStretch(3, 1);
  // Each Apply button acts on the linked filter list when clicked, after confirmation, not when OK
  // is pressed.
  connect(btnStdAdrError_, &QPushButton::clicked, this, [this] {
    ApplyRecipients(acKillAfterErrorMessage, spuStdAdrError_, kApplyErrorRecipientsQuestion);
  });
  connect(btnStdAdrCompl_, &QPushButton::clicked, this, [this] {
    ApplyRecipients(acKillAfterComplaint, spuStdAdrCompl_, kApplyComplaintRecipientsQuestion);
  });
  layout->addWidget(recipients);

  auto* log = NewGroup("gbLog", "Log");
  chkLogging_ = NewBox("chkLogging", "&Log to file");
  (new QVBoxLayout(log))->addWidget(chkLogging_);
  layout->addWidget(log);
  layout->addStretch(1);
  return page;
}

void TSettingsDlg::Fill() {
  const TSettings& s = settings_;
  // The (Other) item sits at row 0, shifting every mail program down by one.
  cbEmailProgram_->addItem(QStringLiteral("(Other)"));
  for (const TMailClient& client : links_.MailPrograms)
    cbEmailProgram_->addItem(DisplayString(client.Name));
  // Adds one to the found position to skip the (Other) row.
  cbEmailProgram_->setCurrentIndex(FindMailClientByCommand(links_.MailPrograms, s.EmailClient) + 1);
  edEmailProgram_->setText(DisplayString(s.EmailClient));
  chkEnableSounds_->setChecked(s.EnableSounds);
  chkPassword_->setChecked(s.UsePassword);
  // The edit shows the unscrambled password; WriteBack compares against that same unscrambled
  // text.
  edPassword_->setText(DisplayString(UnscramblePassword(s.Password)));

  chkButtonText_->setChecked(s.ToolBarText);
  // A font size not found in kFontSizes shows the first row.
  cbFont_->setCurrentIndex(IndexOf(kFontSizes, s.FontSize, 0));
  chkShowHints_->setChecked(s.ShowHints);
  chkShowPopup_->setChecked(s.ShowPopUp);
  chkClosePopup_->setChecked(s.HidePopup);
  (s.IconMode == 1 ? rbIconNewMail_ : s.IconMode == 2 ? rbIconNone_ : rbIconAll_)->setChecked(true);
  chkResetIcon_->setChecked(s.ResetCountOnClose);

  {
    // Blocks itemChanged so checking each row does not run ApplyRules before the other controls
    // are filled.
    const QSignalBlocker blocker(clbActiveFilters_);
    for (int row = 0; row < clbActiveFilters_->count(); ++row)
      clbActiveFilters_->item(row)->setCheckState(
          (s.ActiveFilters >> kListedKinds[row]) & 1u ? Qt::Checked : Qt::Unchecked);
  }
  chkFriendsOnly_->setChecked(s.AcceptFriendsOnly);
  // A StdAction outside the listed range shows acKill's row.
  cbStdReaction_->setCurrentIndex(s.StdAction >= acAccept && s.StdAction <= acKillAfterErrorMessage
                                      ? s.StdAction - acAccept
                                      : acKill - acAccept);
  chkAutoUpdates_->setChecked(s.AutoCheckUpdates);

  chkSkipLargeMsgs_->setChecked(s.Skip);
  chkSaveKilled_->setChecked(s.SaveKills);
  chkAutoDelKilled_->setChecked(s.AutoPurge);
  chkAskFirst_->setChecked(s.AutoPurgePrompt);
  FillPrinterFonts();
  // Sizes other than the three show as "Normal".
  cbPrntFontSize_->setCurrentIndex(IndexOf(kPrinterFontSizes, s.PrinterFontSize, 1));
  chkMarkAsRead_->setChecked(s.AutoRead);

  // An empty name lets FillTemplates select the first template, if there is one.
  FillTemplates({});

  chkProxy_->setChecked(s.FTPProxy);
  edProxyName_->setText(DisplayString(s.FTPProxyName));
  edProxyPort_->setText(QString::number(s.FTPProxyPort));
  chkDelBounces_->setChecked(s.BounceKill);
  chkAutoSetToKill_->setChecked(s.BounceSetKill);
  chkRecent_->setChecked(s.RecentComplaints);
  spuStdAdrError_->SetValue(s.RemoveAddr);
  spuStdAdrCompl_->SetValue(s.ComplainAddr);
  // The Apply buttons need a linked filter list to act on.
  btnStdAdrError_->setEnabled(links_.Filters != nullptr);
  btnStdAdrCompl_->setEnabled(links_.Filters != nullptr);
  chkLogging_->setChecked(s.Logging);
}

// Selects the stored font's row or, when that font is absent, the first; with an empty list the
// box stays empty and all three printing controls are disabled, which WriteBack reads as having no
// printer.
void TSettingsDlg::FillPrinterFonts() {
  const QStringList fonts = links_.PrinterFonts();
  cbPrinterFont_->addItems(fonts);
  const int stored = fonts.indexOf(DisplayString(settings_.PrinterFont));
  cbPrinterFont_->setCurrentIndex(stored >= 0 ? stored : 0);
  const bool printer = !fonts.isEmpty();
  for (QWidget* control :
       std::initializer_list<QWidget*>{lblPrinterFont_, cbPrinterFont_, cbPrntFontSize_})
    control->setEnabled(printer);
}

// Rebuilds the template list and the three default boxes from the store's current names, sorted
// without regard to case, so row i in every widget is templateNames_[i].
void TSettingsDlg::FillTemplates(const std::string& selected) {
  TTemplates& templates = *links_.Templates;
  templateNames_ = templates.Names();
  std::sort(templateNames_.begin(), templateNames_.end(),
            [](const std::string& a, const std::string& b) { return LowerCase(a) < LowerCase(b); });
  lbTemplates_->clear();
  // The boxes are cleared and refilled together with the list so their rows stay aligned with
  // templateNames_.
  for (QComboBox* box : cbStd_) box->clear();
  for (const std::string& name : templateNames_) {
    lbTemplates_->addItem(DisplayString(name));
    for (QComboBox* box : cbStd_) box->addItem(DisplayString(name));
  }
  // Case-blind match against the sorted names; -1 when the name is absent.
  const auto position = [this](const std::string& name) {
    for (size_t i = 0; i < templateNames_.size(); ++i)
      if (SameText(templateNames_[i], name)) return static_cast<int>(i);
    return -1;
  };
  for (int i = 0; i < dfCount; ++i)
    cbStd_.at(static_cast<size_t>(i))
        ->setCurrentIndex(position(defaults_.at(static_cast<size_t>(i))));
  const int row = selected.empty() ? -1 : position(selected);
  // Selects the named template's row, else the first template, else nothing, as after removing the
  // last template.
  lbTemplates_->setCurrentRow(row >= 0 ? row : templateNames_.empty() ? -1 : 0);
  // The new selection decides whether Edit and Remove are enabled.
  ApplyRules();
}

// Empty when no row is current or the current row is not also selected; the selection check keeps
// Edit and Remove from acting on a row that is merely current.
std::string TSettingsDlg::SelectedTemplate() const {
  const int row = lbTemplates_->currentRow();
  if (row < 0 || row >= static_cast<int>(templateNames_.size()) ||
      !lbTemplates_->item(row)->isSelected())
    return {};
  return templateNames_[static_cast<size_t>(row)];
}

void TSettingsDlg::AddTemplate() {
  TTemplates& templates = *links_.Templates;
  auto item = std::make_unique<TTemplate>();
  // The editor gets every existing name alongside the new, empty template.
  TEditComplaintDlg editor(*item, templates.Names(), *links_.Dialogs, this);
  editor.SetHelp(help_);
  if (editor.exec() != QDialog::Accepted) return;
  // The name is copied before item is moved into the store, since item is null afterwards.
  const std::string name = item->Name;
  try {
    templates.Add(std::move(item));
  } catch (const std::exception& error) {
    links_.Dialogs->ShowErrorOver(error.what(), this);
  }
  templates.Reload();
  FillTemplates(name);
}

// Edits the store's own template object in place; the names handed to the editor leave out the one
// being edited, compared without regard to case.
void TSettingsDlg::EditTemplate() {
  TTemplates& templates = *links_.Templates;
  const std::string selected = SelectedTemplate();
  TTemplate* item = selected.empty() ? nullptr : templates.Find(selected);
  if (!item) return;
  // Kept to follow a rename in defaults_ once Update succeeds.
  const std::string oldName = item->Name;
  std::vector<std::string> others;
  for (const std::string& name : templates.Names())
    if (!SameText(name, selected)) others.push_back(name);
  TEditComplaintDlg editor(*item, others, *links_.Dialogs, this);
  editor.SetHelp(help_);
  if (editor.exec() != QDialog::Accepted) return;
  const std::string newName = item->Name;
  try {
    // When Update throws, defaults_ keeps the old name; the store is reloaded and the list
    // refilled either way.
    templates.Update(*item);
    // A default template keeps being the default under its new name.
    for (std::string& name : defaults_)
      if (SameText(name, oldName)) name = newName;
  } catch (const std::exception& error) {
    links_.Dialogs->ShowErrorOver(error.what(), this);
  }
  templates.Reload();
  FillTemplates(newName);
}

// Asks before removing; a removed default keeps its name in defaults_, so its box shows blank
// after FillTemplates.
void TSettingsDlg::RemoveTemplate() {
  const std::string selected = SelectedTemplate();
  if (selected.empty()) return;
  if (links_.Dialogs->Confirm(kRemoveTemplateQuestion, this) != caYes) return;
  TTemplates& templates = *links_.Templates;
  templates.Remove(selected);
  templates.Reload();
  FillTemplates({});
}

void TSettingsDlg::ApplyRecipients(uint8_t action, const TSpeedPopUp* recipients,
                                   const char* question) {
  // Returns without asking when no filter list is linked; Fill has already disabled both Apply
  // buttons in that case.
  if (!links_.Filters || links_.Dialogs->Confirm(question, this) != caYes) return;
  try {
    // Hands the recipients' current value to the filter list for the given action; an error is
    // reported and the dialog stays open.
    links_.Filters->SetRecipientsForAction(action, recipients->Value());
  } catch (const std::exception& error) {
    links_.Dialogs->ShowErrorOver(error.what(), this);
  }
}

void TSettingsDlg::BrowseProgram() {
  // Starts the file dialog in the folder of the program named by the current command.
  const std::string program = ProgramOfCommand(Bytes(edEmailProgram_->text()), true);
  const QFileInfo current(QString::fromStdString(program));
  // An absolute path whose folder exists, such as /opt/mail/bin/client, opens in /opt/mail/bin; a
  // relative name or a missing folder starts in /usr/bin.
  const QString folder = current.isAbsolute() && current.dir().exists()
                             ? current.absolutePath()
                             : QStringLiteral("/usr/bin");
  const QString chosen = LocateProgram(this, folder);
  // The chosen path replaces the whole command, including any arguments the edit held; a cancelled
  // dialog leaves the edit unchanged.
  if (!chosen.isEmpty()) edEmailProgram_->setText(chosen);
}

// Warns only the first time the user turns skipping off in this dialog; turning it on, or off
// again, says nothing.
void TSettingsDlg::SkipClicked(bool checked) {
  if (checked || skipWarned_) return;
  skipWarned_ = true;
  links_.Dialogs->ShowWarning(kSkipOffWarning, this);
}

// Recomputes every enabled state from the current controls alone, so it can run after any change
// and any number of times.
void TSettingsDlg::ApplyRules() {
  // Browse works only with (Other) selected or with no row chosen at all.
  btnEmailProgram_->setEnabled(cbEmailProgram_->currentIndex() <= 0);
  lblPassword_->setEnabled(chkPassword_->isChecked());
  edPassword_->setEnabled(chkPassword_->isChecked());

  const bool popUp = chkShowPopup_->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{chkClosePopup_, edClosePopup_,
                                                          udClosePopup_, lblClosePopup_})
    control->setEnabled(popUp);

  const bool friendsOnly = chkFriendsOnly_->isChecked();
  // Friends-only disables the list but keeps its checks, which WriteBack still stores.
  clbActiveFilters_->setEnabled(!friendsOnly);
  // Row of the message text kind within kListedKinds; the bounce options need that filter on.
  const int textRow =
      static_cast<int>(std::find(std::begin(kListedKinds), std::end(kListedKinds), fkText) -
                       std::begin(kListedKinds));
  // A disabled bounce box keeps its check state, and WriteBack stores it as it is.
  chkDelBounces_->setEnabled(clbActiveFilters_->item(textRow)->checkState() == Qt::Checked);
  chkAutoSetToKill_->setEnabled(chkDelBounces_->isEnabled() && chkDelBounces_->isChecked());

  const bool save = chkSaveKilled_->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{chkAutoDelKilled_, edAutoDelKilled_,
                                                          udAutoDelKilled_, lblAutoDelKilled_})
    control->setEnabled(save);
  // Ask first needs both Save killed on, which enables the delete box, and the delete box checked.
  chkAskFirst_->setEnabled(chkAutoDelKilled_->isEnabled() && chkAutoDelKilled_->isChecked());

  const bool selected = !SelectedTemplate().empty();
  btnRemoveTmpl_->setEnabled(selected);
  btnEditTmpl_->setEnabled(selected);

  const bool proxy = chkProxy_->isChecked();
  for (QWidget* control :
       std::initializer_list<QWidget*>{lblProxyName_, edProxyName_, lblProxyPort_, edProxyPort_})
    control->setEnabled(proxy);
  edRecent_->setEnabled(chkRecent_->isChecked());
  udRecent_->setEnabled(chkRecent_->isChecked());
}

// An empty function disables the Help button; the handler is also handed to the template editors.
void TSettingsDlg::SetHelp(std::function<void(int topic)> help) {
  help_ = std::move(help);
  btnHelp_->setEnabled(static_cast<bool>(help_));
}

// Runs its setup once, on the first show: the autostart box appears only if both StartsWithDesktop
// and SetStartWithDesktop are set, and the state read then is kept so WriteBack changes autostart
// only when the box differs.
void TSettingsDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  const bool autostart = StartsWithDesktop && SetStartWithDesktop;
  chkAutostart_->setVisible(autostart);
  if (autostart) {
    startsWithDesktop_ = StartsWithDesktop();
    chkAutostart_->setChecked(startsWithDesktop_);
  }
}

// Collects the raw text of every entry OK must check, plus the boxes that decide whether a field
// counts; the popup flag uses Show popup, the control that enables the seconds edit.
TSettingsEntries TSettingsDlg::Entries() const {
  TSettingsEntries entries;
  entries.UsePassword = chkPassword_->isChecked();
  entries.Password = Bytes(edPassword_->text());
  entries.Proxy = chkProxy_->isChecked();
  entries.ProxyName = Bytes(edProxyName_->text());
  entries.ProxyPort = Bytes(edProxyPort_->text());
  entries.ClosePopupEnabled = chkShowPopup_->isChecked();
  entries.ClosePopup = Bytes(edClosePopup_->text());
  entries.MarkAsRead = Bytes(edMarkAsRead_->text());
  entries.AutoDelKilled = Bytes(edAutoDelKilled_->text());
  entries.LargeMsgSize = Bytes(edLargeMsgSize_->text());
  entries.Recent = chkRecent_->isChecked();
  entries.RecentCount = Bytes(edRecent_->text());
  return entries;
}

// Maps a refused field to its edit so accept can bring it forward; nullptr only for a value
// outside the enum.
QWidget* TSettingsDlg::FieldWidget(TSettingsField field) const {
  switch (field) {
    case TSettingsField::Password: return edPassword_;
    case TSettingsField::ProxyName: return edProxyName_;
    case TSettingsField::ClosePopup: return edClosePopup_;
    case TSettingsField::MarkAsRead: return edMarkAsRead_;
    case TSettingsField::AutoDelKilled: return edAutoDelKilled_;
    case TSettingsField::LargeMsgSize: return edLargeMsgSize_;
    case TSettingsField::Recent: return edRecent_;
    case TSettingsField::ProxyPort: return edProxyPort_;
  }
  return nullptr;
}

// On a refusal the dialog stays open: the tab holding the field comes to front, the field gets
// focus and the refusal text is shown. Only when every entry passes does WriteBack run before the
// dialog closes.
void TSettingsDlg::accept() {
  if (const std::optional<TSettingsRefusal> refusal = CheckSettingsEntries(Entries())) {
    QWidget* field = FieldWidget(refusal->Field);
    for (int index = 0; index < pcSettings_->count(); ++index)
      if (pcSettings_->widget(index)->isAncestorOf(field)) pcSettings_->setCurrentIndex(index);
    field->setFocus();
    links_.Dialogs->ShowInfo(refusal->Text, this);
    return;
  }
  WriteBack();
  QDialog::accept();
}

void TSettingsDlg::WriteBack() {
  TSettings& s = settings_;
  // A number that OK did not check (its field was off) leaves its setting as it was.
  const auto number = [](const QLineEdit* edit, TNumberLimits limits, int32_t& field) {
    // With limits 1..99, a text of 0 or abc leaves field unchanged, while 42 stores 42.
    if (const auto value = NumberFieldValue(Bytes(edit->text()), limits.low, limits.high))
      field = *value;
  };

  // Trim runs on the result, so even an untouched value loses any surrounding whitespace.
  s.EmailClient = Trim(Edited(edEmailProgram_, s.EmailClient));
  s.EnableSounds = chkEnableSounds_->isChecked();
  s.UsePassword = chkPassword_->isChecked();
  // Compares against the unscrambled stored password, the text Fill showed, and scrambles the
  // result again.
  s.Password = ScramblePassword(Edited(edPassword_, UnscramblePassword(s.Password)));

  s.ToolBarText = chkButtonText_->isChecked();
  // The row indexes kFontSizes directly; at() throws for a row past its end.
  s.FontSize = kFontSizes.at(static_cast<size_t>(cbFont_->currentIndex()));
  s.ShowHints = chkShowHints_->isChecked();
  s.ShowPopUp = chkShowPopup_->isChecked();
  s.HidePopup = chkClosePopup_->isChecked();
  number(edClosePopup_, kHidePopUpAfterLimits, s.HidePopUpAfter);
  // The inverse of Fill's mapping: Never stores 2, New e-mail 1, the first button 0.
  s.IconMode = rbIconNone_->isChecked() ? 2 : rbIconNewMail_->isChecked() ? 1 : 0;
  s.ResetCountOnClose = chkResetIcon_->isChecked();

  // Starts from kAlwaysActiveFilters so those bits stay set whatever the list shows; each checked
  // row adds its kind's bit, so kinds 1 and 3 checked add 0b1010.
  uint8_t active = kAlwaysActiveFilters;
  for (int row = 0; row < clbActiveFilters_->count(); ++row)
    if (clbActiveFilters_->item(row)->checkState() == Qt::Checked)
      active = static_cast<uint8_t>(active | 1u << kListedKinds[row]);
  s.ActiveFilters = active;
  s.AcceptFriendsOnly = chkFriendsOnly_->isChecked();
  // Row i stores action acAccept + i, as listed in MakeFilteringPage.
  s.StdAction = static_cast<uint8_t>(acAccept + cbStdReaction_->currentIndex());
  s.AutoCheckUpdates = chkAutoUpdates_->isChecked();

  s.Skip = chkSkipLargeMsgs_->isChecked();
  // Starts from the stored size in whole kilobytes, so even an unparsable entry rounds it down: a
  // stored 50000 comes back as 49152.
  int32_t kilobytes = s.SkipSize / 1024;
  number(edLargeMsgSize_, kSkipSizeKilobyteLimits, kilobytes);
  s.SkipSize = kilobytes * 1024;
  s.SaveKills = chkSaveKilled_->isChecked();
  s.AutoPurge = chkAutoDelKilled_->isChecked();
  // Lowering the purge age, say from 30 to 7 days, clears the linked last-purge date; raising or
  // keeping it does not.
  const int32_t days = s.AutoPurgeDays;
  number(edAutoDelKilled_, kAutoPurgeDaysLimits, s.AutoPurgeDays);
  if (s.AutoPurgeDays < days && links_.LastPurgeDate) *links_.LastPurgeDate = 0;
  s.AutoPurgePrompt = chkAskFirst_->isChecked();
  // Without a printer the stored font stays.
  if (cbPrinterFont_->isEnabled() && cbPrinterFont_->currentText() != DisplayString(s.PrinterFont))
    s.PrinterFont = Bytes(cbPrinterFont_->currentText());
  // The row indexes kPrinterFontSizes directly, the order kPrinterFontSizeNames shows.
  s.PrinterFontSize = kPrinterFontSizes.at(static_cast<size_t>(cbPrntFontSize_->currentIndex()));
  s.AutoRead = chkMarkAsRead_->isChecked();
  number(edMarkAsRead_, kAutoReadAfterLimits, s.AutoReadAfter);

  // The working copies replace the stored default names only here, on OK.
  s.UserComplaint = defaults_[dfUser];
  s.AdminComplaint = defaults_[dfAdmin];
  s.RemoveComplaint = defaults_[dfError];

  s.FTPProxy = chkProxy_->isChecked();
  s.FTPProxyName = Trim(Edited(edProxyName_, s.FTPProxyName));
  number(edProxyPort_, kFTPProxyPortLimits, s.FTPProxyPort);
  s.BounceKill = chkDelBounces_->isChecked();
  s.BounceSetKill = chkAutoSetToKill_->isChecked();
  s.RecentComplaints = chkRecent_->isChecked();
  // With Remember off, the count and the linked recent list's limit both stay as they were.
  if (s.RecentComplaints) {
    number(edRecent_, kNumRecentComplaintsLimits, s.NumRecentComplaints);
    if (links_.Recent) links_.Recent->MaxCount = s.NumRecentComplaints;
  }
  s.RemoveAddr = spuStdAdrError_->Value();
  s.ComplainAddr = spuStdAdrCompl_->Value();
  s.Logging = chkLogging_->isChecked();
  // Logging is pushed at once to the linked accounts and filters, each only where linked.
  if (links_.Accounts) links_.Accounts->SetLogging(s.Logging);
  if (links_.Filters) links_.Filters->SetLogging(s.Logging);

  // The box is hidden unless both autostart hooks are set, and autostart changes only when the box
  // differs from the state read at first show; a failure is reported but the dialog still closes.
  if (!chkAutostart_->isHidden() && chkAutostart_->isChecked() != startsWithDesktop_) {
    try {
      SetStartWithDesktop(chkAutostart_->isChecked());
    } catch (const std::exception& error) {
      links_.Dialogs->ShowErrorOver(error.what(), this);
    }
  }
}

}  // namespace tarnwell
