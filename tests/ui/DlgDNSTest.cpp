#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "complaints/ui/DlgDNS.h"
#include "message/DomainLists.h"
#include "platform/ui/QtEventLoop.h"
#include "shell/ProgramFolders.h"
#include "tests/support/FakeResolver.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiDriver.h"

namespace tarnwell {
namespace {

using Lines = std::vector<std::string>;
using test::TFakeResolver;

const char* const kTwoPrefixes = "www.\r\nns.\r\n";

// The names of the spam shop's zone, all on 127.0.0.1, and the host name of 127.0.0.1.
TFakeResolver::TZone ShopZone(bool reverse) {
  TFakeResolver::TZone zone;
  for (const char* name : {"mail.spam-shop.test", "www.spam-shop.test", "ns.spam-shop.test"})
    zone.Addresses[name] = "127.0.0.1";
  if (reverse) zone.HostNames["127.0.0.1"] = "Mail.Spam-Shop.test";
  return zone;
}

// Yields null while no modal widget is up or the one up is not a lookup window, so the When
// predicate tests it before calling Finished.
TDNSDlg* LookupWindow() { return qobject_cast<TDNSDlg*>(QApplication::activeModalWidget()); }

// What the window showed: its rows as "name|address|time", a time in milliseconds as "#".
struct TShown {
  Lines rows;
  std::string status;
  std::string button;
  bool buttonEnabled = false;
};

TShown Shown(const TDNSDlg& window) {
  TShown shown;
  const auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lvDNS"));
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = list->topLevelItem(i);
    bool number = false;
    // The parse only tests whether the time column is a number. For example "12" is shown as "#",
    // while an empty cell stays empty, giving "name||" for a row still waiting.
    row->text(2).toUInt(&number);
    shown.rows.push_back(row->text(0).toStdString() + "|" + row->text(1).toStdString() + "|" +
                         (number ? "#" : row->text(2).toStdString()));
  }
  shown.status = window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text().toStdString();
  const auto* button = window.findChild<QPushButton*>(QStringLiteral("btnClose"));
  shown.button = button->text().toStdString();
  shown.buttonEnabled = button->isEnabled();
  return shown;
}

// A program folder with the top-level domain "test" and, when given, a "Lookups.txt".
class DNSDlgTest : public ::testing::Test {
 protected:
  // The order matters: the loop is installed before anything pumps events, and the folder is set
  // and TLD.dat written before LoadDomainLists reads them.
  DNSDlgTest() {
    TEventLoop::Install(&loop);
    TProgramFolders::SetProgramFolder(dir.Path());
    test::WriteFileText(dir / "TLD.dat", "test\r\n");
    LoadDomainLists(dir.Path());
  }
  ~DNSDlgTest() override {
    // Reloads the lists from the normal data folder so that later tests do not keep the "test"
    // top-level domain.
    LoadDomainLists(TProgramFolders::DataFolder());
    TEventLoop::Install(nullptr);
  }

  void WriteLookups(const char* text) {
    if (text) test::WriteFileText(dir / "Lookups.txt", text);
  }

  // Looks `name` up in the modal window, closing it once it has finished; gives what it showed
  // then, and the name it ended with in `result`.
  TShown LookUp(const std::string& name, std::string& result) {
    TShown shown;
    // The hook must be armed first: the call below runs the window modally and does not return
    // until the click in the hook closes it.
    test::When([] { return LookupWindow() && LookupWindow()->Finished(); },
               [&shown] {
                 shown = Shown(*LookupWindow());
                 test::Click(LookupWindow(), QStringLiteral("btnClose"));
               });
    result = LookUpDomain(name, nullptr);
    return shown;
  }

  TQtEventLoop loop;
  test::TTempDir dir;
};

TEST_F(DNSDlgTest, TheNameComesFirstThenOneRowPerPrefixOnItsRegisteredDomain) {
  const struct {
    const char* lookups;  // none without a file
    const char* name;
    bool reverse;  // the resolver knows the host name of 127.0.0.1
    Lines rows;
    const char* result;
  } cases[] = {
      {kTwoPrefixes,
       "Smtp.Mail.SPAM-SHOP.test",
       true,
       {"smtp.mail.spam-shop.test|Unknown|", "www.spam-shop.test|127.0.0.1|#",
        "ns.spam-shop.test|127.0.0.1|#"},
       "Smtp.Mail.SPAM-SHOP.test"},
      // The host name replaces the address, and the prefixes go on its registered domain.
      {kTwoPrefixes,
       "127.0.0.1",
       true,
       {"mail.spam-shop.test|127.0.0.1|#", "www.spam-shop.test|127.0.0.1|#",
        "ns.spam-shop.test|127.0.0.1|#"},
       "Mail.Spam-Shop.test"},
      {kTwoPrefixes, "127.000.0.1", false, {"127.000.0.1|127.0.0.1|#"}, "127.000.0.1"},
      {nullptr,
       "mail.spam-shop.test",
       true,
       {"mail.spam-shop.test|127.0.0.1|#"},
       "mail.spam-shop.test"},
      {"www.\r\n", "spam-shop.invalid", true, {"spam-shop.invalid|Unknown|"}, "spam-shop.invalid"},
  };
  for (const auto& c : cases) {
    // Removes the previous case's file, so the case with no lookups really runs without one;
    // removing a file that does not exist only fails quietly.
    std::remove((dir / "Lookups.txt").c_str());
    WriteLookups(c.lookups);
    TFakeResolver resolver(ShopZone(c.reverse));
    std::string result;
    const TShown shown = LookUp(c.name, result);
    EXPECT_EQ(shown.rows, c.rows) << c.name;
    EXPECT_EQ(shown.status, "Done.") << c.name;
    EXPECT_EQ(shown.button, "&Close") << c.name;
    EXPECT_TRUE(shown.buttonEnabled) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

// "&Cancel" while the second row waits for its answer: that row finishes, no third one comes.
TEST_F(DNSDlgTest, CancelLetsTheRowUnderWayFinishAndSkipsTheRest) {
  WriteLookups(kTwoPrefixes);
  TFakeResolver resolver(ShopZone(false));
  Lines questions;
  std::optional<TShown> atCancel;
  // The resolver reports each question as it is asked. The first question for the "www" row clicks
  // Cancel and takes a snapshot, and the atCancel guard keeps this to once.
  resolver.OnQuestion = [&](const std::string& name) {
    questions.push_back(name);
    if (name != "www.spam-shop.test" || atCancel) return;
    test::Click(LookupWindow(), QStringLiteral("btnClose"));
    atCancel = Shown(*LookupWindow());
  };
  std::string result;
  const TShown shown = LookUp("mail.spam-shop.test", result);
  ASSERT_TRUE(atCancel);
  EXPECT_EQ(atCancel->rows, (Lines{"mail.spam-shop.test|127.0.0.1|#", "www.spam-shop.test||"}));
  EXPECT_EQ(atCancel->status, "Checking...");
  EXPECT_EQ(atCancel->button, "&Cancel");
  // After the click the button stays disabled until the row under way has its answer.
  EXPECT_FALSE(atCancel->buttonEnabled);
  EXPECT_EQ(shown.rows,
            (Lines{"mail.spam-shop.test|127.0.0.1|#", "www.spam-shop.test|127.0.0.1|#"}));
  EXPECT_EQ(shown.status, "Aborted.");
  EXPECT_EQ(shown.button, "&Close");
  EXPECT_TRUE(shown.buttonEnabled);
  // Proves that the cancel stopped the "ns" row before its question was ever asked.
  EXPECT_EQ(std::count(questions.begin(), questions.end(), "ns.spam-shop.test"), 0);
}

// Builds the window by hand rather than through LookUpDomain, so the state before show can be
// checked.
TEST_F(DNSDlgTest, TheWindowShowsItsColumnsAndStartsOnlyWhenShown) {
  WriteLookups(kTwoPrefixes);
  TFakeResolver resolver(ShopZone(true));
  TDNSDlg window;
  window.SetName("127.0.0.1");
  EXPECT_EQ(window.windowTitle().toStdString(), "Domain Lookup");
  const auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lvDNS"));
  const QTreeWidgetItem* header = list->headerItem();
  EXPECT_EQ((Lines{header->text(0).toStdString(), header->text(1).toStdString(),
                   header->text(2).toStdString()}),
            (Lines{"Name", "Address", "Time"}));
  EXPECT_TRUE(header->textAlignment(2) & Qt::AlignRight);
  EXPECT_EQ(Shown(window).status, "Checking...");
  EXPECT_EQ(Shown(window).button, "&Cancel");
  // Pumps events with the window hidden. No question may reach the resolver, because lookups begin
  // only on show.
  ProcessMessages();
  EXPECT_EQ(resolver.Questions(), 0);
  EXPECT_EQ(list->topLevelItemCount(), 0);

  window.show();
  test::PumpUntil([&] { return window.Finished(); }, "the lookups");
  EXPECT_EQ(window.Name(), "Mail.Spam-Shop.test");
  EXPECT_EQ(list->topLevelItemCount(), 3);
  EXPECT_TRUE(list->topLevelItem(0)->textAlignment(2) & Qt::AlignRight);
  // The last row finished is left as the current item.
  EXPECT_EQ(list->currentItem(), list->topLevelItem(2));
}

}  // namespace
}  // namespace tarnwell
