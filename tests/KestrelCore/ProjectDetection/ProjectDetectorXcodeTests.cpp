/*
 * Tests how ProjectDetector picks a UI style for an Xcode project and recognises generator specs.
 * styleOf builds an in-memory file system rooted at /r and asks uiStyle about ios/Shop.xcodeproj.
 * styleOfText wraps styleOf: it renders a project.pbxproj from target specs plus extra text. The
 * cases cover four things: text signals in the project file, source files pulled in through
 * synchronized folders, which spec file names a generator and whether it describes an iOS app, and
 * that a huge blank spec is scanned within a time bound.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "TestSupport/XcodeProjectText.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::ProjectDetectorXcodeTests {
namespace {

using Kind = DetectedProject::Kind;
using Generator = DetectedProject::Generator;
using TestSupport::XcodeTargetSpec;

// The default target is an application whose Debug configuration sets SDKROOT to iphoneos. The
// cases treat a target like this as what makes any style answer possible.
const XcodeTargetSpec iOSApp{"Shop", "com.apple.product-type.application", {{"Debug", "SDKROOT = iphoneos;"}}};

// The file map is taken by value, so erasing entries never touches the caller's map. Each
// unreadable path loses its content but is still handed to MemoryFileSystem. The tests use this to
// model a file that is named but cannot be read.
std::optional<Kind> styleOf(MemoryFileSystem::Files files, const std::vector<std::string>& unreadable = {}) {
  for (const std::string& path : unreadable) files.erase(path);
  const MemoryFileSystem fs(files, unreadable);
  return ProjectDetector::uiStyle("ios/Shop.xcodeproj", "/r", fs);
}

// With no targets given, the project holds just the iOS app target.
std::optional<Kind> styleOfText(const std::string& extraText, const std::vector<XcodeTargetSpec>& targets = {iOSApp}) {
  return styleOf({{"/r/ios/Shop.xcodeproj/project.pbxproj", TestSupport::xcodeProjectText(targets, "", {}, extraText)}});
}

TEST(ProjectDetectorXcode, ProjectTextSignalsWeighTheStyle) {
  // Signals are weighed against each other. Previews beat an AppDelegate.swift, while Preview
  // Content loses to an AppDelegate.m and a SceneDelegate.swift together. ShopApp.swift beats a
  // scene delegate, but a bare Shop.swift gives no signal. A launch storyboard alone says nothing,
  // yet with Main.storyboard it gives uiKit.
  const std::pair<std::string, std::optional<Kind>> cases[] = {
      {"", Kind::xcode},
      {"ENABLE_PREVIEWS = YES", Kind::swiftUI},
      {"UIMainStoryboardFile", Kind::uiKit},
      {"ENABLE_PREVIEWS = YES AppDelegate.swift", Kind::swiftUI},
      {"Preview Content AppDelegate.m SceneDelegate.swift", Kind::uiKit},
      {"path = ShopApp.swift; SceneDelegate.swift", Kind::swiftUI},
      {"path = Shop.swift;", Kind::xcode},
      {"LaunchScreen.storyboard", Kind::xcode},
      {"LaunchScreen.storyboard Main.storyboard", Kind::uiKit},
  };
  // The case text is streamed into the failure message, so a failing case names itself.
  for (const auto& [text, expected] : cases) EXPECT_EQ(styleOfText(text), expected) << text;

  const XcodeTargetSpec macApp{"Mac", "com.apple.product-type.application", {{"Debug", "SDKROOT = macosx;"}}};
  const XcodeTargetSpec framework{"Kit", "com.apple.product-type.framework", {{"Debug", ""}}};
  // Without an iOS application target there is no answer at all, even with a SwiftUI signal in the
  // text.
  EXPECT_EQ(styleOfText("ENABLE_PREVIEWS = YES", {macApp, framework}), std::nullopt);
  // A framework listed before the app does not stop the app target from being found.
  EXPECT_EQ(styleOfText("", {framework, iOSApp}), Kind::xcode);
  // Project text that stops partway, or a bundle with no project.pbxproj, gives no answer.
  EXPECT_EQ(styleOf({{"/r/ios/Shop.xcodeproj/project.pbxproj", "{ objects = "}}), std::nullopt);
  EXPECT_EQ(styleOf({{"/r/ios/Shop.xcodeproj/other", "x"}}), std::nullopt);
}

TEST(ProjectDetectorXcode, SynchronizedFoldersGiveAtMostFortySourcesEach) {
  const auto project = [](std::vector<std::string> folders) {
    return TestSupport::xcodeProjectText({iOSApp}, "", std::move(folders));
  };
  // Writes F01 to F45 under /r/ios/Shop. Only the file at entryPointAt holds an @main App struct.
  // The %02d padding makes name order match number order, so F41 is the first file past the cap of
  // forty.
  const auto sources = [](int entryPointAt) {
    MemoryFileSystem::Files files;
    for (int i = 1; i <= 45; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/r/ios/Shop/F%02d.swift", i);
      files[name] = i == entryPointAt ? "@main\nstruct ShopApp: App {\n}\n" : "import Foundation\n";
    }
    return files;
  };

  // The entry point sits in F41, past the cap, so its SwiftUI signal is never seen and the plain
  // xcode kind remains.
  auto files = sources(41);
  files["/r/ios/Shop.xcodeproj/project.pbxproj"] = project({"Shop"});
  EXPECT_EQ(styleOf(files), Kind::xcode) << "the 41st file is never read";
  // In F40 the entry point falls inside the cap and decides swiftUI.
  files = sources(40);
  files["/r/ios/Shop.xcodeproj/project.pbxproj"] = project({"Shop"});
  EXPECT_EQ(styleOf(files), Kind::swiftUI);
  EXPECT_EQ(styleOf(files, {"/r/ios/Shop/F40.swift"}), Kind::xcode) << "unreadable, so no points";
  files = sources(41);
  files["/r/ios/Shop.xcodeproj/project.pbxproj"] = project({"Shop"});
  // With F01 unreadable, F41 is still past the cap. An unreadable file uses up one of the forty
  // places rather than letting the next file in.
  EXPECT_EQ(styleOf(files, {"/r/ios/Shop/F01.swift"}), Kind::xcode) << "an unreadable file still counts";

  // Each synchronized folder gets its own quota. The AppDelegate in the second folder is read and
  // tips the result to uiKit, despite the UIHostingController in the first folder.
  const std::string delegates = project({"Shop", "Widgets"});
  EXPECT_EQ(styleOf({{"/r/ios/Shop.xcodeproj/project.pbxproj", delegates},
                     {"/r/ios/Shop/Root.swift", "let host = UIHostingController(rootView: V())"},
                     {"/r/ios/Widgets/AppDelegate.swift", "class D: UIResponder, UIApplicationDelegate {}"}}),
            Kind::uiKit);
  // The two storyboards in the folder settle on uiKit, even with an App conformance in a nested
  // file.
  EXPECT_EQ(styleOf({{"/r/ios/Shop.xcodeproj/project.pbxproj", project({"Shop"})},
                     {"/r/ios/Shop/Main.storyboard", "<x/>"},
                     {"/r/ios/Shop/LaunchScreen.storyboard", "<x/>"},
                     {"/r/ios/Shop/Sub/App.swift", "struct A: App {}"}}),
            Kind::uiKit);
  // A folder named outside the root is not read.
  EXPECT_EQ(styleOf({{"/r/ios/Shop.xcodeproj/project.pbxproj", project({"../../elsewhere"})},
                     {"/elsewhere/A.swift", "struct A: App {}"}}),
            Kind::xcode);
}

TEST(ProjectDetectorXcode, GeneratorSpecsAndTheirApps) {
  // iOSApp is only checked when a generator was found, since generatorAppSpec needs one.
  struct Case {
    const char* what;
    std::map<std::string, std::string> files;
    std::optional<Generator> generator;
    bool iOSApp;
  };
  const std::string appSpec = "name: Shop\ntargets:\n  Shop:\n    type: application\n    platform: iOS\n";
  // A top-level targets key is required, so an indented one gives no generator. project.yml is
  // read before project.yaml, and its framework target wins over the yaml app. A Tuist spec needs
  // the ProjectDescription import, and .appExtension does not count as .app. When both kinds of
  // spec are present, XcodeGen is chosen first.
  const Case cases[] = {
      {"XcodeGen app", {{"project.yml", appSpec}}, Generator::xcodegen, true},
      {"the .yaml spelling", {{"project.yaml", appSpec}}, Generator::xcodegen, true},
      {"a macOS app", {{"project.yml", "targets:\n  M:\n    type: application\n    platform: macOS\n"}},
       Generator::xcodegen, false},
      {"a framework", {{"project.yml", "targets:\n  K:\n    type: framework\n"}}, Generator::xcodegen, false},
      {"indented targets", {{"project.yml", "  targets:\n    type: application\n"}}, std::nullopt, false},
      {"project.yml first", {{"project.yml", "targets:\n  K:\n    type: framework\n"}, {"project.yaml", appSpec}},
       Generator::xcodegen, false},
      {"Tuist app",
       {{"Project.swift",
         "import ProjectDescription\nlet p = Project(targets: [.target(destinations: .iOS, product: .app)])"}},
       Generator::tuist, true},
      {"Tuist framework", {{"Project.swift", "import ProjectDescription\n.target(destinations: .iOS, product: .framework)"}},
       Generator::tuist, false},
      {"Tuist app extension", {{"Project.swift", "import ProjectDescription\n.iOS product: .appExtension"}},
       Generator::tuist, false},
      {"Project.swift without the import", {{"Project.swift", "product: .app .iOS"}}, std::nullopt, false},
      {"XcodeGen before Tuist", {{"project.yml", appSpec}, {"Project.swift", "import ProjectDescription"}},
       Generator::xcodegen, true},
  };
  for (const Case& c : cases) {
    ProjectDetector::Names names;
    for (const auto& [name, text] : c.files) names.insert(name);
    // The reader returns nullopt for any name not in the case's map. It captures c by reference,
    // which holds only for this loop pass.
    const ProjectDetector::FileReader read = [&c](std::string_view name) -> std::optional<std::string> {
      const auto found = c.files.find(std::string(name));
      if (found == c.files.end()) return std::nullopt;
      return found->second;
    };
    const auto generator = ProjectDetector::generator(names, read);
    EXPECT_EQ(generator, c.generator) << c.what;
    if (generator) {
      // generatorAppSpec picks its own file through the same reader. That is why the
      // project.yml-first case reports no app.
      EXPECT_EQ(ProjectDetector::generatorAppSpec(*generator, read), c.iOSApp) << c.what;
    }
  }
}

// A spec of blank lines by the hundred thousand, which a search from every
// line start would read to the end from each, is read in one pass.
TEST(ProjectDetectorXcode, LongRunsOfBlankLinesAreReadOnce) {
  // The two tails differ only by a trailing s, so the app check must match the whole word
  // application and not a prefix.
  for (const auto& [tail, app] : std::initializer_list<std::pair<const char*, bool>>{
           {"  type: application\n", true}, {"  type: applications\n", false}}) {
    // The long run of newlines sits between the targets header and the tail. The match can only be
    // decided after the scan crosses the whole run.
    const std::string spec = TestSupport::longRun("\n", "targets:\n  Shop:", tail);
    const ProjectDetector::FileReader read = [&](std::string_view name) -> std::optional<std::string> {
      if (name == "project.yml") return spec;
      return std::nullopt;
    };
    bool found = false;
    // Both checks are needed: the time bound catches a repeated scan, and the result check at the
    // end catches a fast wrong answer.
    EXPECT_LT(TestSupport::timeTaken([&] {
                found = ProjectDetector::generatorAppSpec(DetectedProject::Generator::xcodegen, read);
              }),
              TestSupport::longInputBound);
    EXPECT_EQ(found, app) << tail;
  }
}

}  // namespace
}  // namespace Kestrel::ProjectDetectorXcodeTests
