#pragma once
// The geometry of a capture request: the outline drawn around a requested
// rectangle, and the requested rectangles clipped to the screen.

#include <cstdint>
#include <optional>
#include <vector>

#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Size.hpp"

namespace Kestrel::CaptureRegion {

// The ellipse inscribed in `rect` as steps + 1 points, starting at the
// rightmost point and closed (the last point repeats the first), running
// clockwise on a screen whose y grows downwards. With fewer than 8 steps, or
// a side of 8 or less (or not a number), the four corners from the top left,
// not closed.
std::vector<Point> outline(const Rect& rect, std::int64_t steps);

// The regions to capture: `rects` when present and not empty, else `rect`,
// of which only the first `limit` are looked at (a limit of zero or less
// looks at none). Each is clipped to the screen (0, 0, screen) and kept only
// with a strictly positive width and height; one holding a number that is
// not finite is dropped. Order is kept; nothing is merged.
std::vector<Rect> rects(const Rect& rect, const std::optional<std::vector<Rect>>& rects, const Size& screen,
                        std::int64_t limit);

}  // namespace Kestrel::CaptureRegion
