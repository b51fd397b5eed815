#pragma once
// The phone step of the guided setup as checklist lines: is the overlay in
// the project, has an app connected from a phone, and is it the project's
// app. Pure: the host gathers the inputs and draws the result.

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Onboarding/HelperState.hpp"
#include "KestrelCore/Onboarding/SetupLine.hpp"
#include "KestrelCore/ProjectDetection/AppIdentity.hpp"

namespace Kestrel {

// One app that has connected from a phone, as the host reports it.
struct ConnectedApp {
  std::string deviceName;
  std::string appName;
  std::optional<std::string> bundleId;  // bundle id on iOS, application id on Android
  bool isAndroid = false;
  std::optional<std::string> configuration;  // the build configuration the app reports
  std::string route;                         // how the phone is connected, shown as given

  bool operator==(const ConnectedApp&) const = default;
};

struct PhoneSetupInput {
  std::optional<std::string> projectName;  // none until a project is chosen
  HelperState helper = HelperState::unknown;
  AppIdentity identity;            // the app ids the project builds
  std::vector<ConnectedApp> apps;  // connected now, in the host's order
  bool awaitingApproval = false;   // a phone asked to connect and waits for the person

  bool operator==(const PhoneSetupInput&) const = default;
};

struct PhoneSetupState {
  std::optional<SetupLine> helper;     // none when the helper is not needed
  bool appRan = false;                 // some app connected, or a phone waits for approval
  bool projectAppRan = false;          // ... an app that may be the project's
  std::optional<SetupLine> connected;  // none while no app has connected
  std::optional<ConnectedApp> belonging;  // the connected app that is the project's
  std::optional<ConnectedApp> other;      // the app shown when none is the project's
  std::optional<IdentityMatch> match;     // how the shown app compared with the project

  bool readyForCheck() const { return belonging.has_value(); }

  bool operator==(const PhoneSetupState&) const = default;
};

namespace PhoneSetup {

// The first app that is the project's belongs; failing that, the first app
// is shown as another one.
PhoneSetupState state(const PhoneSetupInput& input);

// The chosen project's name, or "your project" before one is chosen.
std::string projectName(const std::optional<std::string>& name);
// The title for another app connected in place of the project's.
std::string otherAppConnected(const std::string& app, const std::string& project);

}  // namespace PhoneSetup
}  // namespace Kestrel
