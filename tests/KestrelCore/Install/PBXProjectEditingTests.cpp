#include <gtest/gtest.h>

#include <map>

#include "KestrelCore/Install/PBXProjectFile.hpp"

namespace Kestrel::PBXProjectEditingTests {
namespace {

// The file's text after `plan` appended its edits; it must still parse.
template <typename Plan>
std::string edited(const std::string& text, Plan plan) {
  const PBXProjectFile file(text);
  TextEdits edits;
  plan(file, edits);
  std::string result = edits.apply(file.bytes());
  EXPECT_NO_THROW(PBXProjectFile{result}) << result;
  return result;
}

const PBXNode& objectNamed(const PBXProjectFile& file, const char* id) { return *file.objects().at(id).value; }

TEST(PBXProjectEditing, QuotesOnlyWhatXcodeWouldQuote) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"OTHER_LDFLAGS", "OTHER_LDFLAGS"},
      {"$SRCROOT/a.b:c_d", "$SRCROOT/a.b:c_d"},
      {"a//b", "\"a//b\""},
      {"$(inherited)", "\"$(inherited)\""},
      {"QUIBO/Debug-Info.plist", "\"QUIBO/Debug-Info.plist\""},
      {"t\tn\nq\"b\\c\r", "\"t\\tn\\nq\\\"b\\\\c\r\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(PBXProjectFile::quoted(text), written) << text;
}

TEST(PBXProjectEditing, AddsEntriesAtTheirSortedPlace) {
  const std::string multi =
      "{\n\tobjects = {\n\t\tX = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tINFOPLIST_FILE = a;\n"
      "\t\t\tPRODUCT_NAME = b;\n\t\t};\n\t\tY = {isa = PBXGroup; name = y; };\n\t};\n}\n";
  EXPECT_EQ(edited(multi,
                   [](const PBXProjectFile& f, TextEdits& e) {
                     f.addEntry(objectNamed(f, "X"), "OTHER_LDFLAGS", "\"-lz\"", e);
                     f.addEntry(objectNamed(f, "X"), "ZZ", "z", e);
                     f.addEntry(objectNamed(f, "X"), "AAA", "a", e);  // sorts before isa, goes after it
                     f.addEntry(objectNamed(f, "Y"), "path", "p", e);
                   }),
            "{\n\tobjects = {\n\t\tX = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tAAA = a;\n\t\t\tINFOPLIST_FILE = a;\n"
            "\t\t\tOTHER_LDFLAGS = \"-lz\";\n\t\t\tPRODUCT_NAME = b;\n\t\t\tZZ = z;\n\t\t};\n"
            "\t\tY = {isa = PBXGroup; name = y;  path = p; };\n\t};\n}\n");
  // Two keys at one place come out in key order whatever the call order.
  EXPECT_EQ(edited("{objects = {\n\tX = {\n\t\tisa = I;\n\t};\n};}",
                   [](const PBXProjectFile& f, TextEdits& e) {
                     f.addEntry(objectNamed(f, "X"), "B", "b", e);
                     f.addEntry(objectNamed(f, "X"), "A", "a", e);
                   }),
            "{objects = {\n\tX = {\n\t\tisa = I;\n\t\tA = a;\n\t\tB = b;\n\t};\n};}");
}

TEST(PBXProjectEditing, InsertsElementsOnTheirOwnLineOrRewritesTheArray) {
  EXPECT_EQ(edited("{objects = {\n\tX = {\n\t\tfiles = (\n\t\t\tA,\n\t\t);\n\t};\n};}",
                   [](const PBXProjectFile& f, TextEdits& e) {
                     f.insertElement(*objectNamed(f, "X").value("files"), "B /* b */", "\t\t", e);
                   }),
            "{objects = {\n\tX = {\n\t\tfiles = (\n\t\t\tA,\n\t\t\tB /* b */,\n\t\t);\n\t};\n};}");
  EXPECT_EQ(edited("{objects = {X = {files = (); other = (A /* a */, B /* b */, ); };};}",
                   [](const PBXProjectFile& f, TextEdits& e) {
                     f.insertElement(*objectNamed(f, "X").value("files"), "C", "\t", e);
                     f.insertElement(*objectNamed(f, "X").value("other"), "C", "", e);
                   }),
            "{objects = {X = {files = (\n\t\tC,\n\t); other = (\n\tA /* a */,\n\tB /* b */,\n\tC,\n); };};}");
}

TEST(PBXProjectEditing, WidensRangesToWholeLinesOnlyWhenAlone) {
  const PBXProjectFile file("{objects = {\n\tA = a; /* c */ \r\n\tB = b; C = c;\n\tD = d;};}");
  const PBXEntry& a = file.objects().at("A");
  EXPECT_EQ(file.lineRange(static_cast<std::size_t>(a.keyStart), static_cast<std::size_t>(a.end)), (std::pair<std::size_t, std::size_t>{13, 31}));
  const PBXEntry& b = file.objects().at("B");
  EXPECT_EQ(file.lineRange(static_cast<std::size_t>(b.keyStart), static_cast<std::size_t>(b.end)), (std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(b.keyStart), static_cast<std::size_t>(b.end))));
  const PBXEntry& c = file.objects().at("C");
  EXPECT_EQ(file.lineRange(static_cast<std::size_t>(c.keyStart), static_cast<std::size_t>(c.end)), (std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(c.keyStart), static_cast<std::size_t>(c.end))));
  const PBXProjectFile last("{objects = {};\n\t}");  // no final line feed
  EXPECT_EQ(last.lineRange(16, 17), (std::pair<std::size_t, std::size_t>{15, 17}));
}

TEST(PBXProjectEditing, MakesDeterministicIDs) {
  EXPECT_EQ(PBXProjectFile::newID("abc", {}), "E71FA2190541574B57CC3622");
  EXPECT_EQ(PBXProjectFile::newID("", {}), "CBF29CE48422232584222325");
  const std::string next = PBXProjectFile::newID("abc", {"E71FA2190541574B57CC3622"});
  EXPECT_EQ(next, PBXProjectFile::newID("abc#1", {}));
  EXPECT_EQ(PBXProjectFile::arrayText({}, "\t"), "(\n\t)");
}

TEST(PBXProjectEditing, FindsCompleteSectionsOutsideQuotedStrings) {
  const std::string text =
      "{\n\tobjects = {\n\n/* Begin PBXGroup section */\n/* Begin PBXGroup section */\n\t\tG = {isa = PBXGroup; "
      "name = \"/* End PBXGroup section */\"; };\n/* End PBXGroup section */\n\n/* End Lone section */\n"
      "/* Begin Open section */\n\t};\n\trootObject = G;\n}\n";
  const PBXProjectFile file(text);
  const auto sections = file.sectionEnds();
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections[0].name, "PBXGroup");
  EXPECT_EQ(sections[0].beginLine, text.find("/* Begin PBXGroup section */\n\t\tG"));
  EXPECT_EQ(sections[0].endLineStart, text.find("/* End PBXGroup section */\n"));
  EXPECT_EQ(sections[0].endLineEnd, text.find("\n\n/* End Lone") + 1);
}

TEST(PBXProjectEditing, AddsObjectsToTheirSectionsInIsaOrder) {
  // Sections out of order in the file: they are taken by their Begin lines.
  const std::string text =
      "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjects = {\n\n"
      "/* Begin PBXBuildFile section */\n\t\tB1 = {isa = PBXBuildFile; };\n/* End PBXBuildFile section */\n\n"
      "/* Begin PBXProject section */\n\t\tP1 = {\n\t\t\tisa = PBXProject;\n\t\t};\n/* End PBXProject section */\n\n"
      "/* Begin XCConfigurationList section */\n\t\tL1 = {isa = XCConfigurationList; };\n"
      "/* End XCConfigurationList section */\n\t};\n\trootObject = P1;\n}\n";
  const std::map<std::string, std::vector<std::string>, std::less<>> objects = {
      {"XCSwiftPackageProductDependency",
       {"\t\tD1 = {isa = XCSwiftPackageProductDependency; };\n", "\t\tD2 = {isa = XCSwiftPackageProductDependency; };\n"}},
      {"XCRemoteSwiftPackageReference", {"\t\tR1 = {isa = XCRemoteSwiftPackageReference; };\n"}},
      {"PBXFrameworksBuildPhase", {"\t\tW1 = {isa = PBXFrameworksBuildPhase; };\n"}},
      {"PBXContainerItemProxy", {"\t\tC1 = {isa = PBXContainerItemProxy; };\n"}},
      {"PBXBuildFile", {"\t\tB2 = {isa = PBXBuildFile; };\n"}},
  };
  EXPECT_EQ(edited(text, [&](const PBXProjectFile& f, TextEdits& e) { f.addObjects(objects, e); }),
            "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjects = {\n\n"
            "/* Begin PBXBuildFile section */\n\t\tB1 = {isa = PBXBuildFile; };\n\t\tB2 = {isa = PBXBuildFile; };\n"
            "/* End PBXBuildFile section */\n\n"
            "/* Begin PBXContainerItemProxy section */\n\t\tC1 = {isa = PBXContainerItemProxy; };\n"
            "/* End PBXContainerItemProxy section */\n\n"
            "/* Begin PBXFrameworksBuildPhase section */\n\t\tW1 = {isa = PBXFrameworksBuildPhase; };\n"
            "/* End PBXFrameworksBuildPhase section */\n\n"
            "/* Begin PBXProject section */\n\t\tP1 = {\n\t\t\tisa = PBXProject;\n\t\t};\n/* End PBXProject section */\n\n"
            "/* Begin XCConfigurationList section */\n\t\tL1 = {isa = XCConfigurationList; };\n"
            "/* End XCConfigurationList section */\n\n"
            "/* Begin XCRemoteSwiftPackageReference section */\n\t\tR1 = {isa = XCRemoteSwiftPackageReference; };\n"
            "/* End XCRemoteSwiftPackageReference section */\n\n"
            "/* Begin XCSwiftPackageProductDependency section */\n"
            "\t\tD1 = {isa = XCSwiftPackageProductDependency; };\n\t\tD2 = {isa = XCSwiftPackageProductDependency; };\n"
            "/* End XCSwiftPackageProductDependency section */\n\t};\n\trootObject = P1;\n}\n");

  // A section that begins later in the file but sorts first still comes
  // first: the new section goes before the earliest Begin line sorting after.
  const std::string swapped =
      "{\n\tobjects = {\n/* Begin PBXProject section */\n\t\tP = {isa = PBXProject; };\n/* End PBXProject section */\n"
      "/* Begin PBXBuildFile section */\n/* End PBXBuildFile section */\n\t};\n}\n";
  EXPECT_EQ(edited(swapped,
                   [](const PBXProjectFile& f, TextEdits& e) {
                     f.addObjects({{"PBXGroup", {"\t\tG = {isa = PBXGroup; };\n"}}}, e);
                   }),
            "{\n\tobjects = {\n/* Begin PBXGroup section */\n\t\tG = {isa = PBXGroup; };\n/* End PBXGroup section */\n\n"
            "/* Begin PBXProject section */\n\t\tP = {isa = PBXProject; };\n/* End PBXProject section */\n"
            "/* Begin PBXBuildFile section */\n/* End PBXBuildFile section */\n\t};\n}\n");
}

TEST(PBXProjectEditing, AddsObjectsAtTheDictionarysEnd) {
  const auto group = [](const PBXProjectFile& f, TextEdits& e) {
    f.addObjects({{"PBXGroup", {"\t\tG = {isa = PBXGroup; };\n", "\t\tH = {isa = PBXGroup; };\n"}}}, e);
  };
  // The closing brace on its own line: a blank line, then a new section.
  EXPECT_EQ(edited("{\n\tobjects = {\n\t\tA = {isa = PBXFileReference; };\n\t};\n}\n", group),
            "{\n\tobjects = {\n\t\tA = {isa = PBXFileReference; };\n\n/* Begin PBXGroup section */\n"
            "\t\tG = {isa = PBXGroup; };\n\t\tH = {isa = PBXGroup; };\n/* End PBXGroup section */\n\t};\n}\n");
  EXPECT_EQ(edited("{objects = {\n};}", group),
            "{objects = {\n\n/* Begin PBXGroup section */\n\t\tG = {isa = PBXGroup; };\n\t\tH = {isa = PBXGroup; };\n"
            "/* End PBXGroup section */\n};}");
  // The brace shares its line: the objects alone, after a line feed.
  EXPECT_EQ(edited("{objects = {A = {isa = PBXFileReference; }; };}", group),
            "{objects = {A = {isa = PBXFileReference; }; \n\t\tG = {isa = PBXGroup; };\n\t\tH = {isa = PBXGroup; };\n};}");
}

}  // namespace
}  // namespace Kestrel::PBXProjectEditingTests
