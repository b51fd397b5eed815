/*
 * Tests how the React Native installer picks the Debug-like iOS build configurations from an Xcode
 * project, and how it writes or takes back out a dependencies entry in react-native.config.js that
 * links its helper into them. configEntry and removeConfigEntry return whole InstallPlan values,
 * so each case builds the expected changes, summary, notes and record and compares them at once.
 * File shapes it does not edit come back as notes, with a hand-edit snippet in place of changes. A
 * last test runs Node.js over the generated files to show that awkward configuration names come
 * back unchanged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "TestSupport/SampleTicket.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::ReactNativeConfigEntryTests {
namespace {

using Installer = ReactNativeInstaller;
using TestSupport::xcodeProjectText;

// The marker comment the tests expect above every entry the installer writes.
const std::string comment =
    "  // Added by QUIBO: links its iOS helper into these Debug configurations only (autolinking's default is one "
    "named \"Debug\").\n";

// Builds the exact entry text for names that are already quoted and escaped, with the two-space
// indentation the installer writes.
std::string entry(const std::string& quotedNames) {
  return comment + "  dependencies: {\n    'quibo-react-native': {\n      platforms: { ios: { configurations: [" +
         quotedNames + "] } },\n    },\n  },\n";
}

// Fills the fields every expected plan shares, so each case sets only its changes, summary, notes
// or record.
InstallPlan configPlan(InstallPlan::Action action) {
  InstallPlan plan;
  plan.kind = InstallerKind::reactNative;
  plan.action = action;
  plan.workingDirectory = ".";
  return plan;
}

TEST(ReactNativeConfigEntry, DebugConfigurationsOfTheIOSAppTargets) {
  const std::string pbxproj = xcodeProjectText({
      {"App", "com.apple.product-type.application",
       {{"Debug", "SDKROOT = iphoneos;"},
        {"Staging", "SDKROOT = iphoneos; SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";"},
        {"Release", "SDKROOT = iphoneos;"}}},
      {"Mac", "com.apple.product-type.application", {{"QA", "SDKROOT = macosx; SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";"}}},
      {"Kit", "com.apple.product-type.framework", {{"Beta", "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";"}}},
      {"Second", "com.apple.product-type.application", {{"Staging", "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";"}}},
  });
  const auto none = [](const std::string&) { return std::optional<std::string>(); };
  // Only App's Debug and Staging are expected. Release, the macOS target's QA and the framework's
  // Beta are left out, and Staging appears once although Second also has one. The reader passed
  // gives no value for any key.
  EXPECT_EQ(Installer::debugConfigurations("ios/App.xcodeproj", pbxproj, none),
            (std::vector<std::string>{"Debug", "Staging"}));
  // Text that is not a project gives an empty list rather than a failure.
  EXPECT_TRUE(Installer::debugConfigurations("ios/App.xcodeproj", "not a project", none).empty());
}

TEST(ReactNativeConfigEntry, AddsTheEntry) {
  const std::string plain = "module.exports = {\n  project: {},\n};\n";
  const std::string handEditNote =
      "Your Debug configurations are Debug, Dev's, but React Native links QUIBO's iOS helper only into one named "
      "\"Debug\". Add this to app/react-native.config.js so it is in the build you run:\n\n    dependencies: {\n"
      "      'quibo-react-native': { platforms: { ios: { configurations: ['Debug', 'Dev's'] } } },\n    },";
  const std::vector<std::string> names = {"Debug", "Dev's"};

  // No names, or only Debug, need no entry, since autolinking already covers a configuration named
  // Debug.
  for (const std::vector<std::string>& nothing : {std::vector<std::string>{}, std::vector<std::string>{"Debug"}}) {
    EXPECT_EQ(Installer::configEntry("app", nothing, std::nullopt), std::nullopt);
  }
  // An existing file that already mentions the package is left alone.
  EXPECT_EQ(Installer::configEntry("app", names, "// quibo-react-native is linked by hand\n"), std::nullopt);

  InstallPlan created = configPlan(InstallPlan::Action::install);
  // With no file, the entry goes into a new one under the app folder, and the apostrophe in Dev's
  // is escaped inside single quotes. The created: marker in the record is what lets uninstall
  // delete the file later.
  created.changes = {{"app/react-native.config.js", std::nullopt,
                      "module.exports = {\n" + entry("'Debug', 'Dev\\'s'") + "};\n"}};
  created.summary = {
      "app/react-native.config.js: new. It links the QUIBO helper into your Debug configurations (Debug, Dev's); "
      "autolinking only knows one named \"Debug\"."};
  created.record = InstallRecord{.kind = InstallerKind::reactNative, .markers = {"created:react-native.config.js"}};
  EXPECT_EQ(Installer::configEntry("app", names, std::nullopt), created);

  InstallPlan added = configPlan(InstallPlan::Action::install);
  // In an existing file the entry goes right after the module.exports opening line, before its
  // first member. For the working directory the path has no folder prefix.
  added.changes = {{"react-native.config.js", plain,
                    "module.exports = {\n" + entry("'Staging'") + "  project: {},\n};\n"}};
  added.summary = {
      "react-native.config.js: adds a dependencies entry that links the QUIBO helper into your Debug configurations "
      "(Staging)."};
  EXPECT_EQ(Installer::configEntry(".", {"Staging"}, plain), added);

  InstallPlan note = configPlan(InstallPlan::Action::install);
  note.notes = {handEditNote};
  // Shapes that are not edited: an existing dependencies key, two module.exports, an ES module
  // export, and the object written on one line. Each gives only the hand-edit note.
  for (const char* refused :
       {"module.exports = {\n  dependencies: {},\n};\n", "module.exports = {\n};\nmodule.exports = {\n};\n",
        "export default {\n  project: {},\n};\n", "module.exports = {project: {}};\n"}) {
    EXPECT_EQ(Installer::configEntry("app", names, std::string(refused)), note) << refused;
  }
}

TEST(ReactNativeConfigEntry, RemovesTheEntry) {
  const InstallRecord record{.kind = InstallerKind::reactNative, .markers = {"created:react-native.config.js"}};
  const std::string created = "module.exports = {\n" + entry("'Debug', 'Staging'") + "};\n";
  const std::string kept = "module.exports = {\n" + entry("'Staging'") + "  project: {},\n};\n";

  // No file, or a file without the entry, gives no plan.
  EXPECT_EQ(Installer::removeConfigEntry(".", std::nullopt, record), std::nullopt);
  EXPECT_EQ(Installer::removeConfigEntry(".", "module.exports = {};\n", record), std::nullopt);

  InstallPlan deleted = configPlan(InstallPlan::Action::uninstall);
  deleted.changes = {{"react-native.config.js", created, std::nullopt}};
  deleted.summary = {"react-native.config.js: deleted (QUIBO created it)."};
  // With the created marker and the file exactly as written, uninstall deletes the file.
  EXPECT_EQ(Installer::removeConfigEntry(".", created, record), deleted);

  InstallPlan emptied = configPlan(InstallPlan::Action::uninstall);
  emptied.changes = {{"react-native.config.js", created, "module.exports = {\n};\n"}};
  emptied.summary = {"react-native.config.js: removes the QUIBO entry."};
  // Without the record the file is kept and only the entry goes, which leaves an empty object.
  EXPECT_EQ(Installer::removeConfigEntry(".", created, std::nullopt), emptied);

  InstallPlan edited = configPlan(InstallPlan::Action::uninstall);
  edited.changes = {{"react-native.config.js", kept, "module.exports = {\n  project: {},\n};\n"}};
  edited.summary = {"react-native.config.js: removes the QUIBO entry."};
  EXPECT_EQ(Installer::removeConfigEntry(".", kept, record), edited);

  // Another package under the same block: the block stays.
  const std::string shared = "module.exports = {\n" + comment +
                             "  dependencies: {\n    'quibo-react-native': {\n      platforms: {},\n    },\n"
                             "    'other': {\n      platforms: {},\n    },\n  },\n};\n";
  InstallPlan sharedPlan = configPlan(InstallPlan::Action::uninstall);
  sharedPlan.changes = {{"react-native.config.js", shared,
                         "module.exports = {\n  dependencies: {\n    'other': {\n      platforms: {},\n    },\n  },\n};\n"}};
  sharedPlan.summary = {"react-native.config.js: removes the QUIBO entry."};
  sharedPlan.notes = {"react-native.config.js: your other entries under dependencies were left as they are."};
  // The marker comment and this package's entry go, while the dependencies block and the other
  // package stay, and a note says so.
  EXPECT_EQ(Installer::removeConfigEntry(".", shared, record), sharedPlan);

  InstallPlan reformatted = configPlan(InstallPlan::Action::uninstall);
  reformatted.notes = {
      "react-native.config.js: QUIBO's dependencies entry was reformatted, so it was left in place. Delete the "
      "'quibo-react-native' entry under \"Added by QUIBO\" by hand."};
  // An entry that is not in the written multi-line layout is not touched, and only a note comes
  // back.
  EXPECT_EQ(Installer::removeConfigEntry(".", "module.exports = {\n" + comment + "  dependencies: {'quibo-react-native': {}},\n};\n",
                                         record),
            reformatted);
}

// Node loads each generated file (a lone "Debug" gets none, so each name
// has a second) and hands back exactly the names, whatever
// they hold: a name from the project file never becomes code.
TEST(ReactNativeConfigEntry, NodeReadsTheNamesBack) {
  // The names test escaping: an apostrophe, a backslash, line breaks followed by code, and the
  // Unicode line and paragraph separators.
  const std::vector<std::string> names = {"Debug", "Staging", "Dev's", "Back\\slash", "Line\nbreak\r');//",
                                          "Sep\u2028ar\u2029ator"};
  const TestSupport::TemporaryFolder folder("config-entry");
  const std::string path = folder.path().string();
  std::string script = "const fs = require('fs');\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Z is a second name because a lone Debug gives no plan at all.
    const std::optional<InstallPlan> plan = Installer::configEntry(".", {names[i], "Z"}, std::nullopt);
    ASSERT_TRUE(plan);
    std::ofstream(path + "/" + std::to_string(i) + ".js", std::ios::binary) << *plan->changes.at(0).after;
    // The .txt file holds the raw name, so Node compares against bytes that never went through the
    // generated code.
    std::ofstream(path + "/" + std::to_string(i) + ".txt", std::ios::binary) << names[i];
    script += "{ const names = require('./" + std::to_string(i) +
              ".js').dependencies['quibo-react-native'].platforms.ios.configurations;\n"
              "  const want = fs.readFileSync('./" + std::to_string(i) + ".txt', 'utf8');\n"
              "  if (names.length !== 2 || names[0] !== want || names[1] !== 'Z') { console.log('MISMATCH " + std::to_string(i) +
              "'); } }\n";
  }
  std::ofstream(path + "/check.js", std::ios::binary) << script;
  const std::string command = "cd '" + path + "' && node check.js >out.txt 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(path + "/out.txt", std::ios::binary);
  std::ostringstream output;
  output << in.rdbuf();
  // A zero status and empty output mean every file loaded and every configurations array equalled
  // the name and Z. Any MISMATCH line names the index that failed.
  EXPECT_EQ(status, 0) << output.str();
  EXPECT_EQ(output.str(), "");
}

}  // namespace
}  // namespace Kestrel::ReactNativeConfigEntryTests
