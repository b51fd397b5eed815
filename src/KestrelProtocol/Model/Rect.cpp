/*
 * Defines the record coding of Point, Size and Rect, and the Rect operations that combine
 * rectangles or bound a set of points.
 */
#include "KestrelProtocol/Model/Rect.hpp"

#include <algorithm>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(Point, KESTREL_FIELD(x), KESTREL_FIELD(y))
KESTREL_DEFINE_RECORD(Size, KESTREL_FIELD(width), KESTREL_FIELD(height))
KESTREL_DEFINE_RECORD(Rect, KESTREL_FIELD(x), KESTREL_FIELD(y), KESTREL_FIELD(width), KESTREL_FIELD(height))

Rect Rect::intersection(const Rect& other) const {
  const double lowX = std::max(x, other.x);
  const double lowY = std::max(y, other.y);
  const double highX = std::min(maxX(), other.maxX());
  const double highY = std::min(maxY(), other.maxY());
  // The comparisons are strict, so rectangles that only share an edge, such as {0,0,10,10} and
  // {10,0,5,5}, give lowX == highX == 10 and fall to the zero rectangle.
  if (lowX < highX && lowY < highY) return Rect{lowX, lowY, highX - lowX, highY - lowY};
  return Rect{};
}

Rect Rect::unionWith(const Rect& other) const {
  // An empty operand, including one with a negative side, is ignored: {0,0,0,5} united with
  // {2,2,3,3} gives {2,2,3,3}.
  if (other.isEmpty()) return *this;
  if (isEmpty()) return other;
  const double lowX = std::min(x, other.x);
  const double lowY = std::min(y, other.y);
  const double highX = std::max(maxX(), other.maxX());
  const double highY = std::max(maxY(), other.maxY());
  return Rect{lowX, lowY, highX - lowX, highY - lowY};
}

Rect Rect::bounding(const std::vector<Point>& points) {
  if (points.empty()) return Rect{};
  // Seeding from the first point rather than from zero keeps the origin out of the bounds: the
  // points {5,5} and {7,9} give {5,5,2,4}.
  double lowX = points.front().x, lowY = points.front().y;
  double highX = lowX, highY = lowY;
  for (const Point& p : points) {
    lowX = std::min(lowX, p.x);
    lowY = std::min(lowY, p.y);
    highX = std::max(highX, p.x);
    highY = std::max(highY, p.y);
  }
  return Rect{lowX, lowY, highX - lowX, highY - lowY};
}

}  // namespace Kestrel
