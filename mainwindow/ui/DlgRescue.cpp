/*
 * Rescues Killed Mail messages of one account. RescueMessages turns the selected messages into
 * positions in the account's Killed list. For accounts that restore in place, it restores them
 * under the wait indicator. Otherwise it asks the rescue dialog which accounts to forward them to,
 * then forwards them while a tool window shows progress. That window, TRescueDlg, swaps its own
 * handlers into the account list's forwarding, login, sending, sent and logout callbacks in Attach
 * and puts the previous ones back in Detach, which its destructor also runs. Each Sending adds an
 * unchecked sender row and each Sent checks the newest row and advances the bar, so they are
 * expected in pairs.
 */
#include "mainwindow/ui/DlgRescue.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <string>

#include "mainwindow/ui/DlgRescueMsg.h"
#include "message/Emails.h"
#include "message/SvcString.h"
#include "shell/ui/DisabledWindow.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/WindowPlacement.h"

namespace tarnwell {

// A parentless top-level tool window, so it is not laid out inside the owner; with a title bar but
// no close or other system buttons, so the user cannot dismiss it while forwarding runs.
TRescueDlg::TRescueDlg(QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      progress_(new QLabel(this)),
      messages_(new QTreeWidget(this)),
      bar_(new QProgressBar(this)) {
  setWindowTitle(QStringLiteral("Rescuing messages"));
  progress_->setObjectName(QStringLiteral("lblProgress"));
  progress_->setTextFormat(Qt::PlainText);
  messages_->setObjectName(QStringLiteral("lvMessages"));
  messages_->setHeaderLabels({QStringLiteral("Sender")});
  messages_->setRootIsDecorated(false);
  messages_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  messages_->setSelectionMode(QAbstractItemView::NoSelection);
  messages_->setFocusPolicy(Qt::NoFocus);
  messages_->setTextElideMode(Qt::ElideRight);
  bar_->setObjectName(QStringLiteral("pbProgress"));
  // A range of 0 to 1 until Preparing learns how many messages there are.
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  layout->addWidget(progress_);
  layout->addWidget(messages_, 1);
  layout->addWidget(bar_);
  setFixedSize(360, 260);
  CentreOn(*this, owner);
  // Only when the owner's window already has a native handle can this one be made transient for
  // it, which keeps the progress window with the owner's window.
  if (owner && owner->window()->windowHandle()) {
    // Creates this widget's native window so windowHandle() is not null on the next line.
    winId();
    windowHandle()->setTransientParent(owner->window()->windowHandle());
  }
}

TRescueDlg::~TRescueDlg() { Detach(); }

// Detach comes first, so attaching twice gives the first list back its own handlers before new
// ones are taken. std::exchange keeps each previous handler to restore later. The lambdas capture
// this, so the list must not call them after the dialog is gone; the destructor detaches for that
// reason.
void TRescueDlg::Attach(TAccountList& accounts) {
  Detach();
  accounts_ = &accounts;
  savedForwarding_ = std::exchange(accounts.OnForwarding,
                                   [this](TAccountList&, int, int count) { Preparing(count); });
  savedLoginOutgoing_ = std::exchange(accounts.OnLoginOutgoing, [this](TAccount&) { LoggingIn(); });
  savedSending_ =
      std::exchange(accounts.OnSending, [this](TEmail& message, int, int) { Sending(message); });
  savedSent_ = std::exchange(accounts.OnSent, [this](TEmail&, int, int) { Sent(); });
  savedLogoutOutgoing_ =
      std::exchange(accounts.OnLogoutOutgoing, [this](TAccount&) { LoggingOut(); });
}

// Does nothing when not attached, so calling it again, as the destructor does after an explicit
// Detach, is harmless.
void TRescueDlg::Detach() {
  if (!accounts_) return;
  accounts_->OnForwarding = std::move(savedForwarding_);
  accounts_->OnLoginOutgoing = std::move(savedLoginOutgoing_);
  accounts_->OnSending = std::move(savedSending_);
  accounts_->OnSent = std::move(savedSent_);
  accounts_->OnLogoutOutgoing = std::move(savedLogoutOutgoing_);
  accounts_ = nullptr;
}

void TRescueDlg::Preparing(int count) {
  Show("Preparing message...");
  // Only the first call sets the range; a later OnForwarding only changes the text, so the bar
  // keeps its progress. With a count of 3 the range becomes 0 to 3 and each Sent adds 1.
  if (prepared_) return;
  prepared_ = true;
  bar_->setRange(0, count);
  bar_->setValue(0);
}

void TRescueDlg::LoggingIn() { Show("Logging in..."); }

void TRescueDlg::Sending(const TEmail& message) {
  Show("Sending message...");
  const std::string sender = AddressOf(message.Headers.ValueOf("From"));
  auto* row = new QTreeWidgetItem(messages_);
  row->setText(
      0, sender.empty() ? QStringLiteral("(Unknown sender)") : OneLine(DisplayString(sender)));
  row->setFlags(Qt::ItemIsEnabled);
  row->setCheckState(0, Qt::Unchecked);
  messages_->scrollToItem(row);
}

void TRescueDlg::Sent() {
  Show("Message sent.");
  const int rows = messages_->topLevelItemCount();
  // The newest row is the one the matching Sending just added; with no rows yet only the bar
  // moves.
  if (rows > 0) messages_->topLevelItem(rows - 1)->setCheckState(0, Qt::Checked);
  bar_->setValue(bar_->value() + 1);
}

void TRescueDlg::LoggingOut() { Show("Logging out..."); }

void TRescueDlg::Failed() {
  Show("An error occurred.");
  close();
}

void TRescueDlg::Show(const char* text) { progress_->setText(QString::fromLatin1(text)); }

// Only MAPI accounts take their Killed messages back without forwarding; every other type goes
// through the rescue dialog.
bool RestoresInPlace(const TAccount& account) { return account.Type == akMapi; }

namespace {

// The exception text is kept so that HideWait always runs before any error box is shown over the
// owner.
void RestoreUnderWait(TAccountList& accounts, TAccount& viewed, const std::vector<int>& positions,
                      TQtMessageDialogs& dialogs, QWidget* owner) {
  std::string failure;
  dialogs.ShowWait(owner);
  try {
    accounts.RestoreKilled(viewed, positions);
  } catch (const std::exception& error) {
    failure = error.what();
  }
  dialogs.HideWait();
  if (!failure.empty()) dialogs.ShowErrorOver(failure, owner);
}

}  // namespace

void RescueMessages(TAccountList& accounts, TAccount& viewed, const std::vector<TEmail*>& selected,
                    TQtMessageDialogs& dialogs, QWidget* owner) {
  std::vector<int> positions;
  for (const TEmail* message : selected) {
    const int position = viewed.Killed.IndexOf(message);
    if (position >= 0) positions.push_back(position);
  }
  // Messages that are not in the viewed account's Killed list are skipped; when none is left,
  // nothing is asked or done.
  if (positions.empty()) return;
  if (RestoresInPlace(viewed)) {
    RestoreUnderWait(accounts, viewed, positions, dialogs, owner);
    return;
  }

  std::vector<std::string> names;
  // Stays -1 when the viewed account is not in the list; the account names are listed in the
  // list's order.
  int viewedPosition = -1;
  for (int i = 0; i < accounts.Count(); ++i) {
    names.push_back(accounts.Items(i)->Description);
    if (accounts.Items(i) == &viewed) viewedPosition = i;
  }
  // Kept on the heap and watched by a QPointer: exec() runs a nested event loop during which the
  // dialog can be destroyed with its owner, and then its answers must not be read.
  auto* ask = new TRescueMsgDlg(names, viewedPosition, dialogs, owner);
  CentreOn(*ask, owner);
  const QPointer<TRescueMsgDlg> alive(ask);
  const bool ok = ask->exec() == QDialog::Accepted && alive;
  if (!alive) return;
  // The answers are read before the dialog is deleted.
  const TAccountSet targets = ask->Targets();
  const std::string copyTo = ask->CopyTo();
  const bool includeHeaders = ask->IncludeHeaders();
  delete ask;
  if (!ok) return;

  // Both live on the stack. progress is declared first, so it is destroyed last, and its
  // destructor detaches its handlers from the account list even when ForwardKilled throws.
  TRescueDlg progress(owner);
  TDisabledWindow disabled(owner ? owner->window() : nullptr);
  progress.Attach(accounts);
  progress.show();
  try {
    accounts.ForwardKilled(viewed, positions, includeHeaders, copyTo, targets);
    progress.close();
  } catch (const std::exception& error) {
    // On failure the progress window closes and the owner's window is restored before the error
    // box is shown over it.
    progress.Failed();
    disabled.Restore();
    dialogs.ShowErrorOver(error.what(), owner);
  }
}

}  // namespace tarnwell
