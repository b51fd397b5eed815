/*
 * Tests the React Native uninstall plan. A project is loaded from in-memory files under /r, then
 * uninstallPlan takes the project, an optional install record and a read callback, and returns
 * file changes, summary lines, notes and commands. The cases cover removing the import line from
 * an entry file, stripping keys from Info.plist and deleting or keeping a generated entry wrapper.
 * They also cover removing the helper plugin from Expo config files and the commands that remove
 * the package and rerun pod install. planFor counts the callback's reads, so tests can check that
 * each file is read once and that some are never read.
 */
#include <gtest/gtest.h>

#include <map>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::ReactNativeUninstallTests {
namespace {

using Installer = ReactNativeInstaller;
using TestSupport::xcodeProjectText;

// The exact import line an install adds; entry files are built with it, and it is expected gone
// afterwards.
const std::string line(Installer::importLine);

// Wraps dict entries in a full plist document, so before and after texts differ only in the body.
std::string plistOf(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// Info.plist as an install leaves it: the app's own key, usage descriptions, and a Bonjour list
// that also holds an unrelated service.
const std::string installedPlist = plistOf(
    "\t<key>CFBundleName</key>\n\t<string>Bare</string>\n"
    "\t<key>NSLocalNetworkUsageDescription</key>\n\t<string>Finds the Mac on your network.</string>\n"
    "\t<key>NSMicrophoneUsageDescription</key>\n\t<string>Lets you describe a bug out loud while debugging (debug "
    "builds only).</string>\n"
    "\t<key>NSSpeechRecognitionUsageDescription</key>\n\t<string>Turns your spoken bug notes into text while "
    "debugging (debug builds only).</string>\n"
    "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_kestrel._tcp</string>\n\t\t<string>_other._tcp</string>\n"
    "\t</array>\n");

// The plan, plus how often the read callback was asked for each path.
struct Planned {
  InstallPlan plan;
  std::map<std::string, int> reads;
};

// Loads the project in `directory` of the files (rooted at "/r") and plans
// its removal, counting the plan's reads.
Planned planFor(const MemoryFileSystem::Files& files, const std::string& directory,
                const std::optional<InstallRecord>& record) {
  MemoryFileSystem::Files rooted;
  for (const auto& [path, text] : files) rooted["/r/" + path] = text;
  const MemoryFileSystem fs(rooted);
  Planned planned;
  // Loading reads straight from fs, so its reads are not counted.
  const Installer::Project project = Installer::project(directory, fs, "/r");
  // Only reads made by uninstallPlan pass through here. They arrive relative to /r and are joined
  // back before reading.
  planned.plan = Installer::uninstallPlan(project, record, [&](const std::string& path) {
    ++planned.reads[path];
    return fs.read(InstallerPath::join("/r", path));
  });
  return planned;
}

// The fields every expected uninstall plan shares before its changes, summary and commands are
// filled in.
InstallPlan uninstall(std::string directory) {
  InstallPlan plan;
  plan.kind = InstallerKind::reactNative;
  plan.action = InstallPlan::Action::uninstall;
  plan.workingDirectory = std::move(directory);
  return plan;
}

// A React Native install record with its plist edits and any markers.
InstallRecord recordWith(std::vector<InstallRecord::PlistEdit> plists, std::vector<std::string> markers = {}) {
  return {.kind = InstallerKind::reactNative, .plists = std::move(plists), .markers = std::move(markers)};
}

TEST(ReactNativeUninstall, BareApp) {
  const std::string package =
      "{\n  \"name\": \"bare\",\n  \"dependencies\": {\"react-native\": \"0.76.0\"},\n"
      "  \"devDependencies\": {\"quibo-react-native\": \"https://example.com/x.tgz\"}\n}\n";
  // The import line appears twice, and both copies are expected gone.
  const std::string index = "/* app */\n" + line + "\nimport {AppRegistry} from 'react-native';\n" + line + "\n";
  const Planned planned = planFor(
      {{"package.json", package},
       {"yarn.lock", ""},
       {"index.js", index},
       {"ios/Podfile", ""},
       {"ios/Bare.xcodeproj/project.pbxproj",
        xcodeProjectText({{"Bare", "com.apple.product-type.application", {{"Debug", "INFOPLIST_FILE = Bare/Info.plist;"}}}})},
       {"ios/Bare/Info.plist", installedPlist}},
      ".", recordWith({{.path = "ios/Bare/Info.plist", .addedKeys = {"NSMicrophoneUsageDescription", "NSBonjourServices"}}}));

  InstallPlan expected = uninstall(".");
  // NSLocalNetworkUsageDescription stays, and the Bonjour array keeps _other._tcp. package.json
  // gets no edit because the package leaves through the command.
  expected.changes = {
      {"index.js", index, "/* app */\nimport {AppRegistry} from 'react-native';\n"},
      {"ios/Bare/Info.plist", installedPlist,
       plistOf("\t<key>CFBundleName</key>\n\t<string>Bare</string>\n"
               "\t<key>NSLocalNetworkUsageDescription</key>\n\t<string>Finds the Mac on your network.</string>\n"
               "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_other._tcp</string>\n\t</array>\n")},
  };
  expected.summary = {
      "index.js: removes the QUIBO import.",
      "Info.plist: removes the QUIBO Bonjour service and usage descriptions.",
      "Uninstalls quibo-react-native: yarn remove quibo-react-native",
      "Takes the native overlay out of your Debug builds: pod install.",
  };
  // yarn follows from yarn.lock, and the Podfile in ios brings a pod install run with ios as its
  // project directory.
  expected.commands = {{"yarn", "remove", "quibo-react-native"}, {"pod", "install", "--project-directory=ios"}};
  EXPECT_EQ(planned.plan, expected);
  // The plan reads each file it needs once.
  for (const auto& [path, count] : planned.reads) EXPECT_EQ(count, 1) << path;
}

// An Expo Router app whose main points at the generated index.js wrapper, with pnpm named by
// packageManager.
const std::string routerPackage =
    "{\n  \"main\": \"index.js\",\n  \"packageManager\": \"pnpm@9.1.0\",\n"
    "  \"dependencies\": {\"expo\": \"~52.0.0\", \"expo-router\": \"~4.0.0\"},\n"
    "  \"devDependencies\": {\"quibo-react-native\": \"^0.1.0\"}\n}\n";
const std::string appJSON =
    "{\n  \"expo\": {\n    \"name\": \"mobile\",\n    \"plugins\": [\n      \"expo-router\",\n"
    "      \"quibo-react-native\"\n    ]\n  }\n}\n";

// A pnpm workspace with the app in apps/mobile, whose index.js is exactly the wrapper generated
// for expo-router/entry.
MemoryFileSystem::Files routerApp(const std::string& package) {
  return {{"package.json", "{\"workspaces\": [\"apps/*\"]}"},
          {"pnpm-workspace.yaml", ""},
          {"apps/mobile/package.json", package},
          {"apps/mobile/index.js", *Installer::wrapperSource("expo-router/entry")},
          {"apps/mobile/app/_layout.tsx", "import {Stack} from 'expo-router';\n"},
          {"apps/mobile/app.json", appJSON}};
}

TEST(ReactNativeUninstall, ExpoRouterAppWithItsWrapper) {
  const Planned planned = planFor(routerApp(routerPackage), "apps/mobile", std::nullopt);
  InstallPlan expected = uninstall("apps/mobile");
  std::string restored = routerPackage;
  // Points main back at the wrapped entry; 10 is the length of "index.js" with its quotes.
  restored.replace(restored.find("\"index.js\""), 10, "\"expo-router/entry\"");
  expected.changes = {
      {"apps/mobile/index.js", *Installer::wrapperSource("expo-router/entry"), std::nullopt},
      {"apps/mobile/package.json", routerPackage, restored},
      {"apps/mobile/app.json", appJSON,
       "{\n  \"expo\": {\n    \"name\": \"mobile\",\n    \"plugins\": [\n      \"expo-router\"\n    ]\n  }\n}\n"},
  };
  expected.summary = {
      "Removes index.js and points package.json \"main\" back at expo-router/entry.",
      "app.json: removes the quibo-react-native plugin.",
      "Uninstalls quibo-react-native: pnpm remove quibo-react-native",
  };
  expected.commands = {{"pnpm", "remove", "quibo-react-native"}};
  EXPECT_EQ(planned.plan, expected);
  // The router's layout file is never read.
  EXPECT_EQ(planned.reads.count("apps/mobile/app/_layout.tsx"), 0U);
}

TEST(ReactNativeUninstall, WrapperWhoseMainWasEditedByHandStays) {
  // "main" still names the wrapper, but written so that the rewrite cannot
  // find it: the wrapper is kept and loses only its require line.
  std::string package = routerPackage;
  package.replace(package.find("\"index.js\""), 10, "\"index\\u002ejs\"");
  const Planned planned = planFor(routerApp(package), "apps/mobile", std::nullopt);
  const std::string wrapper = *Installer::wrapperSource("expo-router/entry");
  std::string withoutLine = wrapper;
  // Drops the import line and the newline after it.
  withoutLine.erase(withoutLine.find(line), line.size() + 1);
  ASSERT_GE(planned.plan.changes.size(), 1U);
  EXPECT_EQ(planned.plan.changes[0], (FileChange{"apps/mobile/index.js", wrapper, withoutLine}));
  EXPECT_EQ(planned.plan.summary[0], "index.js: removes the QUIBO import.");
  EXPECT_EQ(planned.plan.changes.size(), 2U);  // and app.json

  // A wrapper that "main" no longer names is not the entry: nothing to do there.
  std::string unwrapped = routerPackage;
  // Once main names the router entry directly, index.js is not the entry, and the first summary
  // line is about app.json.
  unwrapped.replace(unwrapped.find("\"index.js\""), 10, "\"expo-router/entry\"");
  EXPECT_EQ(planFor(routerApp(unwrapped), "apps/mobile", std::nullopt).plan.summary.front(),
            "app.json: removes the quibo-react-native plugin.");

  // A "main" outside the project is neither read nor rewritten nor deleted.
  std::string outside = routerPackage;
  // From apps/mobile, ../../index.js resolves above the project.
  outside.replace(outside.find("\"index.js\""), 10, "\"../../index.js\"");
  MemoryFileSystem::Files files = routerApp(outside);
  // A wrapper really sits there, so only the path check keeps it untouched.
  files["index.js"] = wrapper;
  const Planned escaped = planFor(files, "apps/mobile", std::nullopt);
  EXPECT_EQ(escaped.reads.count("apps/mobile/../../index.js"), 0U);
  // Only app.json changes.
  for (const FileChange& change : escaped.plan.changes) EXPECT_EQ(change.path, "apps/mobile/app.json");
}

TEST(ReactNativeUninstall, ConfigsPlistsAndNoDependency) {
  const std::string onlyHelper = "{\n  \"expo\": {\n    \"name\": \"a\",\n    \"plugins\": [\"quibo-react-native\"]\n  }\n}\n";
  const std::string configTS =
      "export default {\n  plugins: [\n    ['quibo-react-native', {voice: false}],\n  ],\n};\n";
  const std::string configJS = "module.exports = {\n  plugins: [\n    'quibo-react-native',\n  ],\n};\n";
  const MemoryFileSystem::Files files = {
      {"package.json", "{\"dependencies\": {\"expo\": \"52\"}}"},
      {"ios/Podfile", ""},
      {"app.json", onlyHelper},
      {"app.config.js", configJS},
      {"app.config.ts", configTS},
      {"ios/Old/Info.plist", installedPlist},
      {"ios/Broken/Info.plist", "<plist><dict><key>A</key></plist>"},
  };
  // Old has a recorded key to strip. Broken is unparseable and Gone does not exist, and neither
  // appears in changes or notes. The marker lets the plugins key go from app.json as a whole.
  const InstallRecord record = recordWith({{.path = "ios/Old/Info.plist", .addedKeys = {"NSLocalNetworkUsageDescription"}},
                                           {.path = "ios/Broken/Info.plist"},
                                           {.path = "ios/Gone/Info.plist"}},
                                          {"app.json:createdPlugins"});
  const std::string withoutPlugins = "{\n  \"expo\": {\n    \"name\": \"a\"\n  }\n}\n";

  InstallPlan expected = uninstall(".");
  // app.config.js loses its plain string entry. app.config.ts holds the plugin as an array with
  // options, so it only gets a note.
  expected.changes = {
      {"app.json", onlyHelper, withoutPlugins},
      {"app.config.js", configJS, "module.exports = {\n  plugins: [\n  ],\n};\n"},
      {"ios/Old/Info.plist", installedPlist,
       plistOf("\t<key>CFBundleName</key>\n\t<string>Bare</string>\n"
               "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_other._tcp</string>\n\t</array>\n")},
  };
  expected.summary = {
      "app.json: removes the quibo-react-native plugin.",
      "app.config.js: removes the quibo-react-native plugin.",
      "Info.plist: removes the QUIBO Bonjour service and usage descriptions.",
  };
  expected.notes = {
      "app.config.ts still lists the quibo-react-native plugin in a shape QUIBO does not edit. Remove it by hand, or "
      "the next `expo prebuild` fails."};
  EXPECT_EQ(planFor(files, ".", record).plan, expected);

  // Without the marker the emptied list stays.
  InstallRecord unmarked = record;
  unmarked.markers.clear();
  // The first change is app.json, now with an empty plugins list.
  EXPECT_EQ(planFor(files, ".", unmarked).plan.changes.front().after,
            "{\n  \"expo\": {\n    \"name\": \"a\",\n    \"plugins\": []\n  }\n}\n");
  // Without a record nothing names ios/Old/Info.plist.
  const InstallPlan unrecorded = planFor(files, ".", std::nullopt).plan;
  // Both config edits still happen, with no plist change.
  EXPECT_EQ(unrecorded.changes.size(), 2U);
}

TEST(ReactNativeUninstall, PackageJSONMustBeAnObject) {
  // A hand-built project whose package.json is an array.
  const Installer::Project project{.directory = ".", .packageJSON = "[1]"};
  int reads = 0;
  try {
    (void)Installer::uninstallPlan(project, std::nullopt, [&reads](const std::string&) {
      ++reads;
      return std::optional<std::string>();
    });
    FAIL() << "no error";
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.description(), "Couldn't understand the project file (package.json isn't valid JSON).");
  }
  // Parsing fails before any file is read.
  EXPECT_EQ(reads, 0);
}

}  // namespace
}  // namespace Kestrel::ReactNativeUninstallTests
