/*
 * Drives the new-account wizard through its pages with clicks and typed fields, and checks the
 * pages it visits, their texts and focus, its refusals and the account it builds. The fixture
 * installs the program's event loop over Qt's, gives an empty account list, and supplies a fake
 * dial-up phone book that tests may install. Wizard() makes a shown dialog on these. Each test
 * fills fields with Enter, moves with PressNext, GoTo or the Back button, and reads CurrentPage,
 * the focused control, refusal texts or the account from BuildAccount and TakeAccount. One test
 * runs the program's command-line account adder and compares both stored registry trees through
 * StoredTree.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountList.h"
#include "accounts/ui/DlgNewAccount.h"
#include "platform/DialUp.h"
#include "platform/Registry.h"
#include "platform/ui/QtEventLoop.h"
#include "shell/ProgramFolders.h"
#include "shell/ui/DlgMessage.h"
#include "tests/accounts/AccountTestSupport.h"
#include "tests/program/CommandRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/program/ProgramEnvironment.h"
#include "tests/ui/NewAccountDriver.h"
#include "tests/ui/UiDriver.h"
#include "transport/POP3Account.h"

namespace tarnwell {
namespace {

using Lines = std::vector<std::string>;
using TPage = TNewAccountDlg::TPage;
using enum TNewAccountDlg::TPage;
using test::CompleteEntry;
using test::Enter;
using test::NextRefused;
using test::PressNext;

// A program folder with its store, the program's loop on Qt's and an empty account list.
class NewAccountTest : public ::testing::Test, protected test::TProgramEnvironment {
 protected:
  NewAccountTest() { TEventLoop::Install(&loop); }
  // The destructor body runs before the members are destroyed, so both global hooks are cleared
  // while loop and dialUp still exist; several tests install the fake, and left in place it would
  // point into a dead fixture.
  ~NewAccountTest() override {
    TDialUp::Install(nullptr);
    TEventLoop::Install(nullptr);
  }

  // SetFirstStart is called before show(). The wizard shares the fixture's list and message
  // dialogs, so the caller must drop it before the fixture goes.
  std::unique_ptr<TNewAccountDlg> Wizard(bool firstStart = false) {
    auto wizard = std::make_unique<TNewAccountDlg>(list, dialogs);
    wizard->SetFirstStart(firstStart);
    wizard->show();
    return wizard;
  }

  static QWidget* Focused(const TNewAccountDlg& wizard) { return wizard.focusWidget(); }
  template <typename T>
  static T* Child(const TNewAccountDlg& wizard, const char* name) {
    auto* child = wizard.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  TQtEventLoop loop;
  TAccountList list;
  TQtMessageDialogs dialogs;
  // Handed to the fake dial-up below; the page walk expects it to stay empty.
  Lines journal;
  // Declared after journal because members are initialised in declaration order and the fake is
  // given journal.
  test::TFakeDialUp dialUp{journal};
};

TEST_F(NewAccountTest, NextAndBackVisitThePagesThatThePhoneBookAndTheFirstStartAllow) {
  // A case has a phone book when entries is non-empty. The cases expect the dial-up page only
  // then, the connection page only with two entries and the dial-up choice, and the info page only
  // on a first start. dialUp and entry are what the built account must hold; "Home" is item 1 of
  // the two entries, picked on the connection page.
  const struct {
    const char* name;
    std::vector<std::string> entries;
    bool firstStart;
    // The button chosen on the dial-up page, when it shows.
    const char* connection;
    std::vector<TPage> pages;
    bool dialUp;
    std::string entry;
  } cases[] = {
      {"no phone book",
       {},
       false,
       "",
       {tsDescription, tsName, tsServers, tsUserName, tsTest, tsDone},
       false,
       ""},
      {"first start",
       {},
       true,
       "",
       {tsDescription, tsName, tsServers, tsUserName, tsTest, tsInfo, tsDone},
       false,
       ""},
      {"one entry",
       {"Work"},
       false,
       "rbDialUp",
       {tsDescription, tsName, tsServers, tsUserName, tsDialUp, tsTest, tsDone},
       true,
       "Work"},
      {"two entries, dial-up",
       {"Work", "Home"},
       true,
       "rbDialUp",
       {tsDescription, tsName, tsServers, tsUserName, tsDialUp, tsConnection, tsTest, tsInfo,
        tsDone},
       true,
       "Home"},
      {"two entries, direct",
       {"Work", "Home"},
       false,
       "rbDirect",
       {tsDescription, tsName, tsServers, tsUserName, tsDialUp, tsTest, tsDone},
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture and its fake are shared by all cases, so the entry names are reset before each
    // fresh wizard.
    dialUp.EntryNames = c.entries;
    // No entries means no dial-up object at all, rather than one with an empty list.
    TDialUp::Install(c.entries.empty() ? nullptr : &dialUp);
    const std::unique_ptr<TNewAccountDlg> wizard = Wizard(c.firstStart);
    // Fields are filled up front so that no refusal stops the walk below.
    Enter(*wizard, CompleteEntry());
    auto* back = Child<QPushButton>(*wizard, "btnBack");
    auto* next = Child<QPushButton>(*wizard, "btnNext");
    EXPECT_EQ(wizard->CurrentPage(), tsDescription);
    EXPECT_FALSE(back->isEnabled());

    // Holds the first page, then each new page that Next reaches.
    std::vector<TPage> forward{wizard->CurrentPage()};
    while (wizard->CurrentPage() != tsDone) {
      if (wizard->CurrentPage() == tsDialUp) {
        // Without a modem connection the wizard proposes the direct one.
        EXPECT_TRUE(Child<QRadioButton>(*wizard, "rbDirect")->isChecked());
        // The table's button is clicked only when the dial-up page shows, which is why cases
        // without a phone book can leave it "".
        Child<QRadioButton>(*wizard, c.connection)->click();
      }
      if (wizard->CurrentPage() == tsConnection)
        Child<QComboBox>(*wizard, "cbConnection")->setCurrentIndex(1);
      PressNext(*wizard);
      // If Next left the page unchanged, the loop stops instead of spinning, and the comparison of
      // page lists fails.
      if (wizard->CurrentPage() == forward.back()) break;
      forward.push_back(wizard->CurrentPage());
      EXPECT_TRUE(back->isEnabled());
    }
    EXPECT_EQ(forward, c.pages);
    EXPECT_EQ(next->text(), QStringLiteral("&Finish"));

    std::vector<TPage> backward{wizard->CurrentPage()};
    // Back goes dark on the first page, so this walks back to it, and each page passed must label
    // the button "&Next >" again.
    while (back->isEnabled()) {
      back->click();
      backward.push_back(wizard->CurrentPage());
      EXPECT_EQ(next->text(), QStringLiteral("&Next >"));
    }
    // The way back must be the way forward in reverse.
    EXPECT_EQ(backward, std::vector<TPage>(c.pages.rbegin(), c.pages.rend()));

    // GoTo returns to the last page before the account is built.
    test::GoTo(*wizard, tsDone);
    const std::unique_ptr<TPOP3Account> account = wizard->BuildAccount();
    EXPECT_EQ(account->DialUp, c.dialUp);
    EXPECT_EQ(account->Connection, c.entry);
    EXPECT_TRUE(journal.empty());
  }
}

TEST_F(NewAccountTest, EveryPageShowsItsTextsAndFocusesItsFirstControl) {
  // Two entries with the dial-up choice on a first start give the longest path, so the table can
  // cover the connection and info pages.
  dialUp.EntryNames = {"Work", "Home"};
  TDialUp::Install(&dialUp);
  const std::unique_ptr<TNewAccountDlg> wizard = Wizard(true);
  Enter(*wizard, CompleteEntry());
  Child<QRadioButton>(*wizard, "rbDialUp")->click();
  EXPECT_EQ(wizard->windowTitle(), QStringLiteral("New Account Wizard"));
  const struct {
    TPage page;
    Lines texts;
    const char* focused;
  } pages[] = {
      {tsDescription,
       {"Start by entering a description for this account. You can type anything you want "
        "here."},
       "edDescription"},
      {tsName,
       {"Your name and e-mail address will be used when you send complaints about spam. You "
        "should enter your real name, and it is important that you use the correct e-mail "
        "address."},
       "edName"},
      {tsServers,
       {"The e-mail servers are the computers that handle incoming and outgoing e-mail. Both "
        "tasks are often handled by the same computer."},
       "edPop3Server"},
      {tsUserName, {}, "edUserName"},
      {tsDialUp,
       {"You connect to your account in one of two ways:",
        "Dial-up connection. If you are using a modem to connect to your account over the phone "
        "line, select this option.",
        "Direct connection. If you have a cable or DSL connection or if are connected to a local "
        "area network, you should select this option."},
       "rbDialUp"},
      {tsConnection,
       {"You have configured several dial-up connections on your computer. Select the one that "
        "you want to use to access this account."},
       "cbConnection"},
      {tsTest,
       {"", "Click on the button below to do this; otherwise, just click Next."},
       "btnTest"},
      {tsInfo,
       {"Important: It is strongly recommended that you switch off automatic mail checking in "
        "your e-mail program. If you do not do this, Tarnwell may not be able to filter your "
        "e-mail.",
        "Consult your e-mail program's manual or help files for information on how to do this. "
        "You can also click on the button below for more information."},
       "btnNext"},
      {tsDone,
       {"You have successfully entered the required information for your account.",
        "Click Finish to save these settings."},
       "btnNext"},
  };
  // One Next per row, so the rows must follow the wizard's page order on this path.
  for (const auto& p : pages) {
    ASSERT_EQ(wizard->CurrentPage(), p.page);
    // Labels are looked up on the page showing, because the pages reuse the names lblText1,
    // lblText2 and so on.
    const QWidget* sheet = wizard->findChild<QStackedWidget*>()->currentWidget();
    for (size_t i = 0; i < p.texts.size(); ++i) {
      // An empty text leaves that label unchecked, as with the test page's first one.
      if (p.texts[i].empty()) continue;
      EXPECT_EQ(test::LabelText(*sheet, ("lblText" + std::to_string(i + 1)).c_str()), p.texts[i])
          << p.page;
    }
    // Fatal, so a missing focus stops the test before the null widget is used.
    ASSERT_NE(Focused(*wizard), nullptr) << p.page;
    EXPECT_EQ(Focused(*wizard)->objectName().toStdString(), p.focused) << p.page;
    PressNext(*wizard);
  }
  EXPECT_EQ(Child<QRadioButton>(*wizard, "rbDialUp")->text(),
            QStringLiteral("Dial-&up connection"));
  EXPECT_EQ(Child<QRadioButton>(*wizard, "rbDirect")->text(), QStringLiteral("&Direct connection"));
  EXPECT_EQ(Child<QPushButton>(*wizard, "btnTest")->text(), QStringLiteral("&Test now"));
  EXPECT_EQ(Child<QPushButton>(*wizard, "btnTellMore")->text(), QStringLiteral("&Tell me more"));
  EXPECT_EQ(Child<QPushButton>(*wizard, "btnCancel")->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(Child<QPushButton>(*wizard, "btnHelp")->text(), QStringLiteral("&Help"));
  // Without help the buttons that open it are disabled.
  EXPECT_FALSE(Child<QPushButton>(*wizard, "btnTellMore")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*wizard, "btnHelp")->isEnabled());
}

// A keyboard user moves on with Alt+N: no control of a page may take that letter, or any other
// letter, from another.
TEST_F(NewAccountTest, NoTwoControlsOfAPageAnswerToTheSameAccelerator) {
  dialUp.EntryNames = {"Work", "Home"};
  TDialUp::Install(&dialUp);
  const std::unique_ptr<TNewAccountDlg> wizard = Wizard(true);
  Enter(*wizard, CompleteEntry());
  Child<QRadioButton>(*wizard, "rbDialUp")->click();
  for (;;) {
    // The page is checked before the loop may end, so the last page is checked as well.
    EXPECT_EQ(test::ClashingAccelerators(*wizard), Lines{}) << "page " << wizard->CurrentPage();
    if (wizard->CurrentPage() == tsDone) break;
    const TPage before = wizard->CurrentPage();
    PressNext(*wizard);
    // Fatal, so a refused Next ends the test rather than looping forever on one page.
    ASSERT_NE(wizard->CurrentPage(), before);
  }
}

TEST_F(NewAccountTest, BlankFieldsAnExistingDescriptionAndAnInvalidAddressKeepThePage) {
  // An existing account "Home" makes " hOME " a taken description: the match is expected to ignore
  // blanks around it and letter case.
  auto home = std::make_unique<TPOP3Account>();
  home->Description = "Home";
  list.Add(std::move(home));
  const std::unique_ptr<TNewAccountDlg> wizard = Wizard();
  const char* const blank = TNewAccountDlg::kBlankField;
  const struct {
    const char* name;
    TPage page;
    test::TWizardEntry entry;
    // Empty when the page is left.
    std::string refusal;
    const char* focused;
  } steps[] = {
      {"blank description", tsDescription, {{"edDescription", "  "}}, blank, "edDescription"},
      {"description in use",
       tsDescription,
       {{"edDescription", " hOME "}},
       TNewAccountDlg::kDescriptionExists,
       "edDescription"},
      {"new description", tsDescription, {{"edDescription", "Work"}}, "", ""},
      {"blank name", tsName, {{"edName", ""}, {"edEmail", "pat@example.com"}}, blank, "edName"},
      {"blank address", tsName, {{"edName", "Pat"}, {"edEmail", " "}}, blank, "edEmail"},
      {"no at sign",
       tsName,
       {{"edEmail", "pat.example.com"}},
       TNewAccountDlg::kInvalidAddress,
       "edEmail"},
      {"a blank",
       tsName,
       {{"edEmail", "pat @example.com"}},
       TNewAccountDlg::kInvalidAddress,
       "edEmail"},
      {"a tab",
       tsName,
       {{"edEmail", "pat@exa\tmple.com"}},
       TNewAccountDlg::kInvalidAddress,
       "edEmail"},
      {"valid address", tsName, {{"edEmail", "  pat.doe@example.com "}}, "", ""},
      {"blank incoming server",
       tsServers,
       {{"edSmtpServer", "smtp.example.com"}},
       blank,
       "edPop3Server"},
      {"blank outgoing server",
       tsServers,
       {{"edPop3Server", "pop.example.com"}, {"edSmtpServer", ""}},
       blank,
       "edSmtpServer"},
      {"port missing",
       tsServers,
       {{"edSmtpServer", "smtp.example.com:"}},
       "Outgoing mail server: the port after the \":\" is missing.",
       "edSmtpServer"},
      {"port out of range",
       tsServers,
       {{"edPop3Server", "pop.example.com:99999"}, {"edSmtpServer", "smtp.example.com"}},
       "Incoming mail server port must be a number from 1 to 65535.",
       "edPop3Server"},
      {"servers", tsServers, {{"edPop3Server", "pop.example.com:1995"}}, "", ""},
      {"blank user name", tsUserName, {{"edUserName", " "}}, blank, "edUserName"},
      {"blank password", tsUserName, {{"edUserName", "pat"}}, blank, "edPassword"},
      {"password", tsUserName, {{"edPassword", "s3cret"}}, "", ""},
  };
  // The steps run in order on one wizard and their entries accumulate: a step names only the
  // fields it changes, so "no at sign" still carries the name typed in the step before.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(wizard->CurrentPage(), step.page);
    Enter(*wizard, step.entry);
    if (step.refusal.empty()) {
      PressNext(*wizard);
      // Compares enum values, so it passes when the following page has the larger value.
      EXPECT_GT(wizard->CurrentPage(), step.page);
      continue;
    }
    // NextRefused returns the text of the message that refused the page, compared here with the
    // wizard's constant or with the full port message.
    EXPECT_EQ(NextRefused(*wizard), step.refusal);
    EXPECT_EQ(wizard->CurrentPage(), step.page);
    ASSERT_NE(Focused(*wizard), nullptr);
    EXPECT_EQ(Focused(*wizard)->objectName().toStdString(), step.focused);
  }
  // The address was taken trimmed, and gave the user name until one was typed.
  const std::unique_ptr<TPOP3Account> account = wizard->BuildAccount();
  EXPECT_EQ(account->Email, "pat.doe@example.com");
  EXPECT_EQ(account->POP3UserName, "pat");
  // The port comes from the text after the colon in the step "servers".
  EXPECT_EQ(account->POP3Port, 1995);
}

TEST_F(NewAccountTest, TheUserNameIsTakenFromTheAddressOnlyWhileItIsEmpty) {
  const std::unique_ptr<TNewAccountDlg> wizard = Wizard();
  // The address is in place before the name page is left, which is when the user name is expected
  // to be derived.
  Enter(*wizard,
        {{"edDescription", "Home"}, {"edName", "Pat"}, {"edEmail", "pat.doe@example.com"}});
  auto* userName = Child<QLineEdit>(*wizard, "edUserName");
  test::GoTo(*wizard, tsServers);
  EXPECT_EQ(userName->text(), QStringLiteral("pat.doe"));

  // Another address leaves the name taken from the first.
  Child<QPushButton>(*wizard, "btnBack")->click();
  // Back from the servers page lands on the name page, where the new address is typed and the page
  // left again.
  Enter(*wizard, {{"edEmail", "ann@example.org"}});
  PressNext(*wizard);
  EXPECT_EQ(userName->text(), QStringLiteral("pat.doe"));

  // Emptied, it follows the address again.
  Child<QPushButton>(*wizard, "btnBack")->click();
  Enter(*wizard, {{"edUserName", "  "}});
  PressNext(*wizard);
  EXPECT_EQ(userName->text(), QStringLiteral("ann"));
}

// Every value of a key and the keys below it, as "path/name=value" lines; the program folder's
// path in a text is HOME.
Lines StoredTree(TRegistryStore& store, const std::string& path, const std::string& home,
                 const std::string& shown = "") {
  Lines lines;
  TRegistry registry(store);
  // A missing key gives one marker line instead of nothing, so it shows in the comparison of two
  // trees.
  if (!registry.OpenKeyReadOnly(path)) return {"(no key " + path + ")"};
  for (const std::string& name : registry.GetValueNames()) {
    std::string value;
    // Anything neither integer nor string is read as binary: each byte as an unsigned decimal
    // followed by a space, so bytes 0x01 0xFF give "1 255 ".
    switch (registry.GetDataType(name)) {
      case TRegDataType::Integer: value = std::to_string(registry.ReadInteger(name)); break;
      case TRegDataType::String: value = '"' + registry.ReadString(name) + '"'; break;
      default:
        for (const char c : registry.ReadBinary(name))
          value += std::to_string(static_cast<unsigned char>(c)) + " ";
    }
    // Each occurrence of home is replaced, so trees stored under different temporary folders can
    // match. The replacement carries its own slash, so with home "/tmp/a/" the value "/tmp/a/Mail"
    // becomes "HOME/Mail".
    for (size_t at; (at = value.find(home)) != std::string::npos;)
      value.replace(at, home.size(), "HOME/");
    lines.push_back(shown + name + "=" + value);
  }
  // Subkeys follow the values. They are joined to the path with a backslash but shown with a
  // slash, so value "X" of subkey "A" appears as "A/X=…".
  for (const std::string& key : registry.GetKeyNames()) {
    const Lines below = StoredTree(store, path + "\\" + key, home, shown + key + "/");
    lines.insert(lines.end(), below.begin(), below.end());
  }
  return lines;
}

TEST_F(NewAccountTest, FinishStoresWhatAccountsAddStoresForTheSameEntries) {
  const struct {
    const char* name;
    test::TWizardEntry entry;
    std::vector<std::string> options;
  } cases[] = {
      {"the defaults", CompleteEntry(), {}},
      {"ports, securities and the outgoing login",
       {{"edPop3Server", "127.0.0.1:1110"},
        {"cbPop3Security", "None"},
        {"edSmtpServer", "[::1]:2525"},
        {"cbSmtpSecurity", "TLS"},
        {"chkSmtpAuth", "yes"},
        {"edPassword", "  pass word  "}},
       {"--pop3-security", "none", "--smtp-security", "tls", "--smtp-auth"}},
      {"secured by STARTTLS, sent in the clear",
       {{"edDescription", " Büro "},
        {"edName", " Jörg Müller "},
        {"cbPop3Security", "STARTTLS"},
        {"cbSmtpSecurity", "None"}},
       {"--pop3-security", "starttls", "--smtp-security", "none"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the complete entry and overrides only the fields it names.
    test::TWizardEntry entry = CompleteEntry();
    for (const auto& [field, value] : c.entry) entry[field] = value;

    test::TTempDir home;
    // The same entries on the command line, into a temporary home of its own. The case's options
    // repeat the security and login choices the wizard's combo boxes and check box make.
    std::vector<std::string> args = {"--home",
                                     home.Path(),
                                     "accounts",
                                     "add",
                                     "pop3",
                                     "--description",
                                     entry["edDescription"],
                                     "--name",
                                     entry["edName"],
                                     "--email",
                                     entry["edEmail"],
                                     "--pop3",
                                     entry["edPop3Server"],
                                     "--user",
                                     entry["edUserName"],
                                     "--smtp",
                                     entry["edSmtpServer"],
                                     "--password-stdin"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The password goes through standard input, ending in a newline, as --password-stdin takes it.
    const test::TRunResult added = test::RunTarnwell(args, entry["edPassword"] + "\n");
    ASSERT_EQ(added.status, 0) << added.err;

    // The wizard's account in a program folder of its own as well.
    test::TTempDir folder;
    TRegistryStore store(folder / "Registry.db");
    // The store and the folder are switched so that what the wizard's account writes lands in this
    // folder's own Registry.db.
    TRegistryStore::Install(&store);
    TProgramFolders::SetProgramFolder(folder.Path());
    {
      TAccountList accounts;
      TNewAccountDlg wizard(accounts, dialogs);
      wizard.show();
      Enter(wizard, entry);
      test::GoTo(wizard, tsDone);
      // Next on the last page finishes the wizard, which must then report Accepted.
      PressNext(wizard);
      EXPECT_EQ(wizard.result(), QDialog::Accepted);
      std::unique_ptr<TAccount> account = wizard.TakeAccount();
      ASSERT_NE(account, nullptr);
      accounts.Add(std::move(account));
    }
    TProgramFolders::SetProgramFolder(dir.Path());
    // this-> reaches the fixture's store, which the local store of the same name hides in this
    // scope.
    TRegistryStore::Install(this->store.get());

    TRegistryStore commandStore(home / "Registry.db");
    const Lines command = StoredTree(commandStore, TAccount::kAccountsKey, home.Path());
    const Lines built = StoredTree(store, TAccount::kAccountsKey, folder.Path());
    // Guards against two empty trees, which would compare equal.
    EXPECT_GT(built.size(), 40u);
    // Lines compare in order, so both stores must report their values and keys in the same order
    // too.
    EXPECT_EQ(built, command);
  }
}

TEST_F(NewAccountTest, CancelBuildsNothingAndTheEntryPointRunsTheFirstStart) {
  {
    const std::unique_ptr<TNewAccountDlg> wizard = Wizard();
    Enter(*wizard, CompleteEntry());
    test::GoTo(*wizard, tsDone);
    Child<QPushButton>(*wizard, "btnCancel")->click();
    EXPECT_EQ(wizard->result(), QDialog::Rejected);
    // Cancel on the last page leaves nothing to take.
    EXPECT_EQ(wizard->TakeAccount(), nullptr);
  }

  std::vector<int> topics;
  std::vector<TPage> pages;
  // WhenModal runs this once the entry point shows its wizard modally. The loop ends when the
  // wizard closes.
  test::WhenModal([&](QWidget* shown) {
    auto& wizard = *static_cast<TNewAccountDlg*>(shown);
    Enter(wizard, CompleteEntry());
    // Help on the first page must report its topic through the callback passed below.
    Child<QPushButton>(wizard, "btnHelp")->click();
    pages.push_back(wizard.CurrentPage());
    while (wizard.isVisible()) {
      // Tell me more is enabled here because a help callback is given; it reports the second
      // topic.
      if (wizard.CurrentPage() == tsInfo) Child<QPushButton>(wizard, "btnTellMore")->click();
      // Next on the last page closes the wizard, so tsDone is recorded twice: on arriving and
      // after finishing.
      PressNext(wizard);
      pages.push_back(wizard.CurrentPage());
    }
  });
  const std::unique_ptr<TAccount> account =
      RunNewAccountWizard(list, true, nullptr, [&topics](int topic) { topics.push_back(topic); });
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->Description, "Home");
  EXPECT_EQ(list.Count(), 0);
  // Two topics in the order asked: the Help button first, then Tell me more.
  EXPECT_EQ(topics, (std::vector<int>{1380, 1401}));
  EXPECT_EQ(pages, (std::vector<TPage>{tsDescription, tsName, tsServers, tsUserName, tsTest, tsInfo,
                                       tsDone, tsDone}));
}

}  // namespace
}  // namespace tarnwell
