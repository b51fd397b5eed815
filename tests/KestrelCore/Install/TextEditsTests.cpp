/*
 * Tests the installer's text tools. TextEdits collects byte-range edits and applies them to a
 * string. TextStyle and TextLayer turn files into line-feed text while keeping their original
 * form. The helpers work on lines, blanks, indentation, shell words and English lists. Edit cases
 * apply to "0123456789", so each expected string can be traced by its offsets.
 */
#include "KestrelCore/Install/TextEdits.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Install/TextLayer.hpp"
#include "KestrelCore/Install/TextStyle.hpp"

namespace Kestrel::TextEditsTests {
namespace {

// Mirrors the arguments of TextEdits::add; tie defaults to empty, so most cases leave it out.
struct PlannedEdit {
  std::size_t start;
  std::size_t end;
  const char* text;
  const char* tie = "";
};

TextEdits editsOf(std::initializer_list<PlannedEdit> planned) {
  TextEdits edits;
  for (const PlannedEdit& e : planned) edits.add(e.start, e.end, e.text, e.tie);
  return edits;
}

// Edits sharing a start are ordered by tie, then by adding order. An insertion added before a
// replacement at the same byte goes in front of it: {2,2,"I"} then {2,5,"R"} keep "01", write "IR"
// and resume at "5".
TEST(TextEdits, AppliesBackToFrontWithTiesAndAddingOrder) {
  const struct {
    const char* name;
    TextEdits edits;
    const char* expected;
  } cases[] = {
      {"none", editsOf({}), "0123456789"},
      {"two insertions at 0 keep adding order", editsOf({{0, 0, "A"}, {0, 0, "B"}}), "AB0123456789"},
      {"ties sort ascending", editsOf({{3, 3, "[b]", "b"}, {3, 3, "[a]", "a"}}), "012[a][b]3456789"},
      {"touching neighbours", editsOf({{2, 5, "R"}, {5, 5, "I"}}), "01RI56789"},
      {"insertion added before a replacement at its start", editsOf({{2, 2, "I"}, {2, 5, "R"}}), "01IR56789"},
      {"several in any adding order", editsOf({{8, 10, "end"}, {0, 1, "start"}, {4, 4, "+"}}), "start123+4567end"},
      {"deletion", editsOf({{1, 9, ""}}), "09"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.edits.apply("0123456789"), c.expected) << c.name;

  // seq numbers edits in adding order from 0, and the tie is stored as given.
  const TextEdits edits = editsOf({{1, 1, "x"}, {1, 1, "y", "t"}});
  EXPECT_EQ(edits.edits[1].seq, 1u);
  EXPECT_EQ(edits.edits[1].tie, "t");
}

// The message names the smaller start of the clashing pair whichever was added first, so {7,9}
// with {1,8} fails at byte 1. An insertion at a replacement's start clashes only when added after
// it.
TEST(TextEdits, OverlapsFailAtTheLowerEditsStart) {
  const struct {
    TextEdits edits;
    const char* message;
  } cases[] = {
      {editsOf({{2, 5, "R"}, {4, 6, "S"}}), "overlapping edits at byte 2"},
      {editsOf({{2, 5, "R"}, {2, 2, "I"}}), "overlapping edits at byte 2"},
      {editsOf({{7, 9, "a"}, {1, 8, "b"}}), "overlapping edits at byte 1"},
  };
  for (const auto& c : cases) {
    try {
      (void)c.edits.apply("0123456789");
      ADD_FAILURE() << c.message;
    } catch (const InstallerError& error) {
      // Overlaps surface as an InstallerError of case parse, with the message as its payload.
      EXPECT_EQ(error.errorCase(), InstallerError::Case::parse);
      EXPECT_EQ(error.payload(), c.message);
    }
  }
}

// Each lone byte becomes U+FFFD, written EF BF BD, so the output stays valid UTF-8.
TEST(TextEdits, ASplitCharacterReadsAsReplacementCharacters) {
  // "é" is C3 A9; cutting between its bytes leaves each alone.
  EXPECT_EQ(editsOf({{2, 2, "|"}}).apply("a\xC3\xA9z"), "a\xEF\xBF\xBD|\xEF\xBF\xBDz");
}

// detect strips one leading byte-order mark and turns CRLF into LF only when every ending is CRLF.
// A lone CR or any mix leaves the text untouched and reports mixed. Empty text counts as lf, and a
// second mark stays in the text.
TEST(TextStyle, DetectsMarkAndEndings) {
  using E = TextStyle::Endings;
  const struct {
    const char* text;
    bool bom;
    E endings;
    const char* lineFeedText;
  } cases[] = {
      {"a\r\nb\r\n", false, E::crlf, "a\nb\n"},   {"a\nb\r\n", false, E::mixed, "a\nb\r\n"},
      {"a\rb", false, E::mixed, "a\rb"},          {"\xEF\xBB\xBF" "a\n", true, E::lf, "a\n"},
      {"", false, E::lf, ""},                     {"\xEF\xBB\xBF", true, E::lf, ""},
      {"\xEF\xBB\xBF" "a\r\n", true, E::crlf, "a\n"}, {"a\r", false, E::mixed, "a\r"},
      {"a\r\r\n", false, E::mixed, "a\r\r\n"},    {"\xEF\xBB\xBF\xEF\xBB\xBF", true, E::lf, "\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    const auto [text, style] = TextStyle::detect(c.text);
    EXPECT_EQ(style, (TextStyle{c.bom, c.endings})) << c.text;
    EXPECT_EQ(text, c.lineFeedText) << c.text;
  }
}

TEST(TextLayer, HandsOutLineFeedTextAndRemembersTheOriginalUnderThePathAsPassed) {
  auto base = std::make_shared<MemoryFileSystem>(
      MemoryFileSystem::Files{{"/r/win.txt", "a\r\nb\r\n"}, {"/r/mixed.txt", "a\nb\r\n"}, {"/r/dir/f", "x"}});
  TextLayer layer(base);
  // Keys are the path string as passed, so "/r/./win.txt" and "/r/win.txt" are separate entries.
  EXPECT_EQ(layer.read("/r/./win.txt"), "a\nb\n");
  EXPECT_EQ(layer.originals().at("/r/./win.txt"), "a\r\nb\r\n");
  EXPECT_EQ(layer.styles().at("/r/./win.txt").endings, TextStyle::Endings::crlf);
  EXPECT_FALSE(layer.originals().contains("/r/win.txt"));
  EXPECT_EQ(layer.read("/r/mixed.txt"), "a\nb\r\n");
  // A missing file gives no text and records no style.
  EXPECT_EQ(layer.read("/r/none"), std::nullopt);
  EXPECT_FALSE(layer.styles().contains("/r/none"));

  // write passes the text straight to the base, without restoring CRLF.
  layer.write("/r/win.txt", "c\n");
  EXPECT_EQ(base->read("/r/win.txt"), "c\n");
  EXPECT_EQ(layer.list("/r"), (std::vector<std::string>{"dir", "mixed.txt", "win.txt"}));
  EXPECT_TRUE(layer.isDirectory("/r/dir") && layer.exists("/r/dir/f") && layer.isReadable("/r/dir/f"));
  layer.remove("/r/dir/f");
  // Once the only file under /r/dir is removed, /r/dir no longer exists in the base.
  EXPECT_FALSE(base->exists("/r/dir"));
}

TEST(TextHelpers, LineHelpersWorkOnBytes) {
  const std::string_view text = "ab\ncd";
  const struct {
    std::size_t offset;
    std::size_t lineStart;
    std::size_t nextLineStart;
  } cases[] = {{0, 0, 3}, {2, 0, 3}, {3, 3, 5}, {5, 3, 5}, {7, 3, 7}, {10, 3, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(lineStart(text, c.offset), c.lineStart) << c.offset;
    EXPECT_EQ(nextLineStart(text, c.offset), c.nextLineStart) << c.offset;
  }
  EXPECT_EQ(lineStart("", 0), 0u);

  // Only space, tab, CR and LF count as blank; form feed and a no-break space do not. An empty or
  // reversed range is blank.
  EXPECT_TRUE(isBlankRange(" \t\r\n", 0, 4));
  EXPECT_FALSE(isBlankRange(" \f ", 0, 3));
  EXPECT_FALSE(isBlankRange("\xC2\xA0", 0, 2));  // no-break space
  EXPECT_TRUE(isBlankRange("x", 1, 1));
  EXPECT_TRUE(isBlankRange("x", 1, 0));

  const std::string_view code = "x\n  \tfoo";
  // indentationAt gives the leading blanks of the line holding the offset, from any point in that
  // line; an offset past the end uses the last line.
  EXPECT_EQ(indentationAt(code, 6), "  \t");
  EXPECT_EQ(indentationAt(code, 2), "  \t");
  EXPECT_EQ(indentationAt(code, 0), "");
  EXPECT_EQ(indentationAt(code, 99), "  \t");
}

TEST(TextHelpers, QuotesWordsAndJoinsLists) {
  EXPECT_EQ(shellQuoted({}), "");
  // Words that need it are single-quoted while others stay bare, as "x" does. The empty word
  // becomes '', and $, ; and backticks are held inside quotes.
  EXPECT_EQ(shellQuoted({"a b"}), "'a b'");
  EXPECT_EQ(shellQuoted({"", "x"}), "'' x");
  EXPECT_EQ(shellQuoted({"$HOME", "a;b", "`x`"}), "'$HOME' 'a;b' '`x`'");

  EXPECT_EQ(joinedList({}), "");
  EXPECT_EQ(joinedList({"a"}), "a");
  // Two items join with "and"; more are joined with commas and a final "and", with no comma before
  // it.
  EXPECT_EQ(joinedList({"a", "b"}), "a and b");
  EXPECT_EQ(joinedList({"a", "b", "c"}), "a, b and c");
  EXPECT_EQ(joinedList({"a", "b", "c", "d"}), "a, b, c and d");
}

}  // namespace
}  // namespace Kestrel::TextEditsTests
