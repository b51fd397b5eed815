#pragma once
// One hand-drawn stroke as its points arrive: thinned so that consecutive
// samples lie at least `minSpacing` apart, with its drawn length, times that
// never run backwards, and whether it is long enough to be a stroke rather
// than a click or a jitter. Units are the host's (points and seconds).

#include <vector>

namespace Kestrel {

class StrokeSampler {
 public:
  struct Sample {
    double x = 0;
    double y = 0;
    double t = 0;

    bool operator==(const Sample&) const = default;
  };

  StrokeSampler(double minSpacing, double minLength) : minSpacing_(minSpacing), minLength_(minLength) {}

  // Starts over with the one sample (x, y) at time 0.
  void begin(double x, double y);
  // Whether the point was kept: never before `begin`, nor nearer to the last
  // sample than `minSpacing` (exactly that far is kept), nor at a distance
  // that is not a number. A time earlier than the last sample's, or not a
  // number, takes the last sample's.
  bool add(double x, double y, double t);
  // At least `minLength` drawn over three samples or more.
  bool isStroke() const { return length_ >= minLength_ && samples_.size() > 2; }
  bool isEmpty() const { return samples_.empty(); }
  void reset();

  const std::vector<Sample>& samples() const { return samples_; }
  // The summed straight-line distance between consecutive samples.
  double length() const { return length_; }
  double minSpacing() const { return minSpacing_; }
  double minLength() const { return minLength_; }

  bool operator==(const StrokeSampler&) const = default;

 private:
  std::vector<Sample> samples_;
  double length_ = 0;
  double minSpacing_;
  double minLength_;
};

}  // namespace Kestrel
