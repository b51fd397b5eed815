/*
 * Matches phones to USB screens and turns the matches into recording changes and welcome values.
 * `usbDeviceID` first tries a hardware model that identifies exactly one screen without doubt. For
 * a phone on a cable it then tries the name, then the model among compatible screens, and finally
 * a lone attached screen. `uniqueScreens` drops screens that several phones claim. `usbChanges`
 * compares the screens that should record with those that do. `feature` and `shouldResendWelcome`
 * decide what a helper is told and when it is told again.
 */
#include "KestrelCore/Capture/MacVideoPolicy.hpp"

#include <algorithm>
#include <iterator>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::MacVideoPolicy {
namespace {

bool screenNamedLikePhone(std::string_view screenName, std::string_view phoneName) {
  // Both names are case-folded before the canonical comparison, so case differences and composed
  // versus decomposed accents still match.
  return UnicodeText::canonicallyEqual(UnicodeText::caseFolded(screenName), UnicodeText::caseFolded(phoneName));
}

// The returned pointers point into `devices` and stay valid only while that vector is alive and
// unchanged.
std::vector<const USBScreenIdentity*> screensWhere(const std::vector<USBScreenIdentity>& devices, auto&& holds) {
  std::vector<const USBScreenIdentity*> found;
  for (const USBScreenIdentity& device : devices) {
    if (holds(device)) found.push_back(&device);
  }
  return found;
}

// A model that one screen alone reports names the phone, unless a screen
// without a model or another phone of that model around could be it too.
std::optional<std::string> byModelAlone(const std::string& model, const std::vector<USBScreenIdentity>& devices,
                                        const std::vector<std::string>& nearbyModels) {
  const auto sameModel = screensWhere(devices, [&](const USBScreenIdentity& d) { return d.hardwareModel == model; });
  // No screen or several screens with this model leave the answer open.
  if (sameModel.size() != 1) return std::nullopt;
  const bool everyScreenReports =
      std::all_of(devices.begin(), devices.end(), [](const USBScreenIdentity& d) { return d.hardwareModel.has_value(); });
  // A screen without a model, or this model listed more than once in `nearbyModels`, means another
  // screen or phone could be the match.
  if (!everyScreenReports || std::count(nearbyModels.begin(), nearbyModels.end(), model) > 1) return std::nullopt;
  return sameModel.front()->id;
}

}  // namespace

std::optional<std::string> usbDeviceID(std::string_view phoneName, const std::optional<std::string>& hardwareModel,
                                       DeviceRoute route, const std::vector<USBScreenIdentity>& devices,
                                       const std::vector<std::string>& nearbyModels) {
  // Relay and Simulator phones never get a USB screen.
  if (route == DeviceRoute::relay || route == DeviceRoute::simulator) return std::nullopt;
  if (hardwareModel) {
    // The model-only rule applies on every remaining route, not just USB.
    if (auto id = byModelAlone(*hardwareModel, devices, nearbyModels)) return id;
  }
  // The rules below apply only to a phone on a cable.
  if (route != DeviceRoute::usb) return std::nullopt;

  const auto compatible = screensWhere(devices, [&](const USBScreenIdentity& d) {
    // A screen is compatible unless both sides report models and the models differ. For a phone of
    // model A, screens of model A and screens without a model are compatible, but a screen of
    // model B is not.
    return !hardwareModel || !d.hardwareModel || d.hardwareModel == hardwareModel;
  });
  const auto byName =
      screensWhere(devices, [&](const USBScreenIdentity& d) { return screenNamedLikePhone(d.name, phoneName); });
  // The name must pick out exactly one screen, and that screen must be compatible; otherwise the
  // search falls through to the model test.
  if (byName.size() == 1) {
    const std::string& id = byName.front()->id;
    if (std::any_of(compatible.begin(), compatible.end(), [&](const USBScreenIdentity* d) { return d->id == id; })) {
      return id;
    }
  }
  if (hardwareModel) {
    std::vector<const USBScreenIdentity*> sameModel;
    std::copy_if(compatible.begin(), compatible.end(), std::back_inserter(sameModel),
                 [&](const USBScreenIdentity* d) { return d->hardwareModel == hardwareModel; });
    if (sameModel.size() == 1) return sameModel.front()->id;
    // Several compatible screens of the phone's model stop the search here, before the lone-screen
    // rule is tried.
    if (sameModel.size() > 1) return std::nullopt;
  }
  // A single attached screen is used only when it is also compatible.
  if (devices.size() == 1 && compatible.size() == 1) return compatible.front()->id;
  return std::nullopt;
}

std::map<std::string, std::string> uniqueScreens(const std::map<std::string, ScreenClaim>& claims) {
  std::map<std::string, std::set<std::string>> phonesOfScreen;
  // The first pass collects the distinct phones claiming each screen; because this is a set, one
  // phone claiming a screen under two keys still counts once.
  for (const auto& [key, claim] : claims) phonesOfScreen[claim.screen].insert(claim.phoneKey);
  std::map<std::string, std::string> unique;
  for (const auto& [key, claim] : claims) {
    // For k1→(p1,S), k2→(p1,S) and k3→(p2,S), screen S has two phones, so all three keys are left
    // out.
    if (phonesOfScreen[claim.screen].size() == 1) unique.emplace(key, claim.screen);
  }
  return unique;
}

USBChanges usbChanges(const std::set<std::string>& recording, const std::set<std::string>& attached,
                      const std::set<std::string>& wanted, bool enabled) {
  std::set<std::string> desired;
  // When the feature is off, nothing is desired, so every recording stops. Only attached screens
  // can be desired, so a detached screen stops and a wanted screen that is not attached never
  // starts.
  if (enabled) {
    for (const std::string& id : attached) {
      if (recording.contains(id) || wanted.contains(id)) desired.insert(id);
    }
  }
  USBChanges changes;
  // Screens to start are desired minus recording, and screens to stop are recording minus desired.
  // For recording {a,b}, attached {a,c} and wanted {c}, the result starts c and stops b.
  std::set_difference(desired.begin(), desired.end(), recording.begin(), recording.end(),
                      std::inserter(changes.start, changes.start.end()));
  std::set_difference(recording.begin(), recording.end(), desired.begin(), desired.end(),
                      std::inserter(changes.stop, changes.stop.end()));
  return changes;
}

std::optional<bool> feature(std::optional<DeviceVideoSourceKind> source, bool sourceIsRecording,
                            bool helperUnderstands) {
  if (!helperUnderstands) return std::nullopt;
  // The value is false when there is no source, when the source is not recording, or when the
  // source's picture shows more than this device.
  return source && sourceIsRecording && recordsOnlyThisDevice(*source);
}

bool shouldResendWelcome(std::optional<bool> previous, std::optional<bool> current, bool helperUnderstands,
                         bool saidHello) {
  // Optionals are compared with their empty state, so a change from none to false counts as a
  // change.
  return helperUnderstands && saidHello && previous != current;
}

}  // namespace Kestrel::MacVideoPolicy
