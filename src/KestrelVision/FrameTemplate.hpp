#pragma once
// A resized candidate frame ready for correlation: its pixels minus their
// mean, and the norm of those values.

#include <optional>
#include <vector>

#include "KestrelVision/GrayImage.hpp"

namespace Kestrel {

struct FrameTemplate {
  int width = 0;
  int height = 0;
  std::vector<float> values;  // width × height, row by row, zero mean
  float norm = 0;             // √(Σ values²)

  // None for an empty picture, or one whose standard deviation is below 5
  // gray levels: a flat picture matches anything equally.
  static std::optional<FrameTemplate> make(const GrayImage& picture);
};

}  // namespace Kestrel
