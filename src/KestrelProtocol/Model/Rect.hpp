#pragma once
// A rectangle in points. No invariant: a negative side is stored as given and
// only the operations interpret it.

#include <vector>

#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/Size.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// The version of the wire protocol between the Mac and the phone-side helpers.
inline constexpr int kestrelProtocolVersion = 1;

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double midX() const { return x + width * 0.5; }
  double midY() const { return y + height * 0.5; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  double area() const { return (width > 0 ? width : 0) * (height > 0 ? height : 0); }

  // The overlap, or the zero rectangle unless it has a positive width and
  // height (rectangles that only touch give zero).
  Rect intersection(const Rect& other) const;
  // The smallest rectangle holding both; an empty rectangle takes no part.
  Rect unionWith(const Rect& other) const;
  // Unclamped: insetting past half a side gives a negative side.
  Rect insetBy(double dx, double dy) const { return Rect{x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
  // All four edges belong to the rectangle.
  bool contains(const Point& point) const {
    return x <= point.x && point.x <= x + width && y <= point.y && point.y <= y + height;
  }
  // The smallest rectangle holding every point; zero for no points.
  static Rect bounding(const std::vector<Point>& points);

  KESTREL_RECORD(Rect)
};

}  // namespace Kestrel
