#pragma once
// The ways a phone's screen can reach the Mac as video. The declared order is
// the order of preference: a source the Mac records itself beats the phone's
// own recording, and the Mac's whole screen is the last resort.

#include <array>
#include <cstddef>
#include <set>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// `<` compares positions in the declared order.
enum class DeviceVideoSourceKind { usbDevice, simulator, mirroring, helper, screen };

// No fallback: a stored kind this build does not know must not read as
// another one.
template <>
struct EnumText<DeviceVideoSourceKind> {
  static constexpr std::string_view typeName = "DeviceVideoSourceKind";
  static constexpr std::array<std::string_view, 5> raw = {"usbDevice", "simulator", "mirroring", "helper", "screen"};
};

// The sentence telling how a clip was recorded.
constexpr std::string_view label(DeviceVideoSourceKind kind) {
  constexpr std::array<std::string_view, 5> labels = {
      "Recorded by your Mac over USB", "Recorded by your Mac from the Simulator",
      "Recorded by your Mac from the mirrored screen", "Recorded on the phone", "Recorded by your Mac from this screen"};
  return labels[static_cast<std::size_t>(kind)];
}

// The preferred kind among those present; the phone records itself when the
// Mac has no way to.
inline DeviceVideoSourceKind choose(const std::set<DeviceVideoSourceKind>& present) {
  return present.empty() ? DeviceVideoSourceKind::helper : *present.begin();
}

}  // namespace Kestrel
