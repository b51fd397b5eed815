#pragma once
// A phone's answer to a capture request made safe before any of it is kept:
// every text it brings is cleaned of control, zero-width and direction
// characters and clamped, its lists are capped, and only the first few UI
// trees survive. Nothing is refused; too much is cut.

#include <cstddef>

#include "KestrelProtocol/Wire/CaptureResult.hpp"

namespace Kestrel::DeviceCapturePolicy {

// The first snapshots of an answer that are kept.
inline constexpr std::size_t maxSnapshots = 3;
// Limits in user-perceived characters.
inline constexpr std::size_t maxNodeText = 300;
inline constexpr std::size_t maxMessageChars = 300;
inline constexpr std::size_t maxNodeTypeChars = 120;
inline constexpr std::size_t maxPropKeyChars = 60;
inline constexpr std::size_t maxAppNameChars = 120;
inline constexpr std::size_t maxBundleIDChars = 200;
inline constexpr std::size_t maxAppDetailChars = 40;
inline constexpr std::size_t maxModelChars = 80;
inline constexpr std::size_t maxOSVersionChars = 40;
inline constexpr std::size_t maxDeviceNameChars = 120;
inline constexpr std::size_t maxScreenNameChars = 120;
inline constexpr std::size_t maxRouteChars = 300;
inline constexpr std::size_t maxViewControllerChars = 120;
inline constexpr std::size_t maxStoryboardChars = 120;
inline constexpr std::size_t maxNibNameChars = 200;

// The cleaned answer: id, ok and rect as sent; the lists, state, view tree
// and health as a phone's ticket is made safe; app, device, screen and every
// node of the kept UI trees field by field. Reads the clock only for a
// ticket it builds on the way, whose id and date never reach the answer.
CaptureResult sanitize(CaptureResult result);

}  // namespace Kestrel::DeviceCapturePolicy
