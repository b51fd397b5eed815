#pragma once

#include <optional>
#include <string>

namespace Kestrel {

// A connected device as the host sees it, for clip planning and capture.
struct ClipDeviceInfo {
  std::string connectionID;
  std::string name;                       // as the connection reports it
  std::optional<std::string> helperName;  // as the phone-side helper announces itself
  bool isAndroid = false;
  // Seen on this Mac itself; the planner tells Simulators, emulators and
  // phones apart from this flag and the names.
  bool onThisMac = false;

  bool operator==(const ClipDeviceInfo&) const = default;
};

}  // namespace Kestrel
