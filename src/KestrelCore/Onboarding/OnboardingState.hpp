#pragma once
// Onboarding's saved progress, kept across a relaunch that some macOS
// permissions need. Stored by the host as "onboarding.json"
// (OnboardingResume::encode and decode).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Names of agents, phones and permissions are the host's own.
struct OnboardingState {
  std::int64_t step = 0;  // the step the person was on
  std::vector<std::int64_t> completed;
  std::optional<std::string> projectRoot;
  std::vector<std::string> connectedAgents;
  std::optional<std::string> pendingApprovalDevice;  // the phone waiting for the person's approval
  std::vector<std::string> awaitingRelaunch;         // permissions whose grant is awaited after the relaunch
  std::int64_t relaunches = 0;                       // relaunches made for permissions so far
  Date savedAt;

  // Every key is required but "projectRoot" and "pendingApprovalDevice";
  // other keys are ignored.
  KESTREL_RECORD(OnboardingState)
};

}  // namespace Kestrel
