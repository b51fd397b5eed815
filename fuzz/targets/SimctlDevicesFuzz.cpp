// The simulator tool's device listing, as the host hands it in: any text
// gives a list (never an error), sorted by the composed form of the names,
// and every listed name matches its own device.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Capture/SimctlDevices.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(SimctlDevices) {
  using namespace Kestrel;
  const auto devices = SimctlDevices::booted(data);
  std::string previous;
  for (const SimctlDevices::Device& device : devices) {
    std::string composed = UnicodeText::nfc(device.name);
    if (composed < previous) Fuzz::fail("devices are not sorted by name");
    previous = std::move(composed);
    const auto matched = SimctlDevices::match(devices, device.name);
    if (!matched || matched->name != device.name) Fuzz::fail("a listed name does not match its device");
    if (device.runtime.find('.') != std::string::npos) Fuzz::fail("a runtime keeps a dot");
  }
}
