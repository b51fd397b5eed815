/*
 * Checks where the installer places its Maven repository declaration and how removeRepository
 * takes it out again. settingsRepository tries each place in turn: a repositories block in the
 * settings, a dependencyResolutionManagement block that lacks one, a root allprojects block, and
 * otherwise the module script. It writes the Kotlin or Groovy form according to the target file's
 * extension. Markers appear only in the cases that write a new block into the module script.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "TestSupport/AndroidTestInstaller.hpp"

namespace Kestrel::AndroidRepositoryDeclarationTests {
namespace {

using Strings = std::vector<std::string>;

// The URL is passed explicitly to each call rather than taken from an installer option.
const AndroidInstaller& installer = TestSupport::androidTestInstaller();
const std::string url = "https://maven.example/q/";
const std::string kotlinLine =
    "maven { url = uri(\"https://maven.example/q/\"); content { includeGroup(\"dev.marrowfen\") } }";
const std::string groovyLine = "maven { url 'https://maven.example/q/'; content { includeGroup 'dev.marrowfen' } }";

// The cases leave buildFile empty; the loop fills it in before each call.
struct PlaceCase {
  std::string name;
  AndroidInstaller::Files files;
  std::string path;
  std::string after;
  Strings markers;
};

TEST(AndroidRepositoryDeclaration, DeclaredOnceInTheFirstPlaceThatFits) {
  const std::string withRepositories =
      "dependencyResolutionManagement {\n  repositories {\n    google()\n    mavenCentral()\n  }\n}\n";
  const std::string rootBuild = "allprojects {\n    repositories {\n        google()\n    }\n}\n";
  const std::vector<PlaceCase> cases = {
      {"settings repositories",
       {.buildFilePath = "app/build.gradle", .settingsPath = "settings.gradle.kts", .settings = withRepositories},
       "settings.gradle.kts",
       "dependencyResolutionManagement {\n  repositories {\n    google()\n    mavenCentral()\n    " + kotlinLine +
           "\n  }\n}\n",
       {}},
      {"settings without repositories",
       {.buildFilePath = "app/build.gradle",
        .settingsPath = "settings.gradle",
        .settings = "dependencyResolutionManagement {\n\trepositoriesMode.set(FAIL_ON_PROJECT_REPOS)\n}\n"},
       "settings.gradle",
       "dependencyResolutionManagement {\n\trepositoriesMode.set(FAIL_ON_PROJECT_REPOS)\n\trepositories {\n\t    " +
           groovyLine + "\n\t}\n}\n",
       {}},
      {"allprojects",
       {.buildFilePath = "app/build.gradle.kts",
        .settingsPath = "settings.gradle",
        .settings = "include ':app'\n",
        .rootBuildPath = "build.gradle",
        .rootBuild = rootBuild},
       "build.gradle",
       "allprojects {\n    repositories {\n        google()\n        " + groovyLine + "\n    }\n}\n",
       {}},
      {"module at the root skips allprojects",
       {.buildFilePath = "build.gradle", .rootBuildPath = "build.gradle", .rootBuild = rootBuild},
       "build.gradle",
       rootBuild + "\nrepositories {\n    " + groovyLine + "\n}\n",
       {"created:repositories"}},
      {"module script with dependencies",
       {.buildFilePath = "app/build.gradle.kts"},
       "app/build.gradle.kts",
       "plugins {}\nrepositories {\n    " + kotlinLine + "\n}\n\ndependencies {\n}\n",
       {"created:repositories"}},
  };
  for (PlaceCase c : cases) {
    SCOPED_TRACE(c.name);
    // A root module reuses rootBuild, so the same text serves as both module and root script, and
    // allprojects is then skipped. Other modules get a script with plugins and an empty
    // dependencies block.
    const std::string module =
        c.files.buildFilePath == "build.gradle" ? rootBuild : std::string("plugins {}\ndependencies {\n}\n");
    c.files.buildFile = module;
    // The third argument is the module script's text, which matches files.buildFile here.
    const AndroidInstaller::PlanPart part = installer.settingsRepository(url, c.files, module);
    ASSERT_EQ(part.changes.size(), 1u);
    EXPECT_EQ(part.changes[0].path, c.path);
    EXPECT_EQ(part.changes[0].after, c.after);
    // The summary line names whichever file received the declaration.
    EXPECT_EQ(part.summary, Strings{c.path + ": adds the QUIBO Maven repository (limited to dev.marrowfen)."});
    EXPECT_EQ(part.markers, c.markers);
  }
}

TEST(AndroidRepositoryDeclaration, PresenceAndRemoval) {
  AndroidInstaller::Files files{.buildFilePath = "app/build.gradle", .settingsPath = "settings.gradle"};
  // A // comment does not count as the repository being present.
  files.settings = "// maven { url '" + url + "' }\n";
  EXPECT_FALSE(AndroidInstaller::repositoryPresent(url, files, ""));
  files.settings = "/*\n maven { url '" + url + "' }\n*/\n";
  EXPECT_TRUE(AndroidInstaller::repositoryPresent(url, files, ""));
  EXPECT_TRUE(installer.settingsRepository(url, files, "").changes.empty());

  // Appended to a bare module script, then taken out with the blank line before it.
  const std::string bare = "plugins { id 'com.android.application' }\n";
  files = {.buildFilePath = "app/build.gradle", .buildFile = bare};
  const AndroidInstaller::PlanPart part = installer.settingsRepository(url, files, bare);
  ASSERT_EQ(part.changes.size(), 1u);
  EXPECT_EQ(part.changes[0].after, bare + "\nrepositories {\n    " + groovyLine + "\n}\n");
  EXPECT_EQ(part.markers, Strings{"created:repositories"});
  // With the mark, the created block and the blank line inserted before it both go, which gives
  // back the bare script exactly.
  EXPECT_EQ(AndroidInstaller::removeRepository(url, *part.changes[0].after, true), bare);

  // Other repositories keep their block; a url line of a multi-line block stays.
  const std::string shared = "repositories {\n    google()\n    " + kotlinLine + "\n    maven {\n        url = uri(\"" +
                             url + "\")\n    }\n}\n";
  // google() keeps the block alive. The multi-line maven block with only a url line is not the
  // one-line declaration, so it stays.
  EXPECT_EQ(AndroidInstaller::removeRepository(url, shared, true),
            "repositories {\n    google()\n    maven {\n        url = uri(\"" + url + "\")\n    }\n}\n");
  // A commented-out declaration is not removed; nullopt means there is nothing to change.
  EXPECT_EQ(AndroidInstaller::removeRepository(url, "repositories {\n    // " + groovyLine + "\n}\n", true),
            std::nullopt);
  // Without the mark the emptied block stays.
  EXPECT_EQ(AndroidInstaller::removeRepository(url, "repositories {\n    " + groovyLine + "\n}\n\nx\n", false),
            "repositories {\n}\n\nx\n");
  // With the mark, the emptied block goes together with the blank line before it, while the blank
  // line after it stays: "a\n\nx\n".
  EXPECT_EQ(AndroidInstaller::removeRepository(url, "a\n\nrepositories {\n    " + groovyLine + "\n}\n\nx\n", true),
            "a\n\nx\n");
}

}  // namespace
}  // namespace Kestrel::AndroidRepositoryDeclarationTests
