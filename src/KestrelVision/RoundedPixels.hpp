#pragma once

#include <climits>
#include <cmath>

namespace Kestrel {

// A length or position in pixels rounded half away from zero, clamped to the
// range of int (NaN gives 0), so that no size or place from outside can make
// the conversion undefined.
inline int roundedPixels(double value) noexcept {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

}  // namespace Kestrel
