/*
 * Checks typed fields: text is trimmed of spaces, tabs, carriage returns and line feeds, then
 * tested for blankness or parsed as a bounded whole number.
 */
#include "shell/FieldChecks.h"

#include <charconv>

namespace tarnwell {

namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsBlankField(std::string_view text) { return Trimmed(text).empty(); }

std::string NumberRangeText(int32_t low, int32_t high) {
  return "You must enter a number between " + std::to_string(low) + " and " + std::to_string(high) +
         " in this field.";
}

std::optional<int32_t> NumberFieldValue(std::string_view text, int32_t low, int32_t high) {
  const std::string_view number = Trimmed(text);
  int64_t value = 0;
  const char* end = number.data() + number.size();
  // Parsing into 64 bits lets 99999999999 parse and then fail the range check; "4x" fails because
  // stop falls short of end, and "+5" fails because from_chars takes no plus sign.
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  if (number.empty() || error != std::errc() || stop != end || value < low || value > high)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace tarnwell
