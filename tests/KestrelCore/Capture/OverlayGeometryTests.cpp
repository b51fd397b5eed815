#include "KestrelCore/Capture/OverlayGeometry.hpp"

#include <gtest/gtest.h>

namespace Kestrel::OverlayGeometryTests {
namespace {

TEST(OverlayGeometry, NotePanelGoesBesideTheWindowWithinTheMargins) {
  const Size panel{200, 100};
  const Size area{1440, 900};
  // The right side would end at 1508, past 1440 - 12: the panel goes left.
  EXPECT_EQ(OverlayGeometry::noteSpot(panel, {1000, 300, 300, 600}, area, 8, 12), (Point{792, 288}));
  EXPECT_EQ(OverlayGeometry::noteSpot(panel, {100, 300, 300, 600}, area, 8, 12), (Point{408, 288}));
  // Clamped from below and from above.
  EXPECT_EQ(OverlayGeometry::noteSpot(panel, {100, 5, 300, 600}, area, 8, 12), (Point{408, 12}));
  EXPECT_EQ(OverlayGeometry::noteSpot(panel, {-50, 950, 100, 100}, area, 8, 12), (Point{58, 788}));
  EXPECT_EQ(OverlayGeometry::noteSpot(panel, {1300, 300, 140, 600}, area, 8, 12), (Point{1092, 288}));
  // A panel larger than the area sits at the margin.
  EXPECT_EQ(OverlayGeometry::noteSpot({2000, 2000}, {100, 300, 300, 600}, area, 8, 12), (Point{12, 12}));
}

TEST(OverlayGeometry, OffsetsAndPixelsCountFromTheTopLeftCorner) {
  const Rect screen{0, 0, 1440, 900};
  EXPECT_EQ(OverlayGeometry::offset({100, 200, 300, 400}, screen), (Point{100, 300}));
  EXPECT_EQ(OverlayGeometry::offset({1540, 200, 300, 400}, {1440, -100, 1920, 1080}), (Point{100, 380}));
  EXPECT_EQ(OverlayGeometry::pixel({10, 20}, {100, 200, 300, 400}, screen, 2), (Point{220, 640}));
  EXPECT_EQ(OverlayGeometry::pixel({0, 0}, {0, 0, 1440, 900}, screen, 1), (Point{0, 0}));
}

}  // namespace
}  // namespace Kestrel::OverlayGeometryTests
