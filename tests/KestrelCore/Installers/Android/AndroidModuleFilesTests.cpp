/*
 * Checks AndroidInstaller::files and AndroidInstaller::dsl. files reads a module's build script
 * along with the project's catalog, settings script, top-level script and debug manifest. dsl
 * picks the script language from a path. The tests run against a MemoryFileSystem built from
 * path-to-text pairs, optionally with paths marked unreadable. They compare the whole Files value,
 * which PrintTo shows as JSON when a comparison fails.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::AndroidModuleFilesTests {
namespace {

using Files = AndroidInstaller::Files;

}  // namespace
}  // namespace Kestrel::AndroidModuleFilesTests

namespace Kestrel {
// Failures show the located files as JSON.
inline void PrintTo(const AndroidInstaller::Files& files, std::ostream* out) {
  *out << KestrelJSON::encoder(true).encode(files);
}
}  // namespace Kestrel

namespace Kestrel::AndroidModuleFilesTests {
namespace {

// Where both script forms exist, the .kts one is chosen, for the module and for the top-level
// script alike.
TEST(AndroidModuleFiles, KotlinScriptsWinAndEveryFileIsFound) {
  const MemoryFileSystem fs({
      {"/p/app/build.gradle.kts", "kts"},
      {"/p/app/build.gradle", "groovy"},
      {"/p/gradle/libs.versions.toml", "[versions]\n"},
      {"/p/settings.gradle", "settings"},
      {"/p/build.gradle.kts", "root kts"},
      {"/p/build.gradle", "root groovy"},
      {"/p/app/src/debug/AndroidManifest.xml", "<manifest/>"},
  });
  // The returned paths are relative to the base folder "/p", as the expected values show.
  const Files files = AndroidInstaller::files(".", "app", fs, "/p");
  Files expected{.buildFilePath = "app/build.gradle.kts",
                 .buildFile = "kts",
                 .catalogPath = "gradle/libs.versions.toml",
                 .catalog = "[versions]\n",
                 .settingsPath = "settings.gradle",
                 .settings = "settings",
                 .rootBuildPath = "build.gradle.kts",
                 .rootBuild = "root kts",
                 .debugManifestPath = "app/src/debug/AndroidManifest.xml",
                 .debugManifest = "<manifest/>"};
  EXPECT_EQ(files, expected);
  EXPECT_EQ(AndroidInstaller::dsl(files.buildFilePath), AndroidInstaller::DSL::kotlin);
}

TEST(AndroidModuleFiles, MissingAndUnreadableFilesAreAbsent) {
  // The catalog exists but is no UTF-8 text (a path listed as unreadable
  // alone); the catalog of the module folder is not the project's.
  const MemoryFileSystem fs(
      {
          {"android/app/build.gradle", "groovy"},
          {"android/app/gradle/libs.versions.toml", "[versions]\n"},
      },
      {"android/gradle/libs.versions.toml"});
  // An absent or unreadable file leaves its text unset. The debug manifest path is still filled
  // in, though no manifest exists.
  const Files files = AndroidInstaller::files("android", "app", fs, ".");
  EXPECT_EQ(files, (Files{.buildFilePath = "android/app/build.gradle",
                          .buildFile = "groovy",
                          .debugManifestPath = "android/app/src/debug/AndroidManifest.xml"}));
  EXPECT_EQ(AndroidInstaller::dsl(files.buildFilePath), AndroidInstaller::DSL::groovy);
}

// The module "." is the project folder: its build script and the top-level
// one are the same path, so a plan never changes one file under two names.
TEST(AndroidModuleFiles, ModuleDotIsTheProjectFolder) {
  for (const std::string projectDir : {".", "android"}) {
    // With project ".", the expected paths get no prefix. With "android", they start with
    // "android/".
    const std::string prefix = projectDir == "." ? "" : projectDir + "/";
    const MemoryFileSystem fs(MemoryFileSystem::Files{{"/r/" + prefix + "build.gradle", "b"}});
    const Files files = AndroidInstaller::files(projectDir, ".", fs, "/r");
    EXPECT_EQ(files.buildFilePath, prefix + "build.gradle");
    EXPECT_EQ(files.rootBuildPath, files.buildFilePath);
    EXPECT_EQ(files.debugManifestPath, prefix + "src/debug/AndroidManifest.xml");
  }
}

TEST(AndroidModuleFiles, NoBuildScriptNamesBothForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"app", "Couldn't read app/build.gradle(.kts)."},
      {".", "Couldn't read build.gradle(.kts)."},
  };
  // The only file is a backup copy, so neither script form is present.
  const MemoryFileSystem fs(MemoryFileSystem::Files{{"app/build.gradle.kts.bak", "x"}});
  for (const auto& [module, sentence] : cases) {
    try {
      (void)AndroidInstaller::files(".", module, fs, ".");
      // Reached only if files returned instead of throwing.
      ADD_FAILURE() << module;
    } catch (const InstallerError& error) {
      EXPECT_EQ(error.errorCase(), InstallerError::Case::unreadable);
      EXPECT_EQ(error.description(), sentence);
    }
  }
}

TEST(AndroidModuleFiles, ScriptLanguageByCaseSensitiveSuffix) {
  EXPECT_EQ(AndroidInstaller::dsl("a/build.gradle.kts"), AndroidInstaller::DSL::kotlin);
  // The suffix must match exactly, so an upper-case "KTS" and a bare "kts" both read as Groovy.
  EXPECT_EQ(AndroidInstaller::dsl("a/build.gradle.KTS"), AndroidInstaller::DSL::groovy);
  EXPECT_EQ(AndroidInstaller::dsl("kts"), AndroidInstaller::DSL::groovy);
  EXPECT_EQ(fromRawValue<AndroidInstaller::DSL>("kotlin"), AndroidInstaller::DSL::kotlin);
  // Raw values are matched case-sensitively too.
  EXPECT_EQ(fromRawValue<AndroidInstaller::DSL>("Kotlin"), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::AndroidModuleFilesTests
