// The New Filter Wizard's pages on a message of the demo's mailbox.
#include <stdlib.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "filtering/FilterList.h"
#include "filtering/ui/FilterWizard.h"
#include "message/Emails.h"
#include "message/MessageText.h"
#include "shell/ProgramFolders.h"
#include "tests/ui/screenshots/Shots.h"

namespace tarnwell {
namespace {

// The demo's spam from a shop in Tokelau, as the check kept it.
const char* const kWatchStore =
    "Return-Path: <sales@cheap-watches.tk>\n"
    "Received: from mail.cheap-watches.tk (mail.cheap-watches.tk [198.51.100.7])\n"
    "\tby mx.example.com with SMTP; Mon, 10 Mar 2025 09:11:00 +0000\n"
    "Received: from [10.0.0.12] (helo=shop.cheap-watches.tk)\n"
    "\tby mail.cheap-watches.tk with esmtp; Mon, 10 Mar 2025 09:10:58 +0000\n"
    "From: Watch Store <sales@cheap-watches.tk>\n"
    "Reply-To: Orders <orders@replica-orders.example.net>\n"
    "To: Alex Example <alex@example.com>\n"
    "Subject: Luxury watches at 90% off - this week only\n"
    "Date: Mon, 10 Mar 2025 09:11:00 +0000\n"
    "Message-Id: <demo.11@example.net>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "X-Mailer: MassMailer Pro 5.0\n"
    "\n"
    "Dear customer,\n"
    "\n"
    "Best replicas of the great Swiss brands, shipped worldwide in a gift box.\n"
    "Order three and the fourth is free. This offer ends on Sunday.\n"
    "\n"
    "Watch Store\n";

// A message with a single Received line, from a host in example.com, and a one-line body that is
// cleared after parsing.
const char* const kMeeting =
    "Received: from mail.example.com (mail.example.com [192.0.2.25])\n"
    "\tby mx.example.com; Mon, 10 Mar 2025 08:02:00 +0000\n"
    "From: Bob Stone <bob@example.com>\n"
    "To: Alex Example <alex@example.com>\n"
    "Subject: Minutes of Tuesday's meeting\n"
    "X-Mailer: Evolution 3.46\n"
    "\n"
    "Hello all,\n";

// Clicks the wizard's button that has the given object name.
void Press(TFilterWizardDlg& wizard, const char* name) {
  wizard.findChild<QPushButton*>(QString::fromLatin1(name))->click();
}

// Checks the radio button for one kind of filter, then presses Next to reach that kind's page.
void Choose(TFilterWizardDlg& wizard, const char* choice) {
  wizard.findChild<QRadioButton*>(QString::fromLatin1(choice))->setChecked(true);
  Press(wizard, "btnNext");
}

// Walks one wizard through each kind of filter, going back to the kind page between kinds. It then
// opens two more wizards: one on a message with no body and one with no message at all.
void ShootFilterWizard() {
  shots::TShotFolder program;
  const std::string& home = program.Home();
  TFilterList filters(home + "Filters.dat");
  filters.Load(true);
  TEmail message;
  ParseMessageText(kWatchStore, message);
  // Never opens an editor and always answers false, so no dialog holds up the run.
  const TEditFilter noDialog = [](TFilter&, bool) { return false; };

  TFilterWizardDlg wizard(&message, filters, noDialog);
  wizard.SetHelp([] {});
  shots::Shoot(wizard, "filter-wizard-type");
  Choose(wizard, "rbSender");
  shots::Shoot(wizard, "filter-wizard-sender");
  // The sender page is shot a second time, with the domain box checked.
  wizard.findChild<QCheckBox*>(QStringLiteral("chkDomain"))->setChecked(true);
  shots::Shoot(wizard, "filter-wizard-sender-domain");
  Press(wizard, "btnNext");
  shots::Shoot(wizard, "filter-wizard-finished");
  // Two Backs lead from the finished page through the sender page to the kind page, where the next
  // kind is chosen.
  Press(wizard, "btnBack");
  Press(wizard, "btnBack");
  Choose(wizard, "rbSubject");
  shots::Shoot(wizard, "filter-wizard-subject");
  // From each kind's page, one Back returns to the kind page.
  Press(wizard, "btnBack");
  Choose(wizard, "rbText");
  shots::Shoot(wizard, "filter-wizard-text");
  Press(wizard, "btnBack");
  Choose(wizard, "rbCountry");
  auto* countries = wizard.findChild<QListWidget*>(QStringLiteral("clbCountries"));
  // The first country in the list is checked before the shot.
  countries->item(0)->setCheckState(Qt::Checked);
  shots::Shoot(wizard, "filter-wizard-country");
  Press(wizard, "btnBack");
  Choose(wizard, "rbHeader");
  // The second header row is selected; the address box is then checked for a second picture.
  wizard.findChild<QListWidget*>(QStringLiteral("sgHeaders"))->setCurrentRow(1);
  shots::Shoot(wizard, "filter-wizard-header");
  wizard.findChild<QCheckBox*>(QStringLiteral("chkAddress"))->setChecked(true);
  shots::Shoot(wizard, "filter-wizard-header-address");
  // The smallest the wizard can be, on its fullest page.
  wizard.resize(wizard.minimumSize());
  shots::Shoot(wizard, "filter-wizard-header-small");

  // A Live Mail message whose text was not fetched, from hosts of no country.
  TEmail meeting;
  ParseMessageText(kMeeting, meeting);
  // Clears the parsed body, leaving only the headers.
  meeting.ClearBody();
  TFilterWizardDlg headersOnly(&meeting, filters, noDialog);
  shots::Shoot(headersOnly, "filter-wizard-type-headers-only");

  // Without a message: only the kind is asked for.
  TFilterWizardDlg bare(nullptr, filters, noDialog);
  shots::Shoot(bare, "filter-wizard-no-message");
}

// Holds ShootFilterWizard under the name "filters-6-wizard".
const shots::TShotSet kSet("filters-6-wizard", &ShootFilterWizard);

}  // namespace
}  // namespace tarnwell
