/*
 * Builds the modal dialog used to edit one filter: an empty column for condition groups, an action
 * group and a case check box, laid out beside OK, Cancel and Help buttons and a third side column.
 * Helpers create condition lists and pattern edits, and keep the case box in step with the chosen
 * conditions. On OK, WriteBack must succeed before the action and recipients are copied into the
 * filter. A refusal shows its text and moves focus to the control registered for its field with
 * SetFocusFor.
 */
#include "filtering/ui/FilterDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/UserInterface.h"
#include "filtering/Filters.h"
#include "filtering/ui/ActionGroup.h"
#include "mainwindow/ui/FmMain.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"

namespace tarnwell {

// If the shown text still equals the display form of the original, the original bytes are returned
// unchanged, so unedited text that the display conversion would alter survives. Otherwise the
// UTF-8 of the shown text is used, cut to kShortStringCapacity bytes.
std::string EditedText(const QString& shown, const std::string& original) {
  if (shown == DisplayString(original)) return original;
  const QByteArray bytes = shown.toUtf8();
  // If the byte just past the cut continues a character, the cut moves back to that character's
  // lead byte. For example, a two-byte character straddling the limit is dropped whole, so the
  // result ends on a complete character.
  auto length = std::min<qsizetype>(bytes.size(), kShortStringCapacity);
  // A byte 10xxxxxx continues a character.
  if (length < bytes.size())
    while (length > 0 && (static_cast<uint8_t>(bytes[length]) & 0xC0) == 0x80) --length;
  return std::string(bytes.constData(), static_cast<size_t>(length));
}

// Layouts created here without a parent are adopted once they are added to the dialog's layout.
// The action group starts from the filter's action and recipients, and the case box from
// CaseMatters.
TFilterDlg::TFilterDlg(TFilter& filter, const QString& caption, QWidget* parent)
    : QDialog(parent),
      filter_(filter),
      groups_(new QVBoxLayout),
      buttons_(new QVBoxLayout),
      side_(new QVBoxLayout),
      action_(new TActionGroup(QStringLiteral("then..."), this)),
      caseMatters_(new QCheckBox(QStringLiteral("&Case matters"), this)) {
  setWindowTitle(caption);
  setModal(true);
  action_->Load(filter.Action, filter.Recipients);
  caseMatters_->setObjectName(QStringLiteral("chkCaseMatters"));
  caseMatters_->setChecked(filter.CaseMatters != 0);

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  auto* help = new QPushButton(QStringLiteral("&Help"), this);
  help->setObjectName(QStringLiteral("btnHelp"));
  // Help stays disabled when no guide opener is available. The opener is tested before it is moved
  // into the click connection, because after the move it can no longer be tested.
  std::function<void()> guide = GuideOpener();
  help->setEnabled(static_cast<bool>(guide));
  connect(ok, &QPushButton::clicked, this, &TFilterDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &TFilterDlg::reject);
  connect(help, &QPushButton::clicked, this, std::move(guide));
  buttons_->setSpacing(6);
  buttons_->addWidget(ok);
  buttons_->addWidget(cancel);
  buttons_->addWidget(help);
  buttons_->addStretch();

  auto* form = new QVBoxLayout;
  form->setSpacing(8);
  groups_->setSpacing(8);
  form->addLayout(groups_);
  form->addWidget(action_);
  form->addWidget(caseMatters_);
  form->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(12);
  // SetFixedSize keeps the dialog at its layout's size hint, so the dialog follows its contents
  // rather than being resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  layout->addLayout(buttons_);
  layout->addLayout(side_);
}

TFilterDlg::~TFilterDlg() = default;

// When WriteBack refuses, the dialog stays open and the filter's action and recipients are left as
// they were.
void TFilterDlg::accept() {
  if (!WriteBack()) return;
  filter_.Action = action_->Action();
  filter_.Recipients = action_->Recipients();
  QDialog::accept();
}

// Offers the given conditions in order, and each item carries its code as data. A current
// condition that is not offered is appended, so it is still shown and selected rather than lost.
QComboBox* TFilterDlg::AddConditionList(const std::vector<uint8_t>& offered, uint8_t current,
                                        const char* name) {
  auto* list = new QComboBox(this);
  list->setObjectName(QString::fromLatin1(name));
  for (const uint8_t condition : offered)
    list->addItem(QString::fromStdString(ConditionName(condition)), condition);
  if (list->findData(current) < 0)
    list->addItem(QString::fromStdString(ConditionName(current)), current);
  list->setCurrentIndex(list->findData(current));
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return list;
}

uint8_t TFilterDlg::ConditionOf(const QComboBox* list) {
  return static_cast<uint8_t>(list->currentData().toUInt());
}

QLineEdit* TFilterDlg::AddPatternEdit(const std::string& text, const char* name) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(static_cast<int>(kShortStringCapacity));
  edit->setText(DisplayString(text));
  edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 28);
  return edit;
}

// When the conditions leave no choice, the box is disabled and set to what CaseMattersFor gives.
// When a choice exists, choosing an upper-case condition ticks the box; otherwise the user's tick
// is kept.
void TFilterDlg::FollowConditions(uint8_t condition1, uint8_t condition2, bool uppercaseChosen) {
  const bool choosable = CaseChoosable(condition1, condition2);
  caseMatters_->setEnabled(choosable);
  if (!choosable)
    caseMatters_->setChecked(CaseMattersFor(false, condition1, condition2));
  else if (uppercaseChosen)
    caseMatters_->setChecked(true);
}

bool TFilterDlg::CaseTicked() const { return caseMatters_->isChecked(); }

void TFilterDlg::SetFocusFor(TFilterField field, QWidget* control) {
  focus_.at(static_cast<size_t>(field)) = control;
}

// Returns false when there is no refusal. Otherwise it reports the refusal and returns true so the
// caller can stop. Focus moves only if a control was registered for the field.
bool TFilterDlg::Refused(const std::optional<TFilterRefusal>& refusal) {
  if (!refusal) return false;
  Dialogs().ShowInfo(refusal->Text, this);
  if (QWidget* control = focus_.at(static_cast<size_t>(refusal->Field))) control->setFocus();
  return true;
}

// Uses the installed message dialogs when they are Qt ones. Otherwise it creates its own on first
// use and keeps them for the dialog's lifetime.
TQtMessageDialogs& TFilterDlg::Dialogs() {
  if (auto* installed = dynamic_cast<TQtMessageDialogs*>(&MessageDialogs())) return *installed;
  if (!ownDialogs_) ownDialogs_ = std::make_unique<TQtMessageDialogs>();
  return *ownDialogs_;
}

}  // namespace tarnwell
