#pragma once
// The boxes of area averaging, and one picture resized many times: the
// matcher resizes each candidate frame to dozens of template sizes, and a
// summed-area table of the frame makes each resize cost its output pixels
// instead of the frame's. Results equal GrayImage::resized to the byte.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "KestrelVision/GrayImage.hpp"
#include "KestrelVision/PixelWork.hpp"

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

  // The table of an empty picture.
  AreaResampler() = default;
  explicit AreaResampler(const GrayImage& image) { assign(image); }

  // Makes the table of another picture in the storage of the last one,
  // which grows only when the new picture needs more: the matcher searches
  // one candidate frame after another with a single table.
  void assign(const GrayImage& image);
  // The same, each row reported to `work`. False when the work was stopped
  // part way; the table is then that of an empty picture.
  bool assign(const GrayImage& image, PixelWork& work);

  GrayImage resized(int width, int height) const;

 private:
  // Table entries, left unwritten when made: new storage is touched row by
  // row as the table is built, so that the first pass over a large frame
  // is metered with the rest rather than spent clearing pages beforehand.
  template <class Sum>
  struct Entries {
    std::unique_ptr<Sum[]> data;
    std::size_t capacity = 0;

    void release() {
      data.reset();
      capacity = 0;
    }
  };

  template <class Sum>
  bool build(const GrayImage& image, Entries<Sum>& sums, PixelWork& work);
  template <class Sum>
  void average(const Sum* sums, int width, int height, std::uint8_t* out) const;

  int width_ = 0;
  int height_ = 0;
  // (width + 1) × (height + 1) entries, zero first row and column, in one of
  // the two (the other is empty). An entry sums at most width × height
  // pixels of at most 255, so 32 bits hold every entry of a picture of up to
  // 2^32 - 1 / 255 = 16,843,009 pixels (4096 × 4096 and any phone or tablet
  // screen) at half the memory; larger pictures take 64 bits.
  Entries<std::uint32_t> narrow_;
  Entries<std::uint64_t> wide_;
};

}  // namespace Kestrel
