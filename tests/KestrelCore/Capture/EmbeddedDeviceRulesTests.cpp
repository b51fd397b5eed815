/*
 * Table-driven checks of the string rules that pair a captured window with an embedded device.
 * runtimeName turns a dashed runtime identifier into an OS name and version. emulatorPort reads a
 * port from the end of a window title. accepts applies each PhoneWindowName kind's own test to a
 * title and the device's name, platform, serial and model. searches decides which kinds still need
 * a window search.
 */
#include "KestrelCore/Capture/EmbeddedDeviceRules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::EmbeddedDeviceRulesTests {
namespace {

using Kind = PhoneWindowName::Kind;

TEST(EmbeddedDeviceRulesRuntimeName, JoinsTheVersionWithDots) {
  // The first non-empty dash-separated part is the OS name, and the remaining parts are joined by
  // dots after a space. Empty parts are skipped, so "-iOS--17-" gives "iOS 17", while input with
  // no parts at all, such as "---" or "", comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"iOS-17-2", "iOS 17.2"}, {"watchOS-10-0", "watchOS 10.0"}, {"xrOS-1-0-1", "xrOS 1.0.1"},
      {"iOS-18", "iOS 18"},     {"iOS", "iOS"},                   {"-iOS--17-", "iOS 17"},
      {"---", "---"},           {"", ""},
  };
  for (const auto& [runtime, name] : cases) {
    EXPECT_EQ(EmbeddedDeviceRules::runtimeName(runtime), name) << runtime;
  }
}

TEST(EmbeddedDeviceRulesEmulatorPort, ReadsTheDigitsAfterTheLastColon) {
  // Only the run of ASCII digits straight after the last colon is read, so "Pixel:5556 (2)" gives
  // 5556 and "x: 5554" gives nothing. Leading zeros are allowed, and these bounds accept 5554 and
  // 5700 but refuse 5553 and 5701.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"Android Emulator - Pixel_7_API_34:5554", 5554},
      {":5700", 5700},
      {"Pixel:5556 (2)", 5556},
      {"x:05560", 5560},
      {":5701", std::nullopt},
      {":5553", std::nullopt},
      {":abc", std::nullopt},
      {"Pixel 7", std::nullopt},
      {"a:5556:x", std::nullopt},  // the last colon counts
      {"x:", std::nullopt},
      {"x: 5554", std::nullopt},
      {"x:\u0665\u0665\u0665\u0664", std::nullopt},  // numbers, but not ASCII digits
      {"x:5554\u00BD", std::nullopt},                // the run of numbers is not an integer
      {"x:99999999999999999999", std::nullopt},
  };
  for (const auto& [title, port] : cases) {
    EXPECT_EQ(EmbeddedDeviceRules::emulatorPort(title), port) << title;
  }
}

TEST(EmbeddedDeviceRulesAccepts, EachKindHasItsOwnTest) {
  struct Case {
    Kind kind;
    std::string title;
    std::string deviceName;
    bool isAndroid;
    std::optional<std::string> serial;
    std::optional<std::string> model;
    bool accepted;
  };
  const std::string emulatorTitle = "Android Emulator - Pixel_7_API_34:5554";
  // A simulator window is taken only for a non-Android device whose name fits the title, and
  // mirroring is refused in these rows. An emulator needs an Android device whose serial is
  // "emulator-" plus the title's port, so a port outside the range fails even when the serial
  // agrees. scrcpy needs an Android device whose model equals the title once case and separators
  // are ignored; the device name never stands in for a missing model, and a model that comes out
  // empty is refused. other always accepts.
  const std::vector<Case> cases = {
      {Kind::simulator, "iPhone 15 \u2013 iOS 17.2", "iPhone 15 (Simulator)", false, std::nullopt, std::nullopt, true},
      {Kind::simulator, "iPhone 15 \u2013 iOS 17.2", "iPhone 15", true, std::nullopt, std::nullopt, false},
      {Kind::simulator, "iPhone 15 Pro", "iPhone 15", false, std::nullopt, std::nullopt, false},
      {Kind::simulator, "\u2013", "--", false, std::nullopt, std::nullopt, false},  // empty keys
      {Kind::mirroring, "iPhone", "iPhone", false, std::nullopt, std::nullopt, false},
      {Kind::androidEmulator, emulatorTitle, "Pixel", true, "emulator-5554", std::nullopt, true},
      {Kind::androidEmulator, emulatorTitle, "Pixel", true, "emulator-5556", std::nullopt, false},
      {Kind::androidEmulator, emulatorTitle, "Pixel", true, std::nullopt, std::nullopt, false},
      {Kind::androidEmulator, emulatorTitle, "Pixel", false, "emulator-5554", std::nullopt, false},
      {Kind::androidEmulator, "Android Emulator - x:5800", "Pixel", true, "emulator-5800", std::nullopt, false},
      {Kind::scrcpy, "Pixel 7", "x", true, std::nullopt, "Pixel_7", true},
      {Kind::scrcpy, "PIXEL-7", "x", true, std::nullopt, "Pixel_7", true},
      {Kind::scrcpy, "Pixel 7 Pro", "x", true, std::nullopt, "Pixel_7", false},  // equality, not containment
      {Kind::scrcpy, "Pixel 7", "Pixel 7", true, std::nullopt, std::nullopt, false},
      {Kind::scrcpy, "", "x", true, std::nullopt, "", false},
      {Kind::scrcpy, "__", "x", true, std::nullopt, "__", false},
      {Kind::scrcpy, "Pixel 7", "x", false, std::nullopt, "Pixel_7", false},
      {Kind::other, "", "", false, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EmbeddedDeviceRules::accepts(c.kind, c.title, c.deviceName, c.isAndroid, c.serial, c.model), c.accepted)
        << c.title << " / " << c.deviceName << " / " << c.serial.value_or("-") << " / " << c.model.value_or("-");
  }
}

TEST(EmbeddedDeviceRulesSearches, OnlyTitleMatchesThatDoNotFitAndOtherWindows) {
  // Both flags take every combination, so mirroring never searches, other always does, and the
  // remaining three search only for a title match that does not fit.
  for (const bool byTitle : {false, true}) {
    for (const bool fits : {false, true}) {
      SCOPED_TRACE(testing::Message() << "by title " << byTitle << ", fits " << fits);
      EXPECT_FALSE(EmbeddedDeviceRules::searches(Kind::mirroring, byTitle, fits));
      EXPECT_TRUE(EmbeddedDeviceRules::searches(Kind::other, byTitle, fits));
      for (const Kind kind : {Kind::simulator, Kind::androidEmulator, Kind::scrcpy}) {
        EXPECT_EQ(EmbeddedDeviceRules::searches(kind, byTitle, fits), byTitle && !fits);
      }
    }
  }
}

}  // namespace
}  // namespace Kestrel::EmbeddedDeviceRulesTests
