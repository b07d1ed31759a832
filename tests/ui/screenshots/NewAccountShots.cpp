// The New Account Wizard's pages on a computer with two dial-up peers, the test window while a
// test runs and after its outcomes, and the offer to trust a refused certificate.
#include <stdlib.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <string>
#include <vector>

#include "accounts/AccountList.h"
#include "accounts/ui/DlgNewAccount.h"
#include "accounts/ui/DlgTestAccount.h"
#include "accounts/ui/DlgTrustCertificate.h"
#include "platform/DialUp.h"
#include "platform/ServerError.h"
#include "shell/ProgramFolders.h"
#include "shell/ui/DlgMessage.h"
#include "tests/ui/screenshots/Shots.h"

namespace tarnwell {
namespace {

// The peers of pppd on a laptop that still has a modem and a mobile stick.
class TTwoPeers : public TNoDialUp {
 public:
  // Reports success without reading anything, so Entries() keeps returning the same two peers.
  int RefreshEntries() override { return 0; }
  [[nodiscard]] const std::vector<std::string>& Entries() const override { return peers_; }

 private:
  // Two names, so a list built from Entries() holds more than one choice.
  std::vector<std::string> peers_{"provider", "mobile-stick"};
};

// One string is the fingerprint both in the refusal text and in the server place, so the test
// window and the trust dialogs show the same value.
const char* const kFingerprint =
    "5E:0B:9C:41:D2:7A:66:18:F3:2C:90:AB:4D:E1:77:08:C5:3A:62:9F:1B:D4:E8:20:07:6C:B3:95:AF:48:"
    "11:DE";

// Finds the line edit by object name among the wizard's descendants and sets UTF-8 text in it; the
// name must belong to a QLineEdit under the wizard.
void Set(TNewAccountDlg& wizard, const char* name, const char* text) {
  wizard.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromUtf8(text));
}

// Clicks a button, check box or radio button found by object name, which runs the same handlers as
// a user's click; the name must exist under window.
void Press(QWidget& window, const char* name) {
  window.findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
}

// Walks the wizard page by page: each Press on btnNext comes after the fields of the current page
// are filled, so the order of the Set and Press calls follows the order of the pages.
void ShootWizard() {
  TAccountList accounts;
  TQtMessageDialogs dialogs;
  TNewAccountDlg wizard(accounts, dialogs);
  wizard.SetFirstStart(true);
  // The help handler is given but does nothing.
  wizard.SetHelp([](int) {});
  Set(wizard, "edDescription", "Home e-mail");
  shots::Shoot(wizard, "new-account-description");
  Press(wizard, "btnNext");
  Set(wizard, "edName", "Alex Example");
  Set(wizard, "edEmail", "alex.example@mail.example.com");
  shots::Shoot(wizard, "new-account-name");
  Press(wizard, "btnNext");
  Set(wizard, "edPop3Server", "pop.mail.example.com");
  Set(wizard, "edSmtpServer", "smtp.mail.example.com:2525");
  wizard.findChild<QComboBox*>(QStringLiteral("cbSmtpSecurity"))->setCurrentIndex(1);
  // A click toggles the check box, as the mouse would.
  Press(wizard, "chkSmtpAuth");
  shots::Shoot(wizard, "new-account-servers");
  // The normal size is kept and restored, so only the servers page is also shot at its minimum and
  // the later pages are shot at the normal size again.
  const QSize size = wizard.size();
  wizard.resize(wizard.minimumSize());
  shots::Shoot(wizard, "new-account-servers-small");
  wizard.resize(size);
  Press(wizard, "btnNext");
  Set(wizard, "edPassword", "correct horse");
  shots::Shoot(wizard, "new-account-user-name");
  Press(wizard, "btnNext");
  wizard.findChild<QRadioButton*>(QStringLiteral("rbDialUp"))->click();
  shots::Shoot(wizard, "new-account-dial-up");
  Press(wizard, "btnNext");
  wizard.findChild<QComboBox*>(QStringLiteral("cbConnection"))->setCurrentIndex(1);
  shots::Shoot(wizard, "new-account-connection");
  Press(wizard, "btnNext");
  shots::Shoot(wizard, "new-account-test");
  Press(wizard, "btnNext");
  shots::Shoot(wizard, "new-account-info");
  Press(wizard, "btnNext");
  shots::Shoot(wizard, "new-account-done");
}

// Shoots one window while a test runs, then a fresh window for each outcome so no earlier text
// remains in it, and last the dialogs that offer to trust a certificate; the owner widget is the
// parent of every test window.
void ShootTestWindow() {
  QWidget owner;
  owner.resize(560, 420);
  TTestAccountDlg during(&owner);
  during.Started();
  during.ShowProgress("Logging in to pop.mail.example.com...");
  shots::Shoot(during, "test-account-running");

  const struct {
    const char* text;
    const char* name;
    bool passed;
  } outcomes[] = {
      {"Tarnwell successfully connected to the account.", "test-account-passed", true},
      {"The POP3 server reported an error:\rThe user name or password is incorrect, or another "
       "program is reading e-mail.\r (-ERR [AUTH] Authentication failed.)",
       "test-account-wrong-password", false},
      {"Could not contact the POP3 server \"pop.mail.example.con\". \r\rYou should check that "
       "this is the correct name.",
       "test-account-unknown-server", false},
  };
  for (const auto& outcome : outcomes) {
    TTestAccountDlg after(&owner);
    after.ShowProgress(outcome.text);
    after.Finished(outcome.passed);
    shots::Shoot(after, outcome.name);
  }
  // Built once: the test window puts the POP3 error line before it, while the trust dialog shows
  // it as it is.
  const std::string refusal = std::string(
                                  "The certificate of pop.mail.example.com was refused: "
                                  "self-signed certificate. Its SHA-256 fingerprint is ") +
                              kFingerprint + ".";
  TTestAccountDlg refused(&owner);
  refused.ShowProgress("The POP3 server reported an error:\r" + refusal);
  refused.Finished(false);
  shots::Shoot(refused, "test-account-refused-certificate");

  // Aggregate order fills the role, host and port first, then the kind of TLS fault and the
  // fingerprint.
  TServerPlace place{"POP3", "pop.mail.example.com", 995, TTlsFault::Certificate, kFingerprint};
  TTrustCertificateDlg trust(place, refusal);
  shots::Shoot(trust, "trust-certificate");
  // The same place is reused for the SMTP dialog: only the role, host and port change, while the
  // fault kind and fingerprint stay.
  place.Role = "SMTP";
  place.Host = "smtp.mail.example.com";
  place.Port = 587;
  TTrustCertificateDlg pinned(place,
                              std::string("The certificate of smtp.mail.example.com is not the "
                                          "pinned one. Its SHA-256 fingerprint is ") +
                                  kFingerprint + ".");
  shots::Shoot(pinned, "trust-certificate-not-pinned");
}

// The program folder lives for the whole function; the two peers are installed for both runs and
// removed before peers goes out of scope, so TDialUp keeps no pointer to a destroyed object.
void ShootNewAccount() {
  const shots::TShotFolder program;
  TTwoPeers peers;
  TDialUp::Install(&peers);
  ShootWizard();
  ShootTestWindow();
  TDialUp::Install(nullptr);
}

// A static instance registers this set under its name at program start; the run takes the sets in
// name order.
const shots::TShotSet kSet("accounts-4-new-account", &ShootNewAccount);

}  // namespace
}  // namespace tarnwell
