/*
 * Builds the template editor and fills it from the template unless the template is new. On OK,
 * CheckTemplateEntries validates the description and subject before Store writes the fields back.
 * Text passes between the template's byte strings and QString through UTF-8 (Bytes) and
 * DisplayString. Edited and the Lines comparison keep the original bytes wherever the shown text
 * is unchanged, so opening and OK-ing a template in another charset does not rewrite it. Cancel
 * never touches item_.
 */
#include "complaints/ui/DlgEditComplaints.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <optional>

#include "complaints/TemplateFields.h"
#include "complaints/Templates.h"
#include "message/QStrings.h"
#include "shell/ui/DialogButtons.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"

namespace tarnwell {

namespace {

// Takes the UTF-8 bytes with their explicit size, so an embedded nul character is kept.
std::string Bytes(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// What an edit holds, trimmed, as the template's bytes: the `original` while the edit shows it
// unchanged, so that text of another charset keeps its bytes.
std::string Edited(const QLineEdit* edit, const std::string& original) {
  const std::string text = Trim(Bytes(edit->text()));
  // Example: original bytes in another charset that display as "Spam" are kept while the edit
  // still shows "Spam". If the user types "Spam! " instead, the trimmed UTF-8 bytes "Spam!" are
  // stored.
  return QString::fromStdString(text) == DisplayString(original) ? original : text;
}

// Lines are joined with "\n" and no trailing newline, so {"a","b"} gives "a\nb" and no lines give
// an empty text. Store compares against this same join to detect an edit.
QString JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return DisplayString(text);
}

QLineEdit* NewEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // kTemplateFieldLength caps how much can be typed into each one-line field.
  edit->setMaxLength(kTemplateFieldLength);
  return edit;
}

QCheckBox* NewBox(const char* name, const char* caption, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

}  // namespace

TEditComplaintDlg::TEditComplaintDlg(TTemplate& item, std::vector<std::string> otherNames,
                                     TQtMessageDialogs& dialogs, QWidget* parent)
    : QDialog(parent), item_(item), otherNames_(std::move(otherNames)), dialogs_(dialogs) {
  setObjectName(QStringLiteral("EditComplaintDlg"));
  setWindowTitle(QStringLiteral("Complaint Message"));
  setModal(true);

  auto* information = new QGroupBox(QStringLiteral("Information"), this);
  information->setObjectName(QStringLiteral("gbInformation"));
  edDescription_ = NewEdit("edDescription", information);
  edSubject_ = NewEdit("edSubject", information);
  edCc_ = NewEdit("edCc", information);
  auto* form = new QFormLayout(information);
  form->addRow(QStringLiteral("&Description:"), edDescription_);
  form->addRow(QStringLiteral("&Subject:"), edSubject_);
  form->addRow(QStringLiteral("&Carbon copy to:"), edCc_);

  auto* text = new QGroupBox(QStringLiteral("Text"), this);
  text->setObjectName(QStringLiteral("gbText"));
  memText_ = new QPlainTextEdit(text);
  memText_->setObjectName(QStringLiteral("memText"));
  memText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The lines are the message's lines: shown as they will be sent.
  memText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memText_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memText_->setTabChangesFocus(true);
  const QFontMetrics metrics(memText_->font());
  // Lines of mail are at most 78 characters long.
  memText_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('x')) * 80 +
                               memText_->verticalScrollBar()->sizeHint().width(),
                           metrics.lineSpacing() * 12);
  (new QVBoxLayout(text))->addWidget(memText_);

  auto* options = new QGroupBox(QStringLiteral("Options"), this);
  options->setObjectName(QStringLiteral("gbOptions"));
  chkInclSubject_ = NewBox("chkInclSubject", "&Append original subject", options);
  chkInclHeaders_ = NewBox("chkInclHeaders", "Include original &headers", options);
  chkInclBody_ = NewBox("chkInclBody", "Include original &message", options);
  auto* boxes = new QVBoxLayout(options);
  for (QCheckBox* box : {chkInclSubject_, chkInclHeaders_, chkInclBody_}) boxes->addWidget(box);

  btnHelp_ = new QPushButton(QStringLiteral("&Help"), this);
  connect(btnHelp_, &QPushButton::clicked, this, [this] {
    // help_ may be empty until SetHelp gives it a callable, so it is checked before the call.
    if (help_) help_(kHelpTopic);
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(information);
  layout->addWidget(text, 1);
  layout->addWidget(options);
  layout->addLayout(DialogButtons(*this, btnHelp_, "btnOk"));

  // A new template starts empty, its boxes unticked.
  if (!item_.Name.empty()) {
    edDescription_->setText(DisplayString(item_.Name));
    edSubject_->setText(DisplayString(item_.Subject));
    edCc_->setText(DisplayString(item_.Cc));
    memText_->setPlainText(JoinedLines(item_.Lines));
    chkInclSubject_->setChecked(item_.InclSubject);
    chkInclHeaders_->setChecked(item_.InclHeaders);
    chkInclBody_->setChecked(item_.InclText);
  }
  edDescription_->setFocus();
}

void TEditComplaintDlg::SetHelp(std::function<void(int topic)> help) {
  help_ = std::move(help);
  btnHelp_->setEnabled(static_cast<bool>(help_));
}

void TEditComplaintDlg::accept() {
  // A refusal leaves the dialog open with the warning and moves focus to the field it names.
  const std::optional<TTemplateRefusal> refusal =
      CheckTemplateEntries(Bytes(edDescription_->text()), Bytes(edSubject_->text()), otherNames_);
  if (refusal) {
    // Any refusal that is not about the description is shown on the subject field.
    QLineEdit* field = refusal->Field == TTemplateField::Description ? edDescription_ : edSubject_;
    dialogs_.ShowWarning(refusal->Text, this);
    field->setFocus();
    return;
  }
  // Store runs only after validation passes, so a refusal, like Cancel, leaves item_ untouched.
  Store();
  QDialog::accept();
}

void TEditComplaintDlg::Store() {
  item_.Name = Edited(edDescription_, item_.Name);
  item_.Subject = Edited(edSubject_, item_.Subject);
  item_.Cc = Edited(edCc_, item_.Cc);
  const QString text = memText_->toPlainText();
  // The lines are rebuilt only when the text differs from how the current lines display, so
  // unchanged text keeps its original bytes.
  if (text != JoinedLines(item_.Lines)) {
    item_.Lines.clear();
    // An empty box gives no lines rather than one empty line. Splitting keeps empty lines:
    // "a\n\nb" gives three lines, and a trailing newline adds an empty last line.
    if (!text.isEmpty())
      for (const QString& line : text.split(QLatin1Char('\n'))) item_.Lines.push_back(Bytes(line));
  }
  // The option flags are always written, whether or not they changed.
  item_.InclSubject = chkInclSubject_->isChecked();
  item_.InclHeaders = chkInclHeaders_->isChecked();
  item_.InclText = chkInclBody_->isChecked();
}

}  // namespace tarnwell
