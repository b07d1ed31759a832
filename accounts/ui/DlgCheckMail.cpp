/*
 * Shows the progress of a batch of mail checks. Create chains handlers onto the account list's
 * notification callbacks, so each step of a check updates the row list, the label and the bar:
 * login, listing, reading bodies, filtering, per-message progress, logout and error.
 * PrepareForCheck resets the state before a batch, Show places the dialog over the main window,
 * and FinishCheck either hides it or leaves it open with the outcome. FinishCheck then notes
 * certificate refusals and later asks about each through OfferToTrust. The flag closable_ decides
 * whether Stop, Escape and the close box hide the dialog or are held back.
 */
#include "accounts/ui/DlgCheckMail.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "app/AppWindow.h"
#include "mainwindow/ui/UiCommand.h"
#include "platform/EventLoop.h"
#include "shell/Synchronization.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/ProgressWindow.h"
#include "shell/ui/WindowPlacement.h"

namespace tarnwell {

namespace {

constexpr int kWidth = 470;
// How long an offer to trust a certificate waits for a running check to end before it looks
// again.
constexpr int kOfferRetryMs = 250;

enum TColumn : int { colCheck, colDescription, colConnection };

// Runs `handler` after what `notify` did before, while the dialog lives: the list may outlive it.
template <typename TNotify, typename THandler>
void Chain(TNotify& notify, QPointer<TCheckMailDlg> dialog, THandler handler) {
  // The earlier handler is moved into the new closure and runs first, so each call adds a link
  // instead of replacing one; once the dialog is destroyed the QPointer is null and only the
  // earlier handlers run.
  notify = [before = std::move(notify), dialog, handler](auto&... arguments) {
    if (before) before(arguments...);
    if (dialog) handler(*dialog, arguments...);
  };
}

}  // namespace

TCheckMailDlg::TCheckMailDlg() {
  setObjectName(QStringLiteral("CheckMailDlg"));
  setWindowTitle(QStringLiteral("Checking e-mail"));
  // Leaving out the minimise and maximise hints with CustomizeWindowHint keeps only the title and
  // the close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  const TProgressParts parts = BuildProgressWindow(
      *this, QStringLiteral("Accounts"),
      {QString(), QStringLiteral("Description"), QStringLiteral("Connection")}, 28, kWidth);
  parts.section->setObjectName(QStringLiteral("gbAccounts"));
  lvAccounts_ = parts.list;
  lvAccounts_->setObjectName(QStringLiteral("lvAccounts"));
  lvAccounts_->header()->resizeSection(colDescription, 150);
  btnStop_ = parts.stop;
  btnErrors_ = parts.errors;
  btnErrors_->setObjectName(QStringLiteral("btnErrors"));
  lblProgress_ = parts.progress;
  pbProgress_ = parts.bar;
  gbErrors_ = parts.errorSection;
  memErrors_ = parts.errorText;
  connect(btnStop_, &QPushButton::clicked, this, &TCheckMailDlg::StopClick);
  connect(btnErrors_, &QPushButton::clicked, this, &TCheckMailDlg::ErrorsClick);

  // Prepare needs the widgets from BuildProgressWindow, including the layout that SetErrorsShown
  // activates, so it runs last; the dialog then starts in the state of an empty batch.
  Prepare();
}

TCheckMailDlg::~TCheckMailDlg() = default;

void TCheckMailDlg::Create(TAccountList& accounts) {
  accounts_ = &accounts;
  const QPointer<TCheckMailDlg> dialog(this);
  Chain(accounts.OnLoginIncoming, dialog,
        [](TCheckMailDlg& d, TAccount& account) { d.LoginIncoming(account); });
  Chain(accounts.OnReadingList, dialog,
        [](TCheckMailDlg& d, TAccount& account) { d.ReadingList(account); });
  Chain(accounts.OnReadingBodies, dialog,
        [](TCheckMailDlg& d, TAccount& account) { d.ReadingBodies(account); });
  Chain(accounts.OnFiltering, dialog,
        [](TCheckMailDlg& d, TAccount& account) { d.Filtering(account); });
  Chain(accounts.OnProgress, dialog, [](TCheckMailDlg& d, TAccount&) { d.Progress(); });
  Chain(accounts.OnLogoutIncoming, dialog, [](TCheckMailDlg& d, TAccount&) { d.LogoutIncoming(); });
  Chain(accounts.OnError, dialog, [](TCheckMailDlg& d, const std::exception&) { d.Error(); });
}

void TCheckMailDlg::PrepareForCheck(TAccountList& accounts) {
  accounts_ = &accounts;
  Prepare();
}

void TCheckMailDlg::Prepare() {
  currentAccount_ = nullptr;
  accountFailed_ = false;
  batchFailed_ = false;
  // Until the batch ends or Stop is pressed, Stop cancels rather than hides, and Escape and the
  // close box do nothing.
  closable_ = false;
  btnStop_->setText(QStringLiteral("&Stop"));
  SetErrorsShown(false);
  lblProgress_->setText(QStringLiteral("Logging in..."));
  SetMaximum(0);
  lvAccounts_->clear();
  memErrors_->clear();
}

void TCheckMailDlg::Show() {
  QWidget* main = MainWindow ? MainWindow() : nullptr;
  if (main) {
    CentreOn(*this, main);
    // winId creates the native window, so windowHandle is not null when the transient parent is
    // set.
    winId();
    if (QWindow* owner = main->window()->windowHandle()) windowHandle()->setTransientParent(owner);
  }
  show();
  raise();
  activateWindow();
}

void TCheckMailDlg::FinishCheck(TAccountList& accounts) {
  accounts_ = &accounts;
  // The dialog stays open after an error or after Stop; a batch that ran through hides it at once.
  if (batchFailed_ || closable_)
    ShowOutcome();
  else
    hide();
  NoteRefusals(accounts);
  // A zero-delay timer lets FinishCheck return before any question is asked, so the offer runs
  // from the event loop.
  if (!refusals_.empty()) QTimer::singleShot(0, this, &TCheckMailDlg::OfferNoted);
}

void TCheckMailDlg::ShowOutcome() {
  // After Stop only "Aborted." is shown; otherwise this is reached with batchFailed_ set, and it
  // shows the errors and turns Stop into Close.
  if (closable_) {
    lblProgress_->setText(QStringLiteral("Aborted."));
    return;
  }
  accountFailed_ = true;
  batchFailed_ = true;
  lblProgress_->setText(QStringLiteral("An error occurred."));
  ShowErrors();
  btnStop_->setText(QStringLiteral("&Close"));
  closable_ = true;
}

void TCheckMailDlg::ShowProgress(const char* text) {
  lblProgress_->setText(QString::fromLatin1(text));
}

void TCheckMailDlg::LoginIncoming(TAccount& account) {
  accountFailed_ = false;
  currentAccount_ = &account;
  // Each login appends an unchecked row and makes it current; LogoutIncoming ticks the last row,
  // so each row belongs to the account whose login added it.
  auto* row = new QTreeWidgetItem(lvAccounts_);
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  row->setCheckState(colCheck, Qt::Unchecked);
  row->setText(colDescription, OneLine(DisplayString(account.Description)));
  row->setText(colConnection, OneLine(DisplayString(account.ConnectionName())));
  lvAccounts_->setCurrentItem(row);
  lvAccounts_->scrollToItem(row);
  ShowProgress("Logging in...");
  pbProgress_->setValue(0);
  Pump(1);
}

void TCheckMailDlg::ReadingList(TAccount& account) {
  ShowProgress("Checking for new messages...");
  Pump(1);
  SetMaximum(account.MessageCount);
}

void TCheckMailDlg::StepStarted(const char* text, const TAccount& account) {
  ShowProgress(text);
  Pump(1);
  SetMaximum(account.MessageCount);
}

void TCheckMailDlg::ReadingBodies(TAccount& account) {
  StepStarted("Retrieving message texts...", account);
}

void TCheckMailDlg::Filtering(TAccount& account) { StepStarted("Filtering messages...", account); }

void TCheckMailDlg::Progress() {
  Pump(1);
  // A step beyond the maximum is left out, as the bar cannot show it.
  if (pbProgress_->value() < maximum_) pbProgress_->setValue(pbProgress_->value() + 1);
}

void TCheckMailDlg::SetMaximum(int maximum) {
  // Negative counts clamp to 0. A count of 5 gives range 0..5; a count of 0 gives range 0..1 at
  // value 0, because Qt draws a range of 0..0 as a busy indicator.
  maximum_ = std::max(maximum, 0);
  // Without a maximum the bar stays empty rather than busy: the steps cannot be counted.
  pbProgress_->setRange(0, std::max(maximum_, 1));
  pbProgress_->setValue(0);
}

void TCheckMailDlg::LogoutIncoming() {
  ShowProgress("Logging out...");
  // repaint draws the label immediately instead of waiting for the next paint event.
  lblProgress_->repaint();
  Pump(1);
  // A failed account, or any account after Stop, keeps its row unticked.
  if (accountFailed_ || closable_) return;
  const int rows = lvAccounts_->topLevelItemCount();
  if (rows > 0) lvAccounts_->topLevelItem(rows - 1)->setCheckState(colCheck, Qt::Checked);
}

void TCheckMailDlg::Error() {
  accountFailed_ = true;
  batchFailed_ = true;
  ShowProgress("An error occurred.");
  ShowErrors();
}

void TCheckMailDlg::ShowErrors() {
  QStringList lines;
  if (accounts_)
    for (const std::string& line : accounts_->Errors) lines.append(DialogText(line));
  memErrors_->setPlainText(lines.join(QLatin1Char('\n')));
}

void TCheckMailDlg::StopClick() {
  if (closable_) {
    hide();
    return;
  }
  // The first press asks the current account, if any, to cancel, and turns the button into Close;
  // only a later press hides the dialog.
  if (currentAccount_) currentAccount_->SetCancelled(true);
  closable_ = true;
  btnStop_->setText(QStringLiteral("&Close"));
}

void TCheckMailDlg::ErrorsClick() { SetErrorsShown(!errorsShown_); }

void TCheckMailDlg::SetErrorsShown(bool shown) {
  errorsShown_ = shown;
  gbErrors_->setVisible(shown);
  btnErrors_->setText(shown ? QStringLiteral("Hide &errors") : QStringLiteral("Show &errors"));
  layout()->activate();
}

void TCheckMailDlg::reject() {
  // Escape reaches reject, which hides the dialog only when it is closable and never sets a
  // result.
  if (closable_) hide();
}

void TCheckMailDlg::closeEvent(QCloseEvent* event) {
  // The event is always ignored so the default close never runs; like reject, only hide makes the
  // dialog go away.
  event->ignore();
  if (closable_) hide();
}

void TCheckMailDlg::NoteRefusals(const TAccountList& accounts) {
  for (const TBatchError& error : accounts.BatchErrors) {
    // Only errors that name a server, have the Certificate fault and carry a fingerprint are
    // offered.
    if (!error.Server || error.Server->Tls != TTlsFault::Certificate ||
        error.Server->Fingerprint.empty())
      continue;
    const auto key =
        std::make_tuple(error.AccountID, error.Server->Role, error.Server->Fingerprint);
    // A declined triple is skipped, and so is one already waiting, so a server refused on several
    // checks is asked about once.
    if (declined_.count(key)) continue;
    const bool noted = std::any_of(refusals_.begin(), refusals_.end(), [&](const TBatchError& r) {
      // Server is not null here, because only errors that name a server are pushed.
      return std::make_tuple(r.AccountID, r.Server->Role, r.Server->Fingerprint) == key;
    });
    if (!noted) refusals_.push_back(error);
  }
}

void TCheckMailDlg::OfferNoted() {
  // offering_ keeps a second round from starting while the questions run inside RunUiCommand.
  if (refusals_.empty() || !accounts_ || offering_) return;
  if (!OfferToTrust) {
    // Without OfferToTrust the noted refusals are dropped, not kept for a later batch.
    refusals_.clear();
    return;
  }
  // The question waits for a running check, which would otherwise wait for the answer; and the
  // answer holds the busy gate, so that no check starts while it pins.
  TAppWindow* app = AppWindow();
  // A check counts as running while the list is busy or the application's gate is held by a check;
  // the offer then retries every 250 ms.
  const bool checking = accounts_->Busy || (app && !app->Gate().IsFree() &&
                                            app->Gate().Kind() == TSynchronization::skCheck);
  if (checking) {
    QTimer::singleShot(kOfferRetryMs, this, &TCheckMailDlg::OfferNoted);
    return;
  }
  offering_ = true;
  // The questions are owned by this dialog when it is visible, otherwise by the main window,
  // otherwise by none.
  QWidget* owner = isVisible() ? this : (MainWindow ? MainWindow() : nullptr);
  RunUiCommand(owner, [this, owner] {
    while (!refusals_.empty()) {
      // The front is copied before it is erased, since erasing would invalidate a reference;
      // refusals noted meanwhile join the back of the same loop.
      const TBatchError refusal = refusals_.front();
      refusals_.erase(refusals_.begin());
      int position = -1;
      // The account is found by ID because its position may differ from the batch; the last match
      // wins, and a refusal whose account is gone is skipped.
      for (int i = 0; i < accounts_->Count(); ++i)
        if (accounts_->Items(i)->ID == refusal.AccountID) position = i;
      if (position < 0) continue;
      // On yes the list updates the account at that position; on no the triple is declined for the
      // rest of the program's run.
      if (OfferToTrust(*accounts_->Items(position), refusal, owner))
        accounts_->Update(position);
      else
        declined_.insert({refusal.AccountID, refusal.Server->Role, refusal.Server->Fingerprint});
    }
  });
  offering_ = false;
}

}  // namespace tarnwell
