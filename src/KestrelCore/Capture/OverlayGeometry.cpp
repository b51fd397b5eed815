/*
 * Places the note panel beside a window within the area's margins. It also converts rectangles in
 * the upward-y screen space into offsets from the screen's top-left corner, and points inside a
 * window into scaled screen-image pixels.
 */
#include "KestrelCore/Capture/OverlayGeometry.hpp"

#include <algorithm>

namespace Kestrel::OverlayGeometry {
namespace {

// How far the panel's origin sits below the window's minimum y.
constexpr double panelDrop = 12;

}  // namespace

Point noteSpot(Size panel, Rect beside, Size area, double gap, double margin) {
  double x = beside.maxX() + gap;
  // The panel flips to the left side only when the right side would pass the area's margin.
  if (x + panel.width > area.width - margin) x = beside.minX() - gap - panel.width;
  double y = beside.minY() - panelDrop;
  // The inner `max` lets the margin win when the panel is too wide: for an area 300 wide, a margin
  // of 10 and a panel 400 wide, x becomes 10.
  x = std::min(std::max(margin, area.width - margin - panel.width), std::max(margin, x));
  y = std::min(std::max(margin, area.height - margin - panel.height), std::max(margin, y));
  return Point{x, y};
}

// Y is flipped by measuring from the screen's top edge down to the rectangle's top edge.
Point offset(Rect rect, Rect screen) { return Point{rect.minX() - screen.minX(), screen.maxY() - rect.maxY()}; }

Point pixel(Point point, Rect window, Rect screen, double scale) {
  const Point corner = offset(window, screen);
  return Point{scale * (point.x + corner.x), scale * (point.y + corner.y)};
}

}  // namespace Kestrel::OverlayGeometry
