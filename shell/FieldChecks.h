#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// How the dialogs and the command line check a field as typed, so that both refuse the same
// entries with the same words.

// The refusal of a required field that is empty after trimming.
inline constexpr std::string_view kBlankField = "You cannot leave this field blank.";
[[nodiscard]] bool IsBlankField(std::string_view text);

// The refusal of a number field outside `low` to `high`: "You must enter a number between 1
// and 60 in this field."
[[nodiscard]] std::string NumberRangeText(int32_t low, int32_t high);
// The number a number field holds: a whole decimal number from `low` to `high`, blanks around
// it allowed; none for any other text.
[[nodiscard]] std::optional<int32_t> NumberFieldValue(std::string_view text, int32_t low,
                                                      int32_t high);

}  // namespace tarnwell
