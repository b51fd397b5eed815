/*
 * Checks how SegmentSelection::select picks, sorts and trims recorded segments for a time window
 * and judges whether gaps leave it incomplete, and how SegmentSelection::expired chooses old
 * segments to delete. Times are written as plain seconds and turned into Dates by a helper, so
 * each case reads as numbers on one timeline. A final test uses the earliest and latest
 * representable Dates to show that durations and comparisons do not overflow.
 */
#include "KestrelCore/Capture/SegmentSelection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrel::SegmentSelectionTests {
namespace {

// Seconds from an arbitrary recent moment, so the dates are realistic.
Date at(double seconds) {
  // Rounding to whole microseconds means values such as 10.5 or 1000.000001 map to exact Dates.
  return Date::fromMicroseconds(1'700'000'000'000'000 + std::llround(seconds * 1e6));
}

VideoSegment segment(std::string id, double start, double end) { return VideoSegment{std::move(id), at(start), at(end)}; }

std::vector<std::string> ids(const std::vector<VideoSegment>& segments) {
  std::vector<std::string> result;
  for (const VideoSegment& s : segments) result.push_back(s.id);
  return result;
}

// With A at 0–10 and B at 10.5–20, the window 5–18 starts 5 s into A and spans 13 s; the 0.5 s gap
// is within a tolerance of 1 but not of 0.4. A window running past 20 is trimmed to 15 s, and its
// missing 5 s at the end count as a gap, within 5 but not within 4.9.
TEST(SegmentSelection, SelectsTheSegmentsOverlappingTheWindow) {
  const std::vector<VideoSegment> ab = {segment("A", 0, 10), segment("B", 10.5, 20)};
  struct Case {
    const char* what;
    std::vector<VideoSegment> segments;
    double from, to, tolerance;
    std::optional<SegmentSelection> expected;
  };
  const std::vector<Case> cases = {
      {"a gap within the tolerance", ab, 5, 18, 1, SegmentSelection{ab, 5, 13, true}},
      {"a gap beyond the tolerance", ab, 5, 18, 0.4, SegmentSelection{ab, 5, 13, false}},
      {"window past the end, within", ab, 5, 25, 5, SegmentSelection{ab, 5, 15, true}},
      {"window past the end, beyond", ab, 5, 25, 4.9, SegmentSelection{ab, 5, 15, false}},
      {"window before the start", ab, -2, 8, 1.5, SegmentSelection{{ab[0]}, 0, 8, false}},
      {"first starting inside, within", ab, -1, 8, 1, SegmentSelection{{ab[0]}, 0, 8, true}},
      {"touching the window's start", ab, 10, 15, 1, SegmentSelection{{ab[1]}, 0, 4.5, true}},
      {"touching the window's end", ab, 5, 10.5, 1, SegmentSelection{{ab[0]}, 5, 5, true}},
      {"overlaps are no gap", {segment("A", 0, 10), segment("B", 4, 12), segment("C", 11, 20)}, 2, 19, 0,
       SegmentSelection{{segment("A", 0, 10), segment("B", 4, 12), segment("C", 11, 20)}, 2, 17, true}},
      {"given out of order", {segment("C", 20, 30), segment("A", 0, 10), segment("B", 10, 20)}, 5, 25, 0,
       SegmentSelection{{segment("A", 0, 10), segment("B", 10, 20), segment("C", 20, 30)}, 5, 20, true}},
      {"zero-length window", ab, 5, 5, 1, std::nullopt},
      {"reversed window", ab, 8, 5, 1, std::nullopt},
      {"window inside the gap", ab, 10.1, 10.4, 1, std::nullopt},
      {"window after every segment", ab, 20, 30, 100, std::nullopt},
      {"no segments", {}, 0, 10, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto selection = SegmentSelection::select(c.segments, at(c.from), at(c.to), c.tolerance);
    // ASSERT rather than EXPECT, so the optional is never dereferenced when the two disagree about
    // having a value.
    ASSERT_EQ(selection.has_value(), c.expected.has_value()) << c.what;
    if (!selection) continue;
    EXPECT_EQ(ids(selection->segments), ids(c.expected->segments)) << c.what;
    EXPECT_DOUBLE_EQ(selection->trimStart, c.expected->trimStart) << c.what;
    EXPECT_DOUBLE_EQ(selection->duration, c.expected->duration) << c.what;
    EXPECT_EQ(selection->complete, c.expected->complete) << c.what;
  }
}

// Sorting by start is stable: x and y both start at 0 and stay in the order given.
TEST(SegmentSelection, EqualStartsKeepTheirGivenOrder) {
  const auto selection =
      SegmentSelection::select({segment("late", 5, 9), segment("x", 0, 4), segment("y", 0, 6)}, at(0), at(9), 1);
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ(ids(selection->segments), (std::vector<std::string>{"x", "y", "late"}));
}

// With now at 1000, a ended 100 s ago and b ended 50 s ago; c starts last, so it is never returned
// whatever the keep time, and a lone segment is never returned either.
TEST(SegmentSelection, ExpiresOldSegmentsButNeverTheLatestToStart) {
  const Date now = at(1000);
  EXPECT_TRUE(SegmentSelection::expired({segment("only", 0, 1)}, now, 60).empty());
  EXPECT_TRUE(SegmentSelection::expired({}, now, 60).empty());

  // Ended 100, 50 and 10 seconds ago, given out of start order.
  const std::vector<VideoSegment> three = {segment("c", 980, 990), segment("a", 880, 900), segment("b", 940, 950)};
  EXPECT_EQ(ids(SegmentSelection::expired(three, now, 60)), (std::vector<std::string>{"a"}));
  EXPECT_EQ(ids(SegmentSelection::expired(three, now, 5)), (std::vector<std::string>{"a", "b"}));
  // Ended exactly the keep time ago: kept.
  EXPECT_TRUE(SegmentSelection::expired(three, now, 100).empty());
  // One microsecond past the keep time is enough to expire a.
  EXPECT_EQ(ids(SegmentSelection::expired(three, at(1000.000001), 100)), (std::vector<std::string>{"a"}));
}

// The whole span is about 2^64 microseconds, roughly 1.8e13 seconds, so subtracting the ends must
// not be done in 64-bit integers.
TEST(SegmentSelection, DatesAtTheEndsOfTheRangeDoNotOverflow) {
  const Date earliest = Date::fromMicroseconds(std::numeric_limits<std::int64_t>::min());
  const Date latest = Date::fromMicroseconds(std::numeric_limits<std::int64_t>::max());
  const VideoSegment whole{"whole", earliest, latest};
  EXPECT_NEAR(whole.duration(), 1.8446744073709552e13, 1e3);

  const auto selection = SegmentSelection::select({whole}, at(0), at(30), 0);
  ASSERT_TRUE(selection.has_value());
  EXPECT_TRUE(selection->complete);
  EXPECT_DOUBLE_EQ(selection->duration, 30);
  EXPECT_EQ(ids(SegmentSelection::expired({VideoSegment{"old", earliest, earliest}, segment("now", 0, 1)}, latest, 1)),
            (std::vector<std::string>{"old"}));
}

}  // namespace
}  // namespace Kestrel::SegmentSelectionTests
