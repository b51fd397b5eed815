/*
 * Exercises the installer returned by the `installer()` fixture across Xcode, Android, Flutter and
 * React Native projects, built by hand or found by `ProjectDetector`. Most tests call `plan`,
 * apply its changes with `applyInMemory` or `InstallerApplier::apply`, then check `status`, a
 * second `plan` or `uninstallPlan` against the changed tree. The in-memory tests use
 * `MemoryFileSystem`; the tests about paths outside the project and the round trips copy fixture
 * trees under the temp directory and use `LocalFileSystem`. Each round trip installs, removes with
 * the stored record and expects every byte back. It then does the same on a fresh copy, this time
 * restoring from the install's backup.
 */
#include "KestrelCore/Installers/Dispatch/ExactModeInstaller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <unistd.h>
#include <string>

#include "KestrelCore/Install/InstallerApplier.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Dispatch/DispatchFixtures.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetection.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/InstallerFailure.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ExactModeInstallerTests {
namespace {

namespace stdfs = std::filesystem;
using namespace DispatchFixtures;
using Generator = DetectedProject::Generator;

using TestSupport::installerFailure;

// Builds a SwiftUI project named SwiftUIApp whose Xcode project sits under `directory`.
// `generator` is passed through unchanged, so callers pick the plain, XcodeGen or Tuist case.
DetectedProject swiftUIProject(std::string directory, std::optional<Generator> generator) {
  DetectedProject project;
  project.kind = DetectedProject::Kind::swiftUI;
  project.name = "SwiftUIApp";
  project.directory = directory;
  project.xcodeProject = InstallerPath::join(directory, "SwiftUIApp.xcodeproj");
  project.generator = generator;
  return project;
}

// Only install speaks of the generator. Removal of a projectless app gives the plain sentence in
// every case, and status reports notInstalled instead of failing.
TEST(ExactModeInstallerXcode, ProjectlessAppsFailWithTheGeneratorsSentenceOnInstallOnly) {
  struct Case {
    std::optional<Generator> generator;
    std::string sentence;
  };
  const Case cases[] = {
      {std::nullopt, "No Xcode project found."},
      {Generator::xcodegen,
       "This app is written by XcodeGen from project.yml and has no Xcode project yet. Run xcodegen once, then add "
       "QUIBO again."},
      {Generator::tuist,
       "This app is written by Tuist from Project.swift and has no Xcode project yet. Run tuist generate once, then "
       "add QUIBO again."},
  };
  for (const Case& each : cases) {
    DetectedProject project = swiftUIProject("apps/ios", each.generator);
    // Clearing `xcodeProject` makes the app projectless. The project.yml file is present in every
    // case, so the expected sentence follows the `generator` field alone: the nullopt case still
    // gets the plain sentence.
    project.xcodeProject.reset();
    MemoryFileSystem fs(Files{{"apps/ios/project.yml", "name: App\n"}});
    // `installerFailure` runs the lambda and yields the failure text it produces, which is
    // compared with the whole expected sentence.
    EXPECT_EQ(installerFailure([&] { installer().plan(project, fs, "."); }), each.sentence);
    EXPECT_EQ(installerFailure([&] { installer().uninstallPlan(project, fs, ".", std::nullopt); }),
              "No Xcode project found.");
    EXPECT_EQ(installer().status(project, fs, ".").state, InstallStatus::State::notInstalled);
  }
}

TEST(ExactModeInstallerXcode, GeneratedProjectsGetTheirNotesUntilInstalled) {
  const std::string url(XcodeInstallOptions::packageURL);
  const std::string generated =
      "XcodeGen writes this project from apps/ios/project.yml, so what QUIBO changes here is lost the next time you "
      "run xcodegen. It works until then. To keep it, add the KestrelKit package (" +
      url + ") to project.yml and link it in your Debug configuration only (Other Linker Flags: -ObjC -framework "
            "KestrelKit).";
  // The fixture's files are placed under the apps/ios/ prefix, which is why the note names
  // apps/ios/project.yml rather than project.yml.
  MemoryFileSystem fs(fixture("SwiftUIApp", "apps/ios/"));
  const DetectedProject project = swiftUIProject("apps/ios", Generator::xcodegen);
  const InstallPlan plan = installer().plan(project, fs, ".");
  ASSERT_FALSE(plan.changes.empty());
  // Note 0 warns that the project is generated. Note 1 is the project.yml snippet for Debug only.
  ASSERT_GE(plan.notes.size(), 2u);
  EXPECT_EQ(plan.notes[0], generated);
  EXPECT_EQ(plan.notes[1], ExactModeInstaller::projectYAMLNote("SwiftUIApp", {"Debug"}));

  DetectedProject tuist = project;
  tuist.generator = Generator::tuist;
  const InstallPlan tuistPlan = installer().plan(tuist, fs, ".");
  // The Tuist plan carries one note fewer than the XcodeGen plan. Its first note names
  // Project.swift in the same directory.
  EXPECT_EQ(tuistPlan.notes.size(), plan.notes.size() - 1);
  EXPECT_TRUE(tuistPlan.notes[0].starts_with("Tuist writes this project from apps/ios/Project.swift,"));

  // Once the changes are applied, a new plan has nothing to change and drops the generator
  // warning, and status reads installed.
  applyInMemory(plan, fs);
  const InstallPlan again = installer().plan(project, fs, ".");
  EXPECT_TRUE(again.changes.empty());
  EXPECT_TRUE(std::none_of(again.notes.begin(), again.notes.end(),
                           [](const std::string& note) { return note.starts_with("XcodeGen writes"); }));
  EXPECT_EQ(installer().status(project, fs, ".").state, InstallStatus::State::installed);
}

TEST(ExactModeInstallerXcode, ProjectYAMLNoteListsEachConfiguration) {
  const std::string url(XcodeInstallOptions::packageURL);
  const std::string head =
      "For project.yml (this shape builds KestrelKit with the app and links it in Debug only, as QUIBO does; the "
      "dependency and link lines were checked with XcodeGen):\n"
      "\n"
      "    packages:\n"
      "      KestrelKit:\n"
      "        url: " +
      url +
      "\n"
      "        from: 0.1.0\n"
      "    targets:\n"
      "      Shop:\n"
      "        dependencies:\n"
      "          - package: KestrelKit\n"
      "            link: false\n"
      "        settings:\n"
      "          configs:\n";
  const std::string flags = "              OTHER_LDFLAGS: [$(inherited), -ObjC, -framework, KestrelKit]";
  // With one configuration, the header is followed by one block: the configuration name at twelve
  // spaces, then the flags line. Nothing follows the flags line.
  EXPECT_EQ(ExactModeInstaller::projectYAMLNote("Shop", {"Debug"}), head + "            Debug:\n" + flags);
  // Each further configuration adds another name and flags block, joined by a line feed. "Debug"
  // and "Staging" give two identical flags lines.
  EXPECT_EQ(ExactModeInstaller::projectYAMLNote("Shop", {"Debug", "Staging"}),
            head + "            Debug:\n" + flags + "\n            Staging:\n" + flags);
}

TEST(ExactModeInstallerXcode, RemovalLeavesBehindACreatedPlistItCannotRead) {
  MemoryFileSystem installed(fixture("SwiftUIApp", "ios/"));
  DetectedProject project = swiftUIProject("ios", std::nullopt);
  applyInMemory(installer().plan(project, installed, "."), installed);
  // A record naming just one plist, created by the install, with no added keys or array values.
  // Removal can only delete that file or leave it.
  InstallRecord record{.kind = InstallerKind::xcode, .version = 1, .settings = {}, .createdKeys = {},
                       .plists = {{.path = "QUIBO/Debug-Info.plist", .addedKeys = {}, .addedArrayValues = {},
                                   .createdFile = true}},
                       .markers = {}};

  Files files = installed.files();
  files.erase("ios/QUIBO/Debug-Info.plist");
  // Erasing the contents and naming the path in the second argument gives a plist the installer
  // cannot read.
  MemoryFileSystem unreadable(files, {"ios/QUIBO/Debug-Info.plist"});
  const InstallPlan removal = installer().uninstallPlan(project, unreadable, ".", record);
  // The streamed `*blockedMessage` is only evaluated when the assertion fails, which is exactly
  // when the optional holds a value.
  ASSERT_FALSE(removal.blockedMessage) << *removal.blockedMessage;
  ASSERT_EQ(removal.leftBehind, std::vector<std::string>{"ios/QUIBO/Debug-Info.plist"});
  EXPECT_EQ(removal.notes.back(), ExactModeInstaller::leftBehindNote("ios/QUIBO/Debug-Info.plist"));
  // Besides `leftBehind` and the closing note, the outcome tags carry created_file_left, so each
  // of the three reports agrees.
  const std::vector<std::string> tags = removal.outcomeTags();
  EXPECT_NE(std::find(tags.begin(), tags.end(), "created_file_left"), tags.end());

  // With readable contents, the created plist is removed as usual and nothing is left behind.
  files["ios/QUIBO/Debug-Info.plist"] = "<plist/>\n";
  MemoryFileSystem readable(files);
  EXPECT_TRUE(installer().uninstallPlan(project, readable, ".", record).leftBehind.empty());

  // A blocked removal says nothing else: mixed line endings in the project file.
  std::string& pbxproj = files["ios/SwiftUIApp.xcodeproj/project.pbxproj"];
  // Only the first line feed becomes CRLF, so the project file mixes both endings, and the removal
  // plan is blocked.
  pbxproj.replace(pbxproj.find('\n'), 1, "\r\n");
  files.erase("ios/QUIBO/Debug-Info.plist");
  MemoryFileSystem blocked(files, {"ios/QUIBO/Debug-Info.plist"});
  // The plist is unreadable again here, yet a blocked plan reports no left-behind files alongside
  // its message.
  const InstallPlan blockedRemoval = installer().uninstallPlan(project, blocked, ".", record);
  ASSERT_TRUE(blockedRemoval.blockedMessage);
  EXPECT_TRUE(blockedRemoval.leftBehind.empty());
}

TEST(ExactModeInstallerAndroid, DefaultsComeFromTheHelperVersion) {
  // With no `android` options set, the defaults carry version 1.4.0 and the listed coordinates.
  const AndroidInstallOptions options = installer().defaultAndroidOptions();
  EXPECT_EQ(options, (AndroidInstallOptions{.version = "1.4.0", .group = "dev.marrowfen", .artifact = "quibo-android",
                                            .catalogVersionKey = "quibo", .catalogLibraryKey = "quibo-android",
                                            .repository = AndroidRepository::quibo()}));
  ExactModeInstaller chosen = installer();
  // Once `android` is set, `defaultAndroidOptions` reflects it: changing only the version shows up
  // in the result.
  chosen.android = options;
  chosen.android->version = "2.0.0";
  EXPECT_EQ(chosen.defaultAndroidOptions().version, "2.0.0");
}

// An Android project at the root, with `module` chosen by the caller, for example "app".
DetectedProject gradleProject(std::string module) {
  DetectedProject project;
  project.kind = DetectedProject::Kind::android;
  project.name = "GradleKotlinApp";
  project.directory = ".";
  project.androidProject = ".";
  project.androidModule = module;
  return project;
}

TEST(ExactModeInstallerAndroid, ASiblingAppModuleKeepsTheSharedCatalogEntries) {
  MemoryFileSystem fs(fixture("GradleKotlinApp"));
  const InstallPlan app = installer().plan(gradleProject("app"), fs, ".");
  applyInMemory(app, fs);
  const std::string catalog = *fs.read("gradle/libs.versions.toml");
  const auto stillUsed = [&] {
    // The shared_ptr gets a no-op deleter, so the layer never deletes the stack-owned `fs`. `fs`
    // outlives every layer because the lambda only runs inside this test.
    TextLayer layer(std::shared_ptr<InstallerFileSystem>(&fs, [](InstallerFileSystem*) {}));
    return installer().othersStillUse(gradleProject("app"), layer, ".");
  };
  // Right after install, only "app" uses the catalog entries, so no other module counts.
  EXPECT_FALSE(stillUsed());

  // A library module declaring it does not count; an app module does.
  const std::string declaration = "\ndependencies {\n    debugImplementation(libs.quibo.android)\n}\n";
  // core/data takes the same debug dependency, but as a library module it does not keep the
  // entries.
  fs.write("core/data/build.gradle.kts", *fs.read("core/data/build.gradle.kts") + declaration);
  EXPECT_FALSE(stillUsed());
  // feature/phone counts as an app module, so the catalog entries are now still in use.
  fs.write("feature/phone/build.gradle.kts", *fs.read("feature/phone/build.gradle.kts") + declaration);
  EXPECT_TRUE(stillUsed());

  // Removal for "app" still has changes, yet none touches libs.versions.toml, since feature/phone
  // keeps using its entries.
  const InstallPlan removal = installer().uninstallPlan(gradleProject("app"), fs, ".", app.record);
  ASSERT_FALSE(removal.blockedMessage);
  EXPECT_FALSE(removal.changes.empty());
  for (const FileChange& change : removal.changes) EXPECT_NE(change.path, "gradle/libs.versions.toml");
  // The plan is never applied, so the catalog must match what was read right after install.
  EXPECT_EQ(*fs.read("gradle/libs.versions.toml"), catalog);
}

// A Flutter project with an ios folder and Runner.xcodeproj under `directory`.
DetectedProject flutterProject(std::string directory) {
  DetectedProject project;
  project.kind = DetectedProject::Kind::flutter;
  project.name = "flutter_app";
  project.directory = directory;
  project.xcodeProject = InstallerPath::join(directory, "ios/Runner.xcodeproj");
  project.hasIOSFolder = true;
  return project;
}

TEST(ExactModeInstallerFlutter, MissingPubspecIsNamedByItsRootRelativePath) {
  MemoryFileSystem fs;
  // The message joins the project directory to pubspec.yaml: "app" gives app/pubspec.yaml, while
  // "." gives plain pubspec.yaml with no "./" prefix.
  EXPECT_EQ(installerFailure([&] { installer().plan(flutterProject("app"), fs, "."); }),
            "Couldn't read app/pubspec.yaml.");
  EXPECT_EQ(installerFailure([&] { installer().plan(flutterProject("."), fs, "."); }), "Couldn't read pubspec.yaml.");
  // A missing pubspec makes `plan` fail, while `status` quietly reports notInstalled.
  EXPECT_EQ(installer().status(flutterProject("app"), fs, ".").state, InstallStatus::State::notInstalled);
}

TEST(ExactModeInstallerFlutter, UserDefaultIsReadAnewForEveryPlan) {
  MemoryFileSystem fs(fixture("FlutterApp"));
  std::optional<std::string> stored = "path:../quibo_flutter";
  ExactModeInstaller dispatcher = installer();
  // The lambda captures `stored` by reference. Changing it between plans shows whether each plan
  // asks for the value again.
  dispatcher.userDefaults = [&](const std::string&) { return stored; };
  const auto pubspecAfter = [&] {
    const InstallPlan plan = dispatcher.plan(flutterProject("."), fs, ".");
    for (const FileChange& change : plan.changes) {
      // `value_or("")` maps a change without new contents to an empty string. No pubspec change at
      // all gives an empty string too.
      if (change.path == "pubspec.yaml") return change.after.value_or("");
    }
    return std::string();
  };
  EXPECT_NE(pubspecAfter().find("../quibo_flutter"), std::string::npos);
  stored = "path:../elsewhere";
  const std::string second = pubspecAfter();
  // The second plan uses the new path and keeps nothing of the first, so no value was cached
  // between plans.
  EXPECT_NE(second.find("../elsewhere"), std::string::npos);
  EXPECT_EQ(second.find("../quibo_flutter"), std::string::npos);
}

TEST(ExactModeInstallerFlutter, InfoPlistKeysDecideBetweenPartialAndInstalled) {
  MemoryFileSystem fs(fixture("FlutterApp"));
  const DetectedProject project = flutterProject(".");
  const std::string plist = *fs.read("ios/Runner/Info.plist");
  const InstallPlan plan = installer().plan(project, fs, ".");
  ASSERT_TRUE(plan.record);
  // The Flutter install records exactly one plist, the Runner Info.plist.
  ASSERT_EQ(plan.record->plists.size(), 1u);
  EXPECT_EQ(plan.record->plists[0].path, "ios/Runner/Info.plist");
  applyInMemory(plan, fs);
  EXPECT_EQ(installer().status(project, fs, ".").state, InstallStatus::State::installed);

  // Writing back the plist from before install removes the added keys. Status turns partial and
  // names only the Flutter plist item as missing.
  fs.write("ios/Runner/Info.plist", plist);
  const InstallStatus partial = installer().status(project, fs, ".");
  EXPECT_EQ(partial.state, InstallStatus::State::partial);
  EXPECT_EQ(partial.missing, std::vector<std::string>{std::string(ExactModeInstaller::flutterPlistItem)});

  // With the plist gone altogether, nothing is counted missing, and status reads installed again.
  fs.remove("ios/Runner/Info.plist");
  EXPECT_EQ(installer().status(project, fs, ".").state, InstallStatus::State::installed);
}

TEST(ExactModeInstallerFlutter, PartialInstallWhoseCompletionIsBlockedReadsBlocked) {
  MemoryFileSystem fs(fixture("FlutterApp"));
  const DetectedProject project = flutterProject(".");
  std::string plist = *fs.read("ios/Runner/Info.plist");
  applyInMemory(installer().plan(project, fs, "."), fs);
  // The keys are gone again and the file now mixes line endings, so the
  // install that would add them back cannot be written.
  plist.replace(plist.find('\n'), 1, "\r\n");
  fs.write("ios/Runner/Info.plist", plist);
  const InstallStatus status = installer().status(project, fs, ".");
  // The partial install cannot be completed, so status reports blocked with a non-empty reason
  // instead of partial.
  EXPECT_EQ(status.state, InstallStatus::State::blocked);
  EXPECT_FALSE(status.reason.empty());
}

TEST(ExactModeInstallerXcode, NothingOutsideTheProjectChanges) {
  // The process id keeps separate test processes out of each other's directories. `remove_all`
  // clears whatever an earlier run left behind.
  const stdfs::path base = stdfs::temp_directory_path() / ("quibo-dispatch-" + std::to_string(::getpid()));
  stdfs::remove_all(base);
  const stdfs::path root = base / "project";
  stdfs::create_directories(root);
  stdfs::copy(TestSupport::testsFile("fixtures/projects/SwiftUIApp"), root, stdfs::copy_options::recursive);
  const stdfs::path pbxproj = root / "SwiftUIApp.xcodeproj/project.pbxproj";
  std::string text = readWhole(pbxproj);
  const std::string from = "INFOPLIST_FILE = SwiftUIApp/Info.plist;";
  ASSERT_NE(text.find(from), std::string::npos);
  // Each pass searches from the start again. The loop ends because the replacement text never
  // contains `from`.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from)) {
    // Every build configuration now points its Info.plist at base/outside, one level above the
    // project root.
    text.replace(at, from.size(), "INFOPLIST_FILE = ../outside/Info.plist;");
  }
  // The temporary stream writes and closes at the end of the statement, before the file is read
  // again.
  std::ofstream(pbxproj, std::ios::binary) << text;
  stdfs::create_directories(base / "outside");
  const std::string outsidePlist = readWhole(root / "SwiftUIApp/Info.plist");
  // The outside plist is a copy of the app's own, so the installer would find the same keys
  // missing there.
  std::ofstream(base / "outside/Info.plist", std::ios::binary) << outsidePlist;

  // The file system is built with the project root and the backup directory; the outside directory
  // is in neither.
  LocalFileSystem fs({root.string(), (base / "backup").string()});
  const DetectedProject project = swiftUIProject(".", std::nullopt);
  const InstallPlan plan = installer().plan(project, fs, root.string());
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  // Instead of a change, the plan carries a note asking for NSBonjourServices to be added to that
  // file by hand.
  EXPECT_NE(std::find(plan.notes.begin(), plan.notes.end(),
                      "QUIBO won't change ../outside/Info.plist because it lies outside the project folder. Add "
                      "NSBonjourServices (_kestrel._tcp) to it by hand."),
            plan.notes.end());
  InstallerApplier::apply(plan, root.string(), fs, (base / "backup").string(), "1");
  // After applying, base/outside holds exactly one file, byte for byte as written.
  EXPECT_EQ(filesUnder(base / "outside"), (Files{{"Info.plist", outsidePlist}}));
  stdfs::remove_all(base);
}

TEST(ExactModeInstallerReactNative, AMainOutsideTheProjectIsNeverWritten) {
  const stdfs::path base = stdfs::temp_directory_path() / ("quibo-dispatch-main-" + std::to_string(::getpid()));
  stdfs::remove_all(base);
  const stdfs::path root = base / "a" / "project";
  stdfs::create_directories(root);
  // `main` is resolved from root = base/a/project: "../../outside.js" reaches base/outside.js,
  // which lies outside the root.
  std::ofstream(root / "package.json", std::ios::binary)
      << "{\n  \"name\": \"app\",\n  \"main\": \"../../outside.js\",\n  \"dependencies\": {\"react-native\": \"0.74.0\"}\n}\n";
  const std::string outside = "import { AppRegistry } from 'react-native';\n";
  std::ofstream(base / "outside.js", std::ios::binary) << outside;
  DetectedProject project;
  project.kind = DetectedProject::Kind::reactNative;
  project.name = "app";
  project.directory = ".";
  LocalFileSystem fs({root.string(), (base / "backup").string()});
  const InstallPlan plan = installer().plan(project, fs, root.string());
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  // Every planned change must stay inside the root. The entry file is covered by a note giving the
  // import line to add by hand.
  for (const FileChange& change : plan.changes) EXPECT_FALSE(InstallerPath::leavesRoot(root.string(), change.path));
  EXPECT_NE(std::find(plan.notes.begin(), plan.notes.end(),
                      "QUIBO won't change ../../outside.js because it lies outside the project folder. Add this as "
                      "its first line: " + std::string(ReactNativeInstaller::importLine)),
            plan.notes.end());
  InstallerApplier::apply(plan, root.string(), fs, (base / "backup").string(), "1");
  // Applying the plan leaves the outside entry file exactly as written.
  EXPECT_EQ(readWhole(base / "outside.js"), outside);
  stdfs::remove_all(base);
}

// ---- Round trips on copies of the fixture trees ----

struct RoundTrip {
  // Names the directory under fixtures/projects to copy; it also names the test case.
  std::string fixtureName;
  // The kind detection must find for the copied tree before the round trip goes on.
  DetectedProject::Kind kind;
  bool windowsText = false;  // every Gradle script in CRLF with a byte-order mark
  std::vector<std::string> leadingNotes = {};  // the install plan's first notes, in order
  std::vector<std::string> createdFiles = {};  // among the files the install creates
  // Runs a plan's commands on the copy as the host would, after its changes
  // are written; none leaves them unrun.
  std::function<void(const InstallPlan&, const stdfs::path& root)> runCommands = nullptr;
};

// What the install plan of the XcodeGen tree says first: the project is
// generated, and how to keep the change in project.yml.
std::vector<std::string> xcodeGenNotes() {
  // The XcodeGen fixture sits at the root, so the warning names project.yml with no directory. The
  // snippet lists its two configurations, Debug and Staging.
  return {"XcodeGen writes this project from project.yml, so what QUIBO changes here is lost the next time you run "
          "xcodegen. It works until then. To keep it, add the KestrelKit package (" +
              std::string(XcodeInstallOptions::packageURL) +
              ") to project.yml and link it in your Debug configuration only (Other Linker Flags: -ObjC -framework "
              "KestrelKit).",
          ExactModeInstaller::projectYAMLNote("Notes", {"Debug", "Staging"})};
}

// A fresh copy of the fixture tree under `base`/project.
stdfs::path copyTree(const RoundTrip& trip, const stdfs::path& base) {
  // The caller picks `base`, so one test can make several independent copies.
  const stdfs::path root = base / "project";
  stdfs::create_directories(root);
  stdfs::copy(TestSupport::testsFile("fixtures/projects/" + trip.fixtureName), root, stdfs::copy_options::recursive);
  // Every .kts file is rewritten as the byte-order mark plus its text with each LF turned into
  // CRLF. For example, "a\nb" becomes the mark followed by "a\r\nb".
  if (trip.windowsText) {
    for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".kts") continue;
      std::string text = "\xEF\xBB\xBF";
      for (const char c : readWhole(entry.path())) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
    }
  }
  return root;
}

class ExactModeInstallerRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ExactModeInstallerRoundTrip, InstallThenRemoveGivesBackEveryByte) {
  const RoundTrip& trip = GetParam();
  const stdfs::path base =
      stdfs::temp_directory_path() / ("quibo-roundtrip-" + trip.fixtureName + "-" + std::to_string(::getpid()));
  stdfs::remove_all(base);
  const stdfs::path root = copyTree(trip, base);
  const Files original = filesUnder(root);
  // Rooted at `base`, one file system reaches the project, both backups and the second copy.
  LocalFileSystem fs({base.string()});

  ProjectDetector detector;
  // Keeps the search shallow enough to find even the nested monorepo app.
  detector.maxDepth = 4;
  detector.maxDirectories = 200;
  const std::optional<DetectedProject> project = detector.detect(root.string(), fs).primary();
  ASSERT_TRUE(project);
  ASSERT_EQ(project->kind, trip.kind);

  const InstallPlan plan = installer().plan(*project, fs, root.string());
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  ASSERT_FALSE(plan.changes.empty());
  ASSERT_GE(plan.notes.size(), trip.leadingNotes.size());
  // Only the first notes are compared, so later notes can come and go without failing the test.
  EXPECT_EQ(std::vector<std::string>(plan.notes.begin(), plan.notes.begin() + trip.leadingNotes.size()),
            trip.leadingNotes);
  for (const std::string& path : trip.createdFiles) {
    EXPECT_TRUE(std::any_of(plan.changes.begin(), plan.changes.end(),
                            [&](const FileChange& change) { return change.path == path && change.isCreate(); }))
        << path;
  }
  InstallerApplier::apply(plan, root.string(), fs, (base / "backup").string(), "install");
  // Package-manager entries run commands after writing, as the host would; the others have none.
  if (trip.runCommands) trip.runCommands(plan, root);
  EXPECT_EQ(installer().status(*project, fs, root.string()).state, InstallStatus::State::installed);
  // Status reads installed, and a second plan finds nothing left to change.
  EXPECT_TRUE(installer().plan(*project, fs, root.string()).changes.empty());

  // A plan without a record leaves the host nothing to store.
  std::optional<InstallRecord> record;
  if (plan.record) {
    // The record makes a JSON round trip, as the host would store it, so removal runs on what
    // decoding returns.
    const std::string stored = KestrelJSON::encoder(false).encode(*plan.record);
    record = KestrelJSON::decoder().decode<InstallRecord>(stored);
  }

  const InstallPlan removal = installer().uninstallPlan(*project, fs, root.string(), record);
  ASSERT_FALSE(removal.blockedMessage) << *removal.blockedMessage;
  InstallerApplier::apply(removal, root.string(), fs, (base / "backup").string(), "removal");
  if (trip.runCommands) trip.runCommands(removal, root);
  // Each file the removal deletes has its now-empty parent directories pruned up to the root.
  // Otherwise directories made by the install would stay behind.
  for (const FileChange& change : removal.changes) {
    if (!change.after) InstallerApplier::pruneEmptyDirectories(InstallerPath::join(root.string(), change.path),
                                                               root.string(), fs);
  }
  EXPECT_EQ(installer().status(*project, fs, root.string()).state, InstallStatus::State::notInstalled);
  EXPECT_EQ(filesUnder(root), original);

  // On a second copy, the install's backup alone gives the original back.
  const stdfs::path second = copyTree(trip, base / "second");
  // The detected project's paths are relative, so the same project plans against the second root.
  const InstallPlan secondPlan = installer().plan(*project, fs, second.string());
  const InstallerBackup backup =
      InstallerApplier::apply(secondPlan, second.string(), fs, (base / "second-backup").string(), "install");
  // The install really changed the tree, so the equality after `restore` proves something.
  EXPECT_NE(filesUnder(second), original);
  InstallerApplier::restore(backup, fs);
  // `restore` returns the original contents, but directories holding created files are left;
  // pruning from each created path removes them.
  for (const FileChange& change : secondPlan.changes) {
    if (change.isCreate()) InstallerApplier::pruneEmptyDirectories(InstallerPath::join(second.string(), change.path),
                                                                  second.string(), fs);
  }
  EXPECT_EQ(filesUnder(second), original);
  stdfs::remove_all(base);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ExactModeInstallerRoundTrip,
                         ::testing::Values(RoundTrip{"SwiftUIApp", DetectedProject::Kind::swiftUI},
                                           RoundTrip{"UIKitApp", DetectedProject::Kind::uiKit},
                                           RoundTrip{"GradleKotlinApp", DetectedProject::Kind::android},
                                           RoundTrip{"GradleKotlinApp", DetectedProject::Kind::android, true},
                                           RoundTrip{"FlutterApp", DetectedProject::Kind::flutter},
                                           RoundTrip{"XcodeGenApp", DetectedProject::Kind::swiftUI, false,
                                                     xcodeGenNotes(), {"QUIBO/Debug-Info.plist"}},
                                           RoundTrip{"GradleGroovyApp", DetectedProject::Kind::android, false, {},
                                                     {"app/src/debug/AndroidManifest.xml"}},
                                           RoundTrip{"BareReactNativeApp", DetectedProject::Kind::reactNative, false, {},
                                                     {"react-native.config.js"}, runPackageManager},
                                           RoundTrip{"ExpoRouterApp", DetectedProject::Kind::expo, false, {},
                                                     {"index.js"}, runPackageManager},
                                           RoundTrip{"YarnMonorepo", DetectedProject::Kind::expo, false, {},
                                                     {"apps/mobile/index.js"}, runPackageManager}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           // The WindowsText suffix keeps the two GradleKotlinApp cases from
                           // sharing a test name.
                           return info.param.fixtureName + (info.param.windowsText ? "WindowsText" : "");
                         });

}  // namespace
}  // namespace Kestrel::ExactModeInstallerTests
