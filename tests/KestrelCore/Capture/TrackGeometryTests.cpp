/*
 * Checks how TrackGeometry maps frame numbers and seconds to x positions across a track width and
 * back, clamping out-of-range input to the first or last frame. It also checks that a width below
 * 1 is raised to 1 and that a one-frame clock keeps every position at the start.
 */
#include "KestrelCore/Capture/TrackGeometry.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrel::TrackGeometryTests {
namespace {

// fiveFrames gives frames 0–4, so a width of 100 has four gaps of 25 points each.
const FrameClock fiveFrames = FrameClock::make(600, 20, 100).value();
const FrameClock oneFrame = FrameClock::make(600, 20, 20).value();

TEST(TrackGeometry, PlacesFramesAcrossTheWidth) {
  const TrackGeometry track(100, fiveFrames);
  EXPECT_DOUBLE_EQ(track.pointsPerFrame(), 25);
  // 30 / 25 = 1.2 frames.
  EXPECT_DOUBLE_EQ(track.exactFrameAtX(30), 1.2);
  EXPECT_EQ(track.frameAtX(37.5), 2);  // half a frame rounds up
  EXPECT_EQ(track.frameAtX(37.4), 1);
  EXPECT_EQ(track.frameAtX(-10), 0);
  EXPECT_EQ(track.frameAtX(1000), 4);
  // NaN maps to frame 0, like any x before the start.
  EXPECT_EQ(track.frameAtX(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_DOUBLE_EQ(track.xForFrame(0), 0);
  EXPECT_DOUBLE_EQ(track.xForFrame(2), 50);
  EXPECT_DOUBLE_EQ(track.xForFrame(9), 100);
  EXPECT_DOUBLE_EQ(track.xForFrame(-1), 0);
  // 62.5 points is 2.5 frames of 25 points, halfway between frames 2 and 3.
  EXPECT_DOUBLE_EQ(track.xForSeconds(50.0 / 600), 62.5);
  EXPECT_DOUBLE_EQ(track.xForSeconds(-1), 0);
  EXPECT_DOUBLE_EQ(track.xForSeconds(10), 100);
}

TEST(TrackGeometry, ANarrowTrackOrAOneFrameClipStaysAtTheStart) {
  EXPECT_DOUBLE_EQ(TrackGeometry(0.5, fiveFrames).width(), 1);
  EXPECT_DOUBLE_EQ(TrackGeometry(-3, fiveFrames).width(), 1);
  // On the minimum width of 1, the last frame sits at x = 1.
  EXPECT_DOUBLE_EQ(TrackGeometry(0.5, fiveFrames).xForFrame(4), 1);

  const TrackGeometry single(80, oneFrame);
  // With one frame there is no gap to divide by, so a frame is given the whole width of 80.
  EXPECT_DOUBLE_EQ(single.pointsPerFrame(), 80);
  for (const double x : {0.0, 40.0, 80.0, 500.0}) {
    EXPECT_DOUBLE_EQ(single.exactFrameAtX(x), 0);
    EXPECT_EQ(single.frameAtX(x), 0);
  }
  EXPECT_DOUBLE_EQ(single.xForFrame(3), 0);
  EXPECT_DOUBLE_EQ(single.xForSeconds(0.5), 0);
}

}  // namespace
}  // namespace Kestrel::TrackGeometryTests
