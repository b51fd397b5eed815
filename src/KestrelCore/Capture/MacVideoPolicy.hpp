#pragma once
// Whether the Mac records a phone's screen itself: which USB screen is whose,
// which screen recordings to start and stop, and what the Mac tells a helper
// about it. A question without a unique answer gets none, so a recording is
// never tied to the wrong phone.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Capture/DeviceVideoSourceKind.hpp"
#include "KestrelCore/Capture/USBScreenIdentity.hpp"
#include "KestrelCore/Phones/DeviceRoute.hpp"

namespace Kestrel::MacVideoPolicy {

// The longest clip the Mac's own rolling recording covers.
inline constexpr std::int64_t longestMacClipMs = 60000;

// The id of the phone's USB screen among `devices`. A phone on any route may
// be told by a hardware model that one screen alone reports, when every screen
// reports one and no other phone around has that model; a phone on a cable is
// also told by its name (ignoring case), by its model among the screens that
// could be it, or as the only screen there is.
std::optional<std::string> usbDeviceID(std::string_view phoneName, const std::optional<std::string>& hardwareModel,
                                       DeviceRoute route, const std::vector<USBScreenIdentity>& devices,
                                       const std::vector<std::string>& nearbyModels);

// One phone's claim on a screen.
struct ScreenClaim {
  std::string phoneKey;
  std::string screen;

  bool operator==(const ScreenClaim&) const = default;
};

// Each key whose screen exactly one phone claims, mapped to that screen; keys
// of screens that several phones claim are left out.
std::map<std::string, std::string> uniqueScreens(const std::map<std::string, ScreenClaim>& claims);

struct USBChanges {
  std::set<std::string> start;
  std::set<std::string> stop;

  bool operator==(const USBChanges&) const = default;
};

// While the feature is on, attached screens that record or are wanted record;
// a recording stops only when its screen goes or the feature is switched off.
USBChanges usbChanges(const std::set<std::string>& recording, const std::set<std::string>& attached,
                      const std::set<std::string>& wanted, bool enabled);

// The Mac-video value a welcome announces: none to a helper that does not
// understand it; true when the Mac records this phone alone right now.
std::optional<bool> feature(std::optional<DeviceVideoSourceKind> source, bool sourceIsRecording,
                            bool helperUnderstands);

bool shouldResendWelcome(std::optional<bool> previous, std::optional<bool> current, bool helperUnderstands,
                         bool saidHello);

// Whether a clip of this length fits the Mac's recording.
constexpr bool macCanCover(std::int64_t durationMs) { return durationMs <= longestMacClipMs; }

// Whether the source's picture shows this one device and nothing else.
constexpr bool recordsOnlyThisDevice(DeviceVideoSourceKind kind) {
  return kind == DeviceVideoSourceKind::usbDevice || kind == DeviceVideoSourceKind::simulator;
}

}  // namespace Kestrel::MacVideoPolicy
