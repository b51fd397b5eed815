/*
 * Builds the summed-area tables in one pass over the picture's rows, copying its pixels as floats
 * on the way; the constructor without a meter hands build one that never stops.
 */
#include "KestrelVision/IntegralImage.hpp"

namespace Kestrel {

IntegralImage::IntegralImage(const GrayImage& image) {
  PixelWork unmetered;
  build(image, unmetered);
}

IntegralImage::IntegralImage(const GrayImage& image, PixelWork& work) { build(image, work); }

void IntegralImage::build(const GrayImage& image, PixelWork& work) {
  width = image.width();
  height = image.height();
  const auto pixels = image.pixels();
  values.assign(pixels.begin(), pixels.end());
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  sums.assign(stride * (static_cast<std::size_t>(height) + 1), 0.0);
  squares.assign(sums.size(), 0.0);
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    double rowSum = 0;
    double rowSquares = 0;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const double value = pixels[y * width + x];
      rowSum += value;
      rowSquares += value * value;
      // Each entry is the column sum from the row above plus this row's running sum: pixels 1 2 /
      // 3 4 give entries 1 3 / 4 10.
      sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + rowSum;
      squares[(y + 1) * stride + x + 1] = squares[y * stride + x + 1] + rowSquares;
    }
    // A stop leaves the later rows zero.
    if (!work.done(static_cast<std::size_t>(width))) return;
  }
}

}  // namespace Kestrel
