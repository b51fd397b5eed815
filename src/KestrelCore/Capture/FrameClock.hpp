#pragma once
// Frames and times of one clip, in the units of its video track: a timescale
// (units per second), the length of one frame and the clip's length in those
// units. Clock values come from recorded video, a phone's among them, so a
// clock is only made through factories that refuse what would divide by zero
// or overflow; every clock that exists keeps its arithmetic in range.

#include <cstdint>
#include <optional>
#include <string>

namespace Kestrel {

class FrameClock {
 public:
  // None for a timescale or frame duration below 1, or a duration whose frame
  // count overflows; a negative duration is taken as 0.
  static std::optional<FrameClock> make(std::int32_t timescale, std::int64_t frameDuration, std::int64_t duration);
  // The frame duration is timescale / max(1, fps) and the duration
  // durationSeconds × timescale, both rounded half away from zero (at least 1
  // and 0). None for a timescale below 1, a non-finite fps or duration, or a
  // duration beyond what the units can count.
  static std::optional<FrameClock> fromFPS(double fps, double durationSeconds, std::int32_t timescale);

  std::int32_t timescale() const { return timescale_; }
  std::int64_t frameDuration() const { return frameDuration_; }
  std::int64_t duration() const { return duration_; }

  // ⌈duration / frameDuration⌉: 0 for an empty clip.
  std::int64_t rawCount() const { return (duration_ + (frameDuration_ - 1)) / frameDuration_; }
  // An empty clip still shows one frame.
  std::int64_t frameCount() const { return rawCount() < 1 ? 1 : rawCount(); }
  std::int64_t lastFrame() const { return frameCount() - 1; }
  double durationSeconds() const { return static_cast<double>(duration_) / timescale_; }
  double fps() const { return static_cast<double>(timescale_) / static_cast<double>(frameDuration_); }

  // The index limited to 0 … lastFrame.
  std::int64_t clamp(std::int64_t index) const;
  std::int64_t valueForFrame(std::int64_t index) const { return clamp(index) * frameDuration_; }
  double secondsForFrame(std::int64_t index) const;
  std::int64_t frameAtValue(std::int64_t value) const;
  // A time a hair below a frame's start (from a round trip through seconds)
  // still lands on that frame.
  std::int64_t frameAtSeconds(double seconds) const;
  // Half a frame rounds up to the next one.
  std::int64_t nearestFrame(double seconds) const;

  // "m:ss.t" with tenths cut, not rounded; negative times read 0:00.0 and
  // minutes are not wrapped into hours.
  static std::string label(double seconds);
  std::string labelForFrame(std::int64_t index) const { return label(secondsForFrame(index)); }
  // The label, then " · frame n of N", frames numbered from 1.
  std::string tooltipForFrame(std::int64_t index) const;

  bool operator==(const FrameClock&) const = default;

 private:
  FrameClock(std::int32_t timescale, std::int64_t frameDuration, std::int64_t duration)
      : timescale_(timescale), frameDuration_(frameDuration), duration_(duration) {}

  std::int32_t timescale_;
  std::int64_t frameDuration_;
  std::int64_t duration_;
};

}  // namespace Kestrel
