#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarnwell {

class TQtMessageDialogs;
class TTemplate;

// "Complaint Message": edits one complaint template in place. A template without a name is a
// new one and starts empty. OK refuses a blank description or subject, a description with a
// character a file name cannot hold, and one that another template has; else it writes the
// fields into the template (the sender, the response flag and the version stay). Cancel leaves
// the template as it was.
class TEditComplaintDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpTopic = 1357;

  // `otherNames` are the descriptions of the folder's other templates.
  TEditComplaintDlg(TTemplate& item, std::vector<std::string> otherNames,
                    TQtMessageDialogs& dialogs, QWidget* parent = nullptr);

  // What "&Help" opens; without it the button is disabled.
  void SetHelp(std::function<void(int topic)> help);

  void accept() override;

 private:
  void Store();

  TTemplate& item_;
  std::vector<std::string> otherNames_;
  TQtMessageDialogs& dialogs_;
  std::function<void(int)> help_;
  QLineEdit* edDescription_;
  QLineEdit* edSubject_;
  QLineEdit* edCc_;
  QPlainTextEdit* memText_;
  QCheckBox* chkInclSubject_;
  QCheckBox* chkInclHeaders_;
  QCheckBox* chkInclBody_;
  QPushButton* btnHelp_;
};

}  // namespace tarnwell
