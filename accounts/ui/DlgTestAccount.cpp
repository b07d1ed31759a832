/*
 * Shows a small tool window while a POP3 account is tested, and runs that test modally over the
 * owner's window. RunAccountTest disables the owner, builds the dialog, links its OnStop to the
 * account's cancel flag and calls TestPOP3Account with a callback that passes each progress text
 * to ShowProgress. Started and Finished switch the bar between busy and done and keep running_,
 * which CloseClicked and closeEvent read: while a test runs, a close becomes a stop request. After
 * a reported failure the user may be offered to trust it and the test runs again; WaitForClose
 * then spins a local event loop until the window closes.
 */
#include "accounts/ui/DlgTestAccount.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "accounts/ui/DlgTrustCertificate.h"
#include "platform/EventLoop.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/WindowPlacement.h"
#include "transport/AccountTest.h"
#include "transport/POP3Account.h"

namespace tarnwell {

namespace {

constexpr int kWidth = 420;
constexpr int kTextLines = 7;

// Lets a long fingerprint ("AB:CD:...") wrap: a break is allowed after each colon that a
// character follows.
QString Wrappable(QString text) {
  // Walks backwards from the second-to-last character, so an insertion never shifts a position
  // still to be checked, and a final colon gets no break. Example: "AB:CD" becomes "AB:" +
  // zero-width space + "CD"; "AB: CD" is left alone.
  for (qsizetype i = text.size() - 2; i >= 0; --i)
    if (text[i] == QLatin1Char(':') && !text[i + 1].isSpace()) text.insert(i + 1, QChar(0x200B));
  return text;
}

}  // namespace

TTestAccountDlg::TTestAccountDlg(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      progress_(new QLabel(this)),
      animation_(new QProgressBar(this)),
      close_(new QPushButton(QStringLiteral("Close"), this)) {
  setWindowTitle(QStringLiteral("Testing account"));
  setObjectName(QStringLiteral("TestAccountDlg"));
  progress_->setObjectName(QStringLiteral("lblProgress"));
  progress_->setTextFormat(Qt::PlainText);
  progress_->setWordWrap(true);
  progress_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Room for seven lines is reserved before the height is fixed below, so a long message wraps
  // inside the window instead of growing it.
  progress_->setMinimumHeight(progress_->fontMetrics().lineSpacing() * kTextLines);
  animation_->setObjectName(QStringLiteral("aniTest"));
  animation_->setTextVisible(false);
  // A range of 0..1 with value 0 draws an empty bar; Started switches to 0..0, which Qt draws as a
  // busy indicator.
  animation_->setRange(0, 1);
  close_->setObjectName(QStringLiteral("btnClose"));
  close_->setDefault(true);
  connect(close_, &QPushButton::clicked, this, &TTestAccountDlg::CloseClicked);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  layout->addWidget(progress_, 1);
  layout->addWidget(animation_);
  layout->addLayout(buttons);
  setFixedWidth(kWidth);
  adjustSize();
  // Height is taken from the laid-out size and then locked.
  setFixedHeight(height());
  CentreOn(*this, owner);
}

void TTestAccountDlg::ShowProgress(const std::string& text) {
  progress_->setText(Wrappable(DialogText(text)));
  // repaint draws at once, because the test calls this from inside its own work, between
  // event-loop turns.
  progress_->repaint();
}

void TTestAccountDlg::Started() {
  running_ = true;
  animation_->setRange(0, 0);
}

void TTestAccountDlg::Finished(bool passed) {
  running_ = false;
  animation_->setRange(0, 1);
  animation_->setValue(passed ? 1 : 0);
  close_->setEnabled(true);
  close_->setFocus();
}

void TTestAccountDlg::WaitForClose() {
  // A program told to end waits for no one.
  if (closed_ || !isVisible() || TEventLoop::Current().Terminated()) return;
  // waiting_ lets closeEvent quit this nested loop; it is cleared afterwards so a later close does
  // not touch a finished loop.
  QEventLoop loop;
  waiting_ = &loop;
  loop.exec();
  waiting_ = nullptr;
}

void TTestAccountDlg::CloseClicked() {
  if (!running_) {
    close();
    return;
  }
  // The test ends at its next step; the window closes after it.
  stopRequested_ = true;
  // Disabled so a second click cannot send another stop request.
  close_->setEnabled(false);
  if (OnStop) OnStop();
}

void TTestAccountDlg::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The window stays open while a test runs; only the first close attempt turns into a stop
    // request.
    event->ignore();
    if (!stopRequested_) CloseClicked();
    return;
  }
  // Lets a later WaitForClose return at once.
  closed_ = true;
  if (waiting_) waiting_->quit();
  QWidget::closeEvent(event);
}

bool RunAccountTest(TPOP3Account& account, QWidget* owner) {
  // QPointer, so if the owner window is destroyed during the test the re-enable below is skipped.
  const QPointer<QWidget> ownerWindow(owner ? owner->window() : nullptr);
  // The earlier state is restored, not forced to enabled.
  const bool ownerWasEnabled = ownerWindow && ownerWindow->isEnabled();
  if (ownerWindow) ownerWindow->setEnabled(false);
  bool passed = false;
  {
    TTestAccountDlg window(owner);
    // A window of the disabled owner's stays usable only when enabled on its own.
    window.setEnabled(true);
    window.OnStop = [&account] { account.SetCancelled(true); };
    // Cleared so a cancel from an earlier run does not stop this one.
    account.SetCancelled(false);
    window.Started();
    window.show();
    window.raise();
    ProcessMessages();
    // Each pass runs the test once; it ends on a pass, a stop, a failure with no record, or a
    // declined offer to trust, and otherwise starts again.
    for (;;) {
      std::optional<TTestFailure> failure;
      try {
        passed = TestPOP3Account(
            account, [&window](const std::string& text) { window.ShowProgress(text); }, &failure);
      } catch (const std::exception& error) {
        window.ShowProgress(error.what());
        passed = false;
      }
      window.Finished(passed);
      if (passed || window.StopRequested() || !failure) break;
      if (!OfferToTrust(account, failure->Place, failure->Text, &window)) break;
      window.Started();
    }
    if (window.StopRequested())
      window.close();
    else
      window.WaitForClose();
    // A stop counts as a failure even when the test itself returned true.
    passed = passed && !window.StopRequested();
  }
  if (ownerWindow) ownerWindow->setEnabled(ownerWasEnabled);
  return passed;
}

}  // namespace tarnwell
