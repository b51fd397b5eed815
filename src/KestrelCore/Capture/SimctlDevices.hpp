#pragma once
// The booted iOS Simulators, read from the simulator tool's JSON device
// listing that the host ran. The listing is only read: nothing in it reaches
// a command or a path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::SimctlDevices {

struct Device {
  std::string udid;
  std::string name;
  std::string runtime;  // the last part of the runtime identifier: "iOS-17-2"

  bool operator==(const Device&) const = default;
};

// The devices whose state is exactly "Booted", sorted by name (code points of
// the canonically composed form; equal names keep the listing's order). A
// listing that does not parse or does not have the expected shape gives no
// devices.
std::vector<Device> booted(std::string_view listing);

// The first device named exactly `deviceName`; else the only device, whatever
// its name; else none.
std::optional<Device> match(const std::vector<Device>& devices, std::string_view deviceName);

}  // namespace Kestrel::SimctlDevices
