/*
 * Checks that XcodeInstaller::plan turns an Xcode project and the files beside it into an
 * InstallPlan. The golden test walks every fixture folder from goldenCases. In each one, plan.txt
 * lists the expected change paths, summary lines and notes, record.json (when present) holds the
 * expected record, and the expected/ subfolder holds each changed file's text afterwards. Those
 * fixture-only entries are removed before planning, so the installer reads only the project's own
 * files. Every plan is then planned again to show it repeats exactly, and applied and re-planned
 * to show nothing is left. The remaining tests build project text in memory to pin errors,
 * Info.plist handling, path containment, debug notes, duplicate targets and reuse of an existing
 * package reference.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Install/Plparse.hpp"
#include "KestrelCore/Installers/Xcode/XcodeGoldenProjects.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/TestPaths.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::XcodeInstallPlanTests {
namespace {

namespace fs = std::filesystem;
using XcodeGoldenProjects::Files;

// The opening and closing notes that frame a plan with work to do; a re-plan after applying must
// contain neither, and the Info.plist test strips them off both ends before comparing.
const std::string framingFirst =
    "No code changes: none of your Swift files are touched. Release builds don't include KestrelKit.";
const std::string framingLast = "A backup of every changed file is kept, and Remove in Settings puts everything back.";

using XcodeGoldenProjects::filesUnder;
using XcodeGoldenProjects::GoldenCase;
using XcodeGoldenProjects::goldenCases;
using XcodeGoldenProjects::reader;

// Lines in plan order: changed file paths, summary lines and notes, so one plan can be compared
// field by field with a golden plan.txt.
struct Planned {
  std::vector<std::string> paths, summary, notes;
};

// Sorts each line of plan.txt by its prefix and drops the prefix, since the substr offsets equal
// the prefix lengths; for example "note: X" becomes "X" in notes, and lines with no known prefix
// are ignored.
Planned expectedLines(const std::string& text) {
  Planned expected;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("change: ")) expected.paths.push_back(line.substr(8));
    if (line.starts_with("summary: ")) expected.summary.push_back(line.substr(9));
    if (line.starts_with("note: ")) expected.notes.push_back(line.substr(6));
  }
  return expected;
}

TEST(XcodeInstallPlan, GoldenProjects) {
  // Every after-text from all cases, gathered so the external plist check can run once at the end.
  std::vector<std::string> written;
  for (const GoldenCase& golden : goldenCases) {
    SCOPED_TRACE(golden.name);
    const fs::path folder = golden.folder();
    // Keys are paths relative to the fixture folder, which is why the expected texts sit under the
    // "expected/" prefix here.
    Files files = filesUnder(folder);
    const Files after = filesUnder(folder / "expected");
    const Planned expected = expectedLines(files.at("plan.txt"));
    std::optional<InstallRecord> record;
    // With no record.json the plan must carry no record, since an empty optional is compared at
    // the end.
    if (files.contains("record.json")) record = KestrelJSON::decoder().decode<InstallRecord>(files.at("record.json"));
    // These entries describe the result, not the project, so the installer must not be able to
    // read them through reader(files).
    std::erase_if(files, [](const auto& file) {
      return file.first.starts_with("expected/") || file.first == "plan.txt" || file.first == "record.json";
    });

    const XcodeInstaller installer(golden.installOptions());
    const std::string pbxproj = files.at("App.xcodeproj/project.pbxproj");
    const InstallPlan plan = installer.plan("App.xcodeproj", pbxproj, reader(files));

    // Summary and notes come straight from the plan; the paths are filled from the changes below,
    // keeping their order.
    Planned got{{}, plan.summary, plan.notes};
    for (const FileChange& change : plan.changes) {
      got.paths.push_back(change.path);
      const auto before = files.find(change.path);
      // A change must quote the file as it stands now, or carry no before-text when the plan
      // creates the file.
      EXPECT_EQ(change.before, before == files.end() ? std::nullopt : std::optional(before->second)) << change.path;
      // ASSERT rather than EXPECT, because after.at on a missing path would throw and end the
      // whole test.
      ASSERT_TRUE(after.contains(change.path)) << change.path;
      EXPECT_EQ(change.after, after.at(change.path)) << change.path;
      written.push_back(*change.after);
    }
    EXPECT_EQ(got.paths, expected.paths);
    EXPECT_EQ(got.summary, expected.summary);
    EXPECT_EQ(got.notes, expected.notes);
    EXPECT_EQ(plan.record, record);
    // The fixtures keep App.xcodeproj at the fixture root, so the working directory is always ".".
    EXPECT_EQ(plan.workingDirectory, ".");
    EXPECT_EQ(plan.kind, InstallerKind::xcode);
    EXPECT_EQ(plan.action, InstallPlan::Action::install);

    // Ids and texts repeat byte for byte.
    EXPECT_EQ(installer.plan("App.xcodeproj", pbxproj, reader(files)), plan);

    // Once applied, nothing is left to do.
    Files applied = files;
    // Overlays every after-text on the original files, creating the new ones, to model the plan
    // having been applied.
    for (const FileChange& change : plan.changes) applied[change.path] = *change.after;
    // The project text is taken from the applied map, so the re-plan sees the edited project
    // rather than the original.
    const InstallPlan again = installer.plan("App.xcodeproj", applied.at("App.xcodeproj/project.pbxproj"), reader(applied));
    EXPECT_TRUE(again.changes.empty());
    EXPECT_TRUE(again.summary.empty());
    EXPECT_FALSE(again.record);
    for (const std::string& note : again.notes) {
      EXPECT_NE(note, framingFirst);
      EXPECT_NE(note, framingLast);
    }
    // The edited project must still parse as a project file.
    EXPECT_NO_THROW(PBXProjectFile{applied.at("App.xcodeproj/project.pbxproj")});
  }
  // Runs only where the external plist checker exists; the result must hold one empty entry per
  // written text, meaning no text reported a failure.
  if (Plparse::available()) {
    EXPECT_EQ(Plparse::failures(written), std::vector<std::string>(written.size()));
  }
}


using TestSupport::xcodeProjectText;

// A reader that reports every file missing, so only the project text decides the outcome.
XcodeBuildNature::ReadFile noFiles() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// Cases: plain text fails to parse; objects without rootObject, a rootObject naming a non-project
// object (A = B), and a rootObject naming no object all give "no root project object"; an unknown
// picked target gives unknownTarget with its name; a project with only a framework gives
// noAppTarget.
TEST(XcodeInstallPlan, FailsWholeOnAProjectItCannotWorkOn) {
  const std::string app = xcodeProjectText({{}});
  const std::string framework = xcodeProjectText({{"Kit", "com.apple.product-type.framework", {{"Debug", ""}}}});
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> targets;
    InstallerError::Case error;
    std::string payload;
  } cases[] = {
      {"not a project at all", std::nullopt, InstallerError::Case::parse, ""},
      {"{\n\tobjects = {\n\t};\n}\n", std::nullopt, InstallerError::Case::parse, "no root project object"},
      {"{\n\tobjects = {\n\t\tA = B;\n\t};\n\trootObject = A;\n}\n", std::nullopt, InstallerError::Case::parse,
       "no root project object"},
      {"{\n\tobjects = {\n\t};\n\trootObject = A;\n}\n", std::nullopt, InstallerError::Case::parse,
       "no root project object"},
      {app, std::vector<std::string>{"App", "Missing"}, InstallerError::Case::unknownTarget, "Missing"},
      {framework, std::nullopt, InstallerError::Case::noAppTarget, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    XcodeInstallOptions options = XcodeInstallOptions::standard();
    options.targets = c.targets;
    try {
      (void)XcodeInstaller(options).plan("App.xcodeproj", c.text, noFiles());
      // Reaching this line means plan returned instead of throwing, which fails the case.
      ADD_FAILURE() << "planned";
    } catch (const InstallerError& error) {
      EXPECT_EQ(error.errorCase(), c.error);
      // An empty expected payload means the payload is not checked for that case.
      if (!c.payload.empty()) {
        EXPECT_EQ(error.payload(), c.payload);
      }
    }
  }
}

// The keys a plan writes into one configuration, in order.
std::vector<std::string> writtenKeys(const InstallPlan& plan, const std::string& configuration) {
  std::vector<std::string> keys;
  // A plan with no record wrote nothing, so it gives an empty list.
  if (!plan.record) return keys;
  for (const InstallRecord::SettingEdit& edit : plan.record->settings) {
    if (edit.configuration == configuration) keys.push_back(edit.key);
  }
  return keys;
}

// Paths of the plan's file changes, in the order the plan lists them.
std::vector<std::string> changedPaths(const InstallPlan& plan) {
  std::vector<std::string> paths;
  for (const FileChange& change : plan.changes) paths.push_back(change.path);
  return paths;
}

// An existing Info.plist that already holds the microphone description, so a case pointing at it
// expects that key to be left out of the settings.
const std::string namedPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>NSMicrophoneUsageDescription</key>\n"
    "\t<string>Ours.</string>\n</dict>\n</plist>\n";

// What one debug configuration gets on the Info.plist side: settings, the
// files it edits and the notes, from where INFOPLIST_FILE points and whether
// the target generates its Info.plist.
TEST(XcodeInstallPlan, InfoPlistSideOfADebugConfiguration) {
  // The three INFOPLIST_KEY settings in the order the plan writes them.
  const std::string keys3[] = {"INFOPLIST_KEY_NSLocalNetworkUsageDescription",
                               "INFOPLIST_KEY_NSMicrophoneUsageDescription",
                               "INFOPLIST_KEY_NSSpeechRecognitionUsageDescription"};
  // Every case expects OTHER_LDFLAGS first among the Debug keys; withLinker({}) means the linker
  // flag alone.
  const auto withLinker = [](std::vector<std::string> keys) {
    keys.insert(keys.begin(), "OTHER_LDFLAGS");
    return keys;
  };
  // Fixed pieces of the note for an Info.plist setting that cannot be resolved; the unresolved
  // value goes between them.
  const std::string unresolvable = "App › Debug has an Info.plist setting QUIBO can't resolve (";
  const std::string byHand = "). Add NSBonjourServices (_kestrel._tcp) to that file by hand.";
  const std::string noFile =
      "App › Debug has no Info.plist file and doesn't generate one. Add NSBonjourServices (_kestrel._tcp) and "
      "NSLocalNetworkUsageDescription by hand.";
  // keys are the settings recorded for Debug, paths the changed files, and notes the notes without
  // the two framing ones.
  struct Case {
    std::string name, targetSettings, projectSettings;
    std::vector<std::string> keys, paths, notes;
  } cases[] = {
      {"generated, no file", "GENERATE_INFOPLIST_FILE = YES;", "",
       withLinker({keys3[0], keys3[1], keys3[2], "INFOPLIST_FILE"}),
       {"App.xcodeproj/project.pbxproj", "QUIBO/Debug-Info.plist"}, {}},
      {"lower-case yes does not generate", "GENERATE_INFOPLIST_FILE = yes;", "", withLinker({}),
       {"App.xcodeproj/project.pbxproj"}, {noFile}},
      {"generated, the named file holds one key", "GENERATE_INFOPLIST_FILE = YES; INFOPLIST_FILE = App/Info.plist;",
       "", withLinker({keys3[0], keys3[2]}), {"App.xcodeproj/project.pbxproj", "App/Info.plist"}, {}},
      {"a key set at the project level, any value", "GENERATE_INFOPLIST_FILE = YES;",
       "INFOPLIST_KEY_NSSpeechRecognitionUsageDescription = \"\";",
       withLinker({keys3[0], keys3[1], "INFOPLIST_FILE"}),
       {"App.xcodeproj/project.pbxproj", "QUIBO/Debug-Info.plist"}, {}},
      // A setting naming a file through a variable stays the only one: the
      // texts go into settings and the Bonjour services are left to the developer.
      {"generated, unresolvable variable", "GENERATE_INFOPLIST_FILE = YES; INFOPLIST_FILE = \"$(TARGET_NAME)/Info.plist\";",
       "", withLinker({keys3[0], keys3[1], keys3[2]}), {"App.xcodeproj/project.pbxproj"},
       {unresolvable + "$(TARGET_NAME)/Info.plist" + byHand}},
      {"generated, only the root prefix at the project level", "GENERATE_INFOPLIST_FILE = YES;",
       "INFOPLIST_FILE = \"$(SRCROOT)/\";", withLinker({keys3[0], keys3[1], keys3[2]}),
       {"App.xcodeproj/project.pbxproj"}, {unresolvable + "$(SRCROOT)/" + byHand}},
      {"generated, not a string", "GENERATE_INFOPLIST_FILE = YES; INFOPLIST_FILE = (a, b);", "",
       withLinker({keys3[0], keys3[1], keys3[2]}), {"App.xcodeproj/project.pbxproj"},
       {unresolvable + "(a, b)" + byHand}},
      {"not generated, the empty path is no file", "INFOPLIST_FILE = \"${SRCROOT}/\";", "", withLinker({}),
       {"App.xcodeproj/project.pbxproj"}, {noFile}},
      {"not generated, named file", "INFOPLIST_FILE = \"$(PROJECT_DIR)/App/Info.plist\";", "", withLinker({}),
       {"App.xcodeproj/project.pbxproj", "App/Info.plist"}, {}},
  };
  // Only App/Info.plist exists, so a setting naming it reaches namedPlist and any other path reads
  // nothing.
  const Files files = {{"App/Info.plist", namedPlist}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings are given to Debug only, with Release left empty, so writtenKeys(plan, "Debug")
    // sees every decision made.
    const std::string text = xcodeProjectText({{"App", "com.apple.product-type.application",
                                                {{"Debug", c.targetSettings}, {"Release", ""}}}},
                                              c.projectSettings);
    const InstallPlan plan = XcodeInstaller(XcodeInstallOptions::standard()).plan("App.xcodeproj", text, reader(files));
    EXPECT_EQ(writtenKeys(plan, "Debug"), c.keys);
    EXPECT_EQ(changedPaths(plan), c.paths);
    // Drops the first and last notes, which frame every plan that has work to do; this assumes the
    // plan has at least two notes.
    std::vector<std::string> notes(plan.notes.begin() + 1, plan.notes.end() - 1);
    EXPECT_EQ(notes, c.notes);
  }
}

// Info.plist paths come from the project file: one that climbs out of the
// install root is never read or written, one that stays inside works.
TEST(XcodeInstallPlan, InfoPlistPathsStayInsideTheInstallRoot) {
  // Records every path the installer asks for, to prove the path that leaves the root is never
  // read.
  std::vector<std::string> asked;
  // Keys are install-root paths: the project folder "ios" joined with the setting, left
  // unnormalised.
  const Files files = {{"ios/../Shared/Info.plist", namedPlist}, {"ios/../../outside/Info.plist", namedPlist}};
  const XcodeBuildNature::ReadFile read = [&](const std::string& path) -> std::optional<std::string> {
    asked.push_back(path);
    const auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  };
  const std::string text = xcodeProjectText(
      {{"App", "com.apple.product-type.application",
        {{"Debug", "INFOPLIST_FILE = ../Shared/Info.plist;"}, {"Debug-Other", "INFOPLIST_FILE = ../../outside/Info.plist;"}}}});
  // The project sits in "ios", so INFOPLIST_FILE values resolve from there: ../Shared stays under
  // the root, ../../outside leaves it.
  const InstallPlan plan = XcodeInstaller(XcodeInstallOptions::standard()).plan("ios/App.xcodeproj", text, read);
  EXPECT_EQ(asked, std::vector<std::string>{"ios/../Shared/Info.plist"});
  EXPECT_EQ(changedPaths(plan), (std::vector<std::string>{"ios/App.xcodeproj/project.pbxproj", "ios/../Shared/Info.plist"}));
  EXPECT_NE(std::find(plan.notes.begin(), plan.notes.end(),
                      "QUIBO won't change ../../outside/Info.plist because it lies outside the project folder. Add "
                      "NSBonjourServices (_kestrel._tcp) to it by hand."),
            plan.notes.end());
  // The working directory is the folder that holds the .xcodeproj.
  EXPECT_EQ(plan.workingDirectory, "ios");
}

// Without picked names and with no configuration saying debug, the note
// names the configurations alone.
TEST(XcodeInstallPlan, NoDebugNoteWithoutADebugName) {
  const std::string text = xcodeProjectText(
      {{"App", "com.apple.product-type.application", {{"Staging", ""}, {"Release", ""}}}});
  const InstallPlan plan = XcodeInstaller(XcodeInstallOptions::standard()).plan("App.xcodeproj", text, noFiles());
  // Index 1 is the note right after the opening framing note.
  EXPECT_EQ(plan.notes.at(1),
            "App has no Debug configuration QUIBO could tell from its settings (its configurations are Staging, "
            "Release), so nothing was linked. Pick the one you build for development in Settings › General › On your "
            "phone.");
}

// Named twice, a target is still planned once: twice would write every
// setting and dependency a second time beside the first.
TEST(XcodeInstallPlan, ATargetNamedTwiceIsPlannedOnce) {
  const std::string text = xcodeProjectText({{"App", "com.apple.product-type.application", {{"Debug", ""}, {"Release", ""}}}});
  XcodeInstallOptions options = XcodeInstallOptions::standard();
  options.targets = {"App"};
  // Planning the single-name list first gives the reference plan that the duplicated list must
  // equal exactly.
  const InstallPlan once = XcodeInstaller(options).plan("App.xcodeproj", text, noFiles());
  options.targets = {"App", "App"};
  EXPECT_EQ(XcodeInstaller(options).plan("App.xcodeproj", text, noFiles()), once);
}

// A reference found at another address and version is used as it stands:
// the new product dependency names it, and no package line is written.
TEST(XcodeInstallPlan, AnExistingReferenceIsReusedUntouched) {
  const fs::path folder = TestSupport::testsFile("fixtures/xcode-install/Installed");
  Files files = filesUnder(folder);
  std::string text = files.at("App.xcodeproj/project.pbxproj");
  // Erasing this list entry keeps the package reference in the fixture but drops the entry that
  // tied the product to the target, so the installer has to add a dependency again.
  const std::string listed = "\t\t\t\tAA0000000000000000000041 /* KestrelKit */,\n";
  ASSERT_NE(text.find(listed), std::string::npos);
  text.erase(text.find(listed), listed.size());
  const InstallPlan plan = XcodeInstaller(XcodeInstallOptions::standard()).plan("App.xcodeproj", text, reader(files));
  EXPECT_EQ(plan.summary, std::vector<std::string>{"App: builds KestrelKit with the app. It is linked only into Debug "
                                                   "builds; Release builds stay exactly as they are."});
  // Only the project file changes, because the fixture's other files are already in their
  // installed state.
  ASSERT_EQ(plan.changes.size(), 1u);
  // The new dependency object must appear verbatim with its generated id, point at the existing
  // reference, and sit last in its section.
  const std::string object =
      "\t\tC356F7939B0357E55D9DE178 /* KestrelKit */ = {\n"
      "\t\t\tisa = XCSwiftPackageProductDependency;\n"
      "\t\t\tpackage = AA0000000000000000000040 /* XCRemoteSwiftPackageReference \"kestrelkit\" */;\n"
      "\t\t\tproductName = KestrelKit;\n"
      "\t\t};\n"
      "/* End XCSwiftPackageProductDependency section */\n";
  EXPECT_NE(plan.changes[0].after->find(object), std::string::npos) << *plan.changes[0].after;
  // The existing reference keeps its own version line.
  EXPECT_NE(plan.changes[0].after->find("version = 0.1.0;"), std::string::npos);
  // No setting keys are recorded as created, because the fixture already has them.
  EXPECT_EQ(plan.record->createdKeys, std::vector<std::string>{});
}

}  // namespace
}  // namespace Kestrel::XcodeInstallPlanTests
