/*
 * Maps between frames, seconds and x positions on the track with one linear scale, from frame 0 at
 * x = 0 to the clock's last frame at the full width. A clip with fewer than two frames has no
 * scale: every position maps to 0.
 */
#include "KestrelCore/Capture/TrackGeometry.hpp"

#include <algorithm>

#include "KestrelProtocol/Support/SaturatingInteger.hpp"

namespace Kestrel {

TrackGeometry::TrackGeometry(double width, FrameClock clock) : width_(std::max(1.0, width)), clock_(clock) {}

double TrackGeometry::pointsPerFrame() const {
  // For a one-frame clip the whole width is returned, which also avoids dividing by a last frame
  // of 0.
  return hasTrack() ? width_ / static_cast<double>(clock_.lastFrame()) : width_;
}

double TrackGeometry::exactFrameAtX(double x) const {
  if (!hasTrack()) return 0;
  // x is clamped to the track before scaling. For example, width 200, last frame 50 and x = 80
  // give 80 / 200 × 50 = 20.0; x = 300 gives 50.
  return std::min(std::max(x, 0.0), width_) / width_ * static_cast<double>(clock_.lastFrame());
}

std::int64_t TrackGeometry::frameAtX(double x) const {
  // The fractional frame is rounded, then passed through the clock's clamp before it is returned
  // as an index.
  return clock_.clamp(SaturatingInteger::rounded(exactFrameAtX(x)));
}

double TrackGeometry::xForFrame(std::int64_t index) const {
  if (!hasTrack()) return 0;
  return width_ * static_cast<double>(clock_.clamp(index)) / static_cast<double>(clock_.lastFrame());
}

double TrackGeometry::xForSeconds(double seconds) const {
  if (!hasTrack()) return 0;
  // Seconds are converted to frames through timescale over frame duration, then divided by the
  // last frame. The resulting fraction is clamped to 0…1, so x never leaves the track.
  const double fraction = seconds * clock_.timescale() / static_cast<double>(clock_.frameDuration()) /
                          static_cast<double>(clock_.lastFrame());
  return width_ * std::clamp(fraction, 0.0, 1.0);
}

}  // namespace Kestrel
