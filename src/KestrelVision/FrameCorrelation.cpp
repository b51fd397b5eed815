#include "KestrelVision/FrameCorrelation.hpp"

#include <Eigen/Core>
#include <cmath>

namespace Kestrel::FrameCorrelation {
namespace {

// Patches whose sum of squared deviations is at most this per pixel are
// skipped before any product: a standard deviation of 2.5 gray levels.
constexpr double flatPatchVariance = 25 * 0.25;

}  // namespace

// Eigen vectorises the product (SSE2 on amd64, NEON on arm64); a plain loop
// would not be, since the compiler may not reorder a float sum.
float rowProduct(const float* a, const float* b, std::size_t n) {
  const auto length = static_cast<Eigen::Index>(n);
  return Eigen::Map<const Eigen::VectorXf>(a, length).dot(Eigen::Map<const Eigen::VectorXf>(b, length));
}

std::optional<double> at(const IntegralImage& picture, const FrameTemplate& frame, int x, int y) {
  const int w = frame.width;
  const int h = frame.height;
  const double area = static_cast<double>(w) * h;
  const double sum = picture.patchSum(x, y, w, h);
  const double deviations = picture.patchSquares(x, y, w, h) - sum * sum / area;
  if (!(deviations > area * flatPatchVariance)) return std::nullopt;

  const float* row = picture.values.data() + static_cast<std::size_t>(y) * picture.width + x;
  const float* templateRow = frame.values.data();
  double product = 0;
  for (int k = 0; k < h; ++k) {
    product += rowProduct(row, templateRow, static_cast<std::size_t>(w));
    row += picture.width;
    templateRow += w;
  }
  return product / (std::sqrt(deviations) * static_cast<double>(frame.norm));
}

std::optional<Position> scan(const IntegralImage& picture, const FrameTemplate& frame, int firstX, int lastX,
                             int firstY, int lastY) {
  std::optional<Position> best;
  for (int y = firstY; y <= lastY; ++y) {
    for (int x = firstX; x <= lastX; ++x) {
      const auto score = at(picture, frame, x, y);
      if (score && (!best || *score > best->score)) best = Position{*score, x, y};
    }
  }
  return best;
}

}  // namespace Kestrel::FrameCorrelation
