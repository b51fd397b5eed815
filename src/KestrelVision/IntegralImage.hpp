#pragma once
// Summed-area tables of a gray picture, for the frame matcher: the sum and
// the sum of squares of any rectangle of pixels in constant time, and the
// pixels as floats for the row products.

#include <vector>

#include "KestrelVision/GrayImage.hpp"
#include "KestrelVision/PixelWork.hpp"

namespace Kestrel {

struct IntegralImage {
  int width = 0;
  int height = 0;
  std::vector<float> values;  // width × height, row by row
  // (width + 1) × (height + 1), row stride width + 1: the entry at column
  // c + 1, row r + 1 sums the pixels (or their squares) of columns ≤ c and
  // rows ≤ r; the first row and column are 0.
  std::vector<double> sums;
  std::vector<double> squares;

  explicit IntegralImage(const GrayImage& image);
  // Each row reported to `work`; the tables are left unfinished when the
  // work is stopped, for the caller to drop.
  IntegralImage(const GrayImage& image, PixelWork& work);

  // Over the w × h pixels whose top-left pixel is (x, y).
  double patchSum(int x, int y, int w, int h) const { return patch(sums, x, y, w, h); }
  double patchSquares(int x, int y, int w, int h) const { return patch(squares, x, y, w, h); }

 private:
  void build(const GrayImage& image, PixelWork& work);

  double patch(const std::vector<double>& table, int x, int y, int w, int h) const {
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    const double* top = table.data() + static_cast<std::size_t>(y) * stride;
    const double* bottom = table.data() + static_cast<std::size_t>(y + h) * stride;
    return bottom[x + w] - top[x + w] - bottom[x] + top[x];
  }
};

}  // namespace Kestrel
