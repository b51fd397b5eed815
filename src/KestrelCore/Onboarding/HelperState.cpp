/*
 * Maps the install check of the chosen project to the helper state that the onboarding screens
 * show.
 */
#include "KestrelCore/Onboarding/HelperState.hpp"

namespace Kestrel::HelperStates {

HelperState from(const std::optional<InstallStatus>& status, const std::optional<DetectedProject>& project) {
  if (!project || !status) return HelperState::unknown;
  switch (status->state) {
    case InstallStatus::State::installed: return HelperState::installed;
    case InstallStatus::State::partial: return HelperState::partial;
    case InstallStatus::State::notInstalled:
    case InstallStatus::State::blocked: return HelperState::notInstalled;
  }
  // Reached only when the state holds a value outside the cases listed above.
  return HelperState::unknown;
}

}  // namespace Kestrel::HelperStates
