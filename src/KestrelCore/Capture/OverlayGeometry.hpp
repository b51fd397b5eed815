#pragma once
// Placement formulas of the Mac overlay. Rectangles here are in the screen
// space whose y axis grows upward; offsets and pixels are measured from the
// top-left corner downward.

#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Size.hpp"

namespace Kestrel::OverlayGeometry {

// The note panel's origin: right of the window, or left when it would pass
// the area's margin, 12 points below the window's minimum y, then kept within
// the margins (at the margin when the panel is larger than the area allows).
Point noteSpot(Size panel, Rect beside, Size area, double gap, double margin);

// The rectangle's top-left corner from the screen's top-left corner.
Point offset(Rect rect, Rect screen);

// A point measured from the window's top-left corner, as a pixel of the
// screen's image at `scale` pixels per point.
Point pixel(Point point, Rect window, Rect screen, double scale);

}  // namespace Kestrel::OverlayGeometry
