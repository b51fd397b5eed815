/*
 * Builds a clock only through checked factories and then converts between frame indexes, track
 * units, seconds and text labels. Every lookup by frame or time ends in `clamp`, so an index never
 * leaves 0 … lastFrame. `fromFPS` derives units from seconds and hands them to `make`, which
 * performs the final overflow check.
 */
#include "KestrelCore/Capture/FrameClock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "KestrelProtocol/Support/SaturatingInteger.hpp"

namespace Kestrel {

std::optional<FrameClock> FrameClock::make(std::int32_t timescale, std::int64_t frameDuration, std::int64_t duration) {
  // Both values are divisors in `rawCount`, `durationSeconds`, `fps` and `frameAtValue`.
  if (timescale < 1 || frameDuration < 1) return std::nullopt;
  duration = std::max<std::int64_t>(duration, 0);
  // rawCount adds frameDuration - 1 to the duration.
  if (duration > INT64_MAX - (frameDuration - 1)) return std::nullopt;
  return FrameClock(timescale, frameDuration, duration);
}

std::optional<FrameClock> FrameClock::fromFPS(double fps, double durationSeconds, std::int32_t timescale) {
  if (timescale < 1 || !std::isfinite(fps) || !std::isfinite(durationSeconds)) return std::nullopt;
  // At most the timescale, so always in range.
  const auto frameDuration =
      std::max<std::int64_t>(1, std::llround(static_cast<double>(timescale) / std::max(1.0, fps)));
  const double units = std::round(durationSeconds * static_cast<double>(timescale));
  // This constant is 2^63; a double at or above it cannot fit in an int64, and the `max` in the
  // next line keeps a negative result at 0.
  if (units >= 9223372036854775808.0) return std::nullopt;
  return make(timescale, frameDuration, std::max<std::int64_t>(0, SaturatingInteger::fromWhole(units)));
}

std::int64_t FrameClock::clamp(std::int64_t index) const { return std::clamp<std::int64_t>(index, 0, lastFrame()); }

double FrameClock::secondsForFrame(std::int64_t index) const {
  return static_cast<double>(valueForFrame(index)) / timescale_;
}

std::int64_t FrameClock::frameAtValue(std::int64_t value) const {
  // Negative values read as frame 0, and integer division picks the frame that contains the value:
  // with a frameDuration of 20, value 39 gives frame 1.
  return clamp(std::max<std::int64_t>(value, 0) / frameDuration_);
}

std::int64_t FrameClock::frameAtSeconds(double seconds) const {
  // The 0.000001-unit nudge handles round trips. At timescale 600, frame 1 is 20/600 s, and
  // multiplying back may give 19.999…, which would floor to frame 0 without the nudge.
  return frameAtValue(SaturatingInteger::floored(timescale_ * seconds + 0.000001));
}

std::int64_t FrameClock::nearestFrame(double seconds) const {
  // Position is measured in frames: at 600 units per second and 20 units per frame, 0.05 s is 1.5
  // frames, which lands on frame 2.
  return clamp(SaturatingInteger::rounded(timescale_ * seconds / static_cast<double>(frameDuration_)));
}

std::string FrameClock::label(double seconds) {
  // Tenths are floored after a 0.0001 nudge against float error: 61.25 s gives 612 tenths, which
  // is 1 minute, 1 second and 2 tenths, read as "1:01.2".
  const std::int64_t tenths = SaturatingInteger::floored(std::max(seconds, 0.0) * 10 + 0.0001);
  const std::int64_t minutes = tenths / 600;
  const std::int64_t wholeSeconds = tenths / 10 - minutes * 60;
  char text[64];
  std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(minutes),
                static_cast<long long>(wholeSeconds), static_cast<long long>(tenths % 10));
  return text;
}

std::string FrameClock::tooltipForFrame(std::int64_t index) const {
  // Out-of-range indexes are clamped just as `labelForFrame` clamps them: with 90 frames, index
  // 200 reads "frame 90 of 90".
  const std::int64_t shown = std::clamp<std::int64_t>(index, 0, frameCount() - 1) + 1;
  return labelForFrame(index) + " \u00B7 frame " + std::to_string(shown) + " of " + std::to_string(frameCount());
}

}  // namespace Kestrel
