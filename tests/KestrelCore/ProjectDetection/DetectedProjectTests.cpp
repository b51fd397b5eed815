/*
 * Pins the JSON form of DetectedProject and the fixed facts each Kind and Generator carries.
 * Encoding always writes kind, name, directory and the two folder flags, and adds an optional key
 * only when it is set. Decoding rejects a missing required key or a raw value in the wrong case.
 * Both a bare and a fully filled project must survive a round trip unchanged.
 */
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

#include <gtest/gtest.h>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DetectedProjectTests {
namespace {

using Kind = DetectedProject::Kind;
using Generator = DetectedProject::Generator;

TEST(DetectedProject, WritesTheFiveRequiredKeysAndOnlyPresentOptionalOnes) {
  DetectedProject bare;
  bare.kind = Kind::android;
  bare.name = "Shop";
  bare.directory = ".";
  // With no optional field set, the output is exactly the five required keys in this order.
  EXPECT_EQ(TestSupport::compact(bare),
            R"({"kind":"android","name":"Shop","directory":".","hasIOSFolder":false,"hasAndroidFolder":false})");
  TestSupport::expectRoundTrip(bare);

  // Given in order: kind, name, directory, Xcode project, workspace, Gradle folder, module,
  // package manager, iOS and Android folder flags, generator.
  DetectedProject full{Kind::expo, "mobile", "apps/mobile", "apps/mobile/ios/M.xcodeproj",
                       "apps/mobile/ios/M.xcworkspace", "apps/mobile/android", "app",
                       ReactNativeInstaller::PackageManager::pnpm, true, true, Generator::tuist};
  TestSupport::expectRoundTrip(full);
  EXPECT_NE(TestSupport::compact(full).find(R"("packageManager":"pnpm")"), std::string::npos);
  EXPECT_NE(TestSupport::compact(full).find(R"("generator":"tuist")"), std::string::npos);

  // Each fails for its own reason: hasIOSFolder is missing, the kind is spelled "ReactNative"
  // rather than "reactNative", and the package manager is in upper case.
  for (const char* json : {R"({"kind":"xcode","name":"A","directory":".","hasAndroidFolder":false})",
                           R"({"kind":"ReactNative","name":"A","directory":".","hasIOSFolder":false,"hasAndroidFolder":false})",
                           R"({"kind":"xcode","name":"A","directory":".","hasIOSFolder":false,"hasAndroidFolder":false,"packageManager":"NPM"})"}) {
    TestSupport::decodeError<DetectedProject>(json);
  }
}

TEST(DetectedProject, KindsNameTheirInstallerAndRankingGroup) {
  struct Row {
    Kind kind;
    std::string_view raw, display;
    InstallerKind installer;
    int group;
  };
  // Group 0 holds the cross-platform kinds, 1 the Xcode ones and 2 Android. The ranking test in
  // ProjectDetectorTests shows that primary() prefers the lower group when depth ties.
  const Row rows[] = {
      {Kind::swiftUI, "swiftUI", "SwiftUI", InstallerKind::xcode, 1},
      {Kind::uiKit, "uiKit", "UIKit", InstallerKind::xcode, 1},
      {Kind::xcode, "xcode", "Xcode", InstallerKind::xcode, 1},
      {Kind::reactNative, "reactNative", "React Native", InstallerKind::reactNative, 0},
      {Kind::expo, "expo", "Expo", InstallerKind::reactNative, 0},
      {Kind::android, "android", "Android", InstallerKind::android, 2},
      {Kind::flutter, "flutter", "Flutter", InstallerKind::flutter, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(rawValue(row.kind), row.raw);
    EXPECT_EQ(fromRawValue<Kind>(row.raw), row.kind);
    EXPECT_EQ(DetectedProject::displayName(row.kind), row.display);
    EXPECT_EQ(DetectedProject::installer(row.kind), row.installer);
    EXPECT_EQ(DetectedProject::rankingGroup(row.kind), row.group);
  }
  // Raw values match only in their exact case, here for Kind and below for Generator.
  EXPECT_EQ(fromRawValue<Kind>("ReactNative"), std::nullopt);
  DetectedProject expo;
  expo.kind = Kind::expo;
  // The member installer() gives the same answer as the static lookup on the project's own kind.
  EXPECT_EQ(expo.installer(), InstallerKind::reactNative);

  // Each generator supplies a display name, the spec file that marks it and the command text.
  EXPECT_EQ(DetectedProject::displayName(Generator::xcodegen), "XcodeGen");
  EXPECT_EQ(DetectedProject::specFile(Generator::xcodegen), "project.yml");
  EXPECT_EQ(DetectedProject::command(Generator::xcodegen), "xcodegen");
  EXPECT_EQ(DetectedProject::displayName(Generator::tuist), "Tuist");
  EXPECT_EQ(DetectedProject::specFile(Generator::tuist), "Project.swift");
  EXPECT_EQ(DetectedProject::command(Generator::tuist), "tuist generate");
  EXPECT_EQ(fromRawValue<Generator>("Tuist"), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::DetectedProjectTests
