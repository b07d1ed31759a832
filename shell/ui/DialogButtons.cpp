/*
 * Builds a dialog's right-aligned row of OK, Cancel and an optional Help button: OK is the default
 * button and accepts, Cancel rejects. The buttons have no parent until the caller places the
 * returned layout in the dialog.
 */
#include "shell/ui/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace tarnwell {

QHBoxLayout* DialogButtons(QDialog& dialog, QPushButton* help, const char* okName) {
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QString::fromLatin1(okName));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("btnCancel"));
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  // Help is shown but disabled and never auto-default.
  if (help) {
    help->setObjectName(QStringLiteral("btnHelp"));
    help->setAutoDefault(false);
    help->setEnabled(false);
    buttons->addWidget(help);
  }
  return buttons;
}

}  // namespace tarnwell
