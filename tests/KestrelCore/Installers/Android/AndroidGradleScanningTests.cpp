/*
 * Tests the text scanners the Android installer runs on Gradle scripts. These are the code mask
 * that marks each byte as code or not, the line-comment check, the search for a named block, a
 * block's indent, statement splitting, inserting a line into a block, and the separator placed
 * before an appended block. Each test is a table of scripts with expected results, and the script
 * is printed when a case fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

namespace Kestrel::AndroidGradleScanningTests {
namespace {

using Block = AndroidInstaller::Block;

// The mask drawn as text: "c" for code, "." for the rest.
std::string drawnMask(std::string_view script) {
  std::string drawn;
  // The mask has one entry per script byte, so the drawing always has the script's length.
  for (const bool code : AndroidInstaller::codeMask(script)) drawn += code ? 'c' : '.';
  return drawn;
}

std::optional<Block> findWhole(std::string_view name, std::string_view script) {
  // Searches from offset 0 to the end of the script, so only top-level blocks are found.
  return AndroidInstaller::findBlock(name, script, 0, script.size());
}

TEST(AndroidGradleScanning, CodeMaskRules) {
  struct Case {
    std::string script, mask;
  };
  // For example, "a//b\nc" draws "c...cc": the comment covers "//b" but not the line feed after
  // it. An unterminated block comment or triple-quoted string runs to the end of the script. A
  // backslash outside a literal is code.
  const Case cases[] = {
      {"a//b\nc", "c...cc"},
      {"a/*b*/c", "c.....c"},
      // The close must begin after the opening pair.
      {"/*/ x */y", "........c"},
      {"/*/", "..."},
      {"x/* open", "c......."},
      {"\"a\\\"{\"b", "......c"},
      {"'it\\'s {'x", ".........c"},
      // A line feed ends a one-line literal without belonging to it.
      {"'ab\ncd", "...ccc"},
      {"\"a\\\nb\"c", "......c"},
      {"\"\"\"a\n\"b\"\n\"\"\"c", "............c"},
      {"'''a\\'''b", "........c"},
      {"\"\"\"open\nstill", "............."},
      {"\"\"x", "..c"},
      {"x\\y", "ccc"},
  };
  for (const Case& c : cases) EXPECT_EQ(drawnMask(c.script), c.mask) << c.script;
}

TEST(AndroidGradleScanning, LineCommentTestTracksQuotesWithoutEscapes) {
  struct Case {
    std::string script;
    std::size_t offset;
    bool after;
  };
  // The check returns true only when a "//" outside quotes comes before the offset on the same
  // line. An offset past the end still counts, as in "x // y" at 100. A line feed ends the
  // comment.
  const Case cases[] = {
      {"// x", 3, true},
      {"a // b", 2, false},  // the comment begins at the offset
      {"a // b", 4, true},
      {"a /", 3, false},
      {"\"http://x\" y", 11, false},
      {"'a' // y", 7, true},
      // Without escapes the quote after the backslash ends the string.
      {"\"a\\\" // y", 8, true},
      {"// first\nsecond", 12, false},
      {"x // y", 100, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AndroidInstaller::isAfterLineComment(c.script, c.offset), c.after) << c.script << " @" << c.offset;
  }
}

// A Block holds the offsets of its opening and closing braces. In "dependencies {}" they are 13
// and 14.
TEST(AndroidGradleScanning, FindsOnlyCodeBlocksAtTopLevel) {
  struct Case {
    std::string script;
    std::optional<Block> block;
  };
  // The name must be a whole word followed by a brace, must be code, and must sit at depth zero. A
  // nested block, an unbalanced brace, or a stray closing brace before the name gives no block.
  const Case cases[] = {
      {"dependencies {}", Block{13, 14}},
      {"dependencies\n{\n}", Block{13, 15}},
      {"dependencies \r\n\t{ x { } }", Block{16, 24}},
      {"s = \"dependencies {}\"", std::nullopt},
      {"// dependencies {}", std::nullopt},
      {"/* dependencies {} */", std::nullopt},
      {"/*/ dependencies {} */", std::nullopt},
      {"testDependencies {}", std::nullopt},
      {"dependencies_x {}", std::nullopt},
      {"buildscript { dependencies {} }", std::nullopt},
      // A failed candidate does not end the search.
      {"dependencies = 1\ndependencies {}", Block{30, 31}},
      {"x = 'dependencies {'\ndependencies { a = '}' }", Block{34, 44}},
      // An escaped quote does not end the string, so its brace is no code.
      {"dependencies { a = 'it\\'s }' }", Block{13, 29}},
      {"dependencies { a {", std::nullopt},
      {"} dependencies {}", std::nullopt},
      {"dependencies", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(findWhole("dependencies", c.script), c.block) << c.script;

  // Inside a block through the range of its body; the range is clamped.
  const std::string script = "buildscript { repositories { x } }\nrepositories { y }";
  const Block outer = *findWhole("buildscript", script);
  // Searching only the range of buildscript's body finds the inner block at 27 to 31.
  EXPECT_EQ(AndroidInstaller::findBlock("repositories", script, outer.open + 1, outer.close), (Block{27, 31}));
  // A range end past the script is cut to its size, so the top-level block at 48 is found.
  EXPECT_EQ(AndroidInstaller::findBlock("repositories", script, 34, 1000), (Block{48, 52}));
  // A range that starts past the end finds nothing.
  EXPECT_EQ(AndroidInstaller::findBlock("repositories", script, 1000, 2000), std::nullopt);
}

TEST(AndroidGradleScanning, BlockIndentLooksOnlyUpToTheClosingBrace) {
  struct Case {
    std::string script;
    std::optional<std::string> indent;
  };
  // The indent is the leading whitespace of the first non-blank line in the body, as in the six
  // spaces in the second case. There is none when the block is on one line, the body is blank, or
  // the only line is the closing brace.
  const Case cases[] = {
      {"a {\n\timpl(x)\n}", "\t"},
      {"a {\n\n  \n      b\n  }", "      "},
      {"a { b }", std::nullopt},
      {"a {\n}", std::nullopt},
      {"a {\n   \n}", std::nullopt},
      {"a {\n  }", std::nullopt},
      {"a {\n  } trailing", std::nullopt},
  };
  for (const Case& c : cases) {
    const Block block = *findWhole("a", c.script);
    EXPECT_EQ(AndroidInstaller::blockIndent(c.script, block), c.indent) << c.script;
  }
}

TEST(AndroidGradleScanning, SplitsStatementsAtLineFeedsAndSemicolons) {
  // Each item is trimmed, and empty items are dropped.
  EXPECT_EQ(AndroidInstaller::splitItems(" a ;b\n\n\t c\t;;  \n"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(AndroidInstaller::splitItems(""), std::vector<std::string>{});
}

TEST(AndroidGradleScanning, AddsALineToABlock) {
  struct Case {
    std::string script, expected;
  };
  // One-line blocks are split at code semicolons, and the line is indented to match the block line
  // plus four spaces. Without a statement line to copy, the new line gets four spaces followed by
  // the block line's own indent, as in the tab case. In the last case the literal's second line
  // starts with two spaces, and that sets the indent.
  const Case cases[] = {
      {"repositories { google() }", "repositories {\n    google()\n    maven()\n}"},
      {"  repositories { google(); mavenCentral() }\n",
       "  repositories {\n      google()\n      mavenCentral()\n      maven()\n}\n"},
      {"repositories {}", "repositories {\n    maven()\n}"},
      {"repositories {\n}", "repositories {\n    maven()\n}"},
      {"\trepositories {\n  \n\t}", "\trepositories {\n  \n    \tmaven()\n\t}"},
      {"repositories {\n  google()\n}\n", "repositories {\n  google()\n  maven()\n}\n"},
      // A closing brace after other text is no line of its own.
      {"repositories {\n  google() }", "repositories {\n  google()\n  maven()\n}"},
      // Statements are cut only at code: strings and comments stay whole.
      {"repositories { maven { url = \"a;b\" }; google() }",
       "repositories {\n    maven { url = \"a;b\" }\n    google()\n    maven()\n}"},
      {"repositories {\n  google() // main; mirror\n  x() }",
       "repositories {\n  google() // main; mirror\n  x()\n  maven()\n}"},
      {"repositories { a(\"\"\"x\n  y\"\"\") }", "repositories {\n  a(\"\"\"x\n  y\"\"\")\n  maven()\n}"},
  };
  for (const Case& c : cases) {
    TextEdits edits;
    AndroidInstaller::addLineToBlock("maven()", c.script, *findWhole("repositories", c.script), edits);
    // Each insert is one edit, even when the whole body is rewritten.
    ASSERT_EQ(edits.edits.size(), 1u);
    EXPECT_EQ(edits.apply(c.script), c.expected) << c.script;
  }
}

TEST(AndroidGradleScanning, SeparatorLeavesOneBlankLineBeforeAnAppendedBlock) {
  // The separator leaves exactly one blank line. A script ending in one line feed gets one more,
  // and a script with no line feed gets two. An empty script gets nothing, and "\r\n" counts as a
  // line break.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"x", "\n\n"}, {"x\n", "\n"}, {"x\n\n", ""}, {"x\r\n\r\n", ""}, {"x\r\n", "\n"}, {"x\n\n\n", ""},
  };
  for (const auto& [script, separator] : cases) EXPECT_EQ(AndroidInstaller::appendSeparator(script), separator);
}

}  // namespace
}  // namespace Kestrel::AndroidGradleScanningTests
