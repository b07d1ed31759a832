// The Accounts page with the accounts a household keeps, alone and in the main window, and the
// check-progress dialog during a check of demo POP3 servers and after one that failed.

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "accounts/AccountKinds.h"
#include "accounts/AccountList.h"
#include "accounts/ui/AccountListModel.h"
#include "accounts/ui/DlgCheckMail.h"
#include "accounts/ui/PgAccounts.h"
#include "demo/DemoPop3Server.h"
#include "filtering/FilterList.h"
#include "mainwindow/ui/FmMain.h"
#include "message/SvcString.h"
#include "platform/ui/QtEventLoop.h"
#include "shell/ProgramFolders.h"
#include "shell/Synchronization.h"
#include "shell/ui/DlgMessage.h"
#include "tests/ui/screenshots/Shots.h"
#include "transport/POP3Account.h"

namespace tarnwell {
namespace {

// The password both demo servers in ShootCheckProgress accept for user "alex". AddAccount gives it
// to every account unless the caller passes another, as Work does so that its login fails.
const char* const kPassword = "demo-password";

// Builds a POP3 account with a fixed sender name and user "alex", stores the password through
// ScramblePassword and hands ownership to the list. It returns the list's last item cast to
// TPOP3Account, so callers can adjust the account after adding it; this relies on Add placing the
// new account last.
TPOP3Account& AddAccount(TAccountList& accounts, const std::string& description,
                         const std::string& email, const std::string& server, int port,
                         const std::string& password = kPassword) {
  auto account = std::make_unique<TPOP3Account>();
  account->Description = description;
  account->Name = "Alex Example";
  account->Email = email;
  account->DialUp = false;
  account->POP3Server = server;
  account->POP3Port = port;
  account->POP3UserName = "alex";
  account->Password = ScramblePassword(password);
  accounts.Add(std::move(account));
  return static_cast<TPOP3Account&>(*accounts.Items(accounts.Count() - 1));
}

// Expects `accounts` to hold Home already, so the page lists five accounts in this order: Home,
// Work, Family, the old university address and Shop orders.
void ShootPage(TAccountList& accounts, TFilterList& filters) {
  TPOP3Account& work = AddAccount(accounts, "Work", "alex.example@office.example.com",
                                  "pop.office.example.com", 995);
  // Work becomes the one dial-up account, with a named connection, among accounts that connect
  // directly.
  work.DialUp = true;
  work.Connection = "Office ISDN";
  AddAccount(accounts, "Family", "the.examples@family.example.org", "mail.family.example.org", 110);
  // Set through the returned reference, this makes the university address the only inactive
  // account.
  AddAccount(accounts, "Old university address (forwarded to Home)",
             "a.example@students.uni.example.edu", "pop3.uni.example.edu", 110)
      .Active = false;
  AddAccount(accounts, "Shop orders", "orders@riverside-crafts.example.com",
             "pop.riverside-crafts.example.com", 995);

  TAccountsPg page(accounts);
  // Both hooks answer at once, with no wizard and no change made, so the page never opens a dialog
  // that would hold up the run.
  page.SetNewAccountWizard([] { return nullptr; });
  page.SetEditAccount([](TAccount&) { return false; });
  page.resize(640, 400);
  page.show();
  page.SetShowing(true);
  // Index 1 is Work, the second account added after Home.
  page.SelectIndex(1);
  shots::Shoot(page, "accounts-page");
  // The same page, already filled and selected, shot again at a smaller size.
  page.resize(430, 280);
  shots::Shoot(page, "accounts-page-small");

  // A list with no accounts, for the page's empty state.
  TAccountList none;
  TAccountsPg empty(none);
  empty.SetNewAccountWizard([] { return nullptr; });
  empty.resize(640, 400);
  shots::Shoot(empty, "accounts-page-empty");

  // In the main window, as the Accounts button shows it.
  TSynchronization gate;
  TQtMessageDialogs dialogs;
  TMainWindowLinks links;
  links.Accounts = &accounts;
  links.Filters = &filters;
  links.Gate = &gate;
  links.Dialogs = &dialogs;
  links.ToggleSuspend = [&accounts] { accounts.Suspended = !accounts.Suspended; };
  TFmMain window(links, nullptr,
                 [&accounts](int index, QWidget* parent) -> std::unique_ptr<TWindowPage> {
                   // The factory makes only the Accounts page; every other index gets nullptr.
                   if (index != piAccounts) return nullptr;
                   auto made = std::make_unique<TAccountsPg>(accounts, parent);
                   made->SetNewAccountWizard([] { return nullptr; });
                   made->SetEditAccount([](TAccount&) { return false; });
                   return made;
                 });
  window.resize(900, 560);
  window.show();
  window.SelectPage(piAccounts);
  shots::Shoot(window, "main-window-accounts");
  // Whatever the window did through ToggleSuspend, the list leaves this function unsuspended.
  accounts.Suspended = false;
}

// Home and Shop check against demo servers; Work's password is wrong.
void ShootCheckProgress(TFilterList& filters) {
  // The loop stays installed until after the inner block ends, so the servers, the list and the
  // dialog are all destroyed while it is still in place.
  TQtEventLoop loop;
  TEventLoop::Install(&loop);
  {
    TDemoPop3Server home("alex", kPassword);
    TDemoPop3Server shop("alex", kPassword);
    const char* const subjects[] = {"Lunch on Saturday?",
                                    "Your order #4711 has shipped",
                                    "Minutes of Tuesday's meeting",
                                    "Garden club: spring walk",
                                    "Re: the photos",
                                    "Invoice 2025-031"};
    // Each of the six subjects becomes one message with the same fixed headers and body, added to
    // both servers, so each server holds six messages.
    for (const char* subject : subjects) {
      const std::string text = std::string("From: Ann Baker <ann@friends.example.org>\n") +
                               "To: Alex Example <alex@example.com>\nSubject: " + subject +
                               "\nDate: Mon, 10 Mar 2025 09:15:00 +0000\n\nHello.\n";
      home.AddMessage(text);
      shop.AddMessage(text);
    }
    TAccountList accounts;
    accounts.Init(&filters);
    AddAccount(accounts, "Home", "alex@example.com", "127.0.0.1", home.Port());
    // Work logs in to the Home server with a password that server does not accept, so the check
    // ends with an error for Work.
    AddAccount(accounts, "Work", "alex.example@office.example.com", "127.0.0.1", home.Port(),
               "an old password");
    AddAccount(accounts, "Shop orders", "orders@riverside-crafts.example.com", "127.0.0.1",
               shop.Port());

    TCheckMailDlg dialog;
    dialog.Create(accounts);
    // The list's start and finish hooks drive the dialog: it is prepared and shown when the check
    // starts, and told when the check ends.
    accounts.OnCheckStart = [&](TAccountList& list) {
      dialog.PrepareForCheck(list);
      dialog.Show();
    };
    accounts.OnCheckFinished = [&](TAccountList& list) { dialog.FinishCheck(list); };
    // Halfway through filtering the last account's messages.
    bool shot = false;
    // `inner` captures the handler the list had before this assignment, so the list's own progress
    // handling still runs first. The shot is taken once, for Shop orders only, when the bar is at
    // 3 or more and the label reads "Filtering messages...", after processEvents lets the dialog
    // repaint.
    accounts.OnProgress = [&, inner = accounts.OnProgress](TAccount& account) {
      inner(account);
      const auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("pbProgress"));
      if (shot || account.Description != "Shop orders" || bar->value() < 3 ||
          dialog.findChild<QLabel*>(QStringLiteral("lblProgress"))->text() !=
              QStringLiteral("Filtering messages..."))
        return;
      shot = true;
      QApplication::processEvents();
      shots::Save(dialog.grab().toImage(), "check-progress");
    };
    // The code after this call treats the check as finished: it inspects `shot` and shoots the
    // dialog's final state.
    accounts.CheckSelected({}, TriggerBit(ctOnDemand));
    // If the filtering picture was never taken, the run exits with status 1 rather than leaving
    // that picture missing.
    if (!shot) {
      std::fputs("screenshots: the check never reached its filtering step\n", stderr);
      std::exit(1);
    }
    shots::Shoot(dialog, "check-progress-error");
    // The error details are opened only after the plain error state has been shot.
    dialog.ErrorsClick();
    shots::Shoot(dialog, "check-progress-error-details");
  }
  TEventLoop::Install(nullptr);
}

// Registers the POP3 kind only when it is not yet registered and loads the filters from the shot
// folder's home. The page's account list is emptied before it is destroyed; the check-progress
// shots then build their own list over the same filters.
void ShootAccounts() {
  shots::TShotFolder program;
  const std::string& home = program.Home();
  if (!IsAccountKindRegistered(akPOP3)) RegisterPOP3Account();
  TFilterList filters(home + "Filters.dat");
  filters.Load(true);
  {
    TAccountList accounts;
    accounts.Init(&filters);
    AddAccount(accounts, "Home", "alex@example.com", "pop.example.com", 995);
    ShootPage(accounts, filters);
    while (accounts.Count() > 0) accounts.Remove(0);
  }
  ShootCheckProgress(filters);
}

// Holds ShootAccounts under the name "accounts".
const shots::TShotSet kSet("accounts", &ShootAccounts);

}  // namespace
}  // namespace tarnwell
