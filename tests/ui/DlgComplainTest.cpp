// The complaint dialog, the sending window, and the "Send complaint" and "Send an error"
// commands of the message pages, with scripted whois servers and a real SMTP server on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <optional>
#include <utility>

#include "accounts/AccountList.h"
#include "app/ui/ComplaintCommands.h"
#include "app/ui/DesktopUi.h"
#include "complaints/Complaint.h"
#include "complaints/RecentComplaints.h"
#include "complaints/Templates.h"
#include "complaints/ui/DlgComplain.h"
#include "complaints/ui/DlgSendComplaints.h"
#include "mainwindow/ui/PgKilled.h"
#include "message/Emails.h"
#include "message/QStrings.h"
#include "message/SvcString.h"
#include "platform/Error.h"
#include "platform/ui/QtEventLoop.h"
#include "shell/ui/DlgMessage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/SmtpServer.h"
#include "tests/support/program/ProgramEnvironment.h"
#include "tests/ui/StoredMessage.h"
#include "tests/ui/UiDriver.h"
#include "transport/POP3Account.h"

namespace tarnwell {
namespace {

using Lines = std::vector<std::string>;

// Names of the shipped templates that the dialog picks by default: the admin one for the Domains
// and Other pages, the user one for the Users page. Expected rows end with them after " | ".
const char* const kAdminTemplate = "Standard administrator complaint";
const char* const kUserTemplate = "Standard user complaint";

const char* const kSpam =
    "Received: from relay.mail.pushy.info (relay.mail.pushy.info [192.0.2.10])\n"
    " by mx.example.com; Thu, 14 Mar 2024 08:00:00 +0000\n"
    "From: Seller <deals@pushy.info>\nTo: pat@example.com\nSubject: Cheap pills\n"
    "Date: Thu, 14 Mar 2024 08:00:00 +0000";

// Looks a widget up by object name anywhere below `window`. A missing widget records a non-fatal
// failure that names it and returns nullptr, so callers that dereference the result depend on the
// widget existing.
template <typename T>
T* Child(const QWidget* window, const char* name) {
  T* child = window->findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// A list's entries, a ticked one as "[x] entry", an unticked one of a tick list as "[ ] entry".
Lines Entries(const QListWidget* list) {
  Lines entries;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    std::string prefix;
    // Only items that were given a check state have valid check-state data. Plain lists such as
    // lbDomains therefore come out as bare text, while the role list gives entries such as "[x]
    // abuse".
    if (item->data(Qt::CheckStateRole).isValid())
      prefix = item->checkState() == Qt::Checked ? "[x] " : "[ ] ";
    entries.push_back(prefix + item->text().toStdString());
  }
  return entries;
}

// A report list's rows as "cell | cell", ticked ones of a tick column as "[x] ".
Lines Rows(const QTreeWidget* list) {
  Lines rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list->topLevelItem(i);
    std::string row;
    for (int column = 0; column < list->columnCount(); ++column) {
      if (item->data(column, Qt::CheckStateRole).isValid())
        row += item->checkState(column) == Qt::Checked ? "[x] " : "[ ] ";
      const std::string text = item->text(column).toStdString();
      if (!text.empty()) row += (row.empty() || row.back() == ' ' ? "" : " | ") + text;
    }
    rows.push_back(row);
  }
  return rows;
}

// Answers the next message box with OK and keeps its text, lines broken with "\n".
void AnswerBox(std::string& said, QWidget* current) {
  // Registers the answer before the action that opens the box. `said` is captured by reference, so
  // it must outlive the box. The cast assumes the modal window is a TMessageDlg, and clicking OK
  // closes it so the blocking call can return.
  test::WhenModal(
      [&said](QWidget* box) {
        said = static_cast<TMessageDlg*>(box)->ShownText().toStdString();
        test::Click(box, QStringLiteral("btnOK"));
      },
      current);
}

// Runs `after` after each call of the notification, behind what it did.
template <typename TNotify>
void After(TNotify& notify, std::function<void()> after) {
  // The notification held at wrap time is copied into the new callable, so earlier handlers still
  // run first. `after` runs even when no handler was set. The variadic lambda fits any
  // notification signature whose result is ignored.
  notify = [inner = notify, after = std::move(after)](auto&&... arguments) {
    if (inner) inner(std::forward<decltype(arguments)>(arguments)...);
    after();
  };
}

// Finds the sending window among the top-level widgets. After sending returns, the tests expect
// nullptr, which shows the window has been closed and destroyed.
TSendComplaintsDlg* SendingWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<TSendComplaintsDlg*>(widget)) return window;
  return nullptr;
}

// A program folder with the shipped templates, the program's loop on Qt's, and the account
// "Home" whose SMTP server is given by the tests; `owner` stands for the main window.
class ComplainTest : public ::testing::Test, protected test::TProgramEnvironment {
 protected:
  ComplainTest() {
    // The program's event loop is installed before anything that may use it, and it is removed
    // again in the destructor.
    TEventLoop::Install(&loop);
    // Templates are reloaded and installed so the dialog's combo boxes and the page commands find
    // the shipped ones. Tests may clear them afterwards.
    templates.Reload();
    InstallTemplates(&templates);
    auto account = std::make_unique<TPOP3Account>();
    account->Description = "Home";
    account->Name = "Pat Doe";
    account->Email = "pat@example.com";
    account->DialUp = false;
    account->POP3Server = "pop.example.com";
    account->SmtpInfo.SMTPServer = "127.0.0.1";
    // SMTP starts on the refusing port, so any sending that a test does not redirect fails. The
    // error test expects "Connection refused" in the shown errors.
    account->SmtpInfo.SMTPPort = refusing.Port();
    list.Add(std::move(account));
    // `account` was moved into the list, so the fixture takes its pointer back from the list. It
    // is the only account, at index 0.
    home = static_cast<TPOP3Account*>(list.Items(0));
    owner.resize(700, 560);
    // The owner is shown so it can parent the dialogs and can be checked for being disabled while
    // the sending window is open.
    owner.show();
  }
  ~ComplainTest() override {
    // Uninstalls in reverse order of installation, so no later test sees pointers to this
    // fixture's members.
    InstallTemplates(nullptr);
    TEventLoop::Install(nullptr);
  }

  TEmail& Spam(const std::string& headers = kSpam,
               const Lines& body = {"Order at http://www.cheap-pills.biz/buy today."}) {
    // The message is stored in the Home account's Killed folder, which owns it. The returned
    // reference lets tests check its flags after sending.
    return test::StoreMessage(home->Killed, headers, body);
  }

  // The dialog on a complaint about `message`, shown.
  TComplainDlg& Open(TEmail& message) {
    // Each call starts a fresh complaint and dialog. The dialog gets the recent list and the
    // message dialogs, and the owner as its parent.
    complaint = std::make_unique<TComplaint>();
    complaint->SetMessage(message);
    dialog = std::make_unique<TComplainDlg>(*complaint, recent, dialogs, &owner);
    dialog->show();
    return *dialog;
  }

  void Page(TComplainDlg::TPage page) const {
    // Relies on the TPage values equalling the tab indices of pcComplain.
    Child<QTabWidget>(dialog.get(), "pcComplain")->setCurrentIndex(page);
  }
  [[nodiscard]] bool Enabled(const char* button) const {
    return Child<QPushButton>(dialog.get(), button)->isEnabled();
  }
  void Press(const char* button) const { test::Click(dialog.get(), QString::fromLatin1(button)); }
  [[nodiscard]] Lines Complaints() const {
    return Rows(Child<QTreeWidget>(dialog.get(), "lvComplaints"));
  }
  [[nodiscard]] Lines Admins() const {
    return Entries(Child<QListWidget>(dialog.get(), "clbAdmin"));
  }
  void Tick(int row) const {
    // Ticks a role row of the admin list for whichever domain is current. The ticks are kept per
    // domain, as the add test shows when it switches domains.
    Child<QListWidget>(dialog.get(), "clbAdmin")->item(row)->setCheckState(Qt::Checked);
  }
  // The whois service the dialog asks: a scripted server on 127.0.0.1.
  void UseWhois(int port) { settings.WhoisServer = "127.0.0.1:" + std::to_string(port); }
  // Recent.lst as the lines of complaints made earlier about senders, each to abuse@ of the
  // sender's domain.
  void RememberComplaints(const Lines& senders) {
    // Iterates in reverse because Add puts an entry at the front. The file then lists the senders
    // in the given order, as the recent-page test expects.
    for (auto it = senders.rbegin(); it != senders.rend(); ++it) {
      TComplaint earlier;
      earlier.Subject = "About " + *it;
      earlier.UserAddresses = {*it};
      earlier.UserSources = {"From"};
      earlier.UserTemplates = {kUserTemplate};
      earlier.Domains = {DomainPart(*it)};
      earlier.AdminAddresses = {"abuse@" + DomainPart(*it)};
      earlier.AdminTemplates = {kAdminTemplate};
      recent.Add(earlier);
    }
    // Saved and closed so the dialog, which loads Recent.lst itself, sees these entries. Tests
    // then call recent.Load() to read back what the dialog wrote.
    recent.Save();
    recent.Close();
  }

  // Its port is used wherever a connection has to fail: unredirected SMTP and the unreachable
  // whois case.
  test::TBoundPort refusing;
  TQtEventLoop loop;
  TTemplates templates;
  TAccountList list;
  TPOP3Account* home = nullptr;
  TQtMessageDialogs dialogs;
  TRecentComplaints recent;
  // Before the dialog, which it owns while both live.
  QWidget owner;
  std::unique_ptr<TComplaint> complaint;
  // The dialog under test. Open replaces it, and the tests reject it before opening the next one.
  std::unique_ptr<TComplainDlg> dialog;
};

TEST_F(ComplainTest, TheDialogOffersTheCandidatesOfTheMessageWithTheDefaultTemplates) {
  // Each case gives a message, and expects the domain list and the users rows as cells joined by "
  // | ".
  const struct {
    const char* name;
    std::string headers;
    Lines body;
    Lines domains, users;
  } cases[] = {
      {"a sender alone",
       "From: Seller <Deals@Pushy.Info>\nSubject: Offer",
       {"Buy now."},
       {},
       {"From | deals@pushy.info"}},
      {"every sender header, relays and the text",
       "Received: from mx.example.com by pop.example.com\n"
       "Received: from relay.mail.pushy.info (relay.mail.pushy.info [192.0.2.10]) by "
       "mx.example.com\nErrors-To: bounce@lists.pushy.info\nFrom: Seller <deals@pushy.info>\n"
       "Reply-To: orders@shop.example.net\nReturn-Path: <>\nSender: agent@pushy.info\n"
       "X-Complain-To: Abuse@Pushy.info\nSubject: Offer",
       {"Order at http://www.cheap-pills.biz/buy or from sales@pills.example.org."},
       {"pushy.info", "192.0.2.10", "example.com", "pills.example.org", "cheap-pills.biz"},
       {"Errors-To | bounce@lists.pushy.info", "From | deals@pushy.info",
        "Reply-To | orders@shop.example.net", "Sender | agent@pushy.info",
        "X-Complain-To | abuse@pushy.info", "Text | sales@pills.example.org"}},
      {"no sender at all", "Subject: Who?", {"Nobody wrote this."}, {}, {}},
  };
  // SCOPED_TRACE labels any failure with the case name. The dialog of each case is rejected before
  // the next Open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(Spam(c.headers, c.body));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Complain"));
    const auto* domains = Child<QListWidget>(dialog.get(), "lbDomains");
    EXPECT_EQ(Entries(domains), c.domains);
    // With no domains, the domain list and the role list are both disabled.
    EXPECT_EQ(domains->isEnabled(), !c.domains.empty());
    EXPECT_EQ(Child<QListWidget>(dialog.get(), "clbAdmin")->isEnabled(), !c.domains.empty());
    EXPECT_EQ(Rows(Child<QTreeWidget>(dialog.get(), "lvUsers")), c.users);
    if (!c.domains.empty()) {
      EXPECT_EQ(domains->currentRow(), 0);
      // The first domain is current and shows the three roles, all unticked.
      EXPECT_EQ(Admins(), (Lines{"[ ] abuse", "[ ] postmaster", "[ ] webmaster"}));
    }
    EXPECT_EQ(Child<QComboBox>(dialog.get(), "cbTemplateAdmin")->currentText().toStdString(),
              kAdminTemplate);
    EXPECT_EQ(Child<QComboBox>(dialog.get(), "cbTemplateUsers")->currentText().toStdString(),
              kUserTemplate);
    EXPECT_EQ(Child<QComboBox>(dialog.get(), "cbTemplateOther")->currentText().toStdString(),
              kAdminTemplate);
    // Nothing is ticked or chosen yet: there is nothing to add from the domains, or to send.
    EXPECT_FALSE(Enabled("btnAdd"));
    EXPECT_FALSE(Enabled("btnOK"));
    // The admin lookup is available only when there are domains.
    EXPECT_EQ(Enabled("btnLookUpAdmin"), !c.domains.empty());
    EXPECT_FALSE(Enabled("btnLookUpDomain"));
    dialog->reject();
  }
}

TEST_F(ComplainTest, TickedAdministratorsAreAddedAboveTheRowsBeforeThemAndOkTakesTheRows) {
  Open(Spam());
  auto* domains = Child<QListWidget>(dialog.get(), "lbDomains");
  // Asserted first because Tick(0) and Tick(1) below refer to abuse and postmaster of the first
  // domain, pushy.info.
  ASSERT_EQ(Entries(domains), (Lines{"pushy.info", "192.0.2.10", "cheap-pills.biz"}));
  Tick(0);
  EXPECT_TRUE(Enabled("btnAdd"));
  Tick(1);
  Press("btnAdd");
  // Each added address goes on top. Ticking abuse and then postmaster therefore puts postmaster
  // above abuse.
  EXPECT_EQ(Complaints(), (Lines{"postmaster@pushy.info | " + std::string(kAdminTemplate),
                                 "abuse@pushy.info | " + std::string(kAdminTemplate)}));
  auto* rows = Child<QTreeWidget>(dialog.get(), "lvComplaints");
  // The top new row becomes current and selected, which Remove relies on.
  EXPECT_EQ(rows->currentItem(), rows->topLevelItem(0));
  EXPECT_TRUE(rows->topLevelItem(0)->isSelected());

  // The ticks belong to their domain.
  domains->setCurrentRow(2);
  EXPECT_EQ(Admins(), (Lines{"[ ] abuse", "[ ] postmaster", "[ ] webmaster"}));
  domains->setCurrentRow(0);
  EXPECT_EQ(Admins(), (Lines{"[x] abuse", "[x] postmaster", "[ ] webmaster"}));

  // A user with the users' template, and another address with the other template.
  Page(TComplainDlg::pgUsers);
  Child<QComboBox>(dialog.get(), "cbTemplateUsers")->setCurrentText("Standard error message");
  Press("btnAdd");
  Page(TComplainDlg::pgOther);
  // Leading and trailing spaces are typed on purpose. The row shows the address trimmed, and the
  // field is emptied after it is added.
  QTest::keyClicks(Child<QLineEdit>(dialog.get(), "edOther"), "  spamcop@reports.example.org ");
  Press("btnAdd");
  EXPECT_EQ(Child<QLineEdit>(dialog.get(), "edOther")->text(), QString());
  EXPECT_EQ(Complaints(), (Lines{"spamcop@reports.example.org | " + std::string(kAdminTemplate),
                                 "deals@pushy.info | Standard error message",
                                 "postmaster@pushy.info | " + std::string(kAdminTemplate),
                                 "abuse@pushy.info | " + std::string(kAdminTemplate)}));
  // Remove takes the selected row and selects the one in its place.
  rows->setCurrentItem(rows->topLevelItem(2));
  // Removing row 2 (postmaster) leaves three rows, and abuse, now at row 2, becomes current.
  Press("btnRemove");
  EXPECT_EQ(rows->topLevelItemCount(), 3);
  EXPECT_EQ(rows->currentItem(), rows->topLevelItem(2));

  Press("btnOK");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // OK splits the rows by the page they came from. The user row also records its source header,
  // "From".
  EXPECT_EQ(complaint->AdminAddresses, Lines{"abuse@pushy.info"});
  EXPECT_EQ(complaint->AdminTemplates, Lines{kAdminTemplate});
  EXPECT_EQ(complaint->Domains, Lines{"pushy.info"});
  EXPECT_EQ(complaint->UserAddresses, Lines{"deals@pushy.info"});
  EXPECT_EQ(complaint->UserSources, Lines{"From"});
  EXPECT_EQ(complaint->UserTemplates, Lines{"Standard error message"});
  EXPECT_EQ(complaint->OtherAddresses, Lines{"spamcop@reports.example.org"});
  // Remembered for next time, with the other address in the history.
  recent.Load();
  ASSERT_EQ(recent.Count(), 1);
  // The caption of an entry is its user address.
  EXPECT_EQ(recent.Caption(0), "deals@pushy.info");
  Lines history;
  // The history holds only the address added on the Other page, not the role or user addresses.
  settings.History(history, false);
  EXPECT_EQ(history, Lines{"spamcop@reports.example.org"});
}

TEST_F(ComplainTest, OtherAddressesAreCheckedAndTheHistoryKeepsFifteenIgnoringCase) {
  Open(Spam());
  Page(TComplainDlg::pgOther);
  auto* other = Child<QLineEdit>(dialog.get(), "edOther");
  const auto add = [&](const std::string& address) {
    other->setText(QString::fromStdString(address));
    Press("btnAdd");
  };
  std::string said;
  AnswerBox(said, dialog.get());
  // An invalid address shows a box, stays in the field and adds no row.
  add("not an address");
  EXPECT_EQ(said, "This is not a valid e-mail address.");
  EXPECT_EQ(other->text(), QStringLiteral("not an address"));
  EXPECT_EQ(Complaints(), Lines{});

  add("Ann@Example.org");
  // The same address in another case does not add a second history entry. Only the lower-case form
  // is kept.
  add("ann@example.org");
  const auto* history = Child<QListWidget>(dialog.get(), "lbOtherRecent");
  EXPECT_EQ(Entries(history), Lines{"ann@example.org"});
  for (int i = 1; i <= 15; ++i) add("user" + std::to_string(i) + "@example.org");
  const Lines shown = Entries(history);
  ASSERT_EQ(shown.size(), 15u);
  EXPECT_EQ(shown.front(), "user15@example.org");
  EXPECT_EQ(shown.back(), "user1@example.org");
  EXPECT_EQ(history->currentRow(), 0);

  // An entry of the history is added again with the field empty, also by a double click.
  other->clear();
  // With the field empty, Add takes the selected history entry. Row 14 is user1, which moves to
  // the top, leaving user2 at the bottom.
  Child<QListWidget>(dialog.get(), "lbOtherRecent")->setCurrentRow(14);
  Press("btnAdd");
  EXPECT_EQ(Complaints().front(), "user1@example.org | " + std::string(kAdminTemplate));
  EXPECT_EQ(Entries(history).front(), "user1@example.org");
  EXPECT_EQ(Entries(history).back(), "user2@example.org");
}

TEST_F(ComplainTest, ControlKeysOnAUserAddARoleOfItsRegisteredDomain) {
  // The sender's host is mail.pushy.co.uk. The role addresses use pushy.co.uk, so the "co.uk"
  // suffix is treated as two labels.
  Open(Spam("From: Seller <deals@mail.pushy.co.uk>\nSubject: Offer"));
  Page(TComplainDlg::pgUsers);
  auto* users = Child<QTreeWidget>(dialog.get(), "lvUsers");
  const struct {
    Qt::Key key;
    const char* added;
  } cases[] = {{Qt::Key_A, "abuse@pushy.co.uk"},
               {Qt::Key_P, "postmaster@pushy.co.uk"},
               {Qt::Key_W, "webmaster@pushy.co.uk"}};
  for (const auto& c : cases) {
    // Each role address added from the users list also enters the other-address history.
    QTest::keyClick(users, c.key, Qt::ControlModifier);
    EXPECT_EQ(Complaints().front(), c.added + std::string(" | ") + kUserTemplate);
    EXPECT_EQ(Entries(Child<QListWidget>(dialog.get(), "lbOtherRecent")).front(), c.added);
  }
  // With Shift as well, or without a selected user, the keys add nothing.
  QTest::keyClick(users, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  users->clearSelection();
  QTest::keyClick(users, Qt::Key_A, Qt::ControlModifier);
  // Only the three rows from the plain Ctrl keys exist.
  EXPECT_EQ(Complaints().size(), 3u);
}

TEST_F(ComplainTest, TheAbuseContactLookupFillsTheCandidatesAndTicksOne) {
  // The report lists the found addresses sorted, under a line naming the server host. Here abuse
  // comes before sales, although the server sends sales first.
  const std::string report =
      "127.0.0.1 reports these complaint addresses:\n\nabuse@pushy.info\nsales@pushy.info\n";
  const struct {
    const char* name;
    std::function<void(test::TScriptedServer&)> script;
    std::string said;
    Lines admins;
  } cases[] = {
      {"an abuse address and another",
       [](test::TScriptedServer& server) {
         server.Expect("pushy.info\r\n")
             .Send("% Abuse contacts\r\nsales@pushy.info\r\nabuse@pushy.info (for pushy.info)\r\n")
             .Close();
       },
       report, Lines{"[ ] sales@pushy.info", "[x] abuse", "[ ] postmaster", "[ ] webmaster"}},
      {"no match",
       [](test::TScriptedServer& server) {
         server.Expect("pushy.info\r\n").Send("% No entries found\r\n").Close();
       },
       "No addresses were found.", Lines{"[x] abuse", "[ ] postmaster", "[ ] webmaster"}},
      {"a server that hangs up",
       [](test::TScriptedServer& server) { server.Expect("pushy.info\r\n").Close(); },
       "Unable to contact 127.0.0.1.", Lines{"[x] abuse", "[ ] postmaster", "[ ] webmaster"}},
      {"a server that cannot be reached", nullptr, "Unable to contact 127.0.0.1.",
       Lines{"[x] abuse", "[ ] postmaster", "[ ] webmaster"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<test::TScriptedServer> server;
    // A server exists only for scripted cases, and the script sets up its exchange before the
    // dialog connects. The unreachable case points whois at the refusing port.
    if (c.script) c.script(server.emplace());
    UseWhois(server ? server->Port() : refusing.Port());
    Open(Spam());
    // Ticks made before the lookup go.
    Tick(2);
    std::string said;
    AnswerBox(said, dialog.get());
    Press("btnLookUpAdmin");
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(Admins(), c.admins);
    // After the lookup, the wait window is gone and the dialog is enabled again.
    EXPECT_EQ(dialogs.WaitWindow(), nullptr);
    EXPECT_TRUE(dialog->isEnabled());
    dialog->reject();
  }
}

TEST_F(ComplainTest, TheLookupShowsAWaitWindowWhoseStopEndsIt) {
  test::TScriptedServer server;
  bool asked = false;
  // The server reads the query and never answers, so the lookup waits until Stop is clicked.
  server.Expect("pushy.info\r\n").Call([&] { asked = true; });
  UseWhois(server.Port());
  Open(Spam());
  std::optional<bool> dialogEnabled;
  // Acts once the query has arrived and the wait window is visible. It records that the dialog is
  // disabled meanwhile, then stops the lookup.
  test::When([&] { return asked && dialogs.WaitWindow() && dialogs.WaitWindow()->isVisible(); },
             [&] {
               dialogEnabled = dialog->isEnabled();
               test::Click(dialogs.WaitWindow(), QStringLiteral("btnStop"));
             });
  Press("btnLookUpAdmin");
  EXPECT_EQ(dialogEnabled, false);
  EXPECT_EQ(dialogs.WaitWindow(), nullptr);
  EXPECT_TRUE(dialog->isEnabled());
  // Stopped, it says nothing and leaves the roles, the first ticked.
  EXPECT_EQ(Admins(), (Lines{"[x] abuse", "[ ] postmaster", "[ ] webmaster"}));
}

TEST_F(ComplainTest, ControlLAddsTheFirstAddressTheServiceNamesForTheUsersDomain) {
  test::TScriptedServer server;
  server.Expect("pushy.info\r\n").Send("abuse@pushy.info\r\nabuse@hosting.example.net\r\n").Close();
  UseWhois(server.Port());
  Open(Spam());
  Page(TComplainDlg::pgUsers);
  std::string said;
  AnswerBox(said, dialog.get());
  QTest::keyClick(Child<QTreeWidget>(dialog.get(), "lvUsers"), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(said,
            "127.0.0.1 reports these complaint addresses:\n\nabuse@hosting.example.net\n"
            "abuse@pushy.info\n");
  EXPECT_EQ(Complaints(), Lines{"abuse@hosting.example.net | " + std::string(kUserTemplate)});
}

TEST_F(ComplainTest, TheDomainLookupReplacesAnIPv4EntryByTheNameItGives) {
  Open(Spam());
  auto* domains = Child<QListWidget>(dialog.get(), "lbDomains");
  Lines asked;
  // The domain lookup is a replaceable callable on the dialog. This stub returns a host name for
  // the IPv4 entry and another name for pushy.info.
  dialog->LookUpDomain = [&](const std::string& name, QWidget* parent) {
    asked.push_back(name);
    EXPECT_EQ(parent, dialog.get());
    return std::string(name == "192.0.2.10" ? "relay.mail.pushy.info" : "ns1.example.com");
  };
  domains->setCurrentRow(1);
  ASSERT_TRUE(Enabled("btnLookUpDomain"));
  Press("btnLookUpDomain");
  domains->setCurrentRow(0);
  Press("btnLookUpDomain");
  EXPECT_EQ(asked, (Lines{"192.0.2.10", "pushy.info"}));
  // Only the IPv4 entry is replaced by the returned name. pushy.info stays, although the stub
  // returned ns1.example.com for it.
  EXPECT_EQ(Entries(domains), (Lines{"pushy.info", "relay.mail.pushy.info", "cheap-pills.biz"}));
  domains->setCurrentRow(1);
  Tick(0);
  Press("btnAdd");
  // Roles of the replaced entry use the full host name, not a shorter domain.
  EXPECT_EQ(Complaints(), Lines{"abuse@relay.mail.pushy.info | " + std::string(kAdminTemplate)});

  // A window that cannot work says why, and the entry stays.
  dialog->LookUpDomain = [](const std::string&, QWidget*) -> std::string {
    // A TError thrown by the lookup is shown in a box with its text, and the list stays as it was.
    throw TError("Echo requests cannot be sent.");
  };
  std::string said;
  AnswerBox(said, dialog.get());
  Press("btnLookUpDomain");
  EXPECT_EQ(said, "Echo requests cannot be sent.");
  EXPECT_EQ(Entries(domains), (Lines{"pushy.info", "relay.mail.pushy.info", "cheap-pills.biz"}));
}

TEST_F(ComplainTest, AComplaintSentBeforeIsOfferedTakenAndPromotedOnOk) {
  RememberComplaints({"first@one.example.com", "deals@pushy.info", "third@three.example.com"});
  const std::string before = test::ReadFileText(TRecentComplaints::FileName());
  Open(Spam());
  const auto* recentList = Child<QTreeWidget>(dialog.get(), "lvRecent");
  // With earlier complaints, the dialog opens on the Recent page. The current entry is the one
  // whose caption matches the sender, at index 1.
  EXPECT_EQ(Child<QTabWidget>(dialog.get(), "pcComplain")->currentIndex(), TComplainDlg::pgRecent);
  EXPECT_EQ(Rows(recentList), (Lines{"first@one.example.com | About first@one.example.com",
                                     "deals@pushy.info | About deals@pushy.info",
                                     "third@three.example.com | About third@three.example.com"}));
  EXPECT_EQ(recentList->currentItem(), recentList->topLevelItem(1));
  EXPECT_FALSE(Enabled("btnAdd"));

  // Using the entry switches to the Domains page. It replaces the domains with the entry's domain,
  // ticks abuse, and adds the admin row above the user row.
  Press("btnUseRecent");
  EXPECT_EQ(dialog->UsedRecentIndex(), 1);
  EXPECT_EQ(Child<QTabWidget>(dialog.get(), "pcComplain")->currentIndex(), TComplainDlg::pgDomains);
  EXPECT_EQ(Entries(Child<QListWidget>(dialog.get(), "lbDomains")), Lines{"pushy.info"});
  EXPECT_EQ(Admins(), (Lines{"[x] abuse", "[ ] postmaster", "[ ] webmaster"}));
  EXPECT_EQ(Complaints(), (Lines{"abuse@pushy.info | " + std::string(kAdminTemplate),
                                 "deals@pushy.info | " + std::string(kUserTemplate)}));
  // Nothing is written before OK.
  EXPECT_EQ(test::ReadFileText(TRecentComplaints::FileName()), before);

  // On OK, the used entry moves to the front and the others keep their order. The subject comes
  // from the message, not from the entry's "About ..." text.
  Press("btnOK");
  recent.Load();
  ASSERT_EQ(recent.Count(), 3);
  EXPECT_EQ(recent.Caption(0), "deals@pushy.info");
  EXPECT_EQ(recent.Caption(1), "first@one.example.com");
  EXPECT_EQ(recent.Caption(2), "third@three.example.com");
  EXPECT_EQ(complaint->Subject, "Cheap pills");
}

TEST_F(ComplainTest, AnEntryWithATemplateThatIsGoneGetsTheDefaultWithAWarning) {
  RememberComplaints({"deals@pushy.info"});
  recent.Load();
  // Rewrites the only entry with an admin template that no longer exists. It deletes the entry and
  // adds it back at index 0, then closes the list so the dialog reads the file.
  TComplaint entry = recent.Entry(0);
  entry.AdminTemplates = {"Deleted template"};
  recent.Delete(0);
  recent.Add(entry);
  recent.Close();
  Open(Spam());
  std::string said;
  AnswerBox(said, dialog.get());
  Press("btnUseRecent");
  // A box warns, and the missing template is replaced by the default admin template.
  EXPECT_EQ(said, "One or more complaint messages are no longer present.");
  EXPECT_EQ(Complaints(), (Lines{"abuse@pushy.info | " + std::string(kAdminTemplate),
                                 "deals@pushy.info | " + std::string(kUserTemplate)}));
}

TEST_F(ComplainTest, RemovingARecentEntryAsksAndTheUsedOneRemovedMakesOkAddANewEntry) {
  RememberComplaints({"first@one.example.com", "deals@pushy.info"});
  Open(Spam());
  Press("btnUseRecent");
  Page(TComplainDlg::pgRecent);
  auto* recentList = Child<QTreeWidget>(dialog.get(), "lvRecent");
  // Removes the entry that was just used, answering Yes to the question.
  recentList->setCurrentItem(recentList->topLevelItem(1));
  std::string asked;
  test::WhenModal(
      [&](QWidget* box) {
        asked = static_cast<TMessageDlg*>(box)->ShownText().toStdString();
        test::Click(box, QStringLiteral("btnYes"));
      },
      dialog.get());
  Press("btnRemoveRecent");
  EXPECT_EQ(asked, "Are you sure that you want to delete this complaint?");
  EXPECT_EQ(Rows(recentList), Lines{"first@one.example.com | About first@one.example.com"});
  EXPECT_EQ(recentList->currentItem(), recentList->topLevelItem(0));
  // With the used entry removed, the index becomes -1. OK then adds the complaint as a new entry
  // at the front, with the message's subject.
  EXPECT_EQ(dialog->UsedRecentIndex(), -1);
  Press("btnOK");
  recent.Load();
  ASSERT_EQ(recent.Count(), 2);
  EXPECT_EQ(recent.Caption(0), "deals@pushy.info");
  EXPECT_EQ(recent.Entry(0).Subject, "Cheap pills");
  EXPECT_EQ(recent.Caption(1), "first@one.example.com");
}

TEST_F(ComplainTest, WithRecentComplaintsOffThereIsNoRecentPageAndRecentLstStaysAsItWas) {
  RememberComplaints({"deals@pushy.info"});
  const std::string before = test::ReadFileText(TRecentComplaints::FileName());
  settings.RecentComplaints = false;
  Open(Spam());
  auto* pages = Child<QTabWidget>(dialog.get(), "pcComplain");
  // The Recent page is hidden and the dialog opens on Domains. OK is still accepted, and
  // Recent.lst stays unchanged to the byte.
  EXPECT_FALSE(pages->isTabVisible(TComplainDlg::pgRecent));
  EXPECT_EQ(pages->currentIndex(), TComplainDlg::pgDomains);
  Page(TComplainDlg::pgUsers);
  Press("btnAdd");
  Press("btnOK");
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(test::ReadFileText(TRecentComplaints::FileName()), before);
}

// What the sending window shows: caption, heading, text, rows and the bar.
struct TSendingShown {
  // The fields are compared together, so one EXPECT_EQ checks a whole snapshot. std::optional of
  // this type compares through the defaulted operator.
  std::string caption, heading, text, stop;
  Lines rows;
  int value = 0, maximum = 0;
  bool operator==(const TSendingShown&) const = default;
};

// Lets googletest print snapshots when a comparison fails.
std::ostream& operator<<(std::ostream& out, const TSendingShown& s) {
  out << "{" << s.caption << ", " << s.heading << ", " << s.text << ", " << s.stop << ", {";
  for (const std::string& row : s.rows) out << row << "; ";
  return out << "}, " << s.value << "/" << s.maximum << "}";
}

TSendingShown Shown(const TSendComplaintsDlg& window) {
  TSendingShown shown;
  shown.caption = window.windowTitle().toStdString();
  shown.heading = Child<QGroupBox>(&window, "gbComplaints")->title().toStdString();
  shown.text = Child<QLabel>(&window, "lblProgress")->text().toStdString();
  shown.stop = Child<QPushButton>(&window, "btnStop")->text().toStdString();
  shown.rows = Rows(Child<QTreeWidget>(&window, "lvComplaints"));
  // The bar's value counts the messages done, out of the queued count held in its maximum.
  shown.value = Child<QProgressBar>(&window, "pbProgress")->value();
  shown.maximum = Child<QProgressBar>(&window, "pbProgress")->maximum();
  return shown;
}

class SendingTest : public ComplainTest {
 protected:
  // Two complaints about a killed message in the queue: to abuse@ and postmaster@.
  TEmail& Queue() {
    TEmail& spam = Spam();
    TComplaint queued;
    queued.SetMessage(spam);
    // Prepared and built into Home's Outbox. The returned killed message gets sfComplained only
    // when a complaint from it is delivered, as the stop test shows.
    queued.PrepareComplaint(nullptr);
    queued.BuildMessages(home->Outbox);
    return spam;
  }
};

TEST_F(SendingTest, StopDuringSendingShowsAbortedUntilClose) {
  // Stopped while the server is slow to greet, and between two messages.
  for (const bool betweenMessages : {false, true}) {
    SCOPED_TRACE(betweenMessages ? "between messages" : "while the server is silent");
    std::optional<test::TSmtpServer> smtp;
    std::optional<test::TScriptedServer> silent;
    // Clicks Stop on whichever sending window exists at the time of the call.
    const auto stop = [] { test::Click(SendingWindow(), QStringLiteral("btnStop")); };
    if (betweenMessages) {
      // A real server delivers the first message, and the wrapped OnSent stops sending before the
      // second.
      home->SmtpInfo.SMTPPort = smtp.emplace().Port();
      After(home->OnSent, stop);
    } else {
      // The scripted server accepts the connection and never greets. It calls stop once connected,
      // so nothing is delivered.
      home->SmtpInfo.SMTPPort = silent.emplace().Port();
      silent->Call(stop);
    }
    TEmail& spam = Queue();
    std::optional<TSendingShown> waiting;
    // Sending has ended once Outbox is empty, but the window stays open showing "Aborted.". The
    // snapshot is taken then, and the button, now "&Close", closes it.
    test::When([&] { return home->Outbox.Count() == 0; },
               [&] {
                 if (SendingWindow() && SendingWindow()->isVisible())
                   waiting = Shown(*SendingWindow());
                 test::Click(SendingWindow(), QStringLiteral("btnStop"));
               });
    // The false argument sends complaints, while the error test passes true and gets error
    // messages. The call returns only after the window has closed.
    SendQueueShowing(list, *home, home->Killed, false, &owner);
    // Between messages, one ticked row for the delivered complaint and a bar at 1 of 2. While
    // silent, no rows and 0 of 2.
    const Lines rows = betweenMessages ? Lines{"[x] abuse@pushy.info"} : Lines{};
    EXPECT_EQ(waiting, (TSendingShown{"Sending complaints", "Complaints", "Aborted.", "&Close",
                                      rows, betweenMessages ? 1 : 0, 2}));
    EXPECT_EQ(SendingWindow(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(smtp ? smtp->Received().size() : 0u, betweenMessages ? 1u : 0u);
    EXPECT_EQ(spam.Flags & TEmail::sfComplained, betweenMessages ? TEmail::sfComplained : 0);
  }
}

TEST_F(SendingTest, AnErrorIsShownWithTheErrorsUntilCloseAndTheWindowRestoresTheNotifications) {
  Queue();
  int sentBefore = 0;
  // The window replaces the list's notifications while it is open. After it closes, this handler
  // is in place again: calling OnSent once gives a count of 1.
  list.OnSent = [&](TEmail&, int, int) { ++sentBefore; };
  // An error from before. The window shows only the errors of its own run, so "last check" must
  // not appear.
  list.Errors = {"Error: an error of the last check"};
  std::optional<TSendingShown> waiting;
  std::string errors;
  std::optional<bool> ownerEnabled;
  test::When([&] { return home->Outbox.Count() == 0; },
             [&] {
               TSendComplaintsDlg* window = SendingWindow();
               waiting = Shown(*window);
               ownerEnabled = owner.isEnabled();
               // The error box is hidden until "Show errors", whose caption then changes to "Hide
               // &errors".
               EXPECT_FALSE(Child<QGroupBox>(window, "gbErrors")->isVisible());
               test::Click(window, QStringLiteral("btnShowErrors"));
               EXPECT_TRUE(Child<QGroupBox>(window, "gbErrors")->isVisible());
               EXPECT_EQ(Child<QPushButton>(window, "btnShowErrors")->text(),
                         QStringLiteral("Hide &errors"));
               errors = Child<QPlainTextEdit>(window, "memErrors")->toPlainText().toStdString();
               // Escape is the button, now "&Close".
               QTest::keyClick(window, Qt::Key_Escape);
             });
  SendQueueShowing(list, *home, home->Killed, true, &owner);
  EXPECT_EQ(
      waiting,
      (TSendingShown{
          "Sending error messages", "Error messages", "An error occurred.", "&Close", {}, 0, 2}));
  EXPECT_EQ(ownerEnabled, false);
  EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
  EXPECT_NE(errors.find("Connection refused"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("last check"), std::string::npos) << errors;
  EXPECT_EQ(SendingWindow(), nullptr);
  EXPECT_TRUE(owner.isEnabled());
  TEmail message;
  list.OnSent(message, 1, 1);
  EXPECT_EQ(sentBefore, 1);
}

// The commands of the Killed Mail page with the desktop's actions, against a real SMTP server.
class PageCommandTest : public ComplainTest {
 protected:
  // Points Home at a real SMTP server, so the page commands deliver messages.
  PageCommandTest() { home->SmtpInfo.SMTPPort = smtp.Port(); }

  TPgKilled& OpenPage() {
    page = std::make_unique<TPgKilled>(list);
    // With the desktop's actions, the commands open the real complaint dialog and sending window.
    page->SetActions(DesktopPageActions(dialogs));
    page->SetAccount(home);
    page->resize(800, 500);
    page->show();
    // Every killed message is selected, so the commands apply to all of them.
    page->List()->selectAll();
    return *page;
  }

  test::TSmtpServer smtp;
  std::unique_ptr<TPgKilled> page;
};

TEST_F(PageCommandTest, AComplaintFromTheDialogGoesOutAndIsRemembered) {
  TEmail& spam = Spam(std::string(kSpam) + "\nMessage-Id: <p1@pushy.info>");
  OpenPage();
  ASSERT_FALSE(page->Details());
  std::optional<bool> detailsMeanwhile;
  std::optional<TSendingShown> sending;
  // The first delivery snapshots the window while sending is still running. It shows "Sending
  // messages..." with "&Stop", and a bar at 1 of 1.
  After(home->OnSent, [&] {
    if (!sending) sending = Shown(*SendingWindow());
  });
  test::WhenModal([&](QWidget* shown) {
    auto* complain = qobject_cast<TComplainDlg*>(shown);
    ASSERT_NE(complain, nullptr);
    // While the dialog is open, the page shows the message's details. They are hidden again
    // afterwards.
    detailsMeanwhile = page->Details();
    Child<QListWidget>(complain, "clbAdmin")->item(0)->setCheckState(Qt::Checked);
    test::Click(complain, QStringLiteral("btnAdd"));
    test::Click(complain, QStringLiteral("btnOK"));
  });
  test::Click(page.get(), QStringLiteral("sbComplain"));

  EXPECT_EQ(detailsMeanwhile, true);
  EXPECT_FALSE(page->Details());
  EXPECT_EQ(sending, (TSendingShown{"Sending complaints",
                                    "Complaints",
                                    "Sending messages...",
                                    "&Stop",
                                    {"[x] abuse@pushy.info"},
                                    1,
                                    1}));
  const std::vector<test::TSmtpServer::TReceived> received = smtp.Received();
  ASSERT_EQ(received.size(), 1u);
  // The last envelope line is the recipient. The data carries the X-Tarnwell-AutoReply header and
  // a From built from the account's name and address.
  EXPECT_EQ(received[0].envelope.back(), "TO abuse@pushy.info");
  EXPECT_NE(received[0].data.find("\r\nX-Tarnwell-AutoReply: 0\r\n"), std::string::npos)
      << received[0].data;
  EXPECT_NE(received[0].data.find("From: \"Pat Doe\" <pat@example.com>\r\n"), std::string::npos);
  recent.Load();
  ASSERT_EQ(recent.Count(), 1);
  EXPECT_EQ(recent.Entry(0).AdminAddresses, Lines{"abuse@pushy.info"});
  EXPECT_EQ(spam.Flags & TEmail::sfComplained, TEmail::sfComplained);
  EXPECT_EQ(home->Outbox.Count(), 0);
}

// Cancel on the first of two messages leaves it out of what is sent and of the selection.
TEST_F(PageCommandTest, CancelLeavesTheMessageOutOfTheSendingAndTheSelection) {
  // Two killed messages, both selected. The first dialog shown belongs to the cancelled one.
  TEmail& cancelled = Spam();
  TEmail& sent = Spam(std::string(kSpam) + "\nMessage-Id: <p2@pushy.info>");
  OpenPage();
  ASSERT_EQ(page->SelectedCount(), 2);
  test::WhenModal([](QWidget* first) {
    test::Click(first, QStringLiteral("btnCancel"));
    // Registered inside the first handler, so it answers the dialog for the second message.
    test::WhenModal([](QWidget* second) {
      Child<QListWidget>(second, "clbAdmin")->item(0)->setCheckState(Qt::Checked);
      test::Click(second, QStringLiteral("btnAdd"));
      test::Click(second, QStringLiteral("btnOK"));
    });
  });
  test::Click(page.get(), QStringLiteral("sbComplain"));
  EXPECT_EQ(smtp.Received().size(), 1u);
  EXPECT_EQ(cancelled.Flags & TEmail::sfComplained, 0);
  EXPECT_EQ(sent.Flags & TEmail::sfComplained, TEmail::sfComplained);
  // After the command, only the message that was complained about stays selected.
  EXPECT_EQ(page->SelectedMessages(), std::vector<TEmail*>{&sent});
}

TEST_F(PageCommandTest, AnErrorMessageGoesOutForEachSelectedMessage) {
  TEmail& first = Spam(std::string(kSpam) + "\nReply-To: orders@shop.example.net");
  // The first message has a Reply-To, and its error message goes there rather than to the From
  // address. The second message has only a From.
  TEmail& second = Spam("From: other@spam.example.org\nSubject: More");
  OpenPage();
  ASSERT_EQ(page->SelectedCount(), 2);
  std::optional<TSendingShown> sending;
  // Snapshots the window when the first message starts to go out.
  After(home->OnSending, [&] {
    if (!sending) sending = Shown(*SendingWindow());
  });
  // No dialog opens: an error message goes out for each selected message.
  test::Click(page.get(), QStringLiteral("sbError"));
  ASSERT_TRUE(sending);
  EXPECT_EQ(sending->caption, "Sending error messages");
  EXPECT_EQ(sending->heading, "Error messages");
  const std::vector<test::TSmtpServer::TReceived> received = smtp.Received();
  ASSERT_EQ(received.size(), 2u);
  Lines to;
  for (const auto& message : received) {
    to.push_back(message.envelope.back());
    EXPECT_NE(message.data.find("\r\nX-Tarnwell-AutoReply: 0\r\n"), std::string::npos);
  }
  // Sorted because the order of delivery is not checked.
  std::sort(to.begin(), to.end());
  EXPECT_EQ(to, (Lines{"TO orders@shop.example.net", "TO other@spam.example.org"}));
  EXPECT_EQ(first.Flags & TEmail::sfErrorMessageSent, TEmail::sfErrorMessageSent);
  EXPECT_EQ(second.Flags & TEmail::sfErrorMessageSent, TEmail::sfErrorMessageSent);
}

TEST_F(PageCommandTest, WithoutTemplatesTheCommandSaysSoAndOpensNothing) {
  Spam();
  // With no templates, the command shows a box with no dialog parent, opens no dialog, shows no
  // details and sends nothing.
  templates.Clear();
  OpenPage();
  std::string said;
  AnswerBox(said, nullptr);
  test::Click(page.get(), QStringLiteral("sbComplain"));
  EXPECT_EQ(said, "You have no complaint messages available.");
  EXPECT_FALSE(page->Details());
  EXPECT_TRUE(smtp.Received().empty());
}

}  // namespace
}  // namespace tarnwell
