#include "KestrelCore/Capture/StrokeSampler.hpp"

#include <cmath>

namespace Kestrel {

void StrokeSampler::begin(double x, double y) {
  samples_.assign(1, Sample{x, y, 0});
  length_ = 0;
}

bool StrokeSampler::add(double x, double y, double t) {
  if (samples_.empty()) return false;
  const Sample& last = samples_.back();
  const double distance = std::hypot(x - last.x, y - last.y);
  // Written so that a distance that is not a number fails the test too.
  if (!(distance >= minSpacing_)) return false;
  length_ += distance;
  samples_.push_back(Sample{x, y, t >= last.t ? t : last.t});
  return true;
}

void StrokeSampler::reset() {
  samples_.clear();
  length_ = 0;
}

}  // namespace Kestrel
