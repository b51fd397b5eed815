/*
 * Checks OverlayOffer, which turns facts about a project into one offer kind and supplies the
 * texts of the overlay setup flow. decide ranks the facts by fixed priority, and holdsSetup tells
 * which kinds keep setup waiting. The text helpers fill in app names and counts, changeRows
 * shortens a change summary into rows with a symbol name, and mainFile picks the file the change
 * review is titled after.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Onboarding/OverlayOffer.hpp"

namespace Kestrel::OverlayOfferTests {
namespace {

using Kind = OverlayOffer::Kind;
using Facts = OverlayOffer::Facts;
using Row = OverlayOffer::ChangeRow;

TEST(OverlayOffer, DecideTakesTheFirstRuleThatApplies) {
  // Every flag set and both strings present, yet the second flag alone still decides notRead.
  const Facts everything{true, true, true, true, true, true, "Xcode has the project open", "boom"};
  struct Case {
    const char* name;
    Facts facts;
    OverlayOffer expected;
    bool holdsSetup;
  };
  // Facts are six flags, then a blocked reason and an error text. A false first flag gives
  // noProject, a true second flag notRead, a false third checking, and a true fourth or fifth
  // added. After that, a blocked reason beats a true sixth flag, which beats an error; with none,
  // the default cannot reason applies. Only checking and needed hold setup.
  const Case cases[] = {
      {"no project, whatever else", {false, true, true, true, true, true, "blocked", "e"}, {Kind::noProject, ""}, false},
      {"held, even when installed", everything, {Kind::notRead, ""}, false},
      {"still looking", {true, false, false, true, false, true, std::nullopt, std::nullopt}, {Kind::checking, ""}, true},
      {"installed", {true, false, true, true, false, false, "blocked", "e"}, {Kind::added, ""}, false},
      {"optional", {true, false, true, false, true, false, std::nullopt, std::nullopt}, {Kind::added, ""}, false},
      {"blocked beats a plan", {true, false, true, false, false, true, "Xcode has the project open", "e"},
       OverlayOffer::cannot("Xcode has the project open"), false},
      {"a plan beats an error", {true, false, true, false, false, true, std::nullopt, "e"}, {Kind::needed, ""}, true},
      {"an error", {true, false, true, false, false, false, std::nullopt, "the project file didn't parse"},
       OverlayOffer::cannot("the project file didn't parse"), false},
      {"neither plan nor error", {true, false, true, false, false, false, std::nullopt, std::nullopt},
       OverlayOffer::cannot("this kind of project isn't one it can change"), false},
  };
  for (const Case& c : cases) {
    const OverlayOffer offer = OverlayOffer::decide(c.facts);
    EXPECT_EQ(offer, c.expected) << c.name;
    EXPECT_EQ(offer.holdsSetup(), c.holdsSetup) << c.name;
  }
}

TEST(OverlayOffer, Texts) {
  EXPECT_EQ(OverlayOffer::title("Shop"), "Turn on the overlay in Shop");
  EXPECT_EQ(OverlayOffer::body,
            "QUIBO adds a small helper to your app, so you can circle bugs right in your app and your agent gets the "
            "exact file and line.");
  EXPECT_EQ(OverlayOffer::debugOnly, "Debug builds only. It never ships in the app your users download.");
  EXPECT_EQ(OverlayOffer::addButton("Shop"), "Add to Shop");
  EXPECT_EQ(OverlayOffer::skipButton, "Skip");
  EXPECT_EQ(OverlayOffer::panelButton, "Add");
  EXPECT_EQ(OverlayOffer::added("Shop", OverlayOffer::runLine("Shop", "Flutter")),
            "Added. Run Shop with flutter run to see the overlay.");
  EXPECT_EQ(OverlayOffer::failure("Shop", "Xcode has the project open"),
            "QUIBO couldn't add the overlay to Shop: Xcode has the project open. Here's how to add it by hand.");
  EXPECT_EQ(OverlayOffer::byHandLink(), "https://quibo.dev/docs/phone");
  EXPECT_EQ(OverlayOffer::doneWhenSkipped("Shop"), "The overlay isn't in Shop yet. Add it any time from the menu bar.");
  EXPECT_EQ(OverlayOffer::settingsTitleMissing("Shop"), "The overlay isn't in Shop yet");
  EXPECT_EQ(OverlayOffer::settingsSubtitleMissing,
            "Add it to circle bugs right in your app, with the exact file and line.");
  EXPECT_EQ(OverlayOffer::overlayAdded("Shop"), "Overlay added to Shop");
  EXPECT_EQ(OverlayOffer::addedStatus("Shop"), "Added to Shop");

  // Kinds compare exactly.
  const std::pair<std::optional<std::string>, std::string> runLines[] = {
      {"React Native", "Run Shop with npx react-native run-ios (or run-android)"},
      {"Flutter", "Run Shop with flutter run"},
      {"Android", "Build and run Shop from Android Studio"},
      {"React Native (Expo)", "Build and run Shop in Xcode"},
      {"flutter", "Build and run Shop in Xcode"},
      {std::nullopt, "Build and run Shop in Xcode"},
  };
  // runLine matches the kind exactly, so a differently cased kind, an unlisted one or none falls
  // back to the default build line.
  for (const auto& [kind, line] : runLines) EXPECT_EQ(OverlayOffer::runLine("Shop", kind), line);

  // The singular is used only for exactly 1; zero takes the plural.
  EXPECT_EQ(OverlayOffer::changesTitle(1, "Shop.xcodeproj"), "QUIBO makes 1 change to Shop.xcodeproj");
  EXPECT_EQ(OverlayOffer::changesTitle(0, "package.json"), "QUIBO makes 0 changes to package.json");
  EXPECT_EQ(OverlayOffer::changesTitle(3, "build.gradle"), "QUIBO makes 3 changes to build.gradle");
  // The step is clamped to the total, so 7 of 5 shows 5 of 5, and the counter is dropped when the
  // step is 0 or negative.
  EXPECT_EQ(OverlayOffer::addingStatus("Shop", 7, 5), "Adding to Shop\u2026 5 of 5");
  EXPECT_EQ(OverlayOffer::addingStatus("Shop", 2, 5), "Adding to Shop\u2026 2 of 5");
  EXPECT_EQ(OverlayOffer::addingStatus("Shop", 0, 5), "Adding to Shop\u2026");
  EXPECT_EQ(OverlayOffer::addingStatus("Shop", -3, 5), "Adding to Shop\u2026");
}

// Leading whitespace is trimmed, and text is cut at " (", ";" or ". " while dots inside names
// stay. Whitespace-only and "..." lines give no row, and a line starting with "(" is kept whole.
// Symbols default to doc.text: the package and PLUGIN lines map to shippingbox, and the
// linker-flag and Debug lines to slider.horizontal.3.
TEST(OverlayOffer, ChangeRowsKeepTheFirstClauseWithASymbol) {
  const std::vector<std::string> summary = {
      " Adds the QUIBO package (from GitHub).",
      "Shop \u203A Debug \u203A OTHER_LDFLAGS keeps -ObjC; nothing else",
      "Writes Info.plist keys. Two of them are new",
      "Uses the package and the linker flags",
      "PLUGIN added to app.json",
      "Debug: builds with the helper",
      " \t ",
      "...",
      "(only a remark)",
  };
  EXPECT_EQ(OverlayOffer::changeRows(summary),
            (std::vector<Row>{{"Adds the QUIBO package", "shippingbox"},
                              {"Shop \u203A Debug \u203A OTHER_LDFLAGS keeps -ObjC", "slider.horizontal.3"},
                              {"Writes Info.plist keys", "doc.text"},
                              {"Uses the package and the linker flags", "shippingbox"},
                              {"PLUGIN added to app.json", "shippingbox"},
                              {"Debug: builds with the helper", "slider.horizontal.3"},
                              {"(only a remark)", "doc.text"}}));
  // Each of these wordings must map to some symbol other than the default.
  for (const char* line : {"Adds 2 dependencies", "Installs pods", "Sets the linker flags", "Keeps your settings"}) {
    EXPECT_NE(OverlayOffer::symbol(line), "doc.text") << line;
  }
  EXPECT_EQ(OverlayOffer::symbol("Runs what it installs"), "doc.text");  // "installs " needs its space
}

// Paths reduce to their last component, or to the .xcodeproj directory holding a project.pbxproj,
// and that project wins wherever it is listed. package.json beats app.json and pubspec.yaml,
// pubspec.yaml beats a source file, and Info.plist beats Podfile. Between build.gradle and
// settings.gradle.kts the one listed first wins, and no paths falls back to the app name.
TEST(OverlayOffer, MainFileNamesTheReview) {
  struct Case {
    std::vector<std::string> paths;
    std::string expected;
  };
  const Case cases[] = {
      {{"ios/Shop.xcodeproj/project.pbxproj", "package.json"}, "Shop.xcodeproj"},
      {{"package.json", "ios/Shop.xcodeproj/project.pbxproj"}, "Shop.xcodeproj"},
      {{"app.json", "sub/package.json", "pubspec.yaml"}, "package.json"},
      {{"lib/main.dart", "pubspec.yaml"}, "pubspec.yaml"},
      {{"app/src/Main.kt", "app/build.gradle", "settings.gradle.kts"}, "build.gradle"},
      {{"settings.gradle.kts", "app/build.gradle"}, "settings.gradle.kts"},
      {{"ios/Runner/Info.plist", "ios/Podfile"}, "Info.plist"},
      {{"Shop.xcodeproj"}, "Shop.xcodeproj"},
      {{}, "Shop"},
  };
  for (const Case& c : cases) EXPECT_EQ(OverlayOffer::mainFile(c.paths, "Shop"), c.expected) << c.expected;
}

}  // namespace
}  // namespace Kestrel::OverlayOfferTests
