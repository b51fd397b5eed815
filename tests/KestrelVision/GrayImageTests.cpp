#include "KestrelVision/GrayImage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "KestrelVision/AreaResampler.hpp"
#include "KestrelVision/PixelWork.hpp"

namespace Kestrel::GrayImageTests {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const GrayImage& image) { return Bytes(image.pixels().begin(), image.pixels().end()); }
std::size_t pixelsOf(const GrayImage& image) { return image.pixels().size(); }

// A picture with detail at every scale, from a fixed seed.
GrayImage noise(int width, int height, std::uint32_t seed) {
  return GrayImage(width, height, [&](int, int) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed >> 24);
  });
}

// Area averaging written out box by box, straight from its definition.
GrayImage boxAverages(const GrayImage& source, int width, int height) {
  const double rx = static_cast<double>(source.width()) / width;
  const double ry = static_cast<double>(source.height()) / height;
  return GrayImage(width, height, [&](int i, int j) {
    const int x0 = std::min(source.width() - 1, static_cast<int>(std::floor(rx * i)));
    const int x1 = std::min(source.width(), std::max(x0 + 1, static_cast<int>(std::ceil(rx * (i + 1)))));
    const int y0 = std::min(source.height() - 1, static_cast<int>(std::floor(ry * j)));
    const int y1 = std::min(source.height(), std::max(y0 + 1, static_cast<int>(std::ceil(ry * (j + 1)))));
    long sum = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) sum += source.pixels()[static_cast<std::size_t>(y) * source.width() + x];
    }
    return static_cast<std::uint8_t>(sum / ((x1 - x0) * (y1 - y0)));
  });
}

TEST(GrayImage, RefusesBytesThatDoNotMatchItsSize) {
  const std::vector<std::tuple<int, int, std::size_t>> refused = {
      {2, 2, 3}, {2, 2, 5}, {-1, 0, 0}, {0, -1, 0}, {-2, -2, 4}, {0, 3, 1},
  };
  for (const auto& [width, height, count] : refused) {
    EXPECT_THROW(GrayImage(width, height, Bytes(count, 0)), std::invalid_argument) << width << "x" << height;
  }
  EXPECT_THROW(GrayImage(-1, 2, [](int, int) { return 0; }), std::invalid_argument);
  EXPECT_EQ(GrayImage(0, 5, Bytes{}).height(), 5);
  EXPECT_EQ(GrayImage(3, 1, Bytes{1, 2, 3}).longSide(), 3);
}

TEST(GrayImage, FillsRowByRowFromTheTop) {
  std::vector<std::pair<int, int>> calls;
  GrayImage image(3, 2, [&](int x, int y) {
    calls.emplace_back(x, y);
    return x + 10 * y;
  });
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
  EXPECT_EQ(bytesOf(image), (Bytes{0, 1, 2, 10, 11, 12}));
  image.pixels()[4] = 99;
  EXPECT_EQ(image, GrayImage(3, 2, Bytes{0, 1, 2, 10, 99, 12}));
}

TEST(GrayImage, ResizesByAreaAveraging) {
  EXPECT_EQ(GrayImage(4, 4, Bytes(16, 7)).resized(0, 5), GrayImage(0, 5, Bytes{}));
  EXPECT_EQ(GrayImage().resized(4, 4), GrayImage(4, 4, Bytes(16, 0)));
  EXPECT_EQ(GrayImage(2, 2, Bytes(4, 7)).resized(-3, 2), GrayImage(0, 2, Bytes{}));
  const GrayImage textured = noise(5, 3, 1);
  EXPECT_EQ(textured.resized(5, 3), textured);
  // Enlarging: the middle column's box holds both source columns.
  EXPECT_EQ(bytesOf(GrayImage(2, 1, Bytes{10, 20}).resized(3, 1)), (Bytes{10, 15, 20}));
  // Shrinking averages disjoint blocks, cutting the mean toward zero.
  const GrayImage blocks(4, 4, Bytes{2, 3, 0, 0,  //
                                     2, 3, 0, 4,  //
                                     9, 9, 1, 1,  //
                                     9, 9, 1, 2});
  EXPECT_EQ(bytesOf(blocks.resized(2, 2)), (Bytes{2, 1, 9, 1}));
}

TEST(GrayImage, EveryResizeAveragesTheBoxesOfItsDefinition) {
  const GrayImage source = noise(37, 23, 7);
  const AreaResampler resampler(source);
  const std::vector<std::pair<int, int>> sizes = {
      {1, 1}, {5, 3}, {12, 9}, {36, 22}, {37, 23}, {38, 24}, {50, 7}, {7, 50}, {74, 46}, {100, 61},
  };
  for (const auto& [width, height] : sizes) {
    const GrayImage expected = boxAverages(source, width, height);
    EXPECT_EQ(source.resized(width, height), expected) << width << "x" << height;
    EXPECT_EQ(resampler.resized(width, height), expected) << width << "x" << height;
  }
  EXPECT_EQ(resampler.resized(0, 4), GrayImage(0, 4, Bytes{}));

  // Boxes of hundreds of thousands of bright pixels: large sums divide
  // exactly too.
  const GrayImage bright(1501, 1099, [](int x, int y) { return 250 + (x * 7 + y * 3) % 6; });
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {2, 5}}) {
    const GrayImage expected = boxAverages(bright, width, height);
    EXPECT_EQ(bright.resized(width, height), expected) << width << "x" << height;
    EXPECT_EQ(AreaResampler(bright).resized(width, height), expected) << width << "x" << height;
  }
}

TEST(GrayImage, OneResamplerServesPicturesOfEverySizeInTurn) {
  // Past 16,843,009 pixels, 255 × the pixel count no longer fits in 32 bits;
  // these pixels sum to more than 2^32, so sums kept in 32 bits would wrap.
  const GrayImage huge(4200, 4200, [](int x, int y) { return 250 + (x * 7 + y * 3) % 6; });
  const std::vector<GrayImage> pictures = {noise(37, 23, 7), huge, noise(90, 5, 8), noise(37, 23, 9)};
  AreaResampler resampler;
  EXPECT_EQ(resampler.resized(2, 3), GrayImage(2, 3, Bytes(6, 0)));
  for (const GrayImage& picture : pictures) {
    resampler.assign(picture);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {7, 3}, {36, 22}}) {
      EXPECT_EQ(resampler.resized(width, height), picture.resized(width, height))
          << picture.width() << "x" << picture.height() << " to " << width << "x" << height;
    }
  }
}

TEST(GrayImage, MeteredPassesAskAfterEachSliceAndStopAtTheRowWhereTold) {
  // Rows of 1000 pixels: a slice of 2^20 ends part way through a row. 96
  // rows of 27 source rows each: fitting reads every row once.
  const GrayImage large = noise(1000, 2592, 11);
  int asks = 0;
  const auto askingUntil = [&asks](int stopAt) { return PixelWork([&asks, stopAt] { return ++asks == stopAt; }); };

  // Never stopped: the same pictures as unmetered, and a question after each
  // whole slice of the two passes.
  PixelWork going = askingUntil(0);
  EXPECT_EQ(large.fitting(96, going), large.fitting(96));
  AreaResampler table;
  EXPECT_TRUE(table.assign(large, going));
  EXPECT_EQ(table.resized(50, 130), large.resized(50, 130));
  EXPECT_EQ(going.counted(), 2 * pixelsOf(large));
  EXPECT_EQ(asks, static_cast<int>(2 * pixelsOf(large) / PixelWork::slice));

  // Stopped at the second question: no picture or table, and nothing done
  // past the row on which it was asked; a stopped meter stops the next
  // pass at its first row.
  const auto stopsInTime = [&](const PixelWork& work) {
    EXPECT_TRUE(work.stopped());
    EXPECT_GE(work.counted(), 2 * PixelWork::slice);
    EXPECT_LT(work.counted(), 2 * PixelWork::slice + 1000);
  };
  asks = 0;
  PixelWork fitting = askingUntil(2);
  EXPECT_EQ(large.fitting(96, fitting), std::nullopt);
  stopsInTime(fitting);
  asks = 0;
  PixelWork tabling = askingUntil(2);
  EXPECT_FALSE(table.assign(large, tabling));
  stopsInTime(tabling);
  // The unfinished table is dropped: it is that of an empty picture.
  EXPECT_EQ(table.resized(2, 3), GrayImage(2, 3, Bytes(6, 0)));
  const std::size_t before = tabling.counted();
  EXPECT_FALSE(table.assign(large, tabling));
  EXPECT_EQ(tabling.counted(), before + 1000);
  EXPECT_EQ(asks, 2);
}

TEST(GrayImage, FittingShrinksTheLongerSideAndNeverEnlarges) {
  const GrayImage wide = noise(1000, 10, 3);
  EXPECT_EQ(wide.fitting(0), wide);
  EXPECT_EQ(wide.fitting(-5), wide);
  EXPECT_EQ(wide.fitting(1000), wide);
  EXPECT_EQ(wide.fitting(4000), wide);
  const GrayImage fitted = wide.fitting(96);
  EXPECT_EQ(fitted, wide.resized(96, 1));
  const std::vector<std::tuple<int, int, int, int, int>> cases = {
      // width, height, long side → width, height (rounded half away from zero)
      {300, 200, 150, 150, 100},
      {4, 3, 2, 2, 2},
      {200, 300, 100, 67, 100},
      {3, 1000, 10, 1, 10},
  };
  for (const auto& [width, height, longSide, fittedWidth, fittedHeight] : cases) {
    const GrayImage result = noise(width, height, 5).fitting(longSide);
    EXPECT_EQ(result.width(), fittedWidth) << width << "x" << height;
    EXPECT_EQ(result.height(), fittedHeight) << width << "x" << height;
  }
}

RasterImage grayRaster(int width, int height, int bytesPerRow) {
  RasterImage raster{width, height, bytesPerRow, RasterImage::Format::gray8, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < bytesPerRow; ++x) raster.bytes.push_back(x < width ? static_cast<std::uint8_t>(10 * y + x) : 255);
  }
  return raster;
}

TEST(GrayImage, MadeFromARasterWithAnOptionalCrop) {
  const RasterImage raster = grayRaster(4, 3, 6);  // two bytes of padding per row
  EXPECT_EQ(GrayImage::fromRaster(raster, std::nullopt, 100),
            GrayImage(4, 3, Bytes{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}));
  struct Case {
    PixelRect crop;
    std::optional<Bytes> pixels;  // of the 2 × 2 part, or none
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {{0.5, 0.5, 1, 1}, Bytes{0, 1, 10, 11}},        // grown to whole pixels
      {{-3, -3, 5, 5}, Bytes{0, 1, 10, 11}},          // cut to the picture
      {{2, 2, -2, -2}, Bytes{0, 1, 10, 11}},          // a negative size counts from the far corner
      {{2, 1, 2, 9}, Bytes{12, 13, 22, 23}},
      {{10, 10, 2, 2}, std::nullopt},                 // wholly outside
      {{4, 0, 1, 3}, std::nullopt},                   // only touches the right edge
      {{-1, -1, 1, 9}, std::nullopt},
      {{1, 1, 0, 0}, std::nullopt},                   // no area on whole pixels
      {{nan, 0, 2, 2}, std::nullopt},
      {{0, 0, std::numeric_limits<double>::infinity(), 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto image = GrayImage::fromRaster(raster, c.crop, 100);
    if (!c.pixels) {
      EXPECT_FALSE(image) << c.crop.x << "," << c.crop.y;
      continue;
    }
    ASSERT_TRUE(image) << c.crop.x << "," << c.crop.y;
    EXPECT_EQ(*image, GrayImage(2, 2, *c.pixels)) << c.crop.x << "," << c.crop.y;
  }
}

TEST(GrayImage, ARasterIsScaledDownToTheLongSide) {
  const RasterImage raster = grayRaster(4, 3, 4);
  const GrayImage whole = GrayImage::fromRaster(raster, std::nullopt, 4).value();
  EXPECT_EQ(GrayImage::fromRaster(raster, std::nullopt, 40), whole);
  EXPECT_EQ(GrayImage::fromRaster(raster, std::nullopt, 2), whole.resized(2, 2));
  EXPECT_EQ(GrayImage::fromRaster(raster, std::nullopt, 0), whole.resized(1, 1));
  EXPECT_EQ(GrayImage::fromRaster(raster, PixelRect{0, 0, 4, 1}, 2), GrayImage(2, 1, Bytes{0, 2}));
}

TEST(GrayImage, ColourBecomesGrayByFixedLumaWeights) {
  // Red, green, blue and white, then black with a transparent alpha.
  const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0};
  Bytes bgra = rgba;
  for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
  const Bytes expected = {77, 149, 29, 255, 0};
  EXPECT_EQ(GrayImage::fromRaster({5, 1, 20, RasterImage::Format::rgba8, rgba}, std::nullopt, 10),
            GrayImage(5, 1, expected));
  EXPECT_EQ(GrayImage::fromRaster({5, 1, 20, RasterImage::Format::bgra8, bgra}, std::nullopt, 10),
            GrayImage(5, 1, expected));
}

TEST(GrayImage, ARasterWhoseBytesDoNotHoldItsRowsGivesNoImage) {
  const std::vector<RasterImage> refused = {
      {4, 3, 4, RasterImage::Format::gray8, Bytes(11, 0)},
      {4, 3, 3, RasterImage::Format::gray8, Bytes(12, 0)},
      {4, 1, 12, RasterImage::Format::rgba8, Bytes(16, 0)},
      {-4, 3, 4, RasterImage::Format::gray8, Bytes(12, 0)},
      {0, 0, 0, RasterImage::Format::gray8, Bytes{}},
      {std::numeric_limits<int>::max(), 2, std::numeric_limits<int>::max(), RasterImage::Format::bgra8, Bytes(8, 0)},
      {1, std::numeric_limits<int>::max(), 1, RasterImage::Format::gray8, Bytes(8, 0)},
  };
  for (const RasterImage& raster : refused) EXPECT_FALSE(GrayImage::fromRaster(raster, std::nullopt, 10));
  // The last row needs no padding after its pixels.
  EXPECT_TRUE(GrayImage::fromRaster({4, 3, 6, RasterImage::Format::gray8, Bytes(16, 0)}, std::nullopt, 10));
}

}  // namespace
}  // namespace Kestrel::GrayImageTests
