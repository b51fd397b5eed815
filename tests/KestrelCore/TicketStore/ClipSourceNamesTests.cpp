/*
 * Tests two name normalizers and one matcher. ClipSourceNames::key lower-cases a name and keeps
 * only letters with their marks and numbers. isGenericEmulatorName judges a name by that key.
 * EmbeddedDeviceRules::filtered keeps letters, marks and numbers of any script without changing
 * case.
 */
#include "KestrelCore/TicketStore/ClipSourceNames.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestrelCore/TicketStore/EmbeddedDeviceRules.hpp"

namespace Kestrel::ClipSourceNamesTests {
namespace {

TEST(ClipSourceNamesKey, KeepsLowerCaseLettersAndNumbersOnly) {
  // Spaces, hyphens, brackets and symbols go and letters are lower-cased, so "iphone-15-pro 2" and
  // its spaced, capitalised form share the key "iphone15pro2".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"iPhone 15 Pro (2)", "iphone15pro2"},
      {"iphone-15-pro 2", "iphone15pro2"},
      {"Galaxy S24 Ultra\u2122", "galaxys24ultra"},
      {"", ""},
      {" -_()!? \t", ""},
      {"\U0001F4F1 Phone \U0001F1EB\U0001F1F7", "phone"},
      // Letters keep their marks, and full mappings may grow a letter.
      {"Cafe\u0301 \u00C9", "cafe\u0301\u00E9"},
      {"\u0130PAD", "i\u0307pad"},
      {"STRASSE \u1E9E", "strasse\u00DF"},
      // A mark with no letter before it begins its own character and is dropped.
      {"\u0301x", "x"},
      // Numbers of every kind, letters of every script.
      {"\u00BD \u2162 \u0663 \u00B2", "\u00BD\u2172\u0663\u00B2"},
      {"\u65E5\u672C \u041F\u0438\u043A\u0441\u0435\u043B\u044C", "\u65E5\u672C\u043F\u0438\u043A\u0441\u0435\u043B\u044C"},
      // Ill-formed bytes never survive.
      {"a\xFF" "b\xC3", "ab"},
  };
  for (const auto& [name, key] : cases) {
    // The name is printed with PrintToString so that ill-formed bytes show in a failure message.
    EXPECT_EQ(ClipSourceNames::key(name), key) << testing::PrintToString(name);
  }
}

TEST(ClipSourceNamesGenericEmulator, MatchesOnTheKey) {
  // From the cases: "emulator" matches anywhere in the key, and "generic" only at its start. The
  // androidsdk and sdkgphone forms match, while "android" or "sdkphone" alone do not, and an empty
  // name never matches.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"sdk_gphone64_arm64", true},
      {"Android SDK built for x86", true},
      {"Pixel 8", false},
      {"Emulator-5554", true},
      {"My Emulator", true},
      {"Generic x86_64", true},
      {"generic", true},
      {"My generic phone", false},
      {"sdk gPhone x86", true},
      {"Android-SDK", true},
      {"Android", false},
      {"sdk phone", false},
      {"", false},
  };
  for (const auto& [name, generic] : cases) {
    EXPECT_EQ(ClipSourceNames::isGenericEmulatorName(name), generic) << name;
  }
}

TEST(EmbeddedDeviceRulesFiltered, KeepsLettersMarksAndNumbersOfAnyScript) {
  // Case is kept and marks survive after letters. Punctuation, spaces, joiners, no-break spaces,
  // emoji and ill-formed or cut bytes are dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"SM-G991B (Galaxy)", "SMG991BGalaxy"},
      {"Caf\u00E9 5", "Caf\u00E95"},
      {"Cafe\u0301", "Cafe\u0301"},
      {"\u0661\u0662 \u00BD \u2162", "\u0661\u0662\u00BD\u2162"},
      {"\u65E5\u672C_\u0416", "\u65E5\u672C\u0416"},
      {"a\u200Db\u00A0c\U0001F600", "abc"},
      {"Pixel\xFF" "8\xE2\x80", "Pixel8"},
      {"", ""},
  };
  for (const auto& [text, kept] : cases) {
    EXPECT_EQ(EmbeddedDeviceRules::filtered(text), kept) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace Kestrel::ClipSourceNamesTests
