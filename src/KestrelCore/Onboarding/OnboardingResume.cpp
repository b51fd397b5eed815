/*
 * Applies the onboarding relaunch rules as pure functions over facts and saved state, while the
 * host supplies the clock, the permission checks and file access. beforeRestart is the only step
 * that changes state, and it returns a new copy.
 */
#include "KestrelCore/Onboarding/OnboardingResume.hpp"

#include <limits>

#include "KestrelCore/Doctor/Elapsed.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::OnboardingResume {

Progress progress(const PermissionFacts& facts) {
  if (facts.granted) return Progress::granted;
  if (facts.skipped) return Progress::skipped;
  // A refusal at the prompt followed by a return from Settings is treated like a pending restart,
  // ahead of plain denial.
  if (facts.appliesOnRelaunch || facts.deniedInPlace) {
    if (facts.openedSettings && facts.returnedFromSettings) return Progress::needsRelaunch;
    if (facts.deniedInPlace) return Progress::denied;
  }
  // Also reached by a relaunch-only permission that is not yet back from Settings, which keeps
  // waiting.
  if (facts.asked || facts.openedSettings) return Progress::waiting;
  return Progress::notAsked;
}

std::optional<RestartPlan> restartPlan(const std::vector<PermissionProgress>& permissions) {
  RestartPlan plan;
  for (const PermissionProgress& permission : permissions) {
    if (permission.progress == Progress::needsRelaunch) plan.permissions.push_back(permission.id);
  }
  if (plan.permissions.empty()) return std::nullopt;
  // Example: two permissions needing the restart give "Restart once to finish 2 permissions".
  plan.title = plan.permissions.size() == 1
                   ? "One quick restart"
                   : "Restart once to finish " + std::to_string(plan.permissions.size()) + " permissions";
  return plan;
}

// With maxRelaunches at 2, only states with 0 or 1 relaunches may restart again.
bool canRestart(const OnboardingState& state) { return state.relaunches < maxRelaunches; }

OnboardingState beforeRestart(OnboardingState state, const RestartPlan& plan, Date now) {
  // Replaces, rather than merges, any permissions awaited from an earlier restart.
  state.awaitingRelaunch = plan.permissions;
  // A stored count can be anything; it only ever grows, and never wraps.
  if (state.relaunches < std::numeric_limits<std::int64_t>::max()) ++state.relaunches;
  state.savedAt = now;
  return state;
}

std::optional<std::int64_t> resumeStep(const std::optional<OnboardingState>& saved, bool onboardingDone, Date now) {
  if (onboardingDone || !saved) return std::nullopt;
  if (!Elapsed::isUnder(saved->savedAt, now, staleAfter)) return std::nullopt;
  return saved->step;
}

AfterRelaunch afterRelaunch(const OnboardingState& state, const std::function<bool(const std::string&)>& granted) {
  if (state.awaitingRelaunch.empty()) return {AfterRelaunch::Kind::resume, {}};
  std::vector<std::string> missing;
  for (const std::string& permission : state.awaitingRelaunch) {
    if (!granted(permission)) missing.push_back(permission);
  }
  // When all are granted, the full awaited list is returned, not the empty missing list.
  if (missing.empty()) return {AfterRelaunch::Kind::welcomeBack, state.awaitingRelaunch};
  // The count here already includes the relaunch just made, because beforeRestart raised it before
  // saving.
  if (canRestart(state)) return {AfterRelaunch::Kind::retry, std::move(missing)};
  return {AfterRelaunch::Kind::offerSkip, std::move(missing)};
}

std::string encode(const OnboardingState& state) { return KestrelJSON::encoder(true).encode(state); }

std::optional<OnboardingState> decode(std::string_view bytes) {
  try {
    return KestrelJSON::decoder().decode<OnboardingState>(bytes);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace Kestrel::OnboardingResume
