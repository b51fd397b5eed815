#pragma once
// Whether a Mac window shows a given device, and whether the host must look
// for the device's screen inside the window's picture. The model-name filter
// lives with the ticket store's name policies and belongs to the same
// namespace.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Capture/PhoneWindowName.hpp"
#include "KestrelCore/TicketStore/EmbeddedDeviceRules.hpp"

namespace Kestrel::EmbeddedDeviceRules {

// The display form of a Simulator runtime id: "iOS-17-2" reads "iOS 17.2".
std::string runtimeName(std::string_view runtimeID);

// The emulator console port after a title's last ":", 5554 to 5700.
std::optional<int> emulatorPort(std::string_view title);

bool accepts(PhoneWindowName::Kind kind, std::string_view title, std::string_view deviceName, bool isAndroid,
             const std::optional<std::string>& adbSerial, const std::optional<std::string>& adbModel);

// Whether to find the device's screen in the window's picture instead of
// fitting the window frame: only a window tied to a device by its title
// whose frame does not fit the screen, or a window of any other kind.
bool searches(PhoneWindowName::Kind kind, bool helperByTitle, bool windowFitsScreen);

}  // namespace Kestrel::EmbeddedDeviceRules
