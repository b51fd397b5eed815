// "onboarding.json" as read back at the next launch: whatever the file holds,
// reading it gives a state or none and never throws.

#include "FuzzTarget.hpp"
#include "KestrelCore/Onboarding/OnboardingResume.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(OnboardingState) {
  using namespace Kestrel;
  const std::optional<OnboardingState> state = OnboardingResume::decode(data);
  Fuzz::roundTrip<OnboardingState>(data);
  if (!state) return;
  std::string written;
  try {
    written = OnboardingResume::encode(*state);
  } catch (const EncodingError&) {
    Fuzz::fail("a state read from a file cannot be written");
  }
  if (OnboardingResume::decode(written) != state) Fuzz::fail("a written state does not read back");
}
