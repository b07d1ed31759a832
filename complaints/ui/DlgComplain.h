#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwell {

class TComplaint;
class TQtMessageDialogs;
class TRecentComplaints;

// The domain-lookup window: opened modally over `parent` with a domain or address, it gives the
// name back, changed when the user looked up another (an IPv4 address its host name).
using TDomainLookUp = std::function<std::string(const std::string& name, QWidget* parent)>;

// "Complain": the recipients of a complaint about one message and the template each gets, from
// the administrators of the domains involved, the sender addresses found in the message, other
// addresses, or a complaint sent before. On OK the complaint holds the chosen recipients and,
// while the setting RecentComplaints is on, the recent list remembers it.
class TComplainDlg : public QDialog {
  Q_OBJECT

 public:
  // The pages, in the order of `pcComplain`.
  enum TPage : int { pgDomains, pgUsers, pgOther, pgRecent };
  // The kinds of rows of `lvComplaints`.
  enum TCategory : int { caAdmin, caUser, caOther };

  // Collects the complaint's candidates and, with RecentComplaints on, loads `recent` and
  // shows the complaint sent before to one of the senders. Neither is owned.
  TComplainDlg(TComplaint& complaint, TRecentComplaints& recent, TQtMessageDialogs& dialogs,
               QWidget* owner = nullptr);
  ~TComplainDlg() override;

  // "&Look up" of the Domains page; unset, the button stays disabled.
  TDomainLookUp LookUpDomain;
  // "&Help"; unset, the button stays disabled.
  std::function<void()> Help;

  [[nodiscard]] int UsedRecentIndex() const { return usedRecentIndex_; }

  // Closing: with OK the complaint takes the rows of `lvComplaints`; either way the recent list
  // is closed.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDomainsPage();
  void BuildUsersPage();
  void BuildOtherPage();
  void BuildRecentPage();
  void FillRecent();
  void FillControls();
  void FillTemplates(QComboBox* combo, const std::vector<std::string>& chosen,
                     const std::string& fallback);
  [[nodiscard]] int SelectedDomain() const;
  [[nodiscard]] int DomainIndex(const std::string& domain) const;
  // Shows the candidates of the selected domain with their ticks.
  void ShowCandidates();
  void StoreTicks();
  void LookUpDomainClick();
  void LookUpAdminClick();
  // Asks the abuse-contact service about `domain` under the wait window and merges the answer
  // into `candidates`; the position of the role it chose, else 0.
  int AskAbuseContacts(const std::string& domain, std::vector<std::string>& candidates);
  void AddClick();
  // A row of `lvComplaints`; `user` is the row's position in `lvUsers`, for a user's row.
  [[nodiscard]] static QTreeWidgetItem* NewRow(const std::string& recipient,
                                               const std::string& name, TCategory category,
                                               int user);
  // A row at the top of `lvComplaints`.
  void InsertRow(const std::string& recipient, const std::string& name, TCategory category,
                 int user = -1);
  void BeginAdding();
  void EndAdding();
  // An "other" row for a role of the selected user's registered domain (Ctrl+A, P, W), or for
  // the first address the abuse-contact service names for its domain (Ctrl+L).
  void AddFromUser(int key);
  void RememberOther(const std::string& address);
  void RemoveClick();
  void UseRecentClick();
  void RemoveRecentClick();
  void PageChanged(int page);
  void UpdateActions();
  [[nodiscard]] int FirstSelectedUser() const;
  [[nodiscard]] std::vector<std::string> OtherHistory() const;
  void StoreComplaint();

  TComplaint& complaint_;
  TRecentComplaints& recent_;
  TQtMessageDialogs& dialogs_;
  // The setting RecentComplaints as the dialog opened.
  bool recentOn_;
  std::vector<std::vector<std::string>> candidates_;
  std::vector<std::vector<bool>> checks_;
  int usedRecentIndex_ = -1;
  bool filling_ = false;

  QTabWidget* pcComplain_ = nullptr;
  QListWidget* lbDomains_ = nullptr;
  QPushButton* btnLookUpDomain_ = nullptr;
  QListWidget* clbAdmin_ = nullptr;
  QPushButton* btnLookUpAdmin_ = nullptr;
  QComboBox* cbTemplateAdmin_ = nullptr;
  QTreeWidget* lvUsers_ = nullptr;
  QComboBox* cbTemplateUsers_ = nullptr;
  QLineEdit* edOther_ = nullptr;
  QListWidget* lbOtherRecent_ = nullptr;
  QComboBox* cbTemplateOther_ = nullptr;
  QTreeWidget* lvRecent_ = nullptr;
  QPushButton* btnUseRecent_ = nullptr;
  QPushButton* btnRemoveRecent_ = nullptr;
  QTreeWidget* lvComplaints_ = nullptr;
  QAction* acAdd_ = nullptr;
  QAction* acRemove_ = nullptr;
  QAction* acOK_ = nullptr;
  QPushButton* btnHelp_ = nullptr;
};

}  // namespace tarnwell
