/*
 * Decides which playhead seek to hand the player: start either begins a seek or parks it as the
 * single pending one, and completed records an exact arrival in settled and then starts whatever
 * was parked.
 */
#include "KestrelCore/Capture/ChaseSeeker.hpp"

#include <cmath>

namespace Kestrel {

std::optional<ChaseSeeker::Seek> ChaseSeeker::start(Seek seek) {
  // A newer target replaces any parked one, so only the latest target waits.
  if (inFlight) {
    pending = seek;
    return std::nullopt;
  }
  if (seek.precision == Precision::exact && settled == seek.value) return std::nullopt;
  inFlight = seek;
  return seek;
}

std::optional<ChaseSeeker::Seek> ChaseSeeker::request(std::int64_t value, double velocity, bool isFinal) {
  const bool exact = isFinal || std::abs(velocity) < fastVelocity;
  return start({value, exact ? Precision::exact : Precision::fast});
}

std::optional<ChaseSeeker::Seek> ChaseSeeker::completed() {
  if (!inFlight) return std::nullopt;
  if (inFlight->precision == Precision::exact) settled = inFlight->value;
  inFlight.reset();
  if (!pending) return std::nullopt;
  const Seek next = *pending;
  pending.reset();
  return start(next);
}

std::optional<ChaseSeeker::Seek> ChaseSeeker::settle(std::int64_t value) {
  return start({value, Precision::exact});
}

}  // namespace Kestrel
