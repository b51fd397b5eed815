/*
 * Checks estimating a phone's clock offset from round-trip samples and converting dates between
 * the two clocks. Each sample is (Mac send, phone reading, Mac receive) in milliseconds. The
 * estimate comes from the shortest valid round trip within the maximum: the phone reading minus
 * that trip's midpoint, with half the round trip as its uncertainty. Conversions round to the
 * microsecond and saturate at the 64-bit range.
 */
#include "KestrelCore/Capture/ClockAlignment.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Kestrel::ClockAlignmentTests {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t earliest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();

Date micros(std::int64_t us) { return Date::fromMicroseconds(us); }

// {0, 105, 10} has round trip 10 and midpoint 5, giving offset 100 and uncertainty 5; {20, 130,
// 40} has round trip 20 and loses. Samples with a NaN, a negative round trip or a round trip above
// the maximum are skipped, and a NaN maximum rejects all of them.
TEST(ClockAlignment, EstimatesFromTheShortestUsableRoundTrip) {
  struct Case {
    const char* what;
    std::vector<ClockSample> samples;
    double maxRoundTrip;
    std::optional<ClockAlignment> expected;
  };
  const std::vector<Case> cases = {
      {"shortest wins", {{0, 105, 10}, {20, 130, 40}}, 100, ClockAlignment{100, 5}},
      {"order does not matter", {{20, 130, 40}, {0, 105, 10}}, 100, ClockAlignment{100, 5}},
      {"first of equals", {{0, 50, 10}, {100, 200, 110}}, 100, ClockAlignment{45, 5}},
      {"round trip zero", {{0, 50, 10}, {5, 10, 5}}, 100, ClockAlignment{5, 0}},
      {"exactly the maximum", {{0, 30, 20}}, 20, ClockAlignment{20, 10}},
      {"just above the maximum", {{0, 30, 20.001}, {0, 7, 30}}, 20, std::nullopt},
      {"negative round trip", {{10, 0, 5}}, 100, std::nullopt},
      {"not a number", {{nan, 0, 10}, {0, 0, nan}, {0, 40, 20}}, 100, ClockAlignment{30, 10}},
      {"no maximum", {{0, 5, 10}}, nan, std::nullopt},
      {"no samples", {}, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClockAlignment::estimate(c.samples, c.maxRoundTrip), c.expected) << c.what;
  }
}

// The offset is in milliseconds: for a phone 100 ms ahead, the Mac date is 100000 µs earlier, and
// macSpan covers the 30000 ms ending at that Mac date.
TEST(ClockAlignment, ConvertsDatesToTheMicrosecond) {
  const Date phone = micros(1'700'000'000'123'456);
  const ClockAlignment ahead{100, 5};
  EXPECT_EQ(ahead.macDate(phone), micros(1'700'000'000'023'456));
  EXPECT_EQ(ahead.deviceDate(phone), micros(1'700'000'000'223'456));
  EXPECT_EQ(ahead.macSpan(phone, 30000),
            (ClockAlignment::Span{micros(1'699'999'970'023'456), micros(1'700'000'000'023'456)}));

  // Fractions of a millisecond round to the nearest microsecond.
  const ClockAlignment fraction{-12.3456, 0};
  // -12.3456 ms is 12345.6 µs, which rounds to 12346 in either direction: 123456 + 12346 = 135802.
  EXPECT_EQ(fraction.macDate(phone), micros(1'700'000'000'135'802));
  EXPECT_EQ(fraction.deviceDate(phone), micros(1'700'000'000'111'110));

  EXPECT_EQ(ClockAlignment::sameHost(), (ClockAlignment{0, 0}));
  EXPECT_EQ(ClockAlignment::sameHost().macDate(phone), phone);
}

TEST(ClockAlignment, HugeReadingsSaturateInsteadOfOverflowing) {
  const Date phone = micros(1'700'000'000'000'000);
  // A phone may report any number JSON holds.
  const auto fromHugeReading = ClockAlignment::estimate({{0, 1e308, 10}}, 100);
  ASSERT_TRUE(fromHugeReading.has_value());
  EXPECT_EQ(fromHugeReading->macDate(phone), micros(earliest));
  EXPECT_EQ(fromHugeReading->deviceDate(phone), micros(latest));

  const ClockAlignment behind{-1e308, 0};
  EXPECT_EQ(behind.macDate(phone), micros(latest));
  EXPECT_EQ(behind.deviceDate(phone), micros(earliest));

  // Within the double range but past the end once added.
  const ClockAlignment nearEnd{-9.0e15, 0};
  EXPECT_EQ(nearEnd.macDate(micros(latest - 5)), micros(latest));
  EXPECT_EQ(nearEnd.deviceDate(micros(earliest + 5)), micros(earliest));

  // The default alignment has zero offset; taking a length of latest or earliest milliseconds back
  // from the date saturates instead of wrapping.
  EXPECT_EQ(ClockAlignment{}.macSpan(phone, latest).from, micros(earliest));
  EXPECT_EQ(ClockAlignment{}.macSpan(phone, earliest).from, micros(latest));

  // A NaN offset leaves dates unchanged.
  const ClockAlignment unknown{nan, 0};
  EXPECT_EQ(unknown.macDate(phone), phone);
  EXPECT_EQ(unknown.deviceDate(phone), phone);
}

}  // namespace
}  // namespace Kestrel::ClockAlignmentTests
