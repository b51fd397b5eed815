#pragma once
// An 8-bit gray picture: width × height bytes, row by row with the top row
// first, 0 black and 255 white. Its size is fixed when it is made; the pixels
// may be changed in place.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "KestrelVision/PixelWork.hpp"
#include "KestrelVision/RasterImage.hpp"

namespace Kestrel {

class GrayImage {
 public:
  // Luma weights of the gray made from colour pixels, the BT.601 weights in
  // 8-bit fixed point: gray = (77 R + 150 G + 29 B + 128) / 256.
  static constexpr int redWeight = 77;
  static constexpr int greenWeight = 150;
  static constexpr int blueWeight = 29;

  GrayImage() = default;
  // Throws std::invalid_argument for a negative size or a byte count other
  // than width × height.
  GrayImage(int width, int height, std::vector<std::uint8_t> pixels);
  // Calls fill(x, y) once per pixel, row by row from the top, each row from
  // the left. Throws std::invalid_argument for a negative size.
  template <class Fill>
    requires std::invocable<Fill&, int, int>
  GrayImage(int width, int height, Fill&& fill) : GrayImage(width, height) {
    std::uint8_t* pixel = pixels_.data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) *pixel++ = static_cast<std::uint8_t>(fill(x, y));
    }
  }

  // A gray picture of the raster, or of the part of it under `crop` (grown
  // to whole pixels and cut to the raster), scaled down so that its longer
  // side is at most longSide, each side at least 1 pixel. Colour is read as
  // it stands, alpha ignored. None when the crop leaves less than one pixel
  // in either direction, or the raster's bytes do not hold its rows.
  static std::optional<GrayImage> fromRaster(const RasterImage& raster, const std::optional<PixelRect>& crop,
                                             int longSide);

  int width() const { return width_; }
  int height() const { return height_; }
  int longSide() const { return width_ > height_ ? width_ : height_; }
  std::span<std::uint8_t> pixels() { return pixels_; }
  std::span<const std::uint8_t> pixels() const { return pixels_; }

  // Area averaging: each output pixel is the mean (cut toward zero) of a box
  // of at least one source pixel. A size below 1, on either side, gives zeros.
  GrayImage resized(int width, int height) const;
  // Scaled down so that the longer side is longSide; never enlarged.
  GrayImage fitting(int longSide) const;
  // The same, each source row read reported to `work`; none when the work
  // was stopped before the picture was done.
  std::optional<GrayImage> resized(int width, int height, PixelWork& work) const;
  std::optional<GrayImage> fitting(int longSide, PixelWork& work) const;

  bool operator==(const GrayImage&) const = default;

 private:
  // Zeroed pixels of the size.
  GrayImage(int width, int height);

  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace Kestrel
