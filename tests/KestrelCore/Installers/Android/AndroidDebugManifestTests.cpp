/*
 * Tests how AndroidInstaller handles the debug-only AndroidManifest.xml that lets Gradle accept
 * the library when the app's minSdk is below 24. minSdkCheck reads minSdk from a build script and
 * an optional version catalog. debugManifest builds the plan part that creates or edits the
 * manifest, or leaves it alone with a note. removeOverride and manifestRemoval undo what the
 * install wrote, guided by the markers it left. The last tests cover the regex helper captures and
 * bound the time spent on long repetitive inputs.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::AndroidDebugManifestTests {
namespace {

using Strings = std::vector<std::string>;

const std::string manifestPath = "app/src/debug/AndroidManifest.xml";
const std::string comment =
    "<!-- Added by QUIBO: lets debug builds use QUIBO's library (Android 7.0 and newer) in an app with a lower "
    "minSdk. Release builds don't read this file. -->";
const std::string usesSdk = "<uses-sdk tools:overrideLibrary=\"dev.quibo.android\" />";
const std::string olderPhoneNote =
    "QUIBO's library needs Android 7.0 (API 24) or newer. On a phone or emulator older than that the debug build "
    "may not start; use a newer one while you develop.";

// A manifest of nullopt stands for a debug manifest that does not exist yet.
AndroidInstaller::Files module(std::string script, std::optional<std::string> manifest = std::nullopt) {
  return {.buildFilePath = "app/build.gradle.kts",
          .buildFile = std::move(script),
          .debugManifestPath = manifestPath,
          .debugManifest = std::move(manifest)};
}

struct MinSdkCase {
  std::string name;
  std::string script;
  std::optional<std::string> catalog;
  std::optional<long> minSdk;
};

TEST(AndroidDebugManifest, ReadsMinSdk) {
  // The accessor libs.versions.min.sdk is looked up under min-sdk or min_sdk in the catalog's
  // [versions] table.
  const std::string accessor = "android { defaultConfig { minSdk = libs.versions.min.sdk.get().toInt() } }";
  // A value in defaultConfig wins; without one, the script's first minSdk or minSdkVersion is
  // used. Assignment, space and call forms are read and commented-out lines are skipped. A catalog
  // value must be a whole number, and an accessor with more after it names something else. An
  // unclosed defaultConfig is still read.
  const std::vector<MinSdkCase> cases = {
      {"defaultConfig wins over a flavour before it",
       "android {\n  productFlavors { create(\"old\") { minSdk = 19 } }\n  defaultConfig {\n    minSdk = 26\n  }\n}\n",
       std::nullopt, 26},
      {"the script's first when defaultConfig has none",
       "android { defaultConfig { targetSdk = 34 }\n productFlavors { x { minSdkVersion 21 } } }", std::nullopt, 21},
      {"call form", "android { defaultConfig { minSdk(24) } }", std::nullopt, 24},
      {"commented out", "android { defaultConfig {\n  // minSdk = 26\n  /* minSdkVersion 26 */\n} }", std::nullopt,
       std::nullopt},
      {"catalog key min-sdk", accessor, "[versions]\nagp = \"8.2\"\nmin-sdk = \"21\"\n", 21},
      {"catalog key min_sdk, plain accessor", "defaultConfig { minSdk libs.versions.min.sdk }",
       "[versions]\nmin_sdk = '23'\n", 23},
      {"catalog value not a number", accessor, "[versions]\nmin-sdk = \"twenty\"\n", std::nullopt},
      {"catalog without the key", accessor, "[versions]\nminsdk = \"21\"\n", std::nullopt},
      {"accessor without a catalog", accessor, std::nullopt, std::nullopt},
      {"longer accessor is another name", "minSdk = libs.versions.min.sdk.x", "[versions]\nmin-sdk = \"21\"\n",
       std::nullopt},
      {"unbalanced defaultConfig", "defaultConfig { minSdk 22", std::nullopt, 22},
  };
  for (const MinSdkCase& c : cases) {
    EXPECT_EQ(AndroidInstaller::minSdkCheck(c.script, c.catalog), c.minSdk) << c.name;
  }
}

TEST(AndroidDebugManifest, CreatesTheFileWhenMissing) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
      "    xmlns:tools=\"http://schemas.android.com/tools\">\n"
      "    " + comment + "\n"
      "    " + usesSdk + "\n"
      "</manifest>\n";
  EXPECT_EQ(AndroidInstaller::newDebugManifest(), expected);

  // With minSdk 21 the part creates the file from nothing. The change's before is none, the marker
  // records the creation for removal, and the note warns about older phones.
  const AndroidInstaller::PlanPart part = AndroidInstaller::debugManifest(module("defaultConfig { minSdk = 21 }"));
  EXPECT_EQ(part, (AndroidInstaller::PlanPart{
                      .changes = {{manifestPath, std::nullopt, expected}},
                      .summary = {manifestPath + ": new, debug builds only. It lets Gradle accept QUIBO's library "
                                                 "(Android 7.0 and newer) because your app's minSdk is 21. Release "
                                                 "builds don't read it."},
                      .markers = {"created:debugManifest"},
                      .notes = {olderPhoneNote}}));
  // A script with no minSdk still gets the file, and the summary says why the value is unknown.
  const AndroidInstaller::PlanPart unknown = AndroidInstaller::debugManifest(module("android { }"));
  ASSERT_EQ(unknown.summary.size(), 1u);
  EXPECT_NE(unknown.summary[0].find("because your app's minSdk isn't in this build file (a plugin may set it). "),
            std::string::npos);

  // Nothing to do at the threshold and above, or with the entry in place.
  EXPECT_EQ(AndroidInstaller::debugManifest(module("minSdk = 24")), AndroidInstaller::PlanPart{});
  EXPECT_EQ(AndroidInstaller::debugManifest(module("minSdk = 21", expected)), AndroidInstaller::PlanPart{});
  // An overrideLibrary list on any element that already includes the library id counts as the
  // entry in place.
  EXPECT_EQ(AndroidInstaller::debugManifest(module(
                "minSdk = 21", "<manifest><application tools:overrideLibrary = \"a.b,dev.quibo.android\"/></manifest>")),
            AndroidInstaller::PlanPart{});
}

struct EditCase {
  std::string name;
  std::string manifest;
  std::optional<std::string> edited;  // none: left alone with the note
  Strings markers;
};

TEST(AndroidDebugManifest, EditsAnExistingManifest) {
  // The block goes straight after the manifest tag's closing '>', each of its lines indented by
  // four spaces.
  const std::string block = "\n    " + comment + "\n    " + usesSdk;
  const std::string tools = "xmlns:tools=\"http://schemas.android.com/tools\"";
  // The tools namespace goes after the last attribute, on its own line with that line's
  // indentation when the tag spans lines. Only then is added:toolsNamespace recorded. An existing
  // uses-sdk, a self-closing manifest or no manifest tag leaves the file alone with a note.
  const std::vector<EditCase> cases = {
      {"one-line tag", "<?xml version=\"1.0\"?>\n<manifest xmlns:android=\"a\">\n  <application/>\n</manifest>\n",
       "<?xml version=\"1.0\"?>\n<manifest xmlns:android=\"a\" " + tools + ">" + block +
           "\n  <application/>\n</manifest>\n",
       {"added:toolsNamespace"}},
      {"multi-line tag", "<manifest\n\txmlns:android=\"a\"\n\tpackage=\"p\">\n</manifest>",
       "<manifest\n\txmlns:android=\"a\"\n\tpackage=\"p\"\n\t" + tools + ">" + block + "\n</manifest>",
       {"added:toolsNamespace"}},
      {"namespace declared already", "<manifest " + tools + "></manifest>",
       "<manifest " + tools + ">" + block + "</manifest>", {}},
      {"an existing uses-sdk", "<manifest>\n    <uses-sdk android:minSdkVersion=\"21\" />\n</manifest>\n",
       std::nullopt, {}},
      {"self-closing tag", "<manifest package=\"p\" />", std::nullopt, {}},
      {"no manifest tag", "<manifesto>", std::nullopt, {}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // minSdk 19 keeps every case below the threshold.
    const AndroidInstaller::PlanPart part = AndroidInstaller::debugManifest(module("minSdk 19", c.manifest));
    if (!c.edited) {
      EXPECT_TRUE(part.changes.empty());
      EXPECT_TRUE(part.summary.empty());
      EXPECT_TRUE(part.markers.empty());
      // The note speaks of a uses-sdk element even when the cause is a self-closing or missing
      // manifest tag.
      EXPECT_EQ(part.notes,
                Strings{manifestPath +
                        " already has a <uses-sdk> element, so QUIBO left it alone. Add "
                        "tools:overrideLibrary=\"dev.quibo.android\" to it (with "
                        "xmlns:tools=\"http://schemas.android.com/tools\" on <manifest>) so Gradle accepts QUIBO's "
                        "library, because your app's minSdk is 19. " + olderPhoneNote});
      continue;
    }
    ASSERT_EQ(part.changes.size(), 1u);
    EXPECT_EQ(part.changes[0], (FileChange{manifestPath, c.manifest, c.edited}));
    EXPECT_EQ(part.summary, Strings{manifestPath + ": adds a <uses-sdk> line (debug builds only) so Gradle accepts "
                                                   "QUIBO's library (Android 7.0 and newer), because your app's "
                                                   "minSdk is 19."});
    EXPECT_EQ(part.markers, c.markers);
    EXPECT_EQ(part.notes, Strings{olderPhoneNote});
    // What the install put in comes out again, namespace and all.
    EXPECT_EQ(AndroidInstaller::removeOverride(*c.edited, !c.markers.empty()), c.manifest);
  }
}

TEST(AndroidDebugManifest, RemovalTakesOutOnlyWhatTheInstallWrote) {
  // An unchanged generated file is deleted outright: the change's after is none.
  const AndroidInstaller::Files generated = module("", AndroidInstaller::newDebugManifest());
  EXPECT_EQ(AndroidInstaller::manifestRemoval(generated, std::nullopt),
            (FileChange{manifestPath, AndroidInstaller::newDebugManifest(), std::nullopt}));

  // A permission added since: the file stays, without the comment and element.
  std::string touched = AndroidInstaller::newDebugManifest();
  touched.insert(touched.find("</manifest>"), "    <uses-permission android:name=\"x\" />\n");
  const std::optional<FileChange> kept = AndroidInstaller::manifestRemoval(module("", touched), std::nullopt);
  ASSERT_TRUE(kept.has_value());
  // The comment and element lines go with their line breaks, and the rest stays byte for byte.
  EXPECT_EQ(kept->after, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\"\n"
                         "    xmlns:tools=\"http://schemas.android.com/tools\">\n"
                         "    <uses-permission android:name=\"x\" />\n"
                         "</manifest>\n");

  // The namespace the install added stays while another tools: attribute uses it.
  const std::string edited = "<manifest xmlns:android=\"a\"\n    xmlns:tools=\"t\">\n    " + comment +
                             "\n  <application tools:replace=\"label\"/>\n\t" + usesSdk + "\n</manifest>";
  const std::string withoutOverride =
      "<manifest xmlns:android=\"a\"\n    xmlns:tools=\"t\">\n  <application tools:replace=\"label\"/>\n</manifest>";
  // Comment and uses-sdk lines come out whatever their indentation, here a tab. The namespace
  // stays because tools:replace still uses it.
  EXPECT_EQ(AndroidInstaller::removeOverride(edited, true), withoutOverride);
  // With no other tools: use and the second argument true, the namespace goes too, along with the
  // line break and indentation before it. So does the whitespace before a uses-sdk that shares a
  // line with </manifest>.
  EXPECT_EQ(AndroidInstaller::removeOverride("<manifest xmlns:a=\"a\"\n  xmlns:tools=\"t\">\n  " + usesSdk + "</manifest>",
                                             true),
            "<manifest xmlns:a=\"a\">" "</manifest>");
  // The added:toolsNamespace marker is what tells manifestRemoval the namespace was added by the
  // install.
  const InstallRecord marked{.kind = InstallerKind::android, .markers = {"added:toolsNamespace"}};
  EXPECT_EQ(AndroidInstaller::manifestRemoval(module("", edited), marked)->after, withoutOverride);

  // An override the developer rewrote is not the install's any more.
  const std::string rewritten = "<manifest>\n<uses-sdk tools:overrideLibrary=\"dev.quibo.android,x\" /></manifest>";
  // A changed overrideLibrary list stays. removeOverride gives none and manifestRemoval plans no
  // change, as it also does when the manifest is missing.
  EXPECT_EQ(AndroidInstaller::removeOverride(rewritten, true), std::nullopt);
  EXPECT_EQ(AndroidInstaller::manifestRemoval(module("", rewritten), marked), std::nullopt);
  EXPECT_EQ(AndroidInstaller::manifestRemoval(module(""), marked), std::nullopt);
}

TEST(AndroidDebugManifest, Captures) {
  // captures gives the groups of the first match found anywhere in the text, skipping groups that
  // took no part, so the optional (b) is dropped. A match without groups gives an empty list. No
  // match, or a pattern that does not compile, gives none.
  EXPECT_EQ(AndroidInstaller::captures("a(b)?(c)(d)?", "xacd"), (Strings{"c", "d"}));
  EXPECT_EQ(AndroidInstaller::captures("a(b)?(c)", "xac"), Strings{"c"});
  EXPECT_EQ(AndroidInstaller::captures("ac", "xac"), Strings{});
  EXPECT_EQ(AndroidInstaller::captures("z", "xac"), std::nullopt);
  EXPECT_EQ(AndroidInstaller::captures("(", "("), std::nullopt);
}

// Scripts and manifests are the developer's files: their worst runs read
// in one pass.
TEST(AndroidDebugManifest, LongRunsReadInOnePass) {
  using TestSupport::longRun;
  // Every check runs inside one timer that must finish under longInputBound. Each pair differs
  // only in its ending, and the second one ends in what must be found.
  EXPECT_LT(TestSupport::timeTaken([] {
              // Behind each worst run stands what must still be found: a
              // search that gave up on the run would miss it.
              EXPECT_EQ(AndroidInstaller::minSdkCheck(longRun(" ", "minSdk", "x"), std::nullopt), std::nullopt);
              EXPECT_EQ(AndroidInstaller::minSdkCheck(longRun(" ", "minSdk", "x\nminSdk = 24"), std::nullopt), 24);
              // A manifest tag that never closes gives no edit; once closed, the same run gets
              // one.
              EXPECT_EQ(AndroidInstaller::editDebugManifest(longRun("<manifest ", "<?xml version=\"1.0\"?>")),
                        std::nullopt);
              EXPECT_TRUE(AndroidInstaller::editDebugManifest(longRun("<manifest ", "", ">\n</manifest>\n")));
              // isDebuggableBody is true only when initWith(debug) appears, not for a bare
              // initWith.
              EXPECT_FALSE(AndroidInstaller::isDebuggableBody(longRun(" ", "initWith", "x")));
              EXPECT_TRUE(AndroidInstaller::isDebuggableBody(longRun(" ", "initWith", "x initWith(debug)")));
            }),
            TestSupport::longInputBound);
}

}  // namespace
}  // namespace Kestrel::AndroidDebugManifestTests
