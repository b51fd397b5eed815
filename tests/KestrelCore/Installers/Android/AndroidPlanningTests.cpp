/*
 * Checks that the Android installer plans, applies and undoes its edits to Gradle projects held in
 * a MemoryFileSystem. Each round trip reads the project through a TextLayer into Files, checks
 * status, plans an install, prepares and applies it, and stores its record as JSON. It then
 * decodes that record to plan a removal and expects every file under /p/ to come back byte for
 * byte. The other tests call plan, status, mergeInto and uninstallPlan directly on hand-built
 * Files to pin down change order, summaries, notes and record markers. The markers written at
 * install decide what a removal may delete, such as emptied blocks or a created manifest.
 */
#include <gtest/gtest.h>

#include <memory>

#include "KestrelCore/Install/InstallerApplier.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Install/TextLayer.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/AndroidTestInstaller.hpp"

namespace Kestrel::AndroidPlanningTests {
namespace {

using Strings = std::vector<std::string>;
using Project = std::map<std::string, std::string>;

// The repository URL that withRepository sets; the expected Gradle text in later tests embeds the
// same value, so the two must change together.
const std::string url = "https://maven.example/q/";
const std::string manifestPath = "app/src/debug/AndroidManifest.xml";
// The notes and summary lines below are compared as whole strings, so any change to the
// installer's wording must be mirrored here.
const std::string syncNote = "Sync Gradle and run a debug build. Release builds don't include the library.";
const std::string olderPhoneNote =
    "QUIBO's library needs Android 7.0 (API 24) or newer. On a phone or emulator older than that the debug build "
    "may not start; use a newer one while you develop.";
// The summary line that status and plan give for a missing debug manifest when the build file sets
// minSdk = 21.
const std::string newManifestLine =
    manifestPath + ": new, debug builds only. It lets Gradle accept QUIBO's library (Android 7.0 and newer) because "
                   "your app's minSdk is 21. Release builds don't read it.";

// Starts from the shared test installer and adds a repository option, so plans also declare a
// Maven repository; the third round-trip case runs without it and lists only the build file among
// its changes.
AndroidInstaller withRepository() {
  AndroidInstaller installer = TestSupport::androidTestInstaller();
  installer.options.repository = AndroidRepository{url};
  return installer;
}

// Runs prepare against the layer's view of /p before anything is written, and stops if the plan
// comes back blocked. ASSERT in a void helper only returns from the helper; the calling test goes
// on. The stamp is passed to apply along with the /backups root.
void applyTo(const std::shared_ptr<MemoryFileSystem>& disk, const TextLayer& layer, const InstallPlan& plan,
             const std::string& stamp) {
  const InstallPlan finished = InstallerApplier::prepare(plan, "/p", layer);
  ASSERT_FALSE(finished.blockedMessage.has_value()) << *finished.blockedMessage;
  InstallerApplier::apply(finished, "/p", *disk, "/backups", stamp);
}

// Keeps only files under /p/, so that the backups written under /backups don't break the
// comparison with the original project.
Project projectFiles(const MemoryFileSystem& disk) {
  Project project;
  for (const auto& [path, text] : disk.files()) {
    if (path.starts_with("/p/")) project.emplace(path, text);
  }
  return project;
}

// One project in, plus the exact change paths and record markers that its install must produce.
struct RoundTrip {
  std::string name;
  Project project;
  // Chooses withRepository over the plain test installer.
  bool repository = false;
  Strings paths;  // the install's changes, in order
  Strings markers;
};

TEST(AndroidPlanning, InstallAndRemovalGiveEveryFileBack) {
  const std::vector<RoundTrip> cases = {
      {"kotlin, catalog, settings repository, minSdk 21",
       {{"/p/settings.gradle.kts",
         "pluginManagement { repositories { google() } }\ndependencyResolutionManagement {\n    repositories {\n"
         "        google()\n        mavenCentral()\n    }\n}\ninclude(\":app\")\n"},
        {"/p/build.gradle.kts", "plugins { alias(libs.plugins.android.application) apply false }\n"},
        {"/p/gradle/libs.versions.toml",
         "[libraries]\ncore = { module = \"androidx.core:core-ktx\", version = \"1.12.0\" }\n"},
        {"/p/app/build.gradle.kts",
         "plugins {\n    id(\"com.android.application\")\n}\n\nandroid {\n    defaultConfig {\n        minSdk = 21\n"
         "    }\n}\n\ndependencies {\n    implementation(libs.core)\n}\n"}},
       true,
       {"app/build.gradle.kts", "gradle/libs.versions.toml", "settings.gradle.kts", manifestPath},
       {"created:versions", "created:debugManifest"}},
      {"groovy, module repository, existing manifest, CRLF",
       {{"/p/settings.gradle", "include ':app'\r\n"},
        {"/p/app/build.gradle",
         "apply plugin: 'com.android.application'\r\n\r\nandroid {\r\n    defaultConfig { minSdkVersion 21 }\r\n}\r\n"},
        {"/p/app/src/debug/AndroidManifest.xml",
         "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\">\n</manifest>\n"}},
       true,
       {"app/build.gradle", manifestPath},
       {"created:dependencies", "created:repositories", "added:toolsNamespace"}},
      {"groovy module at the root, allprojects skipped, no repository option, minSdk 26",
       {{"/p/build.gradle",
         "plugins { id 'com.android.application' }\nallprojects { repositories { google() } }\n"
         "android { defaultConfig { minSdk 26 } }\ndependencies {\n}\n"}},
       false,
       {"build.gradle"},
       {}},
      {"kotlin module at the root with a repository",
       {{"/p/build.gradle.kts",
         "plugins { id(\"com.android.application\") }\nallprojects { repositories { google() } }\n"}},
       true,
       {"build.gradle.kts", "src/debug/AndroidManifest.xml"},
       {"created:dependencies", "created:repositories", "created:debugManifest"}},
  };
  // Every case runs install, a second plan, removal and a final status check on the same disk, so
  // a failure in one phase shows up in the phases after it.
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    const AndroidInstaller installer = c.repository ? withRepository() : TestSupport::androidTestInstaller();
    const auto disk = std::make_shared<MemoryFileSystem>(c.project);
    // The module is "app" when the project has an app build script; otherwise the module is the
    // project root ".".
    const std::string module = c.project.contains("/p/app/build.gradle") || c.project.contains("/p/app/build.gradle.kts")
                                   ? "app"
                                   : ".";
    // A fresh layer is built after each apply so that the Files read afterwards reflect what is on
    // disk now.
    std::shared_ptr<TextLayer> layer = std::make_shared<TextLayer>(disk);
    AndroidInstaller::Files files = AndroidInstaller::files(".", module, *layer, "/p");
    // A project that has not been touched must report notInstalled before anything runs.
    EXPECT_EQ(installer.status(files), InstallStatus::notInstalled());

    const InstallPlan install = installer.plan(files);
    Strings paths;
    for (const FileChange& change : install.changes) paths.push_back(change.path);
    // Changes come in a fixed order: module script, catalog, settings, then manifest. With a root
    // module the manifest path is relative to the root, as in the last case.
    EXPECT_EQ(paths, c.paths);
    ASSERT_TRUE(install.record.has_value());
    EXPECT_EQ(install.record->markers, c.markers);
    applyTo(disk, *layer, install, "install");
    // The record goes through JSON and back, so the removal sees only what survives encoding, as a
    // stored record would.
    const std::string stored = KestrelJSON::encoder(false).encode(*install.record);

    layer = std::make_shared<TextLayer>(disk);
    files = AndroidInstaller::files(".", module, *layer, "/p");
    // After the install, status reads installed and planning again yields a no-op.
    EXPECT_EQ(installer.status(files), InstallStatus::installed());
    EXPECT_TRUE(installer.plan(files).isNoOp());

    // Removal with the decoded record must drop the record, add no notes, and restore every
    // project file exactly. That includes CRLF text in case two and deleting the manifest the
    // install created.
    const InstallPlan removal =
        installer.uninstallPlan(files, KestrelJSON::decoder().decode<InstallRecord>(stored));
    EXPECT_EQ(removal.action, InstallPlan::Action::uninstall);
    EXPECT_FALSE(removal.record.has_value());
    EXPECT_TRUE(removal.notes.empty());
    applyTo(disk, *layer, removal, "removal");
    EXPECT_EQ(projectFiles(*disk), c.project);

    layer = std::make_shared<TextLayer>(disk);
    // Once the files are restored, status must read notInstalled again.
    EXPECT_EQ(installer.status(AndroidInstaller::files(".", module, *layer, "/p")), InstallStatus::notInstalled());
  }
}

TEST(AndroidPlanning, MergeKeepsOneChangePerFile) {
  InstallPlan plan{.kind = InstallerKind::android, .changes = {{"a", "a0", "a1"}}, .summary = {"s"}};
  // A part with no changes is ignored entirely: its summary and markers are both dropped, so no
  // record is made.
  AndroidInstaller::mergeInto({.summary = {"dropped"}, .markers = {"dropped"}}, plan);
  EXPECT_EQ(plan.summary, Strings{"s"});
  EXPECT_FALSE(plan.record.has_value());
  // A part with changes appends its summary and sets the record's markers. A second change to a
  // path already in the plan folds into the existing one: a0→a1 followed by a1→a2 becomes a0→a2.
  AndroidInstaller::mergeInto({.changes = {{"a", "a1", "a2"}, {"b", std::nullopt, "b1"}}, .summary = {"t"}, .markers = {"m"}},
                              plan);
  EXPECT_EQ(plan.changes, (std::vector<FileChange>{{"a", "a0", "a2"}, {"b", std::nullopt, "b1"}}));
  EXPECT_EQ(plan.summary, (Strings{"s", "t"}));
  ASSERT_TRUE(plan.record.has_value());
  // The merged record is of the android kind, with version 1 and the part's markers.
  EXPECT_EQ(*plan.record, (InstallRecord{.kind = InstallerKind::android, .version = 1, .markers = {"m"}}));
}

TEST(AndroidPlanning, PlanOrderAndTheUpdatePathRecord) {
  const AndroidInstaller installer = withRepository();
  // One script: the module's changes fold into one, the repository's before
  // being the file as read.
  const AndroidInstaller::Files fresh{.buildFilePath = "app/build.gradle.kts",
                                      .buildFile = "plugins { id(\"com.android.application\") }\n",
                                      .debugManifestPath = manifestPath};
  const InstallPlan install = installer.plan(fresh);
  // Two changes result: the module script, with the dependency and repository folded together, and
  // the new manifest.
  ASSERT_EQ(install.changes.size(), 2u);
  EXPECT_EQ(install.changes[0].before, fresh.buildFile);
  // The repository block and the dependencies block are each appended after a blank line, with the
  // repository block first.
  EXPECT_EQ(install.changes[0].after,
            "plugins { id(\"com.android.application\") }\n\n"
            "repositories {\n    maven { url = uri(\"https://maven.example/q/\"); content { "
            "includeGroup(\"dev.marrowfen\") } }\n}\n\n"
            "dependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n");
  // The dependency line comes first, then the repository, then the manifest. With no minSdk in the
  // file, the manifest's reason says it couldn't be found.
  EXPECT_EQ(install.summary,
            (Strings{"app/build.gradle.kts: adds debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\") so QUIBO "
                     "is only in debug builds of app.",
                     "app/build.gradle.kts: adds the QUIBO Maven repository (limited to dev.marrowfen).",
                     manifestPath + ": new, debug builds only. It lets Gradle accept QUIBO's library (Android 7.0 "
                                    "and newer) because your app's minSdk isn't in this build file (a plugin may "
                                    "set it). Release builds don't read it."}));
  // A fresh install carries both notes; the update below, with minSdk 24 and the library already
  // declared, carries none.
  EXPECT_EQ(install.notes, (Strings{syncNote, olderPhoneNote}));
  EXPECT_EQ(install.record->markers, (Strings{"created:dependencies", "created:repositories", "created:debugManifest"}));

  // An update whose repository goes into an existing block: a record with no marker.
  const AndroidInstaller::Files older{
      .buildFilePath = "app/build.gradle",
      .buildFile = "apply plugin: 'com.android.application'\nandroid { defaultConfig { minSdk 24 } }\n"
                   "repositories {\n    google()\n}\ndependencies {\n    debugImplementation 'dev.marrowfen:quibo-android:1.0'\n}\n",
      .debugManifestPath = manifestPath};
  // With minSdk 24 no manifest is planned, so only the build script changes, and its two summary
  // lines cover that one file.
  const InstallPlan update = installer.plan(older);
  EXPECT_EQ(update.action, InstallPlan::Action::update);
  ASSERT_EQ(update.changes.size(), 1u);
  EXPECT_EQ(update.summary.size(), 2u);
  ASSERT_TRUE(update.record.has_value());
  // The repository goes into a repositories block that already exists, so nothing is marked as
  // created and a later removal keeps that block.
  EXPECT_TRUE(update.record->markers.empty());
  EXPECT_TRUE(update.notes.empty());
  // Declared and in place, repository included: nothing at all.
  const InstallPlan again = installer.plan({.buildFilePath = "app/build.gradle", .buildFile = *update.changes[0].after});
  EXPECT_TRUE(again.isNoOp());
  // A no-op plan carries no record, so there is nothing to store.
  EXPECT_FALSE(again.record.has_value());
}

// A partial status lists the summary lines an install would still write. Bumping the version
// leaves only the manifest line, and adding the generated manifest makes the status installed.
TEST(AndroidPlanning, StatusListsWhatAnInstallWouldStillChange) {
  const AndroidInstaller& installer = TestSupport::androidTestInstaller();
  const AndroidInstaller::Files older{
      .buildFilePath = "app/build.gradle.kts",
      .buildFile = "android { defaultConfig { minSdk = 21 } }\n"
                   "dependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.0\")\n}\n",
      .debugManifestPath = manifestPath};
  // Both lines are still pending here: the version bump from 1.0 and the missing manifest that
  // minSdk 21 needs.
  EXPECT_EQ(installer.status(older),
            InstallStatus::partial({"app/build.gradle.kts: updates quibo-android from 1.0 to 1.4.0.", newManifestLine}));
  AndroidInstaller::Files current = older;
  // Replaces the four characters :1.0 with :1.4.0 and leaves the closing quote, so the declaration
  // matches the planned version.
  current.buildFile.replace(current.buildFile.find(":1.0\""), 4, ":1.4.0");
  EXPECT_EQ(installer.status(current), InstallStatus::partial({newManifestLine}));
  // A manifest equal to newDebugManifest counts as in place.
  current.debugManifest = AndroidInstaller::newDebugManifest();
  EXPECT_EQ(installer.status(current), InstallStatus::installed());
}

TEST(AndroidPlanning, RemovalWithoutARecordOrWhileOthersUseTheLibrary) {
  const AndroidInstaller installer = withRepository();
  // The Kotlin repository line the install writes; it is used here in both the module script and
  // the settings.
  const std::string maven =
      "maven { url = uri(\"https://maven.example/q/\"); content { includeGroup(\"dev.marrowfen\") } }";
  const AndroidInstaller::Files installed{
      .buildFilePath = "app/build.gradle.kts",
      .buildFile = "plugins { id(\"com.android.application\") }\n\nrepositories {\n    " + maven +
                   "\n}\n\ndependencies {\n    debugImplementation(libs.quibo.android)\n}\n",
      .catalogPath = "gradle/libs.versions.toml",
      .catalog = "[versions]\nquibo = \"1.4.0\"\n\n[libraries]\n"
                 "quibo-android = { module = \"dev.marrowfen:quibo-android\", version.ref = \"quibo\" }\n",
      .settingsPath = "settings.gradle.kts",
      .settings = "dependencyResolutionManagement {\n    repositories {\n        " + maven + "\n    }\n}\n",
      .debugManifestPath = manifestPath,
      .debugManifest = AndroidInstaller::newDebugManifest()};

  // No record: the lines go, blocks and tables stay; the generated manifest
  // is the install's own to the byte, so it goes as well.
  const InstallPlan bare = installer.uninstallPlan(installed, std::nullopt);
  // The changes come in the order module script, catalog, manifest, settings. The summary lists
  // the module script's repository removal last, after the settings.
  ASSERT_EQ(bare.changes.size(), 4u);
  EXPECT_EQ(bare.changes[0].after, "plugins { id(\"com.android.application\") }\n\nrepositories {\n}\n\ndependencies {\n}\n");
  EXPECT_EQ(bare.changes[1].after, "[versions]\n\n[libraries]\n");
  // The manifest change is a deletion: its before is the generated text and its after is nullopt.
  EXPECT_EQ(bare.changes[2], (FileChange{manifestPath, installed.debugManifest, std::nullopt}));
  EXPECT_EQ(bare.changes[3].after, "dependencyResolutionManagement {\n    repositories {\n    }\n}\n");
  EXPECT_EQ(bare.summary, (Strings{"app/build.gradle.kts: removes the quibo-android debug dependency.",
                                   "gradle/libs.versions.toml: removes quibo-android.",
                                   manifestPath + ": deleted (QUIBO created it).",
                                   "settings.gradle.kts: removes the QUIBO Maven repository.",
                                   "app/build.gradle.kts: removes the QUIBO Maven repository."}));

  // With the record the emptied blocks go too.
  const InstallRecord record{.kind = InstallerKind::android,
                             .markers = {"created:dependencies", "created:repositories", "created:debugManifest"}};
  // The record's created:dependencies and created:repositories markers let both emptied blocks go,
  // leaving only the plugins block.
  EXPECT_EQ(installer.uninstallPlan(installed, record).changes[0].after, "plugins { id(\"com.android.application\") }\n");

  AndroidInstaller::Files shared = installed;
  // When other modules still use the library, the shared repository, catalog and settings stay.
  // Only the module's dependency and its marked, emptied dependencies block go, and the manifest
  // still gets a change.
  shared.othersStillUse = true;
  const InstallPlan others = installer.uninstallPlan(shared, record);
  ASSERT_EQ(others.changes.size(), 2u);
  EXPECT_EQ(others.changes[0].after, "plugins { id(\"com.android.application\") }\n\nrepositories {\n    " + maven + "\n}\n");
  EXPECT_EQ(others.changes[1].path, manifestPath);

  // An override the developer changed stays, with a note.
  shared.debugManifest = "<manifest>\n<uses-sdk tools:overrideLibrary=\"x,dev.quibo.android\"/>\n</manifest>\n";
  // A manifest that no longer matches the generated text gets exactly one note instead of the
  // deletion planned above.
  EXPECT_EQ(installer.uninstallPlan(shared, record).notes,
            Strings{manifestPath + " still has QUIBO's tools:overrideLibrary entry: it was edited since the install, "
                                   "so it was left alone. Take it out by hand."});
}

// A declaration that shares its line with other code, spans several lines or sits inside a
// multi-line comment is left in place, with a note instead of a change or summary.
TEST(AndroidPlanning, RemovalLeavesADeclarationSharingItsLine) {
  const AndroidInstaller& installer = TestSupport::androidTestInstaller();
  const std::string note = "app/build.gradle still declares quibo-android on a line with other code, so QUIBO left "
                           "it. Remove it by hand.";
  const InstallRecord record{.kind = InstallerKind::android, .markers = {"created:dependencies"}};
  // The scripts cover, in order: another statement before it on one line, a configuration block
  // opened on its line, another statement after it, arguments split over lines, and a block
  // comment spanning lines.
  for (const std::string script :
       {"dependencies { implementation 'a:b:1'; debugImplementation 'dev.marrowfen:quibo-android:1.4.0' }\n",
        "dependencies {\n    debugImplementation('dev.marrowfen:quibo-android:1.4.0') {\n        transitive = false\n"
        "    }\n}\n",
        "dependencies {\n    debugImplementation 'dev.marrowfen:quibo-android:1.4.0'; implementation 'a:b:1'\n}\n",
        "dependencies {\n    debugImplementation(\n        'dev.marrowfen:quibo-android:1.4.0'\n    )\n}\n",
        "/* old:\ndebugImplementation 'dev.marrowfen:quibo-android:1.0' */\n"}) {
    const InstallPlan plan = installer.uninstallPlan({.buildFilePath = "app/build.gradle", .buildFile = script}, record);
    EXPECT_TRUE(plan.changes.empty()) << script;
    EXPECT_TRUE(plan.summary.empty());
    EXPECT_EQ(plan.notes, Strings{note});
  }
  // One statement with a trailing comment, or a commented-out line, is the
  // declaration's own and goes.
  const std::string own = "dependencies {\n    debugImplementation 'dev.marrowfen:quibo-android:1.4.0'; // QUIBO\n"
                          "    /* debugImplementation 'dev.marrowfen:quibo-android:1.0' */\n"
                          "    implementation 'a:b:1'\n}\n";
  const InstallPlan plan = installer.uninstallPlan({.buildFilePath = "app/build.gradle", .buildFile = own}, record);
  ASSERT_EQ(plan.changes.size(), 1u);
  // Both the declaration with its trailing comment and the commented-out line are removed; the
  // other dependency and the block stay.
  EXPECT_EQ(plan.changes[0].after, "dependencies {\n    implementation 'a:b:1'\n}\n");
  EXPECT_TRUE(plan.notes.empty());
}

}  // namespace
}  // namespace Kestrel::AndroidPlanningTests
