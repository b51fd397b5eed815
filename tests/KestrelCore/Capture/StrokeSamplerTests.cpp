/*
 * Feeds points into a StrokeSampler set up with a minimum spacing of 5 and a stroke length of 12,
 * and checks which points are kept, the kept samples with their times, the summed length and
 * whether the result counts as a stroke. A second test shows that add refuses points until begin
 * is called, and that begin and reset discard earlier samples.
 */
#include "KestrelCore/Capture/StrokeSampler.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace Kestrel::StrokeSamplerTests {
namespace {

using Sample = StrokeSampler::Sample;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// accepted is the value add is expected to return for this point.
struct Point {
  double x;
  double y;
  double t;
  bool accepted;
};

// A stroke that begins at the origin, with minimum spacing 5 and length 12.
struct Case {
  const char* name;
  std::vector<Point> points;
  std::vector<Sample> samples;
  double length;
  bool isStroke;
};

// Spacing is measured from the last kept sample: (8,0) is only 3 from (5,0), so it is dropped even
// though it is 8 from the origin. Length sums the kept steps, here 5 + 5 = 10, which is short of
// 12. A time earlier than the last kept one, or NaN, is replaced by the last kept time.
TEST(StrokeSampler, ThinsPointsKeepsTimeMovingAndJudgesTheStroke) {
  const std::vector<Case> cases = {
      {"exactly the spacing is kept", {{3, 4, 1, true}}, {{0, 0, 0}, {3, 4, 1}}, 5, false},
      {"just nearer is dropped", {{3, 3.99, 1, false}}, {{0, 0, 0}}, 0, false},
      {"spacing counts from the last kept sample, and three samples short of the length are none",
       {{5, 0, 1, true}, {8, 0, 2, false}, {10, 0, 3, true}},
       {{0, 0, 0}, {5, 0, 1}, {10, 0, 3}},
       10,
       false},
      {"three samples with exactly the length are a stroke",
       {{6, 0, 1, true}, {12, 0, 2, true}},
       {{0, 0, 0}, {6, 0, 1}, {12, 0, 2}},
       12,
       true},
      {"two samples are no stroke however long", {{0, 50, 1, true}}, {{0, 0, 0}, {0, 50, 1}}, 50, false},
      {"an earlier time takes the last one",
       {{0, 6, 2, true}, {0, 12, 1, true}, {0, 18, 3, true}},
       {{0, 0, 0}, {0, 6, 2}, {0, 12, 2}, {0, 18, 3}},
       18,
       true},
      {"a distance that is not a number is dropped", {{nan, 1, 1, false}, {1, nan, 1, false}}, {{0, 0, 0}}, 0, false},
      {"a time that is not a number takes the last one", {{6, 0, 4, true}, {12, 0, nan, true}},
       {{0, 0, 0}, {6, 0, 4}, {12, 0, 4}}, 12, true},
  };
  for (const Case& c : cases) {
    // A fresh sampler for each case, so no samples carry over between cases.
    StrokeSampler sampler(5, 12);
    sampler.begin(0, 0);
    for (const Point& p : c.points) EXPECT_EQ(sampler.add(p.x, p.y, p.t), p.accepted) << c.name;
    EXPECT_EQ(sampler.samples(), c.samples) << c.name;
    EXPECT_DOUBLE_EQ(sampler.length(), c.length) << c.name;
    EXPECT_EQ(sampler.isStroke(), c.isStroke) << c.name;
  }
}

TEST(StrokeSampler, AcceptsNothingBeforeBeginAndStartsOverOnBeginAndReset) {
  StrokeSampler sampler(1, 1);
  EXPECT_TRUE(sampler.isEmpty());
  EXPECT_FALSE(sampler.add(10, 10, 1));
  EXPECT_TRUE(sampler.isEmpty());
  // A refused add leaves the sampler equal to a newly built one.
  EXPECT_EQ(sampler, StrokeSampler(1, 1));

  sampler.begin(0, 0);
  EXPECT_TRUE(sampler.add(10, 0, 1));
  EXPECT_TRUE(sampler.add(20, 0, 2));
  EXPECT_TRUE(sampler.isStroke());

  // begin keeps only the new starting point, with time 0.
  sampler.begin(7, 8);  // earlier samples go, and the time starts at 0 again
  EXPECT_EQ(sampler.samples(), (std::vector<Sample>{{7, 8, 0}}));
  EXPECT_EQ(sampler.length(), 0);
  EXPECT_TRUE(sampler.add(7, 9, 0.5));
  EXPECT_EQ(sampler.samples().back(), (Sample{7, 9, 0.5}));

  // After reset, add refuses points again until the next begin.
  sampler.reset();
  EXPECT_TRUE(sampler.isEmpty());
  EXPECT_EQ(sampler.length(), 0);
  EXPECT_FALSE(sampler.add(100, 100, 1));
}

}  // namespace
}  // namespace Kestrel::StrokeSamplerTests
