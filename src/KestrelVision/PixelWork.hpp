#pragma once
// A meter of the long passes over pictures (resampling, judging a frame,
// building summed-area tables): each pass reports its rows as it does them,
// and after every 2^20 pixels, about a millisecond of work, the meter asks
// whether to go on. A time budget is thus read inside the preparation of a
// large picture, not only once the picture is done. Once told to stop, the
// meter stays stopped; the pass then gives up at its next row and its caller
// drops the unfinished result.

#include <cstddef>
#include <functional>
#include <utility>

namespace Kestrel {

class PixelWork {
 public:
  // Rows are never cut, so where a row is longer than this the meter asks
  // once a row.
  static constexpr std::size_t slice = std::size_t{1} << 20;

  // Work that is never stopped.
  PixelWork() = default;
  // `stop` is asked after each slice; true stops the work.
  explicit PixelWork(std::function<bool()> stop) : stop_(std::move(stop)) {}

  // Counts `pixels` more; false once the work is to stop.
  bool done(std::size_t pixels) {
    counted_ += pixels;
    sinceAsked_ += pixels;
    if (sinceAsked_ >= slice) [[unlikely]] {
      sinceAsked_ %= slice;
      if (!stopped_ && stop_) stopped_ = stop_();
    }
    return !stopped_;
  }

  bool stopped() const { return stopped_; }
  // Every pixel reported so far.
  std::size_t counted() const { return counted_; }

 private:
  std::function<bool()> stop_;
  std::size_t counted_ = 0;
  std::size_t sinceAsked_ = 0;
  bool stopped_ = false;
};

}  // namespace Kestrel
