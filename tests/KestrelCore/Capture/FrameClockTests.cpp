/*
 * Checks FrameClock, which splits a duration in integer time units into frames of a fixed length
 * at a timescale and maps between frame indices, unit values, seconds and text. make and fromFPS
 * return nothing for clocks that would divide by zero or overflow. The mapping methods clamp their
 * input into the clip, so negative, too large or NaN inputs land on the first or last frame.
 */
#include "KestrelCore/Capture/FrameClock.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace Kestrel::FrameClockTests {
namespace {

// Defaults to 20-unit frames at 600 units a second, and value() throws if make refuses the
// arguments.
FrameClock clock(std::int64_t duration, std::int64_t frameDuration = 20, std::int32_t timescale = 600) {
  return FrameClock::make(timescale, frameDuration, duration).value();
}

TEST(FrameClock, CountsFramesOfTheDuration) {
  struct Case {
    std::int64_t duration;
    std::int64_t rawCount, frameCount, lastFrame;
  };
  // The raw count rounds up, so 101 units of 20 give six frames. The frame count is at least one,
  // so an empty or negative duration still has frame 0, and a negative duration is stored as 0.
  const std::vector<Case> cases = {
      {100, 5, 5, 4}, {101, 6, 6, 5}, {0, 0, 1, 0}, {20, 1, 1, 0}, {21, 2, 2, 1}, {-40, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const FrameClock made = clock(c.duration);
    EXPECT_EQ(made.rawCount(), c.rawCount) << c.duration;
    EXPECT_EQ(made.frameCount(), c.frameCount) << c.duration;
    EXPECT_EQ(made.lastFrame(), c.lastFrame) << c.duration;
  }
  EXPECT_EQ(clock(-40).duration(), 0);
  EXPECT_DOUBLE_EQ(clock(300).durationSeconds(), 0.5);
  EXPECT_DOUBLE_EQ(clock(300).fps(), 30);
}

TEST(FrameClock, RefusesClocksThatWouldDivideByZeroOrOverflow) {
  constexpr std::int64_t longest = std::numeric_limits<std::int64_t>::max();
  EXPECT_FALSE(FrameClock::make(0, 20, 100));
  EXPECT_FALSE(FrameClock::make(-600, 20, 100));
  EXPECT_FALSE(FrameClock::make(600, 0, 100));
  EXPECT_FALSE(FrameClock::make(600, -20, 100));
  EXPECT_FALSE(FrameClock::make(600, 2, longest));
  EXPECT_FALSE(FrameClock::make(600, longest, 2));

  // The longest durations that can still be counted, with the arithmetic of
  // the last frame in range.
  const FrameClock edge = FrameClock::make(1, 1, longest).value();
  // One-unit frames over the longest duration give longest frames, so an index or time past the
  // end clamps to frame longest - 1.
  EXPECT_EQ(edge.lastFrame(), longest - 1);
  EXPECT_EQ(edge.valueForFrame(longest), longest - 1);
  EXPECT_EQ(edge.frameAtSeconds(1e300), longest - 1);
  EXPECT_EQ(edge.nearestFrame(-1e300), 0);
  const FrameClock wide = FrameClock::make(600, 1000, longest - 999).value();
  // Near the top of the range the count stays exact, and the partial last frame adds one.
  EXPECT_EQ(wide.frameCount(), (longest - 999) / 1000 + 1);
}

TEST(FrameClock, MadeFromFramesPerSecond) {
  struct Case {
    double fps, seconds;
    std::int32_t timescale;
    std::int64_t frameDuration, duration;
  };
  // The frame length is the timescale over the rate, rounded half away from zero and at least one
  // unit, so 1000 / 30 gives 33 and 600 / 80 = 7.5 gives 8. The duration is seconds times
  // timescale, rounded the same way and floored at zero, so 2.5 units become 3.
  const std::vector<Case> cases = {
      {30, 2.5, 600, 20, 1500},
      {0, 1, 600, 600, 600},    // no rate: one frame a second
      {-5, 1, 600, 600, 600},
      {80, 1, 600, 8, 600},     // 7.5 rounds away from zero
      {1e9, 1, 600, 1, 600},    // a frame is at least one unit
      {30, -3, 600, 20, 0},
      {30, 0.0025, 1000, 33, 3},  // 2.5 units round up
  };
  for (const Case& c : cases) {
    const auto made = FrameClock::fromFPS(c.fps, c.seconds, c.timescale);
    ASSERT_TRUE(made) << c.fps << " " << c.seconds;
    EXPECT_EQ(made->frameDuration(), c.frameDuration) << c.fps;
    EXPECT_EQ(made->duration(), c.duration) << c.seconds;
    EXPECT_EQ(made->timescale(), c.timescale);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // A zero timescale, a NaN or infinite rate or length, or a length whose unit count exceeds 64
  // bits, such as 1.6e16 s at 600 (9.6e18 units), gives nothing.
  EXPECT_FALSE(FrameClock::fromFPS(30, 1, 0));
  EXPECT_FALSE(FrameClock::fromFPS(nan, 1, 600));
  EXPECT_FALSE(FrameClock::fromFPS(infinity, 1, 600));
  EXPECT_FALSE(FrameClock::fromFPS(30, nan, 600));
  EXPECT_FALSE(FrameClock::fromFPS(30, infinity, 600));
  EXPECT_FALSE(FrameClock::fromFPS(30, -infinity, 600));
  EXPECT_FALSE(FrameClock::fromFPS(30, 1e300, 600));
  EXPECT_FALSE(FrameClock::fromFPS(30, 1.6e16, 600));  // counts more units than fit
}

TEST(FrameClock, MapsFramesAndTimes) {
  // With 20-unit frames at 600, frame 3 starts at 60 units, or 0.1 s, and indices or values past
  // either end clamp to frames 0 and 4.
  const FrameClock five = clock(100);  // frames of 1/30 s
  EXPECT_EQ(five.clamp(-3), 0);
  EXPECT_EQ(five.clamp(9), 4);
  EXPECT_EQ(five.valueForFrame(3), 60);
  EXPECT_EQ(five.valueForFrame(9), 80);
  EXPECT_DOUBLE_EQ(five.secondsForFrame(3), 0.1);
  EXPECT_EQ(five.frameAtValue(-1), 0);
  EXPECT_EQ(five.frameAtValue(59), 2);
  EXPECT_EQ(five.frameAtValue(60), 3);
  EXPECT_EQ(five.frameAtValue(1000), 4);

  // A frame's start that comes back a hair short from a sum of seconds
  // still lands on that frame; a real step short does not.
  EXPECT_EQ(five.frameAtSeconds(0.1 - 1e-12), 3);
  EXPECT_EQ(five.frameAtSeconds(0.1 - 1e-4), 2);
  EXPECT_EQ(five.frameAtSeconds(-1), 0);
  EXPECT_EQ(five.frameAtSeconds(std::numeric_limits<double>::quiet_NaN()), 0);

  // Half a frame rounds up.
  EXPECT_EQ(five.nearestFrame(50.0 / 600), 3);
  EXPECT_EQ(five.nearestFrame(49.0 / 600), 2);
  EXPECT_EQ(five.nearestFrame(-0.5), 0);
  EXPECT_EQ(five.nearestFrame(1e300), 4);
  EXPECT_EQ(five.nearestFrame(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(FrameClock, LabelsTimesInTenthsWithoutWrappingMinutes) {
  // Seconds are cut to tenths and minutes never wrap into hours, so 75.38 gives 1:15.3 and 3600
  // gives 60:00.0, while negative and NaN show as zero.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0:00.0"},
      {75.38, "1:15.3"},
      {3599.99, "59:59.9"},
      {3600, "60:00.0"},
      {36000.5, "600:00.5"},
      {0.29999999, "0:00.3"},  // a tenth short by rounding error still counts
      {0.2999, "0:00.2"},
      {-4, "0:00.0"},
      {std::numeric_limits<double>::quiet_NaN(), "0:00.0"},
  };
  for (const auto& [seconds, label] : cases) EXPECT_EQ(FrameClock::label(seconds), label) << seconds;
  EXPECT_FALSE(FrameClock::label(1e300).empty());
}

TEST(FrameClock, TooltipNumbersFramesFromOne) {
  // With five one-second frames, the index is clamped before labelling, so -3 reads frame 1 and 40
  // reads frame 5 of 5.
  const FrameClock clip = clock(3000, 600);  // five frames of one second
  EXPECT_EQ(clip.tooltipForFrame(-3), "0:00.0 \u00B7 frame 1 of 5");
  EXPECT_EQ(clip.tooltipForFrame(2), "0:02.0 \u00B7 frame 3 of 5");
  EXPECT_EQ(clip.tooltipForFrame(40), "0:04.0 \u00B7 frame 5 of 5");
  EXPECT_EQ(clip.labelForFrame(1), "0:01.0");
}

}  // namespace
}  // namespace Kestrel::FrameClockTests
