/*
 * Picks the connected helper that answers for a phone window, a Simulator or an adb device.
 * Simulator titles and names are matched by the key of their device part, narrowed by OS when
 * several share it. Mirroring, emulator and scrcpy windows go through the clip source plan, whose
 * device source names the connection. Adb devices are matched by a suffix of the model key. Each
 * lookup gives none rather than guessing when more than one candidate fits.
 */
#include "KestrelCore/Capture/CaptureWindowMatcher.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "KestrelCore/Capture/ClipSourceNames.hpp"
#include "KestrelCore/Capture/ClipSourcePlanner.hpp"
#include "KestrelCore/Capture/EmbeddedDeviceRules.hpp"

namespace Kestrel::CaptureWindowMatcher {
namespace {

// The name key of a text's device part.
std::string deviceKey(std::string_view text) { return ClipSourceNames::key(ClipSourceNames::deviceName(text)); }

// The candidate on this Mac, not Android, whose helper name (else name) has
// the device part of `name`; when several have it and an OS text is given,
// the ones running that OS, unless none does.
std::optional<CaptureCandidate> simulatorNamed(std::string_view name, const std::optional<std::string>& os,
                                               const std::vector<CaptureCandidate>& candidates) {
  // A name with no device part matches nothing, rather than every candidate whose key is empty.
  const std::string wanted = deviceKey(name);
  if (wanted.empty()) return std::nullopt;
  std::vector<const CaptureCandidate*> matches;
  for (const CaptureCandidate& candidate : candidates) {
    if (candidate.isAndroid || !candidate.onThisMac) continue;
    // The helper's announced name is used over the connection's name when it is present.
    if (deviceKey(candidate.helperName ? *candidate.helperName : candidate.name) == wanted) matches.push_back(&candidate);
  }
  if (matches.size() > 1 && os) {
    const std::string osKey = ClipSourceNames::key(*os);
    std::vector<const CaptureCandidate*> running;
    for (const CaptureCandidate* match : matches) {
      if (ClipSourceNames::key(match->osName + " " + match->osVersion) == osKey) running.push_back(match);
    }
    // If no match runs the given OS, the OS is ignored and the ambiguity stands.
    if (!running.empty()) matches = std::move(running);
  }
  // Zero or several matches both give none.
  if (matches.size() != 1) return std::nullopt;
  return *matches.front();
}

// The device a phone window shows, as the clip plan ties windows to devices.
std::optional<CaptureCandidate> plannedDevice(const ClipWindowInfo& window, const std::vector<CaptureCandidate>& candidates,
                                              const std::vector<ClipWindowInfo>& windows) {
  std::vector<ClipDeviceInfo> devices;
  devices.reserve(candidates.size());
  for (const CaptureCandidate& candidate : candidates) {
    devices.push_back({.connectionID = candidate.connectionID,
                       .name = candidate.name,
                       .helperName = candidate.helperName,
                       .isAndroid = candidate.isAndroid,
                       .onThisMac = candidate.onThisMac});
  }
  // A window missing from the list is appended to a copy, so the plan can assign it a source.
  const bool known = std::any_of(windows.begin(), windows.end(),
                                 [&](const ClipWindowInfo& other) { return other.id == window.id; });
  std::vector<ClipWindowInfo> extended;
  if (!known) {
    extended.reserve(windows.size() + 1);
    extended = windows;
    extended.push_back(window);
  }
  const ClipSourcePlanner::Plan plan =
      ClipSourcePlanner::plan(devices, known ? windows : extended, {}, std::nullopt);
  const auto entry = plan.sourceForWindow.find(window.id);
  // Only a source starting with the device prefix ties the window to a connection; anything else
  // means no device.
  if (entry == plan.sourceForWindow.end() || !entry->second.starts_with(ClipSource::devicePrefix)) {
    return std::nullopt;
  }
  // The rest of the source after the prefix is the connection id.
  const std::string_view connectionID = std::string_view(entry->second).substr(ClipSource::devicePrefix.size());
  for (const CaptureCandidate& candidate : candidates) {
    if (candidate.connectionID == connectionID) return candidate;
  }
  return std::nullopt;
}

// The adb key of the model a candidate reports, else its helper name, else its name.
std::string modelKey(const CaptureCandidate& candidate) {
  if (candidate.model) return EmbeddedDeviceRules::adbKey(*candidate.model);
  return EmbeddedDeviceRules::adbKey(candidate.helperName ? *candidate.helperName : candidate.name);
}

}  // namespace

std::optional<CaptureCandidate> matchTitle(std::string_view title, const std::vector<CaptureCandidate>& candidates) {
  // The OS text is read from the same title.
  return simulatorNamed(title, ClipSourceNames::runtime(title), candidates);
}

std::optional<CaptureCandidate> device(const ClipWindowInfo& window, const std::vector<CaptureCandidate>& candidates,
                                       const std::vector<ClipWindowInfo>& windows) {
  using Kind = PhoneWindowName::Kind;
  std::optional<CaptureCandidate> found;
  switch (window.kind) {
    case Kind::simulator: found = matchTitle(window.title, candidates); break;
    case Kind::other: return std::nullopt;
    case Kind::mirroring:
    case Kind::androidEmulator:
    case Kind::scrcpy: found = plannedDevice(window, candidates, windows); break;
  }
  if (!found) return std::nullopt;
  // The request goes to the connection, and the first candidate holding it
  // is the one the host would ask.
  for (const CaptureCandidate& candidate : candidates) {
    if (candidate.connectionID == found->connectionID) {
      // A helper that cannot capture is refused, not passed over for a later candidate on the same
      // connection.
      if (!candidate.understandsCapture) return std::nullopt;
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<CaptureCandidate> helperForSimulator(std::string_view simulatorName, std::string_view runtime,
                                                   const std::vector<CaptureCandidate>& candidates) {
  // The runtime is turned into an OS name before it narrows the matches.
  return simulatorNamed(simulatorName, EmbeddedDeviceRules::runtimeName(runtime), candidates);
}

std::optional<CaptureCandidate> helperForAdb(const AdbDevice& adbDevice, const std::vector<CaptureCandidate>& candidates,
                                             const std::vector<AdbDevice>& adb) {
  if (!adbDevice.model || adbDevice.model->empty()) return std::nullopt;
  const std::string wanted = EmbeddedDeviceRules::adbKey(*adbDevice.model);
  if (wanted.empty()) return std::nullopt;

  const CaptureCandidate* match = nullptr;
  std::string matchKey;
  for (const CaptureCandidate& candidate : candidates) {
    if (!candidate.isAndroid) continue;
    std::string candidateKey = modelKey(candidate);
    // Keys match by suffix: a candidate key ending with the adb model's key counts, so a longer
    // reported name still matches.
    if (!candidateKey.ends_with(wanted)) continue;
    // A second suffix match makes the helper ambiguous.
    if (match != nullptr) return std::nullopt;
    match = &candidate;
    matchKey = std::move(candidateKey);
  }
  if (match == nullptr) return std::nullopt;

  // Another attached phone whose model the match's also ends with could be
  // the one the helper runs on.
  for (const AdbDevice& other : adb) {
    // The device itself is skipped, as are phones not in the device state.
    if (other.serial == adbDevice.serial || other.state != AdbDevice::State::device) continue;
    if (!other.model || other.model->empty()) continue;
    const std::string otherKey = EmbeddedDeviceRules::adbKey(*other.model);
    // With attached keys ending in abc and bc, a match key xabc ends with both, so none is
    // returned.
    if (!otherKey.empty() && matchKey.ends_with(otherKey)) return std::nullopt;
  }
  return *match;
}

}  // namespace Kestrel::CaptureWindowMatcher
