#pragma once
// A moment in time, kept to the microsecond. Dates written to JSON keep
// milliseconds; microseconds let file times and clocks compare finer.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel {

struct Date {
  std::int64_t microsecondsSince1970 = 0;

  static constexpr std::int64_t secondsFrom1970To2001 = 978307200;
  // Only the years 0000 to 9999 have an RFC 3339 form.
  static constexpr std::int64_t firstWritableMicroseconds = -62167219200 * std::int64_t{1'000'000};
  static constexpr std::int64_t endWritableMicroseconds = 253402300800 * std::int64_t{1'000'000};
  constexpr bool hasTextForm() const {
    return microsecondsSince1970 >= firstWritableMicroseconds && microsecondsSince1970 < endWritableMicroseconds;
  }

  static Date now();
  static constexpr Date fromMicroseconds(std::int64_t us) { return Date{us}; }
  // Seconds are rounded to the microsecond; values beyond the range saturate.
  static Date fromSecondsSince1970(double seconds);
  static Date fromSecondsSince2001(double seconds);
  double secondsSince1970() const;
  double secondsSince2001() const;

  // The moment in the proleptic Gregorian calendar in UTC, milliseconds
  // truncated; exact for every moment a Date can hold.
  struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second, millisecond;
  };
  Civil civilUTC() const;

  // RFC 3339 in UTC with exactly three fraction digits (truncated), e.g.
  // 2025-03-04T05:06:07.089Z. Years outside 0000-9999 have no RFC 3339 form;
  // they are written signed (-0001-..., +10000-...) and do not parse back.
  std::string iso8601() const;
  // An RFC 3339 date-time with or without fractional seconds (read to the
  // millisecond, further digits ignored), with Z or a numeric offset; absent
  // for anything else, and for a moment that an offset
  // moves outside the years 0000 to 9999 (it could not be written back).
  static std::optional<Date> parseISO8601(std::string_view text);

  friend constexpr bool operator==(Date, Date) = default;
  friend constexpr auto operator<=>(Date, Date) = default;
};

}  // namespace Kestrel
