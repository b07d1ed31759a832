/*
 * Checks the settings dialog's typed entries against two fixed tables and returns the first
 * refusal; also holds the texts of the dialog's warning and questions. Each table row pairs a
 * deciding box with a text, its limits and the field to name, in the order of TSettingsField.
 */
#include "shell/SettingsFields.h"

namespace tarnwell {

const char* const kSkipOffWarning =
    "Please note that disabling this option is not recommended.\r\rDoing so may slow down "
    "filtering substantially.\r\rPlease do not switch off this option unless you are certain "
    "that you understand the implications.";

const char* const kApplyErrorRecipientsQuestion =
    "This will change the complaint recipients of all Error filters. \r\rAre you sure that you "
    "want to do this?\r";

const char* const kApplyComplaintRecipientsQuestion =
    "This will change the complaint recipients of all Complain filters. \r\rAre you sure that "
    "you want to do this?\r";

std::optional<TSettingsRefusal> CheckSettingsEntries(const TSettingsEntries& entries) {
  // Rows hold references into entries, so the tables last only for this call; a row whose counts
  // is false is skipped.
  const struct {
    bool counts;
    const std::string& text;
    TSettingsField field;
  } required[] = {
      {entries.UsePassword, entries.Password, TSettingsField::Password},
      {entries.Proxy, entries.ProxyName, TSettingsField::ProxyName},
  };
  for (const auto& entry : required)
    if (entry.counts && IsBlankField(entry.text))
      return TSettingsRefusal{entry.field, std::string(kBlankField)};

  const struct {
    bool counts;
    const std::string& text;
    TNumberLimits limits;
    TSettingsField field;
  } numbers[] = {
      {entries.ClosePopupEnabled, entries.ClosePopup, kHidePopUpAfterLimits,
       TSettingsField::ClosePopup},
      {true, entries.MarkAsRead, kAutoReadAfterLimits, TSettingsField::MarkAsRead},
      {true, entries.AutoDelKilled, kAutoPurgeDaysLimits, TSettingsField::AutoDelKilled},
      {true, entries.LargeMsgSize, kSkipSizeKilobyteLimits, TSettingsField::LargeMsgSize},
      {entries.Recent, entries.RecentCount, kNumRecentComplaintsLimits, TSettingsField::Recent},
      {entries.Proxy, entries.ProxyPort, kFTPProxyPortLimits, TSettingsField::ProxyPort},
  };
  // NumberFieldValue gives none for blank, malformed or out-of-range text: a close-popup entry of
  // "0" while it is enabled refuses ClosePopup with "You must enter a number between 1 and 60 in
  // this field.", and the same entry is ignored while it is disabled.
  for (const auto& entry : numbers)
    if (entry.counts && !NumberFieldValue(entry.text, entry.limits.low, entry.limits.high))
      return TSettingsRefusal{entry.field, NumberRangeText(entry.limits.low, entry.limits.high)};
  return std::nullopt;
}

}  // namespace tarnwell
