/*
 * Estimates the phone's clock offset from time-sync samples and converts dates between the two
 * clocks with it. estimate keeps the sample with the shortest usable round trip; every conversion
 * goes through shiftedByMilliseconds, which rounds to microseconds and saturates instead of
 * overflowing.
 */
#include "KestrelCore/Capture/ClockAlignment.hpp"

#include <cmath>
#include <limits>

namespace Kestrel {
namespace {

// `date` moved by `milliseconds`, to the nearest microsecond, saturating at
// the ends of the range rather than casting an out-of-range double.
Date shiftedByMilliseconds(Date date, double milliseconds) {
  constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
  // E.g. 1.5 ms gives 1500 µs, while 0.0004 ms rounds to 0 and moves nothing.
  const double micros = std::round(milliseconds * 1000);
  // A NaN offset leaves the date as it is.
  if (std::isnan(micros)) return date;
  // 2^63 is exact as a double; every double below it converts.
  constexpr double limit = 9223372036854775808.0;
  if (micros >= limit) return Date::fromMicroseconds(latest);
  // -2^63 itself is not below the limit and converts exactly.
  if (micros < -limit) return Date::fromMicroseconds(earliest);
  const auto delta = static_cast<std::int64_t>(micros);
  std::int64_t result = 0;
  if (__builtin_add_overflow(date.microsecondsSince1970, delta, &result)) result = delta > 0 ? latest : earliest;
  return Date::fromMicroseconds(result);
}

}  // namespace

std::optional<ClockAlignment> ClockAlignment::estimate(const std::vector<ClockSample>& samples,
                                                       double maxRoundTripMs) {
  const ClockSample* best = nullptr;
  for (const ClockSample& sample : samples) {
    const double roundTrip = sample.roundTrip();
    // Written as a negation so that a NaN round trip, for which every comparison is false, is
    // skipped.
    if (!(roundTrip >= 0 && roundTrip <= maxRoundTripMs)) continue;
    if (best == nullptr || roundTrip < best->roundTrip()) best = &sample;
  }
  if (best == nullptr) return std::nullopt;
  // E.g. sent 100, phone 5060, received 120: round trip 20, offset 4950, error 10.
  return ClockAlignment{best->offset(), best->roundTrip() / 2};
}

Date ClockAlignment::macDate(Date deviceDate) const { return shiftedByMilliseconds(deviceDate, -offsetMs); }

Date ClockAlignment::deviceDate(Date macDate) const { return shiftedByMilliseconds(macDate, offsetMs); }

ClockAlignment::Span ClockAlignment::macSpan(Date deviceCapture, std::int64_t durationMs) const {
  const Date to = macDate(deviceCapture);
  return Span{shiftedByMilliseconds(to, -static_cast<double>(durationMs)), to};
}

}  // namespace Kestrel
