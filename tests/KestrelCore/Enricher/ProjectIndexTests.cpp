/*
 * Exercises ProjectIndex from single lines up to a directory tree: per-extension scanning into
 * kind and value entries, line numbering and the per-line character limit, the isIndexableString
 * filter, lookup and storyboardElement, the JSON form of Entry, and build under a file budget and
 * a byte budget. Single-line tests go through scan, which returns entries in the order they were
 * recorded, so every expected list also fixes that order. The ProjectIndexBuild fixture writes
 * real files whose only string names the file itself, so the entries show which files build chose
 * to read. A last test times worst-case lines for each pattern against a shared bound.
 */
#include "KestrelCore/Enricher/ProjectIndex.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/JSONTesting.hpp"
#include "TestSupport/SampleTicket.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::ProjectIndexTests {
namespace {

namespace fs = std::filesystem;
using Kind = ProjectIndex::EntryKind;
using Found = std::vector<std::pair<Kind, std::string>>;

// Uses a fresh index with a fixed root and file name on every call, so entries from one case never
// carry into the next, and the pairs keep the order in which the entries were added.
Found scan(std::string_view text, std::string_view ext) {
  ProjectIndex index("/p");
  index.add(text, "F.x", ext);
  Found found;
  for (const ProjectIndex::Entry& entry : index.entries) found.emplace_back(entry.kind, entry.value);
  return found;
}

TEST(ProjectIndexScan, OneLinePerCase) {
  struct Case {
    std::string ext;
    std::string line;
    Found expected;
  };
  // Empty expectations mark lines the scanner must pass over: lines whose first text is //, import
  // lines, an Objective-C #import, lines opening with * as inside block comments, and
  // single-quoted text in Swift. Each literal of a ternary is recorded once as an identifier,
  // while a lone literal in the same call is recorded twice.
  const std::vector<Case> cases = {
      {"swift", R"(    Text("Hello world"))", {{Kind::string, "Hello world"}}},
      {"swift", R"(    // Text("Hello world"))", {}},
      {"swift", R"(import Foundation "x y")", {}},
      {"m", R"(#import "Header Name.h")", {}},
      {"swift", R"( * Shows "Some text")", {}},
      // Patterns 1 and 2 both record it, the modifier call does not again.
      {"swift", R"(.accessibilityIdentifier("save"))",
       {{Kind::identifier, "save"}, {Kind::identifier, "save"}, {Kind::string, "save"}}},
      {"swift", R"(.accessibilityIdentifier(isOn ? "on" : "off"))",
       {{Kind::identifier, "on"}, {Kind::identifier, "off"}, {Kind::string, "on"}, {Kind::string, "off"}}},
      {"swift", R"(button.accessibilityIdentifier = "pay")", {{Kind::identifier, "pay"}, {Kind::string, "pay"}}},
      {"swift", "struct LoginView: View {", {{Kind::type, "LoginView"}}},
      {"kt", "@Composable fun LoginScreen(state: State) {", {{Kind::type, "LoginScreen"}}},
      {"kt", "@Composable\tinternal fun Cart() = Unit", {{Kind::type, "Cart"}}},
      {"ts", "const CartBadge = () => null; let count = 1", {{Kind::type, "CartBadge"}}},
      {"kt", R"(Modifier.testTag("login_button"))", {{Kind::identifier, "login_button"}}},
      {"jsx", R"(<View testID={'cart'} />)", {{Kind::identifier, "cart"}, {Kind::string, "cart"}}},
      {"swift", R"(row.kestrelSource(#file).kestrelID("row"))", {{Kind::identifier, "row"}, {Kind::string, "row"}}},
      {"swift", R"(row.kestrelSource(line: 3))", {}},
      {"storyboard", R"(<button id="abc-de-fgh" title="Sign In" customClass="PrimaryButton"/>)",
       {{Kind::storyboardID, "abc-de-fgh"}, {Kind::string, "Sign In"}, {Kind::type, "PrimaryButton"}}},
      {"xib", R"(<label text="PrimaryButton" userLabel="x"/>)", {{Kind::string, "PrimaryButton"}}},
      {"xml", R"(<Button android:id="@+id/login_button" android:text="@string/login" />)",
       {{Kind::resourceID, "login_button"}}},
      {"xml", R"(<TextView android:id="@id/title" android:hint="Your name" />)",
       {{Kind::resourceID, "title"}, {Kind::string, "Your name"}}},
      {"xml", R"(<string name="greeting" translatable="false">Hello there</string>)", {{Kind::string, "Hello there"}}},
      // Web test ids; "testid=" is not an id attribute (the look-behind).
      {"tsx", R"(<Button data-testid="submit-btn" />)",
       {{Kind::identifier, "submit-btn"}, {Kind::string, "submit-btn"}}},
      {"html", R"(<div id="hero" data-cy='banner'>)",
       {{Kind::identifier, "banner"}, {Kind::identifier, "hero"}, {Kind::string, "hero"}}},
      {"js", R"(document.getElementById('menu'))", {{Kind::identifier, "menu"}, {Kind::string, "menu"}}},
      {"swift", R"(let id = "hero")", {{Kind::string, "hero"}}},  // web patterns for web files only
      {"tsx", R"(<p className="intro">Welcome back</p>)",
       {{Kind::string, "intro"}, {Kind::string, "Welcome back"}}},
      {"dart", R"(Text('Good morning'))", {{Kind::string, "Good morning"}}},
      {"swift", R"(Text('Good morning'))", {}},  // single quotes only where they quote strings
  };
  // Streams the extension and the line on failure, since the loop otherwise gives no hint of which
  // case broke.
  for (const Case& c : cases) EXPECT_EQ(scan(c.line, c.ext), c.expected) << c.ext << ": " << c.line;
}

TEST(ProjectIndexScan, LinesCountFromOneAndKeepEditorNumbers) {
  ProjectIndex index("/p");
  const std::string longLine = "Text(\"" + std::string(1995, 'x') + " long\")";  // over 2000 characters
  // CR LF ends, an over-long line, a line with an invalid byte, and the
  // modifier call's repeat check confined to its own line.
  index.add("Text(\"First one\")\r\n" + longLine + "\r\n\r\nText(\"Fourth \xFF\")\r\n" +
                ".accessibilityIdentifier(\"save\")\n.accessibilityIdentifier(flag ? \"save\" : \"x\")",
            "Sources/A.swift", "swift");
  std::vector<std::tuple<Kind, std::string, std::int64_t>> found;
  for (const ProjectIndex::Entry& e : index.entries) {
    EXPECT_EQ(e.file, "Sources/A.swift");
    found.emplace_back(e.kind, e.value, e.line);
  }
  const std::vector<std::tuple<Kind, std::string, std::int64_t>> expected = {
      {Kind::string, "First one", 1},     {Kind::string, "Fourth \xEF\xBF\xBD", 4},
      {Kind::identifier, "save", 5},      {Kind::identifier, "save", 5},
      {Kind::string, "save", 5},          {Kind::identifier, "save", 6},
      {Kind::identifier, "x", 6},         {Kind::string, "save", 6},
  };
  EXPECT_EQ(found, expected);

  // The limit counts characters, not bytes.
  const auto accents = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\xC3\xA9";
    return text;
  };
  ProjectIndex wide("/p");
  // The first line has 13 + 1500 + 15 = 1528 characters but 3028 bytes and is read; the second
  // passes 2000 characters and is skipped. A struct after a trailing // is still found, so the
  // type entry shows which lines were read.
  wide.add("let a = 1 // " + accents(1500) + " struct Wide {}\nlet b = 2 // " + accents(2001) + " struct Skipped {}",
           "W.swift", "swift");
  ASSERT_EQ(wide.entries.size(), 1u);
  EXPECT_EQ(wide.entries[0].value, "Wide");
}

TEST(ProjectIndexStringFilter, WhatCountsAsVisibleText) {
  for (const char* accepted : {"OK", "Sign in", "$4.99", "Version 1.2", "  Padded  ", "Save_Now", "$$", "über",
                               "a\\(b)cdef"}) {
    EXPECT_TRUE(ProjectIndex::isIndexableString(accepted)) << accepted;
  }
  // Rejected values include identifier-like, dotted, path, colour, URL, handle, placeholder-only
  // and percentage forms, a padded single letter, and text ending in a full stop.
  for (const char* rejected : {"user_id", "com.example.app", "v1.2", "12", "/usr/lib", "#FF0000", "a", " a\t",
                               "https://x.y", "@handle", "\\(x)", "42%", "ünter_x", "Done.", ""}) {
    EXPECT_FALSE(ProjectIndex::isIndexableString(rejected)) << rejected;
  }
  // 160 characters is the longest accepted; one more is rejected.
  EXPECT_TRUE(ProjectIndex::isIndexableString(std::string(160, 'a')));
  EXPECT_FALSE(ProjectIndex::isIndexableString(std::string(161, 'a')));
  // Characters are user-perceived ones, and marks count as letters.
  EXPECT_TRUE(ProjectIndex::isIndexableString("e\xCC\x81\xCC\x81o\xCC\x81\xCC\x81"));
  EXPECT_FALSE(ProjectIndex::isIndexableString("e\xCC\x81\xCC\x81"));
  // Digits carrying marks are not taken as a bare number the way "12" is.
  EXPECT_TRUE(ProjectIndex::isIndexableString("1\xCC\x81 2\xCC\x81"));
}

TEST(ProjectIndexLookup, CaseAndKinds) {
  ProjectIndex index("/p");
  index.add(".accessibilityIdentifier(\"save\")\n<Button id=\"x\">", "A.swift", "swift");
  // The storyboard title starts with a precomposed capital É, which the lookups below reach
  // through lower-casing and canonical equivalence.
  index.add("<b id=\"ab1-cd-ef2\" title=\"\xC3\x89" "CRAN\"/>", "Main.storyboard", "storyboard");
  const auto kinds = [](const std::vector<ProjectIndex::Entry>& found) {
    std::vector<std::pair<Kind, std::int64_t>> out;
    for (const auto& e : found) out.emplace_back(e.kind, e.line);
    return out;
  };
  // Matching ignores case and returns only the kinds asked for; both identifier entries of the
  // line come back.
  EXPECT_EQ(kinds(index.lookup("SAVE", {Kind::identifier})),
            (std::vector<std::pair<Kind, std::int64_t>>{{Kind::identifier, 1}, {Kind::identifier, 1}}));
  EXPECT_EQ(kinds(index.lookup("Save", {Kind::string, Kind::type})),
            (std::vector<std::pair<Kind, std::int64_t>>{{Kind::string, 1}}));
  // Only whole values match: a prefix finds nothing.
  EXPECT_TRUE(index.lookup("sav", {Kind::identifier}).empty());
  // Root-locale lower-casing, and canonically equivalent forms.
  EXPECT_EQ(index.lookup("e\xCC\x81" "cran", {Kind::string}).size(), 1u);
  // An empty kind list selects nothing, even for a value that is present.
  EXPECT_EQ(index.lookup("\xC3\xA9" "cran", {}).size(), 0u);

  ASSERT_TRUE(index.storyboardElement("ab1-cd-ef2"));
  EXPECT_EQ(index.storyboardElement("ab1-cd-ef2")->file, "Main.storyboard");
  // storyboardElement compares ids exactly, unlike lookup.
  EXPECT_FALSE(index.storyboardElement("AB1-CD-EF2"));
}

TEST(ProjectIndexEntry, JSONNeedsAllFourKeys) {
  const ProjectIndex::Entry entry{Kind::storyboardID, "ab1-cd-ef2", "Main.storyboard", 12};
  // Keys come out in the order kind, value, file, line, with the kind written as its case name.
  EXPECT_EQ(TestSupport::compact(entry),
            R"({"kind":"storyboardID","value":"ab1-cd-ef2","file":"Main.storyboard","line":12})");
  TestSupport::expectRoundTrip(entry);
  // Each broken object lacks one of the four keys or spells the kind with a capital, and decoding
  // must reject it.
  for (const char* broken : {R"({"file":"a","kind":"type","line":1})", R"({"kind":"type","line":1,"value":"v"})",
                             R"({"file":"a","kind":"Type","line":1,"value":"v"})",
                             R"({"file":"a","line":1,"value":"v"})", R"({"file":"a","kind":"type","value":"v"})"}) {
    TestSupport::decodeError<ProjectIndex::Entry>(broken);
  }
}

// A project on disk. Each source file says its own name in a string, so
// the entries tell which files were read.
class ProjectIndexBuild : public testing::Test {
 protected:
  // Creates any missing parent folders and writes in binary mode, so line ends and invalid bytes
  // reach the disk unchanged.
  void write(const std::string& relative, const std::string& text) {
    const fs::path path = root() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Each source file holds one Text call naming its own relative path, which filesRead checks.
  void source(const std::string& relative) { write(relative, "Text(\"Screen " + relative + "\")\n"); }

  // Holds only when each file read yields exactly one entry: it checks that pairing and that
  // fileCount equals the number of distinct files.
  std::set<std::string> filesRead(const ProjectIndex& index) {
    std::set<std::string> files;
    for (const ProjectIndex::Entry& entry : index.entries) {
      EXPECT_EQ(entry.value, "Screen " + entry.file);
      files.insert(entry.file);
    }
    EXPECT_EQ(static_cast<std::int64_t>(files.size()), index.fileCount);
    return files;
  }
  const fs::path& root() const { return folder.path(); }

  TestSupport::TemporaryFolder folder{"kestrel-project-index"};
};

TEST_F(ProjectIndexBuild, FileBudgetTakesFilesInNameOrder) {
  for (const char* name : {"e.swift", "c.swift", "a.swift", "d.swift", "b.swift"}) source(name);
  ProjectIndex index(root().string());
  // The files were created in a scrambled order, and a budget of two takes the first two by name.
  index.build(2, 1 << 20);
  EXPECT_EQ(filesRead(index), (std::set<std::string>{"a.swift", "b.swift"}));
  // A rebuild starts over, so a zero budget leaves no entries from the earlier build.
  index.build(0, 1 << 20);
  EXPECT_TRUE(index.entries.empty());
  EXPECT_EQ(index.fileCount, 0);
  // A negative byte budget reads nothing.
  index.build(10, -1);
  EXPECT_EQ(index.fileCount, 0);
  // A root that does not exist gives an empty index rather than an error.
  ProjectIndex missing((root() / "nowhere").string());
  missing.build(10, 1 << 20);
  EXPECT_EQ(missing.fileCount, 0);
}

TEST_F(ProjectIndexBuild, PrunedAndHiddenFoldersAreNotEntered) {
  for (const char* name :
       {"App/Main.swift", "App/deep/er/View.swift", "node_modules/x.swift", "App/sub/Pods/y.swift",
        "App/Assets.xcassets/z.swift", "Lib.framework/w.swift", "App/build/out.swift", ".git/h.swift",
        "App/.hidden.swift", "App/Notes.md", "Web/page.tsx", "res/layout/main.xml", "App/res/values/strings.xml",
        "config/other.xml", "App/resources/thing.xml"}) {
    source(name);
  }
  fs::create_directories(root() / "outside");
  source("outside/Linked.swift");
  // The link inside App points at a folder that build also reaches directly under the root; the
  // count below shows it adds no second reading of Linked.swift.
  fs::create_symlink(root() / "outside", root() / "App" / "linked");
  // The trailing slash on the root does not reach the entry paths, which stay relative, as in
  // "App/Main.swift".
  ProjectIndex index(root().string() + "/");
  // A budget of 100 holds nothing back, so what is missing is left out by path: node_modules,
  // Pods, .xcassets, .framework, build and dot-named entries, Markdown files, and XML outside res
  // folders.
  index.build(100, 1 << 20);
  // XML is read in res folders only; its scan finds no string in these
  // lines, so it counts without entries.
  EXPECT_EQ(index.fileCount, 6);
  EXPECT_EQ(
      [&] {
        std::set<std::string> files;
        for (const auto& e : index.entries) files.insert(e.file);
        return files;
      }(),
      (std::set<std::string>{"App/Main.swift", "App/deep/er/View.swift", "Web/page.tsx", "outside/Linked.swift"}));
}

TEST_F(ProjectIndexBuild, UnreadableFilesAreReplacedByTheNext) {
  // With 5000 spaces after its line, this file is over the 1000-byte budget.
  write("a_big.swift", "Text(\"Screen a_big.swift\")\n" + std::string(5000, ' '));
  // Valid text followed by bytes that are not UTF-8; build skips the file whole, whereas add alone
  // turns a bad byte into the replacement character.
  write("b_bad.swift", "Text(\"Screen b_bad.swift\")\n\xFF\xFE");
  // A FIFO named like a source file; opening it for reading would wait for a writer, and build
  // does not read it.
  ASSERT_EQ(::mkfifo((root() / "c_fifo.swift").c_str(), 0600), 0);
  write("huge.txt", std::string(5000, 'x'));
  // A .swift link to an oversized text file, then a folder with a .swift name; like the three
  // entries before them, neither takes a place in the budget of two, which f and g fill.
  fs::create_symlink(root() / "huge.txt", root() / "d_link.swift");
  fs::create_directory(root() / "e_folder.swift");
  for (const char* name : {"f.swift", "g.swift", "h.swift"}) source(name);
  ProjectIndex index(root().string());
  index.build(2, 1000);
  EXPECT_EQ(filesRead(index), (std::set<std::string>{"f.swift", "g.swift"}));
}

// Each pattern's worst line, just within the length the index reads, a
// hundred times over: spaces around optional signs, openings with no
// closing after them, long runs of white space between tags.
TEST(ProjectIndexScan, WorstLinesAreReadInLinearTime) {
  // Each call yields 100 lines sized to maxLineCharacters, so the length check skips none of them.
  const auto lines = [](std::string_view before, std::string_view piece, std::string_view after) {
    return TestSupport::longLines(100, ProjectIndex::maxLineCharacters, before, piece, after);
  };
  const std::pair<std::string, std::string> files[] = {
      {"swift", lines("accessibilityIdentifier", " ", "x \"a\" \"b\"")},
      {"swift", lines("", ".accessibilityIdentifier(\"\"", "")},
      {"tsx", lines("testID=", " ", "x 'a' 'b'")},
      {"tsx", lines("data-testid=", " ", "x 'a' 'b'")},
      {"tsx", lines("id=", " ", "x 'a' 'b'")},
      {"tsx", lines(">", " ", "a" + std::string(100, ' ') + std::string(121, 'b') + "< 'a' 'b'")},
      {"tsx", lines("", "> a ", "")},
      {"tsx", lines("", "\"\\", "")},
      {"xml", lines("", "<string name=\"a\"", "")},
      {"xml", lines("", "<string name=\"a\">b</strin", "")},
      {"kt", lines("@Composable", " a", "")},
      {"storyboard", lines("", "text=\"a", "")},
  };
  for (const auto& [ext, text] : files) {
    // Only the first 40 characters label a failure, since the texts are long.
    EXPECT_LT(TestSupport::timeTaken([&] { scan(text, ext); }), TestSupport::longInputBound) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace Kestrel::ProjectIndexTests
