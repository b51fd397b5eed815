/*
 * Tests the editing side of PBXProjectFile, where each change is recorded as a TextEdits entry
 * against the original bytes and applied in one pass. The tests cover the quoting of values,
 * sorted placement of new dictionary entries and objects, array element insertion, line widening
 * for removals, deterministic ID generation and section discovery. Most tests compare the edited
 * text with an expected string, then reparse it and query the result. One test runs an install end
 * to end on a copied fixture folder and then restores it from the backup that install made.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/InstallerApplier.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Install/Plparse.hpp"
#include "KestrelCore/Install/ProjectFixtures.hpp"
#include "KestrelCore/Install/TextLayer.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::PBXProjectEditingTests {
namespace {

// The file's text after `plan` appended its edits; it must still parse.
template <typename Plan>
std::string edited(const std::string& text, Plan plan) {
  // The plan only sees the parsed original and records edits, so every offset it uses refers to
  // the unedited text; apply then writes all the edits at once.
  const PBXProjectFile file(text);
  TextEdits edits;
  plan(file, edits);
  std::string result = edits.apply(file.bytes());
  // Reparsing the output is what proves an edit kept the file well formed; the edited text is
  // streamed on failure so the broken spot can be seen.
  EXPECT_NO_THROW(PBXProjectFile{result}) << result;
  return result;
}

// Looks up an object by its ID in the objects dictionary and returns its value node, the
// dictionary that holds the object's entries.
const PBXNode& objectNamed(const PBXProjectFile& file, const char* id) { return *file.objects().at(id).value; }

// Quoting triggers shown by these cases: the empty string, "//" (which would read as a comment),
// parentheses, "-" and any non-ASCII byte. Letters, digits, "$", "/", ".", ":" and "_" stay bare.
// Inside quotes, tab, line feed, double quote and backslash are escaped, but a carriage return is
// written raw, as the sixth case shows.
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
  // The input is streamed with a failure so the case that broke can be identified.
  for (const auto& [text, written] : cases) EXPECT_EQ(PBXProjectFile::quoted(text), written) << text;
}

// New keys are placed among the existing keys by name, but isa stays the first entry. Each new
// line copies the indentation of its neighbours in a multi-line dictionary. In a one-line
// dictionary, the entry goes just before the closing brace after the last ";" and its space, which
// produces the double space in the expected text.
TEST(PBXProjectEditing, AddsEntriesAtTheirSortedPlace) {
  const std::string multi =
      "{\n\tobjects = {\n\t\tX = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tINFOPLIST_FILE = a;\n"
      "\t\t\tPRODUCT_NAME = b;\n\t\t};\n\t\tY = {isa = PBXGroup; name = y; };\n\t};\n}\n";
  EXPECT_EQ(edited(multi,
                   [](const PBXProjectFile& f, TextEdits& e) {
                     // OTHER_LDFLAGS sorts between INFOPLIST_FILE and PRODUCT_NAME, so it lands
                     // between those two lines.
                     f.addEntry(objectNamed(f, "X"), "OTHER_LDFLAGS", "\"-lz\"", e);
                     // ZZ sorts after every existing key, so it becomes the last line before the
                     // closing brace.
                     f.addEntry(objectNamed(f, "X"), "ZZ", "z", e);
                     f.addEntry(objectNamed(f, "X"), "AAA", "a", e);  // sorts before isa, goes after it
                     // Y is written on a single line, so this entry stays on that line instead of
                     // being given a line of its own.
                     f.addEntry(objectNamed(f, "Y"), "path", "p", e);
                   }),
            "{\n\tobjects = {\n\t\tX = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tAAA = a;\n\t\t\tINFOPLIST_FILE = a;\n"
            "\t\t\tOTHER_LDFLAGS = \"-lz\";\n\t\t\tPRODUCT_NAME = b;\n\t\t\tZZ = z;\n\t\t};\n"
            "\t\tY = {isa = PBXGroup; name = y;  path = p; };\n\t};\n}\n");
  // Two keys at one place come out in key order whatever the call order.
  EXPECT_EQ(edited("{objects = {\n\tX = {\n\t\tisa = I;\n\t};\n};}",
                   [](const PBXProjectFile& f, TextEdits& e) {
                     // B is requested before A here, yet the expected output has A first.
                     f.addEntry(objectNamed(f, "X"), "B", "b", e);
                     f.addEntry(objectNamed(f, "X"), "A", "a", e);
                   }),
            "{objects = {\n\tX = {\n\t\tisa = I;\n\t\tA = a;\n\t\tB = b;\n\t};\n};}");
}

// An element added to a multi-line array gets a line of its own after the last element, with its
// indent matched to that element's line. An empty array, or one written on a single line, is
// rewritten whole: each element, existing comments kept, goes on its own line at the given indent
// plus one tab, and the closing parenthesis goes at the given indent.
TEST(PBXProjectEditing, InsertsElementsOnTheirOwnLineOrRewritesTheArray) {
  EXPECT_EQ(edited("{objects = {\n\tX = {\n\t\tfiles = (\n\t\t\tA,\n\t\t);\n\t};\n};}",
                   [](const PBXProjectFile& f, TextEdits& e) {
                     // The closing ")" already sits at "\t\t", and the new element matches A's
                     // "\t\t\t".
                     f.insertElement(*objectNamed(f, "X").value("files"), "B /* b */", "\t\t", e);
                   }),
            "{objects = {\n\tX = {\n\t\tfiles = (\n\t\t\tA,\n\t\t\tB /* b */,\n\t\t);\n\t};\n};}");
  EXPECT_EQ(edited("{objects = {X = {files = (); other = (A /* a */, B /* b */, ); };};}",
                   [](const PBXProjectFile& f, TextEdits& e) {
                     // The files array is empty, so with the "\t" indent it becomes
                     // "(\n\t\tC,\n\t)".
                     f.insertElement(*objectNamed(f, "X").value("files"), "C", "\t", e);
                     // With an empty indent, the elements go at one tab and the parenthesis at
                     // column zero, and each element keeps its comment and trailing comma.
                     f.insertElement(*objectNamed(f, "X").value("other"), "C", "", e);
                   }),
            "{objects = {X = {files = (\n\t\tC,\n\t); other = (\n\tA /* a */,\n\tB /* b */,\n\tC,\n); };};}");
}

// lineRange widens a byte range to whole lines only when nothing but whitespace and comments share
// the line. The widened range runs from the line's start through its line break, so a removal
// leaves no blank line behind.
TEST(PBXProjectEditing, WidensRangesToWholeLinesOnlyWhenAlone) {
  const PBXProjectFile file("{objects = {\n\tA = a; /* c */ \r\n\tB = b; C = c;\n\tD = d;};}");
  const PBXEntry& a = file.objects().at("A");
  EXPECT_EQ(file.lineRange(static_cast<std::size_t>(a.keyStart), static_cast<std::size_t>(a.end)), (std::pair<std::size_t, std::size_t>{13, 31}));
  const PBXEntry& b = file.objects().at("B");
  // B and C share one line, so neither range is widened.
  EXPECT_EQ(file.lineRange(static_cast<std::size_t>(b.keyStart), static_cast<std::size_t>(b.end)), (std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(b.keyStart), static_cast<std::size_t>(b.end))));
  const PBXEntry& c = file.objects().at("C");
  EXPECT_EQ(file.lineRange(static_cast<std::size_t>(c.keyStart), static_cast<std::size_t>(c.end)), (std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(c.keyStart), static_cast<std::size_t>(c.end))));
  const PBXProjectFile last("{objects = {};\n\t}");  // no final line feed
  // Here "}" is at 16 and its tab is at 15. With no line feed after it, the widened range ends at
  // the text's end, 17.
  EXPECT_EQ(last.lineRange(16, 17), (std::pair<std::size_t, std::size_t>{15, 17}));
}

// newID is a pure function of its seed string and the set of IDs already taken. When the first
// candidate is taken, the result equals the ID for the seed with "#1" appended, so repeated
// installs produce the same IDs.
TEST(PBXProjectEditing, MakesDeterministicIDs) {
  EXPECT_EQ(PBXProjectFile::newID("abc", {}), "E71FA2190541574B57CC3622");
  EXPECT_EQ(PBXProjectFile::newID("", {}), "CBF29CE48422232584222325");
  const std::string next = PBXProjectFile::newID("abc", {"E71FA2190541574B57CC3622"});
  EXPECT_EQ(next, PBXProjectFile::newID("abc#1", {}));
  // An empty array still gets its line break, and its closing parenthesis goes at the given
  // indent.
  EXPECT_EQ(PBXProjectFile::arrayText({}, "\t"), "(\n\t)");
}

// A section counts only when its Begin comment is matched by an End comment outside any quoted
// string. Of the two Begin lines, the one nearer the End is used. An End with no Begin ("Lone")
// and a Begin with no End ("Open") are both dropped, which leaves exactly one section.
TEST(PBXProjectEditing, FindsCompleteSectionsOutsideQuotedStrings) {
  const std::string text =
      "{\n\tobjects = {\n\n/* Begin PBXGroup section */\n/* Begin PBXGroup section */\n\t\tG = {isa = PBXGroup; "
      "name = \"/* End PBXGroup section */\"; };\n/* End PBXGroup section */\n\n/* End Lone section */\n"
      "/* Begin Open section */\n\t};\n\trootObject = G;\n}\n";
  const PBXProjectFile file(text);
  const auto sections = file.sectionEnds();
  ASSERT_EQ(sections.size(), 1U);
  EXPECT_EQ(sections[0].name, "PBXGroup");
  // The search pattern includes the object line, so it finds the second Begin line, not the first.
  EXPECT_EQ(sections[0].beginLine, text.find("/* Begin PBXGroup section */\n\t\tG"));
  EXPECT_EQ(sections[0].endLineStart, text.find("/* End PBXGroup section */\n"));
  // endLineEnd points just past the End line's line feed, at the blank line that follows it.
  EXPECT_EQ(sections[0].endLineEnd, text.find("\n\n/* End Lone") + 1);
}

// Lets a test fail with the section's name instead of indexing blindly when a section is absent;
// the runtime_error escapes the test and is reported as a failure.
const PBXProjectFile::Section& sectionNamed(const std::vector<PBXProjectFile::Section>& sections, std::string_view name) {
  for (const auto& section : sections) {
    if (section.name == name) return section;
  }
  throw std::runtime_error("no section " + std::string(name));
}

// In both fixtures, each Begin/End pair appears exactly once. The expected name lists are in the
// order the sections occur in each file, which is also alphabetical there. The offsets are checked
// against the first textual match of each marker line.
TEST(PBXProjectEditing, FindsEverySectionOfTheFixtureProjects) {
  const std::pair<const char*, std::vector<std::string>> projects[] = {
      {ProjectFixtures::swiftUIProject,
       {"PBXContainerItemProxy", "PBXFileReference", "PBXFileSystemSynchronizedBuildFileExceptionSet",
        "PBXFileSystemSynchronizedRootGroup", "PBXFrameworksBuildPhase", "PBXGroup", "PBXNativeTarget", "PBXProject",
        "PBXResourcesBuildPhase", "PBXSourcesBuildPhase", "PBXTargetDependency", "XCBuildConfiguration",
        "XCConfigurationList"}},
      {ProjectFixtures::uiKitProject,
       {"PBXBuildFile", "PBXContainerItemProxy", "PBXFileReference", "PBXFrameworksBuildPhase", "PBXGroup",
        "PBXNativeTarget", "PBXProject", "PBXResourcesBuildPhase", "PBXSourcesBuildPhase", "PBXTargetDependency",
        "PBXVariantGroup", "XCBuildConfiguration", "XCConfigurationList"}},
  };
  for (const auto& [path, names] : projects) {
    const std::string text = ProjectFixtures::read(path);
    const PBXProjectFile file(text);
    std::vector<std::string> found;
    for (const auto& section : file.sectionEnds()) {
      found.push_back(section.name);
      const std::string begin = "/* Begin " + section.name + " section */\n";
      const std::string end = "/* End " + section.name + " section */\n";
      EXPECT_EQ(section.beginLine, text.find(begin)) << section.name;
      EXPECT_EQ(section.endLineStart, text.find(end)) << section.name;
      // endLineEnd is the byte after the End line's own line feed.
      EXPECT_EQ(section.endLineEnd, text.find(end) + end.size()) << section.name;
    }
    EXPECT_EQ(found, names) << path;
  }
}

// `text` with `insert` put in just before the first `anchor` found after `after`.
void insertBefore(std::string& text, std::string_view after, std::string_view anchor, std::string_view insert) {
  // ASSERT_* in a void helper returns only from the helper, so on a miss the text is left
  // unchanged and the caller's later EXPECT_EQ reports the difference.
  const std::size_t from = text.find(after);
  ASSERT_NE(from, std::string::npos) << after;
  // Searching from `after` ties the anchor to a particular object or section instead of to the
  // first match in the whole file.
  const std::size_t at = text.find(anchor, from);
  ASSERT_NE(at, std::string::npos) << anchor;
  text.insert(at, insert);
}

// Replaces the first occurrence of `old` found at or after the first `after`. Like insertBefore,
// it stops early and leaves the text unchanged when either string is missing.
void replaceAfter(std::string& text, std::string_view after, std::string_view old, std::string_view replacement) {
  const std::size_t from = text.find(after);
  ASSERT_NE(from, std::string::npos) << after;
  const std::size_t at = text.find(old, from);
  ASSERT_NE(at, std::string::npos) << old;
  text.replace(at, old.size(), replacement);
}

// Collects every object ID in file order into an ordered set, so duplicate IDs collapse. newID
// checks its candidates against this set.
std::set<std::string, std::less<>> takenIDs(const PBXProjectFile& file) {
  return {file.objectOrder().begin(), file.objectOrder().end()};
}

// IDs of objects in the UIKit fixture. The expected-text builders below match each one with the
// comment after it in the file: the app's group, its Sources phase, the app's Debug and Release
// configurations and the test target's Debug configuration.
const char* const uiKitAppGroup = "8F21A4CA297E3B1000C4D5E6";
const char* const uiKitAppSources = "8F21A4C4297E3B1000C4D5E6";
const char* const uiKitAppDebug = "8F21A4DD297E3B1000C4D5E6";
const char* const uiKitAppRelease = "8F21A4DE297E3B1000C4D5E6";
const char* const uiKitTestsDebug = "8F21A4EB297E3B1000C4D5E6";

// What an install does to the UIKit project: a new source file in the app's
// group and build phase, a flag added, a list setting rewritten, a line removed.
TextEdits uiKitInstallEdits(const PBXProjectFile& file, std::string& fileID, std::string& buildID) {
  // fileID is added to `taken` before the second call, so the two new IDs can never be equal even
  // if their seeds collided.
  auto taken = takenIDs(file);
  fileID = PBXProjectFile::newID("QuiboSetup.swift", taken);
  taken.insert(fileID);
  buildID = PBXProjectFile::newID("QuiboSetup.swift in Sources", taken);
  const auto sections = file.sectionEnds();
  TextEdits edits;
  // Inserting at endLineStart with an empty range puts the new object line just before the End
  // comment, after the section's existing objects.
  const std::size_t buildFiles = sectionNamed(sections, "PBXBuildFile").endLineStart;
  edits.add(buildFiles, buildFiles,
            "\t\t" + buildID + " /* QuiboSetup.swift in Sources */ = {isa = PBXBuildFile; fileRef = " + fileID +
                " /* QuiboSetup.swift */; };\n");
  const std::size_t references = sectionNamed(sections, "PBXFileReference").endLineStart;
  edits.add(references, references,
            "\t\t" + fileID +
                " /* QuiboSetup.swift */ = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; "
                "path = QuiboSetup.swift; sourceTree = \"<group>\"; };\n");
  // The "\t\t\t" indent is the closing parenthesis's; the expected text puts the element at four
  // tabs.
  file.insertElement(*objectNamed(file, uiKitAppGroup).value("children"), fileID + " /* QuiboSetup.swift */", "\t\t\t",
                     edits);
  file.insertElement(*objectNamed(file, uiKitAppSources).value("files"),
                     buildID + " /* QuiboSetup.swift in Sources */", "\t\t\t", edits);
  // The value contains a space, so quoted wraps it in double quotes.
  file.addEntry(*objectNamed(file, uiKitAppDebug).value("buildSettings"), "OTHER_SWIFT_FLAGS",
                PBXProjectFile::quoted("-D QUIBO"), edits);
  // replace swaps the whole existing array value for newly written text. Because arrayText lays
  // elements out one per line at the given indent plus one tab, the expected result differs from
  // the fixture only by the added "-lz" line.
  file.replace(*objectNamed(file, uiKitAppRelease).value("buildSettings")->value("OTHER_LDFLAGS"),
               PBXProjectFile::arrayText({PBXProjectFile::quoted("$(inherited)"), PBXProjectFile::quoted("-ObjC"),
                                          PBXProjectFile::quoted("-lz")},
                                         "\t\t\t\t"),
               edits);
  const PBXEntry& emit = *objectNamed(file, uiKitTestsDebug).value("buildSettings")->entry("SWIFT_EMIT_LOC_STRINGS");
  // removeLines widens this entry to its whole line, so the line is deleted and no blank line is
  // left behind.
  file.removeLines(static_cast<std::size_t>(emit.keyStart), static_cast<std::size_t>(emit.end), edits);
  return edits;
}

TEST(PBXProjectEditing, EditsTheUIKitProjectAndReadsItBack) {
  // The expected text is built by plain string insertion on the original and does not use
  // PBXProjectFile at all, so a wrong offset in the editor cannot also hide itself in the
  // expectation.
  const std::string original = ProjectFixtures::read(ProjectFixtures::uiKitProject);
  const PBXProjectFile file(original);
  std::string fileID;
  std::string buildID;
  const std::string result = uiKitInstallEdits(file, fileID, buildID).apply(file.bytes());

  std::string expected = original;
  insertBefore(expected, "/* Begin PBXBuildFile section */", "/* End PBXBuildFile section */",
               "\t\t" + buildID + " /* QuiboSetup.swift in Sources */ = {isa = PBXBuildFile; fileRef = " + fileID +
                   " /* QuiboSetup.swift */; };\n");
  insertBefore(expected, "/* Begin PBXFileReference section */", "/* End PBXFileReference section */",
               "\t\t" + fileID +
                   " /* QuiboSetup.swift */ = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; "
                   "path = QuiboSetup.swift; sourceTree = \"<group>\"; };\n");
  // The first "\t\t\t);" after the group's header closes its children array; the same holds below
  // for the Sources phase's files.
  insertBefore(expected, std::string(uiKitAppGroup) + " /* UIKitApp */ = {", "\t\t\t);",
               "\t\t\t\t" + fileID + " /* QuiboSetup.swift */,\n");
  insertBefore(expected, std::string(uiKitAppSources) + " /* Sources */ = {", "\t\t\t);",
               "\t\t\t\t" + buildID + " /* QuiboSetup.swift in Sources */,\n");
  // OTHER_SWIFT_FLAGS sorts just before PRODUCT_BUNDLE_IDENTIFIER in this configuration, so that
  // is where the new line is expected.
  insertBefore(expected, std::string(uiKitAppDebug) + " /* Debug */ = {", "\t\t\t\tPRODUCT_BUNDLE_IDENTIFIER",
               "\t\t\t\tOTHER_SWIFT_FLAGS = \"-D QUIBO\";\n");
  replaceAfter(expected, std::string(uiKitAppRelease) + " /* Release */ = {", "\t\t\t\t\t\"-ObjC\",\n",
               "\t\t\t\t\t\"-ObjC\",\n\t\t\t\t\t\"-lz\",\n");
  replaceAfter(expected, std::string(uiKitTestsDebug) + " /* Debug */ = {", "\t\t\t\tSWIFT_EMIT_LOC_STRINGS = NO;\n", "");
  EXPECT_EQ(result, expected);
  if (Plparse::available()) {
    // A single empty string is expected here, one result for the one file checked, when the
    // external checker is present.
    EXPECT_EQ(Plparse::failures({result}), std::vector<std::string>(1));
  }

  const PBXProjectFile again(result);
  // Exactly two objects were added: the file reference and the build file.
  EXPECT_EQ(again.objectOrder().size(), file.objectOrder().size() + 2);
  EXPECT_EQ(again.isa(fileID), "PBXFileReference");
  EXPECT_EQ(again.objects().at(buildID).value->value("fileRef")->text, fileID);
  EXPECT_EQ(objectNamed(again, uiKitAppGroup).value("children")->strings().back(), fileID);
  EXPECT_EQ(objectNamed(again, uiKitAppSources).value("files")->strings().back(), buildID);
  const auto targets = again.targets();
  ASSERT_EQ(targets.size(), 2U);
  // Target 0 is the app, as the group and build phase IDs used above belong to it.
  EXPECT_EQ(again.buildSetting("OTHER_SWIFT_FLAGS", targets[0], "Debug")->text, "-D QUIBO");
  EXPECT_EQ(again.buildSetting("OTHER_LDFLAGS", targets[0], "Release")->strings(),
            (std::vector<std::string>{"$(inherited)", "-ObjC", "-lz"}));
  // The line was removed only from the test target's Debug configuration, so its Release
  // configuration still has the setting.
  EXPECT_EQ(again.buildSetting("SWIFT_EMIT_LOC_STRINGS", targets[1], "Debug"), nullptr);
  EXPECT_EQ(again.buildSetting("SWIFT_EMIT_LOC_STRINGS", targets[1], "Release")->text, "NO");
}

TEST(PBXProjectEditing, AddsAPackageWithNewSectionsToTheSwiftUIProject) {
  const std::string original = ProjectFixtures::read(ProjectFixtures::swiftUIProject);
  const PBXProjectFile file(original);
  // IDs of the app's native target and the project object in the SwiftUI fixture.
  const char* const app = "5E0A11F72D1B4C3A00F1E2D3";
  const char* const project = "5E0A11F02D1B4C3A00F1E2D3";
  auto taken = takenIDs(file);
  // The seeds differ per object kind, and the first ID is added to `taken` before the second is
  // made.
  const std::string reference = PBXProjectFile::newID("XCRemoteSwiftPackageReference quibo", taken);
  taken.insert(reference);
  const std::string product = PBXProjectFile::newID("XCSwiftPackageProductDependency Quibo", taken);

  const std::string newSections =
      "\n/* Begin XCRemoteSwiftPackageReference section */\n\t\t" + reference +
      " /* XCRemoteSwiftPackageReference \"quibo\" */ = {\n\t\t\tisa = XCRemoteSwiftPackageReference;\n"
      "\t\t\trepositoryURL = \"https://example.com/quibo.git\";\n\t\t\trequirement = {\n"
      "\t\t\t\tkind = upToNextMajorVersion;\n\t\t\t\tminimumVersion = 1.0.0;\n\t\t\t};\n\t\t};\n"
      "/* End XCRemoteSwiftPackageReference section */\n\n/* Begin XCSwiftPackageProductDependency section */\n\t\t" +
      product + " /* Quibo */ = {\n\t\t\tisa = XCSwiftPackageProductDependency;\n\t\t\tpackage = " + reference +
      " /* XCRemoteSwiftPackageReference \"quibo\" */;\n\t\t\tproductName = Quibo;\n\t\t};\n"
      "/* End XCSwiftPackageProductDependency section */\n";
  TextEdits edits;
  // Appending after the last section's End line, newSections' leading line feed leaves one blank
  // line, as between existing sections.
  const std::size_t last = file.sectionEnds().back().endLineEnd;
  edits.add(last, last, newSections);
  file.insertElement(*objectNamed(file, app).value("packageProductDependencies"), product + " /* Quibo */", "\t\t\t",
                     edits);
  // The project object has no packageReferences key yet, so it is added as a new sorted entry
  // whose value is a complete array written by arrayText.
  file.addEntry(objectNamed(file, project), "packageReferences",
                PBXProjectFile::arrayText({reference + " /* XCRemoteSwiftPackageReference \"quibo\" */"}, "\t\t\t"),
                edits);
  // This is the app target's Debug configuration, as the ENABLE_PREVIEWS checks at the end of the
  // test confirm.
  const PBXEntry& previews = *objectNamed(file, "5E0A121B2D1B4C3B00F1E2D3").value("buildSettings")->entry("ENABLE_PREVIEWS");
  file.removeLines(static_cast<std::size_t>(previews.keyStart), static_cast<std::size_t>(previews.end), edits);
  const std::string result = edits.apply(file.bytes());

  std::string expected = original;
  // The expected text inserts before the line feed that ends the XCConfigurationList End line, the
  // last section, instead of after it. That is why the leading and trailing line feeds of
  // newSections are moved around here.
  insertBefore(expected, "/* End XCConfigurationList section */", "\n", "\n" + newSections.substr(0, newSections.size() - 1));
  // The anchor includes productName, so it picks the close of packageProductDependencies, the
  // array just before that key.
  insertBefore(expected, std::string(app) + " /* SwiftUIApp */ = {", "\t\t\t);\n\t\t\tproductName",
               "\t\t\t\t" + product + " /* Quibo */,\n");
  // packageReferences sorts before preferredProjectObjectVersion, so the new entry is expected
  // just above that line.
  insertBefore(expected, std::string(project) + " /* Project object */ = {", "\t\t\tpreferredProjectObjectVersion",
               "\t\t\tpackageReferences = (\n\t\t\t\t" + reference +
                   " /* XCRemoteSwiftPackageReference \"quibo\" */,\n\t\t\t);\n");
  replaceAfter(expected, "5E0A121B2D1B4C3B00F1E2D3 /* Debug */ = {", "\t\t\t\tENABLE_PREVIEWS = YES;\n", "");
  EXPECT_EQ(result, expected);
  if (Plparse::available()) {
    EXPECT_EQ(Plparse::failures({result}), std::vector<std::string>(1));
  }

  const PBXProjectFile again(result);
  const auto sections = again.sectionEnds();
  // The fixture has 13 sections, so the two new ones are the 14th and 15th, at the end.
  ASSERT_EQ(sections.size(), 15U);
  EXPECT_EQ(sections[13].name, "XCRemoteSwiftPackageReference");
  EXPECT_EQ(sections[14].name, "XCSwiftPackageProductDependency");
  EXPECT_EQ(again.objectIDs("XCSwiftPackageProductDependency"), std::vector<std::string>{product});
  EXPECT_EQ(objectNamed(again, app).value("packageProductDependencies")->strings(), std::vector<std::string>{product});
  EXPECT_EQ(again.rootObject()->value("packageReferences")->strings(), std::vector<std::string>{reference});
  EXPECT_EQ(again.objects().at(reference).value->value("requirement")->value("minimumVersion")->text, "1.0.0");
  const auto targets = again.targets();
  EXPECT_EQ(again.buildSetting("ENABLE_PREVIEWS", targets.at(0), "Debug"), nullptr);
  EXPECT_EQ(again.buildSetting("ENABLE_PREVIEWS", targets.at(0), "Release")->text, "YES");
}

// The whole way an install takes on disk: read through the text layer, plan,
// finish, apply with a backup, read back, restore.
TEST(PBXProjectEditing, AppliesAndRestoresAnInstallOnTheUIKitProjectFolder) {
  // The fixture folder is copied so the install and the restore can write to disk without touching
  // the shared fixtures.
  const TestSupport::TemporaryFolder temporary("uikit-install");
  const std::string root = (temporary.path() / "UIKitApp").string();
  std::filesystem::copy(ProjectFixtures::folder() + "/UIKitApp", root, std::filesystem::copy_options::recursive);
  const auto disk = std::make_shared<LocalFileSystem>(std::vector<std::string>{temporary.path().string()});
  const char* const projectPath = "UIKitApp.xcodeproj/project.pbxproj";
  const char* const appPlist = "UIKitApp/Info.plist";
  const char* const testsPlist = "UIKitAppTests/Info.plist";
  std::map<std::string, std::string> originals;
  // Each original file is read before anything is written, so the restore at the end can be
  // compared byte for byte.
  for (const char* path : {projectPath, appPlist, testsPlist}) originals[path] = *disk->read(InstallerPath::join(root, path));

  TextLayer layer(disk);
  const PBXProjectFile project(*layer.read(InstallerPath::join(root, projectPath)));
  std::string fileID;
  std::string buildID;
  // The project edits are planned on the text returned through the text layer, and project.text()
  // becomes the change's "before" value.
  const std::string projectAfter = uiKitInstallEdits(project, fileID, buildID).apply(project.bytes());
  const auto plistAfter = [&](const char* path) {
    const InfoPlistEditor editor(*layer.read(InstallerPath::join(root, path)));
    // The "&" in the value is written as "&amp;" in the plist XML, as the checks below confirm.
    return editor.adding({{"QuiboKey", "a & b"}}, {{"LSApplicationQueriesSchemes", {"quibo"}}}).text;
  };
  InstallPlan plan{.kind = InstallerKind::xcode, .action = InstallPlan::Action::install};
  plan.changes = {{.path = projectPath, .before = project.text(), .after = projectAfter},
                  {.path = appPlist, .before = *layer.read(InstallerPath::join(root, appPlist)), .after = plistAfter(appPlist)},
                  {.path = testsPlist, .before = *layer.read(InstallerPath::join(root, testsPlist)), .after = plistAfter(testsPlist)},
                  {.path = "UIKitApp/QuiboSetup.swift", .after = "import Quibo\n"}};
  const InstallPlan finished = InstallerApplier::prepare(plan, root, layer);
  // prepare can block the plan; the message is streamed only when the assertion fails, which is
  // exactly when blockedMessage has a value to dereference.
  ASSERT_FALSE(finished.blockedMessage) << *finished.blockedMessage;
  // apply writes the changes and returns a backup stored under the backups folder with the "s1"
  // label; restore later needs that backup.
  const InstallerBackup backup = InstallerApplier::apply(finished, root, *disk, (temporary.path() / "backups").string(), "s1");

  const PBXProjectFile written(*disk->read(InstallerPath::join(root, projectPath)));
  EXPECT_EQ(written.isa(fileID), "PBXFileReference");
  // The project bytes on disk match the planned text exactly, because the fixture has no CR line
  // endings to convert back.
  EXPECT_EQ(written.text(), projectAfter);  // the project file is all line feeds already
  for (const char* path : {appPlist, testsPlist}) {
    const std::string text = *disk->read(InstallerPath::join(root, path));
    EXPECT_NO_THROW(InfoPlistEditor::validate(text)) << path;
    EXPECT_NE(text.find("<string>a &amp; b</string>"), std::string::npos) << path;
  }
  // The CRLF file stays CRLF throughout, its new lines included.
  const std::string crlf = *disk->read(InstallerPath::join(root, testsPlist));
  std::size_t bareLineFeeds = 0;
  // Counts line feeds not preceded by a carriage return. A byte at index 0 cannot have a CR before
  // it, so it is counted when it is a line feed.
  for (std::size_t i = 0; i < crlf.size(); ++i) bareLineFeeds += crlf[i] == '\n' && (i == 0 || crlf[i - 1] != '\r');
  EXPECT_EQ(bareLineFeeds, 0U);
  // The inserted key and string lines use "\r\n" as well, so the line-ending conversion applied to
  // the new content too, not just to the unchanged lines.
  EXPECT_NE(crlf.find("\t<key>QuiboKey</key>\r\n\t<string>a &amp; b</string>\r\n"), std::string::npos);
  EXPECT_EQ(*disk->read(InstallerPath::join(root, "UIKitApp/QuiboSetup.swift")), "import Quibo\n");

  InstallerApplier::restore(backup, *disk);
  // Restore must give back every original byte, and the created file must no longer exist.
  for (const auto& [path, text] : originals) EXPECT_EQ(*disk->read(InstallerPath::join(root, path)), text) << path;
  EXPECT_FALSE(disk->exists(InstallerPath::join(root, "UIKitApp/QuiboSetup.swift")));
}

TEST(PBXProjectEditing, AddsObjectsToTheirSectionsInIsaOrder) {
  // Sections out of order in the file: they are taken by their Begin lines.
  const std::string text =
      "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tobjects = {\n\n"
      "/* Begin PBXBuildFile section */\n\t\tB1 = {isa = PBXBuildFile; };\n/* End PBXBuildFile section */\n\n"
      "/* Begin PBXProject section */\n\t\tP1 = {\n\t\t\tisa = PBXProject;\n\t\t};\n/* End PBXProject section */\n\n"
      "/* Begin XCConfigurationList section */\n\t\tL1 = {isa = XCConfigurationList; };\n"
      "/* End XCConfigurationList section */\n\t};\n\trootObject = P1;\n}\n";
  // The map keys are isa names, and std::map iterates them in sorted order, whatever order the
  // initializer lists them in. The objects of one isa keep their given order, so D1 precedes D2.
  const std::map<std::string, std::vector<std::string>, std::less<>> objects = {
      {"XCSwiftPackageProductDependency",
       {"\t\tD1 = {isa = XCSwiftPackageProductDependency; };\n", "\t\tD2 = {isa = XCSwiftPackageProductDependency; };\n"}},
      {"XCRemoteSwiftPackageReference", {"\t\tR1 = {isa = XCRemoteSwiftPackageReference; };\n"}},
      {"PBXFrameworksBuildPhase", {"\t\tW1 = {isa = PBXFrameworksBuildPhase; };\n"}},
      {"PBXContainerItemProxy", {"\t\tC1 = {isa = PBXContainerItemProxy; };\n"}},
      {"PBXBuildFile", {"\t\tB2 = {isa = PBXBuildFile; };\n"}},
  };
  // Expected result: B2 joins the existing PBXBuildFile section before its End line. The new
  // sections come in before the first existing Begin line that sorts after them, each followed by
  // a blank line. The sections that sort after all existing ones are added after the last End
  // line, each preceded by a blank line.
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
                     // PBXBuildFile sorts before PBXGroup, so only PBXProject's Begin line
                     // qualifies. The new section goes before it, with a blank line added that the
                     // original did not have.
                     f.addObjects({{"PBXGroup", {"\t\tG = {isa = PBXGroup; };\n"}}}, e);
                   }),
            "{\n\tobjects = {\n/* Begin PBXGroup section */\n\t\tG = {isa = PBXGroup; };\n/* End PBXGroup section */\n\n"
            "/* Begin PBXProject section */\n\t\tP = {isa = PBXProject; };\n/* End PBXProject section */\n"
            "/* Begin PBXBuildFile section */\n/* End PBXBuildFile section */\n\t};\n}\n");
}

TEST(PBXProjectEditing, AddsObjectsAtTheDictionarysEnd) {
  // Neither input below has any section comments, so addObjects has no section to join and no
  // Begin line to sort against.
  const auto group = [](const PBXProjectFile& f, TextEdits& e) {
    f.addObjects({{"PBXGroup", {"\t\tG = {isa = PBXGroup; };\n", "\t\tH = {isa = PBXGroup; };\n"}}}, e);
  };
  // The closing brace on its own line: a blank line, then a new section.
  EXPECT_EQ(edited("{\n\tobjects = {\n\t\tA = {isa = PBXFileReference; };\n\t};\n}\n", group),
            "{\n\tobjects = {\n\t\tA = {isa = PBXFileReference; };\n\n/* Begin PBXGroup section */\n"
            "\t\tG = {isa = PBXGroup; };\n\t\tH = {isa = PBXGroup; };\n/* End PBXGroup section */\n\t};\n}\n");
  // Even an objects dictionary with no entries gets the new section before its closing brace's
  // line.
  EXPECT_EQ(edited("{objects = {\n};}", group),
            "{objects = {\n\n/* Begin PBXGroup section */\n\t\tG = {isa = PBXGroup; };\n\t\tH = {isa = PBXGroup; };\n"
            "/* End PBXGroup section */\n};}");
  // The brace shares its line: the objects alone, after a line feed.
  EXPECT_EQ(edited("{objects = {A = {isa = PBXFileReference; }; };}", group),
            "{objects = {A = {isa = PBXFileReference; }; \n\t\tG = {isa = PBXGroup; };\n\t\tH = {isa = PBXGroup; };\n};}");
}

}  // namespace
}  // namespace Kestrel::PBXProjectEditingTests
