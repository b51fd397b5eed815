/*
 * Checks the DeviceVideoSourceKind enumeration in two ways. choose must return the kind that comes
 * first in declared order from a set of present kinds. Every case must keep its place in allCases,
 * along with its raw string and its label. fromRawValue has to invert rawValue exactly and return
 * nothing for any other spelling.
 */
#include "KestrelCore/Capture/DeviceVideoSourceKind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Kestrel::DeviceVideoSourceKindTests {
namespace {

using Kind = DeviceVideoSourceKind;

TEST(DeviceVideoSourceKind, ChoosesTheFirstPresentKindInDeclaredOrder) {
  // Declared order is usbDevice, simulator, mirroring, helper, screen, so screen wins only when it
  // is alone, and an empty set falls back to helper.
  const std::vector<std::pair<std::set<Kind>, Kind>> cases = {
      {{Kind::screen, Kind::simulator}, Kind::simulator},
      {{}, Kind::helper},
      {{Kind::screen}, Kind::screen},
      {{Kind::helper, Kind::mirroring, Kind::screen}, Kind::mirroring},
      {{Kind::screen, Kind::helper, Kind::mirroring, Kind::simulator, Kind::usbDevice}, Kind::usbDevice},
  };
  for (const auto& [present, chosen] : cases) EXPECT_EQ(choose(present), chosen) << rawValue(chosen);
  // The enumeration's own less-than must agree with that preference order.
  EXPECT_LT(Kind::usbDevice, Kind::helper);
  EXPECT_LT(Kind::helper, Kind::screen);
}

TEST(DeviceVideoSourceKind, RawValuesAndLabelsInCaseOrder) {
  const std::vector<std::tuple<Kind, std::string_view, std::string_view>> cases = {
      {Kind::usbDevice, "usbDevice", "Recorded by your Mac over USB"},
      {Kind::simulator, "simulator", "Recorded by your Mac from the Simulator"},
      {Kind::mirroring, "mirroring", "Recorded by your Mac from the mirrored screen"},
      {Kind::helper, "helper", "Recorded on the phone"},
      {Kind::screen, "screen", "Recorded by your Mac from this screen"},
  };
  ASSERT_EQ(allCases<Kind>().size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [kind, raw, text] = cases[i];
    EXPECT_EQ(allCases<Kind>()[i], kind);
    EXPECT_EQ(rawValue(kind), raw);
    EXPECT_EQ(fromRawValue<Kind>(raw), kind);
    EXPECT_EQ(label(kind), text);
  }
  // Matching is exact, so a different case, a prefix, the empty string and a trailing space all
  // give no kind.
  for (const std::string_view other : {"USBDevice", "usb", "", "helper "}) {
    EXPECT_EQ(fromRawValue<Kind>(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace Kestrel::DeviceVideoSourceKindTests
