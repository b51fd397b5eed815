#pragma once
// A picture as the host captured it: rows of 8-bit gray, RGBA or BGRA
// pixels, top row first, each row bytesPerRow bytes long (rows may carry
// padding beyond their pixels).

#include <cstdint>
#include <vector>

namespace Kestrel {

struct RasterImage {
  enum class Format { gray8, rgba8, bgra8 };

  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  Format format = Format::gray8;
  std::vector<std::uint8_t> bytes;

  int bytesPerPixel() const { return format == Format::gray8 ? 1 : 4; }

  bool operator==(const RasterImage&) const = default;
};

// A rectangle in a raster's pixel coordinates, origin at its top-left corner;
// edges need not fall on whole pixels.
struct PixelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  bool operator==(const PixelRect&) const = default;
};

}  // namespace Kestrel
