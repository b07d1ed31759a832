/*
 * Shows the progress of an account as it sends its queued messages. The constructor builds the
 * window, and Attach swaps the list's five notifications for this window's handlers, saving the
 * old ones. Detach puts them back, from Finish or the destructor. SendQueueShowing disables the
 * owner, shows the window and runs SendQueuedComplaints synchronously, while the handlers add and
 * tick rows and repaint as they go. After an error or a stop, Ended silences later notifications
 * and Finish waits until "&Close" is pressed. An exception from the sending is held until the
 * window has finished and the owner is restored.
 */
#include "complaints/ui/DlgSendComplaints.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <utility>

#include "message/SvcString.h"
#include "platform/EventLoop.h"
#include "shell/ui/DisabledWindow.h"
#include "shell/ui/DisplayText.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/ProgressWindow.h"
#include "shell/ui/WindowPlacement.h"

namespace tarnwell {

namespace {

constexpr int kWidth = 430;
// Width of the tick column passed to BuildProgressWindow; column 0 holds the tick and column 1 the
// recipient.
constexpr int kTickColumnWidth = 23;

}  // namespace

TSendComplaintsDlg::TSendComplaintsDlg(TAccountList& accounts, TAccount& account, QWidget* owner)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      accounts_(accounts),
      account_(account) {
  setObjectName(QStringLiteral("SendComplaintsDlg"));
  setWindowTitle(QStringLiteral("Sending complaints"));
  const TProgressParts parts =
      BuildProgressWindow(*this, QStringLiteral("Complaints"),
                          {QString(), QStringLiteral("Recipient")}, kTickColumnWidth, kWidth);
  gbComplaints_ = parts.section;
  gbComplaints_->setObjectName(QStringLiteral("gbComplaints"));
  lvComplaints_ = parts.list;
  lvComplaints_->setObjectName(QStringLiteral("lvComplaints"));
  btnStop_ = parts.stop;
  btnShowErrors_ = parts.errors;
  btnShowErrors_->setObjectName(QStringLiteral("btnShowErrors"));
  lblProgress_ = parts.progress;
  lblProgress_->setText(QStringLiteral("Logging in..."));
  pbProgress_ = parts.bar;
  pbProgress_->setRange(0, 100);
  pbProgress_->setValue(0);
  gbErrors_ = parts.errorSection;
  memErrors_ = parts.errorText;
  connect(btnStop_, &QPushButton::clicked, this, &TSendComplaintsDlg::StopClick);
  connect(btnShowErrors_, &QPushButton::clicked, this, &TSendComplaintsDlg::ErrorsClick);
  SetErrorsShown(false);

  adjustSize();
  CentreOn(*this, owner);
  if (owner && owner->window()->windowHandle()) {
    // winId() creates the native window, so windowHandle() is non-null before its transient parent
    // is set.
    winId();
    windowHandle()->setTransientParent(owner->window()->windowHandle());
  }
  // The notifications are redirected at construction, before any sending can report.
  Attach();
}

// Detach also restores the notifications when Finish was never reached; attached_ makes a second
// call a no-op.
TSendComplaintsDlg::~TSendComplaintsDlg() { Detach(); }

void TSendComplaintsDlg::ForErrorMessages() {
  setWindowTitle(QStringLiteral("Sending error messages"));
  gbComplaints_->setTitle(QStringLiteral("Error messages"));
}

void TSendComplaintsDlg::Attach() {
  const auto notify = [this](void (TSendComplaintsDlg::*handler)()) {
    // Adapts a member without arguments into a callback that ignores whatever arguments the
    // notification type passes.
    return [this, handler](auto&&...) { (this->*handler)(); };
  };
  // std::exchange installs the new handler and moves the old one into the saved member.
  savedLoginOutgoing_ = std::exchange(accounts_.OnLoginOutgoing,
                                      TAccountNotify(notify(&TSendComplaintsDlg::LoggingIn)));
  savedSending_ =
      std::exchange(accounts_.OnSending, [this](TEmail& message, int, int) { Sending(message); });
  savedSent_ = std::exchange(accounts_.OnSent, TSendNotify(notify(&TSendComplaintsDlg::Sent)));
  savedLogoutOutgoing_ = std::exchange(accounts_.OnLogoutOutgoing,
                                       TAccountNotify(notify(&TSendComplaintsDlg::LoggingOut)));
  savedSendError_ =
      std::exchange(accounts_.OnSendError, TErrorNotify(notify(&TSendComplaintsDlg::SendError)));
  attached_ = true;
}

void TSendComplaintsDlg::Detach() {
  // The guard stops a second restore from moving in saved members that were already moved out.
  if (!attached_) return;
  accounts_.OnLoginOutgoing = std::move(savedLoginOutgoing_);
  accounts_.OnSending = std::move(savedSending_);
  accounts_.OnSent = std::move(savedSent_);
  accounts_.OnLogoutOutgoing = std::move(savedLogoutOutgoing_);
  accounts_.OnSendError = std::move(savedSendError_);
  attached_ = false;
}

void TSendComplaintsDlg::showEvent(QShowEvent* event) {
  // Only the first show resets the errors and the count; a later show keeps them.
  if (!shown_) {
    shown_ = true;
    accounts_.Errors.clear();
    accounts_.BatchErrors.clear();
    // The max with 1 avoids the empty range 0..0, which QProgressBar draws as a busy indicator.
    pbProgress_->setRange(0, std::max(account_.Outbox.Count(), 1));
    pbProgress_->setValue(0);
    SetErrorsShown(false);
  }
  QDialog::showEvent(event);
}

void TSendComplaintsDlg::Show(const char* text) {
  lblProgress_->setText(QString::fromLatin1(text));
  // repaint() draws at once, because these handlers run inside the synchronous send.
  lblProgress_->repaint();
}

void TSendComplaintsDlg::LoggingIn() {
  if (Ended()) return;
  Show("Logging in...");
  Pump(1);
}

void TSendComplaintsDlg::Sending(const TEmail& message) {
  if (Ended()) return;
  Show("Sending messages...");
  auto* row = new QTreeWidgetItem(lvComplaints_);
  row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  row->setCheckState(0, Qt::Unchecked);
  // The row shows the first To address, or stays empty when there is none.
  row->setText(1, message.To.empty() ? QString() : OneLine(DisplayString(message.To.front())));
  lvComplaints_->setCurrentItem(row);
  lvComplaints_->scrollToItem(row);
  // Remembered so that Sent ticks this row.
  sending_ = row;
  Pump(1);
}

void TSendComplaintsDlg::Sent() {
  if (Ended()) return;
  if (sending_) sending_->setCheckState(0, Qt::Checked);
  // Clamped, so the bar stays full if more messages are sent than the queue counted when shown.
  pbProgress_->setValue(std::min(pbProgress_->value() + 1, pbProgress_->maximum()));
  Pump(1);
}

void TSendComplaintsDlg::LoggingOut() {
  if (Ended()) return;
  Show("Logging out...");
  Pump(1);
}

void TSendComplaintsDlg::SendError() {
  if (Ended()) return;
  // failed_ makes Ended true, so later notifications are ignored and the next Stop press acts as
  // Close.
  failed_ = true;
  Show("An error occurred.");
  QStringList lines;
  for (const std::string& line : accounts_.Errors) lines.append(DialogText(line));
  memErrors_->setPlainText(lines.join(QLatin1Char('\n')));
  btnStop_->setText(QStringLiteral("&Close"));
}

void TSendComplaintsDlg::StopClick() {
  // A press after an error or a stop is "&Close": closable_ ends the wait in Finish.
  if (failed_ || stopped_) {
    closable_ = true;
    hide();
    return;
  }
  // stopped_ is set first, so anything reported during the abort is ignored.
  stopped_ = true;
  Show("Aborting...");
  // The account's wait ends with the abort once this returns to the loop; what it reports
  // after it no longer shows.
  account_.SetCancelled(true);
  Show("Aborted.");
  btnStop_->setText(QStringLiteral("&Close"));
}

void TSendComplaintsDlg::Finish() {
  if (failed_ || stopped_)
    WaitUntil([this] { return closable_ || TEventLoop::Current().Terminated(); });
  closable_ = true;
  Detach();
  hide();
}

void TSendComplaintsDlg::ErrorsClick() { SetErrorsShown(!errorsShown_); }

void TSendComplaintsDlg::SetErrorsShown(bool shown) {
  errorsShown_ = shown;
  gbErrors_->setVisible(shown);
  btnShowErrors_->setText(shown ? QStringLiteral("Hide &errors") : QStringLiteral("Show &errors"));
  // activate() recomputes the layout at once, so the window resizes as the errors box appears or
  // hides.
  layout()->activate();
}

// Escape goes through the Stop button: the first press stops, and after an error or a stop it
// closes.
void TSendComplaintsDlg::reject() { btnStop_->click(); }

void TSendComplaintsDlg::closeEvent(QCloseEvent* event) {
  // The title-bar close never closes the window directly; after an error or a stop it acts as
  // Close.
  event->ignore();
  if (failed_ || stopped_) StopClick();
}

void SendQueueShowing(TAccountList& accounts, TAccount& account, TEmailList& reported,
                      bool errorMessages, QWidget* owner) {
  // An empty queue shows no window and sends nothing.
  if (account.Outbox.Count() == 0) return;
  TSendComplaintsDlg window(accounts, account, owner);
  if (errorMessages) window.ForErrorMessages();
  TDisabledWindow disabled(owner ? owner->window() : nullptr);
  window.show();
  std::exception_ptr failure;
  try {
    account.SendQueuedComplaints(reported);
  } catch (...) {
    failure = std::current_exception();
  }
  window.Finish();
  disabled.Restore();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarnwell
