/*
 * Checks Date, a count of microseconds since 1970 in UTC. iso8601 always writes three fraction
 * digits and drops the finer part toward earlier time. parseISO8601 and KestrelJSON::parseDate
 * accept only a full date-time with a zone and must agree on every input. Writing and then reading
 * returns the moment floored to the millisecond. Years outside 0000 to 9999 get a signed form that
 * does not read back. Conversion from double seconds rounds to the microsecond and saturates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::DateTests {
namespace {

// Durations in microseconds, the unit Date stores, so 1 * sec is 1000000.
constexpr std::int64_t us = 1;
constexpr std::int64_t ms = 1000 * us;
constexpr std::int64_t sec = 1000 * ms;
// 2025-03-04T05:06:07Z
constexpr std::int64_t march4th2025 = 1741064767 * sec;
constexpr std::int64_t year0 = -62167219200 * sec;           // 0000-01-01T00:00:00Z
constexpr std::int64_t endOf9999 = 253402300799 * sec;       // 9999-12-31T23:59:59Z

// Rounds down to whole milliseconds, because C++ division truncates toward zero. For -1 the
// quotient is 0 with remainder -1, so q becomes -1 and the result is -1000; -1001 gives -2000.
std::int64_t floorToMillisecond(std::int64_t micros) {
  std::int64_t q = micros / ms;
  if (micros % ms < 0) --q;
  return q * ms;
}

// Negative moments also round toward earlier time, so one microsecond before 1970 writes as
// 23:59:59.999 of the previous day.
TEST(DateFormat, WritesUTCWithExactlyThreeFractionDigits) {
  struct Case {
    std::int64_t micros;
    const char* text;
  };
  // Covers a leap day, both sides of the epoch, a date before 1900, and both ends of the
  // four-digit year range.
  const std::vector<Case> cases = {
      {0, "1970-01-01T00:00:00.000Z"},
      {march4th2025, "2025-03-04T05:06:07.000Z"},
      {march4th2025 + 89 * ms, "2025-03-04T05:06:07.089Z"},
      {march4th2025 + 89 * ms + 999 * us, "2025-03-04T05:06:07.089Z"},  // finer part dropped, not rounded up
      {march4th2025 + 999 * ms + 999 * us, "2025-03-04T05:06:07.999Z"},
      {1709208000 * sec, "2024-02-29T12:00:00.000Z"},
      {-1 * us, "1969-12-31T23:59:59.999Z"},
      {-1 * ms, "1969-12-31T23:59:59.999Z"},
      {-1 * ms - 1 * us, "1969-12-31T23:59:59.998Z"},
      {-86400 * sec, "1969-12-31T00:00:00.000Z"},
      {-2208988800 * sec + 5 * ms, "1900-01-01T00:00:00.005Z"},
      {year0, "0000-01-01T00:00:00.000Z"},
      {endOf9999 + 999 * ms + 999 * us, "9999-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Date::fromMicroseconds(c.micros).iso8601(), c.text) << c.micros;
  }
}

// A fraction of any length is accepted but read only to the millisecond: .5 is 500 ms and
// .123456789 is 123 ms.
TEST(DateParse, AcceptsDateTimesWithOrWithoutFraction) {
  struct Case {
    const char* text;
    std::int64_t micros;
  };
  // Offsets are subtracted to reach UTC, so 07:06:07+02:00 is 05:06:07Z, and -00:00 and lowercase
  // t and z are also accepted.
  const std::vector<Case> cases = {
      {"2025-03-04T05:06:07Z", march4th2025},
      {"2025-03-04T05:06:07.089Z", march4th2025 + 89 * ms},
      {"2025-03-04T05:06:07.5Z", march4th2025 + 500 * ms},
      // Read to the millisecond, as written, so what is read writes back the same.
      {"2025-03-04T05:06:07.000999Z", march4th2025},
      {"2025-03-04T05:06:07.123456789Z", march4th2025 + 123 * ms},
      {"2025-03-04T07:06:07+02:00", march4th2025},
      {"2025-03-04T07:36:07.089+02:30", march4th2025 + 89 * ms},
      {"2025-03-04T00:06:07-05:00", march4th2025},
      {"2025-03-03T23:06:07-06:00", march4th2025},  // offset crosses the day
      {"2025-03-04T05:06:07+00:00", march4th2025},
      {"2025-03-04T05:06:07-00:00", march4th2025},
      {"2025-03-04t05:06:07z", march4th2025},
      {"1969-12-31T23:59:59.999Z", -1 * ms},
      {"1969-12-31T23:59:59.5Z", -500 * ms},
      {"2024-02-29T12:00:00Z", 1709208000 * sec},
      {"2000-02-29T00:00:00Z", 951782400 * sec},
      {"0000-01-01T00:00:00Z", year0},
      {"0000-02-29T00:00:00Z", year0 + 59 * 86400 * sec},  // year 0 is a leap year
      {"9999-12-31T23:59:59.999Z", endOf9999 + 999 * ms},
  };
  // Both entry points must accept the text and give the same Date.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Date> date = Date::parseISO8601(c.text);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(date->microsecondsSince1970, c.micros);
    EXPECT_EQ(KestrelJSON::parseDate(c.text), date);
  }
}

TEST(DateParse, RejectsAnythingButAFullDateTime) {
  // Rejects missing parts, other separators, any surrounding whitespace or trailing NUL, signed or
  // five-digit years, impossible calendar or clock values, and offsets not in ±hh:mm form. Offsets
  // that would move the instant outside 0000 to 9999 are rejected too.
  const std::vector<std::string> texts = {
      "",
      "2025-03-04",
      "2025-03-04T05:06:07",          // no zone
      "2025-03-04T05:06Z",
      "2025-03-04T05:06:07.Z",        // point without digits
      "2025-03-04T05:06:07,089Z",
      "2025-03-04T05:06:07Zjunk",
      "2025-03-04T05:06:07Z ",
      " 2025-03-04T05:06:07Z",
      "2025-03-04T05:06:07.089Z\n",
      std::string("2025-03-04T05:06:07Z\0", 21),
      "2025-03-04 05:06:07Z",
      "20250304T050607Z",
      "2025-3-4T05:06:07Z",
      "+2025-03-04T05:06:07Z",
      "12025-03-04T05:06:07Z",
      "0000-01-01T00:00:00+01:00",    // an offset that leaves the writable years
      "9999-12-31T23:30:00-01:00",
      "2025-02-29T00:00:00Z",         // not a leap year
      "1900-02-29T00:00:00Z",
      "2025-02-30T00:00:00Z",
      "2025-04-31T00:00:00Z",
      "2025-00-10T00:00:00Z",
      "2025-13-01T00:00:00Z",
      "2025-03-00T00:00:00Z",
      "2025-03-32T00:00:00Z",
      "2025-03-04T24:00:00Z",
      "2025-03-04T05:60:00Z",
      "2025-03-04T05:06:60Z",
      "2025-03-04T05:06:07+02",
      "2025-03-04T05:06:07+0200",
      "2025-03-04T05:06:07+24:00",
      "2025-03-04T05:06:07+02:60",
      "2025-03-04T05:06:07+02:00Z",
      "2025-03-04T05:06:07.089",
      "2025-03-04T05:06:07.08aZ",
      "2025-03-04T05:06:0\xD9\xA7Z",  // an Arabic-Indic digit is not a digit here
      "not a date",
  };
  for (const std::string& text : texts) {
    // PrintToString shows the NUL and non-ASCII bytes escaped in the failure trace.
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(Date::parseISO8601(text), std::nullopt);
    EXPECT_EQ(KestrelJSON::parseDate(text), std::nullopt);
  }
}

TEST(DateRoundTrip, WrittenDatesReadBackToTheMillisecond) {
  // Values just either side of zero and of whole milliseconds show floor rather than truncation:
  // -1 reads back as -1000, not 0.
  const std::vector<std::int64_t> moments = {
      0, 1, 999, 1000, 1001, -1, -999, -1000, -1001,
      march4th2025 + 89 * ms, march4th2025 + 89 * ms + 456 * us,
      -2208988800 * sec + 123 * ms + 1 * us,
      year0, year0 + 1 * us, endOf9999 + 999 * ms + 999 * us,
      1709208000 * sec - 1 * us,
  };
  for (std::int64_t micros : moments) {
    const Date date = Date::fromMicroseconds(micros);
    const std::optional<Date> back = Date::parseISO8601(date.iso8601());
    ASSERT_TRUE(back.has_value()) << date.iso8601();
    // Only whole milliseconds are written, so the value read back is the input floored: 1001 gives
    // 1000 and -1001 gives -2000.
    EXPECT_EQ(back->microsecondsSince1970, floorToMillisecond(micros)) << date.iso8601();
    // A second trip changes nothing more.
    EXPECT_EQ(Date::parseISO8601(back->iso8601()), back);
  }
}

// Outside the years 0000 to 9999 there is no four-digit form; the text must
// still name the right year rather than a wrapped-around one.
TEST(DateFormat, YearsBeyondFourDigitsKeepTheirValue) {
  // One microsecond before year 0 falls in year -1 and is written with a minus sign.
  EXPECT_EQ(Date::fromMicroseconds(year0 - 1).iso8601(), "-0001-12-31T23:59:59.999Z");
  EXPECT_EQ(Date::fromMicroseconds(endOf9999 + 1 * sec).iso8601(), "+10000-01-01T00:00:00.000Z");
  // Even the int64 extremes format, with years far beyond four digits, still cut to three fraction
  // digits.
  EXPECT_EQ(Date::fromMicroseconds(std::numeric_limits<std::int64_t>::max()).iso8601(),
            "+294247-01-10T04:00:54.775Z");
  EXPECT_EQ(Date::fromMicroseconds(std::numeric_limits<std::int64_t>::min()).iso8601(),
            "-290308-12-21T19:59:05.224Z");
  // None of them reads back as a date.
  EXPECT_EQ(Date::parseISO8601(Date::fromMicroseconds(year0 - 1).iso8601()), std::nullopt);
}

TEST(DateSeconds, ConvertsSecondsRoundingToTheMicrosecondAndSaturating) {
  // Seconds scale by one million with rounding, so 0.0000006 s becomes 1 microsecond instead of 0.
  EXPECT_EQ(Date::fromSecondsSince1970(1.5).microsecondsSince1970, 1'500'000);
  EXPECT_EQ(Date::fromSecondsSince1970(-1.5).microsecondsSince1970, -1'500'000);
  EXPECT_EQ(Date::fromSecondsSince1970(0.0000006).microsecondsSince1970, 1);
  EXPECT_EQ(Date::fromSecondsSince1970(1741064767.089).iso8601(), "2025-03-04T05:06:07.089Z");
  // secondsFrom1970To2001 is the gap between the two epochs, so zero seconds since 2001 is that
  // many seconds since 1970.
  EXPECT_EQ(Date::fromSecondsSince2001(0), Date::fromMicroseconds(Date::secondsFrom1970To2001 * sec));
  EXPECT_EQ(Date::fromSecondsSince2001(-0.25).iso8601(), "2000-12-31T23:59:59.750Z");
  // Values beyond the int64 range, infinities included, clamp to its ends, and NaN maps to 0.
  EXPECT_EQ(Date::fromSecondsSince1970(1e300).microsecondsSince1970, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Date::fromSecondsSince1970(INFINITY).microsecondsSince1970, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Date::fromSecondsSince1970(-1e300).microsecondsSince1970, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Date::fromSecondsSince1970(NAN).microsecondsSince1970, 0);

  // The reverse conversions give doubles, and -1500000 microseconds is -1.5 seconds.
  EXPECT_DOUBLE_EQ(Date::fromMicroseconds(-1'500'000).secondsSince1970(), -1.5);
  // secondsSince2001 subtracts the epoch gap, so 250 ms before 2001 gives -0.25.
  EXPECT_DOUBLE_EQ(Date::fromMicroseconds(Date::secondsFrom1970To2001 * sec - 250 * ms).secondsSince2001(), -0.25);
  // Far from both epochs the split into seconds and fraction keeps precision.
  EXPECT_DOUBLE_EQ(Date::fromMicroseconds(march4th2025 + 89 * ms).secondsSince2001(), 762757567.089);

  // Dates order by their microsecond count.
  EXPECT_LT(Date::fromMicroseconds(-1), Date::fromMicroseconds(0));
}

}  // namespace
}  // namespace Kestrel::DateTests
