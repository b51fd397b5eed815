#include "KestrelVision/AreaResampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kestrel {
namespace {

// Every entry of the table of a picture of at most this many pixels fits in
// 32 bits.
constexpr std::uint64_t narrowPixels = UINT32_MAX / 255;

// sum / count cut toward zero, from an estimate within one of it: a
// division per pixel would cost more than the rest of the resize.
std::uint64_t exactQuotient(std::uint64_t sum, std::uint64_t count, double estimate) {
  auto q = static_cast<std::uint64_t>(static_cast<std::int64_t>(estimate));
  if (q * count > sum) {
    --q;
  } else if ((q + 1) * count <= sum) {
    ++q;
  }
  return q;
}

}  // namespace

std::vector<AreaResampler::Span> AreaResampler::spans(int source, int length) {
  const double ratio = static_cast<double>(source) / static_cast<double>(length);
  std::vector<Span> boxes(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    // Both products lie within 0 … source, so the conversions are exact.
    const int first = std::min(source - 1, static_cast<int>(std::floor(ratio * i)));
    const int end = std::min(source, std::max(first + 1, static_cast<int>(std::ceil(ratio * (i + 1)))));
    boxes[static_cast<std::size_t>(i)] = {first, end};
  }
  return boxes;
}

void AreaResampler::assign(const GrayImage& image) {
  PixelWork unmetered;
  assign(image, unmetered);
}

bool AreaResampler::assign(const GrayImage& image, PixelWork& work) {
  width_ = image.width();
  height_ = image.height();
  bool whole;
  if (static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_) <= narrowPixels) {
    wide_.release();
    whole = build(image, narrow_, work);
  } else {
    narrow_.release();
    whole = build(image, wide_, work);
  }
  if (!whole) {
    width_ = 0;
    height_ = 0;
  }
  return whole;
}

template <class Sum>
bool AreaResampler::build(const GrayImage& image, Entries<Sum>& sums, PixelWork& work) {
  const std::size_t stride = static_cast<std::size_t>(width_) + 1;
  const std::size_t entries = stride * (static_cast<std::size_t>(height_) + 1);
  // A larger table is made anew rather than grown, which would copy the old
  // entries; a smaller one reuses the storage. Every entry is written below.
  if (entries > sums.capacity) {
    sums.release();
    sums.data = std::make_unique_for_overwrite<Sum[]>(entries);
    sums.capacity = entries;
  }
  std::fill_n(sums.data.get(), stride, Sum{0});
  const auto pixels = image.pixels();
  for (std::size_t y = 0; y < static_cast<std::size_t>(height_); ++y) {
    const std::uint8_t* source = pixels.data() + y * static_cast<std::size_t>(width_);
    const Sum* above = sums.data.get() + y * stride;
    Sum* row = sums.data.get() + (y + 1) * stride;
    row[0] = 0;
    Sum rowSum = 0;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
      rowSum += source[x];
      row[x + 1] = above[x + 1] + rowSum;
    }
    if (!work.done(static_cast<std::size_t>(width_))) return false;
  }
  return true;
}

GrayImage AreaResampler::resized(int width, int height) const {
  if (width < 1 || height < 1 || width_ < 1 || height_ < 1) {
    return GrayImage(std::max(0, width), std::max(0, height), [](int, int) { return 0; });
  }
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (wide_.data) {
    average(wide_.data.get(), width, height, pixels.data());
  } else {
    average(narrow_.data.get(), width, height, pixels.data());
  }
  return GrayImage(width, height, std::move(pixels));
}

template <class Sum>
void AreaResampler::average(const Sum* sums, int width, int height, std::uint8_t* out) const {
  const auto columns = spans(width_, width);
  const auto rows = spans(height_, height);
  const std::size_t stride = static_cast<std::size_t>(width_) + 1;
  // Sums stay below 2^53, so sum × (1 / width) × (1 / height) is within a
  // few units in the last place of the quotient: well within one.
  std::vector<double> columnShares;
  columnShares.reserve(columns.size());
  for (const Span& column : columns) columnShares.push_back(1.0 / (column.end - column.first));
  for (const Span& row : rows) {
    const Sum* top = sums + static_cast<std::size_t>(row.first) * stride;
    const Sum* bottom = sums + static_cast<std::size_t>(row.end) * stride;
    const auto boxHeight = static_cast<std::uint64_t>(row.end - row.first);
    const double rowShare = 1.0 / static_cast<double>(boxHeight);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Span& column = columns[i];
      // Unsigned, in the table's own width: the differences may wrap on the
      // way, but the box's sum, no larger than an entry, comes out exact.
      const Sum box = bottom[column.end] - bottom[column.first] - top[column.end] + top[column.first];
      const auto sum = static_cast<std::uint64_t>(box);
      const std::uint64_t count = boxHeight * static_cast<std::uint64_t>(column.end - column.first);
      // Converted through the signed type, which the processor converts in
      // one instruction.
      const double estimate = static_cast<double>(static_cast<std::int64_t>(sum)) * columnShares[i] * rowShare;
      *out++ = static_cast<std::uint8_t>(exactQuotient(sum, count, estimate));
    }
  }
}

}  // namespace Kestrel
