/*
 * Converts between Date's signed microsecond count and seconds, calendar fields and RFC 3339 text.
 * Every split of the count into larger units uses floor division, so moments before 1970 fall into
 * the earlier second and day. Calendar fields come from a day-count formula on 64-bit integers
 * rather than from std::chrono's year type. Parsing reads fixed-width fields in a single
 * left-to-right pass with readDigits and expect, then checks the ranges and the calendar.
 */
#include "KestrelProtocol/Support/Date.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrel {
namespace {

using namespace std::chrono;

constexpr std::int64_t microsPerSecond = 1'000'000;

// Floor division, so that moments before 1970 format to the right second.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  // Example: floorDiv(-1, 1000000) is -1 where plain division gives 0, so one microsecond before
  // 1970 lies in the last second of the day before.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads exactly count decimal digits; on failure neither pos nor value changes.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  pos += count;
  value = v;
  return true;
}

// b, when it is not NUL, is a second accepted character, as with 'T' or 't'.
bool expect(std::string_view text, std::size_t& pos, char a, char b = '\0') {
  if (pos >= text.size()) return false;
  if (text[pos] != a && (b == '\0' || text[pos] != b)) return false;
  ++pos;
  return true;
}

struct CivilDay {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Proleptic Gregorian calendar date of a day count from 1970-01-01, exact for
// every day a Date can hold (std::chrono's year stops at 32767).
constexpr CivilDay civilFromDays(std::int64_t days) {
  // The offset moves day 0 to a 1 March, so each shifted year ends with its leap day; 146097 is
  // the number of days in 400 Gregorian years. Example: days 0 gives era 4, dayOfEra 135080,
  // yearOfEra 369, dayOfYear 306 and shiftedMonth 10, which come out as 1970-01-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  const auto day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const auto month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  // January and February belong to the shifted year that began the March before, hence the added
  // year.
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

Date Date::now() {
  const auto since = system_clock::now().time_since_epoch();
  return Date{duration_cast<microseconds>(since).count()};
}

Date Date::fromSecondsSince1970(double seconds) {
  // The value is rounded before the checks, so NaN maps to 0 and infinities and huge values
  // saturate. 9.2e18 lies just under the int64 limit, so the cast cannot overflow. Example: 1.5
  // seconds gives 1500000.
  const double us = std::round(seconds * 1e6);
  constexpr double limit = 9.2e18;
  if (std::isnan(us)) return Date{0};
  if (us >= limit) return Date{std::numeric_limits<std::int64_t>::max()};
  if (us <= -limit) return Date{std::numeric_limits<std::int64_t>::min()};
  return Date{static_cast<std::int64_t>(us)};
}

Date Date::fromSecondsSince2001(double seconds) {
  return fromSecondsSince1970(seconds + static_cast<double>(secondsFrom1970To2001));
}

double Date::secondsSince1970() const {
  return static_cast<double>(microsecondsSince1970) / 1e6;
}

double Date::secondsSince2001() const {
  // Whole seconds are offset as integers and the fraction is added afterwards, so the 2001 offset
  // costs the double no precision.
  const std::int64_t whole = floorDiv(microsecondsSince1970, microsPerSecond) - secondsFrom1970To2001;
  const std::int64_t fraction = microsecondsSince1970 - floorDiv(microsecondsSince1970, microsPerSecond) * microsPerSecond;
  return static_cast<double>(whole) + static_cast<double>(fraction) / 1e6;
}

Date::Civil Date::civilUTC() const {
  // Truncation to milliseconds also floors. Example: -1 microsecond gives ms -1, second -1, day
  // -1, second of day 86399 and millisecond 999, which is 1969-12-31T23:59:59.999.
  const std::int64_t ms = floorDiv(microsecondsSince1970, 1000);
  const std::int64_t secondsTotal = floorDiv(ms, 1000);
  const std::int64_t days = floorDiv(secondsTotal, 86400);
  const std::int64_t secondOfDay = secondsTotal - days * 86400;
  const CivilDay day = civilFromDays(days);
  return Civil{day.year,
               day.month,
               day.day,
               static_cast<unsigned>(secondOfDay / 3600),
               static_cast<unsigned>(secondOfDay / 60 % 60),
               static_cast<unsigned>(secondOfDay % 60),
               static_cast<unsigned>(ms - secondsTotal * 1000)};
}

std::string Date::iso8601() const {
  const Civil c = civilUTC();
  // Years without four digits get a sign, as ISO 8601's expanded form does,
  // so that the text never names a wrong year.
  const char* format = c.year < 0       ? "%05lld-%02u-%02uT%02u:%02u:%02u.%03uZ"
                       : c.year > 9999 ? "%+lld-%02u-%02uT%02u:%02u:%02u.%03uZ"
                                       : "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ";
  // 48 characters hold the widest form that a 64-bit year can give.
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, format, static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute,
                c.second, c.millisecond);
  return buffer;
}

std::optional<Date> Date::parseISO8601(std::string_view text) {
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The shape is fixed as YYYY-MM-DDTHH:MM:SS. The four-digit year keeps the text within 0000 to
  // 9999 before any offset is applied.
  if (!readDigits(text, pos, 4, y) || !expect(text, pos, '-') || !readDigits(text, pos, 2, mo) ||
      !expect(text, pos, '-') || !readDigits(text, pos, 2, d) || !expect(text, pos, 'T', 't') ||
      !readDigits(text, pos, 2, h) || !expect(text, pos, ':') || !readDigits(text, pos, 2, mi) ||
      !expect(text, pos, ':') || !readDigits(text, pos, 2, s)) {
    return std::nullopt;
  }
  std::int64_t fractionMicros = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    std::int64_t scale = 100000;
    // Milliseconds, as written: a finer fraction would not survive being
    // written back, so a record read and rewritten would change.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (digits < 3) {
        // Example: ".0891" adds 80000 and 9000 microseconds. The fourth digit is consumed but adds
        // nothing.
        fractionMicros += (text[pos] - '0') * scale;
        scale /= 10;
      }
      ++digits;
      ++pos;
    }
    // A dot must be followed by at least one digit.
    if (digits == 0) return std::nullopt;
  }
  int offsetSeconds = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!readDigits(text, pos, 2, oh) || !expect(text, pos, ':') || !readDigits(text, pos, 2, om)) {
      return std::nullopt;
    }
    if (oh > 23 || om > 59) return std::nullopt;
    // Example: "+02:00" gives 7200 seconds, which is subtracted below to reach UTC.
    offsetSeconds = sign * (oh * 3600 + om * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() rejects dates such as month 02, day 30, and a second of 60 is refused.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  const std::int64_t days = sys_days{ymd}.time_since_epoch().count();
  const std::int64_t seconds = days * 86400 + h * 3600 + mi * 60 + s - offsetSeconds;
  const Date date{seconds * microsPerSecond + fractionMicros};
  // The check runs after the offset is applied, since only then is the final moment known.
  if (!date.hasTextForm()) return std::nullopt;
  return date;
}

}  // namespace Kestrel
