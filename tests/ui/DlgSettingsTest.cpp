/*
 * Tests the settings dialog, the template editor it opens and the file picker for a mail program
 * by driving their widgets. TAnswers answers whatever message dialog comes up, found by polling on
 * a timer, and records its text, so refusals and questions can be checked. DlgSettingsTest links
 * each new dialog to its own filter list, templates, account list and recent-complaints list.
 * Effects meant to happen at once show on those objects; effects of OK show in the shared
 * settings. Open() replaces the previous dialog, so a test can change settings and reopen.
 * DlgEditComplaintsTest drives the editor alone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "accounts/AccountList.h"
#include "app/ui/DlgSettings.h"
#include "complaints/RecentComplaints.h"
#include "complaints/TemplateFields.h"
#include "complaints/Templates.h"
#include "complaints/ui/DlgEditComplaints.h"
#include "filtering/FilterList.h"
#include "filtering/FilterTypes.h"
#include "filtering/Filters.h"
#include "filtering/ui/SpeedPopUp.h"
#include "message/SvcString.h"
#include "platform/Files.h"
#include "shell/LogFile.h"
#include "shell/ProgramFolders.h"
#include "shell/SettingsFields.h"
#include "shell/ui/DlgMessage.h"
#include "tests/support/program/ProgramEnvironment.h"
#include "tests/ui/UiDriver.h"

namespace tarnwell {
namespace {

const QString kBlank = QStringLiteral("You cannot leave this field blank.");

// The text a refused number is expected to show; Range(1, 60) gives "You must enter a number
// between 1 and 60 in this field.".
QString Range(int low, int high) {
  return QStringLiteral("You must enter a number between %1 and %2 in this field.")
      .arg(low)
      .arg(high);
}

// Answers every message dialog that shows while it lives, writing down its text: with the
// answers queued (true: OK or Yes, false: No), then with OK or Yes.
class TAnswers {
 public:
  TAnswers() {
    // A QTimer fires only while an event loop turns, such as the one a modal dialog runs. At each
    // 5 ms tick the active modal widget is checked.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<TMessageDlg*>(QApplication::activeModalWidget());
      // Other modal widgets, and a message dialog no longer visible, are left alone.
      if (!dialog || !dialog->isVisible()) return;
      Texts.push_back(dialog->ShownText());
      // An empty queue answers yes; otherwise the front answer is used and removed, so Queued =
      // {false} says No once and yes after that.
      const bool yes = Queued.empty() || Queued.front();
      if (!Queued.empty()) Queued.pop_front();
      yes ? dialog->accept() : dialog->reject();
    });
    timer_.start();
  }

  std::vector<QString> Texts;
  std::deque<bool> Queued;

 private:
  // Owned by the object, so destroying it stops the polling.
  QTimer timer_;
};

// The dialog over a program folder with the shipped templates, a filter list and the objects the
// dialog changes at once. Its members are open to the tables of cases below.
class DlgSettingsTest : public ::testing::Test, protected test::TProgramEnvironment {
 public:
  DlgSettingsTest() {
    // Read from Filters.dat in the fixture's program folder before any dialog is opened; Reload
    // fills the templates from that folder.
    filters = std::make_unique<TFilterList>(dir / "Filters.dat");
    filters->Load(true);
    templates.Reload();
  }

  TSettingsLinks Links() {
    // Points at the fixture's members, so the dialog changes them in place and the tests read them
    // back.
    TSettingsLinks links;
    links.Templates = &templates;
    links.Filters = filters.get();
    links.Accounts = &accounts;
    links.Recent = &recent;
    links.LastPurgeDate = &lastPurgeDate;
    links.Dialogs = &dialogs;
    // Each pair is a shown name and its command line. Item 0 of the combo is "(Other)", so the
    // first pair is item 1.
    links.MailPrograms = {{"Evolution", "evolution"}, {"Thunderbird", "thunderbird -mail"}};
    // A test swaps this for an empty list to show the dialog without a printer.
    links.PrinterFonts = [] {
      return QStringList{"DejaVu Sans", "DejaVu Serif", "Liberation Mono"};
    };
    return links;
  }

  TSettingsDlg& Open() {
    // Replacing the pointer destroys any dialog opened before, so each call starts from the
    // current settings.
    dialog = std::make_unique<TSettingsDlg>(settings, Links());
    dialog->show();
    return *dialog;
  }

  template <typename T = QWidget>
  T* Get(const char* name) const {
    // EXPECT rather than ASSERT because the function returns a value, which GoogleTest's fatal
    // assertions do not allow.
    auto* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QLineEdit* Edit(const char* name) const { return Get<QLineEdit>(name); }
  QCheckBox* Box(const char* name) const { return Get<QCheckBox>(name); }
  void SetBox(const char* name, bool checked) const { Box(name)->setChecked(checked); }
  static void Choose(QComboBox* box, int index) {
    // setCurrentIndex does not emit activated, which Qt sends only for a user's pick, so it is
    // emitted here to run the handlers such a pick would.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
  }
  [[nodiscard]] QString ShownPage() const {
    // Gives the name of the tab page showing, e.g. "tsAdvanced".
    return Get<QTabWidget>("pcSettings")->currentWidget()->objectName();
  }
  // Clicks OK: the dialog either closes with the settings written, or stays, having said why.
  void Ok() const { test::Click(dialog.get(), QStringLiteral("btnOk")); }

  // Declared first among the members, so it is destroyed last, after the dialog.
  TAnswers answers;
  std::unique_ptr<TFilterList> filters;
  TTemplates templates;
  TAccountList accounts;
  TRecentComplaints recent;
  // The last-purge value the dialog may reset; one test expects 0 here when fewer days are kept.
  int64_t lastPurgeDate = 45000;
  TQtMessageDialogs dialogs;
  std::unique_ptr<TSettingsDlg> dialog;
};

// OK refuses the first bad entry: its page comes forward, it gets the focus, and the text says
// what it must hold; the settings stay as they were.
TEST_F(DlgSettingsTest, OkRefusesTheFirstBadEntryOnItsPageWithItsText) {
  // Each case enters its bad values on a fresh dialog. Where two entries are bad, the expected
  // page and field show which is checked first: the password before the proxy, the pop-up seconds
  // before the days.
  const struct {
    const char* name;
    std::function<void(DlgSettingsTest&)> enter;
    const char* page;
    const char* field;
    QString text;
  } cases[] = {
      {"empty password with a proxy named",
       [](DlgSettingsTest& t) {
         t.SetBox("chkPassword", true);
         t.SetBox("chkProxy", true);
         t.Edit("edProxyName")->setText(QStringLiteral("proxy.example.net"));
       },
       "tsGeneral", "edPassword", kBlank},
      {"blank proxy name",
       [](DlgSettingsTest& t) {
         t.SetBox("chkProxy", true);
         t.Edit("edProxyName")->setText(QStringLiteral("   "));
       },
       "tsAdvanced", "edProxyName", kBlank},
      {"proxy port above 65535",
       [](DlgSettingsTest& t) {
         t.SetBox("chkProxy", true);
         t.Edit("edProxyName")->setText(QStringLiteral("proxy.example.net"));
         t.Edit("edProxyPort")->setText(QStringLiteral("65536"));
       },
       "tsAdvanced", "edProxyPort", Range(0, 65535)},
      {"pop-up seconds 0 before bad days",
       [](DlgSettingsTest& t) {
         t.SetBox("chkShowPopup", true);
         t.Edit("edClosePopup")->setText(QStringLiteral("0"));
         t.Edit("edAutoDelKilled")->setText(QStringLiteral("0"));
       },
       "tsDisplay", "edClosePopup", Range(1, 60)},
      {"mark-as-read seconds not a number",
       [](DlgSettingsTest& t) { t.Edit("edMarkAsRead")->setText(QStringLiteral("five")); },
       "tsMessages", "edMarkAsRead", Range(1, 60)},
      {"days 366", [](DlgSettingsTest& t) { t.Edit("edAutoDelKilled")->setText("366"); },
       "tsMessages", "edAutoDelKilled", Range(1, 365)},
      {"kilobytes 32768", [](DlgSettingsTest& t) { t.Edit("edLargeMsgSize")->setText("32768"); },
       "tsMessages", "edLargeMsgSize", Range(1, 32767)},
      {"manual complaints 1001",
       [](DlgSettingsTest& t) {
         t.SetBox("chkRecent", true);
         t.Edit("edRecent")->setText(QStringLiteral("1001"));
       },
       "tsAdvanced", "edRecent", Range(1, 1000)},
  };
  // OK is refused in every case, so one snapshot serves them all.
  const TSettings before = settings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    c.enter(*this);
    // Cleared after the entries, so only the messages OK brings up count.
    answers.Texts.clear();
    Ok();
    EXPECT_TRUE(dialog->isVisible());
    // Exactly one message, with the expected text.
    EXPECT_EQ(answers.Texts, std::vector<QString>{c.text});
    EXPECT_EQ(ShownPage(), QString::fromLatin1(c.page));
    EXPECT_EQ(dialog->focusWidget(), Get(c.field));
    EXPECT_EQ(settings.UsePassword, before.UsePassword);
    EXPECT_EQ(settings.FTPProxy, before.FTPProxy);
    EXPECT_EQ(settings.ShowPopUp, before.ShowPopUp);
  }
}

// The entries whose boxes are off are not checked, and leave their settings as they were.
TEST_F(DlgSettingsTest, EntriesWhoseBoxesAreOffPassAndKeepTheirSettings) {
  settings.ShowPopUp = true;
  settings.FTPProxy = true;
  settings.FTPProxyName = "proxy.example.net";
  Open();
  SetBox("chkShowPopup", false);
  Edit("edClosePopup")->setText(QStringLiteral("none"));
  SetBox("chkProxy", false);
  Edit("edProxyName")->clear();
  Edit("edProxyPort")->setText(QStringLiteral("99999"));
  SetBox("chkRecent", false);
  Edit("edRecent")->setText(QStringLiteral("5000"));
  Ok();
  EXPECT_TRUE(answers.Texts.empty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(settings.ShowPopUp);
  // These keep the values the settings already held: the bad texts behind unticked boxes are not
  // taken.
  EXPECT_EQ(settings.HidePopUpAfter, 10);
  EXPECT_FALSE(settings.FTPProxy);
  // The cleared proxy name is still written, though its box is off, while the port keeps 21.
  EXPECT_EQ(settings.FTPProxyName, "");
  EXPECT_EQ(settings.FTPProxyPort, 21);
  EXPECT_FALSE(settings.RecentComplaints);
  EXPECT_EQ(settings.NumRecentComplaints, 50);
  // The recent-complaints list keeps its limit too.
  EXPECT_EQ(recent.MaxCount, 50);
}

// Every page's controls reach their settings on OK, and those that work at once reach the
// account list, the program log and the recent-complaints list; Cancel changes nothing.
TEST_F(DlgSettingsTest, OkWritesEveryPageIntoTheSettingsAndCancelNothing) {
  // The same entries serve the Cancel pass and the OK pass.
  const auto enter = [this] {
    Choose(Get<QComboBox>("cbEmailProgram"), 1);
    SetBox("chkEnableSounds", false);
    SetBox("chkPassword", true);
    Edit("edPassword")->setText(QStringLiteral("open sesame"));
    SetBox("chkButtonText", false);
    Get<QComboBox>("cbFont")->setCurrentIndex(2);
    SetBox("chkShowHints", false);
    SetBox("chkShowPopup", true);
    SetBox("chkClosePopup", false);
    Edit("edClosePopup")->setText(QStringLiteral(" 25 "));
    Get<QRadioButton>("rbIconNone")->setChecked(true);
    SetBox("chkResetIcon", false);
    auto* kinds = Get<QListWidget>("clbActiveFilters");
    kinds->item(1)->setCheckState(Qt::Unchecked);
    kinds->item(3)->setCheckState(Qt::Unchecked);
    SetBox("chkFriendsOnly", true);
    Get<QComboBox>("cbStdReaction")->setCurrentIndex(4);
    SetBox("chkAutoUpdates", false);
    Edit("edLargeMsgSize")->setText(QStringLiteral("200"));
    SetBox("chkSaveKilled", false);
    Edit("edAutoDelKilled")->setText(QStringLiteral("60"));
    Get<QComboBox>("cbPrinterFont")->setCurrentIndex(2);
    Get<QComboBox>("cbPrntFontSize")->setCurrentIndex(2);
    SetBox("chkMarkAsRead", false);
    Edit("edMarkAsRead")->setText(QStringLiteral("12"));
    Choose(Get<QComboBox>("cbStdUser"), 0);
    SetBox("chkProxy", true);
    Edit("edProxyName")->setText(QStringLiteral(" proxy.example.net "));
    Edit("edProxyPort")->setText(QStringLiteral("8021"));
    SetBox("chkDelBounces", false);
    Edit("edRecent")->setText(QStringLiteral("20"));
    Get<TSpeedPopUp>("spuStdAdrError")->Menu()->actions().at(0)->trigger();
    Get<TSpeedPopUp>("spuStdAdrCompl")->Menu()->actions().at(4)->trigger();
    SetBox("chkLogging", true);
  };

  const TSettings before = settings;
  Open();
  enter();
  test::Click(dialog.get(), QStringLiteral("btnCancel"));
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(settings.EmailClient, before.EmailClient);
  EXPECT_EQ(settings.ActiveFilters, before.ActiveFilters);
  EXPECT_EQ(settings.SkipSize, before.SkipSize);
  EXPECT_EQ(settings.ComplainAddr, before.ComplainAddr);
  // Logging is one of the effects meant to happen at once, so Cancel must not have reached the
  // account list either.
  EXPECT_FALSE(accounts.Logging);

  Open();
  enter();
  Ok();
  ASSERT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(answers.Texts.empty());
  const TSettings& s = settings;
  EXPECT_EQ(s.EmailClient, "evolution");
  EXPECT_FALSE(s.EnableSounds);
  EXPECT_TRUE(s.UsePassword);
  // Stored scrambled, not as typed.
  EXPECT_EQ(s.Password, ScramblePassword("open sesame"));
  EXPECT_FALSE(s.ToolBarText);
  // cbFont's item 2 stores 12.
  EXPECT_EQ(s.FontSize, 12);
  EXPECT_FALSE(s.ShowHints);
  EXPECT_TRUE(s.ShowPopUp);
  EXPECT_FALSE(s.HidePopup);
  // " 25 " is taken trimmed.
  EXPECT_EQ(s.HidePopUpAfter, 25);
  // rbIconNone stores 2; a later test shows 1 checking rbIconNewMail.
  EXPECT_EQ(s.IconMode, 2);
  EXPECT_FALSE(s.ResetCountOnClose);
  // Subject and country off; bits 1 and 3 always on.
  EXPECT_EQ(s.ActiveFilters, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 7));
  EXPECT_TRUE(s.AcceptFriendsOnly);
  EXPECT_EQ(s.StdAction, acKillAfterErrorMessage);
  EXPECT_FALSE(s.AutoCheckUpdates);
  // The edit is in kilobytes, so 200 gives 204800 bytes.
  EXPECT_EQ(s.SkipSize, 200 * 1024);
  EXPECT_FALSE(s.SaveKills);
  EXPECT_EQ(s.AutoPurgeDays, 60);
  EXPECT_EQ(s.PrinterFont, "Liberation Mono");
  // cbPrntFontSize's item 2 also stores 12.
  EXPECT_EQ(s.PrinterFontSize, 12);
  EXPECT_FALSE(s.AutoRead);
  EXPECT_EQ(s.AutoReadAfter, 12);
  // The list sorts the names: the administrators' template comes first.
  EXPECT_EQ(s.UserComplaint, "Standard administrator complaint");
  EXPECT_TRUE(s.FTPProxy);
  EXPECT_EQ(s.FTPProxyName, "proxy.example.net");
  EXPECT_EQ(s.FTPProxyPort, 8021);
  EXPECT_FALSE(s.BounceKill);
  EXPECT_EQ(s.NumRecentComplaints, 20);
  // Action 0 of the error pop-up and action 4 of the complaint pop-up produce these sets.
  EXPECT_EQ(s.RemoveAddr, rcSender | rcReplyTo);
  EXPECT_EQ(s.ComplainAddr, rcAbuse | rcPostmaster | rcWebmaster);
  EXPECT_TRUE(s.Logging);
  EXPECT_EQ(recent.MaxCount, 20);
  EXPECT_TRUE(accounts.Logging);
  EXPECT_TRUE(ProgramLog().Enabled());
  // The program log is process-wide, so it is switched off for the tests that follow.
  ProgramLog().SetEnabled(false);
}

TEST_F(DlgSettingsTest, TheControlsFollowTheBoxesThatEnableThem) {
  // Both on, so the killed-mail controls start enabled and can be seen to go off.
  settings.SaveKills = true;
  settings.AutoPurge = true;
  Open();
  const auto enabled = [this](const char* name) { return Get(name)->isEnabled(); };
  SetBox("chkPassword", false);
  EXPECT_FALSE(enabled("edPassword"));
  EXPECT_FALSE(enabled("lblPassword"));
  SetBox("chkPassword", true);
  EXPECT_TRUE(enabled("edPassword"));
  SetBox("chkShowPopup", false);
  for (const char* name : {"chkClosePopup", "edClosePopup", "udClosePopup", "lblClosePopup"})
    EXPECT_FALSE(enabled(name)) << name;
  SetBox("chkShowPopup", true);
  EXPECT_TRUE(enabled("udClosePopup"));

  // Message texts off: failed complaints cannot be recognised.
  auto* kinds = Get<QListWidget>("clbActiveFilters");
  SetBox("chkDelBounces", true);
  EXPECT_TRUE(enabled("chkAutoSetToKill"));
  kinds->item(2)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(enabled("chkDelBounces"));
  EXPECT_FALSE(enabled("chkAutoSetToKill"));
  kinds->item(2)->setCheckState(Qt::Checked);
  SetBox("chkDelBounces", false);
  // With bounces off, auto-kill goes dark again even though the message-text kind is back on.
  EXPECT_FALSE(enabled("chkAutoSetToKill"));
  SetBox("chkFriendsOnly", true);
  // Friends only makes the filter kinds moot, so the list goes dark.
  EXPECT_FALSE(kinds->isEnabled());

  EXPECT_TRUE(enabled("chkAskFirst"));
  SetBox("chkAutoDelKilled", false);
  EXPECT_FALSE(enabled("chkAskFirst"));
  SetBox("chkAutoDelKilled", true);
  SetBox("chkSaveKilled", false);
  // Saving kills off disables the whole group, including the ask-first box whose own box is on.
  for (const char* name :
       {"chkAutoDelKilled", "edAutoDelKilled", "lblAutoDelKilled", "chkAskFirst"})
    EXPECT_FALSE(enabled(name)) << name;

  SetBox("chkProxy", false);
  EXPECT_FALSE(enabled("edProxyName"));
  EXPECT_FALSE(enabled("edProxyPort"));
  SetBox("chkRecent", false);
  EXPECT_FALSE(enabled("edRecent"));
  EXPECT_FALSE(enabled("udRecent"));
  SetBox("chkRecent", true);
  EXPECT_TRUE(enabled("edRecent"));

  // The up-down buttons step the edit's number within its limits.
  auto* days = Get<QSpinBox>("udAutoDelKilled");
  Edit("edAutoDelKilled")->setText(QStringLiteral("365"));
  days->stepUp();
  EXPECT_EQ(Edit("edAutoDelKilled")->text(), QStringLiteral("365"));
  days->stepDown();
  EXPECT_EQ(Edit("edAutoDelKilled")->text(), QStringLiteral("364"));
}

// The letters that more than one control of the window showing answers to.
std::vector<QChar> ClashingLetters(const QWidget& window) {
  std::vector<QChar> letters;
  // Takes the first character of each clash line the helper reports.
  for (const std::string& clash : test::ClashingAccelerators(window))
    letters.push_back(QChar::fromLatin1(clash.front()));
  return letters;
}

// Only the pairs the program's own captions make share a letter: "Show &hints" and "&Help",
// "A&ccept mail from friends only" and "&Check for filter updates automatically", "App&ly"
// and "&Log to file", and in the editor "Include original &headers" and "&Help".
TEST_F(DlgSettingsTest, NoOtherControlsOfAPageShareAnAccelerator) {
  Open();
  // A help hook enables Help, so its accelerator takes part in the check.
  dialog->SetHelp([](int) {});
  auto* pages = Get<QTabWidget>("pcSettings");
  // One expected set per tab in index order; the clashes named above fall on tabs 1, 2 and 5.
  const std::vector<std::vector<QChar>> expected = {{}, {'h'}, {'c'}, {}, {}, {'l'}};
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    EXPECT_EQ(ClashingLetters(*dialog), expected.at(static_cast<size_t>(page))) << page;
  }
  TTemplate item;
  // The editor is checked on its own, made with no taken names.
  TEditComplaintDlg editor(item, {}, dialogs);
  editor.SetHelp([](int) {});
  editor.show();
  EXPECT_EQ(ClashingLetters(editor), std::vector<QChar>{'h'});
}

TEST_F(DlgSettingsTest, TheStoredValuesShowWithTheirNearestChoice) {
  // 102400 bytes are expected to show as 100 kilobytes (102400 / 1024), and font sizes 9 and 11
  // both as "Normal".
  settings.SkipSize = 102400;
  settings.FontSize = 9;
  settings.PrinterFontSize = 11;
  settings.PrinterFont = "Liberation Mono";
  settings.StdAction = acKillAfterComplaint;
  // IconMode 1 checks rbIconNewMail.
  settings.IconMode = 1;
  settings.Password = ScramblePassword("hidden");
  Open();
  EXPECT_EQ(Edit("edLargeMsgSize")->text(), QStringLiteral("100"));
  EXPECT_EQ(Get<QComboBox>("cbFont")->currentText(), QStringLiteral("Normal"));
  EXPECT_EQ(Get<QComboBox>("cbPrntFontSize")->currentText(), QStringLiteral("Normal"));
  EXPECT_EQ(Get<QComboBox>("cbPrinterFont")->currentText(), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(Get<QComboBox>("cbStdReaction")->currentText(),
            QStringLiteral("Kill after complaining"));
  EXPECT_TRUE(Get<QRadioButton>("rbIconNewMail")->isChecked());
  // The edit shows the password unscrambled but masked.
  EXPECT_EQ(Edit("edPassword")->text(), QStringLiteral("hidden"));
  EXPECT_EQ(Edit("edPassword")->echoMode(), QLineEdit::Password);

  // A font the printer lacks shows its first; without a printer the controls are off and the
  // stored font stays.
  settings.PrinterFont = "Arial";
  Open();
  EXPECT_EQ(Get<QComboBox>("cbPrinterFont")->currentText(), QStringLiteral("DejaVu Sans"));
  TSettingsLinks links = Links();
  links.PrinterFonts = [] { return QStringList(); };
  // Built by hand so the printer's font list can be swapped for an empty one.
  dialog = std::make_unique<TSettingsDlg>(settings, std::move(links));
  dialog->show();
  for (const char* name : {"cbPrinterFont", "cbPrntFontSize", "lblPrinterFont"})
    EXPECT_FALSE(Get(name)->isEnabled()) << name;
  Ok();
  // OK with the printer controls off keeps the stored font name.
  EXPECT_EQ(settings.PrinterFont, "Arial");
}

TEST_F(DlgSettingsTest, UntickingSkipWarnsOncePerOpening) {
  const QString warning = DialogText(kSkipOffWarning);
  // Two openings, to show that the warning is due again after reopening.
  for (int opening = 0; opening < 2; ++opening) {
    answers.Texts.clear();
    Open();
    auto* skip = Box("chkSkipLargeMsgs");
    ASSERT_TRUE(skip->isChecked());
    // Four clicks give off, on, off, on, and only the first untick warns.
    for (int i = 0; i < 2; ++i) {
      skip->click();
      skip->click();
    }
    EXPECT_EQ(answers.Texts, std::vector<QString>{warning});
    // Left unticked for OK, which stores Skip as false. The test then sets Skip back, so the next
    // opening starts ticked, as the assertion above demands.
    skip->click();
    Ok();
    EXPECT_FALSE(settings.Skip);
    settings.Skip = true;
  }
}

TEST_F(DlgSettingsTest, AKnownMailProgramFillsTheCommandLineAndOtherKeepsIt) {
  // The stored command differs from the second known command only in letter case and is still
  // expected to match it.
  settings.EmailClient = "THUNDERBIRD -mail";
  Open();
  auto* programs = Get<QComboBox>("cbEmailProgram");
  EXPECT_EQ(programs->itemText(0), QStringLiteral("(Other)"));
  EXPECT_EQ(programs->currentText(), QStringLiteral("Thunderbird"));
  // Browsing is off while a known program is chosen.
  EXPECT_FALSE(Get("btnEmailProgram")->isEnabled());
  Choose(programs, 1);
  EXPECT_EQ(Edit("edEmailProgram")->text(), QStringLiteral("evolution"));
  EXPECT_FALSE(Get("btnEmailProgram")->isEnabled());
  // Going back to "(Other)" keeps the command line of the program chosen before and enables
  // browsing.
  Choose(programs, 0);
  EXPECT_EQ(Edit("edEmailProgram")->text(), QStringLiteral("evolution"));
  EXPECT_TRUE(Get("btnEmailProgram")->isEnabled());

  // Browsing starts in the folder of the program named, or among the system's programs.
  std::vector<QString> folders;
  // Stands in for the file dialog: records the folder browsing starts in and returns a fixed path.
  dialog->LocateProgram = [&folders](QWidget*, const QString& folder) {
    folders.push_back(folder);
    return QStringLiteral("/opt/Mail Client/bin/mail");
  };
  // The command line names no folder here, so browsing is expected to start in /usr/bin.
  test::Click(dialog.get(), QStringLiteral("btnEmailProgram"));
  EXPECT_EQ(Edit("edEmailProgram")->text(), QStringLiteral("/opt/Mail Client/bin/mail"));
  // A quoted path followed by arguments: the folder is taken from the quoted part, without its
  // trailing separator.
  Edit("edEmailProgram")->setText(QString::fromStdString("\"" + dir.Path() + "mail\" -x"));
  test::Click(dialog.get(), QStringLiteral("btnEmailProgram"));
  EXPECT_EQ(folders, (std::vector<QString>{QStringLiteral("/usr/bin"),
                                           QString::fromStdString(dir.Path()).chopped(1)}));
  Edit("edEmailProgram")->setText(QStringLiteral("  mutt -y  "));
  Ok();
  // The typed command is stored trimmed.
  EXPECT_EQ(settings.EmailClient, "mutt -y");

  settings.EmailClient = "/usr/local/bin/alpine";
  Open();
  // A command matching no known program selects "(Other)".
  EXPECT_EQ(Get<QComboBox>("cbEmailProgram")->currentIndex(), 0);
}

TEST_F(DlgSettingsTest, TheFileDialogLocatesAnExistingProgram) {
  const std::string program = dir / "mailer";
  // A small script with owner read, write and execute rights, for the picker to choose.
  WriteFileDirect(program, "#!/bin/sh\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  QString title, folder;
  bool existingOnly = false;
  // Runs when the picker shows: records its title, folder and mode, selects the script and
  // accepts.
  test::WhenModal([&](QWidget* modal) {
    auto* files = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(files, nullptr);
    title = files->windowTitle();
    folder = files->directory().absolutePath();
    existingOnly = files->fileMode() == QFileDialog::ExistingFile;
    files->selectFile(QString::fromStdString(program));
    // QFileDialog overrides accept() as protected; the call through the public QDialog declaration
    // still dispatches to that override.
    static_cast<QDialog*>(files)->accept();
  });
  const QString chosen = LocateProgramFile(nullptr, QString::fromStdString(dir.Path()));
  EXPECT_EQ(title, QStringLiteral("Locate"));
  // The picker starts in the folder given, without its trailing separator.
  EXPECT_EQ(folder, QString::fromStdString(dir.Path()).chopped(1));
  EXPECT_TRUE(existingOnly);
  EXPECT_EQ(chosen, QString::fromStdString(program));
}

TEST_F(DlgSettingsTest, FewerDaysToKeepKilledMailMakeTheNextTickPurge) {
  const struct {
    const char* days;
    int64_t lastPurge;
  } cases[] = {{"30", 45000}, {"31", 45000}, {"29", 0}};
  for (const auto& c : cases) {
    // Reset each round, because a case's OK can change both.
    settings.AutoPurgeDays = 30;
    lastPurgeDate = 45000;
    Open();
    Edit("edAutoDelKilled")->setText(QString::fromLatin1(c.days));
    Ok();
    EXPECT_EQ(lastPurgeDate, c.lastPurge) << c.days;
  }
}

// The "Apply" buttons give the recipients the pop-up button shows to exactly the filters of
// their action, once confirmed; the settings take them only on OK.
TEST_F(DlgSettingsTest, ApplySetsTheRecipientsOfTheFiltersOfItsActionWhenConfirmed) {
  std::vector<TFilter*> made;
  // Five user filters, each sending to the sender. The two with kill-after-complaint are at
  // positions 1 and 3, and the one with kill-after-error-message at 2.
  for (const uint8_t action :
       {acKill, acKillAfterComplaint, acKillAfterErrorMessage, acKillAfterComplaint, acMark}) {
    TFilter* filter =
        test::AddSubjectFilter(*filters, "offer " + std::to_string(made.size()), action);
    filter->Recipients = rcSender;
    made.push_back(filter);
  }
  // Saved so that the file holds the starting recipients the checks read back.
  filters->Save();
  // Reads the file anew and keeps user filters only, so shipped filters stay out of the vectors
  // and Apply is seen to reach the file.
  const auto recipients = [this] {
    TFilterList stored(dir / "Filters.dat");
    stored.Load(true);
    std::vector<int> result;
    for (int i = 0; i < stored.Count(); ++i)
      if (stored.Filter(i)->Origin == orUser) result.push_back(stored.Filter(i)->Recipients);
    return result;
  };
  // A short name to keep the expected vectors readable.
  const int s = rcSender;
  Open();
  auto* complain = Get<TSpeedPopUp>("spuStdAdrCompl");
  EXPECT_EQ(complain->Value(), settings.ComplainAddr);
  complain->Menu()->actions().at(4)->trigger();
  // The first question is answered No, so the file must stay as it was.
  answers.Queued = {false};
  test::Click(dialog.get(), QStringLiteral("btnStdAdrCompl"));
  EXPECT_EQ(answers.Texts, std::vector<QString>{DialogText(kApplyComplaintRecipientsQuestion)});
  EXPECT_EQ(recipients(), (std::vector<int>{s, s, s, s, s}));

  // This one is answered yes by default: positions 1 and 3 take the new set, and the others keep
  // the sender.
  test::Click(dialog.get(), QStringLiteral("btnStdAdrCompl"));
  const int complainTo = rcAbuse | rcPostmaster | rcWebmaster;
  EXPECT_EQ(recipients(), (std::vector<int>{s, complainTo, s, complainTo, s}));
  Get<TSpeedPopUp>("spuStdAdrError")->Menu()->actions().at(0)->trigger();
  test::Click(dialog.get(), QStringLiteral("btnStdAdrError"));
  EXPECT_EQ(answers.Texts.back(), DialogText(kApplyErrorRecipientsQuestion));
  const int sendTo = rcSender | rcReplyTo;
  EXPECT_EQ(recipients(), (std::vector<int>{s, complainTo, sendTo, complainTo, s}));
  // Apply leaves the complaint recipients in the settings alone, and Cancel keeps them so.
  EXPECT_EQ(settings.ComplainAddr, rcAbuse | rcPostmaster);
  test::Click(dialog.get(), QStringLiteral("btnCancel"));
  EXPECT_EQ(settings.ComplainAddr, rcAbuse | rcPostmaster);
}

TEST_F(DlgSettingsTest, TheStartAtLoginBoxShowsWithItsHooksAndChangesOnOkOnly) {
  Open();
  // Without the two hooks the box is hidden.
  EXPECT_TRUE(Box("chkAutostart")->isHidden());
  std::vector<bool> changes;
  bool starts = false;
  // Cancel, then OK, then OK on fresh dialogs; starts carries the state from one to the next.
  for (const bool ok : {false, true, true}) {
    dialog = std::make_unique<TSettingsDlg>(settings, Links());
    dialog->StartsWithDesktop = [&starts] { return starts; };
    dialog->SetStartWithDesktop = [&](bool on) {
      changes.push_back(on);
      starts = on;
    };
    dialog->show();
    auto* box = Box("chkAutostart");
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(box->isChecked(), starts);
    // In the third round the box is already ticked, so ticking it is no change and OK makes no
    // call.
    box->setChecked(true);
    test::Click(dialog.get(), ok ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"));
  }
  // Cancelled, applied, then already so.
  EXPECT_EQ(changes, std::vector<bool>{true});
}

// The Complaints page adds, edits (also on a double click) and removes templates in the
// Complaints folder through the editor; a default template renamed stays the default.
TEST_F(DlgSettingsTest, TheComplaintsPageAddsEditsAndRemovesTemplates) {
  Open();
  auto* list = Get<QListWidget>("lbTemplates");
  const auto names = [list] {
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown.push_back(list->item(i)->text());
    return shown;
  };
  EXPECT_EQ(names(), (QStringList{"Standard administrator complaint", "Standard error message",
                                  "Standard user complaint"}));
  // Arms the handler for the next modal, so it must be called before the click that opens the
  // editor.
  const auto edit = [this](std::function<void(TEditComplaintDlg&)> fill) {
    test::WhenModal(
        [fill](QWidget* modal) {
          auto* editor = qobject_cast<TEditComplaintDlg*>(modal);
          ASSERT_NE(editor, nullptr);
          fill(*editor);
        },
        dialog.get());
  };
  const auto field = [](TEditComplaintDlg& editor, const char* name) {
    return editor.findChild<QLineEdit*>(QString::fromLatin1(name));
  };

  edit([&](TEditComplaintDlg& editor) {
    EXPECT_TRUE(field(editor, "edDescription")->text().isEmpty());
    field(editor, "edDescription")->setText(QStringLiteral("Abuse desk"));
    field(editor, "edSubject")->setText(QStringLiteral("Spam"));
    test::Click(&editor, QStringLiteral("btnOk"));
  });
  // The new template sorts first and is selected, and its file is named after its description plus
  // ".txt".
  test::Click(dialog.get(), QStringLiteral("btnAddTmpl"));
  EXPECT_EQ(names().front(), QStringLiteral("Abuse desk"));
  EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Abuse desk"));
  EXPECT_TRUE(FileExists(TProgramFolders::ComplaintsFolder() + "Abuse desk.txt"));

  // Renaming the users' default: the file follows, and so does the default.
  list->setCurrentRow(3);
  // Row 3 of the four sorted names holds "Standard user complaint", which the editor must show.
  edit([&](TEditComplaintDlg& editor) {
    EXPECT_EQ(field(editor, "edDescription")->text(), QStringLiteral("Standard user complaint"));
    field(editor, "edDescription")->setText(QStringLiteral("Polite user complaint"));
    test::Click(&editor, QStringLiteral("btnOk"));
  });
  // A double click on the row opens the editor, just as editing does.
  test::DoubleClick(list->viewport(), list->visualItemRect(list->item(3)).center());
  EXPECT_EQ(names(), (QStringList{"Abuse desk", "Polite user complaint",
                                  "Standard administrator complaint", "Standard error message"}));
  EXPECT_FALSE(FileExists(TProgramFolders::ComplaintsFolder() + "Standard user complaint.txt"));
  EXPECT_EQ(Get<QComboBox>("cbStdUser")->currentText(), QStringLiteral("Polite user complaint"));

  list->setCurrentRow(0);
  // Answered No, so all four templates stay.
  answers.Queued = {false};
  test::Click(dialog.get(), QStringLiteral("btnRemoveTmpl"));
  EXPECT_EQ(answers.Texts, std::vector<QString>{DialogText(kRemoveTemplateQuestion)});
  EXPECT_EQ(names().size(), 4);
  // Answered yes by default: the template goes, and its file with it.
  test::Click(dialog.get(), QStringLiteral("btnRemoveTmpl"));
  EXPECT_EQ(names().front(), QStringLiteral("Polite user complaint"));
  EXPECT_FALSE(FileExists(TProgramFolders::ComplaintsFolder() + "Abuse desk.txt"));

  Ok();
  // OK stores the renamed users' default; the administrators' default is unchanged.
  EXPECT_EQ(settings.UserComplaint, "Polite user complaint");
  EXPECT_EQ(settings.AdminComplaint, "Standard administrator complaint");
}

// Runs the editor alone, with message dialogs answered and recorded.
class DlgEditComplaintsTest : public ::testing::Test, protected test::TProgramEnvironment {
 protected:
  template <typename T>
  static T* Get(const QWidget& window, const char* name) {
    auto* widget = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  TAnswers answers;
  TQtMessageDialogs dialogs;
};

// What the editor writes reads back from the template's file as entered; what it does not
// show stays, and bytes of another charset survive where they were not edited.
TEST_F(DlgEditComplaintsTest, TheEditedTemplateReadsBackFromItsFile) {
  TTemplate original;
  original.Name = "Provider";
  original.Subject = "Unsolicited mail";
  original.Sender = "Me <me@example.org>";
  original.Response = true;
  original.InclText = false;
  // The literal is split after \xDF because the following "e" is a hex digit and would otherwise
  // join the escape.
  original.Lines = {
      "Gr\xFC\xDF"
      "e,",
      "", "see below."};
  // Written to its file and read back through a fresh collection, so the editor works on what the
  // file holds.
  original.SaveToFile();
  TTemplates templates;
  templates.Reload();
  TTemplate& item = *templates.Find("Provider");

  // The list of taken names holds one name, not this template's.
  TEditComplaintDlg editor(item, {"Standard user complaint"}, dialogs);
  editor.show();
  // The lines are shown joined by newlines, the empty one as a blank line.
  EXPECT_EQ(Get<QPlainTextEdit>(editor, "memText")->toPlainText(),
            QString::fromUtf8("Gr\u00FC\u00DFe,\n\nsee below."));
  EXPECT_FALSE(Get<QCheckBox>(editor, "chkInclBody")->isChecked());
  // Taken trimmed as the template's new name, which the lookups below expect.
  Get<QLineEdit>(editor, "edDescription")->setText(QStringLiteral("  Provider abuse desk "));
  Get<QLineEdit>(editor, "edCc")->setText(QStringLiteral("abuse@example.net"));
  Get<QCheckBox>(editor, "chkInclSubject")->setChecked(true);
  Get<QCheckBox>(editor, "chkInclHeaders")->setChecked(true);
  test::Click(&editor, QStringLiteral("btnOk"));
  ASSERT_EQ(editor.result(), QDialog::Accepted);
  // Update hands the edited item back to the collection; the fresh reload below reads the result.
  templates.Update(item);

  TTemplates again;
  again.Reload();
  const TTemplate* read = again.Find("Provider abuse desk");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(again.Find("Provider"), nullptr);
  EXPECT_EQ(read->Subject, "Unsolicited mail");
  EXPECT_EQ(read->Cc, "abuse@example.net");
  EXPECT_EQ(read->Lines, original.Lines);
  EXPECT_TRUE(read->InclSubject);
  EXPECT_TRUE(read->InclHeaders);
  EXPECT_FALSE(read->InclText);
  EXPECT_EQ(read->Sender, original.Sender);
  EXPECT_TRUE(read->Response);
  // Saving brings the template to the current version.
  EXPECT_EQ(read->Version, CurrentTemplateVersion);

  // A changed text is taken line by line; Cancel leaves the template as it was.
  TTemplate& shown = *again.Find("Provider abuse desk");
  TEditComplaintDlg second(shown, {}, dialogs);
  second.show();
  Get<QPlainTextEdit>(second, "memText")->setPlainText(QStringLiteral("Hello,\n\nbye."));
  // Cancel keeps the old lines even though the text was changed.
  test::Click(&second, QStringLiteral("btnCancel"));
  EXPECT_EQ(shown.Lines, original.Lines);
  TEditComplaintDlg third(shown, {}, dialogs);
  third.show();
  Get<QPlainTextEdit>(third, "memText")->setPlainText(QStringLiteral("Hello,\n\nbye."));
  test::Click(&third, QStringLiteral("btnOk"));
  // OK splits the text at newlines: "Hello,\n\nbye." gives three lines with an empty middle one.
  EXPECT_EQ(shown.Lines, (std::vector<std::string>{"Hello,", "", "bye."}));
  // No message came up anywhere in the test.
  EXPECT_TRUE(answers.Texts.empty());
}

TEST_F(DlgEditComplaintsTest, OkRefusesBlankFieldsForbiddenCharactersAndATakenName) {
  // In order: a blank description, a blank subject, a colon in the name, and a name the editor's
  // list holds in other letter case.
  const struct {
    const char* description;
    const char* subject;
    const char* focus;
    QString text;
  } cases[] = {
      {" ", "Spam", "edDescription", kBlank},
      {"Mine", "", "edSubject", kBlank},
      {"Yours: mine", "Spam", "edDescription",
       QStringLiteral("You cannot use these characters:\n\\ / : * ? \" < > |")},
      {"standard USER complaint", "Spam", "edDescription", DialogText(kTemplateNameTaken)},
  };
  for (const auto& c : cases) {
    TTemplate item;
    TEditComplaintDlg editor(item, {"Standard user complaint"}, dialogs);
    editor.show();
    EXPECT_FALSE(Get<QCheckBox>(editor, "chkInclBody")->isChecked());
    EXPECT_EQ(Get<QLineEdit>(editor, "edDescription")->maxLength(), 70);
    Get<QLineEdit>(editor, "edDescription")->setText(QString::fromUtf8(c.description));
    Get<QLineEdit>(editor, "edSubject")->setText(QString::fromUtf8(c.subject));
    answers.Texts.clear();
    test::Click(&editor, QStringLiteral("btnOk"));
    EXPECT_TRUE(editor.isVisible()) << c.description;
    EXPECT_EQ(answers.Texts, std::vector<QString>{c.text}) << c.description;
    EXPECT_EQ(editor.focusWidget(), Get<QWidget>(editor, c.focus)) << c.description;
    // A refused OK leaves the template unnamed.
    EXPECT_TRUE(item.Name.empty());
  }
}

}  // namespace
}  // namespace tarnwell
