/*
 * Registers every OnboardingState field under its own name as a JSON key, which drives both
 * encoding and decoding.
 */
#include "KestrelCore/Onboarding/OnboardingState.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(OnboardingState, KESTREL_FIELD(step), KESTREL_FIELD(completed), KESTREL_FIELD(projectRoot),
                      KESTREL_FIELD(connectedAgents), KESTREL_FIELD(pendingApprovalDevice),
                      KESTREL_FIELD(awaitingRelaunch), KESTREL_FIELD(relaunches), KESTREL_FIELD(savedAt))

}  // namespace Kestrel
