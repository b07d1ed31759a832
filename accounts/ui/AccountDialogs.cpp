/*
 * Builds the account dialog with message dialogs that live only for this call, hands on the help
 * callback only when one is given, and reports whether the dialog closed with OK.
 */
#include "accounts/ui/AccountDialogs.h"

#include "accounts/ui/DlgAccount.h"
#include "shell/ui/DlgMessage.h"

namespace tarnwell {

bool EditAccount(TAccount& account, QWidget* parent,
                 const std::function<void(int topic)>& help) {
  TQtMessageDialogs dialogs;
  TAccountDlg dialog(account, dialogs, parent);
  if (help) dialog.SetHelp(help);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace tarnwell
