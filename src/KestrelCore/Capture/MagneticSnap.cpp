/*
 * Moves the playhead onto the nearest marker within the radius during a slow drag; otherwise the
 * position passes through unchanged, with no marker index.
 */
#include "KestrelCore/Capture/MagneticSnap.hpp"

#include <cmath>

namespace Kestrel {

MagneticSnap::Result MagneticSnap::apply(double x, std::span<const double> markers, double velocity,
                                         bool disabled) const {
  // The release test uses the absolute velocity, so a fast drag in either direction never snaps.
  if (disabled || std::abs(velocity) >= releaseVelocity) return {x, std::nullopt};
  std::optional<std::size_t> nearest;
  double nearestDistance = 0;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const double distance = std::abs(markers[i] - x);
    // An infinite radius must not catch a marker at an infinite distance.
    if (!std::isfinite(distance) || !(distance <= radius)) continue;
    // The strict `<` keeps the earlier marker when two are equally near.
    if (!nearest || distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  if (!nearest) return {x, std::nullopt};
  return {markers[*nearest], nearest};
}

}  // namespace Kestrel
