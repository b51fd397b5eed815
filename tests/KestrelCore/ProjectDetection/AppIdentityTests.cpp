/*
 * Checks how an app id reported by a running app is matched against the identity read from a
 * project, and how ProjectIdentityReader gathers that identity from Xcode project text, Gradle
 * scripts, Expo config files and the Android manifest. An AppIdentity holds, in order, the bundle
 * ids, glob patterns left by unresolved Xcode settings, the Android ids, and the Gradle compose
 * flag, which stays unset when no Gradle script was read. Fixture trees on disk go through
 * ProjectDetector first, and a timed case bounds Gradle reading on long runs of spaces.
 */
#include "KestrelCore/ProjectDetection/AppIdentity.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelCore/ProjectDetection/ProjectIdentityReader.hpp"
#include "TestSupport/TestPaths.hpp"
#include "TestSupport/XcodeProjectText.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::AppIdentityTests {
namespace {

using Kind = DetectedProject::Kind;
using Strings = std::vector<std::string>;
using Files = MemoryFileSystem::Files;

// Turns a result into text, so a failing EXPECT_STREQ prints the outcome by name; "?" covers any
// value outside the three.
const char* text(IdentityMatch match) {
  switch (match) {
    case IdentityMatch::yes: return "yes";
    case IdentityMatch::no: return "no";
    case IdentityMatch::unknown: return "unknown";
  }
  return "?";
}

TEST(AppIdentity, MatchTable) {
  struct Case {
    AppIdentity identity;
    std::optional<std::string> id;
    bool android;
    const char* expected;
  };
  // An Android id matches the same id, or the id followed by a dot and a suffix, after trimming
  // and ignoring case; so "com.acme.ap" does not match "com.acme.app.debug".
  const AppIdentity android{{}, {}, {"com.acme.app"}, std::nullopt};
  // The answer is unknown, not no, in three cases: the identity holds no id to compare, the id is
  // blank or missing, or an Android-only identity is asked about a non-Android app. Bundle ids
  // match only whole. In a pattern each "*" stands for any run, even an empty one, so "a*b*c"
  // matches "acbc" with the first star taking "c", while "com.*.app" needs both dots.
  const Case cases[] = {
      {android, "com.acme.app.debug", true, "yes"},
      {android, " \tCOM.Acme.App\t ", true, "yes"},
      {{{}, {}, {"com.acme.ap"}, {}}, "com.acme.app.debug", true, "no"},
      {{{}, {}, {"Com.Acme.App"}, {}}, "com.acme.app", true, "yes"},
      {{}, "com.acme.app", true, "unknown"},
      {android, "   ", true, "unknown"},
      {android, std::nullopt, true, "unknown"},
      {android, "com.acme.app", false, "unknown"},
      {{{"com.acme.app"}, {}, {}, {}}, "COM.Acme.App", false, "yes"},
      {{{"com.acme.app"}, {}, {}, {}}, "com.acme.app.debug", false, "no"},
      {{{}, {"com.acme.*"}, {}, {}}, "com.acme.anything", false, "yes"},
      {{{}, {"*.acme.app"}, {}, {}}, "com.acme.app", false, "yes"},
      {{{}, {"com.*.app"}, {}, {}}, "com.app", false, "no"},
      {{{}, {"com.*.app"}, {}, {}}, "com.x.app", false, "yes"},
      {{{}, {"a*b*c"}, {}, {}}, "acbc", false, "yes"},
      {{{}, {"a*b*b"}, {}, {}}, "ab", false, "no"},
      {{{}, {"*"}, {}, {}}, "x", false, "yes"},
      {{{}, {"no.star"}, {}, {}}, "no.star", false, "yes"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(text(c.identity.match(c.id, c.android)), c.expected) << c.id.value_or("<none>");
  }
}

// Formats one build setting in project-file syntax, as NAME = "value";.
std::string setting(const std::string& name, const std::string& value) { return name + " = \"" + value + "\";"; }

TEST(ProjectIdentityReader, XcodeResolvesVariablesAndPatterns) {
  using TestSupport::XcodeTargetSpec;
  const std::string projectFile = TestSupport::xcodeProjectText({
      XcodeTargetSpec{"\"My App\"", "com.apple.product-type.application",
                      {{"Debug", setting("PRODUCT_BUNDLE_IDENTIFIER", "com.acme.$(PRODUCT_NAME:rfc1034identifier)") +
                                     setting("PRODUCT_NAME", "$(TARGET_NAME)")},
                       {"Release", setting("PRODUCT_BUNDLE_IDENTIFIER", "com.acme.$(TARGET_NAME)")}}},
      XcodeTargetSpec{"Widget", "com.apple.product-type.application",
                      {{"Debug", setting("PRODUCT_BUNDLE_IDENTIFIER", "$(BASE_ID).widget")},
                       {"Release", setting("PRODUCT_BUNDLE_IDENTIFIER", "$(BASE_ID).widget")}}},
      XcodeTargetSpec{"Tests", "com.apple.product-type.bundle.unit-test",
                      {{"Debug", setting("PRODUCT_BUNDLE_IDENTIFIER", "com.acme.tests")}}},
      XcodeTargetSpec{"Plain", "com.apple.product-type.application",
                      {{"Debug", setting("PRODUCT_BUNDLE_IDENTIFIER", "com.$(ORG).$(PRODUCT_NAME)") +
                                     setting("ORG", "acme co") + setting("PRODUCT_NAME", "Plain Name")},
                       {"Release", setting("PRODUCT_BUNDLE_IDENTIFIER", "")}}},
  });
  // Spaces in resolved ids become hyphens, with or without :rfc1034identifier, so Release's
  // com.acme.My App repeats Debug's id and is listed once. The undefined BASE_ID becomes "*",
  // which gives the pattern *.widget; the unit-test target and the empty Release setting add
  // nothing.
  const auto found = ProjectIdentityReader::readXcode(projectFile);
  EXPECT_EQ(found.ids, (Strings{"com.acme.My-App", "com.acme-co.Plain-Name"}));
  EXPECT_EQ(found.patterns, (Strings{"*.widget"}));
  EXPECT_TRUE(ProjectIdentityReader::readXcode("not a project").ids.empty());
}

TEST(ProjectIdentityReader, XcodeTargetNamedAfterAReferenceEnds) {
  using TestSupport::XcodeTargetSpec;
  // A name that holds a reference would re-create it on every pass.
  const std::string projectFile = TestSupport::xcodeProjectText({
      XcodeTargetSpec{"\"A$(TARGET_NAME)\"", "com.apple.product-type.application",
                      {{"Debug", setting("PRODUCT_BUNDLE_IDENTIFIER", "com.acme.$(TARGET_NAME).$(PRODUCT_NAME)")},
                       {"Release", setting("PRODUCT_BUNDLE_IDENTIFIER", "com.acme.$(A)") + setting("A", "x")}}},
  });
  // TARGET_NAME and PRODUCT_NAME stay unresolved and each becomes "*", while Release resolves A to
  // x.
  const auto found = ProjectIdentityReader::readXcode(projectFile);
  EXPECT_EQ(found.patterns, (Strings{"com.acme.*.*"}));
  EXPECT_EQ(found.ids, (Strings{"com.acme.x"}));

  // Past the substitution limit every reference left is unresolvable.
  std::string many = "a";
  // The string holds two more references than the limit, so the first maxSubstitutions become x
  // and the last two become "*".
  for (int i = 0; i < ProjectIdentityReader::maxSubstitutions + 2; ++i) many += ".$(X)";
  const auto capped = ProjectIdentityReader::readXcode(TestSupport::xcodeProjectText({XcodeTargetSpec{
      "App", "com.apple.product-type.application",
      {{"Debug", setting("PRODUCT_BUNDLE_IDENTIFIER", many) + setting("X", "x")}}}}));
  std::string expected = "a";
  for (int i = 0; i < ProjectIdentityReader::maxSubstitutions; ++i) expected += ".x";
  EXPECT_EQ(capped.patterns, (Strings{expected + ".*.*"}));
}

TEST(ProjectIdentityReader, GradleIdsSuffixesAndNamespace) {
  // A suffix is added with exactly one dot, whether or not it already starts with one. It may be
  // written with or without "=" and in either quote style.
  const auto groovy = ProjectIdentityReader::readGradle(
      "android {\n  defaultConfig { applicationId 'com.acme.app' }\n  buildTypes { debug { applicationIdSuffix \"debug\"\n"
      " } staging { applicationIdSuffix = '.staging' } }\n}\n");
  EXPECT_EQ(groovy.ids, (Strings{"com.acme.app", "com.acme.app.debug", "com.acme.app.staging"}));
  EXPECT_FALSE(groovy.compose);
  // Without an applicationId, the namespace is the id; the word compose anywhere, even inside a
  // comment, sets the flag.
  const auto library = ProjectIdentityReader::readGradle("android { namespace = \"com.acme.lib\" } // compose\n");
  EXPECT_EQ(library.ids, (Strings{"com.acme.lib"}));
  EXPECT_TRUE(library.compose);
  // captures returns the first group of each match, and "c" has no digit after it, so only a and b
  // come back. A pattern that does not compile gives nothing, and so does a match whose group took
  // no part.
  EXPECT_EQ(ProjectIdentityReader::captures("a1 b2 c", "([a-z])(\\d)"), (Strings{"a", "b"}));
  EXPECT_TRUE(ProjectIdentityReader::captures("abc", "(unclosed").empty());
  EXPECT_EQ(ProjectIdentityReader::captures("ab", "(x)?b"), Strings{});
}

// A project rooted at the scanned folder itself, with an optional Android subfolder.
DetectedProject project(Kind kind, std::optional<std::string> android = std::nullopt) {
  DetectedProject p;
  p.kind = kind;
  p.directory = ".";
  p.androidProject = std::move(android);
  return p;
}

TEST(ProjectIdentityReader, ReadsExpoConfigGradleAndManifest) {
  const std::string appJSON =
      R"({"expo": {"ios": {"bundleIdentifier": "com.acme"}, "android": {"package": "com.acme"}}})";
  const std::string topLevel = R"({"ios": {"bundleIdentifier": "com.acme"}, "android": {"package": "com.acme"}})";
  for (const std::string& json : {appJSON, topLevel}) {
    // Both app.json shapes, nested under expo or at the top level, read the same; the bundle id
    // found in app.config.ts comes after the one from app.json.
    MemoryFileSystem fs(Files{{"/p/app.json", json}, {"/p/app.config.ts", "ios: { bundleIdentifier: 'com.acme.ts' }"}});
    const AppIdentity found = ProjectIdentityReader::read(project(Kind::expo), "/p", fs);
    EXPECT_EQ(found, (AppIdentity{{"com.acme", "com.acme.ts"}, {}, {"com.acme"}, std::nullopt})) << json;
  }
  // The app.json package goes first, ahead of what the Gradle script names.
  MemoryFileSystem bare(Files{{"/p/app.json", R"({"android": {"package": "com.json"}})"},
                         {"/p/android/app/build.gradle", "applicationId \"com.gradle\"\napplicationIdSuffix 'dev'"},
                         {"/p/android/app/build.gradle.kts", "applicationId = \"com.kts\" // compose"}});
  // With both scripts present, the .kts one is read, so com.gradle and its dev suffix never
  // appear; the compose comment in the .kts script sets the flag.
  EXPECT_EQ(ProjectIdentityReader::read(project(Kind::reactNative, "android"), "/p", bare),
            (AppIdentity{{}, {}, {"com.json", "com.kts"}, true}));
  // A native Android project ignores app.json; the manifest is the last resort.
  MemoryFileSystem native(Files{{"/p/app.json", R"({"android": {"package": "com.json"}})"},
                           {"/p/mod/build.gradle", "plugins {}"},
                           {"/p/mod/src/main/AndroidManifest.xml", "<manifest package=\"com.manifest\">"}});
  DetectedProject module = project(Kind::android, ".");
  module.androidModule = "mod";
  // The module's Gradle script names no id, so the manifest's package is used and compose is
  // false.
  EXPECT_EQ(ProjectIdentityReader::read(module, "/p", native), (AppIdentity{{}, {}, {"com.manifest"}, false}));
  MemoryFileSystem broken(Files{{"/p/app.json", "{not json"}});
  // Malformed JSON gives an empty identity.
  EXPECT_TRUE(ProjectIdentityReader::read(project(Kind::expo), "/p", broken).isEmpty());
}

TEST(ProjectIdentityReader, ReadsTheFixtureTrees) {
  const ProjectDetector detector{8, 1000};
  LocalFileSystem disk;
  const auto identityOf = [&](const char* tree) {
    const std::string root = TestSupport::testsFile(std::string("fixtures/projects/") + tree);
    const auto detection = detector.detect(root, disk);
    EXPECT_FALSE(detection.projects.empty()) << tree;
    // When detection finds nothing, the failure is already recorded and an empty identity is
    // returned, so front() is never called on an empty list.
    return detection.projects.empty() ? AppIdentity{}
                                      : ProjectIdentityReader::read(detection.projects.front(), root, disk);
  };
  EXPECT_EQ(identityOf("SwiftUIApp"), (AppIdentity{{"com.example.SwiftUIApp"}, {}, {}, std::nullopt}));
  EXPECT_EQ(identityOf("UIKitApp"), (AppIdentity{{"com.example.UIKitApp"}, {}, {}, std::nullopt}));
  EXPECT_EQ(identityOf("GradleKotlinApp").androidIDs, Strings{"com.example.gradlekotlin"});
  EXPECT_EQ(identityOf("BareReactNativeApp").androidIDs, Strings{"com.bareapp"});
  // The Expo Router fixture yields no id of any kind.
  EXPECT_TRUE(identityOf("ExpoRouterApp").isEmpty());
}

// Spaces around an optional "=" by the hundred thousand are read once.
TEST(ProjectIdentityReader, LongRunsOfSpacesAreReadOnce) {
  for (const char* key : {"applicationId", "applicationIdSuffix", "namespace"}) {
    // Whichever key leads the run, only the quoted namespace at the end yields an id.
    const std::string script = TestSupport::longRun(" ", key, "x namespace 'com.acme.lib'");
    ProjectIdentityReader::GradleIdentities read;
    // The time bound fails any reading whose cost grows much faster than the run of spaces.
    EXPECT_LT(TestSupport::timeTaken([&] { read = ProjectIdentityReader::readGradle(script); }),
              TestSupport::longInputBound)
        << key;
    EXPECT_EQ(read.ids, Strings{"com.acme.lib"}) << key;
  }
}

}  // namespace
}  // namespace Kestrel::AppIdentityTests
