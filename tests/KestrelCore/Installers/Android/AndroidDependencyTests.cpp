/*
 * Checks how the Android installer finds, writes and updates the debug-only dependency on the
 * library in a Gradle build script and its version catalog. Most tests build
 * AndroidInstaller::Files with script(), pass them to installChanges on the shared test installer,
 * and compare the resulting InstallPlan. The comparison covers its action, the text of the first
 * change (read through afterOf), the summary, the notes and the record markers. The lower-level
 * helpers are called directly on raw text: findDeclarations, usesVersionCatalog, dependencyLine
 * and debuggableBuildTypes.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "TestSupport/AndroidTestInstaller.hpp"

namespace Kestrel::AndroidDependencyTests {
namespace {

using Names = std::vector<std::string>;
using Strings = std::vector<std::string>;

// Every test here uses this one installer. The expected texts below assume it installs version
// 1.4.0 of the library.
const AndroidInstaller& installer = TestSupport::androidTestInstaller();

// Each plan that installs into a script expects exactly this note. The up-to-date plans expect no
// notes at all.
const std::string syncNote = "Sync Gradle and run a debug build. Release builds don't include the library.";
// Put before most scripts. The one script in ExistingCoordinates that lacks it gets a note that
// the file doesn't look like an app module instead of the sync note.
const std::string appPlugin = "plugins { id(\"com.android.application\") }\n";

// Only the build script is set. The catalog and the other files keep their defaults, so
// usesVersionCatalog sees no catalog unless a test sets one.
AndroidInstaller::Files script(std::string path, std::string text) {
  return {.buildFilePath = std::move(path), .buildFile = std::move(text)};
}

// Returns an empty string when the plan has no change or the first change has no after text. This
// way a failing plan is reported as a mismatch rather than by dereferencing an empty optional.
std::string afterOf(const InstallPlan& plan) {
  return plan.changes.empty() || !plan.changes.front().after ? std::string() : *plan.changes.front().after;
}

// Of the seven lines, four are found. These are the block-comment line, the accessor, the line
// with the $v coordinates and the Groovy line. The line comment, the other artifact, the longer
// accessor and the quoted accessor add nothing.
TEST(AndroidDependency, FindsDeclarationsInCodeOnly) {
  const std::string text =
      "// implementation(\"dev.marrowfen:quibo-android:0.1\")\n"           // line comment: not counted
      "/* debugImplementation('dev.marrowfen:quibo-android:0.2') */\n"     // block comment: counted
      "implementation(\"dev.marrowfen:quibo-androidx:1\")\n"               // another artifact
      "debugImplementation(libs.quibo.android)\n"                          // the accessor
      "x(libs.quibo.android.bundle); y(\"libs.quibo.android\")\n"          // longer name, string
      "debugImplementation(\"dev.marrowfen:quibo-android:$v\") // libs.quibo.android\n"
      "implementation 'dev.marrowfen:quibo-android'";
  const std::vector<AndroidInstaller::Found> found = installer.findDeclarations(text);
  ASSERT_EQ(found.size(), 4u);
  const std::size_t second = text.find("/*");
  // The expected Found holds the start offset, the end offset including the line feed, the version
  // taken from the coordinates, and false for catalog use.
  EXPECT_EQ(found[0], (AndroidInstaller::Found{second, text.find('\n', second) + 1, "0.2", false}));
  EXPECT_TRUE(found[1].usesCatalog);
  EXPECT_EQ(found[1].version, std::nullopt);
  // The version is kept as written, variable included. The accessor in the trailing comment adds
  // no second entry for the same line.
  EXPECT_EQ(found[2].version, "$v");  // the line is found once, by the coordinates
  EXPECT_FALSE(found[2].usesCatalog);
  EXPECT_EQ(found[3].version, std::nullopt);
  // The last line has no line feed, so its end is the size of the text.
  EXPECT_EQ(found[3].lineEnd, text.size());
}

TEST(AndroidDependency, CatalogUseAndLines) {
  AndroidInstaller::Files files = script("app/build.gradle.kts", "implementation(libs.androidx.core)\n");
  // The script uses an accessor, but catalog stays unset, so the answer is false.
  EXPECT_FALSE(AndroidInstaller::usesVersionCatalog(files));  // no catalog
  files.catalog = "";
  // Setting catalog, even to an empty text, is enough for the accessor to count.
  EXPECT_TRUE(AndroidInstaller::usesVersionCatalog(files));
  // With a catalog present, "libs." still counts only in code and only as a whole name. It doesn't
  // count in a comment, as the tail of "mylibs", or inside a string.
  for (const std::string text : {"// libs.x\n", "mylibs.x\n", "\"libs.x\"\n"}) {
    files.buildFile = text;
    EXPECT_FALSE(AndroidInstaller::usesVersionCatalog(files)) << text;
  }
  // The debug configuration is written as a plain Kotlin call. A custom type like staging is
  // quoted and then called in Kotlin; the Groovy form is the bare configuration name, a space and
  // the notation.
  EXPECT_EQ(AndroidInstaller::dependencyLine("debug", false, "x"), "debugImplementation(x)");
  EXPECT_EQ(AndroidInstaller::dependencyLine("staging", false, "x"), "\"stagingImplementation\"(x)");
  EXPECT_EQ(AndroidInstaller::dependencyLine("staging", true, "x"), "stagingImplementation x");
}

TEST(AndroidDependency, DebuggableBuildTypes) {
  const std::string kotlin = R"(android {
    buildTypes {
        getByName("release") { isMinifyEnabled = true }
        create("staging") {
            initWith(getByName("debug"))
        }
        create("qaRelease") { isDebuggable = true }
        register("prodDebug") { isDebuggable = true }
        create("beta") { initWith(buildTypes.getByName("debug")); isDebuggable = false }
        val internal by creating { isDebuggable = true /* not false */ }
        all { isDebuggable = true }
        named("debug") { isDebuggable = true }
        create("staging") { isDebuggable = true }
        create("plain") { isMinifyEnabled = false }
    }
}
)";
  // Only staging (initWith debug) and internal (by creating) are returned. Nothing is added by
  // qaRelease, by the register, all and named blocks, by beta (its later isDebuggable = false wins
  // over initWith), by the repeated create("staging") or by plain.
  EXPECT_EQ(AndroidInstaller::debuggableBuildTypes(kotlin), (Names{"staging", "internal"}));
  const std::string groovy =
      "android { buildTypes { release { } ; qa { debuggable true } // x {\n"
      "  /* c */ internalDebug {\n initWith debug\n }\n  maybeCreate('live') { debuggable = true } } }\n"
      "buildTypes { other { debuggable true } }\n";
  // Here qa is found by "debuggable true" and internalDebug by "initWith debug". Nothing is added
  // by release, the "x {" after the line comment, maybeCreate, or the second buildTypes block
  // outside android.
  EXPECT_EQ(AndroidInstaller::debuggableBuildTypes(groovy), (Names{"qa", "internalDebug"}));
  // A buildTypes block not inside android yields no names.
  EXPECT_EQ(AndroidInstaller::debuggableBuildTypes("buildTypes { qa { debuggable true } }"), Names{});
  // initWith also accepts the Groovy getByName form with single quotes. "debugx" does not count as
  // debug.
  EXPECT_TRUE(AndroidInstaller::isDebuggableBody("initWith getByName 'debug'"));
  EXPECT_FALSE(AndroidInstaller::isDebuggableBody("initWith(debugx)"));
}

// One script as it is before the install and after it, with the expected summary lines and record
// markers.
struct InstallCase {
  std::string name;
  std::string path;
  std::string before;
  std::string after;
  Strings summary;
  // Empty unless the install had to create something. The "no block" case expects
  // created:dependencies.
  Strings markers;
};

TEST(AndroidDependency, InstallsIntoTheScript) {
  const std::string kts = "app/build.gradle.kts";
  // For a script under app/ the summary names that module. The root build.gradle case below says
  // "your app" instead.
  const std::string added = "app/build.gradle.kts: adds debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\") "
                            "so QUIBO is only in debug builds of app.";
  // The cases cover several placements. The line goes after the last dependency with its indent,
  // or is indented by four spaces in an empty block. A missing block is created after one blank
  // line, and a one-line block is split into lines. A commented-out declaration and a longer
  // artifact name are not treated as present. The syntax follows the file suffix, not the file's
  // content. Groovy build types copy the line.
  const std::vector<InstallCase> cases = {
      {"before a lone brace", kts, appPlugin + "dependencies {\n  implementation(\"a:b:1\")\n}\n",
       appPlugin + "dependencies {\n  implementation(\"a:b:1\")\n  debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n",
       {added}, {}},
      {"empty block, four spaces", kts, appPlugin + "dependencies {\n}",
       appPlugin + "dependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}",
       {added}, {}},
      {"no block", kts, appPlugin,
       appPlugin + "\ndependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n",
       {added}, {"created:dependencies"}},
      {"one-line block", kts, appPlugin + "dependencies { implementation(\"a:b:1\"); api(\"c:d:2\") }\n",
       appPlugin + "dependencies {\n    implementation(\"a:b:1\")\n    api(\"c:d:2\")\n"
                   "    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n",
       {added}, {}},
      {"commented out and a shared prefix", kts,
       appPlugin + "dependencies {\n    // debugImplementation(\"dev.marrowfen:quibo-android:1.0\")\n"
                   "    implementation(\"dev.marrowfen:quibo-android-ktx:1.0\")\n}\n",
       appPlugin + "dependencies {\n    // debugImplementation(\"dev.marrowfen:quibo-android:1.0\")\n"
                   "    implementation(\"dev.marrowfen:quibo-android-ktx:1.0\")\n"
                   "    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n",
       {added}, {}},
      {"groovy syntax in a kts script is written as kotlin", kts,
       "apply plugin: 'com.android.application'\ndependencies {\n\timplementation 'a:b:1'\n}\n",
       "apply plugin: 'com.android.application'\ndependencies {\n\timplementation 'a:b:1'\n"
       "\tdebugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n",
       {added}, {}},
      {"groovy staging and qaRelease", "build.gradle",
       "apply plugin: 'com.android.application'\nandroid {\n  buildTypes {\n"
       "    staging { initWith debug }\n    qaRelease { debuggable true }\n    qa { debuggable false; initWith debug }\n"
       "    dev { debuggable true }\n  }\n}\ndependencies {\n}\n",
       "apply plugin: 'com.android.application'\nandroid {\n  buildTypes {\n"
       "    staging { initWith debug }\n    qaRelease { debuggable true }\n    qa { debuggable false; initWith debug }\n"
       "    dev { debuggable true }\n  }\n}\ndependencies {\n"
       "    debugImplementation 'dev.marrowfen:quibo-android:1.4.0'\n"
       "    stagingImplementation 'dev.marrowfen:quibo-android:1.4.0'\n"
       "    devImplementation 'dev.marrowfen:quibo-android:1.4.0'\n}\n",
       {"build.gradle: adds debugImplementation 'dev.marrowfen:quibo-android:1.4.0' so QUIBO is only in debug builds "
        "of your app.",
        "build.gradle: also adds it to your debuggable build types staging, dev, which don't get debugImplementation."},
       {}},
  };
  // Each case must yield a single change to the given path, with the original text kept as its
  // before.
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    const InstallPlan plan = installer.installChanges(script(c.path, c.before));
    EXPECT_EQ(plan.action, InstallPlan::Action::install);
    EXPECT_EQ(plan.kind, InstallerKind::android);
    EXPECT_EQ(plan.workingDirectory, ".");
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0].path, c.path);
    EXPECT_EQ(plan.changes[0].before, c.before);
    EXPECT_EQ(afterOf(plan), c.after);
    EXPECT_EQ(plan.summary, c.summary);
    EXPECT_EQ(plan.notes, Strings{syncNote});
    ASSERT_TRUE(plan.record.has_value());
    EXPECT_EQ(plan.record->kind, InstallerKind::android);
    // Only the case that appended a new dependencies block leaves a marker in the record.
    EXPECT_EQ(plan.record->markers, c.markers);
  }
}

TEST(AndroidDependency, KotlinStagingInTheSingular) {
  const std::string text = appPlugin +
                           "android {\n    buildTypes {\n        create(\"staging\") {\n"
                           "            initWith(getByName(\"debug\"))\n        }\n    }\n}\n";
  const InstallPlan plan = installer.installChanges(script("build.gradle.kts", text));
  // There is no dependencies block, so one is appended after a blank line. It holds the debug
  // line, then staging's line in the quoted Kotlin form.
  EXPECT_EQ(afterOf(plan), text + "\ndependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n"
                                  "    \"stagingImplementation\"(\"dev.marrowfen:quibo-android:1.4.0\")\n}\n");
  ASSERT_EQ(plan.summary.size(), 2u);
  // With a single extra build type the sentence uses "build type" in the singular and names only
  // staging.
  EXPECT_EQ(plan.summary[1],
            "build.gradle.kts: also adds it to your debuggable build type staging, which don't get debugImplementation.");
}

TEST(AndroidDependency, ThroughTheCatalog) {
  AndroidInstaller::Files files = script("app/build.gradle.kts", appPlugin + "dependencies {\n    implementation(libs.core)\n}\n");
  // The catalog has libraries but no versions section. That is why the record below marks the
  // versions section as created.
  files.catalogPath = "gradle/libs.versions.toml";
  files.catalog = "[libraries]\ncore = \"a:b:1\"\n";
  const InstallPlan plan = installer.installChanges(files);
  // Two changes are expected: the script first, which afterOf reads, then the catalog.
  ASSERT_EQ(plan.changes.size(), 2u);
  // With a catalog present, the script gets the catalog accessor rather than coordinates.
  EXPECT_EQ(afterOf(plan), appPlugin + "dependencies {\n    implementation(libs.core)\n    debugImplementation(libs.quibo.android)\n}\n");
  EXPECT_EQ(plan.changes[1].path, "gradle/libs.versions.toml");
  EXPECT_EQ(plan.summary.back(), "gradle/libs.versions.toml: adds quibo-android (dev.marrowfen:quibo-android, version 1.4.0).");
  EXPECT_EQ(plan.record->markers, Strings{"created:versions"});

  // Declared already: the catalog version alone is brought up to date.
  files.buildFile = appPlugin + "dependencies { debugImplementation(libs.quibo.android) }\n";
  // Only the version under the version key changes. The script is not among the changes, and an
  // update leaves no record.
  files.catalog = "[versions]\nquibo = \"1.0\"\n";
  const InstallPlan update = installer.installChanges(files);
  EXPECT_EQ(update.action, InstallPlan::Action::update);
  ASSERT_EQ(update.changes.size(), 1u);
  EXPECT_EQ(update.changes[0].after, "[versions]\nquibo = \"1.4.0\"\n");
  EXPECT_FALSE(update.record.has_value());
  files.catalog = "[versions]\nquibo = \"1.4.0\"\n";
  const InstallPlan current = installer.installChanges(files);
  // Once the version is current, the action stays install, but the plan changes nothing and has no
  // summary or notes.
  EXPECT_EQ(current.action, InstallPlan::Action::install);
  EXPECT_TRUE(current.isNoOp());
  EXPECT_TRUE(current.summary.empty());
  EXPECT_TRUE(current.notes.empty());
}

TEST(AndroidDependency, ExistingCoordinates) {
  // Defaults to a Groovy script path.
  const auto planFor = [](const std::string& text, const std::string& path = "app/build.gradle") {
    return installer.installChanges(script(path, text));
  };
  // A matching version, or a variable in its place, counts as current. The plan is a no-op install
  // with no record.
  for (const std::string version : {"1.4.0", "$quiboVersion"}) {
    const InstallPlan plan = planFor(appPlugin + "dependencies { debugImplementation 'dev.marrowfen:quibo-android:" +
                                     version + "' }\n");
    EXPECT_TRUE(plan.isNoOp()) << version;
    EXPECT_FALSE(plan.record.has_value());
    EXPECT_EQ(plan.action, InstallPlan::Action::install);
  }
  // The update stops where the old version ends, so "1.0.5" is not made "1.4.0.5".
  const std::string text = "dependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.0\")\n"
                           "    testImplementation(\"dev.marrowfen:quibo-android:1.0.5\")\n"
                           "    add(\"x\", \"dev.marrowfen:quibo-android:1.0@aar\")\n}\n";
  // This Kotlin script has no Android plugin line, which affects the notes below.
  const InstallPlan update = planFor(text, "app/build.gradle.kts");
  EXPECT_EQ(update.action, InstallPlan::Action::update);
  EXPECT_FALSE(update.record.has_value());
  // The debugImplementation line and the @aar coordinates move to 1.4.0.
  EXPECT_EQ(afterOf(update), "dependencies {\n    debugImplementation(\"dev.marrowfen:quibo-android:1.4.0\")\n"
                             "    testImplementation(\"dev.marrowfen:quibo-android:1.0.5\")\n"
                             "    add(\"x\", \"dev.marrowfen:quibo-android:1.4.0@aar\")\n}\n");
  // The summary reports the old version, 1.0, once, although two declarations were updated.
  EXPECT_EQ(update.summary, Strings{"app/build.gradle.kts: updates quibo-android from 1.0 to 1.4.0."});
  // The module note replaces the sync note for a script that has no Android plugin.
  EXPECT_EQ(update.notes,
            Strings{"app/build.gradle.kts doesn't look like an Android app module. If your app lives in another "
                    "module, choose it in Settings › General › On your phone."});
}

}  // namespace
}  // namespace Kestrel::AndroidDependencyTests
