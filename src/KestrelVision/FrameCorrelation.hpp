#pragma once
// Zero-mean normalised cross-correlation of a frame template with a picture:
// patch sums from the summed-area tables, the template against the patch
// row by row as single-precision dot products summed in double precision.

#include <cstddef>
#include <optional>

#include "KestrelVision/FrameTemplate.hpp"
#include "KestrelVision/IntegralImage.hpp"

namespace Kestrel::FrameCorrelation {

// A position's correlation, between -1 and 1.
struct Position {
  double score = 0;
  int x = 0;
  int y = 0;

  bool operator==(const Position&) const = default;
};

// The single-precision dot product of two rows of n floats.
float rowProduct(const float* a, const float* b, std::size_t n);

// The correlation with the template's top-left pixel at (x, y), which must
// leave the template inside the picture. None when the patch is nearly flat
// (standard deviation at most 2.5): nothing can be measured there.
std::optional<double> at(const IntegralImage& picture, const FrameTemplate& frame, int x, int y);

// The best position of columns firstX … lastX and rows firstY … lastY (all
// inclusive, scanned row by row): a later position replaces the best only
// with a strictly greater score, so ties go to the topmost, then leftmost.
// None when no position can be measured.
std::optional<Position> scan(const IntegralImage& picture, const FrameTemplate& frame, int firstX, int lastX,
                             int firstY, int lastY);

}  // namespace Kestrel::FrameCorrelation
