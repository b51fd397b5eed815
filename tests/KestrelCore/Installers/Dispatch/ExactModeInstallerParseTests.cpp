#include "KestrelCore/Installers/Dispatch/ExactModeInstaller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "TestSupport/XcodeProjectText.hpp"

// Every step of one call that reads the iOS project shares one parse of each
// text: the project file as it stands, and once more the text an edit makes
// of it, however many steps ask. The next call parses anew.
namespace Kestrel::ExactModeInstallerParseTests {
namespace {

using Files = MemoryFileSystem::Files;
using State = InstallStatus::State;

ExactModeInstaller installer() {
  return {XcodeInstallOptions::standard(), ReactNativeInstaller("quibo-react-native@1.0.0")};
}

DetectedProject iosApp(DetectedProject::Kind kind, std::string name, std::string directory) {
  DetectedProject project;
  project.kind = kind;
  project.name = std::move(name);
  project.directory = std::move(directory);
  project.xcodeProject = "ios/App.xcodeproj";
  project.hasIOSFolder = true;
  return project;
}

std::uint64_t parsesOf(const std::function<void()>& call) {
  const std::uint64_t before = PBXProjectFile::parseCount();
  call();
  return PBXProjectFile::parseCount() - before;
}

// An app target whose Debug and Staging configurations are debug ones, and
// whose Debug sets its own linker flags without $(inherited).
std::string iosProjectText() {
  return TestSupport::xcodeProjectText(
      {{.name = "App",
        .productType = "com.apple.product-type.application",
        .configurations = {{"Debug", "GENERATE_INFOPLIST_FILE = YES; OTHER_LDFLAGS = \"-ObjC\"; SDKROOT = iphoneos;"},
                           {"Staging",
                            "GENERATE_INFOPLIST_FILE = YES; SDKROOT = iphoneos; "
                            "SWIFT_ACTIVE_COMPILATION_CONDITIONS = DEBUG;"},
                           {"Release", "GENERATE_INFOPLIST_FILE = YES; SDKROOT = iphoneos;"}}}});
}

void apply(const InstallPlan& plan, Files& files, const std::function<bool(const FileChange&)>& keep) {
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  for (const FileChange& change : plan.changes) {
    if (!keep(change)) continue;
    if (change.after) {
      files[change.path] = *change.after;
    } else {
      files.erase(change.path);
    }
  }
}

bool editsProject(const InstallPlan& plan) {
  for (const FileChange& change : plan.changes) {
    if (change.path.ends_with("project.pbxproj")) return true;
  }
  return false;
}

TEST(ExactModeInstallerParses, XcodeGenAppPlanStatusAndRemoval) {
  DetectedProject project = iosApp(DetectedProject::Kind::swiftUI, "App", "ios");
  project.generator = DetectedProject::Generator::xcodegen;
  Files files{{"ios/App.xcodeproj/project.pbxproj", iosProjectText()}, {"ios/project.yml", "name: App\n"}};

  MemoryFileSystem fresh(files);
  InstallPlan plan;
  // The planner's parse, its check of the edited text, and the project.yml
  // note's configurations from the first parse.
  EXPECT_EQ(parsesOf([&] { plan = installer().plan(project, fresh, "."); }), 2u);
  ASSERT_TRUE(editsProject(plan));
  ASSERT_GE(plan.notes.size(), 2u);
  EXPECT_EQ(plan.notes[1], ExactModeInstaller::projectYAMLNote("App", {"Debug", "Staging"}));
  EXPECT_EQ(parsesOf([&] { installer().plan(project, fresh, "."); }), 2u);

  apply(plan, files, [](const FileChange&) { return true; });
  MemoryFileSystem installed(files);
  // The trace search and the trial plan share one parse.
  EXPECT_EQ(parsesOf([&] { EXPECT_EQ(installer().status(project, installed, ".").state, State::installed); }), 1u);
  InstallPlan removal;
  EXPECT_EQ(parsesOf([&] { removal = installer().uninstallPlan(project, installed, ".", plan.record); }), 2u);
  EXPECT_TRUE(editsProject(removal));
}

TEST(ExactModeInstallerParses, ReactNativePlanAndPartialStatus) {
  const DetectedProject project = iosApp(DetectedProject::Kind::reactNative, "BareApp", ".");
  Files files{
      {"ios/App.xcodeproj/project.pbxproj", iosProjectText()},
      {"ios/Podfile", "target 'App' do\n  use_react_native!\nend\n"},
      {"package.json",
       "{\n  \"name\": \"BareApp\",\n  \"dependencies\": {\n    \"react-native\": \"0.76.5\"\n  },\n"
       "  \"devDependencies\": {\n    \"typescript\": \"5.0.4\"\n  }\n}\n"},
      {"index.js",
       "import {AppRegistry} from 'react-native';\n\nAppRegistry.registerComponent('BareApp', () => null);\n"},
  };

  MemoryFileSystem fresh(files);
  InstallPlan plan;
  // The Info.plist search, the CocoaPods fix with the check of its edit and
  // the react-native.config.js entry's configurations.
  EXPECT_EQ(parsesOf([&] { plan = installer().plan(project, fresh, "."); }), 2u);
  ASSERT_TRUE(editsProject(plan));
  ASSERT_TRUE(std::any_of(plan.changes.begin(), plan.changes.end(),
                          [](const FileChange& change) { return change.path == "react-native.config.js"; }));

  // Everything but the CocoaPods fix, and the dependency the package manager adds.
  apply(plan, files, [](const FileChange& change) { return !change.path.ends_with("project.pbxproj"); });
  std::string& package = files["package.json"];
  package.insert(package.find("\"typescript\""),
                 "\"quibo-react-native\": \"" + ReactNativeInstaller::releaseURL("1.0.0") + "\",\n    ");
  MemoryFileSystem partial(files);
  // The status by kind and the whole probe plan after it.
  EXPECT_EQ(parsesOf([&] { EXPECT_EQ(installer().status(project, partial, ".").state, State::partial); }), 2u);
}

}  // namespace
}  // namespace Kestrel::ExactModeInstallerParseTests
