/*
 * Checks FrameCachePlan, which picks the frames of a FrameClock to keep cached and finds the
 * cached frame closest to a requested index.
 */
#include "KestrelCore/Capture/FrameCachePlan.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace Kestrel::FrameCachePlanTests {
namespace {

using Frames = std::vector<std::int64_t>;

TEST(FrameCachePlan, KeepsEveryFrameOfAShortClipAndEverySecondOfALongOne) {
  const FrameClock five = FrameClock::make(600, 20, 100).value();  // 1/6 s
  EXPECT_EQ(FrameCachePlan::frames(five, 1), (Frames{0, 1, 2, 3, 4}));
  // A limit equal to the clip's length still keeps every frame, while 0.1 s is shorter and keeps
  // every second frame from 0. The six-frame clip does not add its last frame 5.
  EXPECT_EQ(FrameCachePlan::frames(five, 100.0 / 600), (Frames{0, 1, 2, 3, 4}));
  EXPECT_EQ(FrameCachePlan::frames(five, 0.1), (Frames{0, 2, 4}));
  const FrameClock six = FrameClock::make(600, 20, 120).value();
  EXPECT_EQ(FrameCachePlan::frames(six, 0.1), (Frames{0, 2, 4}));
  const FrameClock empty = FrameClock::make(600, 20, 0).value();
  // An empty clip still has frame 0, whatever the limit.
  EXPECT_EQ(FrameCachePlan::frames(empty, -1), (Frames{0}));
}

TEST(FrameCachePlan, FindsTheNearestCachedFrame) {
  constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t high = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t index;
    Frames cached;
    std::optional<std::int64_t> expected;
  };
  // The extremes check that distances are taken without overflow. From -1 the minimum is nearer by
  // one, and from 0 the maximum is nearer by one.
  const std::vector<Case> cases = {
      {3, {2, 4}, 2},  // a tie goes to the lower frame
      {4, {2, 4}, 4},
      {5, {0, 2, 4}, 4},
      {0, {2, 4}, 2},
      {3, {0, 2, 5}, 2},
      {4, {0, 2, 5}, 5},
      {3, {}, std::nullopt},
      {-1, {low, high}, low},
      {0, {low, high}, high},
  };
  for (const Case& c : cases) EXPECT_EQ(FrameCachePlan::nearestCached(c.index, c.cached), c.expected) << c.index;
}

}  // namespace
}  // namespace Kestrel::FrameCachePlanTests
