// The settings dialog on each of its pages for a household that set it up over the years, also
// without a printer, and the complaint-message editor on a shipped template and on a new one.
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/ui/DlgSettings.h"
#include "complaints/Templates.h"
#include "complaints/ui/DlgEditComplaints.h"
#include "filtering/FilterList.h"
#include "filtering/FilterTypes.h"
#include "message/SvcString.h"
#include "shell/Settings.h"
#include "shell/ui/DlgMessage.h"
#include "tests/ui/screenshots/Shots.h"

namespace tarnwell {
namespace {

// Every font family Qt knows, sorted without regard to case, so the printer font list has a steady
// order.
QStringList ShotPrinterFonts() {
  QStringList fonts = QFontDatabase::families();
  std::sort(fonts.begin(), fonts.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return fonts;
}

// Gathers what the settings dialog needs; the three mail programs are given as pairs.
TSettingsLinks Links(TTemplates& templates, TFilterList& filters, TQtMessageDialogs& dialogs) {
  TSettingsLinks links;
  links.Templates = &templates;
  links.Filters = &filters;
  links.Dialogs = &dialogs;
  links.MailPrograms = {
      {"Evolution", "evolution"}, {"KMail", "kmail"}, {"Thunderbird", "thunderbird"}};
  links.PrinterFonts = &ShotPrinterFonts;
  return links;
}

// Every page, at the dialog's own size, which is its smallest.
void ShootDialog(TSettings& settings, TSettingsLinks links) {
  // Shoots each tab in turn. The file name drops the first two characters of the tab's object name
  // and lowers the rest, so tsMessages gives settings-messages.
  TSettingsDlg dialog(settings, std::move(links));
  dialog.SetHelp([](int) {});
  dialog.StartsWithDesktop = [] { return true; };
  dialog.SetStartWithDesktop = [](bool) {};
  auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("pcSettings"));
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    shots::Shoot(dialog,
                 "settings-" + pages->currentWidget()->objectName().mid(2).toLower().toStdString());
  }
}

// A computer without a printer, where the autostart is not offered.
void ShootWithoutPrinter(TSettings& settings, TSettingsLinks links) {
  // links is a copy, so replacing PrinterFonts here leaves the other dialog's links unchanged;
  // StartsWithDesktop is not set on this dialog.
  links.PrinterFonts = [] { return QStringList(); };
  TSettingsDlg dialog(settings, std::move(links));
  auto* pages = dialog.findChild<QTabWidget*>(QStringLiteral("pcSettings"));
  pages->setCurrentWidget(dialog.findChild<QWidget*>(QStringLiteral("tsMessages")));
  shots::Shoot(dialog, "settings-messages-no-printer");
  pages->setCurrentIndex(0);
  shots::Shoot(dialog, "settings-general-no-autostart");
}

void ShootSettings() {
  shots::TShotFolder program;
  TSettings& settings = program.Settings();
  settings.EmailClient = "thunderbird";
  settings.UsePassword = true;
  settings.Password = ScramblePassword("correct horse");
  settings.ShowPopUp = true;
  settings.HidePopUpAfter = 15;
  settings.IconMode = 1;
  // Filter kinds 1 to 7 are on except the country one, and bit 0 is left clear.
  settings.ActiveFilters = 0xFE & ~(1u << fkCountry);
  settings.StdAction = acKillAfterComplaint;
  // 250 * 1024 = 256000.
  settings.SkipSize = 250 * 1024;
  settings.AutoPurgeDays = 14;
  settings.AutoPurgePrompt = true;
  settings.PrinterFont = "DejaVu Serif";
  settings.FTPProxy = true;
  settings.FTPProxyName = "proxy.riverside.example.net";
  settings.FTPProxyPort = 8021;
  settings.NumRecentComplaints = 100;
  TTemplates templates;
  templates.Reload();
  auto extra = std::make_unique<TTemplate>();
  extra->Name = "Short note to the provider";
  extra->Subject = "Spam from your network";
  extra->Lines = {"Hello,", "",         "the message below came from your network.",
                  "",       "Regards,", "%EMAIL"};
  templates.Add(std::move(extra));
  templates.Reload();
  TFilterList filters(program.Home() + "Filters.dat");
  filters.Load(true);
  TQtMessageDialogs dialogs;
  ShootDialog(settings, Links(templates, filters, dialogs));
  ShootWithoutPrinter(settings, Links(templates, filters, dialogs));

  // The shipped template must be present; without it the run ends with status 1.
  TTemplate* shipped = templates.Find("Standard administrator complaint");
  if (!shipped) {
    std::fputs("screenshots: the shipped templates are missing\n", stderr);
    std::exit(1);
  }
  TEditComplaintDlg editor(*shipped, {}, dialogs);
  editor.SetHelp([](int) {});
  shots::Shoot(editor, "complaint-message");
  // A default-constructed template, so the editor shows a new message.
  TTemplate fresh;
  TEditComplaintDlg empty(fresh, {}, dialogs);
  shots::Shoot(empty, "complaint-message-new");
}

const shots::TShotSet kSet("settings", &ShootSettings);

}  // namespace
}  // namespace tarnwell
