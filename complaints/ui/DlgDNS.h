#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "complaints/Ping.h"
#include "platform/HostLookup.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwell {

// "Domain Lookup": once shown, replaces a dotted IPv4 name by its host name when the resolver
// knows one, then looks up the name and the names that "Lookups.txt" builds from its registered
// domain, one row at a time with the address and the time of an echo. Nothing waits: the rows
// fill as the answers come. "&Cancel" lets the row under way finish and skips the rest.
class TDNSDlg : public QDialog {
  Q_OBJECT

 public:
  // Reads the prefixes from the program folder. Raises TICMPException when the echoes cannot
  // be sent `method`'s way.
  explicit TDNSDlg(QWidget* owner = nullptr, TEchoMethod method = TEchoMethod::Automatic);
  ~TDNSDlg() override;

  // The name to look up; after the work, the name it ended with.
  void SetName(const std::string& name) { name_ = name; }
  [[nodiscard]] const std::string& Name() const { return name_; }
  [[nodiscard]] bool Finished() const { return finished_; }

  // While working: asks to stop and waits for the row under way. Finished: closes.
  void CloseClick();

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Work();
  void LookUpNames();
  void NextRow();
  void Resolved(int code);
  void EchoReplied(int count);
  void RowDone();
  void Finish();

  QTreeWidget* lvDNS_;
  QLabel* lblStatus_;
  QPushButton* btnClose_;
  std::string name_;
  std::vector<std::string> prefixes_;
  std::unique_ptr<TPing> ping_;
  THostLookup reverse_;
  std::vector<std::string> names_;
  size_t next_ = 0;
  QTreeWidgetItem* row_ = nullptr;
  bool started_ = false;
  bool cancelRequested_ = false;
  bool finished_ = false;
};

// Shows the window modally over `parent` for `name` and gives back the name it ended with (the
// host name of a dotted IPv4 address the resolver knows). Raises TICMPException as the window.
std::string LookUpDomain(const std::string& name, QWidget* parent);

}  // namespace tarnwell
