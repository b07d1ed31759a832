/*
 * Builds the desktop front end on Qt and ties it to the running program. TDesktopSession creates
 * the Qt application, the event loop, the dialogs, the tray icon, the pop-up notice, the
 * main-window host, the wizards and the progress dialog, and installs them as the user interface;
 * destruction uninstalls them first. Run attaches the tray and notice to a TAppWindow for the
 * length of its run. TDesktopMainWindow creates a TFmMain on demand from the running program's
 * account and filter lists and tracks it through a QPointer. DesktopPageActions and
 * WindowPageFactory connect the window's pages to the dialogs that carry out their commands.
 */
#include "app/ui/DesktopUi.h"

#include <QApplication>
#include <QTimer>

#include "accounts/ui/AccountDialogs.h"
#include "accounts/ui/DlgCheckMail.h"
#include "accounts/ui/DlgNewAccount.h"
#include "accounts/ui/DlgTrustCertificate.h"
#include "accounts/ui/PgAccounts.h"
#include "app/AppWindow.h"
#include "app/ui/ComplaintCommands.h"
#include "app/ui/DlgSettings.h"
#include "app/ui/PasswordDlg.h"
#include "complaints/ui/DlgDNS.h"
#include "filtering/ui/FilterDialogs.h"
#include "filtering/ui/FilterWizard.h"
#include "filtering/ui/PgFilters.h"
#include "filtering/ui/PgFriends.h"
#include "mainwindow/ui/DlgRescue.h"
#include "mainwindow/ui/FmMain.h"
#include "mainwindow/ui/MessagePages.h"
#include "mainwindow/ui/PgKilled.h"
#include "mainwindow/ui/PrintOuts.h"
#include "platform/Autostart.h"
#include "platform/ui/QtEventLoop.h"
#include "shell/ProgramFolders.h"
#include "shell/Settings.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/DlgPopUp.h"
#include "shell/ui/TrayIcon.h"

namespace tarnwell {

// Shown only from Run, and only when Qt reports no system tray.
const char* const kNoTrayWarning =
    "There is no system tray on this desktop, so Halvora Tarnwell cannot show its icon.\r\r"
    "It shows its main window instead: minimise the window to keep Tarnwell checking your "
    "e-mail, and close it to end Tarnwell.";

// Without a running program or account list it reports Cancelled and shows nothing; otherwise it
// reports Ok only if the wizard returned an account.
TWizardResult TDesktopWizards::RunNewAccountWizard(std::unique_ptr<TAccount>& account) {
  TAppWindow* app = AppWindow();
  if (!app || !app->Accounts()) return TWizardResult::Cancelled;
  std::function<void(int)> help;
  // GuideOpener may give an empty function, and then the wizard gets no help; the guide has one
  // page, so the topic number is dropped.
  if (std::function<void()> guide = GuideOpener()) help = [guide](int) { guide(); };
  account = tarnwell::RunNewAccountWizard(*app->Accounts(), true, nullptr, help);
  return account ? TWizardResult::Ok : TWizardResult::Cancelled;
}

TDesktopMainWindow::TDesktopMainWindow(TQtMessageDialogs& dialogs, TMessagePageFactory pages)
    : dialogs_(dialogs), pages_(std::move(pages)) {
  // Reads window_ at each call, so dialogs get the open window, or null once it has closed or been
  // deleted.
  dialogs_.MainWindow = [this]() -> QWidget* { return window_.data(); };
}

TDesktopMainWindow::~TDesktopMainWindow() {
  // Cleared before the window goes, so dialogs that outlive the host never call into it; deleting
  // a null window_ does nothing.
  dialogs_.MainWindow = nullptr;
  delete window_.data();
}

bool TDesktopMainWindow::AskPassword(const std::string& password) {
  return TPasswordDlg::Ask(password, dialogs_);
}

void TDesktopMainWindow::Open(bool maximised) {
  TAppWindow* app = AppWindow();
  if (!app || !app->Accounts()) return;
  // A second Open only brings the existing window forward instead of making another.
  if (window_) {
    BringToForeground();
    return;
  }
  TMainWindowLinks links;
  links.Accounts = app->Accounts();
  links.Filters = app->Filters();
  links.Gate = &app->Gate();
  links.Dialogs = &dialogs_;
  links.ToggleSuspend = [app] { app->miSuspendClick(true); };
  links.ShowAbout = [app] { app->miAboutClick(false); };
  links.RunEmailProgram = [app] { app->miEmailProgramClick(); };
  links.ShowSettings = [this, app](QWidget* owner) { return ShowSettings(*app, owner); };
  TWindowPageFactory otherPages;
  // Without a filter list the factory stays empty and the window gets no filter, account or friend
  // pages.
  if (app->Filters()) otherPages = WindowPageFactory(*app->Filters(), *app->Accounts(), dialogs_);
  auto* window = new TFmMain(std::move(links), pages_, otherPages);
  window_ = window;
  window->TrayPresent = TrayPresent;
  // The window is the connection's context, so the handler is dropped along with the window.
  QObject::connect(window, &TFmMain::Closed, window,
                   [this, window](bool endProgram) { Closed(window, endProgram); });
  if (maximised)
    window->showMaximized();
  else
    window->show();
  BringToForeground();
}

// Runs from the window's own signal, which is why the window is deleted later rather than here.
void TDesktopMainWindow::Closed(TFmMain* window, bool endProgram) {
  // Cleared before the program is told, so that IsVisible and Window already report the window as
  // closed inside MainWindowClosed.
  window_.clear();
  // A pending press's timer dies with its window, so its lambda would never clear this flag.
  settingsPressed_ = false;
  window->deleteLater();
  TAppWindow* app = AppWindow();
  if (!app) return;
  app->MainWindowClosed();
  // The program hears of the closure before any exit starts.
  if (endProgram) app->miExitClick();
}

TFmMain* TDesktopMainWindow::Window() const { return window_.data(); }

void TDesktopMainWindow::PressSettingsButton() {
  // Presses repeated while one is pending are merged into it.
  if (!window_ || settingsPressed_) return;
  settingsPressed_ = true;
  // The window is the timer's context: if the window is deleted first, the press is dropped.
  QTimer::singleShot(0, window_.data(), [this] {
    settingsPressed_ = false;
    if (window_) window_->PressSettingsButton();
  });
}

bool TDesktopMainWindow::IsSettingsDialogOpen() const {
  // A pending press already counts as an open dialog, so callers do not start a second one in the
  // meantime.
  return settingsPressed_ || (window_ && window_->IsSettingsDialogOpen());
}

bool TDesktopMainWindow::ShowSettings(TAppWindow& app, QWidget* owner) {
  TSettingsLinks links;
  links.Templates = app.Templates();
  links.Filters = app.Filters();
  links.Accounts = app.Accounts();
  links.Recent = app.RecentComplaints();
  links.LastPurgeDate = &app.LastPurgeDate;
  links.Dialogs = &dialogs_;
  links.MailPrograms = DesktopMailClients();
  // The dialog goes with its owner should the program end while it shows.
  const QPointer<TSettingsDlg> dialog = new TSettingsDlg(Settings(), std::move(links), owner);
  if (std::function<void()> guide = GuideOpener()) dialog->SetHelp([guide](int) { guide(); });
  dialog->StartsWithDesktop = StartsWithDesktop;
  dialog->SetStartWithDesktop = SetStartWithDesktop;
  // The QPointer is checked after exec because the owner can delete the dialog while it runs; then
  // the result is false and the delete below acts on null.
  const bool ok = dialog->exec() == QDialog::Accepted && dialog;
  delete dialog.data();
  return ok;
}

bool TDesktopMainWindow::IsVisible() const { return window_ && window_->isVisible(); }

void TDesktopMainWindow::Close() {
  if (window_) window_->CloseForExit();
}

void TDesktopMainWindow::Enable(bool enabled) {
  if (window_) window_->setEnabled(enabled);
}

void TDesktopMainWindow::RefreshPages() {
  if (window_) window_->RefreshPages();
}

void TDesktopMainWindow::UpdateSuspendButton() {
  if (window_) window_->UpdateSuspendButton();
}

void TDesktopMainWindow::BringToForeground() {
  if (!window_) return;
  // A minimised window is restored first, otherwise raising and activating it would leave it
  // minimised.
  if (window_->isMinimized()) window_->showNormal();
  window_->raise();
  window_->activateWindow();
}

namespace {

// The window a page lives in, when it is the main window.
TFmMain* MainWindowOf(const QWidget& page) { return qobject_cast<TFmMain*>(page.window()); }

// The main window's Help, for the "&Help" buttons of the dialogs a page opens.
std::function<void()> HelpOf(const QWidget& page) {
  // The page is captured by reference, so the function must not outlive the page; the window is
  // looked up at each call, and a page outside a TFmMain gets no help.
  return [&page] {
    if (TFmMain* window = MainWindowOf(page)) window->Help();
  };
}

// The same for dialogs that name a help topic: the guide has one page for all.
std::function<void(int topic)> TopicHelpOf(const QWidget& page) {
  return [help = HelpOf(page)](int) { help(); };
}

}  // namespace

// The lists and dialogs are captured by reference and must outlive every page the factory makes.
// Any index other than piFilters, piAccounts or piFriends gives null.
TWindowPageFactory WindowPageFactory(TFilterList& filters, TAccountList& accounts,
                                     TQtMessageDialogs& dialogs) {
  return
      [&filters, &accounts, &dialogs](int index, QWidget* parent) -> std::unique_ptr<TWindowPage> {
        if (index == piFilters)
          return std::make_unique<TFiltersPg>(filters, dialogs,
                                              TFilterEditors{&EditFilter, &EditActionOf}, parent);
        if (index == piAccounts) {
          auto page = std::make_unique<TAccountsPg>(accounts, parent);
          TAccountsPg* raw = page.get();
          // raw is the page that owns this callback.
          raw->SetNewAccountWizard([&accounts, raw] {
            return RunNewAccountWizard(accounts, false, raw->window(), TopicHelpOf(*raw));
          });
          raw->SetEditAccount([raw](TAccount& account) {
            return EditAccount(account, raw->window(), TopicHelpOf(*raw));
          });
          return page;
        }
        if (index == piFriends) {
          auto page = std::make_unique<TFriendsPg>(filters, accounts, dialogs, parent);
          page->Help = HelpOf(*page);
          return page;
        }
        return nullptr;
      };
}

TMessagePageActions DesktopPageActions(TQtMessageDialogs& dialogs) {
  TMessagePageActions actions;
  // Does nothing without a filter list. The filter page is refreshed when a filter was added or
  // countries were blocked, but only an added filter is applied to the messages.
  actions.AddFilter = [](TPgMessages& page) {
    TFilterList* filters = page.Accounts().FilterList;
    if (!filters) return;
    const TFilterFromMessage made = AddFilterFromPage(
        page, *filters,
        [&page](TFilter& filter, bool isNew) { return EditFilter(filter, isNew, page.window()); },
        HelpOf(page));
    TFmMain* window = MainWindowOf(page);
    if (!window) return;
    if (made.Added || made.CountriesBlocked) window->RefreshPage(piFilters);
    if (made.Added) window->ApplyFilter(made.Added);
  };
  actions.AddFriend = [&dialogs](TPgMessages& page) {
    TFilterList* filters = page.Accounts().FilterList;
    TEmail* message = page.CurrentMessage();
    if (!filters || !message) return;
    // Only a Killed Mail page counts as killed, and it decides how the friend dialog treats the
    // message.
    const bool killed = qobject_cast<TPgKilled*>(&page) != nullptr;
    const TFriendFromMessage made = AddFriendFromMessage(
        *filters, {message, killed, page.Account() && RestoresInPlace(*page.Account())},
        OwnAddresses(page.Accounts()), dialogs, &page, HelpOf(page));
    // Rescue needs a viewed account; the window refreshes afterwards only when a friend was
    // actually added.
    if (made.Rescue && page.Account())
      RescueMessages(page.Accounts(), *page.Account(), {message}, dialogs, &page);
    TFmMain* window = MainWindowOf(page);
    if (!window || !made.Added) return;
    window->RefreshPage(piFriends);
    window->ApplyFilter(made.Added);
  };
  actions.SendError = [](TPgMessages& page) { SendErrorMessages(page); };
  actions.SendComplaint = [&dialogs](TPgMessages& page) {
    SendComplaints(page, dialogs, &LookUpDomain, HelpOf(page));
  };
  actions.Rescue = [&dialogs](TPgMessages& page) {
    if (TAccount* viewed = page.Account())
      RescueMessages(page.Accounts(), *viewed, page.SelectedMessages(), dialogs, &page);
  };
  actions.Print = [](TPgMessages& page, QPrinter& printer) {
    // The printout follows the page's details setting.
    TPrintOut(page.Details()).Print(printer, page.SelectedMessages());
  };
  actions.Delete = [](TPgMessages& page) {
    if (TFmMain* window = MainWindowOf(page)) window->Delete();
  };
  return actions;
}

TDesktopSession::TDesktopSession(TMessagePageFactory pages) {
  // QApplication keeps argc and argv for its lifetime, so the name is static and both are members
  // rather than locals.
  static char name[] = "tarnwell";
  argv_[0] = name;
  argv_[1] = nullptr;
  // An existing application is reused and left unowned, so the destructor only frees one made
  // here.
  if (!QApplication::instance()) application_ = std::make_unique<QApplication>(argc_, argv_);
  // Dialogs come and go while the program lives in the tray.
  QApplication::setQuitOnLastWindowClosed(false);
  // Desktops match the program's windows to its desktop entry, tarnwell.desktop, by this name.
  QApplication::setDesktopFileName(QStringLiteral("tarnwell"));
  loop_ = std::make_unique<TQtEventLoop>();
  // The loop is installed before any part that might use it is created.
  TEventLoop::Install(loop_.get());
  dialogs_ = std::make_unique<TQtMessageDialogs>();
  tray_ = std::make_unique<TQtTrayIcon>();
  dialogs_->ProgramIcon = TQtTrayIcon::TrayImageIcon(TTrayImage::Normal);
  popUp_ = std::make_unique<TQtPopUpNotice>();
  // Without a factory the pages get the desktop's commands, built over the dialogs made just
  // above.
  if (!pages) pages = MessagePageFactory(DesktopPageActions(*dialogs_));
  InstallSpadeClipboard();
  mainWindow_ = std::make_unique<TDesktopMainWindow>(*dialogs_, std::move(pages));
  mainWindow_->StartsWithDesktop = [] { return tarnwell::StartsWithDesktop(); };
  // The program folder goes with the entry: the session knows no --home or $TARNWELL_HOME.
  mainWindow_->SetStartWithDesktop = [](bool start) {
    // The autostart entry is given the current program folder, so a login start uses the same
    // folder.
    tarnwell::SetStartWithDesktop(start, {"--home", TProgramFolders::ProgramFolder()});
  };
  mainWindow_->TrayPresent = [] { return TQtTrayIcon::TrayAvailable(); };
  wizards_ = std::make_unique<TDesktopWizards>();
  progress_ = std::make_unique<TCheckMailDlg>();
  // The main window is looked up at each call because it opens and closes while the session lives.
  progress_->MainWindow = [this]() -> QWidget* { return mainWindow_->Window(); };
  progress_->OfferToTrust = [](TAccount& account, const TBatchError& refusal, QWidget* parent) {
    return tarnwell::OfferToTrust(account, refusal, parent);
  };
  TUserInterface parts;
  parts.Dialogs = dialogs_.get();
  parts.Tray = tray_.get();
  parts.MainWindow = mainWindow_.get();
  parts.PopUp = popUp_.get();
  parts.Wizards = wizards_.get();
  parts.Progress = progress_.get();
  parts.HasWindows = true;
  InstallUserInterface(parts);
}

// The parts are uninstalled first so nothing reaches them while they are freed, then freed in
// reverse order of creation; the event loop is uninstalled before it is freed, and the Qt
// application goes last.
TDesktopSession::~TDesktopSession() {
  InstallUserInterface({});
  progress_.reset();
  wizards_.reset();
  mainWindow_.reset();
  popUp_.reset();
  tray_.reset();
  dialogs_.reset();
  TEventLoop::Install(nullptr);
  loop_.reset();
  application_.reset();
}

int TDesktopSession::Run(const std::vector<std::string>& switches) {
  TAppWindow app(switches);
  // The handlers capture app by reference; Detach below drops them before app goes out of scope.
  Attach(app);
  // Without a tray the program would run unseen: it says so, then shows its main window once
  // the start-up has ended, and ends when the window does not open.
  const QObject whileRunning;
  bool warned = false;
  bool started = false;
  // Skipped when the program is already ending. If the window is still not visible after the
  // attempt to open it, the program exits, since with no tray it would otherwise run unseen.
  const auto openWindow = [this, &app] {
    if (app.Closing || TEventLoop::Current().Terminated()) return;
    if (!mainWindow_->IsVisible()) app.miOpenClick();
    if (!mainWindow_->IsVisible()) app.miExitClick();
  };
  if (!TQtTrayIcon::TrayAvailable()) {
    // The warning and the end of start-up can come in either order; whichever comes second opens
    // the window. Example: the warning comes first, so warned is true and started is false, and
    // OnStarted later calls openWindow.
    QTimer::singleShot(0, &whileRunning, [&] {
      dialogs_->ShowWarning(kNoTrayWarning);
      warned = true;
      if (started) openWindow();
    });
    app.OnStarted = [&] {
      started = true;
      if (warned) openWindow();
    };
  }
  const int status = app.Run();
  Detach();
  return status;
}

void TDesktopSession::Attach(TAppWindow& app) {
  TTrayHandlers handlers;
  handlers.LeftButtonDown = [&app] { app.TrayLeftButtonDown(); };
  handlers.DoubleClick = [&app] { app.TrayDoubleClick(); };
  handlers.RightButtonDown = [&app] { app.TrayRightButtonDown(); };
  handlers.Open = [&app] { app.miOpenClick(); };
  // n is passed through to the program unchanged.
  handlers.CheckNow = [&app](int n) { app.miCheckNowClick(n); };
  handlers.CheckAll = [&app] { app.miCheckAllClick(); };
  handlers.Suspend = [&app] { app.miSuspendClick(); };
  handlers.EmailProgram = [&app] { app.miEmailProgramClick(); };
  handlers.About = [&app] { app.miAboutClick(true); };
  handlers.Exit = [&app] { app.miExitClick(); };
  tray_->SetHandlers(std::move(handlers));
  popUp_->OpenMainWindow = [&app] { app.miOpenClick(); };
  popUp_->IsMainWindowVisible = [&app] { return app.IsMainWindowVisible(); };
}

void TDesktopSession::Detach() {
  // Empty handlers leave the tray and notice with nothing of the ended application to call.
  tray_->SetHandlers({});
  popUp_->OpenMainWindow = nullptr;
  popUp_->IsMainWindowVisible = nullptr;
}

}  // namespace tarnwell
