/*
 * Runs the dispatcher on React Native and Expo fixtures held in memory. Each test detects the
 * project and applies an install plan with applyInMemory. It then writes package.json as the
 * package manager would leave it, using withHelper, before checking a status or a removal plan.
 * The cases cover an Expo entry wrapper blocked by an existing file, a removal taking the
 * react-native.config.js entry out with or without an Xcode project, a created config left behind
 * when it cannot be read, and which iOS pieces turn an installed status into partial.
 */
#include "KestrelCore/Installers/Dispatch/ExactModeInstaller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Dispatch/DispatchFixtures.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetection.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"

namespace Kestrel::ExactModeInstallerReactNativeTests {
namespace {

using namespace DispatchFixtures;
using State = InstallStatus::State;

// When nothing is detected, the EXPECT records the failure and an empty DetectedProject comes
// back. The caller's kind assertion then fails instead of the test aborting on value().
DetectedProject detected(MemoryFileSystem& fs) {
  const std::optional<DetectedProject> project = ProjectDetector{8, 1000}.detect(".", fs).primary();
  EXPECT_TRUE(project);
  return project.value_or(DetectedProject{});
}

// The package.json text with the helper's release among its dev
// dependencies, as the package manager leaves it.
std::string withHelper(std::string package) {
  // The entry goes in as the first dev dependency, right after this exact two-space line, which
  // the fixtures' package.json files are expected to contain.
  const std::string anchor = "  \"devDependencies\": {\n";
  const std::size_t at = package.find(anchor);
  EXPECT_NE(at, std::string::npos);
  package.insert(at + anchor.size(), "    \"quibo-react-native\": \"" +
                                         ReactNativeInstaller::releaseURL(ReactNativeInstaller::helperVersion) +
                                         "\",\n");
  return package;
}

// Paths keep the plan's order, so comparing against a vector checks that order too.
std::vector<std::string> changedPaths(const InstallPlan& plan) {
  std::vector<std::string> paths;
  for (const FileChange& change : plan.changes) paths.push_back(change.path);
  return paths;
}

TEST(ExactModeInstallerExpo, AWrapperThatWouldReplaceAnExistingFileReadsBlocked) {
  // The helper is in but the app still starts through Expo Router; the
  // project has an index.js of its own, so the wrapper would be
  // quibo-entry.js, and a file of that name is already there.
  Files files = fixture("ExpoRouterApp");
  // The helper is in package.json but index.js still loads Expo Router, so the entry import alone
  // is missing and the status reads partial.
  files["package.json"] = withHelper(files["package.json"]);
  files["index.js"] = "import 'expo-router/entry';\n";
  MemoryFileSystem partial(files);
  const DetectedProject project = detected(partial);
  ASSERT_EQ(project.kind, DetectedProject::Kind::expo);
  EXPECT_EQ(installer().status(project, partial, "."),
            InstallStatus::partial({"The import in your entry file."}));

  // Once a quibo-entry.js of the app's own exists, the same state reads blocked, and the file's
  // content must stay as written.
  files["quibo-entry.js"] = "export const entry = 'mine';\n";
  MemoryFileSystem blocked(files);
  EXPECT_EQ(installer().status(project, blocked, "."),
            InstallStatus::blocked("QUIBO changed nothing. QUIBO would have replaced quibo-entry.js, which is already "
                                   "there. Fix that and try again, or make the changes by hand."));
  EXPECT_EQ(*blocked.read("quibo-entry.js"), "export const entry = 'mine';\n");
}

TEST(ExactModeInstallerReactNative, RemovalTakesTheConfigEntryOutWithOrWithoutAnIOSProject) {
  struct Case {
    std::optional<std::string> config;  // react-native.config.js before the install
    bool iosProjectAtRemoval;
  };
  const std::string ownConfig = "module.exports = {\n  project: {\n    ios: {},\n  },\n};\n";
  // Four cases: the app either has no react-native.config.js or has one of its own, and either
  // keeps its iOS project at removal or loses it.
  const Case cases[] = {{std::nullopt, true}, {std::nullopt, false}, {ownConfig, true}, {ownConfig, false}};
  for (const Case& each : cases) {
    SCOPED_TRACE(std::string(each.config ? "own config" : "no config") +
                 (each.iosProjectAtRemoval ? ", iOS project" : ", no iOS project"));
    Files original = fixture("BareReactNativeApp");
    if (each.config) original["react-native.config.js"] = *each.config;
    MemoryFileSystem fs(original);
    DetectedProject project = detected(fs);
    ASSERT_EQ(project.kind, DetectedProject::Kind::reactNative);
    const InstallPlan install = installer().plan(project, fs, ".");
    applyInMemory(install, fs);
    // Stands in for the package manager's add, which the install plan only lists as a command.
    fs.write("package.json", withHelper(original["package.json"]));
    ASSERT_EQ(installer().status(project, fs, "."), InstallStatus::installed());
    // This is the project file as the install left it. A removal that cannot see the iOS project
    // leaves it this way.
    const std::string fixedProject = *fs.read("ios/BareApp.xcodeproj/project.pbxproj");

    // Dropping xcodeProject means the removal cannot reach project.pbxproj, so that path is
    // missing from the expected changes below.
    if (!each.iosProjectAtRemoval) project.xcodeProject.reset();
    const InstallPlan removal = installer().uninstallPlan(project, fs, ".", install.record);
    std::vector<std::string> expected = {"index.js", "ios/BareApp/Info.plist"};
    if (each.iosProjectAtRemoval) expected.push_back("ios/BareApp.xcodeproj/project.pbxproj");
    expected.push_back("react-native.config.js");
    EXPECT_EQ(changedPaths(removal), expected);
    EXPECT_EQ(removal.commands, (std::vector<InstallPlan::Command>{{"npm", "uninstall", "quibo-react-native"},
                                                                    {"pod", "install", "--project-directory=ios"}}));
    applyInMemory(removal, fs);
    // Stands in for npm uninstall by putting the original package.json back.
    fs.write("package.json", original["package.json"]);

    Files expectedFiles = original;
    // Every other file must be byte for byte as before the install, including a config the app had
    // of its own.
    if (!each.iosProjectAtRemoval) expectedFiles["ios/BareApp.xcodeproj/project.pbxproj"] = fixedProject;
    EXPECT_EQ(fs.files(), expectedFiles);
  }
}

TEST(ExactModeInstallerReactNative, ACreatedConfigThatCannotBeReadIsLeftBehind) {
  MemoryFileSystem installed(fixture("BareReactNativeApp"));
  const DetectedProject project = detected(installed);
  const InstallPlan install = installer().plan(project, installed, ".");
  applyInMemory(install, installed);
  Files files = installed.files();
  files.erase("react-native.config.js");
  // The config is erased from the files and named in the file system's second argument. This is
  // the state the test name calls unreadable.
  MemoryFileSystem unreadable(files, {"react-native.config.js"});

  const InstallPlan removal = installer().uninstallPlan(project, unreadable, ".", install.record);
  ASSERT_FALSE(removal.blockedMessage) << *removal.blockedMessage;
  // The record says the install made the file but it cannot be read, so the removal leaves it,
  // adds the matching note last, and plans no change to it.
  EXPECT_EQ(removal.leftBehind, std::vector<std::string>{"react-native.config.js"});
  EXPECT_EQ(removal.notes.back(), ExactModeInstaller::leftBehindNote("react-native.config.js"));
  const std::vector<std::string> paths = changedPaths(removal);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "react-native.config.js"), 0);
  // Without the record nothing says QUIBO made the file.
  EXPECT_TRUE(installer().uninstallPlan(project, unreadable, ".", std::nullopt).leftBehind.empty());
}

TEST(ExactModeInstallerReactNative, TheIOSPiecesDecideBetweenPartialAndInstalled) {
  const Files original = fixture("BareReactNativeApp");
  MemoryFileSystem installed(original);
  const DetectedProject project = detected(installed);
  applyInMemory(installer().plan(project, installed, "."), installed);
  installed.write("package.json", withHelper(original.at("package.json")));
  ASSERT_EQ(installer().status(project, installed, "."), InstallStatus::installed());

  const std::string pbxproj = "ios/BareApp.xcodeproj/project.pbxproj";
  struct Case {
    std::string what;
    std::map<std::string, std::optional<std::string>> files;  // none deletes
    InstallStatus status;
  };
  // Each case undoes one iOS piece from the installed state; a nullopt value deletes the file.
  // Only the app's own config that already has dependencies still reads installed, since that path
  // ends in a manual note.
  const Case cases[] = {
      {"the linker flags put back", {{pbxproj, original.at(pbxproj)}},
       InstallStatus::partial({"BareApp › Debug › Other Linker Flags: adds $(inherited) first. Without it the app drops "
                               "every CocoaPods flag, QUIBO's helper included."})},
      {"the config file gone", {{"react-native.config.js", std::nullopt}},
       InstallStatus::partial({"react-native.config.js: new. It links the QUIBO helper into your Debug configurations "
                               "(Debug, Staging); autolinking only knows one named \"Debug\"."})},
      {"a config of the app's own without the entry",
       {{"react-native.config.js", "module.exports = {\n  assets: ['./fonts'],\n};\n"}},
       InstallStatus::partial({"react-native.config.js: adds a dependencies entry that links the QUIBO helper into "
                               "your Debug configurations (Debug, Staging)."})},
      // A file QUIBO does not edit gets a note to add the entry by hand, which
      // is nothing the status can wait for.
      {"a config with dependencies of its own", {{"react-native.config.js", "module.exports = {dependencies: {}};\n"}},
       InstallStatus::installed()},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Each case starts from a fresh copy of the installed files, so the changes of earlier cases
    // do not add up.
    MemoryFileSystem fs(installed.files());
    for (const auto& [path, text] : each.files) {
      if (text) {
        fs.write(path, *text);
      } else {
        fs.remove(path);
      }
    }
    EXPECT_EQ(installer().status(project, fs, "."), each.status);
  }
}

}  // namespace
}  // namespace Kestrel::ExactModeInstallerReactNativeTests
