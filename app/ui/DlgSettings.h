#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MailClients.h"
#include "shell/SettingsFields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace tarnwell {

class TAccountList;
class TFilterList;
class TQtMessageDialogs;
class TRecentComplaints;
class TSettings;
class TSpeedPopUp;
class TTemplates;

// What the settings dialog works on besides the settings.
struct TSettingsLinks {
  // The templates of the Complaints page.
  TTemplates* Templates = nullptr;
  // The filters whose recipients the two "Apply" buttons set; without them the buttons are
  // disabled.
  TFilterList* Filters = nullptr;
  // Told on OK whether to log; none is fine.
  TAccountList* Accounts = nullptr;
  // Given its capacity on OK; none is fine.
  TRecentComplaints* Recent = nullptr;
  // The day of the last purge of killed mail: fewer days to keep set it to 0, so that the next
  // tick purges. None is fine.
  int64_t* LastPurgeDate = nullptr;
  TQtMessageDialogs* Dialogs = nullptr;
  // The mail programs the General page offers after "(Other)".
  std::vector<TMailClient> MailPrograms;
  // The fonts of the printer, sorted; none when no printer can be asked, which disables the
  // printing controls. Unset: those of Qt's printer support.
  std::function<QStringList()> PrinterFonts;
};

// The settings dialog behind the main window's Settings button: the pages General, Display,
// Filtering, Messages, Complaints and Advanced over the program's settings. OK checks the
// entries, keeping the dialog open on the page of the first it refuses, then writes them into
// the settings, whose saving is the caller's; Cancel leaves the settings as they were. The
// complaint templates change as the Complaints page edits them, and the filters' recipients as
// the Advanced page's "Apply" buttons set them, whichever way the dialog ends.
class TSettingsDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kHelpTopic = 1351;

  TSettingsDlg(TSettings& settings, TSettingsLinks links, QWidget* parent = nullptr);
  ~TSettingsDlg() override;

  // What "&Help" opens; without it the button is disabled.
  void SetHelp(std::function<void(int topic)> help);

  // Whether the program starts when the user logs in to the desktop, and the change of it; the
  // General page's box for it is hidden while they are unset. It is no setting of the store:
  // OK applies a change through the second hook.
  std::function<bool()> StartsWithDesktop;
  std::function<void(bool)> SetStartWithDesktop;

  // Opens the file dialog for the mail program; the chosen file, or empty.
  std::function<QString(QWidget* parent, const QString& folder)> LocateProgram;

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The three default templates the Complaints page chooses.
  enum TDefault { dfUser, dfAdmin, dfError, dfCount };

  QWidget* MakeGeneralPage();
  QWidget* MakeDisplayPage();
  QWidget* MakeFilteringPage();
  QWidget* MakeMessagesPage();
  QWidget* MakeComplaintsPage();
  QWidget* MakeAdvancedPage();
  void AddPage(QWidget* page, const char* name, const QString& caption, int topic);

  void Fill();
  void FillPrinterFonts();
  // Refills the template list and the three defaults from the templates, selecting `selected`.
  void FillTemplates(const std::string& selected);
  [[nodiscard]] std::string SelectedTemplate() const;
  void AddTemplate();
  void EditTemplate();
  void RemoveTemplate();
  void ApplyRecipients(uint8_t action, const TSpeedPopUp* recipients, const char* question);
  void BrowseProgram();
  void ApplyRules();
  void SkipClicked(bool checked);

  [[nodiscard]] TSettingsEntries Entries() const;
  [[nodiscard]] QWidget* FieldWidget(TSettingsField field) const;
  void WriteBack();

  TSettings& settings_;
  TSettingsLinks links_;
  std::function<void(int)> help_;
  std::array<std::string, dfCount> defaults_;
  // The templates' names as the list and the three boxes show them.
  std::vector<std::string> templateNames_;
  bool skipWarned_ = false;
  bool shown_ = false;
  bool startsWithDesktop_ = false;

  QTabWidget* pcSettings_ = nullptr;
  QPushButton* btnHelp_ = nullptr;
  // General.
  QComboBox* cbEmailProgram_ = nullptr;
  QLineEdit* edEmailProgram_ = nullptr;
  QPushButton* btnEmailProgram_ = nullptr;
  QCheckBox* chkEnableSounds_ = nullptr;
  QCheckBox* chkAutostart_ = nullptr;
  QCheckBox* chkPassword_ = nullptr;
  QLabel* lblPassword_ = nullptr;
  QLineEdit* edPassword_ = nullptr;
  // Display.
  QCheckBox* chkButtonText_ = nullptr;
  QComboBox* cbFont_ = nullptr;
  QCheckBox* chkShowHints_ = nullptr;
  QCheckBox* chkShowPopup_ = nullptr;
  QCheckBox* chkClosePopup_ = nullptr;
  QLineEdit* edClosePopup_ = nullptr;
  QSpinBox* udClosePopup_ = nullptr;
  QLabel* lblClosePopup_ = nullptr;
  QRadioButton* rbIconAll_ = nullptr;
  QRadioButton* rbIconNewMail_ = nullptr;
  QRadioButton* rbIconNone_ = nullptr;
  QCheckBox* chkResetIcon_ = nullptr;
  // Filtering.
  QListWidget* clbActiveFilters_ = nullptr;
  QCheckBox* chkFriendsOnly_ = nullptr;
  QComboBox* cbStdReaction_ = nullptr;
  QCheckBox* chkAutoUpdates_ = nullptr;
  // Messages.
  QCheckBox* chkSkipLargeMsgs_ = nullptr;
  QLineEdit* edLargeMsgSize_ = nullptr;
  QSpinBox* udLargeMsgSize_ = nullptr;
  QCheckBox* chkSaveKilled_ = nullptr;
  QCheckBox* chkAutoDelKilled_ = nullptr;
  QLineEdit* edAutoDelKilled_ = nullptr;
  QSpinBox* udAutoDelKilled_ = nullptr;
  QLabel* lblAutoDelKilled_ = nullptr;
  QCheckBox* chkAskFirst_ = nullptr;
  QLabel* lblPrinterFont_ = nullptr;
  QComboBox* cbPrinterFont_ = nullptr;
  QComboBox* cbPrntFontSize_ = nullptr;
  QCheckBox* chkMarkAsRead_ = nullptr;
  QLineEdit* edMarkAsRead_ = nullptr;
  QSpinBox* udMarkAsRead_ = nullptr;
  // Complaints.
  QListWidget* lbTemplates_ = nullptr;
  QPushButton* btnAddTmpl_ = nullptr;
  QPushButton* btnRemoveTmpl_ = nullptr;
  QPushButton* btnEditTmpl_ = nullptr;
  std::array<QComboBox*, dfCount> cbStd_{};
  // Advanced.
  QCheckBox* chkProxy_ = nullptr;
  QLabel* lblProxyName_ = nullptr;
  QLineEdit* edProxyName_ = nullptr;
  QLabel* lblProxyPort_ = nullptr;
  QLineEdit* edProxyPort_ = nullptr;
  QCheckBox* chkDelBounces_ = nullptr;
  QCheckBox* chkAutoSetToKill_ = nullptr;
  QCheckBox* chkRecent_ = nullptr;
  QLineEdit* edRecent_ = nullptr;
  QSpinBox* udRecent_ = nullptr;
  TSpeedPopUp* spuStdAdrError_ = nullptr;
  QPushButton* btnStdAdrError_ = nullptr;
  TSpeedPopUp* spuStdAdrCompl_ = nullptr;
  QPushButton* btnStdAdrCompl_ = nullptr;
  QCheckBox* chkLogging_ = nullptr;
};

// The fonts of Qt's printer support, sorted, when a printer is installed; else none.
[[nodiscard]] QStringList InstalledPrinterFonts();

// The file dialog "Locate" for a program: existing executable files, starting in `folder`.
[[nodiscard]] QString LocateProgramFile(QWidget* parent, const QString& folder);

}  // namespace tarnwell
