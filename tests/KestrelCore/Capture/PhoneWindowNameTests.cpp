#include "KestrelCore/Capture/PhoneWindowName.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrel::PhoneWindowNameTests {
namespace {

using Kind = PhoneWindowName::Kind;

TEST(PhoneWindowNameKind, FirstOwnerRuleDecides) {
  struct Case {
    std::string owner;
    std::string title;
    Kind kind;
  };
  const std::vector<Case> cases = {
      {"Simulator", "Settings", Kind::simulator},  // the title is not read
      {"SIMULATOR", "", Kind::simulator},
      {"iPhone Mirroring", "", Kind::mirroring},
      {"qemu-system-aarch64", "", Kind::androidEmulator},
      {"Android Emulator", "", Kind::androidEmulator},
      {"scrcpy", "", Kind::scrcpy},
      {"Safari", "iPhone 15", Kind::other},
      {"", "", Kind::other},
      // An owner naming both is a Simulator: the earlier rule wins.
      {"Emulator of the Simulator", "", Kind::simulator},
      {"scrcpy emulator", "", Kind::androidEmulator},
      // A device hub shows a device only when the title names one; its
      // blanks, tabs and no-break spaces go before the test.
      {"Device Hub", "iPhone 15 Pro", Kind::simulator},
      {"Device Hub", "Settings", Kind::other},
      {"Device Hub", "iOS 18", Kind::simulator},
      {"Device Hub", "iOS", Kind::other},
      {"DEVICE\tHUB", "Apple TV 4K", Kind::simulator},
      {"Device\u00A0Hub", "visionOS 2", Kind::simulator},
      {"Xcode Device Hub", "My iPAD", Kind::simulator},
      {"Device-Hub", "iPhone", Kind::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhoneWindowName::kind(c.owner, c.title), c.kind) << c.owner << " / " << c.title;
  }
}

TEST(PhoneWindowNameNamesADevice, LooksForDeviceWordsLowerCased) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"iPhone 15", true},  {"IPAD AIR", true},   {"Apple Watch Ultra", true}, {"Apple Vision Pro", true},
      {"Apple TV", true},   {"iOS 18", true},     {"iOS", false},              {"iOS\t18", false},
      {"iPadOS 17", true},  {"WATCHOS", true},    {"visionOS", true},          {"tvOS", true},
      {"AppleWatch", false}, {"Pixel 8", false}, {"", false},
  };
  for (const auto& [text, names] : cases) {
    EXPECT_EQ(PhoneWindowName::namesADevice(text), names) << text;
  }
}

}  // namespace
}  // namespace Kestrel::PhoneWindowNameTests
