// adb's device and reverse-forwarding listings, as the host hands them in:
// any text gives a list (never an error) whose serials and states are whole
// fields of their lines, and dropping the helpers' phones only ever drops
// ready devices with a model, keeping the others in order.

#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Phones/AdbDevice.hpp"

KESTREL_FUZZ_TARGET(AdbDevice) {
  using namespace Kestrel;
  const std::vector<AdbDevice> devices = AdbDevice::parse(data);
  std::vector<std::string> models;
  for (const AdbDevice& device : devices) {
    if (device.serial.empty()) Fuzz::fail("a device without a serial");
    if (device.serial.find_first_of(" \t\n") != std::string::npos) Fuzz::fail("a serial holds a separator");
    if (device.serial.starts_with('*')) Fuzz::fail("an adb server line read as a device");
    if (device.model && device.model->find_first_of(" \t\n") != std::string::npos) {
      Fuzz::fail("a model holds a separator");
    }
    const std::string name = device.displayName();
    if (name.find('_') != std::string::npos || name.starts_with(' ') || name.ends_with(' ')) {
      Fuzz::fail("a display name keeps an underscore or an outer space");
    }
    if (device.isEmulator() && device.route() != DeviceRoute::simulator) Fuzz::fail("an emulator not on this Mac");
    if (device.model) models.push_back(*device.model);
  }
  // Every listed model as a helper's: each claim is the device's own.
  const std::vector<AdbDevice> kept = AdbDevice::withoutHelper(devices, models);
  std::size_t at = 0;
  for (const AdbDevice& device : devices) {
    if (at < kept.size() && kept[at] == device) {
      ++at;
    } else if (device.state != AdbDevice::State::device || !device.model) {
      Fuzz::fail("a device that is not ready, or has no model, was dropped");
    }
  }
  if (at != kept.size()) Fuzz::fail("the kept devices are not the input's, in order");
  (void)AdbDevice::reverseListHasLink(data, 47822);
}
