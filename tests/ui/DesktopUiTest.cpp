#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <csignal>
#include <string>
#include <vector>

#include "accounts/AccountList.h"
#include "accounts/ui/DlgNewAccount.h"
#include "app/AppWindow.h"
#include "app/ui/DesktopUi.h"
#include "app/ui/DlgSettings.h"
#include "filtering/DataFiles.h"
#include "filtering/FilterList.h"
#include "filtering/Filters.h"
#include "mainwindow/ui/FmMain.h"
#include "mainwindow/ui/HotButton.h"
#include "message/SvcString.h"
#include "platform/Registry.h"
#include "shell/LogFile.h"
#include "shell/ProgramFolders.h"
#include "shell/Settings.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/TrayIcon.h"
#include "tests/accounts/ScriptedAccount.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualTimeLoop.h"
#include "tests/support/program/ProgramEnvironment.h"
#include "tests/ui/NewAccountDriver.h"
#include "tests/ui/UiDriver.h"

namespace tarnwell {
namespace {

// Answers the next message dialog with the button `button`, noting its text in `seen`.
void AnswerMessage(std::vector<QString>& seen, const char* button) {
  test::WhenModal([&seen, button](QWidget* dialog) {
    seen.push_back(static_cast<TMessageDlg*>(dialog)->ShownText());
    test::Click(dialog, QString::fromLatin1(button));
  });
}

// A first start runs the New Account Wizard and then opens the main window, whether the wizard
// made an account or was cancelled. The offscreen desktop has no tray, so the program says so
// first, and closing the window, once confirmed, ends it.
TEST(DesktopSessionTest, AFirstStartRunsTheNewAccountWizardThenOpensTheMainWindow) {
  ASSERT_FALSE(TQtTrayIcon::TrayAvailable());
  for (const bool finish : {true, false}) {
    SCOPED_TRACE(finish ? "finished" : "cancelled");
    test::TTempDir home;
    TProgramFolders::SetProgramFolder(home.Path());
    std::vector<QString> seen;
    QString selector;
    int status = -1;
    {
      TDesktopSession session;
      AnswerMessage(seen, "btnOK");
      test::When([] { return qobject_cast<TNewAccountDlg*>(QApplication::activeModalWidget()); },
                 [finish] {
                   auto& wizard = *qobject_cast<TNewAccountDlg*>(QApplication::activeModalWidget());
                   test::TWizardEntry entry = test::CompleteEntry();
                   entry["edPop3Server"] = entry["edSmtpServer"] = "127.0.0.1";
                   test::Enter(wizard, entry);
                   if (!finish) {
                     test::Click(&wizard, QStringLiteral("btnCancel"));
                     return;
                   }
                   test::GoTo(wizard, TNewAccountDlg::tsDone);
                   test::PressNext(wizard);
                 });
      test::When(
          [&session] {
            return session.MainWindow().Window() && !QApplication::activeModalWidget();
          },
          [&session, &seen, &selector] {
            selector = session.MainWindow()
                           .Window()
                           ->findChild<QComboBox*>(QStringLiteral("cbAccounts"))
                           ->currentText();
            AnswerMessage(seen, "btnYes");
            session.MainWindow().Window()->close();
          });
      status = session.Run({});
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen,
              (std::vector<QString>{DialogText(kNoTrayWarning), DialogText(kCloseEndsProgram)}));
    EXPECT_EQ(selector, finish ? QStringLiteral("Home") : QStringLiteral("(No accounts)"));

    TRegistryStore store(home.Path() + "Registry.db");
    TRegistryStore::Install(&store);
    TAccountList accounts;
    accounts.Init(nullptr);
    ASSERT_EQ(accounts.Count(), finish ? 1 : 0);
    if (finish) {
      EXPECT_EQ(accounts.Items(0)->Description, "Home");
      EXPECT_EQ(accounts.Items(0)->Email, "pat.doe@example.com");
    }
    TRegistryStore::Install(nullptr);
  }
}

// A termination request while the wizard waits for the user ends the program: the wizard is
// cancelled and no main window opens.
TEST(DesktopSessionTest, ATerminationRequestEndsTheProgramWhileTheWizardAsks) {
  test::TTempDir home;
  TProgramFolders::SetProgramFolder(home.Path());
  std::vector<QString> seen;
  bool windowOpened = false;
  int status = -1;
  {
    TDesktopSession session;
    AnswerMessage(seen, "btnOK");
    test::When([] { return qobject_cast<TNewAccountDlg*>(QApplication::activeModalWidget()); },
               [] { ::raise(SIGTERM); });
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout,
                     [&] { windowOpened = windowOpened || session.MainWindow().Window(); });
    watch.start(10);
    status = session.Run({});
  }
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(windowOpened);
}

// Leaves the settings, a marking filter for "lottery" and scripted accounts of these descriptions
// in the program folder `home`, as an earlier run would; the accounts check only on schedule.
void Prepare(const std::string& home, const std::vector<std::string>& descriptions) {
  TRegistryStore store(home + "Registry.db");
  TRegistryStore::Install(&store);
  TSettings settings(&store);
  InstallSettings(&settings);
  settings.SaveAll();
  InstallDataFiles();
  TFilterList filters(home + "Filters.dat");
  filters.Load(true);
  test::AddSubjectFilter(filters, "lottery", acMark);
  filters.Save();
  {
    TAccountList list;
    list.Init(&filters);
    for (const std::string& description : descriptions) {
      auto account = std::make_unique<test::TScriptedAccount>();
      account->Description = description;
      account->Email = "me@example.com";
      account->Password = ScramblePassword("pw");
      account->DialUp = false;
      account->CheckTypes = 4;
      list.Add(std::move(account));
    }
  }
  InstallSettings(nullptr);
  TRegistryStore::Install(nullptr);
}

// The desktop's main window on the running program: the program's own start-up and commands
// open it, checks refresh it, and its closing comes back to the program.
class DesktopMainWindowTest : public ::testing::Test {
 protected:
  DesktopMainWindowTest() {
    TProgramFolders::SetProgramFolder(folder.Path());
    Prepare(folder.Path(), {"Home", "Work"});
    TEventLoop::Install(&loop);
    InstallUserInterface({.Dialogs = &dialogs, .Tray = &tray, .MainWindow = &host});
    app = std::make_unique<TAppWindow>(std::vector<std::string>{}, loop);
    EXPECT_TRUE(app->FormCreate());
    loop.Pump(0);
  }
  ~DesktopMainWindowTest() override {
    app.reset();
    InstallUserInterface({});
    TEventLoop::Install(nullptr);
  }

  [[nodiscard]] test::TScriptedAccount& Account(int i) const {
    return static_cast<test::TScriptedAccount&>(*app->Accounts()->Items(i));
  }

  test::TTempDir folder;
  test::TManualClock clock;
  test::TVirtualTimeLoop loop{clock};
  test::TScriptedKind kind;
  TQtMessageDialogs dialogs;
  TMemoryTrayIcon tray;
  TDesktopMainWindow host{dialogs, {}};
  std::unique_ptr<TAppWindow> app;
};

TEST_F(DesktopMainWindowTest, TheWindowSuspendsChecksRefusesToCloseInOneAndIsFreedWhenClosed) {
  ASSERT_TRUE(app->Initialized);
  app->miOpenClick();
  ASSERT_TRUE(host.IsVisible());
  const QPointer<TFmMain> window = host.Window();
  EXPECT_TRUE(app->Accounts()->Suspended);
  EXPECT_EQ(tray.Top(), TTrayImage::Suspend);
  EXPECT_TRUE(app->Gate().IsFree());

  Account(1).Mailbox = {{"w1", "From: bob@example.net\nSubject: Hi\n\nHello.\n"},
                        {"w2", "From: eve@example.net\nSubject: lottery\n\nWin.\n"}};
  bool refused = false;
  Account(1).OnFetch = [&](int32_t) { refused = !window->close() && window->isVisible(); };
  app->miCheckAllClick();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(window->isEnabled());
  // The check refreshed the selector.
  EXPECT_EQ(window->findChild<QComboBox*>(QStringLiteral("cbAccounts"))->itemText(1),
            QStringLiteral("Work (2 new)"));

  Settings().ResetCountOnClose = false;
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(host.IsVisible());
  EXPECT_EQ(host.Window(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_FALSE(app->Accounts()->Suspended);
  EXPECT_EQ(Account(1).NewCount, 0);
  // The possible spam stays in Live Mail, and the icon says so.
  EXPECT_EQ(tray.Top(), TTrayImage::NewPossible);
  EXPECT_EQ(tray.Depth(), 2);
  EXPECT_TRUE(app->MenuState().ExitEnabled);
}

TEST_F(DesktopMainWindowTest, TheProgramEndingInTheMiddleOfACheckClosesTheWindow) {
  app->miOpenClick();
  ASSERT_TRUE(host.IsVisible());
  EXPECT_FALSE(app->MenuState().ExitEnabled);
  Account(0).Mailbox = {{"h1", "From: bob@example.net\nSubject: Hi\n\nHello.\n"}};
  Account(0).OnFetch = [this](int32_t) { app->Close(); };
  app->miCheckAllClick();
  EXPECT_FALSE(host.IsVisible());
  EXPECT_TRUE(loop.Terminated());
}

// The running program's settings request ("tarnwell SETTINGS" again) opens the window and its
// settings dialog once; OK saves the settings, and the window and the program follow them.
TEST_F(DesktopMainWindowTest, TheSettingsRequestOpensTheDialogAndOkSavesTheSettings) {
  app->LastPurgeDate = 45000;
  app->InvokeTarnwell(4);
  ASSERT_TRUE(host.IsVisible());
  EXPECT_TRUE(host.IsSettingsDialogOpen());
  // A second request while the first is on its way opens no second dialog.
  app->InvokeTarnwell(4);
  int opened = 0;
  test::WhenModal([&](QWidget* modal) {
    ++opened;
    auto* dialog = qobject_cast<TSettingsDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), host.Window());
    EXPECT_TRUE(host.IsSettingsDialogOpen());
    dialog->findChild<QCheckBox*>(QStringLiteral("chkButtonText"))->setChecked(false);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkLogging"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("edAutoDelKilled"))->setText(QStringLiteral("7"));
    dialog->findChild<QLineEdit*>(QStringLiteral("edEmailProgram"))
        ->setText(QStringLiteral("mutt"));
    test::Click(dialog, QStringLiteral("btnOk"));
  });
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, 1);
  EXPECT_FALSE(host.IsSettingsDialogOpen());

  TSettings stored;
  stored.Load();
  EXPECT_FALSE(stored.ToolBarText);
  EXPECT_TRUE(stored.Logging);
  EXPECT_EQ(stored.AutoPurgeDays, 7);
  EXPECT_EQ(stored.EmailClient, "mutt");
  EXPECT_EQ(host.Window()->findChild<QToolBar*>(QStringLiteral("tbMain"))->toolButtonStyle(),
            Qt::ToolButtonIconOnly);
  EXPECT_TRUE(host.Window()->findChild<QAction*>(QStringLiteral("tbtEmailProgram"))->isEnabled());
  EXPECT_EQ(app->LastPurgeDate, 0);
  EXPECT_TRUE(app->Accounts()->Logging);
  ProgramLog().SetEnabled(false);
}

// Cancel saves nothing; a save that fails is shown, and the window stays.
TEST_F(DesktopMainWindowTest, TheSettingsButtonSavesNothingOnCancelAndShowsAFailedSave) {
  app->miOpenClick();
  ASSERT_TRUE(host.IsVisible());
  THotButton* button = host.Window()->HotButton(kSettingsTag);
  ASSERT_TRUE(button->isEnabled());
  const auto open = [button](const char* answer) {
    test::WhenModal([answer](QWidget* dialog) {
      dialog->findChild<QCheckBox*>(QStringLiteral("chkShowHints"))->setChecked(false);
      test::Click(dialog, QString::fromLatin1(answer));
    });
    button->click();
  };
  open("btnCancel");
  TSettings stored;
  stored.Load();
  EXPECT_TRUE(stored.ShowHints);

  // Another process holds the store.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(TRegistryStore::Current().FileName().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  TRegistryStore::Current().SetBusyTimeout(0);
  QString shown;
  test::WhenModal([&shown](QWidget* dialog) {
    test::WhenModal(
        [&shown](QWidget* message) {
          shown = static_cast<TMessageDlg*>(message)->ShownText();
          static_cast<QDialog*>(message)->accept();
        },
        dialog);
    dialog->findChild<QCheckBox*>(QStringLiteral("chkShowHints"))->setChecked(false);
    test::Click(dialog, QStringLiteral("btnOk"));
  });
  button->click();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Could not save program settings.\n")))
      << shown.toStdString();
  EXPECT_FALSE(Settings().ShowHints);
  EXPECT_TRUE(host.IsVisible());
}

// Without a tray the program shows its window instead of running unseen, and closing the
// window, once confirmed, ends it.
TEST(DesktopSessionTest, WithoutATrayTheWindowOpensAndClosingItEndsTheProgram) {
  ASSERT_FALSE(TQtTrayIcon::TrayAvailable());
  test::TTempDir home;
  TProgramFolders::SetProgramFolder(home.Path());
  Prepare(home.Path(), {"Home"});
  test::TScriptedKind kind;
  std::vector<QString> seen;
  int status = -1;
  {
    TDesktopSession session;
    AnswerMessage(seen, "btnOK");
    // The window's close asks from within the handler that closes it.
    test::When(
        [&session] { return session.MainWindow().Window() && !QApplication::activeModalWidget(); },
        [&session, &seen] {
          AnswerMessage(seen, "btnYes");
          session.MainWindow().Window()->close();
        });
    status = session.Run({});
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen,
            (std::vector<QString>{DialogText(kNoTrayWarning), DialogText(kCloseEndsProgram)}));
}

}  // namespace
}  // namespace tarnwell
