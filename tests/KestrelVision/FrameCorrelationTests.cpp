/*
 * Checks FrameCorrelation against a slow double-precision reference. Each test builds an
 * IntegralImage (a summed-area table) of a picture once, makes a FrameTemplate from a frame, then
 * scores single positions with FrameCorrelation::at or searches an inclusive x and y range with
 * FrameCorrelation::scan. Both return an empty optional where a patch or frame is too flat to
 * measure.
 */
#include "KestrelVision/FrameCorrelation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Kestrel::FrameCorrelationTests {
namespace {

// The seed is captured by reference, so each pixel advances one 32-bit state that wraps modulo
// 2^32; a fixed seed gives the same picture every run.
GrayImage noise(int width, int height, std::uint32_t seed) {
  return GrayImage(width, height, [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of this kind of generator repeat with short
    // periods.
    return static_cast<std::uint8_t>(seed >> 24);
  });
}

// The zero-mean normalised cross-correlation in double precision, straight
// from the pixels, without summed-area tables.
double directCorrelation(const GrayImage& picture, const GrayImage& frame, int x0, int y0) {
  const auto pixel = [&](int x, int y) {
    return static_cast<double>(picture.pixels()[static_cast<std::size_t>(y0 + y) * picture.width() + x0 + x]);
  };
  const auto framePixel = [&](int x, int y) {
    return static_cast<double>(frame.pixels()[static_cast<std::size_t>(y) * frame.width() + x]);
  };
  double patchMean = 0;
  double frameMean = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      patchMean += pixel(x, y);
      frameMean += framePixel(x, y);
    }
  }
  const double area = static_cast<double>(frame.width()) * frame.height();
  patchMean /= area;
  frameMean /= area;
  double product = 0;
  double patchSquares = 0;
  double frameSquares = 0;
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      const double p = pixel(x, y) - patchMean;
      const double f = framePixel(x, y) - frameMean;
      product += p * f;
      patchSquares += p * p;
      frameSquares += f * f;
    }
  }
  // On a flat patch or frame the denominator is zero and this gives NaN, so it is only compared
  // where FrameCorrelation::at returns a score.
  return product / std::sqrt(patchSquares * frameSquares);
}

TEST(FrameCorrelation, EqualsTheDirectCorrelationAtSamplePositions) {
  const GrayImage picture = noise(300, 200, 11);
  // A template cut out of the picture, and a foreign one; rows of 120 and
  // 250 floats go through the vectorised product.
  const GrayImage cutOut(120, 40, [&](int x, int y) {
    return picture.pixels()[static_cast<std::size_t>(y + 70) * picture.width() + x + 33];
  });
  const std::vector<GrayImage> frames = {cutOut, noise(250, 17, 5), noise(9, 31, 2)};
  const IntegralImage table(picture);
  const std::vector<std::pair<int, int>> positions = {{0, 0}, {33, 70}, {34, 70}, {17, 101}, {50, 150}, {40, 3}};
  for (const GrayImage& frame : frames) {
    const FrameTemplate made = FrameTemplate::make(frame).value();
    for (const auto& [x, y] : positions) {
      // For example, the 250-wide frame just fits at x = 50, since 50 + 250 = 300.
      if (x + frame.width() > picture.width() || y + frame.height() > picture.height()) continue;
      const auto score = FrameCorrelation::at(table, made, x, y);
      ASSERT_TRUE(score) << x << "," << y;
      EXPECT_NEAR(*score, directCorrelation(picture, frame, x, y), 1e-4) << frame.width() << " at " << x << "," << y;
    }
  }
  // At the place it was cut from, the patch equals the template, so the correlation is 1 up to
  // float rounding.
  EXPECT_NEAR(*FrameCorrelation::at(table, FrameTemplate::make(cutOut).value(), 33, 70), 1.0, 1e-6);
}

TEST(FrameCorrelation, FlatPatchesAndFlatFramesAreNotMeasured) {
  // Columns 0-19 hold a gray of deviation 2 (not measurable), the rest noise.
  const GrayImage picture(60, 30, [](int x, int y) { return x < 20 ? 100 + ((x + y) % 2) * 4 : (x * 37 + y * 91) % 256; });
  const IntegralImage table(picture);
  const FrameTemplate frame = FrameTemplate::make(noise(12, 12, 4)).value();
  EXPECT_FALSE(FrameCorrelation::at(table, frame, 0, 0));
  EXPECT_FALSE(FrameCorrelation::at(table, frame, 8, 10));
  EXPECT_TRUE(FrameCorrelation::at(table, frame, 30, 10));
  EXPECT_FALSE(FrameCorrelation::scan(table, frame, 0, 8, 0, 18));

  // A checkerboard of 100 and 109 has a deviation of 4.5 and is refused, while 100 and 111 (5.5)
  // is accepted, so the template's flatness cutoff lies between them.
  EXPECT_FALSE(FrameTemplate::make(GrayImage(12, 12, [](int x, int y) { return 100 + ((x + y) % 2) * 9; })));
  EXPECT_TRUE(FrameTemplate::make(GrayImage(12, 12, [](int x, int y) { return 100 + ((x + y) % 2) * 11; })));
  EXPECT_FALSE(FrameTemplate::make(GrayImage()));
}

TEST(FrameCorrelation, TiesGoToTheTopmostThenLeftmostPosition) {
  // A tile repeated every 10 pixels matches itself equally at every period.
  const GrayImage tile = noise(10, 10, 9);
  const GrayImage picture(50, 50, [&](int x, int y) { return tile.pixels()[(y % 10) * 10 + x % 10]; });
  const IntegralImage table(picture);
  const FrameTemplate frame = FrameTemplate::make(tile).value();
  // Perfect matches in this range are at 10, 20 and 30 on each axis; the smallest y wins first,
  // then the smallest x, giving (10, 10).
  const auto best = FrameCorrelation::scan(table, frame, 3, 35, 4, 35);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->x, 10);
  EXPECT_EQ(best->y, 10);
  EXPECT_NEAR(best->score, 1.0, 1e-6);
  // A range of a single position returns that position even though it is no period of the tile.
  EXPECT_EQ(FrameCorrelation::scan(table, frame, 22, 22, 7, 7)->x, 22);
}

}  // namespace
}  // namespace Kestrel::FrameCorrelationTests
