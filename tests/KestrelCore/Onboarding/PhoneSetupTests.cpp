/*
 * Table-driven checks of the onboarding helpers that turn what is known about the chosen project
 * and the connected phones into the states and text the setup steps show. PhoneSetup::state takes
 * a project name, a HelperState, an AppIdentity, the connected apps and an approval-pending flag,
 * and returns a whole PhoneSetupState. HelperStates::from produces that HelperState from an
 * install status. ProjectKindText, ProjectHow and InstallAreas are checked the same way: each case
 * is compared as a whole value, so any changed field or word fails with the case's name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/Onboarding/InstallAreas.hpp"
#include "KestrelCore/Onboarding/PhoneSetup.hpp"
#include "KestrelCore/Onboarding/ProjectHow.hpp"
#include "KestrelCore/Onboarding/ProjectKindText.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::PhoneSetupTests {
namespace {

using namespace TestSupport;
using Kind = DetectedProject::Kind;
using Tick = SetupTick;

// The id com.shop.app sits in this identity's first and third lists, so the shop app below, which
// reports that id, is judged the project's own.
const AppIdentity shopIdentity{{"com.shop.app"}, {}, {"com.shop.app"}, std::nullopt};
// Matches shopIdentity. Its "Debug" configuration and "Wi-Fi" route reappear in the expected text,
// with the route placed before the device name in the subtitle.
const ConnectedApp shop{"Sam's iPhone", "Shop", "com.shop.app", false, "Debug", "Wi-Fi"};
const ConnectedApp notes{"Pixel 8", "Notes", "com.notes", true, std::nullopt, "USB"};
// Has no id, device name or route, so nothing about it can be compared against an identity.
const ConnectedApp mystery{"", "Mystery", std::nullopt, false, std::nullopt, ""};

TEST(PhoneSetup, StateFromTheHelperAndTheConnectedApps) {
  struct Case {
    const char* name;
    PhoneSetupInput input;
    PhoneSetupState expected;
  };
  // In the first case notes comes first in the list, yet shop is the belonging app, so a matching
  // app is found past the first one. In the second case nothing belongs, and the first listed app,
  // mystery, is reported as the other app with IdentityMatch::unknown. With no apps, the connected
  // line and the match stay empty. Compare the third and last cases: both have no apps, yet the
  // two booleans differ.
  const Case cases[] = {
      {"only the second app is the project's",
       {"Shop", HelperState::installed, shopIdentity, {notes, shop}, false},
       {SetupLine{Tick::done, "Overlay added to Shop", "Debug builds only"}, true, true,
        SetupLine{Tick::done, "Shop is connected", "Wi-Fi \u00B7 Sam's iPhone"}, shop, std::nullopt,
        IdentityMatch::yes}},
      {"an app that can't be compared",
       {std::nullopt, HelperState::partial, shopIdentity, {mystery, notes}, false},
       {SetupLine{Tick::active, "Turn on the overlay in your project", "Debug builds only. Undo anytime."}, true, true,
        SetupLine{Tick::caution, "Mystery is connected",
                  "QUIBO can't tell whether that's your project: its app ids can't be read from the project."},
        std::nullopt, mystery, IdentityMatch::unknown}},
      {"no apps but a phone awaiting approval",
       {"Shop", HelperState::unknown, shopIdentity, {}, true},
       {SetupLine{Tick::caution, "Choose your project first", "QUIBO adds itself to one app's Debug builds."}, true,
        true, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"not needed, another app",
       {"Shop", HelperState::notNeeded, shopIdentity, {notes}, false},
       {std::nullopt, true, false,
        SetupLine{Tick::caution, "Notes connected. That's not Shop.", "QUIBO is set up for Shop."}, std::nullopt,
        notes, IdentityMatch::no}},
      {"nothing yet",
       {"Shop", HelperState::notInstalled, shopIdentity, {}, false},
       {SetupLine{Tick::active, "Turn on the overlay in Shop", "Debug builds only. Undo anytime."}, false, false,
        std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const PhoneSetupState state = PhoneSetup::state(c.input);
    EXPECT_EQ(state, c.expected) << c.name;
    // readyForCheck is expected to be true exactly when a belonging app was found, in every case
    // of the table.
    EXPECT_EQ(state.readyForCheck(), c.expected.belonging.has_value()) << c.name;
  }

  // Route and device name leave out whichever is empty.
  ConnectedApp bare = shop;
  // With the device name empty, the subtitle is just the route, with no separator left behind.
  bare.deviceName.clear();
  EXPECT_EQ(PhoneSetup::state({"Shop", HelperState::installed, shopIdentity, {bare}, false}).connected->subtitle,
            "Wi-Fi");
  // With both parts empty, the subtitle is the empty string rather than a lone separator.
  bare.route.clear();
  EXPECT_EQ(PhoneSetup::state({"Shop", HelperState::installed, shopIdentity, {bare}, false}).connected->subtitle, "");
}

// A status alone or a project alone is not enough: either one missing gives unknown.
TEST(HelperState, FromTheInstallStatusOfAChosenProject) {
  const DetectedProject project{Kind::xcode, "Shop", "."};
  EXPECT_EQ(HelperStates::from(InstallStatus::installed(), std::nullopt), HelperState::unknown);
  EXPECT_EQ(HelperStates::from(std::nullopt, project), HelperState::unknown);
  EXPECT_EQ(HelperStates::from(InstallStatus::installed(), project), HelperState::installed);
  EXPECT_EQ(HelperStates::from(InstallStatus::notInstalled(), project), HelperState::notInstalled);
  EXPECT_EQ(HelperStates::from(InstallStatus::partial({"the Info.plist keys"}), project), HelperState::partial);
  // A blocked install is treated like notInstalled rather than getting a state of its own.
  EXPECT_EQ(HelperStates::from(InstallStatus::blocked("Xcode has the project open."), project),
            HelperState::notInstalled);
}

TEST(ProjectKindText, TitlesAndPlatformParts) {
  // Builds a project of the given kind with its iOS and Android folder flags set, so the parts can
  // be checked against the folders.
  const auto project = [](Kind kind, bool ios, bool android) {
    DetectedProject p{kind, "Shop", "."};
    p.hasIOSFolder = ios;
    p.hasAndroidFolder = android;
    return p;
  };
  // compose sets androidCompose true and views sets it false. A default AppIdentity leaves it at
  // its default, and the title stays plain, as the last two cases show.
  AppIdentity compose;
  compose.androidCompose = true;
  AppIdentity views;
  views.androidCompose = false;
  struct Case {
    DetectedProject project;
    std::optional<AppIdentity> identity;
    std::string_view title;
    std::vector<std::string> parts;
  };
  // Native kinds list their own platform regardless of folders: swiftUI lists iOS with no folders,
  // and android lists only Android even with an iOS folder. uiKit with an Android folder lists
  // both. React Native, Expo and Flutter list just the folders present.
  const Case cases[] = {
      {project(Kind::swiftUI, false, false), std::nullopt, "Native iOS (SwiftUI)", {"iOS"}},
      {project(Kind::uiKit, false, true), std::nullopt, "Native iOS (UIKit)", {"iOS", "Android"}},
      {project(Kind::xcode, true, false), std::nullopt, "Native iOS", {"iOS"}},
      {project(Kind::reactNative, true, true), std::nullopt, "React Native", {"iOS", "Android"}},
      {project(Kind::expo, false, false), std::nullopt, "React Native (Expo)", {}},
      {project(Kind::flutter, false, true), std::nullopt, "Flutter", {"Android"}},
      {project(Kind::android, true, true), compose, "Native Android (Compose)", {"Android"}},
      {project(Kind::android, false, true), views, "Native Android (Views)", {"Android"}},
      {project(Kind::android, false, true), AppIdentity{}, "Native Android", {"Android"}},
      {project(Kind::android, false, true), std::nullopt, "Native Android", {"Android"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProjectKindText::title(c.project, c.identity), c.title);
    EXPECT_EQ(ProjectKindText::parts(c.project), c.parts) << c.title;
  }
}

TEST(ProjectHow, SentencesAndJSON) {
  struct Case {
    ProjectHow how;
    std::string sentence;
    std::string json;
  };
  // The JSON carries the kind as a string, the source as its integer position (agentSession 0 up
  // to simulatorApp 4), and detail only when one was given. found without a detail gives a generic
  // sentence.
  const Case cases[] = {
      {ProjectHow::found(ProjectSource::agentSession, "Claude Code"), "From your open Claude Code chat",
       R"({"kind":"found","source":0,"detail":"Claude Code"})"},
      {ProjectHow::found(ProjectSource::agentSession), "From your open agent chat", R"({"kind":"found","source":0})"},
      {ProjectHow::found(ProjectSource::metro), "From the Metro server that's running",
       R"({"kind":"found","source":1})"},
      {ProjectHow::found(ProjectSource::flutterRun), "From the flutter run that's going",
       R"({"kind":"found","source":2})"},
      {ProjectHow::found(ProjectSource::xcode), "From Xcode's latest build", R"({"kind":"found","source":3})"},
      {ProjectHow::found(ProjectSource::simulatorApp, "Shop"), "From the app open in the Simulator",
       R"({"kind":"found","source":4,"detail":"Shop"})"},
      {ProjectHow::chosen(), "Chosen by you", R"({"kind":"chosen"})"},
      {ProjectHow::earlier(), "Chosen earlier", R"({"kind":"earlier"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.how.sentence(), c.sentence);
    EXPECT_EQ(compact(c.how), c.json);
    expectRoundTrip(c.how);
  }
  // Detail takes part in equality, so the same source with and without a detail compares unequal.
  EXPECT_NE(ProjectHow::found(ProjectSource::metro), ProjectHow::found(ProjectSource::metro, "x"));
  EXPECT_NE(ProjectHow::chosen(), ProjectHow::earlier());

  // Newer or odd values still read; what cannot be a value fails.
  EXPECT_EQ(decode<ProjectHow>(R"({"kind":"found","source":9})"), ProjectHow::found(ProjectSource::agentSession));
  // Integers outside the known sources, here 9 and -1, fall back to agentSession, and any detail
  // is kept.
  EXPECT_EQ(decode<ProjectHow>(R"({"kind":"found","source":-1,"detail":"Zed"})"),
            ProjectHow::found(ProjectSource::agentSession, "Zed"));
  // A whole number written as a float is accepted, so 3.0 reads as xcode.
  EXPECT_EQ(decode<ProjectHow>(R"({"kind":"found","source":3.0})"), ProjectHow::found(ProjectSource::xcode));
  // An unknown kind string reads as earlier, and its source is ignored even when it is not a
  // number.
  EXPECT_EQ(decode<ProjectHow>(R"({"kind":"picked","source":"x"})"), ProjectHow::earlier());
  // For chosen, the source and detail are not read at all, so a numeric detail does no harm.
  EXPECT_EQ(decode<ProjectHow>(R"({"kind":"chosen","source":2,"detail":5})"), ProjectHow::chosen());
  // Each of these must fail: no kind or a non-string kind; found with a missing, null, string or
  // fractional source; found with a non-string detail; and a top-level array.
  for (const char* bad : {R"({})", R"({"source":1})", R"({"kind":3})", R"({"kind":"found"})",
                          R"({"kind":"found","source":"1"})", R"({"kind":"found","source":1.5})",
                          R"({"kind":"found","source":null})", R"({"kind":"found","source":1,"detail":2})", "[]"}) {
    EXPECT_THROW((void)decode<ProjectHow>(bad), DecodingError) << bad;
  }
}

TEST(InstallAreas, GroupsFilesAndCommandsByPlatform) {
  // Turns paths into FileChanges whose second field is empty and whose third is "x", so only the
  // paths and commands decide the grouping.
  const auto plan = [](std::vector<std::string> paths, std::vector<InstallPlan::Command> pre,
                       std::vector<InstallPlan::Command> commands) {
    InstallPlan p;
    for (std::string& path : paths) p.changes.push_back(FileChange{std::move(path), "", "x"});
    p.preCommands = std::move(pre);
    p.commands = std::move(commands);
    return p;
  };
  struct Case {
    const char* name;
    InstallPlan plan;
    DetectedProject project;
    std::vector<InstallArea> expected;
  };
  // Areas come out with iOS first, then Android, then the language area (JavaScript, "JavaScript
  // and Expo", Dart or Project), whatever order the plan lists them in. Paths under the project
  // root are shown relative to it, matched by whole folder, so application/android/y is not inside
  // app. Paths outside the root go to the language area even when they name ios. Commands are
  // joined by spaces; a word with a quote is wrapped in single quotes with the quote written as
  // '\'', and an empty word becomes ''. Empty commands are dropped, and an empty area is left out.
  const Case cases[] = {
      {"React Native in the root: iOS ranks first though JavaScript came first",
       plan({"package.json", "ios/Podfile"}, {}, {{"pod", "install"}}),
       {Kind::reactNative, "Shop", "."},
       {{"iOS", {"ios/Podfile"}, {"pod install"}}, {"JavaScript", {"package.json"}, {}}}},
      {"React Native in app/: paths inside it shown relative, others as they are",
       plan({"app/ios/Podfile", "app/package.json", "shared/ios/x", "application/android/y"}, {}, {}),
       {Kind::reactNative, "Shop", "app"},
       {{"iOS", {"ios/Podfile"}, {}}, {"JavaScript", {"package.json", "shared/ios/x", "application/android/y"}, {}}}},
      {"Expo, pre-commands first",
       plan({"app.json", "android/app/build.gradle"}, {{"npx", "expo", "install", "quibo-react-native"}},
            {{"./gradlew", "assembleDebug"}}),
       {Kind::expo, "Shop", "."},
       {{"Android", {"android/app/build.gradle"}, {"./gradlew assembleDebug"}},
        {"JavaScript and Expo", {"app.json"}, {"npx expo install quibo-react-native"}}}},
      {"Flutter",
       plan({"pubspec.yaml", "ios/Runner/Info.plist"}, {}, {{"flutter", "pub", "get"}, {"gradle", "build"}}),
       {Kind::flutter, "Shop", "."},
       {{"iOS", {"ios/Runner/Info.plist"}, {}}, {"Android", {}, {"gradle build"}}, {"Dart", {"pubspec.yaml"}, {"flutter pub get"}}}},
      {"a native iOS plan running npm, a quoted and an empty word, an empty command",
       plan({"Shop.xcodeproj/project.pbxproj", "android/x"}, {{}},
            {{"npm", "install", "it's here", ""}, {"xcodebuild", "-resolvePackageDependencies"}}),
       {Kind::swiftUI, "Shop", "."},
       {{"iOS", {"Shop.xcodeproj/project.pbxproj", "android/x"}, {"xcodebuild -resolvePackageDependencies"}},
        {"Project", {}, {"npm install 'it'\\''s here' ''"}}}},
      {"native Android",
       plan({"app/build.gradle.kts", "ios/x"}, {}, {{"pod", "install"}}),
       {Kind::android, "Shop", "."},
       {{"iOS", {}, {"pod install"}}, {"Android", {"app/build.gradle.kts", "ios/x"}, {}}}},
      {"nothing", plan({}, {{}}, {}), {Kind::expo, "Shop", "."}, {}},
  };
  // In the native cases every file goes to the kind's own platform, even android/x in an iOS plan.
  // Commands land by their tool instead: pod install sits under iOS in an Android plan, and npm
  // goes to Project.
  for (const Case& c : cases) EXPECT_EQ(InstallAreas::group(c.plan, c.project), c.expected) << c.name;
}

}  // namespace
}  // namespace Kestrel::PhoneSetupTests
