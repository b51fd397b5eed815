/*
 * Tests whole install plans, install statuses and the uninstall round trip for bare React Native
 * and Expo projects, using an in-memory file system rooted at "/r". Fixture builds the project and
 * a reader from that file system. Its apply writes a plan's changes the way the host does, and its
 * setDependency stands in for the package manager, because the dependency only arrives through
 * preCommands that the tests never run. Expected plans start from installPlan() and reuse the
 * shared sentence constants below. A change to the installer's wording must therefore be mirrored
 * here, or the field-by-field InstallPlan comparisons fail.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::ReactNativePlanTests {
namespace {

using Installer = ReactNativeInstaller;
using TestSupport::xcodeProjectText;

// Default spec for every plan and status; cases that need another spec pass it explicitly.
const std::string release = Installer::releaseURL("0.1.8");
const std::string line(Installer::importLine);
// This note embeds release, so it only matches plans built with the default spec.
const std::string terminalNote = "Same thing from a terminal: npx --package " + release + " quibo-react-native init";
const std::string rebuildNote =
    "Then rebuild your app (npx react-native run-ios, or run-android) so the native overlay is in the Debug build.";
const std::string developmentBuildNote =
    "Then build a development build once (npx expo run:ios, or run:android): the overlay is native code, so Expo Go, "
    "which can't load it, gets none.";
const std::string plistSentence =
    ": adds the Bonjour service and the Local Network, microphone and speech texts the native overlay needs.";
const std::string podSentence = "Links the native overlay into your Debug builds only: pod install.";
const std::string appJSONSentence =
    "app.json: adds \"quibo-react-native\" to the plugins, which builds QUIBO's native overlay into your development "
    "build.";

// A plist with none of the keys the installer adds, so each edit of it adds all four and records
// them.
const std::string plainPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n"
    "\t<string>Bare</string>\n</dict>\n</plist>\n";

// extra must bring its own two-space indent and trailing ",\n". It lands before the "
// \"dependencies\"" line, which setDependency searches for.
std::string packageWith(const std::string& dependencies, const std::string& extra = "") {
  return "{\n  \"name\": \"app\",\n" + extra + "  \"dependencies\": {" + dependencies + "}\n}\n";
}

// A project rooted at "/r", loaded as the host loads it.
struct Fixture {
  MemoryFileSystem fs;
  // The project folder relative to "/r"; "." means the root itself.
  std::string directory = ".";

  Fixture(const MemoryFileSystem::Files& files, std::string folder = ".") : fs(rooted(files)), directory(folder) {}

  // Every path is prefixed with "/r/", so "ios/Podfile" becomes "/r/ios/Podfile".
  static MemoryFileSystem::Files rooted(const MemoryFileSystem::Files& files) {
    MemoryFileSystem::Files result;
    for (const auto& [path, text] : files) result["/r/" + path] = text;
    return result;
  }
  Installer::Project project() const { return Installer::project(directory, fs, "/r"); }
  // Paths are resolved against the root, not the project folder. The lambda captures this, so the
  // reader must not outlive the Fixture.
  Installer::ReadFile reader() const {
    return [this](const std::string& path) { return fs.read(InstallerPath::join("/r", path)); };
  }
  // Each call builds a new Installer and reads the file system as it is now, so a plan made after
  // apply sees the applied edits.
  InstallPlan plan(const std::string& spec = release) const { return Installer(spec).plan(project(), reader()); }
  InstallStatus status(const std::string& spec = release) const { return Installer(spec).status(project(), reader()); }
  std::map<std::string, std::string> files() const { return fs.files(); }

  // What the host does with a plan's changes.
  void apply(const InstallPlan& plan) {
    for (const FileChange& change : plan.changes) {
      // Change paths are relative to the root, which is why a project in "apps/m" gets changes
      // named "apps/m/...".
      const std::string path = InstallerPath::join("/r", change.path);
      // A change with no after text means the file is deleted.
      if (change.after) {
        fs.write(path, *change.after);
      } else {
        fs.remove(path);
      }
    }
  }
  // A package manager that adds exactly the dependency, or takes exactly it
  // out, in the project's package.json.
  void setDependency(const std::optional<std::string>& spec) {
    const std::string path = InstallerPath::join(InstallerPath::join("/r", directory), "package.json");
    // Dereferenced without a check: the project's package.json must exist.
    std::string text = *fs.read(path);
    // The entry has the same shape the test data uses, so inserting and then erasing it restores
    // package.json byte for byte.
    const std::string entry = "  \"devDependencies\": {\"quibo-react-native\": \"" + spec.value_or("") + "\"},\n";
    if (spec) {
      text.insert(text.find("  \"dependencies\""), entry);
    } else {
      const std::size_t at = text.find("  \"devDependencies\": {\"quibo-react-native\"");
      // The erase runs from the entry's start through its newline, so the whole line goes. The
      // line must be present, since a failed find is not handled.
      text.erase(at, text.find('\n', at) + 1 - at);
    }
    fs.write(path, text);
  }
};

// Every other field is left at its default, so this is exactly the plan expected when nothing is
// left to do.
InstallPlan installPlan(const std::string& directory = ".") {
  InstallPlan plan;
  plan.kind = InstallerKind::reactNative;
  plan.action = InstallPlan::Action::install;
  plan.workingDirectory = directory;
  return plan;
}

const std::string barePackage = packageWith("\"react-native\": \"0.76.0\"");
// The leading block comment and 'use strict' show where the import goes: the expected edit puts it
// after them and before the first import.
const std::string bareIndex =
    "/*\n * The app.\n */\n'use strict';\nimport {AppRegistry} from 'react-native';\n";
// package-lock.json selects npm, and the Podfile adds pod install. The Debug INFOPLIST_FILE,
// resolved from ios/, gives ios/Bare/Info.plist.
const MemoryFileSystem::Files bareApp = {
    {"package.json", barePackage},
    {"package-lock.json", "{}"},
    {"index.js", bareIndex},
    {"ios/Podfile", ""},
    {"ios/Bare.xcodeproj/project.pbxproj",
     xcodeProjectText({{"Bare", "com.apple.product-type.application", {{"Debug", "INFOPLIST_FILE = Bare/Info.plist;"}}}})},
    {"ios/Bare/Info.plist", plainPlist},
};

TEST(ReactNativePlan, BareAppWithNpm) {
  const Fixture fixture(bareApp);
  const InstallPlan plan = fixture.plan();
  const Installer::Command install = {"npm", "install", "--save-dev", release};
  InstallPlan expected = installPlan();
  expected.preCommands = {install};
  // Only npm cases get this entry: the same install with --legacy-peer-deps appended. The other
  // managers expect no retries.
  expected.retries = {{install, {"npm", "install", "--save-dev", release, "--legacy-peer-deps"}}};
  // Asserted rather than expected, so the copy of changes[1] below cannot read past the end.
  ASSERT_EQ(plan.changes.size(), 2U);
  expected.changes = {
      {"index.js", bareIndex,
       "/*\n * The app.\n */\n'use strict';\n" + line + "\nimport {AppRegistry} from 'react-native';\n"},
      plan.changes[1]};
  EXPECT_EQ(plan.changes[1].path, "ios/Bare/Info.plist");
  EXPECT_NE(plan.changes[1].after->find("<string>_kestrel._tcp</string>"), std::string::npos);
  expected.commands = {{"pod", "install", "--project-directory=ios"}};
  expected.summary = {
      "Installs quibo-react-native as a dev dependency from QUIBO's GitHub release: npm install --save-dev " + release +
          ".",
      "index.js: adds " + line + " as the first line. It does nothing in release builds.",
      "ios/Bare/Info.plist" + plistSentence,
      podSentence,
  };
  expected.notes = {terminalNote, rebuildNote};
  // The record lists each added key and array value. It is what uninstallPlan receives in the
  // round-trip test.
  expected.record = InstallRecord{
      .kind = InstallerKind::reactNative,
      .plists = {{.path = "ios/Bare/Info.plist",
                  .addedKeys = {"NSLocalNetworkUsageDescription", "NSMicrophoneUsageDescription",
                                "NSSpeechRecognitionUsageDescription", "NSBonjourServices"},
                  .addedArrayValues = {{"NSBonjourServices", {"_kestrel._tcp"}}}}}};
  EXPECT_EQ(plan, expected);
}

TEST(ReactNativePlan, AlreadyCurrentKeepsOnlyThePodCommand) {
  Fixture fixture(bareApp);
  // Applying the plan and adding the dependency leaves only pod install, which is still planned
  // each time while a Podfile exists.
  fixture.apply(fixture.plan());
  fixture.setDependency(release);
  InstallPlan expected = installPlan();
  expected.commands = {{"pod", "install", "--project-directory=ios"}};
  expected.summary = {podSentence};
  expected.notes = {rebuildNote};
  EXPECT_EQ(fixture.plan(), expected);
  EXPECT_EQ(fixture.status(), InstallStatus::installed());

  // Without a Podfile there is nothing at all to do, and nothing is said.
  fixture.fs.remove("/r/ios/Podfile");
  // The plan now equals the bare installPlan(): no commands, summary or notes.
  EXPECT_EQ(fixture.plan(), installPlan());
}

// Each case pairs a listed version and a spec with the lockfile that picks the command. The cases
// show four outcomes. A local path installs from that folder. An npm range or an older release is
// replaced, with a sentence saying why. A blank listing counts as not listed. A file: folder, a
// listed release newer than the spec, and a non-release spec never replace what is listed.
TEST(ReactNativePlan, DependencyDecisionAndCommands) {
  struct Case {
    std::string listed;  // empty: not listed
    std::string spec;
    std::string lockfile;
    std::optional<Installer::Command> install;
    std::string sentenceEnd;
  };
  const std::string older = Installer::releaseURL("0.1.7");
  const Case cases[] = {
      {"", "/Users/me/quibo-react-native", "yarn.lock", Installer::Command{"yarn", "add", "-D", "/Users/me/quibo-react-native"},
       " from QUIBO's copy on this Mac: yarn add -D /Users/me/quibo-react-native."},
      {"^0.1.0", release, "pnpm-lock.yaml", Installer::Command{"pnpm", "add", "-D", release},
       " from QUIBO's GitHub release: pnpm add -D " + release + ". It came from npm, which no longer has it."},
      {older, release, "bun.lockb", Installer::Command{"bun", "add", "-d", release},
       " from QUIBO's GitHub release: bun add -d " + release + ". This project has release 0.1.7."},
      {"   ", release, "bun.lock", Installer::Command{"bun", "add", "-d", release},
       " from QUIBO's GitHub release: bun add -d " + release + "."},
      // Never replaced: a local folder, a release not older, a release
      // when ours is none.
      {"file:../quibo-react-native", release, "", std::nullopt, ""},
      {release, older, "", std::nullopt, ""},
      {older, "^0.2.0", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::string extra =
        c.listed.empty() ? "" : "  \"devDependencies\": {\"quibo-react-native\": \"" + c.listed + "\"},\n";
    // index.js already holds the import line, so only the dependency step can vary between cases.
    MemoryFileSystem::Files files = {{"package.json", packageWith("\"react-native\": \"0.76.0\"", extra)},
                                     {"index.js", line + "\n"}};
    // An empty lockfile name means no lockfile; it only appears in cases expecting no install.
    if (!c.lockfile.empty()) files[c.lockfile] = "";
    const InstallPlan plan = Fixture(files).plan(c.spec);
    if (!c.install) {
      // When nothing is replaced, the plan must say nothing about the dependency at all.
      EXPECT_TRUE(plan.preCommands.empty() && plan.summary.empty() && plan.notes.empty()) << c.listed;
      continue;
    }
    EXPECT_EQ(plan.preCommands, std::vector<Installer::Command>{*c.install}) << c.listed;
    EXPECT_TRUE(plan.retries.empty());
    EXPECT_EQ(plan.summary, std::vector<std::string>{"Installs quibo-react-native as a dev dependency" + c.sentenceEnd});
    EXPECT_EQ(plan.notes, (std::vector<std::string>{terminalNote, rebuildNote}));
  }
}

// A package.json that depends on neither React Native nor Expo is refused with the unsupported
// case. A package.json that is a JSON array, not an object, also throws. ADD_FAILURE fires if no
// error is thrown.
TEST(ReactNativePlan, RefusesWhatIsNoReactNativeApp) {
  try {
    (void)Fixture(MemoryFileSystem::Files{{"package.json", packageWith("\"react\": \"18.0.0\"")}}).plan();
    ADD_FAILURE();
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.errorCase(), InstallerError::Case::unsupported);
    EXPECT_EQ(error.description(), "This package.json doesn't use React Native or Expo.");
  }
  EXPECT_THROW((void)Fixture(MemoryFileSystem::Files{{"package.json", "[1]"}}).plan(), InstallerError);
}

// Its "main" points at expo-router/entry, which is why the installer adds a wrapper entry instead
// of editing a source file.
const std::string routerPackage =
    packageWith("\"expo\": \"~52.0.0\", \"expo-router\": \"~4.0.0\"", "  \"main\": \"expo-router/entry\",\n");
const std::string routerAppJSON =
    "{\n  \"expo\": {\n    \"name\": \"mobile\",\n    \"plugins\": [\n      \"expo-router\"\n    ]\n  }\n}\n";

TEST(ReactNativePlan, ExpoRouterAppGetsAWrapperEntry) {
  const std::string layout = line + "\nimport {Stack} from 'expo-router';\n";
  // With no index.js the wrapper takes that name; when one exists, quibo-entry.js is used instead.
  for (const bool hasIndex : {false, true}) {
    MemoryFileSystem::Files files = {{"package.json", routerPackage},
                                     {"yarn.lock", ""},
                                     {"app/_layout.tsx", layout},
                                     {"app.json", routerAppJSON}};
    if (hasIndex) files["index.js"] = "// unused\n";
    const std::string wrapper = hasIndex ? "quibo-entry.js" : "index.js";
    const InstallPlan plan = Fixture(files).plan();
    std::string pointed = routerPackage;
    // 17 is the length of "expo-router/entry", so only that value of "main" is swapped for the
    // wrapper's name.
    pointed.replace(pointed.find("expo-router/entry"), 17, wrapper);
    InstallPlan expected = installPlan();
    expected.preCommands = {{"yarn", "add", "-D", release}};
    // The import line in _layout.tsx is deleted, and in JSON the plugin is appended to the end of
    // the plugins array. JS configs instead get it as the first entry.
    expected.changes = {
        {wrapper, std::nullopt, Installer::wrapperSource("expo-router/entry")},
        {"package.json", routerPackage, pointed},
        {"app/_layout.tsx", layout, "import {Stack} from 'expo-router';\n"},
        {"app.json", routerAppJSON,
         "{\n  \"expo\": {\n    \"name\": \"mobile\",\n    \"plugins\": [\n      \"expo-router\",\n"
         "      \"quibo-react-native\"\n    ]\n  }\n}\n"},
    };
    expected.summary = {
        "Installs quibo-react-native as a dev dependency from QUIBO's GitHub release: yarn add -D " + release + ".",
        "Adds " + wrapper +
            ", which loads the QUIBO helper (Debug builds only) and then expo-router/entry, and points package.json "
            "\"main\" at it.",
        "app/_layout.tsx: removes QUIBO's earlier line, which loaded too late to work.",
        appJSONSentence,
    };
    expected.notes = {terminalNote, developmentBuildNote};
    EXPECT_EQ(plan, expected) << hasIndex;
  }
}

// app.json with an "expo" section but no plugins gets the list created, with the marker
// "app.json:createdPlugins" recorded. A non-list plugins value or a missing "expo" section only
// gives a note. Among JS configs, only the first one present decides, even if a later one names
// the plugin.
TEST(ReactNativePlan, ExpoPluginInAppJSONAndAppConfigs) {
  struct Case {
    MemoryFileSystem::Files files;
    std::vector<std::string> summary;
    std::vector<std::string> notes;
    std::vector<std::string> markers;
  };
  const std::string listNote =
      "app.json's \"plugins\" isn't a list: add \"quibo-react-native\" to it by hand.";
  const Case cases[] = {
      {{{"app.json", "{\"expo\": {}}"}}, {appJSONSentence}, {}, {"app.json:createdPlugins"}},
      {{{"app.json", "{\"expo\": {\"plugins\": {}}}"}}, {}, {listNote}, {}},
      {{{"app.json", "{\"name\": \"a\"}"}},
       {},
       {"app.json has no \"expo\" section: add \"quibo-react-native\" to the plugins of your app config."},
       {}},
      {{{"app.json", "{\"expo\": {\"plugins\": [[\"quibo-react-native\", {}]]}}"}}, {}, {}, {}},
      {{{"app.config.js", "export default {\n  plugins: [\n    'expo-router',\n  ],\n};\n"}},
       {"app.config.js: adds \"quibo-react-native\" as the first of its plugins, which builds QUIBO's native overlay "
        "into your development build."},
       {},
       {}},
      // The first readable config decides, even when the next one lists it.
      {{{"app.config.js", "export default {};\n"}, {"app.config.ts", "plugins: ['quibo-react-native']"}},
       {},
       {"Add \"quibo-react-native\" to the plugins of app.config.js by hand (QUIBO found no single plugins list there "
        "to put it in), which builds QUIBO's native overlay into your development build."},
       {}},
      {{{"app.config.ts", "// 'quibo-react-native'\nexport default {};\n"}},
       {},
       {"Add \"quibo-react-native\" to the plugins of app.config.ts by hand (QUIBO found no single plugins list there "
        "to put it in), which builds QUIBO's native overlay into your development build."},
       {}},
      {{},
       {},
       {"Add \"quibo-react-native\" to the plugins of your app config (app.config.js or app.config.ts), which builds "
        "QUIBO's native overlay into your development build."},
       {}},
  };
  for (const Case& c : cases) {
    MemoryFileSystem::Files files = c.files;
    // The dependency is already at release and App.tsx already has the import, so only the config
    // step can add summary lines or notes.
    files["package.json"] =
        packageWith("\"expo\": \"~52.0.0\"", "  \"devDependencies\": {\"quibo-react-native\": \"" + release + "\"},\n");
    files["App.tsx"] = line + "\n";
    // Without a Podfile the Info.plists wait for prebuild.
    files["ios/App/Info.plist"] = plainPlist;
    const InstallPlan plan = Fixture(files).plan();
    // The note count is streamed to help tell which case failed.
    EXPECT_EQ(plan.summary, c.summary) << plan.notes.size();
    std::vector<std::string> notes = c.notes;
    // Both the terminal and development-build notes follow only when the plan has something to do.
    if (!c.summary.empty()) notes.push_back(terminalNote);
    if (!c.summary.empty()) notes.push_back(developmentBuildNote);
    EXPECT_EQ(plan.notes, notes);
    // A record is expected only when a marker is, which in these cases means only when plugins
    // were created in app.json.
    EXPECT_EQ(plan.record.has_value(), !c.markers.empty());
    if (plan.record) {
      EXPECT_EQ(plan.record->markers, c.markers);
    }
  }
}

TEST(ReactNativePlan, ExpoAppWithPodfileAndNoEntry) {
  // The lockfile lies at the root, outside "apps/m", yet still selects bun. The missing "main"
  // file src/main.js gives the entry-file note, and the plist is found under ios/ without an Xcode
  // project.
  const InstallPlan plan =
      Fixture(MemoryFileSystem::Files{{"apps/m/package.json", packageWith("\"expo\": \"~52.0.0\"", "  \"main\": \"src/main.js\",\n")},
               {"apps/m/app.json", "{\"expo\": {\"name\": \"m\"}}"},
               {"apps/m/ios/Podfile", ""},
               {"apps/m/ios/M/Info.plist", plainPlist},
               {"bun.lock", ""}},
              "apps/m")
          .plan();
  EXPECT_EQ(plan.workingDirectory, "apps/m");
  std::vector<std::string> paths;
  for (const FileChange& change : plan.changes) paths.push_back(change.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"apps/m/app.json", "apps/m/ios/M/Info.plist"}));
  // The sentence names the plist as listed, the record as joined.
  EXPECT_EQ(plan.summary.at(2), "ios/M/Info.plist" + plistSentence);
  EXPECT_EQ(plan.record->plists.at(0).path, "apps/m/ios/M/Info.plist");
  EXPECT_EQ(plan.record->markers, std::vector<std::string>{"app.json:createdPlugins"});
  EXPECT_EQ(plan.notes, (std::vector<std::string>{"Couldn't find your app's entry file. Add this as its first line: " +
                                                      line,
                                                  terminalNote, rebuildNote}));
  EXPECT_EQ(plan.preCommands, (std::vector<Installer::Command>{{"bun", "add", "-d", release}}));
}

// Paths the project names outside its folder are never read, and each is
// named in the one sentence for such paths.
TEST(ReactNativePlan, OutsidePathsAreNamedNotRead) {
  // $(SRCROOT) is the ios folder, so apps/m/ios/../../elsewhere resolves to apps/elsewhere,
  // outside the project folder.
  const std::string project = xcodeProjectText(
      {{"App", "com.apple.product-type.application",
        {{"Debug", "INFOPLIST_FILE = \"$(SRCROOT)/../../elsewhere/Info.plist\";"}}}});
  const InstallPlan plan = Fixture(MemoryFileSystem::Files{
                                       {"apps/m/package.json", packageWith("\"react-native\": \"0.74.0\"",
                                                                           "  \"main\": \"../shared/index.js\",\n")},
                                       {"apps/m/ios/Podfile", ""},
                                       {"apps/m/ios/App.xcodeproj/project.pbxproj", project},
                                       {"apps/shared/index.js", "import x from 'y';\n"},
                                       {"apps/elsewhere/Info.plist", plainPlist}},
                                   "apps/m")
                               .plan();
  // Both outside files exist, yet no change is planned for either.
  EXPECT_TRUE(plan.changes.empty());
  // Only the first two notes are compared; notes after them are not checked here.
  EXPECT_EQ(std::vector<std::string>(plan.notes.begin(), plan.notes.begin() + 2),
            (std::vector<std::string>{
                "QUIBO won't change ../shared/index.js because it lies outside the project folder. Add this as its "
                "first line: " + line,
                "QUIBO won't change ../elsewhere/Info.plist because it lies outside the project folder. Add "
                "NSBonjourServices (_kestrel._tcp), NSLocalNetworkUsageDescription, NSMicrophoneUsageDescription and "
                "NSSpeechRecognitionUsageDescription to it by hand."}));
}

// Each case shows which missing piece is reported first. Dependency and import both missing means
// notInstalled; with one present, partial names the other. A listed npm range, blank value or
// older release is quoted as it stands in the message. A local path counts as installed. With
// expo-router/entry as "main", an import only in _layout.tsx is still missing. The plugin check
// reads the first config found, and no config at all counts as installed.
TEST(ReactNativePlan, StatusInItsOrder) {
  struct Case {
    std::string listed;  // empty: not listed
    std::string main;
    MemoryFileSystem::Files files;
    InstallStatus expected;
  };
  const std::string expo = "\"expo\": \"~52.0.0\"";
  const std::string older = Installer::releaseURL("0.1.7");
  const InstallStatus importMissing = InstallStatus::partial({"The import in your entry file."});
  const Case cases[] = {
      {"", "", {{"index.js", "x\n"}}, InstallStatus::notInstalled()},
      {"", "", {{"index.js", line}}, InstallStatus::partial({"The quibo-react-native dev dependency."})},
      {"^0.1.0", "", {{"index.js", line}},
       InstallStatus::partial({"The helper from QUIBO's GitHub release (this project has ^0.1.0 from npm or an older "
                               "release)."})},
      {"  ", "", {{"index.js", line}},
       InstallStatus::partial({"The helper from QUIBO's GitHub release (this project has    from npm or an older "
                               "release)."})},
      {older, "", {{"index.js", line}},
       InstallStatus::partial({"The helper from QUIBO's GitHub release (this project has " + older +
                               " from npm or an older release)."})},
      {release, "", {{"index.js", "x"}}, importMissing},
      {"../helper", "", {{"index.js", line}}, InstallStatus::installed()},
      {release, "expo-router/entry", {{"app/_layout.tsx", line}}, importMissing},
      {release, "index.js", {{"index.js", *Installer::wrapperSource("expo-router/entry")}}, InstallStatus::installed()},
      {release, "", {{"App.js", line}, {"app.json", "{\"expo\": {\"plugins\": [\"expo-router\"]}}"}},
       InstallStatus::partial({"The quibo-react-native plugin in app.json (it builds the native overlay)."})},
      {release, "", {{"App.js", line}, {"app.json", "{\"expo\": {\"plugins\": [[\"quibo-react-native\", {}]]}}"}},
       InstallStatus::installed()},
      {release, "", {{"App.js", line}, {"app.json", "{}"}, {"app.config.ts", "x"}}, InstallStatus::installed()},
      {release, "", {{"App.js", line}, {"app.config.ts", "// 'quibo-react-native'\n"}},
       InstallStatus::partial({"The quibo-react-native plugin in app.config.ts (it builds the native overlay)."})},
      {release, "", {{"App.js", line}, {"app.config.js", "plugins: [\"quibo-react-native\"]"}},
       InstallStatus::installed()},
      {release, "", {{"App.js", line}}, InstallStatus::installed()},
  };
  for (const Case& c : cases) {
    // "main" is only written when the case gives one.
    std::string extra = c.main.empty() ? "" : "  \"main\": \"" + c.main + "\",\n";
    if (!c.listed.empty()) extra += "  \"devDependencies\": {\"quibo-react-native\": \"" + c.listed + "\"},\n";
    MemoryFileSystem::Files files = c.files;
    files["package.json"] = packageWith(expo, extra);
    EXPECT_EQ(Fixture(files).status(), c.expected) << c.listed << " " << c.main;
  }
  // An unparsable package.json gives notInstalled instead of throwing, unlike plan.
  EXPECT_EQ(Fixture(MemoryFileSystem::Files{{"package.json", "{"}}).status(), InstallStatus::notInstalled());
}

// Plan, apply, the package manager adds the dependency; then removal and
// the package manager takes it out: every file comes back byte for byte.
TEST(ReactNativePlan, RoundTripsThroughRemoval) {
  const MemoryFileSystem::Files routerApp = {
      {"package.json", routerPackage},
      {"yarn.lock", ""},
      {"app/_layout.tsx", "import {Stack} from 'expo-router';\n"},
      {"app.json", routerAppJSON},
      {"ios/Podfile", ""},
      {"ios/Mobile/Info.plist", plainPlist}};
  // This app.json has no plugins, so the round trip covers creating the list and taking it out
  // again.
  const MemoryFileSystem::Files appJSONApp = {
      {"package.json", packageWith("\"expo\": \"~52.0.0\"")},
      {"App.tsx", "export default function App() {}\n"},
      {"app.json", "{\n  \"expo\": {\n    \"name\": \"a\",\n    \"slug\": \"a\"\n  }\n}\n"}};
  for (const MemoryFileSystem::Files& files : {bareApp, routerApp, appJSONApp}) {
    Fixture fixture(files);
    // Snapshot of every file before the install, compared after the removal.
    const std::map<std::string, std::string> before = fixture.files();
    const InstallPlan plan = fixture.plan();
    fixture.apply(plan);
    fixture.setDependency(release);
    EXPECT_EQ(fixture.status(), InstallStatus::installed());
    // The removal is driven by the install plan's record, not by re-reading what was installed.
    const InstallPlan removal = Installer::uninstallPlan(fixture.project(), plan.record, fixture.reader());
    fixture.apply(removal);
    // The dependency is taken out the way the package manager would, since the removal plan only
    // lists commands.
    fixture.setDependency(std::nullopt);
    EXPECT_EQ(fixture.files(), before);
    EXPECT_EQ(fixture.status(), InstallStatus::notInstalled());
  }
}

}  // namespace
}  // namespace Kestrel::ReactNativePlanTests
