/*
 * Builds and resizes gray pictures. The constructors check the size and the byte count. Resizing
 * averages each output pixel over a box of source pixels taken from AreaResampler::spans, and
 * fitting shrinks the long side to a bound. fromRaster turns a strided gray, RGBA or BGRA raster,
 * optionally cropped, into a gray picture no longer than a given side. The metered overloads
 * report each source row to a PixelWork and give none when it is stopped; the unmetered ones
 * dereference that result.
 */
#include "KestrelVision/GrayImage.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "KestrelVision/AreaResampler.hpp"
#include "KestrelVision/RoundedPixels.hpp"

namespace Kestrel {
namespace {

// Zero sides pass, so an empty picture can be made; only negative sides throw.
void requireSize(int width, int height) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("A gray image cannot be " + std::to_string(width) + " by " + std::to_string(height) +
                                " pixels.");
  }
}

// Sums whole source rows into per-column totals first (a loop the compiler
// vectorises), then each output row's boxes from those totals. False when
// the work was stopped part way.
template <class ColumnSum>
bool averageBoxes(std::span<const std::uint8_t> source, int sourceWidth,
                  const std::vector<AreaResampler::Span>& columns, const std::vector<AreaResampler::Span>& rows,
                  std::uint8_t* out, PixelWork& work) {
  // One total per source column, cleared and refilled for each output row, so the memory used is
  // one source row wide whatever the output size.
  std::vector<ColumnSum> columnSums(static_cast<std::size_t>(sourceWidth));
  for (const AreaResampler::Span& rowBox : rows) {
    std::fill(columnSums.begin(), columnSums.end(), 0);
    for (int y = rowBox.first; y < rowBox.end; ++y) {
      const std::uint8_t* row = source.data() + static_cast<std::size_t>(y) * sourceWidth;
      for (int x = 0; x < sourceWidth; ++x) columnSums[x] += row[x];
      // Boxes can overlap, so a source row may be summed and reported twice: 3 rows to 2 give
      // boxes 0…1 and 1…2.
      if (!work.done(static_cast<std::size_t>(sourceWidth))) return false;
    }
    // Every box spans at least one row and one column, so the divisor is never zero; integer
    // division floors the average.
    const auto boxHeight = static_cast<std::uint64_t>(rowBox.end - rowBox.first);
    for (const AreaResampler::Span& columnBox : columns) {
      std::uint64_t sum = 0;
      for (int x = columnBox.first; x < columnBox.end; ++x) sum += columnSums[x];
      *out++ = static_cast<std::uint8_t>(sum / (boxHeight * static_cast<std::uint64_t>(columnBox.end - columnBox.first)));
    }
  }
  return true;
}

// The weights sum is shifted down by 8 bits, and the 128 added first rounds that division by 256
// to the nearest level.
std::uint8_t lumaOf(int red, int green, int blue) {
  return static_cast<std::uint8_t>(
      (GrayImage::redWeight * red + GrayImage::greenWeight * green + GrayImage::blueWeight * blue + 128) >> 8);
}

}  // namespace

GrayImage::GrayImage(int width, int height) : width_(width), height_(height) {
  requireSize(width, height);
  // Two ints multiply within 64 bits: the byte count never overflows.
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

GrayImage::GrayImage(int width, int height, std::vector<std::uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  requireSize(width, height);
  const auto expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels_.size() != expected) {
    throw std::invalid_argument("A gray image of " + std::to_string(width) + " by " + std::to_string(height) +
                                " pixels needs " + std::to_string(expected) + " bytes, not " +
                                std::to_string(pixels_.size()) + ".");
  }
}

GrayImage GrayImage::resized(int width, int height) const {
  PixelWork unmetered;
  return *resized(width, height, unmetered);
}

GrayImage GrayImage::fitting(int longSide) const {
  PixelWork unmetered;
  return *fitting(longSide, unmetered);
}

std::optional<GrayImage> GrayImage::resized(int width, int height, PixelWork& work) const {
  // Empty source or target gives a zero-filled picture of the target size, with negative sides
  // taken as 0, and no work is reported.
  if (width < 1 || height < 1 || width_ < 1 || height_ < 1) return GrayImage(std::max(0, width), std::max(0, height));
  if (width == width_ && height == height_) return *this;
  const auto columns = AreaResampler::spans(width_, width);
  const auto rows = AreaResampler::spans(height_, height);
  int tallest = 0;
  for (const AreaResampler::Span& row : rows) tallest = std::max(tallest, row.end - row.first);
  GrayImage result(width, height);
  // A column total is at most tallest × 255, so 32-bit totals serve boxes of up to 16,843,009
  // rows.
  const bool whole = static_cast<std::uint64_t>(tallest) * 255 <= UINT32_MAX
                         ? averageBoxes<std::uint32_t>(pixels_, width_, columns, rows, result.pixels_.data(), work)
                         : averageBoxes<std::uint64_t>(pixels_, width_, columns, rows, result.pixels_.data(), work);
  if (!whole) return std::nullopt;
  return result;
}

std::optional<GrayImage> GrayImage::fitting(int longSide, PixelWork& work) const {
  // A bound below 1, or one not shorter than the picture, returns a copy unchanged.
  if (longSide < 1 || longSide >= this->longSide()) return *this;
  const double scale = static_cast<double>(longSide) / this->longSide();
  // Both sides take the same scale, e.g. 1000 × 600 fitted to 96 gives 96 and the rounding of
  // 57.6; the max keeps a thin side at one pixel.
  return resized(std::max(1, roundedPixels(width_ * scale)), std::max(1, roundedPixels(height_ * scale)), work);
}

std::optional<GrayImage> GrayImage::fromRaster(const RasterImage& raster, const std::optional<PixelRect>& crop,
                                               int longSide) {
  const int pixelBytes = raster.bytesPerPixel();
  // Products are taken in 64 bits so a huge width cannot overflow the check.
  if (raster.width < 0 || raster.height < 0 ||
      static_cast<std::int64_t>(raster.bytesPerRow) < static_cast<std::int64_t>(raster.width) * pixelBytes) {
    return std::nullopt;
  }
  if (raster.width > 0 && raster.height > 0) {
    // The last row needs only its own pixels, not a whole stride: 3 rows of 100-byte stride and 20
    // four-byte pixels need 280 bytes.
    const std::uint64_t needed = static_cast<std::uint64_t>(raster.height - 1) * raster.bytesPerRow +
                                 static_cast<std::uint64_t>(raster.width) * pixelBytes;
    if (raster.bytes.size() < needed) return std::nullopt;
  }

  double left = 0;
  double top = 0;
  double right = raster.width;
  double bottom = raster.height;
  if (crop) {
    PixelRect rect = *crop;
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height)) {
      return std::nullopt;
    }
    // A negative extent is turned around to start at the opposite edge.
    if (rect.width < 0) rect = {rect.x + rect.width, rect.y, -rect.width, rect.height};
    if (rect.height < 0) rect = {rect.x, rect.y + rect.height, rect.width, -rect.height};
    // The crop widens outward to whole pixels and is clamped to the raster: x 2.5 and width 3 give
    // columns 2 up to 6.
    left = std::max(std::floor(rect.x), left);
    top = std::max(std::floor(rect.y), top);
    right = std::min(std::ceil(rect.x + rect.width), right);
    bottom = std::min(std::ceil(rect.y + rect.height), bottom);
  }
  // A crop wholly outside the raster, or an empty raster, leaves nothing to read.
  if (!(right - left >= 1 && bottom - top >= 1)) return std::nullopt;

  const int x0 = static_cast<int>(left);
  const int y0 = static_cast<int>(top);
  const int partWidth = static_cast<int>(right - left);
  const int partHeight = static_cast<int>(bottom - top);
  const std::uint8_t* bytes = raster.bytes.data();
  const auto pixelAt = [&](int x, int y) {
    return bytes + static_cast<std::size_t>(y0 + y) * raster.bytesPerRow + static_cast<std::size_t>(x0 + x) * pixelBytes;
  };
  std::optional<GrayImage> part;
  switch (raster.format) {
    case RasterImage::Format::gray8:
      part.emplace(partWidth, partHeight, [&](int x, int y) { return *pixelAt(x, y); });
      break;
    case RasterImage::Format::rgba8:
      part.emplace(partWidth, partHeight, [&](int x, int y) {
        const std::uint8_t* pixel = pixelAt(x, y);
        // RGBA keeps red first; the BGRA case below reads the same bytes in reverse.
        return lumaOf(pixel[0], pixel[1], pixel[2]);
      });
      break;
    case RasterImage::Format::bgra8:
      part.emplace(partWidth, partHeight, [&](int x, int y) {
        const std::uint8_t* pixel = pixelAt(x, y);
        return lumaOf(pixel[2], pixel[1], pixel[0]);
      });
      break;
  }

  // The scale never exceeds 1, so a raster is shrunk but never enlarged.
  const double scale = std::min(1.0, static_cast<double>(longSide) / std::max(partWidth, partHeight));
  return part->resized(std::max(1, roundedPixels(partWidth * scale)), std::max(1, roundedPixels(partHeight * scale)));
}

}  // namespace Kestrel
