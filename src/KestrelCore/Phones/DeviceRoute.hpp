#pragma once
// How a phone's connection reaches the Mac. The device-link and trust rules
// decide by route, and a USB screen can only belong to a phone on a cable or
// on the network.

namespace Kestrel {

enum class DeviceRoute { wifi, usb, relay, simulator };

}  // namespace Kestrel
