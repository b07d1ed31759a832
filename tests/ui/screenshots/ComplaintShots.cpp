// The complaint dialog on each of its pages, also at its narrowest, about a spam message with
// relays, several sender headers and links, after a few complaints sent before; and the sending
// window half-way through a queue and after an error.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountList.h"
#include "complaints/Complaint.h"
#include "complaints/RecentComplaints.h"
#include "complaints/Templates.h"
#include "complaints/ui/DlgComplain.h"
#include "complaints/ui/DlgSendComplaints.h"
#include "message/Emails.h"
#include "message/MessageText.h"
#include "message/SvcString.h"
#include "shell/Settings.h"
#include "shell/ui/DlgMessage.h"
#include "tests/ui/screenshots/Shots.h"
#include "transport/POP3Account.h"

namespace tarnwell {
namespace {

// Parsed once by ShootComplaints. The same parsed message feeds the complaint dialog and also the
// queued complaints, whose IDs are set to its ID.
const char* const kSpam =
    "Received: from mx.riverside.example.net by pop.riverside.example.net\r\n"
    "Received: from relay7.bulkmail-pro.net (relay7.bulkmail-pro.net [198.51.100.23]) by "
    "mx.riverside.example.net; Mon, 10 Mar 2025 06:12:00 +0000\r\n"
    "Return-Path: <bounces@bulkmail-pro.net>\r\n"
    "From: Dr. Slim <doctor@pharmacy-direct.biz>\r\n"
    "Reply-To: orders@slimpills-shop.info\r\n"
    "To: Alex Morgan <alex.morgan@riverside.example.net>\r\n"
    "Subject: Miracle pill melts fat overnight\r\n"
    "Date: Mon, 10 Mar 2025 06:12:00 +0000\r\n"
    "\r\n"
    "No diet, no exercise. Order today at http://www.slimpills-shop.info/order\r\n"
    "or write to sales@slimpills-shop.info.\r\n";

// Records three complaints. Each has one sender with "From" as its source, the standard templates,
// the domain DomainPart returns for that sender, and "abuse@" joined to that domain as the
// administrator. They are saved before ShootComplainDialog makes its own TRecentComplaints.
void RememberEarlierComplaints() {
  TRecentComplaints recent;
  const struct {
    const char* sender;
    const char* subject;
  } earlier[] = {
      {"offers@bulkmail-pro.net", "Exclusive invitation"},
      {"winner@euro-lotto-claims.com", "You have won 1,000,000 EUR"},
      {"doctor@pharmacy-direct.biz", "Cheap meds, no prescription"},
  };
  for (const auto& e : earlier) {
    TComplaint complaint;
    complaint.Subject = e.subject;
    complaint.UserAddresses = {e.sender};
    complaint.UserSources = {"From"};
    complaint.UserTemplates = {"Standard user complaint"};
    complaint.Domains = {DomainPart(e.sender)};
    complaint.AdminAddresses = {"abuse@" + DomainPart(e.sender)};
    complaint.AdminTemplates = {"Standard administrator complaint"};
    recent.Add(complaint);
  }
  recent.Save();
}

void ShootComplainDialog(TEmail& spam) {
  TQtMessageDialogs dialogs;
  TRecentComplaints recent;
  TComplaint complaint;
  complaint.SetMessage(spam);
  TComplainDlg dialog(complaint, recent, dialogs);
  // The lookup hands back the name it was given, so no lookup happens during the shots; Help is
  // given an empty action.
  dialog.LookUpDomain = [](const std::string& name, QWidget*) { return name; };
  dialog.Help = [] {};
  auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("pcComplain"));
  auto* domains = dialog.findChild<QListWidget*>(QStringLiteral("lbDomains"));
  auto* admins = dialog.findChild<QListWidget*>(QStringLiteral("clbAdmin"));
  // Clicks the dialog's button that has the given object name.
  const auto press = [&dialog](const char* name) {
    dialog.findChild<QPushButton*>(QString::fromLatin1(name))->click();
  };

  // The administrators of the sender's host, abuse and postmaster, added.
  pages->setCurrentIndex(TComplainDlg::pgDomains);
  // The first domain is selected and its first two administrator entries are checked before Add is
  // pressed.
  domains->setCurrentRow(0);
  admins->item(0)->setCheckState(Qt::Checked);
  admins->item(1)->setCheckState(Qt::Checked);
  press("btnAdd");
  shots::Shoot(dialog, "complain-domains");

  pages->setCurrentIndex(TComplainDlg::pgUsers);
  auto* users = dialog.findChild<QTreeWidget*>(QStringLiteral("lvUsers"));
  // The second entry of the users tree is the one that gets added.
  users->setCurrentItem(users->topLevelItem(1));
  press("btnAdd");
  shots::Shoot(dialog, "complain-users");

  pages->setCurrentIndex(TComplainDlg::pgOther);
  dialog.findChild<QLineEdit*>(QStringLiteral("edOther"))
      ->setText(QStringLiteral("spam@reports.example.org"));
  shots::Shoot(dialog, "complain-other");

  pages->setCurrentIndex(TComplainDlg::pgRecent);
  shots::Shoot(dialog, "complain-recent");

  pages->setCurrentIndex(TComplainDlg::pgDomains);
  // Shrinks the dialog to its minimum size, on the Domains page, for the narrow picture.
  dialog.resize(dialog.minimumSize());
  shots::Shoot(dialog, "complain-domains-narrow");
  // Closes the dialog without sending anything.
  dialog.reject();

  // The wait window of an abuse-contact lookup, which can be stopped.
  TWaitDlg wait(QStringLiteral("Please wait..."), [] {});
  shots::Shoot(wait, "complain-lookup-wait");
}

// A message with only its recipient set; the caller gives it the spam's ID.
std::unique_ptr<TEmail> Queued(const std::string& to) {
  auto message = std::make_unique<TEmail>();
  message->To = {to};
  return message;
}

// Sets up one account whose outbox holds four complaints, all carrying the spam's ID. It shoots
// the sending window twice, each in its own scope, so one window is gone before the next one is
// made.
void ShootSending(TEmail& spam) {
  TAccountList accounts;
  auto account = std::make_unique<TPOP3Account>();
  account->Description = "Home mail";
  account->Email = "alex.morgan@riverside.example.net";
  TPOP3Account& home = *account;
  accounts.Add(std::move(account));
  const char* const recipients[] = {"abuse@bulkmail-pro.net", "postmaster@bulkmail-pro.net",
                                    "orders@slimpills-shop.info", "spam@reports.example.org"};
  // Outbox.Add returns the added message, and its ID is set in place.
  for (const char* to : recipients) home.Outbox.Add(Queued(to))->ID = spam.ID;

  {
    TSendComplaintsDlg window(accounts, home);
    window.show();
    window.LoggingIn();
    // Sending is called for the first three messages and Sent for the first two. The picture
    // therefore shows two messages sent, the third under way and the fourth waiting.
    for (int i = 0; i < 3; ++i) {
      window.Sending(*home.Outbox[i]);
      if (i < 2) window.Sent();
    }
    shots::Shoot(window, "sending-complaints");
  }
  // Error messages to the senders of two messages, the second refused.
  home.ClearOutbox();
  for (const char* to : {"orders@slimpills-shop.info", "offers@bulkmail-pro.net"})
    home.Outbox.Add(Queued(to))->ID = spam.ID;
  {
    TSendComplaintsDlg window(accounts, home);
    // Error-message mode is set before the window is shown.
    window.ForErrorMessages();
    window.show();
    window.LoggingIn();
    window.Sending(*home.Outbox[0]);
    window.Sent();
    window.Sending(*home.Outbox[1]);
    // The errors are set before SendError is called, so the window has the refusal text to show;
    // the details are then opened and shot.
    accounts.Errors = {
        "Error: Mail transaction failed. 554 5.7.1 <offers@bulkmail-pro.net>: "
        "Recipient address rejected: Access denied",
        ""};
    window.SendError();
    shots::Shoot(window, "sending-error");
    window.ErrorsClick();
    shots::Shoot(window, "sending-error-details");
  }
  // `home` is owned by the list, so its outbox is cleared before the accounts are removed.
  home.ClearOutbox();
  while (accounts.Count() > 0) accounts.Remove(0);
}

// Loads the templates and installs them for the dialogs, puts three earlier addresses into the
// settings' history and records the earlier complaints, then shoots. Because `templates` is local,
// its installation is undone before it goes out of scope.
void ShootComplaints() {
  shots::TShotFolder folder;
  TTemplates templates;
  templates.Reload();
  InstallTemplates(&templates);
  std::vector<std::string> history = {"spamcop@reports.example.org", "abuse@isp.example.net",
                                      "complaints@registrar.example.com"};
  folder.Settings().History(history, true);
  RememberEarlierComplaints();

  TEmail spam;
  ParseMessageText(kSpam, spam);
  ShootComplainDialog(spam);
  ShootSending(spam);
  InstallTemplates(nullptr);
}

// Holds ShootComplaints under the name "complaints".
const shots::TShotSet kSet("complaints", &ShootComplaints);

}  // namespace
}  // namespace tarnwell
