/*
 * Edits the outgoing-server authentication settings held in a TSMTPInfo. The constructor copies
 * the flag, user name, password and secure-password choice into two checkboxes and two fields.
 * Only accept writes them back, into the same structure the caller passed by reference, so
 * cancelling leaves that structure as it was.
 */
#include "accounts/ui/DlgAuthSMTP.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/ui/DialogButtons.h"
#include "message/QStrings.h"
#include "shell/ui/DisplayText.h"
#include "transport/SMTPInfo.h"

namespace tarnwell {

// The dialog keeps a reference to `info`, so the caller's structure must outlive it; the widgets
// are created without a parent and become children of the dialog when the layouts below take them.
TAuthSTMPDlg::TAuthSTMPDlg(TSMTPInfo& info, QWidget* parent)
    : QDialog(parent),
      info_(info),
      chkAuth_(new QCheckBox(QStringLiteral("The &server requires authentication"))),
      lblUser_(new QLabel(QStringLiteral("&User name:"))),
      edUser_(new QLineEdit),
      lblPassword_(new QLabel(QStringLiteral("&Password:"))),
      edPassword_(new QLineEdit),
      chkSPA_(new QCheckBox(QStringLiteral("Use S&ecure Password Authentication"))) {
  setWindowTitle(QStringLiteral("Advanced options"));
  setModal(true);
  chkAuth_->setObjectName(QStringLiteral("chkSMTPAuth"));
  edUser_->setObjectName(QStringLiteral("edSMTPAuthUser"));
  edPassword_->setObjectName(QStringLiteral("edSMTPAuthPass"));
  edPassword_->setEchoMode(QLineEdit::Password);
  chkSPA_->setObjectName(QStringLiteral("chkSMTPSPA"));
  lblUser_->setBuddy(edUser_);
  lblPassword_->setBuddy(edPassword_);

  chkAuth_->setChecked(info.SMTPAuth);
  edUser_->setText(DisplayString(info.SMTPAuthUser));
  edPassword_->setText(DisplayString(info.SMTPAuthPass));
  chkSPA_->setChecked(info.SMTPSPA);
  // Showing enables the login fields by the box; its clicks also take the secure-password box
  // along.
  for (QWidget* widget : {static_cast<QWidget*>(lblUser_), static_cast<QWidget*>(edUser_),
                          static_cast<QWidget*>(lblPassword_), static_cast<QWidget*>(edPassword_)})
    widget->setEnabled(info.SMTPAuth);
  // clicked fires only on a user click and not on setChecked, so the state set above does not run
  // AuthClicked; the initial enabling is done by the loop instead.
  connect(chkAuth_, &QCheckBox::clicked, this, &TAuthSTMPDlg::AuthClicked);

  auto* group = new QGroupBox(QStringLiteral("Authentication"));
  group->setObjectName(QStringLiteral("gbAuthentication"));
  auto* fields = new QFormLayout;
  // The left margin of 20 indents the login fields under the checkbox that governs them.
  fields->setContentsMargins(20, 0, 0, 0);
  fields->addRow(lblUser_, edUser_);
  fields->addRow(lblPassword_, edPassword_);
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(chkAuth_);
  groupLayout->addLayout(fields);
  groupLayout->addWidget(chkSPA_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(group);
  layout->addSpacing(4);
  layout->addLayout(DialogButtons(*this));
  edUser_->setMinimumWidth(220);
  // With SetFixedSize the dialog takes its size hint and cannot be resized, so the 220-pixel
  // minimum of the user field widens the whole dialog.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAuthSTMPDlg::AuthClicked(bool on) {
  for (QWidget* widget : {static_cast<QWidget*>(lblUser_), static_cast<QWidget*>(edUser_),
                          static_cast<QWidget*>(lblPassword_), static_cast<QWidget*>(edPassword_),
                          static_cast<QWidget*>(chkSPA_)})
    widget->setEnabled(on);
}

void TAuthSTMPDlg::accept() {
  info_.SMTPAuth = chkAuth_->isChecked();
  // The user name and the password are both stored trimmed of surrounding whitespace, converted
  // from the fields' text as UTF-8.
  info_.SMTPAuthUser = Trim(edUser_->text().toStdString());
  info_.SMTPAuthPass = Trim(edPassword_->text().toStdString());
  info_.SMTPSPA = chkSPA_->isChecked();
  // The base accept closes the dialog with Accepted only after every value has been written back.
  QDialog::accept();
}

}  // namespace tarnwell
