#pragma once
// Which connected device a circled Mac window shows, so that a capture
// request goes to that device and never to one that merely looks alike. Every
// operation answers with exactly one candidate or none: two candidates that
// fit equally give none.

#include <optional>
#include <string_view>
#include <vector>

#include "KestrelCore/Capture/CaptureCandidate.hpp"
#include "KestrelCore/Capture/ClipWindowInfo.hpp"
#include "KestrelCore/Phones/AdbDevice.hpp"

namespace Kestrel::CaptureWindowMatcher {

// The Simulator on this Mac whose name matches the title's device part; the
// title's OS part breaks a tie between several.
std::optional<CaptureCandidate> matchTitle(std::string_view title, const std::vector<CaptureCandidate>& candidates);

// The candidate the circled window shows, among `windows` (all the windows
// the host knows; the circled one is added when missing). Only a candidate
// that understands capture is returned.
std::optional<CaptureCandidate> device(const ClipWindowInfo& window, const std::vector<CaptureCandidate>& candidates,
                                       const std::vector<ClipWindowInfo>& windows);

// A booted Simulator from the Simulator list, by name, its runtime id
// ("iOS-17-2") breaking a tie.
std::optional<CaptureCandidate> helperForSimulator(std::string_view simulatorName, std::string_view runtime,
                                                   const std::vector<CaptureCandidate>& candidates);

// The Android candidate whose model ends with the adb device's model, unless
// another attached device's model could name the same phone.
std::optional<CaptureCandidate> helperForAdb(const AdbDevice& adbDevice, const std::vector<CaptureCandidate>& candidates,
                                             const std::vector<AdbDevice>& adb);

}  // namespace Kestrel::CaptureWindowMatcher
