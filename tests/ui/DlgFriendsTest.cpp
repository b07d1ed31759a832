#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "filtering/FilterList.h"
#include "filtering/Filters.h"
#include "filtering/ui/DlgFriends.h"
#include "message/Emails.h"
#include "message/MessageText.h"
#include "shell/ui/DlgMessage.h"
#include "tests/program/CommandRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/support/program/ProgramEnvironment.h"
#include "tests/ui/UiDriver.h"

namespace tarnwell {
namespace {

using enum TFriendType;

// TypeButton indexes this table by the cast type, so its order must follow the values of User,
// Domain and MailingList.
const char* const kTypeButtons[] = {"rbUser", "rbDomain", "rbMailingList"};

class DlgFriendsTest : public ::testing::Test, protected test::TProgramEnvironment {
 protected:
  DlgFriendsTest() {
    list.AutoSave = false;
    ann = AddFriend("ann@friends.org", User);
  }

  TFilter* AddFriend(const std::string& entry, TFriendType type) {
    auto filter = std::make_unique<TFriendFilter>();
    // EnterFriend yields nothing when it accepts the entry, so the expectation fails the test if a
    // seed friend is refused. The list keeps the filter, and the returned pointer is used
    // afterwards.
    EXPECT_FALSE(EnterFriend(*filter, entry, type, list, true, {}));
    return list.Add(std::move(filter));
  }

  std::unique_ptr<TFriendsDlg> Dialog(TFilter& filter, bool adding,
                                      const TFriendSource& source = {}) {
    return std::make_unique<TFriendsDlg>(filter, adding, list, own, dialogs, nullptr, source);
  }

  static QLineEdit* Edit(const TFriendsDlg& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("edAddress"));
  }
  static QRadioButton* TypeButton(const TFriendsDlg& dialog, TFriendType type) {
    return dialog.findChild<QRadioButton*>(
        QString::fromLatin1(kTypeButtons[static_cast<int>(type)]));
  }
  // The type whose button is checked; each dialog has exactly one.
  static TFriendType Checked(const TFriendsDlg& dialog) {
    // Counting every checked button, rather than stopping at the first, catches a dialog that
    // checks none or two.
    int checked = 0;
    TFriendType type = User;
    for (const TFriendType t : {User, Domain, MailingList})
      if (TypeButton(dialog, t)->isChecked()) {
        ++checked;
        type = t;
      }
    EXPECT_EQ(checked, 1);
    return type;
  }
  static void Choose(TFriendsDlg& dialog, TFriendType type) { TypeButton(dialog, type)->click(); }
  static void Type(TFriendsDlg& dialog, const QString& text) {
    // Cleared first because keyClicks appends to the existing text; typing key by key lets the
    // edit's length limit apply.
    Edit(dialog)->clear();
    QTest::keyClicks(Edit(dialog), text);
  }

  static std::unique_ptr<TEmail> Message(const std::string& from, const std::string& to) {
    auto message = std::make_unique<TEmail>();
    ParseMessageText("From: " + from + "\nTo: " + to + "\nSubject: Hello\n\nHi\n", *message);
    return message;
  }

  TFilterList list;
  TFilter* ann = nullptr;
  std::vector<std::string> own = {"Pat@Example.com"};
  TQtMessageDialogs dialogs;
};

TEST_F(DlgFriendsTest, OpensAStoredFriendAsItsTypeWithEachTypesText) {
  const struct {
    std::string text1;
    uint8_t condition1;
    std::string text2;
    bool mailingList;
    TFriendType type;
    // The edit's text for User, Domain and MailingList, as the buttons switch to them.
    std::array<std::string, 3> texts;
  } cases[] = {
      {"bob",
       cnEquals,
       "example.net",
       false,
       User,
       {"bob@example.net", "example.net", "bob@example.net"}},
      {"", cnNone, "example.net", false, Domain, {"example.net", "example.net", "example.net"}},
      // A domain that kept the user part of what it was before.
      {"bob",
       cnNone,
       "example.net",
       false,
       Domain,
       {"bob@example.net", "example.net", "bob@example.net"}},
      {"news",
       cnEquals,
       "lists.example.org",
       true,
       MailingList,
       {"news@lists.example.org", "lists.example.org", "news@lists.example.org"}},
      {"",
       cnNone,
       "lists.example.org",
       true,
       MailingList,
       {"lists.example.org", "lists.example.org", "lists.example.org"}},
  };
  // The cases show that cnEquals with a user part opens as User, a filter with only a domain opens
  // as Domain, and a domain that kept a user part still offers that address to the User and
  // MailingList buttons.
  for (const auto& c : cases) {
    TFriendFilter filter;
    filter.SetText1(c.text1);
    filter.Condition1 = c.condition1;
    filter.SetText2(c.text2);
    if (c.mailingList) filter.Headers |= 1u << 19;
    const auto dialog = Dialog(filter, false);
    dialog->show();
    const std::string what = filter.Description();
    EXPECT_EQ(Checked(*dialog), c.type) << what;
    EXPECT_EQ(Edit(*dialog)->text().toStdString(), c.texts[static_cast<size_t>(c.type)]) << what;
    // Visits every type and then returns to the stored one, checking that switching away and back
    // does not lose its text.
    for (const TFriendType type : {User, Domain, MailingList, c.type}) {
      Choose(*dialog, type);
      EXPECT_EQ(Checked(*dialog), type) << what;
      EXPECT_EQ(Edit(*dialog)->text().toStdString(), c.texts[static_cast<size_t>(type)]) << what;
    }
  }
}

TEST_F(DlgFriendsTest, EachTypeKeepsItsOwnEntryWhileTheDialogIsOpen) {
  TFriendFilter filter;
  const auto dialog = Dialog(filter, true);
  dialog->show();
  EXPECT_EQ(Checked(*dialog), User);
  EXPECT_EQ(Edit(*dialog)->text(), QString());
  // The surrounding spaces are dropped once the dialog switches away from User, as the later check
  // shows.
  Type(*dialog, QStringLiteral("  bob@example.net  "));
  Choose(*dialog, Domain);
  // A new filter gives each type an empty entry of its own instead of carrying the User text over.
  EXPECT_EQ(Edit(*dialog)->text(), QString());
  Type(*dialog, QStringLiteral("example.org"));
  Choose(*dialog, MailingList);
  Type(*dialog, QStringLiteral("news@example.org"));
  Choose(*dialog, User);
  // Kept trimmed.
  EXPECT_EQ(Edit(*dialog)->text(), QStringLiteral("bob@example.net"));
  Choose(*dialog, Domain);
  EXPECT_EQ(Edit(*dialog)->text(), QStringLiteral("example.org"));
  Choose(*dialog, MailingList);
  EXPECT_EQ(Edit(*dialog)->text(), QStringLiteral("news@example.org"));

  test::Click(dialog.get(), QStringLiteral("btnOK"));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  // Only the checked type's entry is saved; the User and Domain texts typed earlier are dropped.
  EXPECT_EQ(filter.Description(), "Mailing list 'news@example.org'");
}

TEST_F(DlgFriendsTest, TheAddressHoldsFiftyCharacters) {
  TFriendFilter filter;
  const auto dialog = Dialog(filter, true);
  dialog->show();
  // Sixty characters are typed, and the checks expect the edit to stop at fifty.
  Type(*dialog, QString(60, QLatin1Char('a')));
  EXPECT_EQ(Edit(*dialog)->text().size(), 50);
}

// The cases follow the order of the checks: blank, bad address, bad domain, a duplicate of ann
// (even with a leading space), and then the own address. A refusal leaves the filter empty with
// Origin still orSystem; only an accepted entry sets orUser.
TEST_F(DlgFriendsTest, OkRefusesInOrderKeepingTheDialogOpenAndTheFilterAsItWas) {
  const struct {
    TFriendType type;
    QString entry;
    QString shown;
  } cases[] = {
      {User, QStringLiteral("   "), QStringLiteral("You cannot leave this field blank.")},
      {Domain, QStringLiteral("ann @friends.org"),
       QStringLiteral("This is not a valid e-mail address.")},
      {User, QStringLiteral("friends.org"), QStringLiteral("This is not a valid e-mail address.")},
      {User, QStringLiteral("a@b@friends.org"),
       QStringLiteral("This is not a valid e-mail address.")},
      {Domain, QStringLiteral("ann@friends.org"),
       QStringLiteral("This is not a valid domain name.")},
      {User, QStringLiteral(" ann@friends.org"),
       QStringLiteral("You already have a similar filter.")},
      {User, QStringLiteral("pat@EXAMPLE.com"),
       QStringLiteral("You cannot add your own e-mail address to the Friends list.")},
  };
  TFriendFilter filter;
  const auto dialog = Dialog(filter, true);
  dialog->show();
  for (const auto& c : cases) {
    Choose(*dialog, c.type);
    Type(*dialog, c.entry);
    EXPECT_EQ(test::Refused(*dialog), c.shown) << c.entry.toStdString();
    // The entry stays for the user to mend, selected.
    EXPECT_EQ(Edit(*dialog)->text(), c.entry);
    EXPECT_EQ(filter.Text2(), "");
    EXPECT_EQ(filter.Origin, orSystem);
  }
  Choose(*dialog, Domain);
  Type(*dialog, QStringLiteral("friends.org"));
  test::Click(dialog.get(), QStringLiteral("btnOK"));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(filter.Description(), "Domain is 'friends.org'");
  EXPECT_EQ(filter.Origin, orUser);
}

TEST_F(DlgFriendsTest, EditingIntoACopyOfAnotherFriendIsAllowedCancelChangesNothing) {
  // Adding ann again would be refused as a duplicate, yet turning bob into ann while editing bob
  // is accepted.
  TFilter* bob = AddFriend("bob@friends.org", User);
  auto dialog = Dialog(*bob, false);
  dialog->show();
  Type(*dialog, QStringLiteral("ann@friends.org"));
  // Cancel must leave bob as it was, even though the edit already held ann.
  test::Click(dialog.get(), QStringLiteral("btnCancel"));
  EXPECT_EQ(bob->Description(), "User is 'bob@friends.org'");

  dialog = Dialog(*bob, false);
  dialog->show();
  Type(*dialog, QStringLiteral("ann@friends.org"));
  test::Click(dialog.get(), QStringLiteral("btnOK"));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(bob->Description(), "User is 'ann@friends.org'");
}

TEST_F(DlgFriendsTest, FromAMessageOffersItsSenderItsDomainAndItsRecipient) {
  const auto message = Message("Ann Baker <Ann@Mail.Friends.org>", "News <news@lists.example.org>");
  TFriendFilter filter;
  // The two flags are false, so the message counts as live mail rather than killed mail, as the
  // comments below show.
  const auto dialog = Dialog(filter, true, {message.get(), false, false});
  dialog->show();
  EXPECT_EQ(Checked(*dialog), User);
  // The sender's display name is dropped and its case kept, and Domain takes the part after "@",
  // subdomain included.
  EXPECT_EQ(Edit(*dialog)->text(), QStringLiteral("Ann@Mail.Friends.org"));
  Choose(*dialog, Domain);
  EXPECT_EQ(Edit(*dialog)->text(), QStringLiteral("Mail.Friends.org"));
  Choose(*dialog, MailingList);
  EXPECT_EQ(Edit(*dialog)->text(), QStringLiteral("news@lists.example.org"));
  // Live Mail: no Message group, nothing to rescue.
  EXPECT_FALSE(dialog->findChild<QGroupBox*>(QStringLiteral("gbMessage"))->isVisible());
  test::Click(dialog.get(), QStringLiteral("btnOK"));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->Rescue());
  // The filter takes the type that was checked at OK, the recipient here, not the type first
  // offered.
  EXPECT_EQ(filter.Description(), "Mailing list 'news@lists.example.org'");
}

TEST_F(DlgFriendsTest, FromKilledMailTheMessageGroupOffersToRescueOrRestore) {
  const auto message = Message("bob@example.net", "me@example.com");
  for (const bool restores : {false, true}) {
    TFriendFilter filter;
    // Both settings of restores are run with killed mail; restores changes only the check box's
    // wording.
    const auto dialog = Dialog(filter, true, {message.get(), true, restores});
    dialog->show();
    auto* rescue = dialog->findChild<QCheckBox*>(QStringLiteral("chkRescue"));
    EXPECT_TRUE(dialog->findChild<QGroupBox*>(QStringLiteral("gbMessage"))->isVisible());
    EXPECT_EQ(rescue->text(), restores ? QStringLiteral("&Restore message automatically")
                                       : QStringLiteral("&Rescue message automatically"));
    // The box starts checked, and Rescue follows it while the dialog is open.
    EXPECT_TRUE(rescue->isChecked());
    EXPECT_TRUE(dialog->Rescue());
    rescue->setChecked(false);
    EXPECT_FALSE(dialog->Rescue());
  }
}

TEST_F(DlgFriendsTest, WithoutTheMessageGroupTheDialogIsShorter) {
  const auto message = Message("bob@example.net", "me@example.com");
  TFriendFilter filter;
  const auto live = Dialog(filter, true, {message.get(), false, false});
  const auto killed = Dialog(filter, true, {message.get(), true, false});
  live->show();
  killed->show();
  EXPECT_EQ(live->width(), killed->width());
  EXPECT_LT(live->height(), killed->height());
  const QGroupBox* group = killed->findChild<QGroupBox*>(QStringLiteral("gbMessage"));
  // Hiding the group must free at least its own height while leaving the width unchanged.
  EXPECT_GE(killed->height() - live->height(), group->height());
}

TEST_F(DlgFriendsTest, HelpIsEnabledByWhatItOpens) {
  TFriendFilter filter;
  const auto dialog = Dialog(filter, true);
  auto* help = dialog->findChild<QPushButton*>(QStringLiteral("btnHelp"));
  EXPECT_EQ(help->text(), QStringLiteral("&Help"));
  // Help is disabled until SetHelp supplies something for it to open.
  EXPECT_FALSE(help->isEnabled());
  int opened = 0;
  dialog->SetHelp([&opened] { ++opened; });
  dialog->show();
  test::Click(dialog.get(), QStringLiteral("btnHelp"));
  EXPECT_EQ(opened, 1);
  // The callback runs once, and the dialog stays open.
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Friend Properties"));
}

// The command line's `filters add friend` refuses what the dialog refuses, with the same text.
TEST_F(DlgFriendsTest, TheCommandLineRefusesTheSameEntriesWithTheSameTexts) {
  test::TTempDir home;
  // Every run gets the temporary home folder, so the runs share one Filters.dat and one account.
  const auto run = [&home](std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--home", home.Path()});
    return test::RunTarnwell(args, input);
  };
  // Sets up an account whose address becomes the own address the command line refuses, matching
  // the own list passed to the dialog below.
  ASSERT_EQ(run({"accounts", "add", "pop3", "--description", "Home", "--name", "Pat", "--email",
                 "pat@example.com", "--pop3", "127.0.0.1:1110", "--user", "pat", "--smtp",
                 "127.0.0.1", "--password-stdin"},
                "pw\n")
                .status,
            0);
  ASSERT_EQ(run({"filters", "add", "friend", "--address", "ann@friends.org"}).status, 0);
  // Loads the friends list written by the command line, so the dialog checks its duplicates
  // against the same ann entry.
  TFilterList stored(home / "Filters.dat");
  stored.Load(true);
  stored.AutoSave = false;

  const struct {
    TFriendType type;
    const char* option;
    std::string entry;
    // The entry itself is at fault: the command line names the option.
    bool ofEntry;
  } cases[] = {
      {User, "--address", " ", true},
      {Domain, "--domain", "friends .org", true},
      {User, "--address", "friends.org", true},
      {Domain, "--domain", "ann@friends.org", true},
      {User, "--address", "ann@friends.org", false},
      {MailingList, "--mailing-list", "PAT@example.com", false},
  };
  for (const auto& c : cases) {
    const test::TRunResult command = run({"filters", "add", "friend", c.option, c.entry});
    // Each refused entry exits with status 2.
    EXPECT_EQ(command.status, 2) << c.entry;

    TFriendFilter filter;
    TFriendsDlg dialog(filter, true, stored, {"pat@example.com"}, dialogs);
    dialog.show();
    Choose(dialog, c.type);
    Type(dialog, QString::fromStdString(c.entry));
    const std::string shown = test::Refused(dialog).toStdString();
    ASSERT_FALSE(shown.empty()) << c.entry;
    // The command line repeats the dialog's text after "tarnwell: ", naming the option first only
    // when the entry itself is malformed; a duplicate or an own address gets no option name.
    EXPECT_EQ(
        command.err,
        "tarnwell: " + (c.ofEntry ? std::string(c.option) + ": " : std::string()) + shown + "\n");
  }
}

}  // namespace
}  // namespace tarnwell
