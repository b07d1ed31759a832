#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/FieldChecks.h"

namespace tarnwell {

// How the settings dialog takes its entries, with the limits the command line's `settings set`
// keeps too.

struct TNumberLimits {
  int32_t low;
  int32_t high;
};
inline constexpr TNumberLimits kHidePopUpAfterLimits{1, 60};
inline constexpr TNumberLimits kAutoReadAfterLimits{1, 60};
inline constexpr TNumberLimits kAutoPurgeDaysLimits{1, 365};
// `SkipSize` is entered in kilobytes.
inline constexpr TNumberLimits kSkipSizeKilobyteLimits{1, 32767};
inline constexpr TNumberLimits kNumRecentComplaintsLimits{1, 1000};
inline constexpr TNumberLimits kFTPProxyPortLimits{0, 65535};

inline constexpr int kEmailClientLength = 255;
inline constexpr int kPasswordLength = 50;
inline constexpr int kFTPProxyNameLength = 50;
inline constexpr int kFTPProxyPortLength = 5;

// "Normal", "Large", "Larger", "Very large"; the printer's "Small", "Normal", "Large".
inline constexpr std::array<int32_t, 4> kFontSizes{8, 10, 12, 14};
inline constexpr std::array<int32_t, 3> kPrinterFontSizes{8, 10, 12};
// `ActiveFilters` always holds bit 1 and the friend filters' bit 3.
inline constexpr uint8_t kAlwaysActiveFilters = (1u << 1) | (1u << 3);

// The entries OK checks, in the order it checks them.
enum class TSettingsField {
  Password,
  ProxyName,
  ClosePopup,
  MarkAsRead,
  AutoDelKilled,
  LargeMsgSize,
  Recent,
  ProxyPort,
};

// Those entries as typed, with the boxes that decide whether they count.
struct TSettingsEntries {
  bool UsePassword = false;
  std::string Password;
  bool Proxy = false;
  std::string ProxyName;
  std::string ProxyPort;
  bool ClosePopupEnabled = false;
  std::string ClosePopup;
  std::string MarkAsRead;
  std::string AutoDelKilled;
  std::string LargeMsgSize;
  bool Recent = false;
  std::string RecentCount;
};

struct TSettingsRefusal {
  TSettingsField Field;
  std::string Text;
};

// The first entry OK refuses: blank required fields first (the password while it is used, the
// proxy's name while the proxy is), then the numbers outside their limits; none when all pass.
[[nodiscard]] std::optional<TSettingsRefusal> CheckSettingsEntries(const TSettingsEntries& entries);

// Shown, once per opening of the dialog, when "Skip messages larger than" is switched off.
extern const char* const kSkipOffWarning;
// The questions of the two "Apply" buttons of the default recipients.
extern const char* const kApplyErrorRecipientsQuestion;
extern const char* const kApplyComplaintRecipientsQuestion;

}  // namespace tarnwell
