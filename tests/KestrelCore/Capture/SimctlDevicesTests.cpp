#include "KestrelCore/Capture/SimctlDevices.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::SimctlDevicesTests {
namespace {

using Device = SimctlDevices::Device;

// Two runtimes; booted, shut down and lower-case "booted" devices; devices
// missing or mistyping what is needed; names that differ only in case and in
// composed and decomposed accents, and one that sorts between the two
// spellings unless they are composed first.
constexpr const char* listing = R"({
  "devices": {
    "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
      {"state": "Booted", "udid": "U1", "name": "iPhone 15", "isAvailable": true},
      {"state": "Shutdown", "udid": "U2", "name": "iPad Air"},
      {"state": "booted", "udid": "U3", "name": "iPhone SE"},
      {"state": "Booted", "name": "No UDID"},
      {"state": "Booted", "udid": 7, "name": "Numeric UDID"},
      {"state": "Booted", "udid": "U4", "name": "caf\u00e9"},
      {"state": "Booted", "udid": "U5", "name": "Zed"}
    ],
    "com.apple.CoreSimulator.SimRuntime.watchOS-10-2": [
      {"state": "Booted", "udid": "U6", "name": "cafe\u0301"},
      {"state": "Booted", "udid": "U12", "name": "cafe\u2615"},
      {"state": "Booted", "udid": "U7", "name": "apple Watch"},
      {"state": "Booted", "udid": "U8", "name": "Apple Watch"},
      {"state": ["Booted"], "udid": "U9", "name": "Array state"}
    ],
    "trailing.": [{"state": "Booted", "udid": "U10", "name": "Bare"}],
    "nodots": [{"state": "Booted", "udid": "U11", "name": "Dotless"}],
    "empty": []
  },
  "pairs": {}
})";

// Readable when a comparison fails.
std::vector<std::string> described(const std::vector<Device>& devices) {
  std::vector<std::string> texts;
  for (const Device& d : devices) texts.push_back(d.udid + " " + d.name + " (" + d.runtime + ")");
  return texts;
}

TEST(SimctlDevices, ReadsTheBootedDevicesSortedByName) {
  std::vector<Device> devices = SimctlDevices::booted(listing);
  // Upper case sorts before lower case. The two spellings of "café" are one
  // name: they sort together, in the listing's order of runtimes, which is
  // not defined.
  const std::vector<Device> expected = {
      {"U8", "Apple Watch", "watchOS-10-2"},  {"U10", "Bare", ""},
      {"U11", "Dotless", "nodots"},           {"U5", "Zed", "iOS-17-2"},
      {"U7", "apple Watch", "watchOS-10-2"},  {"U12", "cafe\u2615", "watchOS-10-2"},
      {"U4", "caf\u00E9", "iOS-17-2"},       {"U6", "cafe\u0301", "watchOS-10-2"},
      {"U1", "iPhone 15", "iOS-17-2"},
  };
  ASSERT_EQ(devices.size(), expected.size());
  if (devices[6].udid == "U6") std::swap(devices[6], devices[7]);
  EXPECT_EQ(described(devices), described(expected));
}

TEST(SimctlDevices, UnexpectedListingsGiveNoDevices) {
  const std::vector<std::string> listings = {
      "",
      "not json",
      R"({"devices": {"r": [{"state": "Booted", "udid": "U", "name": "N"}]})",  // cut short
      R"([{"state": "Booted", "udid": "U", "name": "N"}])",
      R"({"runtimes": []})",
      R"({"devices": null})",
      R"({"devices": [{"state": "Booted", "udid": "U", "name": "N"}]})",
      R"({"devices": {"r": {"state": "Booted", "udid": "U", "name": "N"}}})",
      R"({"devices": {"r": [{"state": "Booted", "udid": "U", "name": "N"}, "x"]}})",
      R"({"devices": {"r": [{"state": "Booted", "udid": "U", "name": "N"}], "s": null}})",
      "{\"devices\": {\"r\": [{\"state\": \"Booted\", \"udid\": \"U\", \"name\": \"\xFF\"}]}}",
      R"({"devices": )" + std::string(600, '[') + std::string(600, ']') + "}",
  };
  for (const std::string& text : listings) {
    EXPECT_TRUE(SimctlDevices::booted(text).empty()) << text.substr(0, 80);
  }
  EXPECT_TRUE(SimctlDevices::booted(R"({"devices": {}})").empty());
}

TEST(SimctlDevices, MatchesTheExactNameElseTheOnlyDevice) {
  const Device phone{"U1", "iPhone 15", "iOS-17-2"};
  const Device pad{"U2", "iPad", "iOS-17-2"};
  const Device samePhone{"U3", "iPhone 15", "iOS-18-0"};
  EXPECT_EQ(SimctlDevices::match({pad, phone, samePhone}, "iPhone 15"), phone);
  EXPECT_EQ(SimctlDevices::match({phone, pad}, "iphone 15"), std::nullopt);  // exact, case included
  EXPECT_EQ(SimctlDevices::match({pad}, "iPhone 15"), pad);
  EXPECT_EQ(SimctlDevices::match({}, "iPhone 15"), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::SimctlDevicesTests
