#include "KestrelVision/FrameTemplate.hpp"

#include <array>
#include <cmath>
#include <cstdint>

namespace Kestrel {

std::optional<FrameTemplate> FrameTemplate::make(const GrayImage& picture) {
  if (picture.width() < 1 || picture.height() < 1) return std::nullopt;
  const auto pixels = picture.pixels();
  // Whole numbers: the integer total is the double-precision sum exactly.
  std::uint64_t total = 0;
  for (const std::uint8_t pixel : pixels) total += pixel;
  const double count = static_cast<double>(pixels.size());
  const double mean = static_cast<double>(total) / count;
  // A pixel has 256 values, so its template value has 256 too.
  std::array<float, 256> valueOf;
  for (std::size_t level = 0; level < valueOf.size(); ++level) valueOf[level] = static_cast<float>(level - mean);

  FrameTemplate made;
  made.width = picture.width();
  made.height = picture.height();
  made.values.resize(pixels.size());
  double squares = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const float value = valueOf[pixels[i]];
    made.values[i] = value;
    squares += value * value;  // squared in single precision, summed in double
  }
  made.norm = static_cast<float>(std::sqrt(squares));
  if (made.norm / std::sqrt(count) < 5) return std::nullopt;
  return made;
}

}  // namespace Kestrel
