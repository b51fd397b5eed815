/*
 * Tests how a device's shown name and model line are built from its model identifier, OS name and
 * optional user-given name. `DeviceNames::display` and `DeviceInfo::displayName` must agree on
 * every table row, and `modelLine` adds the bracketed raw identifier when one is found. The
 * remaining tests cover the building blocks one by one: white-space tidying, the marketing-name
 * table, the family rule for unknown identifiers, suffix stripping, emulator detection and the
 * platform fallback label. `describe` makes control and non-ASCII bytes visible in failure traces.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/DeviceInfo.hpp"
#include "KestrelProtocol/Model/DeviceNames.hpp"

namespace Kestrel::DeviceNamesTests {
namespace {

// One row of the display table; `display` is expected from both the free function and the
// `DeviceInfo` member, and `modelLine` from `DeviceInfo::modelLine`.
struct DeviceCase {
  std::string model;
  std::string osName;
  std::optional<std::string> name;
  std::string display;
  std::string modelLine;
};

// Builds a `DeviceInfo` with only the three inputs the naming code reads; every other field keeps
// its default.
DeviceInfo device(const DeviceCase& c) {
  DeviceInfo info;
  info.model = c.model;
  info.osName = c.osName;
  info.name = c.name;
  return info;
}

// Escapes each byte outside printable ASCII as `\xHH`, so a UTF-8 no-break space (bytes C2 A0)
// traces as `\xC2\xA0` instead of an invisible gap.
std::string describe(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F) {
      out += ch;
    } else {
      static constexpr char hex[] = "0123456789ABCDEF";
      out += "\\x";
      // The high nibble selects the first hex digit and the low nibble the second: byte 0xC2 gives
      // `hex[0xC]` then `hex[0x2]`.
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    }
  }
  return out;
}

TEST(DeviceNames, DisplayNameAndModelLine) {
  // The bracket is left off when there is no raw identifier (tidied free text, emulators, generic
  // models) or when the display already equals the identifier, as in the row whose given name is
  // the identifier itself.
  const std::vector<DeviceCase> cases = {
      // Marketing name from the table, identifier in brackets.
      {"iPhone15,2", "iOS", std::nullopt, "iPhone 14 Pro", "iPhone 14 Pro [iPhone15,2]"},
      {"iPhone16,1 (Simulator)", "iOS", std::nullopt, "iPhone 15 Pro (Simulator)",
       "iPhone 15 Pro (Simulator) [iPhone16,1]"},
      {"iPod9,1", "iOS", std::nullopt, "iPod touch (7th generation)", "iPod touch (7th generation) [iPod9,1]"},
      // A given name wins and keeps exactly one simulator suffix.
      {"iPhone15,2 (Simulator)", "iOS", "Lab iPhone", "Lab iPhone (Simulator)",
       "Lab iPhone (Simulator) [iPhone15,2]"},
      {"iPhone15,2 (Simulator)", "iOS", "Lab iPhone (Simulator)", "Lab iPhone (Simulator)",
       "Lab iPhone (Simulator) [iPhone15,2]"},
      {"iPhone15,2 (Simulator)", "iOS", "  Lab iPhone (Simulator)\n", "Lab iPhone (Simulator)",
       "Lab iPhone (Simulator) [iPhone15,2]"},
      {"iPhone15,2", "iOS", "Lab iPhone (Simulator)", "Lab iPhone (Simulator)",
       "Lab iPhone (Simulator) [iPhone15,2]"},
      {"iPhone15,2", "iOS", "iPhone15,2", "iPhone15,2", "iPhone15,2"},
      {"Pixel   8", "Android", "  My\nPixel ", "My Pixel", "My Pixel"},
      // A name of nothing but white space is no name.
      {"iPhone15,2", "iOS", "", "iPhone 14 Pro", "iPhone 14 Pro [iPhone15,2]"},
      {"iPhone15,2", "iOS", " \t\n\u00A0\u2028", "iPhone 14 Pro", "iPhone 14 Pro [iPhone15,2]"},
      // Family for identifiers the table does not know.
      {"iPhone99,9", "iOS", std::nullopt, "iPhone", "iPhone [iPhone99,9]"},
      {"iPadOS17,1", "iPadOS", std::nullopt, "iPad", "iPad [iPadOS17,1]"},
      // Family is tried before the emulator test.
      {"iPhoneEmulator1,1", "iOS", std::nullopt, "iPhone", "iPhone [iPhoneEmulator1,1]"},
      // Emulators never carry the simulator suffix.
      {"sdk_gphone64_arm64", "Android", std::nullopt, "Android emulator", "Android emulator"},
      {"emulator (Simulator)", "iOS", std::nullopt, "Android emulator", "Android emulator"},
      {"generic (Simulator)", "Android", "", "Android emulator", "Android emulator"},
      // Empty and generic models fall back to the platform word.
      {"", "Android", std::nullopt, "Android device", "Android device"},
      {"", "watchOS", std::nullopt, "Device", "Device"},
      {" \n ", "", std::nullopt, "iPhone", "iPhone"},
      {"arm64 (Simulator)", "iOS", std::nullopt, "iPhone (Simulator)", "iPhone (Simulator)"},
      {"Unknown", "iPadOS", std::nullopt, "iPad", "iPad"},
      {"ARM64", "iPadOS", std::nullopt, "iPad", "iPad"},
      {"x86_64 (Simulator)", "iPadOS", std::nullopt, "iPad (Simulator)", "iPad (Simulator)"},
      // Anything else is shown as it came, tidied.
      {"SM-G991B", "Android", std::nullopt, "SM-G991B", "SM-G991B"},
      {"Pixel   8", "Android", std::nullopt, "Pixel 8", "Pixel 8"},
      {"iphone15,2", "iOS", std::nullopt, "iphone15,2", "iphone15,2"},
      // Blanks before the suffix are trimmed for the display name but not for
      // the identifier, so the model line has no brackets.
      {"iPhone15,2  (Simulator)", "iOS", std::nullopt, "iPhone 14 Pro (Simulator)", "iPhone 14 Pro (Simulator)"},
      {"iPhone15,2\u00A0\t (Simulator)", "iOS", std::nullopt, "iPhone 14 Pro (Simulator)",
       "iPhone 14 Pro (Simulator)"},
      {" iPhone15,2 (Simulator)\n", "iOS", std::nullopt, "iPhone 14 Pro (Simulator)",
       "iPhone 14 Pro (Simulator) [iPhone15,2]"},
      // A line break is not a blank: it stays on the model, which then names
      // nothing the table or the family rule know.
      {"iPhone15,2\n (Simulator)", "iOS", std::nullopt, "iPhone15,2 (Simulator)", "iPhone15,2 (Simulator)"},
  };
  // Each trace shows the escaped inputs, so a failure in the loop names its row.
  for (const auto& c : cases) {
    SCOPED_TRACE("model \"" + describe(c.model) + "\", OS \"" + c.osName + "\", name " +
                 (c.name ? "\"" + describe(*c.name) + "\"" : std::string("absent")));
    // The free function and the `DeviceInfo` member must give the same tidied text for every row.
    EXPECT_EQ(DeviceNames::display(c.model, c.osName, c.name), c.display);
    const DeviceInfo info = device(c);
    EXPECT_EQ(info.displayName(), c.display);
    EXPECT_EQ(info.modelLine(), c.modelLine);
  }
}

TEST(DeviceNames, DisplayNameIsUntidied) {
  // `displayName` picks the source text but does not tidy it: runs of spaces and line breaks in
  // the model survive, and a given name loses only its outer blanks (the inner double space in the
  // third case stays).
  EXPECT_EQ(DeviceNames::displayName("Pixel   8", "Android", std::nullopt), "Pixel   8");
  EXPECT_EQ(DeviceNames::displayName("iPhone15,2\n (Simulator)", "iOS", std::nullopt), "iPhone15,2\n (Simulator)");
  EXPECT_EQ(DeviceNames::displayName("x", "iOS", " My  Phone "), "My  Phone");
}

TEST(DeviceNames, Tidy) {
  // Tidying trims both ends and turns every run of Unicode white space into a single ASCII space;
  // CR LF is one run, so it becomes one space.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"  \t\n \r\n", ""},
      {"word", "word"},
      {"  a\u00A0b\r\nc ", "a b c"},
      {"a\u2028b\u2029c\u0085d\u3000e\u000Bf\u000Cg", "a b c d e f g"},
      // Zero-width space is not white space.
      {"a\u200Bb", "a\u200Bb"},
      // Bytes that are not UTF-8 stay where they were.
      {" a\xFF  \xC3 b", "a\xFF \xC3 b"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(describe(text));
    EXPECT_EQ(DeviceNames::tidy(text), expected);
  }
}

// Lookup is exact: a leading or trailing blank, a change of letter case or an identifier missing
// from the table all give no name.
TEST(DeviceNames, MarketingName) {
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"iPhone15,2", "iPhone 14 Pro"},
      {"iPhone8,1", "iPhone 6s"},
      {"iPhone19,3", "iPhone 18 Pro Max"},
      {"iPad5,1", "iPad mini 4"},
      {"iPad14,4", "iPad Pro (11-inch) (4th generation) (16GB)"},
      {"iPad17,4", "iPad Pro 13-inch (M5)"},
      {"iPod9,1", "iPod touch (7th generation)"},
      {" iPhone15,2", std::nullopt},
      {"iPhone15,2 ", std::nullopt},
      {"iphone15,2", std::nullopt},
      {"IPAD14,4", std::nullopt},
      {"iPhone15,1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [identifier, expected] : cases) {
    SCOPED_TRACE(identifier);
    EXPECT_EQ(DeviceNames::marketingName(identifier), expected);
  }
}

TEST(DeviceNames, Family) {
  // The prefix must match with exact letter case; after it the text must end in a number, a comma
  // and a number, with nothing after the second number.
  const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
      {"iPhone17,3", "iPhone"},
      {"iPad16,6", "iPad"},
      {"iPod9,1", "iPod touch"},
      {"iPadOS17,1", "iPad"},
      // Whatever lies between the prefix and the first number is not examined.
      {"iPhone 15,2", "iPhone"},
      // Unicode numerics count, not only ASCII digits.
      {"iPhone\u0661\u0665,\u0662", "iPhone"},
      {"iPad\u00BD,\u216B", "iPad"},
      {"iPhone,3", std::nullopt},
      {"iPhone14a,2", std::nullopt},
      {"iPhone14,2b", std::nullopt},
      {"iPhone14,2,1", std::nullopt},
      {"iPhone 15", std::nullopt},
      {"iPhone15,", std::nullopt},
      {"iPhone15,2 ", std::nullopt},
      {"iphone15,2", std::nullopt},
      {"Phone15,2", std::nullopt},
      {"iPhone15,\xFF", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [identifier, expected] : cases) {
    SCOPED_TRACE(describe(identifier));
    EXPECT_EQ(DeviceNames::family(identifier), expected);
  }
}

// Outer white space is trimmed, one simulator suffix is removed, and what remains must pass the
// family rule, so any leftover blank or a second suffix gives no identifier.
TEST(DeviceNames, RawIdentifier) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"iPhone15,2", "iPhone15,2"},
      {" iPhone15,2 (Simulator)\n", "iPhone15,2"},
      {"iPadOS17,1 (Simulator)", "iPadOS17,1"},
      // The space left before the removed suffix is kept, and spoils it.
      {"iPhone15,2  (Simulator)", std::nullopt},
      {"iPhone15,2 (Simulator) (Simulator)", std::nullopt},
      {"SM-G991B", std::nullopt},
      {"arm64 (Simulator)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [model, expected] : cases) {
    SCOPED_TRACE(describe(model));
    EXPECT_EQ(DeviceNames::rawIdentifier(model), expected);
  }
}

TEST(DeviceNames, IsAndroidEmulator) {
  // Letter case is ignored. `generic` and `google_sdk` count only at the start of the model
  // (`x_generic` and `my google_sdk` are false), while `emulator` also matches in the middle of
  // the text.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"sdk_gphone64_arm64", true},
      {"SDK_GPHONE_X86", true},
      {"My Emulator", true},
      {"generic_x86_arm", true},
      {"Generic", true},
      {"x_generic", false},
      {"google_sdk", true},
      {"Google_SDK_x86", true},
      {"my google_sdk", false},
      {"Android SDK built for x86", true},
      {"Pixel 8", false},
      {"", false},
  };
  for (const auto& [model, expected] : cases) {
    SCOPED_TRACE(model);
    EXPECT_EQ(DeviceNames::isAndroidEmulator(model), expected);
  }
}

TEST(DeviceNames, PlatformLabel) {
  // The OS name must match exactly; an empty name gets the same label as iOS, and any other text,
  // including a different letter case or a leading blank, gets the generic word.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {"iPadOS", "iPad"}, {"Android", "Android device"}, {"iOS", "iPhone"}, {"", "iPhone"},
      {"ios", "Device"},  {" iOS", "Device"},            {"macOS", "Device"},
  };
  for (const auto& [osName, expected] : cases) {
    SCOPED_TRACE(osName);
    EXPECT_EQ(DeviceNames::platformLabel(osName), expected);
  }
}

TEST(DeviceNames, SimulatorSuffix) {
  EXPECT_EQ(DeviceNames::simulatorSuffix, " (Simulator)");
  // The 12 bytes are the leading space plus the 11 characters of `(Simulator)`; stripping the
  // suffix depends on this exact length.
  EXPECT_EQ(DeviceNames::simulatorSuffix.size(), 12u);
}

}  // namespace
}  // namespace Kestrel::DeviceNamesTests
