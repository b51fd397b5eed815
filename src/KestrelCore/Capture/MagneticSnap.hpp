#pragma once
// Snapping the playhead to event markers while the user drags slowly; a fast
// drag passes over them.

#include <cstddef>
#include <optional>
#include <span>

namespace Kestrel {

struct MagneticSnap {
  struct Result {
    double x = 0;
    std::optional<std::size_t> snappedTo;  // index into the markers

    bool operator==(const Result&) const = default;
  };

  double radius = 6;
  double releaseVelocity = 900;  // in the host's unit of drag speed

  // The nearest marker within the radius (the earlier one on a tie), unless
  // snapping is disabled or |velocity| reaches the release velocity.
  Result apply(double x, std::span<const double> markers, double velocity, bool disabled) const;

  bool operator==(const MagneticSnap&) const = default;
};

}  // namespace Kestrel
