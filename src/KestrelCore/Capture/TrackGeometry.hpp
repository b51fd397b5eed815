#pragma once
// Frames and horizontal positions on the review track: frame 0 sits at x = 0
// and the last frame at x = width; a clip of one frame sits at x = 0.

#include <cstdint>

#include "KestrelCore/Capture/FrameClock.hpp"

namespace Kestrel {

class TrackGeometry {
 public:
  // The width is raised to at least 1 point.
  TrackGeometry(double width, FrameClock clock);

  double width() const { return width_; }
  const FrameClock& clock() const { return clock_; }

  // The whole width when the clip has fewer than two frames.
  double pointsPerFrame() const;
  // The fractional frame under x (x limited to the track).
  double exactFrameAtX(double x) const;
  std::int64_t frameAtX(double x) const;
  double xForFrame(std::int64_t index) const;
  double xForSeconds(double seconds) const;

  bool operator==(const TrackGeometry&) const = default;

 private:
  bool hasTrack() const { return clock_.rawCount() >= 2; }

  double width_;
  FrameClock clock_;
};

}  // namespace Kestrel
