/*
 * Builds the phone step's checklist state from what the host reports: a helper line from the
 * overlay's state, a connected line from the apps, and two flags for whether any app, or possibly
 * the project's app, has run. Every app is judged against the project's identity through the same
 * match call, first to find one that is the project's and then to judge the first app when none
 * is. The project name falls back to a placeholder, so every text reads before a project is
 * chosen.
 */
#include "KestrelCore/Onboarding/PhoneSetup.hpp"

#include <algorithm>

#include "KestrelCore/Onboarding/OverlayOffer.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"

namespace Kestrel::PhoneSetup {
namespace {

// Partial counts as not installed, so both offer to add the overlay; a project that does not need
// it gets no line at all.
std::optional<SetupLine> helperLine(HelperState helper, const std::string& name) {
  switch (helper) {
    case HelperState::installed: return SetupLine{SetupTick::done, OverlayOffer::overlayAdded(name), "Debug builds only"};
    case HelperState::notInstalled:
    case HelperState::partial:
      return SetupLine{SetupTick::active, OverlayOffer::title(name), "Debug builds only. Undo anytime."};
    case HelperState::notNeeded: return std::nullopt;
    case HelperState::unknown:
      return SetupLine{SetupTick::caution, "Choose your project first", "QUIBO adds itself to one app's Debug builds."};
  }
  // Reached only for a value outside the enum's cases.
  return std::nullopt;
}

IdentityMatch compared(const AppIdentity& identity, const ConnectedApp& app) {
  return identity.match(app.bundleId, app.isAndroid);
}

// Route then device, the empty ones left out.
std::string whereConnected(const ConnectedApp& app) {
  std::vector<std::string> parts;
  // Pointers avoid copying the strings; the route always comes before the device name. For
  // example, an empty route and device "Phone" give just "Phone", with no separator.
  for (const std::string* part : {&app.route, &app.deviceName}) {
    if (!part->empty()) parts.push_back(*part);
  }
  return SeparatedText::joined(parts, " \u00B7 ");
}

}  // namespace

std::string projectName(const std::optional<std::string>& name) { return name.value_or("your project"); }

std::string otherAppConnected(const std::string& app, const std::string& project) {
  return app + " connected. That's not " + project + ".";
}

PhoneSetupState state(const PhoneSetupInput& input) {
  const std::string name = projectName(input.projectName);
  PhoneSetupState result;
  result.helper = helperLine(input.helper, name);

  // A yes match wins over the host's order: the first such app is taken even when other apps come
  // before it.
  const auto belonging = std::find_if(input.apps.begin(), input.apps.end(), [&](const ConnectedApp& app) {
    return compared(input.identity, app) == IdentityMatch::yes;
  });
  if (belonging != input.apps.end()) {
    result.belonging = *belonging;
    result.match = IdentityMatch::yes;
    result.connected = SetupLine{SetupTick::done, belonging->appName + " is connected", whereConnected(*belonging)};
  } else if (!input.apps.empty()) {
    const ConnectedApp& other = input.apps.front();
    result.other = other;
    result.match = compared(input.identity, other);
    if (result.match == IdentityMatch::no) {
      result.connected = SetupLine{SetupTick::caution, otherAppConnected(other.appName, name),
                                   "QUIBO is set up for " + name + "."};
    } else {
      result.connected =
          SetupLine{SetupTick::caution, other.appName + " is connected",
                    "QUIBO can't tell whether that's " + name + ": its app ids can't be read from the project."};
    }
  }

  // A pending approval counts as a run even before any app is listed.
  result.appRan = !input.apps.empty() || input.awaitingApproval;
  // Any app not known to be another counts, so an undecided match still sets this; with no apps
  // and no approval it is false.
  result.projectAppRan = input.awaitingApproval || std::any_of(input.apps.begin(), input.apps.end(), [&](const ConnectedApp& app) {
                           return compared(input.identity, app) != IdentityMatch::no;
                         });
  return result;
}

}  // namespace Kestrel::PhoneSetup
