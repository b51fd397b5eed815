#pragma once

namespace Kestrel {

// One time-sync exchange: three clock readings in milliseconds. Only readings
// of one sample need share a kind of clock.
struct ClockSample {
  double macSent = 0;      // the Mac's clock when the probe left
  double device = 0;       // the phone's clock when it answered
  double macReceived = 0;  // the Mac's clock when the answer came back

  double roundTrip() const { return macReceived - macSent; }
  // How far the phone's clock is ahead of the Mac's, taking the answer to
  // have been made halfway through the round trip.
  double offset() const { return device - (macSent + macReceived) / 2; }

  bool operator==(const ClockSample&) const = default;
};

}  // namespace Kestrel
