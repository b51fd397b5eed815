#pragma once
// The rules around the relaunch some macOS permissions need in the middle of
// onboarding: how far each permission has got, which need the restart and
// what the sheet says, what to store before relaunching, whether a stored
// state is fresh enough to resume, and what to do once relaunched. The host
// shows the sheets, asks macOS, relaunches and reads and writes the file.
//
// In order: progress for each permission, restartPlan; with a plan that
// canRestart allows, beforeRestart, encode into "onboarding.json" and
// relaunch with resumeFlag; at the next launch decode, resumeStep and
// afterRelaunch.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Onboarding/OnboardingState.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::OnboardingResume {

inline constexpr std::string_view fileName = "onboarding.json";
// The launch argument of a relaunch made to resume onboarding.
inline constexpr std::string_view resumeFlag = "--resume-onboarding";
inline constexpr std::int64_t maxRelaunches = 2;
// A state saved this many seconds ago (14 days) or earlier is not resumed.
inline constexpr std::int64_t staleAfter = 1209600;

enum class Progress { notAsked, waiting, granted, needsRelaunch, skipped, denied };

// What the host knows of one permission.
struct PermissionFacts {
  bool granted = false;               // granted now
  bool asked = false;                 // macOS has shown its prompt
  bool openedSettings = false;        // the person opened System Settings for it
  bool returnedFromSettings = false;  // ... and came back
  bool appliesOnRelaunch = false;     // macOS applies it only after a restart
  bool skipped = false;               // the person chose to skip it
  bool deniedInPlace = false;         // the person refused it at the prompt
};

struct PermissionProgress {
  std::string id;
  Progress progress = Progress::notAsked;
};

// What the restart sheet shows.
struct RestartPlan {
  std::vector<std::string> permissions;  // those that need the restart, in the order given
  std::string title;

  bool operator==(const RestartPlan&) const = default;
};

// What to do once the relaunched application starts.
struct AfterRelaunch {
  enum class Kind {
    welcomeBack,  // every awaited permission is granted; `permissions` lists them all
    retry,        // some are still missing (`permissions`), and another relaunch is allowed
    offerSkip,    // some are still missing and no further relaunch is allowed
    resume,       // nothing was awaited: carry on at the saved step
  };

  Kind kind = Kind::resume;
  std::vector<std::string> permissions;

  bool operator==(const AfterRelaunch&) const = default;
};

// The first rule that applies: granted, skipped, a permission that needs the
// restart (or was refused at the prompt) and came back from Settings,
// refused, asked or in Settings, never asked.
Progress progress(const PermissionFacts& facts);
// None when no permission needs the restart.
std::optional<RestartPlan> restartPlan(const std::vector<PermissionProgress>& permissions);
bool canRestart(const OnboardingState& state);
// The state to store before relaunching; the plan's title is not stored.
OnboardingState beforeRestart(OnboardingState state, const RestartPlan& plan, Date now);
// The stored step while it is fresh; a `savedAt` after now is fresh.
std::optional<std::int64_t> resumeStep(const std::optional<OnboardingState>& saved, bool onboardingDone, Date now);
// `granted` is asked once per awaited permission, in order.
AfterRelaunch afterRelaunch(const OnboardingState& state, const std::function<bool(const std::string&)>& granted);

// Pretty JSON with sorted keys; throws EncodingError when a value has no
// JSON form (a date outside the years 0000 to 9999).
std::string encode(const OnboardingState& state);
// None for anything that does not read as a state: bytes that are not JSON,
// a missing required key, a wrong type or an unreadable date.
std::optional<OnboardingState> decode(std::string_view bytes);

}  // namespace Kestrel::OnboardingResume
