#pragma once
// The phone's clock against the Mac's, so that a clip the phone stamped with
// its own clock can be placed in Mac time.

#include <cstdint>
#include <optional>
#include <vector>

#include "KestrelCore/Capture/ClockSample.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct ClockAlignment {
  double offsetMs = 0;  // the phone's clock minus the Mac's
  double errorMs = 0;   // half the round trip of the sample it came from

  // A phone on this Mac shares its clock.
  static constexpr ClockAlignment sameHost() { return ClockAlignment{}; }

  // From the sample with the shortest round trip, the first of equals; a
  // sample whose round trip is negative, longer than `maxRoundTripMs` or not
  // a number is not used. None without a usable sample.
  static std::optional<ClockAlignment> estimate(const std::vector<ClockSample>& samples, double maxRoundTripMs);

  // The conversions saturate at the ends of the date range: an offset comes
  // from a phone's readings, and any size of it must give a date. An offset
  // that is not a number moves nothing.
  Date macDate(Date deviceDate) const;
  Date deviceDate(Date macDate) const;

  struct Span {
    Date from;
    Date to;

    bool operator==(const Span&) const = default;
  };
  // The Mac-time span of a clip `durationMs` long that ends at the phone's
  // capture moment.
  Span macSpan(Date deviceCapture, std::int64_t durationMs) const;

  bool operator==(const ClockAlignment&) const = default;
};

}  // namespace Kestrel
