/*
 * Checks the DeviceRoute table of raw values, labels and symbols, and the inference that picks a
 * route from a connection's interface name, host and relay flag.
 */
#include "KestrelCore/Phones/DeviceRoute.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::DeviceRouteTests {
namespace {

TEST(DeviceRoute, TableInOrderWithExactRawValues) {
  struct Row {
    DeviceRoute route;
    std::string_view raw, label, symbol;
  };
  const std::vector<Row> table = {
      {DeviceRoute::wifi, "wifi", "Wi-Fi", "wifi"},
      {DeviceRoute::usb, "usb", "USB", "cable.connector"},
      {DeviceRoute::relay, "relay", "Relay", "cloud"},
      {DeviceRoute::simulator, "simulator", "This Mac", "macbook.and.iphone"},
  };
  ASSERT_EQ(DeviceRoutes::allCases.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Row& row = table[i];
    EXPECT_EQ(DeviceRoutes::allCases[i], row.route);
    EXPECT_EQ(rawValue(row.route), row.raw);
    EXPECT_EQ(label(row.route), row.label);
    EXPECT_EQ(symbol(row.route), row.symbol);
    EXPECT_EQ(fromRawValue<DeviceRoute>(row.raw), row.route);
  }
  // Raw values must match exactly: another letter case, a label, or a trailing space is not
  // accepted.
  for (const char* other : {"WiFi", "Wi-Fi", "USB", "", "simulator "}) {
    EXPECT_EQ(fromRawValue<DeviceRoute>(other), std::nullopt) << other;
  }
}

TEST(DeviceRoute, InferTakesTheFirstRuleThatApplies) {
  struct Case {
    std::optional<std::string_view> interface, host;
    bool viaRelay;
    DeviceRoute expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "127.0.0.1", true, DeviceRoute::relay},
      {"anpi2", "::1", false, DeviceRoute::simulator},
      {"en0", "LOCALHOST.localdomain", false, DeviceRoute::simulator},
      {"en0", "localhost", false, DeviceRoute::simulator},
      {"en0", "127.0.0.2", false, DeviceRoute::wifi},
      {std::nullopt, std::nullopt, false, DeviceRoute::wifi},
      {"usb5", std::nullopt, false, DeviceRoute::usb},
      {"USB5", "192.168.1.4", false, DeviceRoute::usb},
      {"ANPI0", "fe80::1", false, DeviceRoute::usb},
      {"en0", "169.254.12.3", false, DeviceRoute::usb},
      {"en0", "169.25.1.1", false, DeviceRoute::wifi},
      {"en0", "192.168.1.20", false, DeviceRoute::wifi},
      {"bridge0", "10.0.0.2", false, DeviceRoute::wifi},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceRoutes::infer(c.interface, c.host, c.viaRelay), c.expected)
        << c.interface.value_or("-") << " " << c.host.value_or("-") << " " << c.viaRelay;
  }
}

}  // namespace
}  // namespace Kestrel::DeviceRouteTests
