/*
 * Runs the whole ProjectDetector over file trees and checks what it reports. Trees come either
 * from hand-written fixtures, read on disk, from a copy and from memory, or from small maps built
 * here. detectIn roots a map under a folder and runs detect, and the cases compare a one-line
 * summary of the projects plus the isMonorepo flag. Other tests cover the walk's depth and folder
 * limits, the ranking behind primary(), and which signals make a folder a Flutter, React Native,
 * Expo, Xcode or Gradle project.
 */
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "TestSupport/JSONTesting.hpp"
#include "TestSupport/SampleTicket.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::ProjectDetectorTests {
namespace {

using Kind = DetectedProject::Kind;
using Files = MemoryFileSystem::Files;

// maxDepth 8 and maxDirectories 1000, the two limits the walk test varies.
const ProjectDetector wide{8, 1000};

// One line per project: kind, name, folder and the fields that are present.
std::string summary(const std::vector<DetectedProject>& projects) {
  // Projects are joined with " | ", and optional fields appear only when set, so an empty list
  // gives "" and a missing field shows as its absence.
  std::string out;
  for (const DetectedProject& p : projects) {
    if (!out.empty()) out += " | ";
    out += std::string(rawValue(p.kind)) + " " + p.name + " @" + p.directory;
    if (p.xcodeProject) out += " xcode=" + *p.xcodeProject;
    if (p.xcodeWorkspace) out += " workspace=" + *p.xcodeWorkspace;
    if (p.androidProject) out += " gradle=" + *p.androidProject;
    if (p.androidModule) out += " module=" + *p.androidModule;
    if (p.packageManager) out += " pm=" + std::string(rawValue(*p.packageManager));
    if (p.generator) out += " gen=" + std::string(rawValue(*p.generator));
    if (p.hasIOSFolder) out += " +ios";
    if (p.hasAndroidFolder) out += " +android";
  }
  return out;
}

// Each relative path is put under root. An empty root leaves the paths as they are, so a test can
// detect at "" itself.
ProjectDetection detectIn(const Files& files, const ProjectDetector& detector = wide, const std::string& root = "/r/Root") {
  Files rooted;
  for (const auto& [path, text] : files) rooted[root.empty() ? path : root + "/" + path] = text;
  MemoryFileSystem fs(rooted);
  return detector.detect(root, fs);
}

const std::string appScript = "plugins { id(\"com.android.application\") }\n";
// One iOS application target. macProject holds the same target built for macOS, which the detector
// must not report.
const std::string iOSProject = TestSupport::xcodeProjectText(
    {{"App", "com.apple.product-type.application", {{"Debug", "SDKROOT = iphoneos;"}}}});
const std::string macProject = TestSupport::xcodeProjectText(
    {{"Mac", "com.apple.product-type.application", {{"Debug", "SDKROOT = macosx;"}}}});

// A Gradle build with one application module "app" in `folder`.
void addGradleApp(Files& files, const std::string& folder) {
  // An empty folder puts the Gradle build at the detection root itself.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  files[prefix + "settings.gradle"] = "include ':app'\n";
  files[prefix + "app/build.gradle"] = appScript;
}

std::string readWhole(const std::filesystem::path& path) {
  // Binary mode keeps the bytes as they are on disk, so the in-memory copy matches the real files.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// --- The hand-written trees -------------------------------------------------

struct Tree {
  const char* name;
  const char* projects;  // as JSON
  bool isMonorepo;
};

// Projects are listed in reported order. A Gradle root with two application modules gets one entry
// per module, named "Folder:module", and counts as a monorepo.
const Tree trees[] = {
    {"SwiftUIApp",
     R"([{"kind":"swiftUI","name":"SwiftUIApp","directory":".","xcodeProject":"SwiftUIApp.xcodeproj",
         "hasIOSFolder":false,"hasAndroidFolder":false}])",
     false},
    {"UIKitApp",
     R"([{"kind":"uiKit","name":"UIKitApp","directory":".","xcodeProject":"UIKitApp.xcodeproj",
         "hasIOSFolder":false,"hasAndroidFolder":false}])",
     false},
    {"GradleKotlinApp",
     R"([{"kind":"android","name":"GradleKotlinApp:app","directory":".","androidProject":".","androidModule":"app",
          "hasIOSFolder":false,"hasAndroidFolder":false},
         {"kind":"android","name":"GradleKotlinApp:feature/phone","directory":".","androidProject":".",
          "androidModule":"feature/phone","hasIOSFolder":false,"hasAndroidFolder":false}])",
     true},
    {"FlutterApp",
     R"([{"kind":"flutter","name":"flutter_app","directory":".","xcodeProject":"ios/Runner.xcodeproj",
          "androidProject":"android","androidModule":"app","hasIOSFolder":true,"hasAndroidFolder":true}])",
     false},
    {"BareReactNativeApp",
     R"([{"kind":"reactNative","name":"BareApp","directory":".","xcodeProject":"ios/BareApp.xcodeproj",
          "xcodeWorkspace":"ios/BareApp.xcworkspace","androidProject":"android","androidModule":"app",
          "packageManager":"npm","hasIOSFolder":true,"hasAndroidFolder":true}])",
     false},
    {"ExpoRouterApp",
     R"([{"kind":"expo","name":"expo-router-app","directory":".","packageManager":"bun",
          "hasIOSFolder":false,"hasAndroidFolder":false}])",
     false},
    {"XcodeGenApp",
     R"([{"kind":"swiftUI","name":"Notes","directory":".","xcodeProject":"Notes.xcodeproj","generator":"xcodegen",
          "hasIOSFolder":false,"hasAndroidFolder":false}])",
     false},
    {"GradleGroovyApp",
     R"([{"kind":"android","name":"GradleGroovyApp","directory":".","androidProject":".","androidModule":"app",
          "hasIOSFolder":false,"hasAndroidFolder":false}])",
     false},
    {"YarnMonorepo",
     R"([{"kind":"expo","name":"@acme/mobile","directory":"apps/mobile","packageManager":"yarn",
          "hasIOSFolder":false,"hasAndroidFolder":false},
         {"kind":"xcode","name":"planner","directory":"apps/planner","generator":"xcodegen",
          "hasIOSFolder":false,"hasAndroidFolder":false},
         {"kind":"swiftUI","name":"Shell","directory":"apps/shell","xcodeProject":"apps/shell/Shell.xcodeproj",
          "hasIOSFolder":false,"hasAndroidFolder":true},
         {"kind":"android","name":"android","directory":"apps/shell/android","androidProject":"apps/shell/android",
          "androidModule":"app","hasIOSFolder":false,"hasAndroidFolder":false}])",
     true},
};

void expectTree(const Tree& tree, const ProjectDetection& found, const std::string& how) {
  // Both sides go through the same encoder, so the spacing of the hand-written JSON does not
  // matter, while every key and value must still agree.
  const auto expected = KestrelJSON::decoder().decode<std::vector<DetectedProject>>(tree.projects);
  EXPECT_EQ(KestrelJSON::encoder(true).encode(found.projects), KestrelJSON::encoder(true).encode(expected))
      << tree.name << " " << how;
  EXPECT_EQ(found.isMonorepo, tree.isMonorepo) << tree.name << " " << how;
}

TEST(ProjectDetector, FindsTheProjectsOfEachTreeOnDiskAndInMemory) {
  // All three runs per fixture must agree: the source tree, a copy whose root is given with a
  // trailing slash, and an in-memory copy of every regular file under "/mem/".
  TestSupport::TemporaryFolder copies("project-trees");
  for (const Tree& tree : trees) {
    const std::filesystem::path source = TestSupport::testsFile(std::string("fixtures/projects/") + tree.name);
    ASSERT_TRUE(std::filesystem::is_directory(source)) << source;
    LocalFileSystem disk;
    expectTree(tree, wide.detect(source.string(), disk), "in the source tree");

    const std::filesystem::path copy = copies.path() / tree.name;
    std::filesystem::copy(source, copy, std::filesystem::copy_options::recursive);
    // The trailing slash must not change the names taken from the root folder, such as
    // "GradleKotlinApp:app".
    expectTree(tree, wide.detect(copy.string() + "/", disk), "in a copy, the root given with a slash");

    Files files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
      if (entry.is_regular_file()) {
        // Keys are taken relative to the fixture folder, so the memory tree mirrors the disk
        // layout.
        files["/mem/" + std::string(tree.name) + "/" + entry.path().lexically_relative(source).string()] =
            readWhole(entry.path());
      }
    }
    MemoryFileSystem memory(files);
    expectTree(tree, wide.detect("/mem/" + std::string(tree.name), memory), "in memory");
  }
}

TEST(ProjectDetector, PrimaryOfTheMonorepoIsItsExpoApp) {
  LocalFileSystem disk;
  // apps/mobile sits at depth 2 like the Xcode projects beside it, and wins by its lower ranking
  // group.
  const auto detection = wide.detect(TestSupport::testsFile("fixtures/projects/YarnMonorepo"), disk);
  ASSERT_TRUE(detection.primary());
  EXPECT_EQ(detection.primary()->name, "@acme/mobile");
}

// --- The walk ----------------------------------------------------------------

TEST(ProjectDetector, WalkLimitsAndSkippedFolders) {
  Files tree;
  // Every folder holds a Gradle app, so the projects found show which folders were listed. Their
  // order puts "BUILD" before "a", in byte order.
  for (const char* folder : {"a", "b", "c", "x/y", "node_modules/n", "Pods/p", ".hidden", "Foo.xcodeproj",
                             "Foo.xcworkspace", "BUILD", "build", "vendor", "Build"}) {
    addGradleApp(tree, folder);
  }
  struct Case {
    std::int64_t maxDepth, maxDirectories;
    const char* found;  // the folders whose projects were found
  };
  // The root uses one unit of maxDirectories, so 1 finds nothing and 3 reaches only "BUILD" and
  // "a". Because "a" is reached, the skipped folders (node_modules, Pods, hidden ones, .xcodeproj,
  // .xcworkspace, vendor, "build", "Build") use none of the count, while "BUILD" is entered. Depth
  // 1 stops short of "x/y", and a zero or negative limit finds nothing.
  const Case cases[] = {
      {8, 0, ""},
      {8, -5, ""},
      {8, 1, ""},
      {8, 3, "BUILD a"},
      {8, 4, "BUILD a b"},
      {0, 1000, ""},
      {1, 1000, "BUILD a b c"},
      {2, 1000, "BUILD a b c x/y"},
      {-1, 1000, ""},
  };
  for (const Case& c : cases) {
    const auto detection = detectIn(tree, ProjectDetector{c.maxDepth, c.maxDirectories});
    std::string found;
    for (const DetectedProject& project : detection.projects) found += (found.empty() ? "" : " ") + project.directory;
    EXPECT_EQ(found, c.found) << c.maxDepth << " " << c.maxDirectories;
  }
  // With no folders allowed, the whole result equals an empty detection, isMonorepo false
  // included.
  EXPECT_EQ(detectIn(tree, ProjectDetector{8, 0}), ProjectDetection{});
}

TEST(ProjectDetector, UnlistableRootFindsNothing) {
  MemoryFileSystem fs(Files{{"/elsewhere/settings.gradle", "include ':app'"}});
  // A root that cannot be listed gives an empty detection, even though the file system holds a
  // Gradle build elsewhere.
  EXPECT_EQ(wide.detect("/missing", fs), ProjectDetection{});
}

// --- Ranking -----------------------------------------------------------------

TEST(ProjectDetector, PrimaryRanksByDepthGroupFolderAndModule) {
  // Sets only the fields ranking reads, plus a name to tell tied projects apart.
  const auto project = [](Kind kind, std::string directory, std::optional<std::string> module = std::nullopt,
                          std::string name = "") {
    DetectedProject p;
    p.kind = kind;
    p.directory = std::move(directory);
    p.androidModule = std::move(module);
    p.name = std::move(name);
    return p;
  };
  struct Case {
    const char* what;
    std::vector<DetectedProject> projects;
    std::size_t expected;
  };
  // Keys are compared in this order: depth (count of non-empty pieces, "." being 0), ranking
  // group, folder name, then module. "app" comes first among modules and the rest go by name. A
  // missing module ties with "app", and on a full tie the earlier project wins. For example,
  // "apps//mobile" has depth 2 and beats "apps/x/y" at depth 3.
  const Case cases[] = {
      {"group at equal depth", {project(Kind::android, "."), project(Kind::reactNative, ".")}, 1},
      {"depth before group", {project(Kind::swiftUI, "ios/App"), project(Kind::android, "android")}, 1},
      {"Xcode before Gradle", {project(Kind::android, "a"), project(Kind::uiKit, "b")}, 1},
      {"Flutter before Xcode", {project(Kind::xcode, "a"), project(Kind::flutter, "b")}, 1},
      {"smaller folder", {project(Kind::expo, "b"), project(Kind::reactNative, "a")}, 1},
      {"empty pieces do not count",
       {project(Kind::android, "apps/x/y"), project(Kind::android, "apps//mobile")}, 1},
      {"the app module first", {project(Kind::android, ".", "wear"), project(Kind::android, ".", "app")}, 1},
      {"then the smaller module", {project(Kind::android, ".", "wear"), project(Kind::android, ".", "phone")}, 1},
      {"no module ties with app",
       {project(Kind::android, ".", std::nullopt, "first"), project(Kind::android, ".", "app", "second")}, 0},
      {"app ties with no module",
       {project(Kind::android, ".", "app", "first"), project(Kind::android, ".", std::nullopt, "second")}, 0},
      {"a root folder is shallowest", {project(Kind::android, "a"), project(Kind::android, ".")}, 1},
  };
  for (const Case& c : cases) {
    // The detection is built directly, so primary() is checked without running a walk.
    const ProjectDetection detection{c.projects, false};
    ASSERT_TRUE(detection.primary()) << c.what;
    EXPECT_EQ(*detection.primary(), c.projects[c.expected]) << c.what;
  }
  EXPECT_EQ(ProjectDetection{}.primary(), std::nullopt);
}

// --- Classification ------------------------------------------------------------

TEST(ProjectDetector, ClassifiesFoldersBySignalInOrder) {
  // Both name the flutter sdk as a dependency. The plugin pubspec adds a flutter: plugin: section,
  // which keeps it from counting as an app.
  const std::string flutterPubspec = "name: shop_app\ndependencies:\n  flutter:\n    sdk: flutter\n";
  const std::string pluginPubspec =
      "name: shop_plugin\ndependencies:\n  flutter:\n    sdk: flutter\nflutter:\n  plugin:  # native sides\n"
      "    platforms:\n";
  struct Case {
    const char* what;
    Files files;
    const char* projects;
    bool isMonorepo = false;
  };
  // An Apple project with a Gradle app in "android" beside it.
  Files gradleWithApple{{"App.xcodeproj/project.pbxproj", iOSProject}};
  addGradleApp(gradleWithApple, "android");
  // A Gradle root whose only module is a library, with an app build in "demo" below it.
  Files nestedGradle{{"settings.gradle", "include ':lib'"}, {"lib/build.gradle", "apply plugin: 'com.android.library'"}};
  addGradleApp(nestedGradle, "demo");
  // A Flutter app takes over its android folder's Gradle build, so no separate Android project
  // appears. The indented "  name:" is not a pubspec name, so the folder name "Root" is used, and
  // lib/main_dev.dart alone makes the pubspec an app. For package.json, a non-string name falls
  // back to the folder, and no lockfile means npm. A "packageManager" field beats lockfiles,
  // ignoring case and an "@version" suffix, but an unknown one like "deno@2" falls back to a
  // lockfile, found in the project's folder or up at the root.
  const Case cases[] = {
      {"Flutter app with an android folder",
       {{"pubspec.yaml", flutterPubspec}, {"android/settings.gradle", "include ':app'"},
        {"android/app/build.gradle", appScript}},
       "flutter shop_app @. gradle=android module=app +android"},
      {"Flutter app by lib/main_dev.dart alone, indented name",
       {{"pubspec.yaml", "  name: x\ndependencies:\n  flutter:\n    sdk: flutter\n"}, {"lib/main_dev.dart", ""}},
       "flutter Root @."},
      {"Flutter package without app folders or main", {{"pubspec.yaml", flutterPubspec}, {"lib/shop.dart", ""}}, ""},
      {"Flutter plugin, its example app found below",
       {{"pubspec.yaml", pluginPubspec}, {"android/build.gradle", ""},
        {"example/pubspec.yaml", flutterPubspec}, {"example/ios/Runner.xcodeproj/project.pbxproj", ""},
        {"example/ios/Pods.xcodeproj/project.pbxproj", ""}},
       "flutter shop_app @example xcode=example/ios/Runner.xcodeproj +ios"},
      {"Expo only in devDependencies, no lockfile",
       {{"package.json", R"({"name": 7, "devDependencies": {"expo": "52"}})"}}, "expo Root @. pm=npm"},
      {"React Native with a workspace, Pods.xcodeproj skipped",
       {{"package.json", R"({"name": "rn", "dependencies": {"react-native": "0.76"}, "packageManager": "Yarn"})"},
        {"ios/Pods.xcodeproj/project.pbxproj", ""}, {"ios/Z.xcodeproj/project.pbxproj", ""},
        {"ios/App.xcworkspace/contents.xcworkspacedata", ""}, {"pnpm-lock.yaml", ""}},
       "reactNative rn @. xcode=ios/Z.xcodeproj workspace=ios/App.xcworkspace pm=yarn +ios"},
      {"lockfiles climbed to the root; the field wins",
       {{"yarn.lock", ""}, {"package.json", R"({"workspaces": {"packages": ["apps/*"]}})"},
        {"apps/a/package.json", R"({"name": "a", "dependencies": {"react-native": ""}})"},
        {"apps/b/package.json", R"({"name": "b", "dependencies": {"expo": ""}, "packageManager": "pnpm@9.1"})"},
        {"apps/c/package.json", R"({"name": "c", "dependencies": {"expo": ""}, "packageManager": "deno@2"})"},
        {"apps/c/bun.lockb", ""}},
       "reactNative a @apps/a pm=yarn | expo b @apps/b pm=pnpm | expo c @apps/c pm=bun", true},
      {"package.json that is no object, or no JSON, gives no signal",
       {{"package.json", "[1]"}, {"a/package.json", "{not json"}, {"a/b/package.json", R"({"workspaces": false})"}},
       "", true},
      {"monorepo marker alone", {{"turbo.json", "{}"}}, "", true},
      {"two iOS apps, a macOS app and a broken one",
       {{"B.xcodeproj/project.pbxproj", iOSProject}, {"A.xcodeproj/project.pbxproj", iOSProject},
        {"M.xcodeproj/project.pbxproj", macProject}, {"X.xcodeproj/project.pbxproj", "{"},
        {"Pods.xcodeproj/project.pbxproj", iOSProject}, {"W.xcworkspace/contents.xcworkspacedata", ""},
        {"sub/settings.gradle", "include ':app'"}, {"sub/app/build.gradle", appScript}},
       "xcode A @. xcode=A.xcodeproj workspace=W.xcworkspace | xcode B @. xcode=B.xcodeproj workspace=W.xcworkspace",
       true},
      {"only Pods.xcodeproj: entered",
       {{"Pods.xcodeproj/project.pbxproj", iOSProject}, {"sub/settings.gradle", "include ':app'"},
        {"sub/app/build.gradle", appScript}},
       "android sub @sub gradle=sub module=app"},
      {"an Xcode app with a generator spec",
       {{"App.xcodeproj/project.pbxproj", iOSProject}, {"project.yml", "targets:\n  App:\n    type: framework\n"}},
       "xcode App @. xcode=App.xcodeproj gen=xcodegen"},
      {"a spec alone for a macOS app",
       {{"project.yml", "targets:\n  M:\n    type: application\n    platform: macOS\n"},
        {"sub/settings.gradle", "include ':app'"}, {"sub/app/build.gradle", appScript}},
       "android sub @sub gradle=sub module=app"},
      {"Xcode app with android beside it: entered", gradleWithApple,
       "xcode App @. xcode=App.xcodeproj +android | android android @android gradle=android module=app", true},
      {"Gradle root with app and wear",
       {{"settings.gradle.kts", "include(\":app\", \":wear\")"}, {"app/build.gradle.kts", appScript},
        {"wear/build.gradle.kts", appScript}, {"inner/settings.gradle", "include ':app'"},
        {"inner/app/build.gradle", appScript}},
       "android Root:app @. gradle=. module=app | android Root:wear @. gradle=. module=wear", true},
      {"Gradle root without an application: entered", nestedGradle, "android demo @demo gradle=demo module=app"},
  };
  // In these cases Pods.xcodeproj never counts as the app project, though a folder holding only it
  // is entered. macOS-only and unreadable projects are dropped. Several apps are listed by name,
  // each sharing the folder's one workspace. A generator spec beside a project sets gen, but alone
  // gives nothing. An Xcode app folder is still entered for a Gradle build beside it, which also
  // sets +android. A Gradle root with an application module is not entered further ("inner" stays
  // unreported), while one without is entered.
  for (const Case& c : cases) {
    const ProjectDetection detection = detectIn(c.files);
    EXPECT_EQ(summary(detection.projects), c.projects) << c.what;
    EXPECT_EQ(detection.isMonorepo, c.isMonorepo) << c.what;
  }
}

TEST(ProjectDetector, DisplayNameOfTheRoot) {
  Files files;
  addGradleApp(files, "");
  // An empty root is named "App". For "/work/Shop/" the trailing slash is dropped before the last
  // folder name "Shop" is taken.
  EXPECT_EQ(summary(detectIn(files, wide, "").projects), "android App @. gradle=. module=app");
  EXPECT_EQ(summary(detectIn(files, wide, "/work/Shop/").projects), "android Shop @. gradle=. module=app");
}

TEST(ProjectDetector, PubspecNameIsTheFirstColumnZeroNameLine) {
  // Only a line starting at column zero with "name:" counts, and the first such line wins. Its
  // value is trimmed of spaces and tabs at both ends but keeps quotes and a "#" comment. "name:"
  // alone gives "", while " name:" and "names:" do not match.
  EXPECT_EQ(ProjectDetector::pubspecName("description: x\nname:  'shop' # app \t\nname: other"), "'shop' # app");
  EXPECT_EQ(ProjectDetector::pubspecName("name:"), "");
  EXPECT_EQ(ProjectDetector::pubspecName(" name: x\nnames: y"), std::nullopt);
  EXPECT_EQ(ProjectDetector::pubspecName("title: x"), std::nullopt);
}

// A build script made to make the plugin pattern read on from every start
// is read once, and a reference after it still counts.
TEST(ProjectDetector, CraftedBuildScriptsDoNotStallTheWalk) {
  std::string crafted;
  // Two hundred thousand openings with no ")" give no app. The same run followed by id
  // 'android-app' yields one project, named "Root" after the folder.
  for (int i = 0; i < 200000; ++i) crafted += "alias(";
  Files files{{"settings.gradle", "include ':app'"}, {"app/build.gradle", crafted}};
  EXPECT_EQ(summary(detectIn(files).projects), "");
  files["app/build.gradle"] = crafted + " id 'android-app'";
  EXPECT_EQ(summary(detectIn(files).projects), "android Root @. gradle=. module=app");
}

}  // namespace
}  // namespace Kestrel::ProjectDetectorTests
