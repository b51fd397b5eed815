#pragma once
// The boxes of area averaging, and one picture resized many times: the
// matcher resizes each candidate frame to dozens of template sizes, and a
// summed-area table of the frame makes each resize cost its output pixels
// instead of the frame's. Results equal GrayImage::resized to the byte.

#include <cstdint>
#include <vector>

#include "KestrelVision/GrayImage.hpp"

namespace Kestrel {

class AreaResampler {
 public:
  // Output index i covers the source indexes first … end - 1.
  struct Span {
    int first = 0;
    int end = 0;
  };
  // The boxes of `length` outputs over `source` inputs, both at least 1:
  // first = min(source - 1, ⌊r × i⌋), end = min(source, max(first + 1,
  // ⌈r × (i + 1)⌉)) with r = source / length in double precision.
  static std::vector<Span> spans(int source, int length);

  explicit AreaResampler(const GrayImage& image);

  GrayImage resized(int width, int height) const;

 private:
  int width_;
  int height_;
  std::vector<std::uint64_t> sums_;  // (width + 1) × (height + 1), zero first row and column
};

}  // namespace Kestrel
