/*
 * Checks the Gradle text reading in ProjectDetector. androidAppModule decides from a build
 * script's text whether it applies the Android application plugin. gradleIncludes reads a Gradle
 * root's settings script and keeps the listed modules whose build scripts pass that check, app
 * first. Tables cover plugin ids, version catalog aliases, comments and script language. Further
 * tests feed megabyte inputs and crafted runs under a time bound, so a pattern that backtracks
 * badly fails here.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::ProjectDetectorGradleTests {
namespace {

using Modules = std::vector<std::string>;

TEST(ProjectDetectorGradle, AndroidAppModuleFromPluginIdsAndAliases) {
  // Text inside comments, or after "//" on a line, does not count. Library and Kotlin plugins are
  // not apps. Alias names match regardless of case and of spaces inside the parentheses. The table
  // also fixes edge results such as "androidapplications" accepted and "android.apps" rejected.
  const std::pair<const char*, bool> cases[] = {
      {"plugins {\n  id(\"com.android.application\")\n}", true},
      {"apply plugin: 'com.android.application'", true},
      {"plugins { id 'com.android.library' }", false},
      {"plugins { alias(libs.plugins.android.application) }", true},
      {"plugins { alias(libs.plugins.androidApplication) }", true},
      {"plugins { alias(libs.plugins.android.app) }", true},
      {"plugins { alias(libs.plugins.android-app) }", true},
      {"plugins { alias( libs.plugins.nowinandroid.android.app ) }", true},
      {"plugins { alias(libs.plugins.android.library) }", false},
      {"plugins { alias(libs.plugins.kotlin.android) }", false},
      {"plugins { id(\"org.jetbrains.kotlin.android\") }", false},
      {"plugins { alias(libs.plugins.Android.Application) }", true},
      {"plugins { alias(libs.plugins.androidapplications) }", true},
      {"plugins { alias(libs.plugins.android.apps) }", false},
      {"// id(\"com.android.application\")\nplugins { id(\"com.android.library\") }", false},
      {"/* apply plugin: 'com.android.application' */", false},
      {"val url = \"x\" // com.android.application", false},
      {"", false},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(ProjectDetector::androidAppModule(script), expected) << script;
}

TEST(ProjectDetectorGradle, IncludesListApplicationModulesAppFirstEachOnce) {
  const std::string app = "plugins { id(\"com.android.application\") }";
  const std::string library = "plugins { id(\"com.android.library\") }";
  struct Case {
    const char* what;
    MemoryFileSystem::Files files;
    Modules expected;
  };
  // "app" comes first wherever the settings list it, and each module appears once.
  // ":feature:phone" maps to the folder "feature/phone", and a statement may list several modules.
  // A module is dropped when its build script is missing or applies another plugin. Without a
  // settings script, only "app" is tried.
  const Case cases[] = {
      {"one Kotlin call with app named again",
       {{"settings.gradle.kts", "include(\":feature:phone\", \":app\")"},
        {"app/build.gradle.kts", app},
        {"feature/phone/build.gradle.kts", app}},
       {"app", "feature/phone"}},
      {"Groovy statements on their own lines",
       {{"settings.gradle", "include ':wear'\ninclude ':lib', ':tv'\n"},
        {"wear/build.gradle", app},
        {"lib/build.gradle", library},
        {"tv/build.gradle", app}},
       {"wear", "tv"}},
      {"app applying the library plugin", {{"settings.gradle", "include ':app'"}, {"app/build.gradle", library}}, {}},
      {"commented includes",
       {{"settings.gradle", "/* include ':a' */\n// include ':b'\ninclude ':c'"},
        {"a/build.gradle", app},
        {"b/build.gradle", app},
        {"c/build.gradle", app}},
       {"c"}},
      {"Kotlin script over Groovy, for settings and build scripts",
       {{"settings.gradle.kts", "include(\":x\")"},
        {"settings.gradle", "include ':y'"},
        {"x/build.gradle.kts", library},
        {"x/build.gradle", app},
        {"y/build.gradle", app}},
       {}},
      {"no settings script, app only", {{"app/build.gradle", app}}, {"app"}},
      {"unreadable build script", {{"settings.gradle", "include ':m'"}}, {}},
  };
  // When both forms exist, only the Kotlin script is read. So in the fifth case ":y" is never
  // listed, and x's Kotlin library script hides its Groovy app script.
  for (const Case& c : cases) {
    MemoryFileSystem::Files files;
    // The Gradle root is the folder "android" inside the project "/p", so every file goes under
    // "/p/android/".
    for (const auto& [path, text] : c.files) files["/p/android/" + path] = text;
    const MemoryFileSystem fs(files);
    EXPECT_EQ(ProjectDetector::gradleIncludes("android", "/p", fs), c.expected) << c.what;
  }
}

// A megabyte of ordinary script is searched to its end.
TEST(ProjectDetectorGradle, LongOrdinaryScriptsAreSearchedToTheEnd) {
  std::string script;
  // The filler repeats things that sit near a real match: a plugin id that is not the app one, a
  // line comment and an open parenthesis inside a string. The search must read past each of them
  // to reach the alias at the very end.
  while (script.size() < 1000000) {
    script += "    implementation(\"androidx.core:core-ktx:1.15.0\") // keep\n    id 'kotlin-android'\n    val x = \"(\"\n";
  }
  EXPECT_TRUE(ProjectDetector::androidAppModule(script + "plugins { alias(libs.plugins.android.app) }\n"));

  std::string settings;
  while (settings.size() < 1000000) settings += "include ':m', ':n'\n";
  const MemoryFileSystem fs({{"/p/settings.gradle", settings + "include ':last'\n"},
                             {"/p/last/build.gradle", "apply plugin: 'com.android.application'"}});
  EXPECT_EQ(ProjectDetector::gradleIncludes(".", "/p", fs), Modules{"last"});
}

// The worst run for each pattern (many "alias(" with no ")" after them,
// spaces around an optional sign) is read in one pass, and what follows a
// run of openings still counts. (After a run of spaces this long, the
// engine's bounded backtracking stack may end the search.)
TEST(ProjectDetectorGradle, WorstRunsAreReadInLinearTime) {
  using TestSupport::longRun;
  // The second value is the answer each script must give. For the runs of spaces it is
  // std::nullopt, so only the time bound is checked there.
  const std::pair<std::string, std::optional<bool>> scripts[] = {
      {longRun("alias("), false},
      {longRun("alias(", "", " id 'android-app'"), true},
      {longRun("id '"), false},
      {longRun(" ", "id", "x id('android-app')"), std::nullopt},
      {longRun(" ", "apply plugin", "x"), std::nullopt},
  };
  for (const auto& [script, app] : scripts) {
    bool found = false;
    EXPECT_LT(TestSupport::timeTaken([&] { found = ProjectDetector::androidAppModule(script); }),
              TestSupport::longInputBound)
        << script.substr(0, 40);
    if (app) {
      EXPECT_EQ(found, *app) << script.substr(0, 40);
    }
  }
  // A long run of spaces must not hide the later include of ':app' in the settings script. The
  // time bound holds here too.
  const MemoryFileSystem fs({{"/p/settings.gradle", longRun(" ", "include", "x\ninclude ':app'\n")},
                             {"/p/app/build.gradle", "apply plugin: 'com.android.application'"}});
  Modules modules;
  EXPECT_LT(TestSupport::timeTaken([&] { modules = ProjectDetector::gradleIncludes(".", "/p", fs); }),
            TestSupport::longInputBound);
  EXPECT_EQ(modules, Modules{"app"});
}

}  // namespace
}  // namespace Kestrel::ProjectDetectorGradleTests
