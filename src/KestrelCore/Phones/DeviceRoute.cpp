/*
 * Turns a connection's interface, peer address and relay flag into a route by checks in a fixed
 * order.
 */
#include "KestrelCore/Phones/DeviceRoute.hpp"

#include <string>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::DeviceRoutes {

DeviceRoute infer(std::optional<std::string_view> interfaceName, std::optional<std::string_view> remoteHost,
                  bool viaRelay) {
  if (viaRelay) return DeviceRoute::relay;
  const std::string host = UnicodeText::lowercased(remoteHost.value_or(""));
  // Loopback is tested before the interface, so a loopback peer on a "usb" interface is still the
  // simulator. An absent host is empty and matches nothing here.
  if (host == "127.0.0.1" || host == "::1" || host.starts_with("localhost")) return DeviceRoute::simulator;
  const std::string interface = UnicodeText::lowercased(interfaceName.value_or(""));
  if (interface.starts_with("anpi") || interface.starts_with("usb")) return DeviceRoute::usb;
  if (host.starts_with("169.254.")) return DeviceRoute::usb;
  return DeviceRoute::wifi;
}

}  // namespace Kestrel::DeviceRoutes
