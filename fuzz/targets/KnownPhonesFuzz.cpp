// The stored list of known phones, a settings file any program of the user
// can write: any bytes give a list (never an error), the list writes out and
// reads back as the same phones, and the next phone remembered brings it
// within its limit.

#include <cmath>

#include "FuzzTarget.hpp"
#include "KestrelCore/Phones/KnownPhones.hpp"

KESTREL_FUZZ_TARGET(KnownPhones) {
  using namespace Kestrel;
  KnownPhones phones = KnownPhones::decode(data);
  const auto written = phones.encoded();
  if (!written) Fuzz::fail("a decoded list cannot be written");
  const KnownPhones back = KnownPhones::decode(*written);
  if (back.phones().size() != phones.phones().size()) Fuzz::fail("phones lost on their way back");
  for (std::size_t i = 0; i < back.phones().size(); ++i) {
    const KnownPhones::Phone& was = phones.phones()[i];
    const KnownPhones::Phone& is = back.phones()[i];
    if (is.key != was.key || is.name != was.name || is.micOnCircle != was.micOnCircle || is.android != was.android) {
      Fuzz::fail("a phone changed on its way back");
    }
    // Beyond a few centuries a double no longer holds every microsecond.
    if (std::fabs(was.lastSeen.secondsSince2001()) < 4e9 && is.lastSeen != was.lastSeen) {
      Fuzz::fail("a phone's last connection moved on its way back");
    }
  }
  (void)phones.listing();
  phones.remember("id:fuzz", "", true, Date::fromSecondsSince2001(0));
  if (phones.phones().size() > KnownPhones::limit) Fuzz::fail("more phones kept than the limit");
  if (!phones.isOn("id:fuzz") && phones.setMic(true, "id:fuzz") && !phones.isOn("id:fuzz")) {
    Fuzz::fail("a switch turned on reads off");
  }
}
