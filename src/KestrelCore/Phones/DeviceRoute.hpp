#pragma once
// How a phone's connection reaches the Mac. The device-link and trust rules
// decide by route, and a USB screen can only belong to a phone on a cable or
// on the network.

#include <array>
#include <optional>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// In table order: the order of DeviceRoutes::allCases.
enum class DeviceRoute { wifi, usb, relay, simulator };

// Stored by the host as these texts; another text is no route.
template <>
struct EnumText<DeviceRoute> {
  static constexpr std::string_view typeName = "DeviceRoute";
  static constexpr std::array<std::string_view, 4> raw = {"wifi", "usb", "relay", "simulator"};
};

// The route's name as the user reads it.
constexpr std::string_view label(DeviceRoute route) {
  constexpr std::array<std::string_view, 4> labels = {"Wi-Fi", "USB", "Relay", "This Mac"};
  return labels[static_cast<std::size_t>(route)];
}

// The name of the system symbol image the application shows beside it.
constexpr std::string_view symbol(DeviceRoute route) {
  constexpr std::array<std::string_view, 4> symbols = {"wifi", "cable.connector", "cloud", "macbook.and.iphone"};
  return symbols[static_cast<std::size_t>(route)];
}

namespace DeviceRoutes {

inline constexpr std::array<DeviceRoute, 4> allCases = {DeviceRoute::wifi, DeviceRoute::usb, DeviceRoute::relay,
                                                        DeviceRoute::simulator};

// The route of a connection from what the host knows of it: the Mac's
// interface it arrived on, the peer's address, and whether the relay carried
// it. The first rule that applies decides: relay; a loopback peer (127.0.0.1,
// ::1, or a host beginning with "localhost", any case) is this Mac; an "anpi"
// or "usb" interface, or an IPv4 link-local peer (169.254.), is USB;
// anything else is Wi-Fi.
//
// `remoteHost` must be the socket's numeric peer address, never a name the
// peer announced or one resolved from it: a simulator route is trusted
// without approval and never sealed, so a name a phone could choose would
// let it skip both.
DeviceRoute infer(std::optional<std::string_view> interfaceName, std::optional<std::string_view> remoteHost,
                  bool viaRelay);

}  // namespace DeviceRoutes
}  // namespace Kestrel
