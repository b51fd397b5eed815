#pragma once
// Which sources a clip asks, in the order the user sees them, and which Mac
// windows merely show a device that is already a source (so nothing is
// recorded twice). Capture reads the same plan to tell which device a
// circled window shows.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Capture/ClipDeviceInfo.hpp"
#include "KestrelCore/Capture/ClipDisplayInfo.hpp"
#include "KestrelCore/Capture/ClipSource.hpp"
#include "KestrelCore/Capture/ClipWindowInfo.hpp"

namespace Kestrel::ClipSourcePlanner {

struct Plan {
  // Phones, then Simulators and emulators, then windows of their own, then
  // displays; the host's order within each; ordinals set.
  std::vector<ClipSource> sources;
  // For each window with a source: a "device:" id when it shows a device
  // that is a source, a "window:" id when it is a source of its own.
  std::map<std::uint32_t, std::string> sourceForWindow;
  // The windows that are sources of their own, in the host's order.
  std::vector<ClipWindowInfo> recordedWindows;
  // Every display, the one under the mouse first.
  std::vector<ClipDisplayInfo> recordedDisplays;

  bool operator==(const Plan&) const = default;
};

Plan plan(const std::vector<ClipDeviceInfo>& devices, const std::vector<ClipWindowInfo>& windows,
          const std::vector<ClipDisplayInfo>& displays, std::optional<std::uint32_t> mouseDisplay);

// The source a window becomes when it shows no device that is a source;
// none for windows of kind `other`.
std::optional<ClipSource> windowSource(std::uint32_t windowNumber, std::string_view title,
                                       PhoneWindowName::Kind kind);

}  // namespace Kestrel::ClipSourcePlanner
