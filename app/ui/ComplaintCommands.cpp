#include "app/ui/ComplaintCommands.h"

#include <QPointer>
#include <exception>
#include <memory>

#include "accounts/AccountList.h"
#include "app/AppWindow.h"
#include "complaints/Complaint.h"
#include "complaints/RecentComplaints.h"
#include "complaints/Templates.h"
#include "complaints/ui/DlgSendComplaints.h"
#include "mainwindow/ui/PgKilled.h"
#include "mainwindow/ui/PgMessages.h"
#include "shell/ui/DlgMessage.h"
#include "shell/ui/WindowPlacement.h"

namespace tarnwell {

const char* const kNoComplaintTemplates = "You have no complaint messages available.";

namespace {

// The list whose messages a page shows, which the queue's messages are about.
TEmailList& ReportedList(const TPgMessages& page, TAccount& account) {
  return qobject_cast<const TPgKilled*>(&page) ? account.Killed : account.Inbox;
}

// Sends the queue of the page's account and shows the marks it left.
void SendQueue(TPgMessages& page, TAccount& account, bool errorMessages) {
  try {
    SendQueueShowing(page.Accounts(), account, ReportedList(page, account), errorMessages, &page);
  } catch (...) {
    page.Redraw();
    throw;
  }
  page.Redraw();
}

// A message's text in memory while a complaint about it is made, released afterwards unless
// it was there before.
class TLoadedText {
 public:
  explicit TLoadedText(TEmail& message) : message_(message), loaded_(message.BodyLoaded) {}
  ~TLoadedText() {
    if (!loaded_) message_.ClearBody();
  }
  TLoadedText(const TLoadedText&) = delete;
  TLoadedText& operator=(const TLoadedText&) = delete;

 private:
  TEmail& message_;
  bool loaded_;
};

}  // namespace

void SendErrorMessages(TPgMessages& page) {
  TAccount* account = page.Account();
  if (!account) return;
  for (TEmail* message : page.SelectedMessages()) {
    const TLoadedText text(*message);
    try {
      TComplaint complaint;
      complaint.SetMessage(*message);
      complaint.PrepareErrorMessage(nullptr);
      complaint.BuildMessages(account->Outbox);
    } catch (const std::exception&) {
    }
  }
  SendQueue(page, *account, true);
}

void SendComplaints(TPgMessages& page, TQtMessageDialogs& dialogs,
                    const TDomainLookUp& lookUpDomain, const std::function<void()>& help) {
  TAccount* account = page.Account();
  if (!account) return;
  if (Templates().Count() == 0) {
    dialogs.ShowInfo(kNoComplaintTemplates, page.window());
    return;
  }
  struct TDetails {
    TPgMessages& page;
    bool before;
    ~TDetails() { page.SetDetails(before); }
  } details{page, page.Details()};
  page.SetDetails(true);

  // The program's recent list, or one of this command's own without a running program.
  TAppWindow* app = AppWindow();
  std::unique_ptr<TRecentComplaints> own;
  TRecentComplaints* recent = app ? app->RecentComplaints() : nullptr;
  if (!recent) {
    own = std::make_unique<TRecentComplaints>();
    recent = own.get();
  }
  for (TEmail* message : page.SelectedMessages()) {
    const TLoadedText text(*message);
    TComplaint complaint;
    try {
      complaint.SetMessage(*message);
    } catch (const std::exception&) {
      continue;
    }
    auto* dialog = new TComplainDlg(complaint, *recent, dialogs, page.window());
    dialog->LookUpDomain = lookUpDomain;
    dialog->Help = help;
    CentreOn(*dialog, page.window());
    const QPointer<TComplainDlg> alive(dialog);
    const bool ok = dialog->exec() == QDialog::Accepted;
    // The window went away meanwhile, and the dialog with it.
    if (!alive) return;
    delete dialog;
    if (!ok) {
      page.Deselect(*message);
      continue;
    }
    try {
      complaint.BuildMessages(account->Outbox);
    } catch (const std::exception&) {
    }
  }
  SendQueue(page, *account, false);
}

}  // namespace tarnwell
