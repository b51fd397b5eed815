/*
 * Checks the planner that turns connected devices, open windows and displays into an ordered list
 * of clip sources. The plan also holds a map from each window number to the id of the source that
 * window shows, and the windows and displays that must be recorded on their own. The helpers build
 * inputs and expected sources with only the fields each test cares about. planOf calls
 * ClipSourcePlanner::plan, and describe prints a plan so a failed equality shows every entry. The
 * cases fix source order, ordinals for repeated names, names taken from window titles, and when a
 * window is tied to a device instead of standing as its own source.
 */
#include "KestrelCore/Capture/ClipSourcePlanner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrel::ClipSourcePlannerTests {
namespace {

using Kind = ClipSource::Kind;
using Platform = ClipSource::Platform;
using WindowKind = PhoneWindowName::Kind;
using Plan = ClipSourcePlanner::Plan;

// Leaves the helper, Android and on-this-Mac fields at their defaults; the tests expect such a
// device to become a Kind::phone source on iOS.
ClipDeviceInfo iPhone(std::string id, std::string name) {
  return {.connectionID = std::move(id), .name = std::move(name)};
}

// Sets onThisMac, so the device is planned as a simulator. A given helper name becomes the source
// name, as "iPhone 15" replaces "iPhone 15 (Simulator)" in the ordering test.
ClipDeviceInfo simulator(std::string id, std::string name, std::optional<std::string> helper = std::nullopt) {
  return {.connectionID = std::move(id), .name = std::move(name), .helperName = std::move(helper), .onThisMac = true};
}

// onThisMac is one of the inputs that decide between an androidEmulator and a phone source; the
// tests below show that a device on this Mac can still end up a phone.
ClipDeviceInfo android(std::string id, std::string name, std::optional<std::string> helper, bool onThisMac) {
  return {.connectionID = std::move(id),
          .name = std::move(name),
          .helperName = std::move(helper),
          .isAndroid = true,
          .onThisMac = onThisMac};
}

// The owner is fixed; only the number, title and kind affect the plans tested here.
ClipWindowInfo window(std::uint32_t id, std::string title, WindowKind kind) {
  return {.id = id, .owner = "owner", .title = std::move(title), .kind = kind};
}

// Ordinal 1 is the default and adds nothing to a label; a second source with the same name gets 2.
ClipSource clip(std::string id, std::string name, Kind kind, Platform platform, int ordinal = 1) {
  return {.id = std::move(id), .name = std::move(name), .kind = kind, .platform = platform, .ordinal = ordinal};
}

// The plan as lines, for failure messages.
std::string describe(const Plan& plan) {
  std::ostringstream out;
  for (const ClipSource& source : plan.sources) {
    out << "source " << source.id << " '" << source.name << "' " << rawValue(source.kind) << ' '
        << rawValue(source.platform) << " #" << source.ordinal << '\n';
  }
  for (const auto& [number, id] : plan.sourceForWindow) out << "window " << number << " -> " << id << '\n';
  for (const ClipWindowInfo& recorded : plan.recordedWindows) out << "recorded window " << recorded.id << '\n';
  for (const ClipDisplayInfo& display : plan.recordedDisplays) out << "recorded display " << display.id << '\n';
  return out.str();
}

Plan planOf(const std::vector<ClipDeviceInfo>& devices, const std::vector<ClipWindowInfo>& windows,
            const std::vector<ClipDisplayInfo>& displays = {}, std::optional<std::uint32_t> mouse = std::nullopt) {
  // Displays and mouse default to none and unknown, so device-only tests stay short.
  return ClipSourcePlanner::plan(devices, windows, displays, mouse);
}

TEST(ClipSourcePlanner, NothingToSeeGivesAnEmptyPlan) {
  // With no devices, windows or displays, every list and the window map stay empty.
  EXPECT_EQ(planOf({}, {}), Plan{});
}

// Simulator window 10 matches the simulator through its helper name, so it maps to device:s and is
// not recorded. Window 12 matches no device, so it becomes its own source, is recorded and is
// listed after the device sources. The lone display is named "This Mac's screen" and comes last.
TEST(ClipSourcePlanner, PhonesComeBeforeSimulatorsInEitherInputOrder) {
  const ClipDeviceInfo sim = simulator("s", "iPhone 15 (Simulator)", "iPhone 15");
  const ClipDeviceInfo phone = iPhone("p", "Anna\u2019s iPhone");
  const std::vector<ClipWindowInfo> windows = {
      window(10, "iPhone 15 \u2013 iOS 17.2", WindowKind::simulator),
      window(11, "iPhone Mirroring", WindowKind::mirroring),
      window(12, "iPad Air \u2013 iOS 17.2", WindowKind::simulator),
  };
  const std::vector<ClipDisplayInfo> displays = {{5, "Built-in Retina Display"}};
  const Plan expected{
      .sources = {clip("device:p", "Anna\u2019s iPhone", Kind::phone, Platform::ios),
                  clip("device:s", "iPhone 15", Kind::simulator, Platform::ios),
                  clip("window:12", "iPad Air", Kind::simulator, Platform::ios),
                  clip("display:5", "This Mac's screen", Kind::display, Platform::ios)},
      // One physical iPhone: the mirroring window shows it.
      .sourceForWindow = {{10, "device:s"}, {11, "device:p"}, {12, "window:12"}},
      .recordedWindows = {windows[2]},
      .recordedDisplays = displays,
  };
  // Swapping the device order must not change the plan, so order comes from kind and not from
  // input position.
  for (const auto& devices : {std::vector{sim, phone}, std::vector{phone, sim}}) {
    const Plan plan = planOf(devices, windows, displays);
    EXPECT_EQ(plan, expected) << describe(plan);
  }
}

// With two physical iPhones a mirroring window cannot be tied to either, so each window is a
// mirrored source named "iPhone" and is recorded. " iPhone " is trimmed to "iPhone", so the second
// device gets ordinal 2. The second window gets ordinal 2 as well; that is window 20, which is
// listed after 21 as given.
TEST(ClipSourcePlanner, MirroringWindowsAreTheirOwnSourcesWithTwoPhysicalIPhones) {
  const std::vector<ClipWindowInfo> windows = {
      window(21, "iPhone Mirroring", WindowKind::mirroring),
      window(20, "", WindowKind::mirroring),
  };
  const Plan plan = planOf({iPhone("a", "iPhone"), iPhone("b", " iPhone ")}, windows);
  const Plan expected{
      .sources = {clip("device:a", "iPhone", Kind::phone, Platform::ios),
                  clip("device:b", "iPhone", Kind::phone, Platform::ios, 2),
                  clip("window:21", "iPhone", Kind::mirrored, Platform::ios),
                  clip("window:20", "iPhone", Kind::mirrored, Platform::ios, 2)},
      .sourceForWindow = {{20, "window:20"}, {21, "window:21"}},
      .recordedWindows = windows,
  };
  EXPECT_EQ(plan, expected) << describe(plan);
  // The label joins the name, a middle dot with the kind word, and the ordinal in parentheses.
  EXPECT_EQ(plan.sources[3].label(), "iPhone \u00B7 Mirrored (2)");
}

// Blank names fall back to "Display", and with two displays neither is called this Mac's screen.
// The mouse on display 2 moves it first, and ordinals follow that new order, so display 1 gets 2.
TEST(ClipSourcePlanner, UnnamedDisplaysPutTheOneUnderTheMouseFirst) {
  const std::vector<ClipDisplayInfo> displays = {{1, ""}, {2, " "}};
  const Plan plan = planOf({}, {}, displays, 2);
  const Plan expected{
      .sources = {clip("display:2", "Display", Kind::display, Platform::ios),
                  clip("display:1", "Display", Kind::display, Platform::ios, 2)},
      .recordedDisplays = {displays[1], displays[0]},
  };
  EXPECT_EQ(plan, expected) << describe(plan);
  EXPECT_EQ(plan.sources[1].label(), "Display (2)");
}

// The device name is generic, so the title of the only emulator window names the source.
// "Pixel_7_API_34:5554" loses the port and turns underscores into blanks, giving "Pixel 7 API 34".
// The window maps to the device and is not recorded.
TEST(ClipSourcePlanner, OneGenericEmulatorTakesTheOnlyEmulatorWindowAndItsName) {
  const ClipWindowInfo emulatorWindow = window(30, "Android Emulator - Pixel_7_API_34:5554", WindowKind::androidEmulator);
  const ClipDeviceInfo generic = android("e1", "Android SDK built for arm64", "sdk_gphone64_arm64", true);
  const Plan plan = planOf({generic}, {emulatorWindow});
  const Plan expected{
      .sources = {clip("device:e1", "Pixel 7 API 34", Kind::androidEmulator, Platform::android)},
      .sourceForWindow = {{30, "device:e1"}},
  };
  EXPECT_EQ(plan, expected) << describe(plan);
}

// With two generic devices the window cannot be assigned. It stays its own recorded source, named
// from its title and listed after the devices. When the second device is off this Mac it is a
// phone and moves ahead of the emulator.
TEST(ClipSourcePlanner, TwoGenericDevicesLeaveTheEmulatorWindowToItself) {
  const ClipWindowInfo emulatorWindow = window(30, "Android Emulator - Pixel_7_API_34:5554", WindowKind::androidEmulator);
  const ClipDeviceInfo first = android("e1", "Android SDK built for arm64", "sdk_gphone64_arm64", true);
  const ClipSource firstSource = clip("device:e1", "Android SDK built for arm64", Kind::androidEmulator, Platform::android);
  const ClipSource windowSource = clip("window:30", "Pixel 7 API 34", Kind::androidEmulator, Platform::android);
  // The second generic device counts wherever it runs; off this Mac it is a phone.
  for (const bool onThisMac : {true, false}) {
    const ClipDeviceInfo second = android("e2", "sdk_gphone_x86", std::nullopt, onThisMac);
    const ClipSource secondSource =
        clip("device:e2", "sdk_gphone_x86", onThisMac ? Kind::androidEmulator : Kind::phone, Platform::android);
    const Plan plan = planOf({first, second}, {emulatorWindow});
    const Plan expected{
        .sources = onThisMac ? std::vector{firstSource, secondSource, windowSource}
                             : std::vector{secondSource, firstSource, windowSource},
        .sourceForWindow = {{30, "window:30"}},
        .recordedWindows = {emulatorWindow},
    };
    EXPECT_EQ(plan, expected) << describe(plan);
  }
}

// Window 41's name key contains the key of the helper name "Pixel 7", so it maps to the device,
// whose source takes the helper name. Window 40, "Tablet", matches nothing and is recorded as its
// own source.
TEST(ClipSourcePlanner, EmulatorWindowsMatchDevicesByName) {
  const std::vector<ClipWindowInfo> windows = {
      window(40, "Android Emulator - Tablet:5556", WindowKind::androidEmulator),
      window(41, "Android Emulator - Pixel_7_API_34:5554", WindowKind::androidEmulator),
  };
  // The name comes from the device, not the window, when the device is not generic.
  const Plan plan = planOf({android("e", "Pixel 7 - API 34", "Pixel 7", true)}, windows);
  const Plan expected{
      .sources = {clip("device:e", "Pixel 7", Kind::androidEmulator, Platform::android),
                  clip("window:40", "Tablet", Kind::androidEmulator, Platform::android)},
      .sourceForWindow = {{40, "window:40"}, {41, "device:e"}},
      .recordedWindows = {windows[0]},
  };
  EXPECT_EQ(plan, expected) << describe(plan);
}

// Off this Mac the device is a phone. The scrcpy window titled with its name maps to it. "
// Galaxy_S24  " is trimmed and has its underscores turned into blanks, becoming its own mirrored
// source.
TEST(ClipSourcePlanner, AndroidDeviceOffThisMacIsAPhoneThatOwnsItsScrcpyWindows) {
  const std::vector<ClipWindowInfo> windows = {
      window(50, "Android Emulator - Pixel_7_API_34:5554", WindowKind::androidEmulator),
      window(51, "Pixel 7", WindowKind::scrcpy),
      window(52, "Inbox", WindowKind::other),
      window(53, "  Galaxy_S24  ", WindowKind::scrcpy),
      window(54, "Inbox", WindowKind::other),
  };
  const Plan plan = planOf({android("a", "Pixel 7", std::nullopt, false)}, windows);
  const Plan expected{
      .sources = {clip("device:a", "Pixel 7", Kind::phone, Platform::android),
                  clip("window:50", "Pixel 7 API 34", Kind::androidEmulator, Platform::android),
                  clip("window:53", "Galaxy S24", Kind::mirrored, Platform::android)},
      // The emulator window matched the phone by name but stays untied; windows
      // of kind other are never sources.
      .sourceForWindow = {{50, "window:50"}, {51, "device:a"}, {53, "window:53"}},
      .recordedWindows = {windows[0], windows[3]},
  };
  EXPECT_EQ(plan, expected) << describe(plan);
}

// Even with a helper name and onThisMac set, no emulator window means a phone. Window 60's key
// "pixel8scrcpy" contains the helper's "pixel8", so it maps to the device. Window 61 has no title
// and falls back to "Android phone".
TEST(ClipSourcePlanner, NamedAndroidDeviceOnThisMacWithoutEmulatorWindowIsAPhone) {
  const std::vector<ClipWindowInfo> windows = {window(60, "pixel-8 (scrcpy)", WindowKind::scrcpy),
                                               window(61, "", WindowKind::scrcpy)};
  const Plan plan = planOf({android("u", "Phone", "Pixel 8", true)}, windows);
  const Plan expected{
      .sources = {clip("device:u", "Phone", Kind::phone, Platform::android),
                  clip("window:61", "Android phone", Kind::mirrored, Platform::android)},
      .sourceForWindow = {{60, "device:u"}, {61, "window:61"}},
      .recordedWindows = {windows[1]},
  };
  EXPECT_EQ(plan, expected) << describe(plan);
}

// "iPhone 15" and "iPhone-15" reduce to the same key, so both match window 70, and the later
// device, s2, takes it. Window 73, "iPhone 15 Pro", matches neither, because simulator keys must
// be equal rather than merely contained. Window 72 keeps its title as its name and matches
// nothing.
TEST(ClipSourcePlanner, SimulatorWindowsTieOnEqualKeysAndTheLaterTieWins) {
  const std::vector<ClipWindowInfo> windows = {
      window(70, "iPhone 15 \u2013 iOS 17.2", WindowKind::simulator),
      window(71, "", WindowKind::simulator),
      window(72, "\u2013 iOS 17", WindowKind::simulator),
      window(73, "iPhone 15 Pro", WindowKind::simulator),
  };
  const Plan plan = planOf({simulator("s1", "iPhone 15"), simulator("s2", "iPhone-15"),
                            // A name without letters or digits ties the untitled window.
                            simulator("s3", "???")},
                           windows);
  const Plan expected{
      .sources = {clip("device:s1", "iPhone 15", Kind::simulator, Platform::ios),
                  clip("device:s2", "iPhone-15", Kind::simulator, Platform::ios),
                  clip("device:s3", "???", Kind::simulator, Platform::ios),
                  clip("window:72", "\u2013 iOS 17", Kind::simulator, Platform::ios),
                  clip("window:73", "iPhone 15 Pro", Kind::simulator, Platform::ios)},
      .sourceForWindow = {{70, "device:s2"}, {71, "device:s3"}, {72, "window:72"}, {73, "window:73"}},
      .recordedWindows = {windows[2], windows[3]},
  };
  EXPECT_EQ(plan, expected) << describe(plan);
}

// Maps each window kind to a standalone source. Simulator titles are cut to the device name,
// falling back to "iOS device" when blank, and mirroring windows are always "iPhone". Emulator and
// scrcpy titles lose port suffixes and underscores; a bare "Android Emulator" title keeps that
// name, and an empty scrcpy result becomes "Android phone". Kind other yields no source.
TEST(ClipSourcePlanner, WindowSourceByKind) {
  struct Case {
    std::string title;
    WindowKind kind;
    std::optional<ClipSource> source;
  };
  const std::vector<Case> cases = {
      {"iPhone 15 \u2013 iOS 17.2", WindowKind::simulator, clip("window:9", "iPhone 15", Kind::simulator, Platform::ios)},
      {" (Simulator)", WindowKind::simulator, clip("window:9", "(Simulator)", Kind::simulator, Platform::ios)},
      {"\t", WindowKind::simulator, clip("window:9", "iOS device", Kind::simulator, Platform::ios)},
      {"Anything", WindowKind::mirroring, clip("window:9", "iPhone", Kind::mirrored, Platform::ios)},
      {"Android Emulator", WindowKind::androidEmulator,
       clip("window:9", "Android Emulator", Kind::androidEmulator, Platform::android)},
      {"Pixel_7:5554", WindowKind::androidEmulator, clip("window:9", "Pixel 7", Kind::androidEmulator, Platform::android)},
      {" SM_S921B ", WindowKind::scrcpy, clip("window:9", "SM S921B", Kind::mirrored, Platform::android)},
      {"_", WindowKind::scrcpy, clip("window:9", "Android phone", Kind::mirrored, Platform::android)},
      {"iPhone", WindowKind::other, std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case uses window number 9, so the expected id is always window:9.
    EXPECT_EQ(ClipSourcePlanner::windowSource(9, c.title, c.kind), c.source) << c.title;
  }
}

}  // namespace
}  // namespace Kestrel::ClipSourcePlannerTests
