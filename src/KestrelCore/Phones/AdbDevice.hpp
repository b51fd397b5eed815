#pragma once
// One Android device as adb lists it. Running adb is the host's job; the
// library only reads what it printed.

#include <optional>
#include <string>

namespace Kestrel {

struct AdbDevice {
  enum class State { device, unauthorized, offline, other };

  std::string serial;  // also the device's identity
  State state = State::other;
  std::optional<std::string> model;  // the "model:" field as adb wrote it, underscores kept

  bool operator==(const AdbDevice&) const = default;
};

}  // namespace Kestrel
