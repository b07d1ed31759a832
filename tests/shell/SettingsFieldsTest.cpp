/*
 * Tests the settings-field checks. CheckSettingsEntries returns the first refusal: a field and the
 * text shown for it. NumberFieldValue turns a field's text into a number only when it lies within
 * given limits. Each table case starts from entries that pass, changes some of them, and expects
 * either no refusal or one naming the given field and text. The cases show that blank fields are
 * refused before numbers out of range, and that a field whose tick box is off is never checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "shell/SettingsFields.h"

namespace tarnwell {
namespace {

using F = TSettingsField;

// Entries that pass: every box that makes a field count is ticked, every field valid.
TSettingsEntries Valid() {
  TSettingsEntries e;
  e.UsePassword = true;
  e.Password = "secret";
  e.Proxy = true;
  e.ProxyName = "proxy.example.net";
  e.ProxyPort = "8021";
  e.ClosePopupEnabled = true;
  e.ClosePopup = "10";
  e.MarkAsRead = "5";
  e.AutoDelKilled = "30";
  e.LargeMsgSize = "100";
  e.Recent = true;
  e.RecentCount = "50";
  return e;
}

TEST(SettingsFieldsTest, OkRefusesTheFirstBlankThenTheFirstNumberOutOfItsLimits) {
  const std::string blank = "You cannot leave this field blank.";
  // Builds the expected range text, e.g. range(1, 60) gives "You must enter a number between 1 and
  // 60 in this field."
  const auto range = [](int low, int high) {
    return "You must enter a number between " + std::to_string(low) + " and " +
           std::to_string(high) + " in this field.";
  };
  // An empty `field` means the entries must pass; `text` is then not compared.
  const struct {
    const char* name;
    std::function<void(TSettingsEntries&)> change;
    std::optional<F> field;
    std::string text;
  } cases[] = {
      {"all valid", [](TSettingsEntries&) {}, {}, ""},
      {"empty password, proxy named", [](TSettingsEntries& e) { e.Password = ""; }, F::Password,
       blank},
      {"blank password before a blank proxy name and a bad number",
       [](TSettingsEntries& e) {
         // Text of blanks alone counts as blank, and this blank password wins over the blank proxy
         // name and the bad number that follow.
         e.Password = "  ";
         e.ProxyName = "";
         e.MarkAsRead = "0";
       },
       F::Password, blank},
      {"blank proxy name before a bad number",
       [](TSettingsEntries& e) {
         // A tab is a blank too; this proxy-name refusal comes before the unreadable pop-up
         // seconds.
         e.ProxyName = " \t";
         e.ClosePopup = "x";
       },
       F::ProxyName, blank},
      {"no password protection: its field may be empty",
       [](TSettingsEntries& e) {
         e.UsePassword = false;
         e.Password = "";
       },
       {},
       ""},
      {"no proxy: neither name nor port counts",
       [](TSettingsEntries& e) {
         e.Proxy = false;
         e.ProxyName = "";
         // Out of the 0–65535 port range, but ignored because the proxy is off.
         e.ProxyPort = "99999";
       },
       {},
       ""},
      {"pop-up seconds 0", [](TSettingsEntries& e) { e.ClosePopup = "0"; }, F::ClosePopup,
       range(1, 60)},
      {"pop-up seconds do not count while disabled",
       [](TSettingsEntries& e) {
         e.ClosePopupEnabled = false;
         e.ClosePopup = "abc";
       },
       {},
       ""},
      {"mark as read 61 before days 0",
       [](TSettingsEntries& e) {
         // Both fields are out of range; the refusal goes to the mark-as-read field, which is
         // checked before the days field.
         e.MarkAsRead = "61";
         e.AutoDelKilled = "0";
       },
       F::MarkAsRead, range(1, 60)},
      {"days 366", [](TSettingsEntries& e) { e.AutoDelKilled = "366"; }, F::AutoDelKilled,
       range(1, 365)},
      {"kilobytes not a number", [](TSettingsEntries& e) { e.LargeMsgSize = "1e3"; },
       F::LargeMsgSize, range(1, 32767)},
      {"kilobytes 32768", [](TSettingsEntries& e) { e.LargeMsgSize = "32768"; }, F::LargeMsgSize,
       range(1, 32767)},
      {"recent 1001", [](TSettingsEntries& e) { e.RecentCount = "1001"; }, F::Recent,
       range(1, 1000)},
      {"recent 0", [](TSettingsEntries& e) { e.RecentCount = "0"; }, F::Recent, range(1, 1000)},
      {"recent does not count while off",
       [](TSettingsEntries& e) {
         // With Recent off, even an empty count passes.
         e.Recent = false;
         e.RecentCount = "";
       },
       {},
       ""},
      {"proxy port 65536", [](TSettingsEntries& e) { e.ProxyPort = "65536"; }, F::ProxyPort,
       range(0, 65535)},
      {"proxy port 0 and blanks around numbers",
       [](TSettingsEntries& e) {
         // 0 is the lowest port accepted; the port range starts at 0, unlike the others, which
         // start at 1.
         e.ProxyPort = "0";
         // The blanks are trimmed, and 60, the upper limit itself, passes.
         e.ClosePopup = " 60 ";
       },
       {},
       ""},
      {"bad recent count before a bad port",
       [](TSettingsEntries& e) {
         // The refusal names the Recent field, not RecentCount, and comes before the equally bad
         // port.
         e.RecentCount = "-1";
         e.ProxyPort = "-1";
       },
       F::Recent, range(1, 1000)},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh copy, so no change leaks into the next case.
    TSettingsEntries entries = Valid();
    c.change(entries);
    const std::optional<TSettingsRefusal> refusal = CheckSettingsEntries(entries);
    // ASSERT ends the test on a mismatch, so `*c.field` below is only read when a refusal was
    // expected.
    ASSERT_EQ(refusal.has_value(), c.field.has_value()) << c.name;
    if (!refusal) continue;
    EXPECT_EQ(refusal->Field, *c.field) << c.name;
    EXPECT_EQ(refusal->Text, c.text) << c.name;
  }
}

TEST(FieldChecksTest, ANumberFieldTakesAWholeDecimalNumberWithinItsLimits) {
  const struct {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {{"1", 1},
               {" 365 ", 365},
               {"0", {}},
               {"366", {}},
               {"", {}},
               {"+5", {}},
               {"5.0", {}},
               {"0x10", {}},
               {"1 0", {}},
               {"-1", {}},
               {"99999999999999999999", {}}};
  // Limits 1 and 365: a sign, a decimal point, a hex prefix, an inner blank, a value past int32
  // range or a value outside the limits all give no value, while surrounding blanks are trimmed.
  for (const auto& c : cases) EXPECT_EQ(NumberFieldValue(c.text, 1, 365), c.value) << c.text;
}

}  // namespace
}  // namespace tarnwell
