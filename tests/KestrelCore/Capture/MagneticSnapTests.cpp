/*
 * Checks MagneticSnap::apply, which moves a dragged position onto the nearest marker within a
 * radius unless the drag is fast or snapping is disabled. It returns the marker's position and
 * index, or the position unchanged with no index.
 */
#include "KestrelCore/Capture/MagneticSnap.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace Kestrel::MagneticSnapTests {
namespace {

using Result = MagneticSnap::Result;

TEST(MagneticSnap, SnapsToTheNearestMarkerWithinTheRadius) {
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    MagneticSnap snap;
    double x;
    std::vector<double> markers;
    double velocity;
    bool disabled;
    Result expected;
  };
  // The default snap reaches 6 units inclusive and stops at a speed of 900 in either direction.
  // {3, 100} shrinks both limits, so speed 150 skips snapping. With an infinite radius, an
  // infinite marker is never chosen.
  const std::vector<Case> cases = {
      {{}, 12, {10, 14}, 0, false, {10, 0}},         // a tie goes to the earlier marker
      {{}, 12.5, {10, 14}, 0, false, {14, 1}},
      {{}, 16, {10, 22}, 0, false, {10, 0}},         // exactly at the radius
      {{}, 16.5, {10, 23}, 0, false, {16.5, std::nullopt}},
      {{}, 12, {}, 0, false, {12, std::nullopt}},
      {{}, 12, {10, 14}, 899, false, {10, 0}},
      {{}, 12, {10, 14}, -900, false, {12, std::nullopt}},  // a fast drag passes over
      {{}, 12, {10, 14}, 0, true, {12, std::nullopt}},
      {{3, 100}, 12, {10, 14}, 150, false, {12, std::nullopt}},
      {{infinity, 900}, 5, {infinity, 100}, 0, false, {100, 1}},
      {{infinity, 900}, 5, {-infinity}, 0, false, {5, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.snap.apply(c.x, c.markers, c.velocity, c.disabled), c.expected) << c.x << " v " << c.velocity;
  }
}

}  // namespace
}  // namespace Kestrel::MagneticSnapTests
