#include "accounts/AccountFields.h"

#include <cmath>

namespace tarnwell {

std::string PortRangeText() { return NumberRangeText(kLowestPort, kHighestPort); }

std::optional<int32_t> PortFieldValue(std::string_view text) {
  return NumberFieldValue(text, kLowestPort, kHighestPort);
}

TDateTime MinutesSpan(int32_t minutes) { return minutes / 1440.0; }

TDateTime HoursSpan(int32_t hours) { return hours / 24.0; }

namespace {

// A stored span can lie a rounding error below the whole unit it was made from.
int32_t WholeUnits(TDateTime span, double unitsPerDay) {
  return static_cast<int32_t>(std::floor(span * unitsPerDay + 1e-6));
}

}  // namespace

int32_t WholeMinutes(TDateTime span) { return WholeUnits(span, 1440.0); }

int32_t WholeHours(TDateTime span) { return WholeUnits(span, 24.0); }

}  // namespace tarnwell
