#pragma once
// Keeps at most one seek of the video player in flight while the user drags
// the playhead, with at most one waiting behind it: the player never falls
// behind a stream of seeks, and the newest target always wins. Fast drags seek
// to the nearest key frame, slow and final positions exactly.

#include <cstdint>
#include <optional>

namespace Kestrel {

struct ChaseSeeker {
  enum class Precision { fast, exact };

  struct Seek {
    std::int64_t value = 0;  // in the clip's time units
    Precision precision = Precision::exact;

    bool operator==(const Seek&) const = default;
  };

  double fastVelocity = 400;  // in the host's unit of drag speed
  std::optional<Seek> inFlight;
  std::optional<Seek> pending;
  // The value of the last exact seek that completed: the frame on screen.
  std::optional<std::int64_t> settled;

  explicit ChaseSeeker(double fastVelocity = 400) : fastVelocity(fastVelocity) {}

  // The seek to start now, or none when it waits or is already on screen.
  std::optional<Seek> request(std::int64_t value, double velocity, bool isFinal);
  // The in-flight seek finished; the next seek to start, if any.
  std::optional<Seek> completed();
  // An exact seek to the value, unless it is already on screen.
  std::optional<Seek> settle(std::int64_t value);
  bool isIdle() const { return !inFlight && !pending; }

  bool operator==(const ChaseSeeker&) const = default;

 private:
  std::optional<Seek> start(Seek seek);
};

}  // namespace Kestrel
