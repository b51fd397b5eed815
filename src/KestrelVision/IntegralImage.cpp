#include "KestrelVision/IntegralImage.hpp"

namespace Kestrel {

IntegralImage::IntegralImage(const GrayImage& image)
    : width(image.width()),
      height(image.height()),
      values(image.pixels().begin(), image.pixels().end()),
      sums((static_cast<std::size_t>(width) + 1) * (static_cast<std::size_t>(height) + 1), 0.0),
      squares(sums.size(), 0.0) {
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  const auto pixels = image.pixels();
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    double rowSum = 0;
    double rowSquares = 0;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const double value = pixels[y * width + x];
      rowSum += value;
      rowSquares += value * value;
      sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + rowSum;
      squares[(y + 1) * stride + x + 1] = squares[y * stride + x + 1] + rowSquares;
    }
  }
}

}  // namespace Kestrel
