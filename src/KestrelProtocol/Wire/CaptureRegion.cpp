/*
 * Computes the outline drawn around a capture region and the rectangles actually captured. outline
 * samples the inscribed ellipse, or falls back to the four corners for small or bad input. rects
 * picks the list or the single rectangle, caps how many are examined, and clips each to the
 * screen, dropping empty or non-finite ones.
 */
#include "KestrelProtocol/Wire/CaptureRegion.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Kestrel::CaptureRegion {

namespace {

// Written out rather than derived, so that every build draws the same points.
constexpr double fullTurn = 6.283185307179586;
constexpr std::int64_t fewestOutlineSteps = 8;
constexpr double smallestOutlinedSide = 8;

bool regionIsFinite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

std::vector<Point> outline(const Rect& rect, std::int64_t steps) {
  const double w = rect.width;
  const double h = rect.height;
  // Written as a negation so that a NaN width or height fails every comparison and gets the
  // corners.
  if (!(steps >= fewestOutlineSteps && w > smallestOutlinedSide && h > smallestOutlinedSide)) {
    return {Point{rect.x, rect.y}, Point{rect.x + w, rect.y}, Point{rect.x + w, rect.y + h}, Point{rect.x, rect.y + h}};
  }
  const double centreX = rect.x + w * 0.5;
  const double centreY = rect.y + h * 0.5;
  const double radiusX = w * 0.5;
  const double radiusY = h * 0.5;
  std::vector<Point> points;
  points.reserve(static_cast<std::size_t>(steps) + 1);
  // For 8 steps on a 100 by 50 rect, j = 0 gives the rightmost point (x + 100, y + 25) and j = 2 a
  // quarter turn to (x + 50, y + 50), the bottom; hence the outline runs clockwise when y grows
  // downwards.
  for (std::int64_t j = 0; j < steps; ++j) {
    // The product before the division, so that the angles match the
    // helpers' drawing of the same outline to the last bit.
    const double angle = static_cast<double>(j) * fullTurn / static_cast<double>(steps);
    points.push_back(Point{centreX + radiusX * std::cos(angle), centreY + radiusY * std::sin(angle)});
  }
  points.push_back(points.front());
  return points;
}

std::vector<Rect> rects(const Rect& rect, const std::optional<std::vector<Rect>>& rects, const Size& screen,
                        std::int64_t limit) {
  std::vector<Rect> result;
  if (limit <= 0) return result;
  const Rect* first = &rect;
  std::size_t count = 1;
  if (rects && !rects->empty()) {
    first = rects->data();
    count = rects->size();
  }
  // The limit counts source rectangles, dropped ones included.
  if (static_cast<std::uint64_t>(limit) < count) count = static_cast<std::size_t>(limit);
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& r = first[i];
    if (!regionIsFinite(r)) continue;
    const double left = r.x > 0 ? r.x : 0;
    const double top = r.y > 0 ? r.y : 0;
    double right = r.x + r.width;
    double bottom = r.y + r.height;
    if (screen.width < right) right = screen.width;
    if (screen.height < bottom) bottom = screen.height;
    // On a 390 by 844 screen, (-10, 800, 100, 100) becomes (0, 800, 90, 44). One at x = 400 gets
    // left 400, past right 390, and is dropped.
    if (left < right && top < bottom) result.push_back(Rect{left, top, right - left, bottom - top});
  }
  return result;
}

}  // namespace Kestrel::CaptureRegion
