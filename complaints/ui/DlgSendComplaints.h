#pragma once

#include <QDialog>

#include "accounts/AccountList.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwell {

// "Sending complaints": how an account sends its queue of complaints or error messages, a
// ticked row per message sent, with Stop and the errors. After an error or a stop it stays open
// until "&Close" is pressed, so that the errors can be read. A window of its own, kept above its
// owner, so that it stays usable while the owner is disabled.
class TSendComplaintsDlg : public QDialog {
  Q_OBJECT

 public:
  // Takes over the list's notifications of sending until `Finish`; the ones installed before
  // come back then.
  TSendComplaintsDlg(TAccountList& accounts, TAccount& account, QWidget* owner = nullptr);
  ~TSendComplaintsDlg() override;

  // "Sending error messages", with the heading "Error messages".
  void ForErrorMessages();
  // After the sending: returns once the window may close (after an error or a stop, when
  // "&Close" was pressed) and hides it.
  void Finish();

  // What the list reports, in its order.
  void LoggingIn();
  void Sending(const TEmail& message);
  void Sent();
  void LoggingOut();
  void SendError();
  // "&Stop", and "&Close" after an error or a stop.
  void StopClick();
  // "Show &errors" and "Hide &errors".
  void ErrorsClick();

  [[nodiscard]] bool Failed() const { return failed_; }
  [[nodiscard]] bool Stopped() const { return stopped_; }
  [[nodiscard]] bool ErrorsShown() const { return errorsShown_; }

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Attach();
  void Detach();
  void Show(const char* text);
  // After an error or a stop the window shows no more of the sending; the notifications go back
  // when it closes, outside them.
  [[nodiscard]] bool Ended() const { return failed_ || stopped_; }
  void SetErrorsShown(bool shown);

  TAccountList& accounts_;
  TAccount& account_;
  bool attached_ = false;
  // The window showed: the queue's count is set and the list's errors are its own.
  bool shown_ = false;
  bool failed_ = false;
  bool stopped_ = false;
  bool closable_ = false;
  bool errorsShown_ = false;

  TAccountNotify savedLoginOutgoing_;
  TSendNotify savedSending_;
  TSendNotify savedSent_;
  TAccountNotify savedLogoutOutgoing_;
  TErrorNotify savedSendError_;

  QGroupBox* gbComplaints_ = nullptr;
  QTreeWidget* lvComplaints_ = nullptr;
  // The row of the message on its way.
  QTreeWidgetItem* sending_ = nullptr;
  QLabel* lblProgress_ = nullptr;
  QProgressBar* pbProgress_ = nullptr;
  QGroupBox* gbErrors_ = nullptr;
  QPlainTextEdit* memErrors_ = nullptr;
  QPushButton* btnStop_ = nullptr;
  QPushButton* btnShowErrors_ = nullptr;
};

// Sends the queue of `account` (its `Outbox`) about the messages of `reported` with the window
// showing over the window of `owner`, which is disabled meanwhile, and marks the messages sent
// about; nothing when the queue is empty. Raises what the sending raises outside its own errors,
// which the window shows.
void SendQueueShowing(TAccountList& accounts, TAccount& account, TEmailList& reported,
                      bool errorMessages, QWidget* owner);

}  // namespace tarnwell
