/*
 * Tests how the installer decides whether an Xcode build configuration is a debug build. It splits
 * configuration names into words, and concrete build settings can veto or confirm what the name
 * suggests. The fixtures are pbxproj text from projectText and configGroup, with one app target
 * whose configurations sit above the project's. A Resolver is built per project with a root folder
 * and a file-reading callback. It looks settings up through the target layer, that layer's
 * .xcconfig files with their includes, and the project layer, and it caches each parsed .xcconfig.
 * CountedFiles records every read, so tests can check read counts, include depth and the overall
 * read bound.
 */
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"

#include <gtest/gtest.h>

#include <map>

#include "TestSupport/CountedFiles.hpp"

namespace Kestrel::XcodeBuildNatureTests {
namespace {

using Strings = std::vector<std::string>;

// One build configuration of the fixture: its settings as written inside the
// buildSettings braces, and the file reference it is based on, if any.
struct Layer {
  std::string name;
  std::string settings;
  // An empty base writes no baseConfigurationReference key. Otherwise it is an object ID, such as
  // F0 from configGroup, that must appear among the extra objects.
  std::string base;
};

// A project with one app target: the target's and the project's
// configurations, and extra objects (groups and file references).
std::string projectText(const std::vector<Layer>& target, const std::vector<Layer>& project,
                        const std::string& extraObjects = "") {
  // Collects the configuration objects of both lists, target list first, and is appended after T
  // in the returned text.
  std::string objects;
  // Writes one XCBuildConfiguration per layer with ID listID plus its index, e.g. TL0, TL1, then
  // the XCConfigurationList naming them in that order. The trailing ", " inside the parentheses is
  // kept as written.
  const auto list = [&](const std::string& listID, const std::vector<Layer>& layers) {
    std::string ids;
    for (std::size_t i = 0; i < layers.size(); ++i) {
      const std::string id = listID + std::to_string(i);
      ids += id + ", ";
      objects += "\t\t" + id + " = {isa = XCBuildConfiguration; " +
                 (layers[i].base.empty() ? "" : "baseConfigurationReference = " + layers[i].base + "; ") +
                 "buildSettings = {" + layers[i].settings + "}; name = \"" + layers[i].name + "\"; };\n";
    }
    objects += "\t\t" + listID + " = {isa = XCConfigurationList; buildConfigurations = (" + ids + "); };\n";
  };
  // TL and PL are the IDs that T and ROOT name as their buildConfigurationList, so these two calls
  // must use exactly these IDs.
  list("TL", target);
  list("PL", project);
  // ROOT names MG as its main group, but MG is not written here. A test that needs file references
  // must supply MG through extraObjects, as configGroup does.
  return "{\n\tobjects = {\n\t\tROOT = {isa = PBXProject; buildConfigurationList = PL; mainGroup = MG; targets = (T); };\n"
         "\t\tT = {isa = PBXNativeTarget; buildConfigurationList = TL; name = App; "
         "productType = \"com.apple.product-type.application\"; };\n" +
         objects + extraObjects + "\t};\n\trootObject = ROOT;\n}\n";
}

using Disk = TestSupport::CountedFiles;

// A main group holding Config/ (a group path) with one reference per name.
std::string configGroup(const Strings& names) {
  // IDs run F0, F1, … in the order of names, so a Layer base of "F0" points at the first name.
  std::string refs;
  std::string objects;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string id = "F" + std::to_string(i);
    refs += id + ", ";
    objects += "\t\t" + id + " = {isa = PBXFileReference; path = " + names[i] + "; sourceTree = \"<group>\"; };\n";
  }
  // MG holds only CG, whose path Config makes each reference resolve to Config/<name> under the
  // resolver's root.
  return "\t\tMG = {isa = PBXGroup; children = (CG); sourceTree = \"<group>\"; };\n"
         "\t\tCG = {isa = PBXGroup; children = (" + refs + "); path = Config; sourceTree = \"<group>\"; };\n" + objects;
}

// Words are lowercased and split at spaces, punctuation and lower-to-upper changes, and each
// neighbouring pair is joined as an extra word. For example, "qaRelease" gives qa, release,
// qarelease. A run of capitals stays in one word ("ADHOC", the "OSApp" of "iOSApp"), a digit does
// not start a word, non-ASCII letters lowercase too, and names of only separators give nothing.
TEST(XcodeBuildNature, SplitsNamesIntoWordsAndNeighbourPairs) {
  const struct {
    std::string_view name;
    Strings words;
  } cases[] = {
      {"App Store Release", {"app", "store", "release", "appstore", "storerelease"}},
      {"AdHoc", {"ad", "hoc", "adhoc"}},
      {"Ad-Hoc", {"ad", "hoc", "adhoc"}},
      {"ADHOC", {"adhoc"}},
      {"Release2", {"release2"}},
      {"qaRelease", {"qa", "release", "qarelease"}},
      {"iOSApp", {"i", "osapp", "iosapp"}},
      {"  Debug__--Beta ", {"debug", "beta", "debugbeta"}},
      {"ÉtéRelease", {"été", "release", "étérelease"}},
      {"", {}},
      {"--", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(XcodeBuildNature::words(c.name), c.words) << c.name;

  // The words of "App Store" hit the ten-entry release list while staging and qa do not. An empty
  // word list, or an empty release list, always counts as having no release word.
  const auto& release = XcodeBuildNature::releaseWords();
  EXPECT_EQ(release.size(), 10U);
  EXPECT_TRUE(XcodeBuildNature::hasNoReleaseWord({"staging", "qa"}, release));
  EXPECT_FALSE(XcodeBuildNature::hasNoReleaseWord({"app", "store"}, release));
  EXPECT_TRUE(XcodeBuildNature::hasNoReleaseWord({}, release));
  EXPECT_TRUE(XcodeBuildNature::hasNoReleaseWord({"release"}, {}));
}

// A concrete optimisation level other than none, or VALIDATE_PRODUCT exactly "YES", makes even
// "Debug" non-debug. A $(…) value is not concrete and vetoes nothing. Without a veto, a
// debug-looking name decides. Otherwise a release name stays non-debug even at -Onone, and other
// names need -Onone, level 0, or a DEBUG condition or define. DEBUG_MENU and NDEBUG do not count,
// while DEBUG=1 and -DDEBUG do.
TEST(XcodeBuildNature, SettingsVetoNamesThenNamesDecide) {
  const struct {
    std::string_view name, settings;
    bool debug;
  } cases[] = {
      {"Debug", "", true},
      {"Debug", "GCC_OPTIMIZATION_LEVEL = s;", false},
      {"Debug", "SWIFT_OPTIMIZATION_LEVEL = \"-O\";", false},
      {"Debug", "VALIDATE_PRODUCT = YES;", false},
      {"Debug", "VALIDATE_PRODUCT = yes;", true},
      {"Debug", "SWIFT_OPTIMIZATION_LEVEL = \"$(MY_LEVEL)\";", true},  // not concrete: no veto
      {"Release", "GCC_OPTIMIZATION_LEVEL = 0;", false},
      {"DebugRelease", "", true},
      {"MyDEBUGBuild", "", true},
      {"AdHoc", "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";", false},
      {"Ad-Hoc", "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";", false},
      {"App Store", "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\";", false},
      {"Store", "", false},
      {"Live", "GCC_OPTIMIZATION_LEVEL = 0;", false},
      {"Beta", "SWIFT_OPTIMIZATION_LEVEL = \"\\\"-Onone\\\"\";", true},
      {"Beta", "GCC_OPTIMIZATION_LEVEL = 0;", true},
      {"QA", "SWIFT_OPTIMIZATION_LEVEL = \"-Osize\";", false},
      {"Staging", "", false},
      {"Staging", "SWIFT_ACTIVE_COMPILATION_CONDITIONS = \"$(inherited) DEBUG\";", true},
      {"Staging", "SWIFT_ACTIVE_COMPILATION_CONDITIONS = (\"$(inherited)\", \"DEBUG_MENU\");", false},
      {"Staging", "GCC_PREPROCESSOR_DEFINITIONS = (\"DEBUG=1\", \"$(inherited)\");", true},
      {"Staging", "GCC_PREPROCESSOR_DEFINITIONS = \"NDEBUG=1 -DDEBUG\";", true},
      {"Staging", "GCC_PREPROCESSOR_DEFINITIONS = NDEBUG;", false},
  };
  for (const auto& c : cases) {
    // The configuration sits on the target only, and the reader finds no file, so the settings
    // text is the whole evidence.
    const PBXProjectFile file(projectText({{std::string(c.name), std::string(c.settings), ""}}, {}));
    XcodeBuildNature::Resolver resolver(file, ".", [](const std::string&) { return std::nullopt; });
    EXPECT_EQ(XcodeBuildNature::isDebug(c.name, file.targets().at(0), resolver), c.debug)
        << c.name << " with " << c.settings;
  }
}

// The target's Debug values hand $(inherited) or ${inherited} on to the project layer, and the
// project's Release supplies what the target's empty Release lacks.
TEST(XcodeBuildNature, ValuesPassInheritedOnToTheProject) {
  const PBXProjectFile file(projectText(
      {{"Debug", "SWIFT_OPTIMIZATION_LEVEL = \"$(inherited)\"; OTHER_SWIFT_FLAGS = \"${inherited} -DA\"; "
                 "SWIFT_ACTIVE_COMPILATION_CONDITIONS = \"$(OTHER)\";", ""},
       {"Release", "", ""}},
      {{"Debug", "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\"; OTHER_SWIFT_FLAGS = (\"-DB\", \"$(inherited)\");", ""},
       {"Release", "GCC_OPTIMIZATION_LEVEL = s;", ""}}));
  XcodeBuildNature::Resolver resolver(file, ".", [](const std::string&) { return std::nullopt; });
  const PBXProjectFile::Target target = file.targets().at(0);
  // The target's "$(inherited)" is replaced by the project's "-Onone".
  EXPECT_EQ(resolver.value("SWIFT_OPTIMIZATION_LEVEL", target, "Debug"), "-Onone");
  // Words keep the order the layers were visited in.
  EXPECT_EQ(resolver.value("OTHER_SWIFT_FLAGS", target, "Debug"), "-DA -DB");
  // value returns the raw reference, while concreteValue refuses it because $(OTHER) cannot be
  // expanded here.
  EXPECT_EQ(resolver.value("SWIFT_ACTIVE_COMPILATION_CONDITIONS", target, "Debug"), "$(OTHER)");
  EXPECT_EQ(XcodeBuildNature::concreteValue("SWIFT_ACTIVE_COMPILATION_CONDITIONS", target, "Debug", resolver),
            std::nullopt);
  // Release falls through the empty target layer to the project's "s". Debug has no such key in
  // either layer, and Profile exists in neither list, so both give nullopt.
  EXPECT_EQ(resolver.value("GCC_OPTIMIZATION_LEVEL", target, "Release"), "s");
  EXPECT_EQ(resolver.value("GCC_OPTIMIZATION_LEVEL", target, "Debug"), std::nullopt);
  EXPECT_EQ(resolver.value("GCC_OPTIMIZATION_LEVEL", target, "Profile"), std::nullopt);
  EXPECT_FALSE(XcodeBuildNature::isDebug("Release", target, resolver));
}

// Among [config=…] conditions, an exact name (spaces around = allowed) beats Deb*, which beats *.
// An unconditioned line in the file overrides Base's value because it comes after the include.
// Comments after // are cut, so the URL keeps only "https:", and lines that are not settings are
// skipped. For Release, *se wins over R* and Re*.
TEST(XcodeBuildNature, XcconfigConditionsRankByHowWellTheyNameTheConfiguration) {
  Disk disk;
  disk.files["ios/Config/App.xcconfig"] =
      "// Shared settings\n"
      "#include \"Base.xcconfig\"\n"
      "  SWIFT_OPTIMIZATION_LEVEL[config=*] = -Ounchecked\n"
      "SWIFT_OPTIMIZATION_LEVEL[config = Debug] = -Onone // exact\n"
      "SWIFT_OPTIMIZATION_LEVEL[config=Deb*] = -Osize\n"
      "GCC_OPTIMIZATION_LEVEL = s\n"
      "GCC_OPTIMIZATION_LEVEL[config=Debug] = 0\n"
      "TIE[config=R*] = short\nTIE[config=Re*] = later\nTIE[config=*se] = first\n"
      "URL = https://example.com/path\n"
      "not a setting\n";
  disk.files["ios/Config/Base.xcconfig"] = "GCC_OPTIMIZATION_LEVEL = 3\nVALIDATE_PRODUCT = YES\n";
  // All three configurations take ios/Config/App.xcconfig, because the resolver's root is "ios"
  // and F0 sits in the Config group.
  const PBXProjectFile file(projectText({{"Debug", "", "F0"}, {"Debugging", "", "F0"}, {"Release", "", "F0"}}, {},
                                        configGroup({"App.xcconfig"})));
  XcodeBuildNature::Resolver resolver(file, "ios", disk.reader());
  const PBXProjectFile::Target target = file.targets().at(0);
  const struct {
    std::string_view key, configuration;
    std::optional<std::string> value;
  } cases[] = {
      {"SWIFT_OPTIMIZATION_LEVEL", "Debug", "-Onone"},     {"SWIFT_OPTIMIZATION_LEVEL", "Debugging", "-Osize"},
      {"SWIFT_OPTIMIZATION_LEVEL", "Release", "-Ounchecked"}, {"GCC_OPTIMIZATION_LEVEL", "Debug", "0"},
      {"GCC_OPTIMIZATION_LEVEL", "Release", "s"},           {"TIE", "Release", "first"},
      {"URL", "Release", "https:"},                         {"VALIDATE_PRODUCT", "Debug", "YES"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolver.value(c.key, target, c.configuration), c.value) << c.key << " " << c.configuration;
  }
  // VALIDATE_PRODUCT = YES reaches Debug from the included Base.xcconfig and vetoes it despite
  // -Onone.
  EXPECT_FALSE(XcodeBuildNature::isDebug("Debug", target, resolver));  // VALIDATE_PRODUCT = YES
  // Eight lookups and an isDebug call still read each file once; the cache serves the rest.
  EXPECT_EQ(disk.reads, (std::map<std::string, int>{{"ios/Config/App.xcconfig", 1}, {"ios/Config/Base.xcconfig", 1}}));
  EXPECT_EQ(resolver.xcconfigCache().size(), 2U);
}

// A setting with any condition other than a plain config match is stored under "KEY[?]" and makes
// the whole lookup nullopt. This holds even though the project layer below says DEBUG. A missing
// #include? file is tried once and skipped, and the unterminated include does not stop the next
// line.
TEST(XcodeBuildNature, UnknownConditionsMakeTheWholeLookupUnknown) {
  Disk disk;
  disk.files["Config/App.xcconfig"] = "#include? \"Missing.xcconfig\"\n#include \"Conditions.xcconfig\"\n#include \"Open\n"
                                      "VALIDATE_PRODUCT = yes\n";
  disk.files["Config/Conditions.xcconfig"] =
      "SWIFT_ACTIVE_COMPILATION_CONDITIONS[sdk=iphonesimulator*] = DEBUG\n"
      "GCC_PREPROCESSOR_DEFINITIONS[config=Staging][arch=arm64] = DEBUG=1\n";
  const std::string groups = configGroup({"App.xcconfig"});
  // The project layer's own DEBUG comes after the target's unknown one.
  const PBXProjectFile file(projectText({{"Staging", "", "F0"}},
                                        {{"Staging", "SWIFT_ACTIVE_COMPILATION_CONDITIONS = DEBUG;", ""}}, groups));
  XcodeBuildNature::Resolver resolver(file, ".", disk.reader());
  const PBXProjectFile::Target target = file.targets().at(0);
  EXPECT_EQ(resolver.value("SWIFT_ACTIVE_COMPILATION_CONDITIONS", target, "Staging"), std::nullopt);
  EXPECT_EQ(resolver.value("GCC_PREPROCESSOR_DEFINITIONS", target, "Staging"), std::nullopt);
  EXPECT_EQ(resolver.value("VALIDATE_PRODUCT", target, "Staging"), "yes");
  // Neither setting is known, lowercase "yes" does not veto, and Staging is not a debug name, so
  // the result is non-debug.
  EXPECT_FALSE(XcodeBuildNature::isDebug("Staging", target, resolver));
  EXPECT_EQ(resolver.xcconfigCache().at("Config/App.xcconfig").at("SWIFT_ACTIVE_COMPILATION_CONDITIONS[?]"), "");
  EXPECT_EQ(disk.reads.at("Config/Missing.xcconfig"), 1);

  // The target's own setting comes before its .xcconfig and decides.
  const PBXProjectFile own(projectText({{"Staging", "SWIFT_ACTIVE_COMPILATION_CONDITIONS = DEBUG;", "F0"}}, {}, groups));
  XcodeBuildNature::Resolver ownResolver(own, ".", disk.reader());
  EXPECT_TRUE(XcodeBuildNature::isDebug("Staging", own.targets().at(0), ownResolver));
}

// Depth counts from 0 at the file passed in. A file at depth 6 or more is not parsed, so include
// chains and cycles end there.
TEST(XcodeBuildNature, IncludesStopFiveLevelsDown) {
  Disk disk;
  // Each other, in a cycle: it ends, and both files' settings are there.
  disk.files["A.xcconfig"] = "#include \"B.xcconfig\"\nFROM_A = a\n";
  disk.files["B.xcconfig"] = "#include \"A.xcconfig\"\nFROM_B = b\n";
  // A chain six deep, and the last file again straight from the top.
  for (int i = 0; i < 6; ++i) {
    disk.files["sub/L" + std::to_string(i) + ".xcconfig"] =
        "#include \"L" + std::to_string(i + 1) + ".xcconfig\"\nK" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  }
  disk.files["sub/L6.xcconfig"] = "K6 = 6\n";
  disk.files["Top.xcconfig"] = "#include \"sub/L0.xcconfig\"\n";
  disk.files["Again.xcconfig"] = "#include \"sub/L0.xcconfig\"\n#include \"sub/L5.xcconfig\"\n";
  const PBXProjectFile file(projectText({{"Debug", "", ""}}, {}));
  XcodeBuildNature::Resolver resolver(file, ".", disk.reader());

  const XcodeBuildNature::XcconfigTable cycle = resolver.parseXcconfig("A.xcconfig", 0);
  EXPECT_EQ(cycle.at("FROM_A"), "a");
  EXPECT_EQ(cycle.at("FROM_B"), "b");
  // A cycle is cut only by depth: A is read again at depths 2 and 4 because its parse is not
  // cached until it finishes.
  EXPECT_EQ(disk.reads.at("A.xcconfig"), 3);  // at depths 0, 2 and 4

  // L0 is at depth 1, so L4 is at depth 5 and is the last one parsed.
  const XcodeBuildNature::XcconfigTable top = resolver.parseXcconfig("Top.xcconfig", 0);
  EXPECT_EQ(top.at("K4"), "4");
  EXPECT_FALSE(top.contains("K5"));  // L5 stands at depth 6
  // A file first reached too deep is not remembered as empty.
  const XcodeBuildNature::XcconfigTable again = resolver.parseXcconfig("Again.xcconfig", 0);
  EXPECT_EQ(again.at("K5"), "5");
  EXPECT_EQ(again.at("K6"), "6");
  EXPECT_EQ(disk.reads.at("sub/L0.xcconfig"), 1);
  // A file the reader cannot find is cached as an empty table, while one skipped for depth is not
  // cached at all.
  EXPECT_EQ(resolver.parseXcconfig("Nowhere.xcconfig", 0).size(), 0U);
  EXPECT_TRUE(resolver.xcconfigCache().contains("Nowhere.xcconfig"));
  EXPECT_EQ(resolver.parseXcconfig("Deep.xcconfig", 6).size(), 0U);
  EXPECT_FALSE(resolver.xcconfigCache().contains("Deep.xcconfig"));
}

// The reader gives every path the same text, so each spelling leads to twelve more includes at the
// next level.
TEST(XcodeBuildNature, SelfIncludesUnderManySpellingsStayBounded) {
  // Every spelling names this same file, and each level of includes makes
  // new paths of them: twelve lines would mean some 270,000 reads.
  std::string text = "OWN = yes\n";
  for (int i = 0; i < 12; ++i) text += "#include \"d" + std::to_string(i) + "/../x.xcconfig\"\n";
  int reads = 0;
  const PBXProjectFile file(projectText({{"Debug", "", ""}}, {}));
  XcodeBuildNature::Resolver resolver(file, ".", [&](const std::string&) -> std::optional<std::string> {
    ++reads;
    return text;
  });
  EXPECT_EQ(resolver.parseXcconfig("x.xcconfig", 0).at("OWN"), "yes");
  // Reads stop at exactly 1000 per resolver, no matter how many includes remain.
  EXPECT_EQ(reads, 1000);
  // Spent: a new file now reads as empty, and is not remembered as such.
  EXPECT_TRUE(resolver.parseXcconfig("y.xcconfig", 0).empty());
  EXPECT_FALSE(resolver.xcconfigCache().contains("y.xcconfig"));
  EXPECT_EQ(reads, 1000);
}

// A file reference's path is joined onto each parent group's path up to the root. A SOURCE_ROOT or
// <absolute> source tree stops the walk, and a group without a path adds nothing.
TEST(XcodeBuildNature, FileReferencesResolveThroughTheirGroups) {
  const std::string objects =
      "\t\tMG = {isa = PBXGroup; children = (CG, SG, AG, F3, F4, LOOP1); sourceTree = \"<group>\"; };\n"
      "\t\tCG = {isa = PBXGroup; children = (F0); path = Config; sourceTree = \"<group>\"; };\n"
      "\t\tF0 = {isa = PBXFileReference; path = App.xcconfig; };\n"
      "\t\tSG = {isa = PBXGroup; children = (F1); path = Ignored; };\n"
      "\t\tF1 = {isa = PBXFileReference; path = Shared/X.xcconfig; sourceTree = SOURCE_ROOT; };\n"
      "\t\tAG = {isa = PBXGroup; children = (F2); path = /opt; sourceTree = \"<absolute>\"; };\n"
      "\t\tF2 = {isa = PBXFileReference; path = \"/Y.xcconfig\"; sourceTree = \"<group>\"; };\n"
      "\t\tF3 = {isa = PBXFileReference; sourceTree = \"<group>\"; };\n"
      "\t\tF4 = {isa = PBXFileReference; path = Z.xcconfig; sourceTree = \"<absolute>\"; };\n"
      "\t\tLOOP1 = {isa = PBXGroup; children = (LOOP2); path = a; };\n"
      "\t\tLOOP2 = {isa = PBXGroup; children = (LOOP1, F5); path = b; };\n"
      "\t\tF5 = {isa = PBXFileReference; path = c; };\n"
      // A later list takes F0 over: its group decides.
      "\t\tLATER = {isa = PBXGroup; children = (F0); path = Later; sourceTree = SOURCE_ROOT; };\n";
  const PBXProjectFile file(projectText({}, {}, objects));
  XcodeBuildNature::Resolver resolver(file, ".", [](const std::string&) { return std::nullopt; });
  // F0 is listed by both CG and LATER; the group listed later becomes its only parent.
  EXPECT_EQ(resolver.parent().at("F0"), "LATER");
  EXPECT_EQ(resolver.filePath("F0"), "Later/App.xcconfig");
  EXPECT_EQ(resolver.filePath("F1"), "Shared/X.xcconfig");
  // F2 is relative to AG, so its leading slash is joined onto /opt rather than starting over.
  EXPECT_EQ(resolver.filePath("F2"), "/opt/Y.xcconfig");
  // F3 has no path, and MISSING is no object, so both give nullopt.
  EXPECT_EQ(resolver.filePath("F3"), std::nullopt);
  EXPECT_EQ(resolver.filePath("F4"), "Z.xcconfig");
  EXPECT_EQ(resolver.filePath("MISSING"), std::nullopt);
  // A cycle of groups ends after forty objects.
  const std::optional<std::string> looped = resolver.filePath("F5");
  ASSERT_TRUE(looped.has_value());
  EXPECT_TRUE(looped->ends_with("/a/b/c"));
  EXPECT_EQ(std::count(looped->begin(), looped->end(), '/'), 39);

  const PBXProjectFile underGroup(projectText({}, {}, configGroup({"App.xcconfig"})));
  XcodeBuildNature::Resolver groupResolver(underGroup, ".", [](const std::string&) { return std::nullopt; });
  EXPECT_EQ(groupResolver.filePath("F0"), "Config/App.xcconfig");
}

// The target's Debug and Beta use Debug.xcconfig (-Onone via Shared, level 0), and Release uses
// Release.xcconfig (-O). The target layer's .xcconfig is consulted before the project layer's,
// which points Debug at Release.xcconfig.
TEST(XcodeBuildNature, ReadsEachFileOncePerResolver) {
  Disk disk;
  disk.files["Config/Shared.xcconfig"] = "SWIFT_OPTIMIZATION_LEVEL = -Onone\n";
  disk.files["Config/Debug.xcconfig"] = "#include \"Shared.xcconfig\"\nGCC_OPTIMIZATION_LEVEL = 0\n";
  disk.files["Config/Release.xcconfig"] = "#include \"Shared.xcconfig\"\nSWIFT_OPTIMIZATION_LEVEL = -O\n";
  const PBXProjectFile file(projectText({{"Debug", "", "F0"}, {"Release", "", "F1"}, {"Beta", "", "F0"}},
                                        {{"Debug", "", "F1"}, {"Release", "", "F1"}, {"Beta", "", "F0"}},
                                        configGroup({"Debug.xcconfig", "Release.xcconfig"})));
  XcodeBuildNature::Resolver resolver(file, ".", disk.reader());
  const PBXProjectFile::Target target = file.targets().at(0);
  // The second round gets every value from the resolver's cache, so the counts below stay at one
  // read per file.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(XcodeBuildNature::isDebug("Debug", target, resolver));
    EXPECT_FALSE(XcodeBuildNature::isDebug("Release", target, resolver));
    EXPECT_TRUE(XcodeBuildNature::isDebug("Beta", target, resolver));
  }
  for (const auto& [path, count] : disk.reads) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(disk.reads.size(), 3U);
}

}  // namespace
}  // namespace Kestrel::XcodeBuildNatureTests
