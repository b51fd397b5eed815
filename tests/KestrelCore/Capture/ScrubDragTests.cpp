/*
 * Drives one ScrubDrag through fine and normal moves and checks that each move returns the new
 * position, clamps it to the track and records the raw mouse x for the next fine move.
 */
#include "KestrelCore/Capture/ScrubDrag.hpp"

#include <gtest/gtest.h>

namespace Kestrel::ScrubDragTests {
namespace {

TEST(ScrubDrag, FineModeMovesATenthOfTheMouse) {
  ScrubDrag drag(100);
  drag.lastMouseX = 200;
  // Mouse 200 to 250 is 50 points, a tenth is 5, so 100 becomes 105.
  EXPECT_DOUBLE_EQ(drag.move(250, true, 300), 105);
  EXPECT_DOUBLE_EQ(drag.lastMouseX, 250);
  // Each fine move counts from the previous mouse position.
  EXPECT_DOUBLE_EQ(drag.move(230, true, 300), 103);
  // 2000 − 230 = 1770, a tenth is 177, and 103 + 177 = 280, still inside the track of 300.
  EXPECT_DOUBLE_EQ(drag.move(2000, true, 300), 280);
  // 3000 / 10 = 300 would give 580, which is clamped to the track's end.
  EXPECT_DOUBLE_EQ(drag.move(5000, true, 300), 300);
}

TEST(ScrubDrag, NormalModeFollowsTheMouseWithinTheTrack) {
  ScrubDrag drag(100);
  EXPECT_DOUBLE_EQ(drag.position, 100);
  EXPECT_DOUBLE_EQ(drag.lastMouseX, 100);
  EXPECT_DOUBLE_EQ(drag.move(250, false, 300), 250);
  EXPECT_DOUBLE_EQ(drag.move(250, false, 200), 200);
  // The position clamps to 0, but lastMouseX keeps the unclamped −40, as the next line shows.
  EXPECT_DOUBLE_EQ(drag.move(-40, false, 200), 0);
  EXPECT_DOUBLE_EQ(drag.position, 0);
  EXPECT_DOUBLE_EQ(drag.lastMouseX, -40);
}

}  // namespace
}  // namespace Kestrel::ScrubDragTests
