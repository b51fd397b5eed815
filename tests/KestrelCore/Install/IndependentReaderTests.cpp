/*
 * Runs texts from the fixtures and from PBXProjectFile and InfoPlistEditor edits through the
 * outside property-list reader behind Plparse, whose failures call returns one message per text,
 * empty when that text parsed. The fixture skips every test when that reader is not installed.
 * Quoted values are also read back through PBXProjectFile so that both readers are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Install/Plparse.hpp"
#include "KestrelCore/Install/ProjectFixtures.hpp"

namespace Kestrel::IndependentReaderTests {
namespace {

class IndependentReader : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Plparse::available()) {
      GTEST_SKIP() << "plparse and plget (gnustep-base-runtime) are not installed";
    }
  }
};

// Two project files and three Info.plists that differ in indentation and line ends.
const char* const fixtures[] = {ProjectFixtures::swiftUIProject, ProjectFixtures::uiKitProject,
                                ProjectFixtures::tabsPlist, ProjectFixtures::spacesPlist, ProjectFixtures::crlfPlist};

TEST_F(IndependentReader, ReadsTheFixtures) {
  std::vector<std::string> texts;
  for (const char* path : fixtures) texts.push_back(ProjectFixtures::read(path));
  // One empty message per text means every fixture parsed.
  EXPECT_EQ(Plparse::failures(texts), std::vector<std::string>(texts.size()));
}

// What `quoted` writes reads back as the same text, bare or quoted.
TEST_F(IndependentReader, ReadsQuotedValuesBackUnchanged) {
  // Values with characters that need quoting in a project file: $, parentheses, //, quotes and
  // backslashes, tab, newline and carriage return, non-ASCII and a literal \U, and ; = , < >.
  const std::string values[] = {"$SRCROOT/a.b:c",   "$(inherited)",  "a//b",          "say \"hi\" \\ back",
                                "tab\tline\nfeed", "carriage\rend", "caf\xC3\xA9 \\U", "x;y=z, <group>"};
  for (const std::string& value : values) {
    // A minimal project with an empty objects dictionary and the single key v.
    const std::string text = "{\n\tobjects = {\n\t};\n\tv = " + PBXProjectFile::quoted(value) + ";\n}\n";
    EXPECT_EQ(Plparse::stringValue(text, "v"), value) << text;
    EXPECT_EQ(PBXProjectFile(text).root().value("v")->text, value) << text;
  }
}

// Many kinds of edit at once on each fixture project: every result reads in
// both readers, and ours finds what was written.
TEST_F(IndependentReader, ReadsEditedProjects) {
  std::vector<std::string> results;
  // The flag mixes quotes, // and a backslash, so quoting is tested inside a real project.
  const std::string flag = "-D \"QUIBO\" //x\\y";
  for (const char* path : {ProjectFixtures::swiftUIProject, ProjectFixtures::uiKitProject}) {
    const PBXProjectFile file(ProjectFixtures::read(path));
    // All edits collect in one TextEdits and are applied once to the original bytes, so every
    // position refers to the unedited file.
    TextEdits edits;
    // Every build configuration gets the flag, and every array-valued setting in it gets -lquibo
    // appended.
    for (const std::string& id : file.objectIDs("XCBuildConfiguration")) {
      const PBXNode& settings = *file.objects().at(id).value->value("buildSettings");
      file.addEntry(settings, "QUIBO_FLAG", PBXProjectFile::quoted(flag), edits);
      for (const PBXEntry& entry : settings.entries) {
        if (entry.value->kind == PBXNode::Kind::array) {
          file.insertElement(*entry.value, PBXProjectFile::quoted("-lquibo"), file.entryIndent(settings), edits);
        }
      }
    }
    for (const std::string& id : file.objectIDs("PBXNativeTarget")) {
      const PBXNode& phases = *file.objects().at(id).value->value("buildPhases");
      std::vector<std::string> reversed = phases.strings();
      std::reverse(reversed.begin(), reversed.end());
      // Reverses each target's build phase list by replacing the whole array.
      file.replace(phases, PBXProjectFile::arrayText(reversed, "\t\t\t"), edits);
    }
    for (const std::string& id : file.objectIDs("PBXFileReference")) {
      const PBXEntry& tree = *file.objects().at(id).value->entry("sourceTree");
      // Removes the sourceTree entry of every file reference, from its key to its end.
      file.removeLines(static_cast<std::size_t>(tree.keyStart), static_cast<std::size_t>(tree.end), edits);
    }
    const std::size_t last = file.sectionEnds().back().endLineEnd;
    // Adds a section after the last one, with a quoted name that holds a space.
    edits.add(last, last,
              "\n/* Begin QuiboThing section */\n\t\tABCDEF0123456789ABCDEF01 /* thing */ = {isa = QuiboThing; "
              "name = \"a b\"; };\n/* End QuiboThing section */\n");
    const std::string result = edits.apply(file.bytes());
    results.push_back(result);

    const PBXProjectFile again(result);
    for (const auto& target : again.targets()) {
      EXPECT_EQ(again.buildSetting("QUIBO_FLAG", target, "Release")->text, flag);
      const PBXNode* paths = again.buildSetting("LD_RUNPATH_SEARCH_PATHS", target, "Debug");
      // Not every target has LD_RUNPATH_SEARCH_PATHS in Debug; where it does, the appended value
      // must come last.
      if (paths) {
        EXPECT_EQ(paths->strings().back(), "-lquibo") << target.name;
      }
    }
    EXPECT_EQ(again.sectionEnds().back().name, "QuiboThing");
    // Keeps the next loop from passing with no file references at all.
    EXPECT_FALSE(again.objectIDs("PBXFileReference").empty());
    for (const std::string& id : again.objectIDs("PBXFileReference")) {
      EXPECT_EQ(again.objects().at(id).value->value("sourceTree"), nullptr) << id;
    }
  }
  EXPECT_EQ(Plparse::failures(results), std::vector<std::string>(results.size()));
}

TEST_F(IndependentReader, ReadsEditedInfoPlists) {
  // A description with XML-special characters, a CDATA end and both kinds of quote.
  const std::string description = "Finds <your> Mac & phone ]]> \"'";
  std::vector<std::string> results;
  for (const char* path : {ProjectFixtures::tabsPlist, ProjectFixtures::spacesPlist, ProjectFixtures::crlfPlist}) {
    const std::string original = ProjectFixtures::read(path);
    const InfoPlistEditor::Added added = InfoPlistEditor(original).adding(
        {{"NSLocalNetworkUsageDescription", description}, {"QuiboKey", "q"}},
        {{"NSBonjourServices", {"_quibo._tcp"}}, {"UIBackgroundModes", {"audio"}}, {"LSApplicationQueriesSchemes", {"quibo"}}});
    EXPECT_EQ(Plparse::stringValue(added.text, "NSLocalNetworkUsageDescription"), description) << path;
    // Removing undoes the added string, QuiboKey, the appended array values and the created
    // UIBackgroundModes array; the added and removed texts both go to the outside reader.
    const std::string removed = InfoPlistEditor(added.text).removing(
        {{"NSLocalNetworkUsageDescription", description}}, {"QuiboKey"},
        InfoPlistEditor::ArrayPairs(added.arrayValues.begin(), added.arrayValues.end()), {"UIBackgroundModes"});
    results.push_back(added.text);
    results.push_back(removed);
  }
  EXPECT_EQ(Plparse::failures(results), std::vector<std::string>(results.size()));
}

}  // namespace
}  // namespace Kestrel::IndependentReaderTests
