/*
 * Tests that XcodeInstaller::uninstallPlan undoes a helper-package install in an Xcode project.
 * Project texts are built by splicing strings into one fresh project, and a test can add the
 * install, Xcode's later build file, or a developer's own settings on top. Each test runs the plan
 * against a MemoryFileSystem, or a reader, with or without an InstallRecord, then applies its
 * FileChanges and compares the bytes, the summary lines and the paths read. The record-driven
 * cases expect the exact original bytes back and an empty second plan. The record-free cases
 * expect only the helper's traces to go. When Plparse is available, the texts written are also
 * checked with it.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelCore/Install/Plparse.hpp"
#include "KestrelCore/Installers/Xcode/XcodeGoldenProjects.hpp"

namespace Kestrel::XcodeRemovalTests {
namespace {

using XcodeGoldenProjects::Files;
using XcodeGoldenProjects::GoldenCase;
using XcodeGoldenProjects::goldenCases;

// Fixtures are written with two spaces where Xcode writes a tab.
std::string tabbed(std::string_view text) {
  std::string out;
  bool lineStart = true;
  // Every two-space pair at the start of a line becomes one tab, and lineStart stays true across
  // pairs, so "    x\n" gives "\t\tx\n". A lone leading space is copied as it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lineStart && text.substr(i).starts_with("  ")) {
      out += '\t';
      // Together with the loop's own increment, this skips both spaces of the pair, and `continue`
      // keeps lineStart set for the next pair.
      ++i;
      continue;
    }
    // Only the character after a newline starts a line, so inner runs of spaces, such as those
    // inside comments or values, stay spaces. Index 0 counts as a line start.
    lineStart = text[i] == '\n';
    out += text[i];
  }
  return out;
}

// `addition` inserted before the first `anchor` that follows `after`.
std::string inserted(const std::string& text, std::string_view after, std::string_view anchor,
                     const std::string& addition) {
  // The search for the anchor begins at `after`, so a common anchor such as "      );" lands in
  // the object named by `after` and not in an earlier one. The anchor is tabbed here, but
  // `addition` is not, so callers tab it themselves.
  const std::size_t from = text.find(after);
  const std::string tabbedAnchor = tabbed(anchor);
  // If `after` is missing, the anchor is not searched for at all, and the failure below reports
  // the anchor.
  const std::size_t at = from == std::string::npos ? from : text.find(tabbedAnchor, from);
  EXPECT_NE(at, std::string::npos) << anchor;
  // On a miss, the text is returned unchanged so the test goes on to show a full diff instead of
  // crashing.
  if (at == std::string::npos) return text;
  return text.substr(0, at) + addition + text.substr(at);
}

// Only the first match is replaced, and `what` is not tabbed, so callers that match already-tabbed
// text write literal tabs.
std::string replaced(std::string text, std::string_view what, std::string_view with) {
  const std::size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// These ids and comments are written as references appear in the project, with the Xcode comment
// included, so they match both list entries and object heads.
const std::string helperRef = "BB0000000000000000000001 /* XCRemoteSwiftPackageReference \"KestrelKit\" */";
const std::string helperProduct = "BB0000000000000000000002 /* KestrelKit */";
const std::string helperBuildFile = "BB0000000000000000000003 /* KestrelKit in Frameworks */";
// The two configurations belong to the App target. Their ids first appear at their own
// definitions, so they serve as `after` anchors that reach each configuration's buildSettings.
const std::string debugSettings = "AA0000000000000000000005 /* Debug */";
const std::string releaseSettings = "AA0000000000000000000006 /* Release */";

// A fresh app as Xcode writes it: App with Debug and Release, generating its
// Info.plist, an empty product dependency list, sections up to the
// configuration lists.
std::string freshProject(const std::string& debugExtra = "") {
  // debugExtra is spliced into the Debug buildSettings between GENERATE_INFOPLIST_FILE and
  // ONLY_ACTIVE_ARCH before tabbing. Callers therefore indent it with eight spaces, which become
  // four tabs, and end it with a newline. Literal tabs in it pass through unchanged.
  return tabbed(R"pbx(// !$*UTF8*$!
{
  archiveVersion = 1;
  classes = {
  };
  objectVersion = 77;
  objects = {

/* Begin PBXFrameworksBuildPhase section */
    AA0000000000000000000003 /* Frameworks */ = {
      isa = PBXFrameworksBuildPhase;
      buildActionMask = 2147483647;
      files = (
      );
      runOnlyForDeploymentPostprocessing = 0;
    };
/* End PBXFrameworksBuildPhase section */

/* Begin PBXNativeTarget section */
    AA0000000000000000000002 /* App */ = {
      isa = PBXNativeTarget;
      buildConfigurationList = AA0000000000000000000004 /* Build configuration list for PBXNativeTarget "App" */;
      buildPhases = (
        AA0000000000000000000003 /* Frameworks */,
      );
      name = App;
      packageProductDependencies = (
      );
      productName = App;
      productType = "com.apple.product-type.application";
    };
/* End PBXNativeTarget section */

/* Begin PBXProject section */
    AA0000000000000000000001 /* Project object */ = {
      isa = PBXProject;
      buildConfigurationList = AA0000000000000000000007 /* Build configuration list for PBXProject "App" */;
      mainGroup = AA0000000000000000000010;
      targets = (
        AA0000000000000000000002 /* App */,
      );
    };
/* End PBXProject section */

/* Begin XCBuildConfiguration section */
    AA0000000000000000000005 /* Debug */ = {
      isa = XCBuildConfiguration;
      buildSettings = {
        GENERATE_INFOPLIST_FILE = YES;
)pbx" + debugExtra + R"pbx(        ONLY_ACTIVE_ARCH = YES;
        PRODUCT_NAME = "$(TARGET_NAME)";
        SDKROOT = iphoneos;
      };
      name = Debug;
    };
    AA0000000000000000000006 /* Release */ = {
      isa = XCBuildConfiguration;
      buildSettings = {
        GENERATE_INFOPLIST_FILE = YES;
        PRODUCT_NAME = "$(TARGET_NAME)";
        SDKROOT = iphoneos;
        VALIDATE_PRODUCT = YES;
      };
      name = Release;
    };
    AA0000000000000000000008 /* Debug */ = {
      isa = XCBuildConfiguration;
      buildSettings = {
      };
      name = Debug;
    };
    AA0000000000000000000009 /* Release */ = {
      isa = XCBuildConfiguration;
      buildSettings = {
      };
      name = Release;
    };
/* End XCBuildConfiguration section */

/* Begin XCConfigurationList section */
    AA0000000000000000000004 /* Build configuration list for PBXNativeTarget "App" */ = {
      isa = XCConfigurationList;
      buildConfigurations = (
        AA0000000000000000000005 /* Debug */,
        AA0000000000000000000006 /* Release */,
      );
    };
    AA0000000000000000000007 /* Build configuration list for PBXProject "App" */ = {
      isa = XCConfigurationList;
      buildConfigurations = (
        AA0000000000000000000008 /* Debug */,
        AA0000000000000000000009 /* Release */,
      );
    };
/* End XCConfigurationList section */
  };
  rootObject = AA0000000000000000000001 /* Project object */;
}
)pbx");
}

// The helper's remote package reference object, indented as a member of `objects`.
const std::string remoteReferenceObject = tabbed(R"(    BB0000000000000000000001 /* XCRemoteSwiftPackageReference "KestrelKit" */ = {
      isa = XCRemoteSwiftPackageReference;
      repositoryURL = "https://github.com/quibo-dev/KestrelKit";
      requirement = {
        kind = upToNextMajorVersion;
        minimumVersion = 0.1.7;
      };
    };
)");
// The helper's product dependency object. Its `package` field points back at the remote reference
// above.
const std::string productObject = tabbed(R"(    BB0000000000000000000002 /* KestrelKit */ = {
      isa = XCSwiftPackageProductDependency;
      package = BB0000000000000000000001 /* XCRemoteSwiftPackageReference "KestrelKit" */;
      productName = KestrelKit;
    };
)");

// The array form the install writes. Items sit one tab deeper than the closing parenthesis. The
// same strings serve as the record's written values, so a removal with the record sees them
// unchanged.
const std::string installedLinkerFlags =
    tabbed("(\n          \"$(inherited)\",\n          \"-ObjC\",\n          \"-framework\",\n          KestrelKit,\n        )");
const std::string installedExclusions =
    tabbed("(\n          \"$(inherited)\",\n          KestrelKit.framework,\n          KestrelKit.o,\n        )");

// Usage texts are taken from the standard options, so expectations follow whatever those options
// hold.
XcodeInstallOptions options() { return XcodeInstallOptions::standard(); }

// The fresh project after an install: a new packageReferences entry, the
// product in the target's list, the generated Info.plist settings and linker
// flags in Debug, the exclusions in Release, and two new sections at the end.
std::string installedProject() {
  const XcodeInstallOptions o = options();
  std::string text = freshProject();
  // This adds a packageReferences list holding the helper just before the project's `targets`
  // list.
  text = inserted(text, "isa = PBXProject;", "      targets = (",
                  tabbed("      packageReferences = (\n        " + helperRef + ",\n      );\n"));
  // The only ")" directly followed by productName closes the empty packageProductDependencies
  // list, so the product lands inside that list.
  text = inserted(text, "isa = PBXNativeTarget;", "      );\n      productName = App;",
                  tabbed("        " + helperProduct + ",\n"));
  // The Info.plist path and the three usage descriptions go before ONLY_ACTIVE_ARCH, and the texts
  // are quoted the same way the installer quotes them.
  text = inserted(text, debugSettings, "        ONLY_ACTIVE_ARCH",
                  tabbed("        INFOPLIST_FILE = \"QUIBO/Debug-Info.plist\";\n"
                         "        INFOPLIST_KEY_NSLocalNetworkUsageDescription = " +
                         PBXProjectFile::quoted(o.localNetworkText) +
                         ";\n"
                         "        INFOPLIST_KEY_NSMicrophoneUsageDescription = " +
                         PBXProjectFile::quoted(o.microphoneText) +
                         ";\n"
                         "        INFOPLIST_KEY_NSSpeechRecognitionUsageDescription = " +
                         PBXProjectFile::quoted(o.speechText) + ";\n"));
  // The linker flags go in later, just before PRODUCT_NAME in the same Debug settings.
  text = inserted(text, debugSettings, "        PRODUCT_NAME",
                  tabbed("        OTHER_LDFLAGS = " + installedLinkerFlags + ";\n"));
  text = inserted(text, releaseSettings, "        GENERATE_INFOPLIST_FILE",
                  tabbed("        EXCLUDED_SOURCE_FILE_NAMES = " + installedExclusions + ";\n"));
  // The two new sections go after the configuration lists, right before the tab-indented close of
  // `objects`.
  return inserted(text, "/* End XCConfigurationList section */", "  };\n  rootObject",
                  "\n/* Begin XCRemoteSwiftPackageReference section */\n" + remoteReferenceObject +
                      "/* End XCRemoteSwiftPackageReference section */\n"
                      "\n/* Begin XCSwiftPackageProductDependency section */\n" +
                      productObject + "/* End XCSwiftPackageProductDependency section */\n");
}

// What Xcode adds once it has resolved the package: a build file in the
// Frameworks phase, in a section of its own before that phase's.
std::string openedInXcode(const std::string& installed) {
  // The PBXBuildFile section goes first among the objects. Its Begin and End markers start at
  // column 0, so only the object line is tabbed.
  std::string text = inserted(installed, "objects = {", "/* Begin PBXFrameworksBuildPhase",
                              "/* Begin PBXBuildFile section */\n" +
                                  tabbed("    " + helperBuildFile + " = {isa = PBXBuildFile; productRef = " +
                                         helperProduct + "; };\n") +
                                  "/* End PBXBuildFile section */\n\n");
  // The first "      );" after the phase's isa closes its `files` list, so the build file becomes
  // the phase's only entry.
  return inserted(text, "isa = PBXFrameworksBuildPhase;", "      );",
                  tabbed("        " + helperBuildFile + ",\n"));
}

// A SettingEdit for the App target's Debug configuration, with fields ordered target,
// configuration, key, original, written. No original means there was no such setting before the
// install.
InstallRecord::SettingEdit debugEdit(std::string key, std::string written, std::optional<std::string> original = {}) {
  return {"App", "Debug", std::move(key), std::move(original), std::move(written)};
}

// This is the record of what installedProject added. It holds five Debug edits and one Release
// edit, none with an original.
InstallRecord installedRecord() {
  const XcodeInstallOptions o = options();
  InstallRecord record;
  record.settings = {
      debugEdit("INFOPLIST_FILE", "\"QUIBO/Debug-Info.plist\""),
      debugEdit("INFOPLIST_KEY_NSLocalNetworkUsageDescription", PBXProjectFile::quoted(o.localNetworkText)),
      debugEdit("INFOPLIST_KEY_NSMicrophoneUsageDescription", PBXProjectFile::quoted(o.microphoneText)),
      debugEdit("INFOPLIST_KEY_NSSpeechRecognitionUsageDescription", PBXProjectFile::quoted(o.speechText)),
      debugEdit("OTHER_LDFLAGS", installedLinkerFlags),
      {"App", "Release", "EXCLUDED_SOURCE_FILE_NAMES", std::nullopt, installedExclusions},
  };
  // This marks packageReferences as created by the install. The
  // CreatedListsGoWholeOnlyWithTheirMarker test shows that, without the marker, the emptied list
  // is kept.
  record.createdKeys = {"project.packageReferences"};
  // The plist entry names the generated file and the NSBonjourServices key the install added.
  record.plists = {{"QUIBO/Debug-Info.plist", {"NSBonjourServices"}, {}, true}};
  return record;
}

const std::string plistHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n";
const std::string plistTail = "</dict>\n</plist>\n";
// The helper's Bonjour service entry, tab-indented like the other plist fixtures.
const std::string bonjourEntry = "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_kestrel._tcp</string>\n\t</array>\n";

// Package.resolved in the project's shared workspace data. helperResolved pins the helper alone,
// in the newer top-level "pins" form with a lower-cased identity, so a removal deletes the file.
const std::string resolvedPath = "App.xcodeproj/project.xcworkspace/xcshareddata/swiftpm/Package.resolved";
const std::string helperResolved = R"({
  "originHash" : "0",
  "pins" : [
    {
      "identity" : "kestrelkit",
      "kind" : "remoteSourceControl",
      "location" : "https://github.com/quibo-dev/KestrelKit",
      "state" : { "revision" : "abc", "version" : "0.1.7" }
    }
  ],
  "version" : 3
}
)";

// The plan's changes carried out on the project.
void applied(MemoryFileSystem& fs, const InstallPlan& plan) {
  // Changes are applied in plan order. A change with `after` writes the file, and one without it
  // deletes the file.
  for (const FileChange& change : plan.changes) {
    if (change.after) {
      fs.write(change.path, *change.after);
    } else {
      fs.remove(change.path);
    }
  }
}

InstallPlan removal(const Files& files, const std::optional<InstallRecord>& record, const std::string& projectPath = "App.xcodeproj") {
  // The files are copied into a read-only file system. The empty string is the root passed through
  // to uninstallPlan.
  const MemoryFileSystem fs(files);
  return XcodeInstaller(options()).uninstallPlan(projectPath, fs, "", record);
}

std::string removedText(const std::string& pbxproj, const std::optional<InstallRecord>& record) {
  const InstallPlan plan = removal({{"App.xcodeproj/project.pbxproj", pbxproj}}, record);
  // The project is the only file given, so its change, when there is one, comes first. No change
  // means the text is untouched, and a deletion reads as "".
  return plan.changes.empty() ? pbxproj : plan.changes.front().after.value_or("");
}

TEST(XcodeRemoval, AnInstallWithItsRecordComesOutToTheOriginalBytes) {
  const Files fresh = {{"App.xcodeproj/project.pbxproj", freshProject()}};
  std::vector<std::string> written;
  // The test runs twice: once on the install as written, and once after Xcode has added its build
  // file. Both runs must come back to the fresh bytes.
  for (const bool opened : {false, true}) {
    const std::string installed = opened ? openedInXcode(installedProject()) : installedProject();
    // This checks that the spliced fixture parses as a project before its removal is judged.
    ASSERT_NO_THROW(PBXProjectFile{installed});
    // The Debug plist holds only the helper's Bonjour entry, so a removal can delete it along with
    // the Package.resolved that pins only the helper.
    MemoryFileSystem fs({{"App.xcodeproj/project.pbxproj", installed},
                         {"QUIBO/Debug-Info.plist", plistHead + bonjourEntry + plistTail},
                         {resolvedPath, helperResolved}});
    const XcodeInstaller installer(options());
    const InstallPlan plan = installer.uninstallPlan("App.xcodeproj", fs, "", installedRecord());
    EXPECT_EQ(plan.summary, (std::vector<std::string>{
                                "Removes the KestrelKit package from App.xcodeproj.",
                                "App: stops building KestrelKit.",
                                "App › Debug › Other Linker Flags: back to how it was.",
                                "App › Debug › Info.plist values: removes the Local Network, Microphone and Speech "
                                "Recognition usage descriptions.",
                                "Deletes QUIBO/Debug-Info.plist.",
                                "Deletes " + resolvedPath + ": Xcode wrote it only to pin KestrelKit.",
                            }));
    EXPECT_EQ(plan.action, InstallPlan::Action::uninstall);
    EXPECT_EQ(plan.workingDirectory, ".");
    EXPECT_TRUE(plan.notes.empty());
    // An uninstall plan carries no record forward.
    EXPECT_FALSE(plan.record);
    applied(fs, plan);
    // The project returns to freshProject byte for byte, and the plist and Package.resolved are
    // gone.
    EXPECT_EQ(fs.files(), fresh) << (opened ? "opened in Xcode" : "as installed");
    written.push_back(fs.files().at("App.xcodeproj/project.pbxproj"));
    // A second removal on the restored files finds nothing, which shows the first left no trace of
    // the helper behind.
    const InstallPlan again = installer.uninstallPlan("App.xcodeproj", fs, "", installedRecord());
    EXPECT_TRUE(again.changes.empty());
    EXPECT_TRUE(again.summary.empty());
  }
  if (Plparse::available()) {
    // Each text written must give an empty verdict.
    for (const std::string& verdict : Plparse::failures(written)) EXPECT_EQ(verdict, "");
  }
}

// A project that already had another package and its own linker flags, and
// an Info.plist file of its own.
std::string sharedProject(bool installed) {
  // A second package that must survive the removal, both its list entry and its object.
  const std::string other = tabbed(R"(    CC0000000000000000000001 /* XCRemoteSwiftPackageReference "Other" */ = {
      isa = XCRemoteSwiftPackageReference;
      repositoryURL = "https://example.com/o/Other";
      requirement = {
        kind = upToNextMajorVersion;
        minimumVersion = 1.0.0;
      };
    };
)");
  // The developer's own Info.plist path and a plain string of linker flags come before any
  // install.
  std::string text = freshProject("        INFOPLIST_FILE = \"$(SRCROOT)/App/Info.plist\";\n"
                                  "        OTHER_LDFLAGS = \"$(inherited) -ObjC\";\n");
  // Literal tabs are needed because the text is already tabbed. The first match is Debug's flag,
  // the one followed by the spliced INFOPLIST_FILE, so only Debug turns generation off.
  text = replaced(text, "GENERATE_INFOPLIST_FILE = YES;\n\t\t\t\tINFOPLIST_FILE", "GENERATE_INFOPLIST_FILE = NO;\n\t\t\t\tINFOPLIST_FILE");
  text = inserted(text, "isa = PBXProject;", "      targets = (",
                  tabbed("      packageReferences = (\n        CC0000000000000000000001 /* XCRemoteSwiftPackageReference "
                         "\"Other\" */,\n" +
                         std::string(installed ? "        " + helperRef + ",\n" : "") + "      );\n"));
  // Both remote references share one section. Removal must drop the helper's object and keep the
  // section.
  std::string section = other + (installed ? remoteReferenceObject : "");
  text = inserted(text, "/* End XCConfigurationList section */", "  };\n  rootObject",
                  "\n/* Begin XCRemoteSwiftPackageReference section */\n" + section +
                      "/* End XCRemoteSwiftPackageReference section */\n");
  // The form without the install is the expected result of removing the helper from the installed
  // form.
  if (!installed) return text;
  text = inserted(text, "isa = PBXNativeTarget;", "      );\n      productName = App;",
                  tabbed("        " + helperProduct + ",\n"));
  // The install turns the developer's string into an array that adds the framework. The test's
  // record keeps the string as the original.
  text = replaced(text, "OTHER_LDFLAGS = \"$(inherited) -ObjC\";",
                  tabbed("OTHER_LDFLAGS = (\n          \"$(inherited)\",\n          \"-ObjC\",\n          \"-framework\",\n"
                         "          KestrelKit,\n        );"));
  text = inserted(text, releaseSettings, "        GENERATE_INFOPLIST_FILE",
                  tabbed("        EXCLUDED_SOURCE_FILE_NAMES = " + installedExclusions + ";\n"));
  // The product dependency section goes after the shared remote reference section.
  return inserted(text, "/* End XCRemoteSwiftPackageReference section */", "  };\n  rootObject",
                  "\n/* Begin XCSwiftPackageProductDependency section */\n" + productObject +
                      "/* End XCSwiftPackageProductDependency section */\n");
}

TEST(XcodeRemoval, SharedSectionsListsAndFilesLoseOnlyTheHelpersPart) {
  // The developer's plist before the install, and what the removal must leave of it.
  const std::string userPlist = plistHead + "\t<key>CFBundleName</key>\n\t<string>App</string>\n" + plistTail;
  const std::string installedPlist =
      plistHead + "\t<key>CFBundleName</key>\n\t<string>App</string>\n\t<key>NSLocalNetworkUsageDescription</key>\n\t<string>" +
      options().localNetworkText + "</string>\n" + bonjourEntry + plistTail;
  const std::string originalFlags = "\"$(inherited) -ObjC\"";
  InstallRecord record;
  // The Debug edit carries the original string, so the flags go back to it. The Release exclusion
  // has no original, so it goes.
  record.settings = {
      debugEdit("OTHER_LDFLAGS",
                tabbed("(\n          \"$(inherited)\",\n          \"-ObjC\",\n          \"-framework\",\n          KestrelKit,\n        )"),
                originalFlags),
      {"App", "Release", "EXCLUDED_SOURCE_FILE_NAMES", std::nullopt, installedExclusions},
  };
  // The record names both keys the install added to the developer's plist.
  record.plists = {{"App/Info.plist", {"NSLocalNetworkUsageDescription", "NSBonjourServices"}, {}, false}};
  MemoryFileSystem fs({{"App.xcodeproj/project.pbxproj", sharedProject(true)}, {"App/Info.plist", installedPlist}});
  const InstallPlan plan = XcodeInstaller(options()).uninstallPlan("App.xcodeproj", fs, "", record);
  EXPECT_EQ(plan.summary, (std::vector<std::string>{
                              "Removes the KestrelKit package from App.xcodeproj.",
                              "App: stops building KestrelKit.",
                              "App › Debug › Other Linker Flags: back to how it was.",
                              "App/Info.plist: removes the QUIBO Bonjour service and usage descriptions.",
                          }));
  applied(fs, plan);
  // The other package, the developer's INFOPLIST_FILE and CFBundleName all remain, while
  // everything the helper added is gone.
  EXPECT_EQ(fs.files(), (Files{{"App.xcodeproj/project.pbxproj", sharedProject(false)}, {"App/Info.plist", userPlist}}));
}

TEST(XcodeRemoval, WithoutARecordOnlyTheHelpersTracesGo) {
  const XcodeInstallOptions o = options();
  MemoryFileSystem fs({{"App.xcodeproj/project.pbxproj", installedProject()},
                       {"QUIBO/Debug-Info.plist", plistHead + bonjourEntry + plistTail}});
  // With no record, removal cannot know which lists or flags were already there, so it goes by the
  // helper's traces alone.
  const InstallPlan plan = XcodeInstaller(o).uninstallPlan("App.xcodeproj", fs, "", std::nullopt);
  EXPECT_EQ(plan.summary, (std::vector<std::string>{
                              "Removes the KestrelKit package from App.xcodeproj.",
                              "App: stops building KestrelKit.",
                              "App › Debug › Other Linker Flags: removes -framework KestrelKit.",
                              "App › Debug › Info.plist values: removes the Local Network, Microphone and Speech "
                              "Recognition usage descriptions.",
                              "Deletes QUIBO/Debug-Info.plist.",
                              "Leaves -ObjC in Other Linker Flags, since the project may have used it before. Remove "
                              "it by hand if you added it only for QUIBO.",
                          }));
  // The entries the install created stay, emptied of the helper: without a
  // record nothing says they were not the developer's.
  std::string expected = inserted(freshProject(), "isa = PBXProject;", "      targets = (",
                                  tabbed("      packageReferences = (\n      );\n"));
  // The array keeps $(inherited) and -ObjC and loses only the framework pair. The Release
  // exclusions and usage settings go entirely, and the generated plist is deleted.
  expected = inserted(expected, debugSettings, "        PRODUCT_NAME",
                      tabbed("        OTHER_LDFLAGS = (\n          \"$(inherited)\",\n          \"-ObjC\",\n        );\n"));
  applied(fs, plan);
  EXPECT_EQ(fs.files(), (Files{{"App.xcodeproj/project.pbxproj", expected}}));
}

// The Debug configuration's OTHER_LDFLAGS after a removal, for a value and
// the record's edit of it, if any; "gone" when the entry went.
std::string linkerFlagsAfter(const std::string& value, const std::optional<InstallRecord::SettingEdit>& edit) {
  // A record exists only when an edit is given, and it holds just that one setting edit.
  std::optional<InstallRecord> record;
  if (edit) record = InstallRecord{.settings = {*edit}};
  const std::string before = freshProject("        OTHER_LDFLAGS = " + value + ";\n");
  const std::string after = removedText(before, record);
  // 16 is the length of "OTHER_LDFLAGS = ". For "OTHER_LDFLAGS = \"-lz\";\n" the result is
  // "\"-lz\"". Array items end in ",\n", so the first ";\n" ends the value.
  const std::size_t at = after.find("OTHER_LDFLAGS = ");
  // With the key gone, this also reports whether the rest of the project came back to the fresh
  // text.
  if (at == std::string::npos) return after == freshProject() ? "gone" : "gone, and more";
  return after.substr(at + 16, after.find(";\n", at) - at - 16);
}

TEST(XcodeRemoval, LinkerFlagsLoseTheFrameworkAndRecordedObjC) {
  // Literal tabs, because this is how the removal writes arrays: items at five tabs and the
  // closing parenthesis at four.
  const std::string array4 = "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"-ObjC\",\n\t\t\t\t\t\"-framework\",\n\t\t\t\t\tKestrelKit,\n\t\t\t\t)";
  const std::string userAdded =
      "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"-ObjC\",\n\t\t\t\t\t\"-framework\",\n\t\t\t\t\tKestrelKit,\n\t\t\t\t\t\"-lz\",\n\t\t\t\t)";
  // This edit claims the install created the key with exactly array4, and it has no original.
  const InstallRecord::SettingEdit created = debugEdit("OTHER_LDFLAGS", array4);
  struct Case {
    const char* what;
    std::string value;
    std::optional<InstallRecord::SettingEdit> edit;
    std::string after;
  };
  // Each case pairs a value, an optional record edit and the value expected afterwards, or "gone"
  // when the key is removed.
  const Case cases[] = {
      {"no record keeps $(inherited) and -ObjC", array4, std::nullopt,
       "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"-ObjC\",\n\t\t\t\t)"},
      {"no record, a string", "\"$(inherited) -ObjC -framework KestrelKit\"", std::nullopt, "\"$(inherited) -ObjC\""},
      {"unchanged since the install goes whole", array4, created, "gone"},
      {"a flag added since survives and the value is rewritten", userAdded, created,
       "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"-lz\",\n\t\t\t\t)"},
      {"changed since, only $(inherited) left, created by the install", "(\"$(inherited)\", \"-framework KestrelKit\")",
       created, "gone"},
      {"no record, only $(inherited) left, is rewritten", "(\"$(inherited)\", \"-framework KestrelKit\")", std::nullopt,
       "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t)"},
      {"a recorded original holding -ObjC keeps it, as one quoted word", "\"-ObjC -framework KestrelKit\"",
       debugEdit("OTHER_LDFLAGS", "(x)", "\"-ObjC\""), "\"-ObjC\""},
      {"a recorded original without -ObjC loses it", "\"-ObjC -framework KestrelKit -lz\"",
       debugEdit("OTHER_LDFLAGS", "(x)", "-lz"), "\"-lz\""},
      {"nothing of the helper: untouched", "\"$(inherited) -ObjC\"", std::nullopt, "\"$(inherited) -ObjC\""},
      {"a word between -framework and the product", "(\"-framework\", \"-lz\", KestrelKit)", std::nullopt,
       "(\"-framework\", \"-lz\", KestrelKit)"},
      // A word with a space keeps its quotes in the rewritten string, so it
      // stays one word for the build.
      {"a quoted word stays one word", "\"-L\\\"My Libs\\\" -framework KestrelKit\"", std::nullopt,
       "\"\\\"-LMy Libs\\\"\""},
      {"spaces inside a word", "\"'-LMy Libs' -framework KestrelKit\"", std::nullopt, "\"\\\"-LMy Libs\\\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(linkerFlagsAfter(c.value, c.edit), c.after) << c.what;
}

// Each case puts one setting into the Debug configuration and removes it with no record.
TEST(XcodeRemoval, ExclusionsAndUsageSettingsGoOnlyWhileTheyHoldTheHelpers) {
  const XcodeInstallOptions o = options();
  const std::string local = PBXProjectFile::quoted(o.localNetworkText);
  struct Case {
    const char* what;
    std::string settings;
    std::string left;  // what stays of them
  };
  const Case cases[] = {
      {"exclusions leaving $(inherited) go", "EXCLUDED_SOURCE_FILE_NAMES = (\"$(inherited)\", KestrelKit.framework, KestrelKit.o);", ""},
      {"exclusions of the developer's stay", "EXCLUDED_SOURCE_FILE_NAMES = \"Mock.swift KestrelKit.o\";",
       "EXCLUDED_SOURCE_FILE_NAMES = Mock.swift;"},
      {"a changed usage text stays", "INFOPLIST_KEY_NSLocalNetworkUsageDescription = \"Ours.\";",
       "INFOPLIST_KEY_NSLocalNetworkUsageDescription = \"Ours.\";"},
      {"the options' usage text goes", "INFOPLIST_KEY_NSLocalNetworkUsageDescription = " + local + ";", ""},
      {"the generated path goes", "INFOPLIST_FILE = \"QUIBO/Debug-Info.plist\";", ""},
      {"another Info.plist stays", "INFOPLIST_FILE = App/Info.plist;", "INFOPLIST_FILE = App/Info.plist;"},
  };
  for (const Case& c : cases) {
    const std::string after = removedText(freshProject("        " + c.settings + "\n"), std::nullopt);
    // The remaining line is given with four literal tabs, which tabbed leaves alone, to match how
    // removal writes it.
    EXPECT_EQ(after, freshProject(c.left.empty() ? "" : "\t\t\t\t" + c.left + "\n")) << c.what;
  }
}

// An objects dictionary of sections, each a list of object ids ("H" ids are
// the helper's product dependencies, any other a plain file reference).
std::string sectionsProject(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections) {
  // Ids starting with "H" become helper product dependencies whatever section they sit in. Every
  // other id becomes an object whose isa is its section's name.
  std::string objects;
  for (const auto& [isa, ids] : sections) {
    objects += "\n/* Begin " + isa + " section */\n";
    for (const std::string& id : ids) {
      objects += id.starts_with("H") ? "\t\t" + id + " /* KestrelKit */ = {isa = XCSwiftPackageProductDependency; productName = KestrelKit; };\n"
                                     : "\t\t" + id + " = {isa = " + isa + "; };\n";
    }
    objects += "/* End " + isa + " section */\n";
  }
  // A bare root with only objects and rootObject, enough for the removal to parse.
  return "{\n\tobjects = {\n" + objects + "\t};\n\trootObject = R;\n}\n";
}

TEST(XcodeRemoval, HelperOnlySectionsGoWithOneBlankLine) {
  using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;
  struct Case {
    const char* what;
    Sections before, after;
  };
  // The before and after section lists of each case, with no record.
  const Case cases[] = {
      {"a helper-only section takes the blank line after it",
       {{"A", {"a1"}}, {"XCSwiftPackageProductDependency", {"H1"}}, {"Z", {"z1"}}},
       {{"A", {"a1"}}, {"Z", {"z1"}}}},
      {"two neighbours go as one block",
       {{"A", {"a1"}}, {"XCSwiftPackageProductDependency", {"H1"}}, {"XCSwiftPackageProductDependencz", {"H2", "H3"}},
        {"Z", {"z1"}}},
       {{"A", {"a1"}}, {"Z", {"z1"}}}},
      {"the last section takes the blank line before it",
       {{"A", {"a1"}}, {"XCSwiftPackageProductDependency", {"H1"}}},
       {{"A", {"a1"}}}},
      {"a shared section loses only the helper's entries",
       {{"A", {"a1"}}, {"XCSwiftPackageProductDependency", {"H1", "x1", "H2"}}},
       {{"A", {"a1"}}, {"XCSwiftPackageProductDependency", {"x1"}}}},
      {"an empty section stays", {{"A", {}}, {"B", {"H1"}}}, {{"A", {}}}},
  };
  for (const Case& c : cases) {
    std::string after = removedText(sectionsProject(c.before), std::nullopt);
    // The shared section's plain objects name their own isa.
    EXPECT_EQ(after, sectionsProject(c.after)) << c.what;
  }
}

TEST(XcodeRemoval, CreatedListsGoWholeOnlyWithTheirMarker) {
  const std::string installed = installedProject();
  InstallRecord record = installedRecord();
  // Without the created marker, the emptied packageReferences list must stay, with its closing
  // parenthesis at three tabs.
  record.createdKeys.clear();
  const std::string kept = removedText(installed, record);
  EXPECT_NE(kept.find("packageReferences = (\n\t\t\t);"), std::string::npos) << kept;
  // A target's created list goes whole with its marker.
  const std::string withCreatedList = replaced(freshProject(), "\t\t\tpackageProductDependencies = (\n\t\t\t);\n", "");
  const std::string installedList =
      inserted(withCreatedList, "isa = PBXNativeTarget;", "      productName = App;",
               tabbed("      packageProductDependencies = (\n        " + helperProduct + ",\n      );\n")) ;
  const std::string withProduct = inserted(installedList, "/* End XCConfigurationList section */", "  };\n  rootObject",
                                           "\n/* Begin XCSwiftPackageProductDependency section */\n" + productObject +
                                               "/* End XCSwiftPackageProductDependency section */\n");
  // With the target-scoped marker, the whole list goes, together with the product dependency
  // section, and the text returns to its list-free form.
  EXPECT_EQ(removedText(withProduct, InstallRecord{.createdKeys = {"target:App.packageProductDependencies"}}),
            withCreatedList);
}

TEST(XcodeRemoval, InfoPlistFilesKeepWhatIsNotTheHelpers) {
  const XcodeInstallOptions o = options();
  const std::string localEntry = "\t<key>NSLocalNetworkUsageDescription</key>\n\t<string>" + o.localNetworkText + "</string>\n";
  const std::string userLocal = "\t<key>NSLocalNetworkUsageDescription</key>\n\t<string>Ours.</string>\n";
  const std::string twoServices =
      "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_ours._tcp</string>\n\t\t<string>_kestrel._tcp</string>\n\t</array>\n";
  const std::string oneService = "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_ours._tcp</string>\n\t</array>\n";
  const std::string userKey = "\t<key>CFBundleName</key>\n\t<string>App</string>\n";
  // The project points at App/Info.plist and holds no helper trace, so each plan's single change
  // is to the plist.
  const std::string project = freshProject("        INFOPLIST_FILE = App/Info.plist;\n");
  struct Case {
    const char* what;
    std::string path, before;
    std::optional<std::string> after;  // none: deleted
    bool recorded;
  };
  // Each case gives the plist path, its text before and after, or none for a deletion, and whether
  // a record names NSLocalNetworkUsageDescription.
  const Case cases[] = {
      {"a user-changed text stays", "App/Info.plist", plistHead + userLocal + bonjourEntry + plistTail,
       plistHead + userLocal + plistTail, false},
      {"with a record an added key goes whatever it says", "App/Info.plist", plistHead + userLocal + plistTail,
       plistHead + plistTail, true},
      {"another Bonjour service stays", "App/Info.plist", plistHead + localEntry + twoServices + plistTail,
       plistHead + oneService + plistTail, false},
      {"the generated file left empty goes", "QUIBO/Debug-Info.plist", plistHead + localEntry + bonjourEntry + plistTail,
       std::nullopt, false},
      {"the generated file with a key of the developer's stays", "QUIBO/Debug-Info.plist",
       plistHead + userKey + bonjourEntry + plistTail, plistHead + userKey + plistTail, false},
      {"an empty file elsewhere stays", "App/Info.plist", plistHead + bonjourEntry + plistTail, plistHead + plistTail,
       false},
  };
  for (const Case& c : cases) {
    std::optional<InstallRecord> record;
    // The record lists the local-network key for this case's plist, with false as its last field.
    if (c.recorded) record = InstallRecord{.plists = {{c.path, {"NSLocalNetworkUsageDescription"}, {}, false}}};
    const InstallPlan plan = removal({{"App.xcodeproj/project.pbxproj", project}, {c.path, c.before}}, record);
    ASSERT_EQ(plan.changes.size(), 1u) << c.what;
    EXPECT_EQ(plan.changes[0].path, c.path) << c.what;
    EXPECT_EQ(plan.changes[0].after, c.after) << c.what;
    // The summary line reads "Deletes <path>." for a deletion, and names the plist otherwise.
    EXPECT_EQ(plan.summary.front(), c.after ? c.path + ": removes the QUIBO Bonjour service and usage descriptions."
                                            : "Deletes " + c.path + ".")
        << c.what;
  }
}

TEST(XcodeRemoval, InfoPlistPathsStayInsideTheRoot) {
  const std::string plist = plistHead + bonjourEntry + plistTail;
  std::vector<std::string> reads;
  // The reader records every path asked for and returns the helper-only plist for each one.
  const auto readFile = [&](const std::string& path) -> std::optional<std::string> {
    reads.push_back(path);
    return plist;
  };
  const XcodeInstaller installer(options());
  // Each INFOPLIST_FILE value either climbs out of the root, is absolute, or names a directory.
  // Each run reads only the generated plist beside the project.
  for (const std::string value : {"\"../../outside/Info.plist\"", "/etc/Info.plist", "\"$(SRCROOT)/\""}) {
    reads.clear();
    const InstallPlan plan =
        installer.uninstallPlan("ios/App.xcodeproj", freshProject("        INFOPLIST_FILE = " + value + ";\n"), readFile,
                                std::nullopt);
    EXPECT_EQ(reads, (std::vector<std::string>{"ios/QUIBO/Debug-Info.plist"})) << value;
    // The working directory is the project's parent directory.
    EXPECT_EQ(plan.workingDirectory, "ios");
  }
  reads.clear();
  (void)installer.uninstallPlan("ios/App.xcodeproj", freshProject("        INFOPLIST_FILE = ../Shared/Info.plist;\n"),
                                readFile, std::nullopt);
  // A relative path that stays under the root is joined to the project's directory and read before
  // the generated plist.
  EXPECT_EQ(reads, (std::vector<std::string>{"ios/../Shared/Info.plist", "ios/QUIBO/Debug-Info.plist"}));
}

TEST(XcodeRemoval, PackageResolvedGoesOnlyWhenItPinsTheHelperAlone) {
  const std::string helperByLocation = R"({"identity": "kk", "location": "git@github.com:quibo-dev/KestrelKit.git"})";
  const std::string other = R"({"identity": "other", "location": "https://example.com/o/Other"})";
  // Each case gives Package.resolved text and whether it pins the helper alone.
  const struct {
    const char* what;
    std::string text;
    bool helperOnly;
  } cases[] = {
      {"by identity", R"({"pins": [{"identity": "KestrelKit"}], "version": 2})", true},
      {"by owner and name in the location", R"({"pins": [)" + helperByLocation + "]}", true},
      {"Xcode's lower-cased identity with the location", helperResolved, true},
      {"a second pin", R"({"pins": [)" + helperByLocation + ", " + other + "]}", false},
      {"only another pin", R"({"pins": [)" + other + "]}", false},
      {"the older form under \"object\"", R"({"object": {"pins": [)" + helperByLocation + "]}, \"version\": 1}", false},
      {"no pins", R"({"pins": []})", false},
      {"a pin that is no object", R"({"pins": ["KestrelKit"]})", false},
      {"pins that are no list", R"({"pins": {"identity": "KestrelKit"}})", false},
      {"invalid JSON", R"({"pins": [)", false},
      {"a list at the top", "[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(XcodeInstaller::onlyPinIsHelper(c.text), c.helperOnly) << c.what;

  // Without a helper reference in the project the file is not looked at.
  const InstallPlan plan = removal({{"App.xcodeproj/project.pbxproj", freshProject()}, {resolvedPath, helperResolved}},
                                   std::nullopt);
  EXPECT_TRUE(plan.changes.empty());
  EXPECT_TRUE(plan.summary.empty());
}

TEST(XcodeRemoval, EntryPointReadsTheBundlesProjectFile) {
  const XcodeInstaller installer(options());
  // An empty file system makes the entry point throw InstallerError, naming the project file it
  // tried to read.
  try {
    (void)installer.uninstallPlan("App.xcodeproj", MemoryFileSystem(), "", std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.description(), "Couldn't read App.xcodeproj/project.pbxproj.");
  }
  const MemoryFileSystem fs(Files{{"/root/ios/App.xcodeproj/project.pbxproj", "not a project"}});
  // Text that does not parse as a project also throws, here with files read under the root
  // "/root".
  EXPECT_THROW((void)installer.uninstallPlan("ios/App.xcodeproj", fs, "/root", std::nullopt), InstallerError);
  const MemoryFileSystem installed({{"/root/ios/App.xcodeproj/project.pbxproj", installedProject()},
                                    {"/root/ios/QUIBO/Debug-Info.plist", plistHead + bonjourEntry + plistTail}});
  // Files are read under the root, but change paths stay relative to it, in the order project
  // first, then plist.
  const InstallPlan plan = installer.uninstallPlan("ios/App.xcodeproj", installed, "/root", installedRecord());
  ASSERT_EQ(plan.changes.size(), 2u);
  EXPECT_EQ(plan.changes[0].path, "ios/App.xcodeproj/project.pbxproj");
  EXPECT_EQ(plan.changes[1].path, "ios/QUIBO/Debug-Info.plist");
  EXPECT_EQ(plan.workingDirectory, "ios");
}

TEST(XcodeRemoval, GoldenInstallsComeOutToTheirOriginalBytes) {
  std::vector<std::string> written;
  // Each golden project is installed with its own options and then removed with the record that
  // install returned.
  for (const GoldenCase& golden : goldenCases) {
    // The "Installed" case starts already installed and yields no record.
    // TheInstalledGoldenProjectWithoutARecord covers it.
    if (golden.name == "Installed") continue;  // nothing to undo: see below
    SCOPED_TRACE(golden.name);
    const XcodeInstaller installer(golden.installOptions());
    const Files original = golden.projectFiles();
    MemoryFileSystem fs(original);
    const InstallPlan install = installer.plan("App.xcodeproj", fs, "");
    ASSERT_TRUE(install.record);
    applied(fs, install);
    const InstallPlan plan = installer.uninstallPlan("App.xcodeproj", fs, "", install.record);
    ASSERT_FALSE(plan.summary.empty());
    // With a record, the removal knows the origin of -ObjC, so the last summary line is not the
    // note that leaves it in place.
    EXPECT_FALSE(plan.summary.back().starts_with("Leaves -ObjC"));
    applied(fs, plan);
    // Install then removal must give back every original file, byte for byte.
    EXPECT_EQ(fs.files(), original);
    for (const FileChange& change : plan.changes) {
      if (change.after) written.push_back(*change.after);
    }
    // A second removal finds nothing, but for an exclusion of the helper's
    // file that the developer had before the install: put back as it was,
    // it is a trace like any other.
    const InstallPlan again = installer.uninstallPlan("App.xcodeproj", fs, "", install.record);
    // Every other golden case must plan nothing on a second removal.
    if (golden.name != "LinkerFlags") {
      EXPECT_TRUE(again.changes.empty());
      continue;
    }
    ASSERT_EQ(again.changes.size(), 1u);
    std::string withoutExclusion = original.at("App.xcodeproj/project.pbxproj");
    // Four literal tabs, matching the setting's line in the golden text.
    const std::string exclusion = "\t\t\t\tEXCLUDED_SOURCE_FILE_NAMES = KestrelKit.o;\n";
    ASSERT_NE(withoutExclusion.find(exclusion), std::string::npos);
    withoutExclusion.erase(withoutExclusion.find(exclusion), exclusion.size());
    // The only change of the second plan is the project with that exclusion line removed.
    EXPECT_EQ(again.changes[0].after, withoutExclusion);
  }
  if (Plparse::available()) {
    for (const std::string& verdict : Plparse::failures(written)) EXPECT_EQ(verdict, "");
  }
}

// The installed golden project keeps no record of its install, so its
// removal goes by the helper's traces alone.
TEST(XcodeRemoval, TheInstalledGoldenProjectWithoutARecord) {
  // The index is tied to the case's name, and the assertion stops the test if the golden list is
  // reordered.
  const GoldenCase& golden = goldenCases[1];
  ASSERT_EQ(golden.name, "Installed");
  const XcodeInstaller installer(golden.installOptions());
  MemoryFileSystem fs(golden.projectFiles());
  // Planning an install on an already-installed project changes nothing and yields no record.
  const InstallPlan install = installer.plan("App.xcodeproj", fs, "");
  EXPECT_TRUE(install.changes.empty());
  EXPECT_FALSE(install.record);
  const InstallPlan plan = installer.uninstallPlan("App.xcodeproj", fs, "", install.record);
  ASSERT_FALSE(plan.changes.empty());
  EXPECT_EQ(plan.summary.front(), "Removes the KestrelKit package from App.xcodeproj.");
  // Without a record, the removal keeps -ObjC and ends its summary by saying so.
  EXPECT_TRUE(plan.summary.back().starts_with("Leaves -ObjC in Other Linker Flags"));
  applied(fs, plan);
  const std::string after = fs.files().at("App.xcodeproj/project.pbxproj");
  // No helper trace may remain in the project after the plan is applied.
  EXPECT_FALSE(XcodeInstaller::hasHelperTrace(PBXProjectFile(after), golden.installOptions()));
  const Files files = fs.files();
  // Status is read from the final project text and the files after removal, and it must report the
  // helper as not installed.
  EXPECT_EQ(installer.status("App.xcodeproj", after, XcodeGoldenProjects::reader(files)), InstallStatus::notInstalled());
  if (Plparse::available()) {
    for (const std::string& verdict : Plparse::failures({after})) EXPECT_EQ(verdict, "");
  }
}

}  // namespace
}  // namespace Kestrel::XcodeRemovalTests
