/*
 * Checks the pieces the planner builds on: source ids and their prefixes, reading a display number
 * back from an id, and labels. It also covers the ClipSourceNames and ClipDisplayNames helpers,
 * which cut titles, match windows to devices, and name and order displays. Most tests are tables
 * of input and expected output, with the input streamed on failure.
 */
#include "KestrelCore/Capture/ClipSource.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Capture/ClipDisplayNames.hpp"
#include "KestrelCore/Capture/ClipSourceNames.hpp"

namespace Kestrel::ClipSourceTests {
namespace {

using Kind = ClipSource::Kind;
using Platform = ClipSource::Platform;

// Platform is fixed to iOS; these tests vary only the id, name, kind and ordinal.
ClipSource source(std::string id, std::string name, Kind kind, int ordinal = 1) {
  return ClipSource{.id = std::move(id), .name = std::move(name), .kind = kind, .platform = Platform::ios, .ordinal = ordinal};
}

// An id is a fixed prefix plus the connection text or the decimal number, with nothing escaped; an
// empty connection still gets its prefix.
TEST(ClipSourceIDs, PrefixTheConnectionOrNumber) {
  EXPECT_EQ(ClipSource::deviceID("relay:AB-12"), "device:relay:AB-12");
  EXPECT_EQ(ClipSource::deviceID(""), "device:");
  EXPECT_EQ(ClipSource::windowID(0), "window:0");
  EXPECT_EQ(ClipSource::windowID(4294967295U), "window:4294967295");
  EXPECT_EQ(ClipSource::displayID(69733378), "display:69733378");

  const ClipSource window = source("window:7", "x", Kind::mirrored);
  EXPECT_TRUE(window.isWindow());
  EXPECT_FALSE(window.isDevice() || window.isDisplay());
  EXPECT_FALSE(source("Device:a", "x", Kind::phone).isDevice());  // case-sensitive
  // Raw values are the enumerator spellings and must match exactly, case included.
  EXPECT_EQ(fromRawValue<Kind>("androidEmulator"), Kind::androidEmulator);
  EXPECT_EQ(fromRawValue<Kind>("Phone"), std::nullopt);
  EXPECT_EQ(fromRawValue<Platform>("iOS"), std::nullopt);
}

// Only the exact "display:" prefix followed by one or more ASCII digits is read, and leading zeros
// are allowed. Any sign, blank, other digit script or value above 4294967295 gives no number.
TEST(ClipSourceDisplayNumber, ReadsASCIIDigitsThatFitThirtyTwoBits) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"display:12", 12},
      {"display:007", 7},
      {"display:4294967295", 4294967295U},
      {"display:", std::nullopt},
      {"display:abc", std::nullopt},
      {"display:4294967296", std::nullopt},
      {"display:99999999999999999999", std::nullopt},
      {"display:+12", std::nullopt},
      {"display:-0", std::nullopt},
      {"display: 12", std::nullopt},
      {"display:12 ", std::nullopt},
      {"display:\u0661\u0662", std::nullopt},  // Arabic-Indic digits
      {"window:12", std::nullopt},
      {"Display:12", std::nullopt},
  };
  for (const auto& [id, number] : cases) {
    EXPECT_EQ(source(id, "", Kind::display).displayNumber(), number) << id;
  }
}

// A label is the name, then a middle dot and the kind word unless the name already contains that
// word under case folding, then " (n)" when the ordinal is 2 or more. "Emulator" alone lacks
// "Android Emulator", so the word is added. Phone and display add no word, and ordinals 1, 0 and
// -3 add nothing.
TEST(ClipSourceLabel, AddsTheKindUnlessNamedAndTheOrdinalFromTwo) {
  const std::vector<std::pair<ClipSource, std::string>> cases = {
      {source("device:a", "iPhone 15 Simulator", Kind::simulator), "iPhone 15 Simulator"},
      {source("device:a", "iPhone 15", Kind::simulator), "iPhone 15 \u00B7 Simulator"},
      {source("device:a", "iPhone SIMULATOR", Kind::simulator), "iPhone SIMULATOR"},
      // Folding, not lower-casing: a long s folds to "s".
      {source("device:a", "iPhone \u017Fimulator", Kind::simulator), "iPhone \u017Fimulator"},
      {source("window:1", "iPhone", Kind::mirrored, 2), "iPhone \u00B7 Mirrored (2)"},
      {source("window:1", "Pixel 7 API 34", Kind::androidEmulator), "Pixel 7 API 34 \u00B7 Android Emulator"},
      {source("window:1", "my android emulator", Kind::androidEmulator, 3), "my android emulator (3)"},
      {source("device:b", "Emulator", Kind::androidEmulator), "Emulator \u00B7 Android Emulator"},
      {source("device:b", "Pixel", Kind::phone, 12), "Pixel (12)"},
      {source("device:b", "Simulator", Kind::phone), "Simulator"},
      {source("display:1", "Display", Kind::display, 1), "Display"},
      {source("display:1", "Display", Kind::display, 0), "Display"},
      {source("display:1", "Display", Kind::display, -3), "Display"},
  };
  for (const auto& [clip, label] : cases) {
    EXPECT_EQ(clip.label(), label) << clip.name;
  }
}

// The name is trimmed and loses a trailing " (Simulator)". It is then cut before the first en dash
// with blanks around it, or failing that the first such hyphen, so " iPad - Air - 5 " keeps
// "iPad". Blank input gives an empty name.
TEST(ClipSourceNamesDeviceName, CutsTheSimulatorTitleToItsDevice) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"iPhone 15 Pro \u2013 iOS 17.2", "iPhone 15 Pro"},
      {"iPhone 15 \u2013 iOS 17 (Simulator)", "iPhone 15"},  // the suffix goes before the cut
      {"Pixel - 7 \u2013 x", "Pixel - 7"},                   // an en dash wins over an earlier hyphen
      {" iPad - Air - 5 ", "iPad"},
      {"\n iPhone 15 (Simulator)\n", "iPhone 15"},
      {"iPhone 15 (Simulator) ", "iPhone 15"},
      {"iPhone\u201315", "iPhone\u201315"},  // a dash without blanks is part of the name
      {"(Simulator)", "(Simulator)"},
      {" (Simulator)", "(Simulator)"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [text, name] : cases) {
    EXPECT_EQ(ClipSourceNames::deviceName(text), name) << testing::PrintToString(text);
  }
}

// The runtime is the trimmed text after the first en dash. A plain hyphen does not count, and
// nothing left after the dash gives no runtime.
TEST(ClipSourceNamesRuntime, TakesWhatFollowsTheFirstEnDash) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"iPhone 15 \u2013 iOS 17.2", "iOS 17.2"},
      {"iPhone 15 - iOS 17.2", std::nullopt},
      {"iPhone 15 \u2013 ", std::nullopt},
      {"iPhone 15 \u2013 \t", std::nullopt},
      {"a \u2013 b \u2013 c", "b \u2013 c"},
      {"iPhone \u2013 \tiOS 18\t", "iOS 18"},
      {"", std::nullopt},
  };
  for (const auto& [title, runtime] : cases) {
    EXPECT_EQ(ClipSourceNames::runtime(title), runtime) << title;
  }
}

// The phrase is matched case-insensitively, and its first occurrence decides the cut. A final
// colon followed only by number characters, or by nothing, is dropped; underscores become blanks
// and the result is trimmed. A title that is only the phrase, or one left empty, gives no name,
// while "Pixel 7" is used whole.
TEST(ClipSourceNamesEmulatorName, FindsTheDeviceInAnEmulatorTitle) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Android Emulator - Pixel_7_API_34:5554", "Pixel 7 API 34"},
      {"android emulator - Pixel_8", "Pixel 8"},
      {"My ANDROID EMULATOR - Tablet_X:5556 ", "Tablet X"},
      {"Android Emulator - a - b", "a - b"},  // the first occurrence
      // The Kelvin sign folds to one byte from three; the cut still lands
      // where the match ends in the title.
      {"\u212Aelvin ANDROID EMULATOR - Pixel_8", "Pixel 8"},
      {"android emulator", std::nullopt},
      {"  ANDROID EMULATOR\n", std::nullopt},
      {"Android Emulators", "Android Emulators"},
      {"Pixel:abc", "Pixel:abc"},  // not all numbers after the colon
      {"Pixel:", "Pixel"},
      {":5554", std::nullopt},
      {"a:1:2", "a:1"},
      {"Pixel_7:\u0665\u0665\u0665\u0664", "Pixel 7"},  // any number characters
      {"Android Emulator - Pixel:5554 x", "Pixel:5554 x"},
      {"Android Emulator - ___", std::nullopt},
      {"Pixel 7", "Pixel 7"},
      {"", std::nullopt},
  };
  for (const auto& [title, name] : cases) {
    EXPECT_EQ(ClipSourceNames::emulatorName(title), name) << testing::PrintToString(title);
  }
}

// Both texts reduce to lowercase letters and digits. They match when either key contains the
// other, checked against the device name and then the helper name. An empty key on either side
// never matches, so "--" and "" fail.
TEST(ClipSourceNamesWindowMatchesDevice, KeysContainEachOtherEitherWay) {
  struct Case {
    std::string title;
    std::string device;
    std::optional<std::string> helper;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"Pixel 7 \u2013 scrcpy", "Pixel 7", std::nullopt, true},  // "pixel7scrcpy" holds "pixel7"
      {"Pixel", "Pixel 7 Pro", std::nullopt, true},               // and the other way round
      {"Galaxy", "Pixel", "Galaxy S24", true},                    // through the helper name
      {"Galaxy", "Pixel", "", false},
      {"Galaxy", "Pixel", std::nullopt, false},
      {"x", "", std::nullopt, false},  // empty keys never match
      {"", "", std::nullopt, false},
      {"--", "Pixel", std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipSourceNames::windowMatchesDevice(c.title, c.device, c.helper), c.matches) << c.title << " / " << c.device;
  }
}

// With zero or one display the name is always "This Mac's screen". From two on it is the trimmed
// display name, or "Display" when that is blank.
TEST(ClipDisplayNames, NamesTheOnlyDisplayAsTheMacsScreen) {
  const ClipDisplayInfo studio{.id = 1, .name = " Studio Display\n"};
  const ClipDisplayInfo blank{.id = 2, .name = " \t"};
  EXPECT_EQ(ClipDisplayNames::name(studio, 0), "This Mac's screen");
  EXPECT_EQ(ClipDisplayNames::name(studio, 1), "This Mac's screen");
  EXPECT_EQ(ClipDisplayNames::name(studio, 2), "Studio Display");
  EXPECT_EQ(ClipDisplayNames::name(blank, 2), "Display");
}

// Only the first display whose id equals the mouse's moves to the front. The duplicate id 2 stays
// in place, and an unknown id, no mouse or a display already first leave the list unchanged.
TEST(ClipDisplayNames, OrderingMovesOnlyTheFirstDisplayUnderTheMouse) {
  const std::vector<ClipDisplayInfo> displays = {{1, "a"}, {2, "b"}, {3, "c"}, {2, "d"}};
  EXPECT_EQ(ClipDisplayNames::ordered(displays, std::nullopt), displays);
  EXPECT_EQ(ClipDisplayNames::ordered(displays, 9), displays);
  EXPECT_EQ(ClipDisplayNames::ordered(displays, 1), displays);
  const std::vector<ClipDisplayInfo> mouseOnTwo = {{2, "b"}, {1, "a"}, {3, "c"}, {2, "d"}};
  EXPECT_EQ(ClipDisplayNames::ordered(displays, 2), mouseOnTwo);
  EXPECT_TRUE(ClipDisplayNames::ordered({}, 2).empty());
}

}  // namespace
}  // namespace Kestrel::ClipSourceTests
