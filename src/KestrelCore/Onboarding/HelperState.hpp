#pragma once
// Where the overlay helper stands in the chosen project.

#include <optional>

#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

namespace Kestrel {

enum class HelperState { installed, notInstalled, partial, notNeeded, unknown };

namespace HelperStates {

// Unknown without a project or a status; a blocked install counts as not
// installed, since the person still has the helper to add. `notNeeded`
// never comes from here: the host sets it.
HelperState from(const std::optional<InstallStatus>& status, const std::optional<DetectedProject>& project);

}  // namespace HelperStates
}  // namespace Kestrel
