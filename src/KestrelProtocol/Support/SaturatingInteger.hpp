#pragma once
// Converting doubles that come from clocks, track positions and files to
// integers. A plain conversion of a value out of range, or of NaN, is
// undefined behaviour; these clamp first.

#include <cmath>
#include <cstdint>

namespace Kestrel::SaturatingInteger {

// A whole-valued double as a 64-bit integer, clamped to the integer's range;
// NaN gives 0.
inline std::int64_t fromWhole(double value) noexcept {
  if (std::isnan(value)) return 0;
  // 2^63 is exactly representable; every double below it converts.
  constexpr double limit = 9223372036854775808.0;
  if (value >= limit) return INT64_MAX;
  if (value < -limit) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

// Rounded half away from zero, then clamped.
inline std::int64_t rounded(double value) noexcept { return fromWhole(std::round(value)); }
inline std::int64_t floored(double value) noexcept { return fromWhole(std::floor(value)); }

}  // namespace Kestrel::SaturatingInteger
