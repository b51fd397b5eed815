#pragma once

namespace Kestrel {

// A rectangle in fractions of a picture, origin at its top-left corner: x and
// width are fractions of the picture's width, y and height of its height.
struct UnitRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const UnitRect&) const = default;
};

}  // namespace Kestrel
