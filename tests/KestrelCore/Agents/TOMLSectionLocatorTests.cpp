/*
 * Checks TOMLSectionLocator, which scans TOML text for the lines that reach one table path, here
 * mcp_servers.quibo. It records each header or key/value as the same table, an ancestor or a
 * descendant, and holds offsets into the text rather than copies. The tests cover quoted, escaped,
 * spaced and commented header spellings, quoted keys that contain dots, and lone carriage returns
 * as line ends. They also cover multi-line strings, arrays and inline tables that must be stepped
 * over whole, dotted and inline-table forms of the same table, and basic-string escape decoding.
 * When a start offset is passed, markEnd reports where the lines from that offset stop.
 */
#include "KestrelCore/Agents/TOMLSectionLocator.hpp"

#include <gtest/gtest.h>

#include <array>

namespace Kestrel::TOMLSectionLocatorTests {
namespace {

using Relation = TOMLSectionLocator::Relation;

// The table path most of these tests look for.
const std::array<std::string, 2> path{"mcp_servers", "quibo"};

TEST(TOMLSectionLocator, ReadsEverySpellingOfAHeaderLine) {
  const struct {
    std::string_view line;
    Relation relation;  // unrelated: the header is not kept
    bool array = false;
    std::string_view below = "";
  } cases[] = {
      {"[mcp_servers.quibo]", Relation::same},
      {"  [mcp_servers.quibo]  # ours", Relation::same},
      {"\t[ mcp_servers . \"quibo\" ]\r", Relation::same},
      {"['mcp_servers'.\"qu\\u0069bo\"]", Relation::same},
      {"[[mcp_servers.quibo]]", Relation::same, true},
      {"[mcp_servers]", Relation::ancestor},
      {"[[ mcp_servers ]]", Relation::ancestor, true},
      {"[mcp_servers.quibo.env]", Relation::descendant, false, "env"},
      {"[mcp_servers.quibo.\"args\".x]", Relation::descendant, false, "args"},
      {"[mcp_servers.quibo.'comm\\u0061nd']", Relation::descendant, false, "comm\\u0061nd"},
      {"[mcp_servers.quibo.\"comm\\u0061nd\"]", Relation::descendant, false, "command"},
      {"[mcp_servers.quibo2]", Relation::unrelated},
      {"[\"mcp_servers.quibo\"]", Relation::unrelated},
      // Lines that open with "[" without reading as a header.
      {"[mcp_servers.quibo] x = 1", Relation::unrelated},
      {"[mcp_servers.quibo", Relation::unrelated},
      {"[[mcp_servers.quibo]", Relation::unrelated},
      {"[mcp_servers..quibo]", Relation::unrelated},
  };
  for (const auto& c : cases) {
    // "a = 1\n" is 6 characters, so each header line starts at offset 6, and markEnd for the
    // section starting at 0 is 5, the newline before it.
    const std::string text = "a = 1\n" + std::string(c.line) + "\nb = 2\n";
    // Every line that opens with "[" ends the section above it, kept or not.
    const TOMLSectionLocator located(text, path, 0);
    // markEnd is 5 even for unrelated lines, because any line opening with "[" stops the section
    // above it.
    EXPECT_EQ(located.markEnd(), 5u) << c.line;
    if (c.relation == Relation::unrelated) {
      EXPECT_TRUE(located.headers().empty()) << c.line;
      continue;
    }
    ASSERT_EQ(located.headers().size(), 1u) << c.line;
    const TOMLSectionLocator::Header& header = located.headers().front();
    EXPECT_EQ(header.relation, c.relation) << c.line;
    EXPECT_EQ(header.array, c.array) << c.line;
    EXPECT_TRUE(c.below.empty() || located.keyIs(header.below, c.below)) << c.line;
    // "other" never matches, so keyIs compares the whole key and does not accept any key.
    EXPECT_FALSE(located.keyIs(header.below, "other")) << c.line;
    // start can differ from lineStart when the line is indented, yet it always lands on the "[".
    EXPECT_EQ(header.lineStart, 6u);
    EXPECT_EQ(text[header.start], '[');
    // end runs to the line's last character, so a trailing comment or "\r" is included.
    EXPECT_EQ(header.end, 6 + c.line.size());
    // No header follows, so the kept section runs to the end of the text.
    EXPECT_EQ(header.sectionEnd, text.size()) << c.line;
  }
}

// A quoted key that contains a dot, written plainly or with an escaped dot, must match the single
// name "qui.bo".
TEST(TOMLSectionLocator, FindsANameThatIsNoBareKeyInEverySpelling) {
  const std::array<std::string, 2> dotted{"mcp_servers", "qui.bo"};
  for (const std::string_view line :
       {"[mcp_servers.\"qui.bo\"]", "[mcp_servers.'qui.bo']", "[ mcp_servers . \"qui\\u002Ebo\" ]"}) {
    const std::string text = "a = 1\n" + std::string(line) + "\ncommand = \"x\"\n";
    // Without a start offset, table() gives the header that names the path itself.
    const TOMLSectionLocator located(text, dotted);
    ASSERT_NE(located.table(), nullptr) << line;
    EXPECT_EQ(located.table()->start, 6u);
  }
  // Unquoted, the name is two keys: a table inside another server.
  const TOMLSectionLocator bare("[mcp_servers.qui.bo]\n", dotted);
  // Three keys do not match the two-key path, so nothing is kept.
  EXPECT_TRUE(bare.headers().empty());
}

TEST(TOMLSectionLocator, ReadsALoneCarriageReturnAsALineEnd) {
  // Lone "\r" line ends, one "\r\n", a comment after a value, and a one-line string left open on
  // "b = ".
  const std::string text = "[mcp_servers.quibo]\rcommand = \"x\" # c\r[other]\r\nb = \"y\r[x]\r";
  const TOMLSectionLocator located(text, path);
  ASSERT_NE(located.table(), nullptr);
  // A "\r" that is not followed by "\n" ends the header line, so end points at it.
  EXPECT_EQ(located.table()->end, text.find('\r'));
  // The comment " # c" does not stop the section; it ends at the "\r" just before "[other]".
  EXPECT_EQ(located.table()->sectionEnd, text.find("\r[other]"));
  // The one-line string that does not close stops at its line's end, and
  // the header after it is read.
  const TOMLSectionLocator after(text, path, text.find("b = "));
  EXPECT_EQ(after.markEnd(), text.find("\r[x]"));
}

TEST(TOMLSectionLocator, KeepsOnlyTheLinesThatReachTheTable) {
  // The bound its header states: nothing kept for other headers, one
  // record per header or key/value that reaches the table, and a key below
  // the table kept as a place in the text, not a copy.
  std::string others;
  // 10,000 unrelated tables leave no records and zero capacity, so nothing was stored or reserved
  // for them.
  for (int i = 0; i < 10000; ++i) others += "[a]\nx = 1\n";
  const TOMLSectionLocator none(others, path);
  EXPECT_TRUE(none.headers().empty());
  EXPECT_TRUE(none.keyValues().empty());
  EXPECT_EQ(none.headers().capacity(), 0u);

  std::string ours = "mcp_servers.quibo.command = \"x\"\n";
  // A 65,536-character key. below records its begin and end in the text, so the span equals the
  // key length without a copy.
  const std::string longKey(1 << 16, 'k');
  // Each round adds one descendant header. Its "a = 1" is not recorded as a key/value, so only the
  // top-level dotted key appears in keyValues.
  for (int i = 0; i < 100; ++i) ours += "[mcp_servers.quibo." + longKey + "]\na = 1\n[other]\n";
  const TOMLSectionLocator located(ours, path);
  ASSERT_EQ(located.headers().size(), 100u);
  ASSERT_EQ(located.keyValues().size(), 1u);
  EXPECT_TRUE(located.keyIs(located.keyValues()[0].below, "command"));
  // deeper is expected false for this key, which names one key directly below the table.
  EXPECT_FALSE(located.keyValues()[0].deeper);
  const TOMLSectionLocator::Header& first = located.headers().front();
  EXPECT_TRUE(located.keyIs(first.below, longKey));
  EXPECT_EQ(first.below.end - first.below.begin, longKey.size());
  // The first descendant's section ends at the newline before the first "[other]".
  EXPECT_EQ(first.sectionEnd, ours.find("[other]") - 1);
}

TEST(TOMLSectionLocator, StepsOverValuesWhole) {
  // Only the lines marked "real" are headers: the rest stand inside
  // strings, arrays and inline tables.
  const std::string text =
      "basic = \"\"\"\n[in.basic] \\\"\"\" \"\"\n\"\"\"\"\"\n"
      "literal = '''\n[in.literal] \\'''\n"
      "one = \"[x]\" # [y]\n"
      "list = [\n  [1, 2], # ] and [\n  \"]\",\n[ \"in.list\" ]\n]\n"
      "inline = { a = [\n[ 'in.inline' ]\n], b = '}' }\n"
      "[real.one]\n"
      "when = 1979-05-27 07:32:00Z # a date with a space\n"
      "  [[real.two]]\n";
  // With the one-key path "real", both real headers are descendants and are kept.
  const std::array<std::string, 1> real{"real"};
  const TOMLSectionLocator located(text, real, 0);
  ASSERT_EQ(located.headers().size(), 2u);
  EXPECT_EQ(located.headers()[0].start, text.find("[real.one]"));
  EXPECT_EQ(located.headers()[1].start, text.find("[[real.two]]"));
  // The section from offset 0 covers all the value text above and stops at the newline before
  // "[real.one]".
  EXPECT_EQ(located.markEnd(), text.find("[real.one]") - 1);
  // Every multi-line value above closes, so the text does not end inside one.
  EXPECT_FALSE(located.endsOpen());

  // Each construct opens and never closes, so it swallows the "[x]" line, markEnd reaches the end
  // of the text, and endsOpen reports it.
  for (const std::string open : {"a = \"\"\"\n[x]\n", "a = '''\n[x]\n", "a = [\n[x]\n", "a = { b = [\n[x]\n"}) {
    const TOMLSectionLocator unclosed(open, path, 0);
    EXPECT_TRUE(unclosed.endsOpen()) << open;
    EXPECT_EQ(unclosed.markEnd(), open.size()) << open;
  }
  // A one-line string that does not close ends at its line.
  const TOMLSectionLocator unclosed("a = \"x\n[x]\n", path, 0);
  EXPECT_FALSE(unclosed.endsOpen());
  // The string stops at its own line end (offset 6), so "[x]" is read as a header and the section
  // ends there.
  EXPECT_EQ(unclosed.markEnd(), 6u);
}

// The same table written four ways: as a top-level dotted key, as part of an inline table, as a
// multi-line inline value under [mcp_servers], and as a header. Keys that do not reach the table
// are ignored, such as "other.command" under [mcp_servers]. So are keys inside [mcp_servers.quibo]
// itself, and the dotted key under [profiles], whose full path starts with profiles.
TEST(TOMLSectionLocator, FindsTheTableWrittenAnotherWay) {
  const std::string text =
      "mcp_servers.quibo.command = \"x\"\n"
      "other = 1\n"
      "mcp_servers = { other = {}, quibo = { command = \"y\" }, quibo.env = {} }\n"
      "[mcp_servers]\n"
      "  quibo = { command = \"z\",\n    args = [] }  # spans lines\n"
      "other.command = \"w\"\n"
      "[mcp_servers.quibo]\n"
      "env.a = 1\n"
      "[profiles]\n"
      "mcp_servers.quibo.command = \"v\"\n";
  const TOMLSectionLocator located(text, path);
  const std::vector<TOMLSectionLocator::KeyValue>& found = located.keyValues();
  ASSERT_EQ(found.size(), 3u);
  const auto slice = [&](std::size_t begin, std::size_t end) { return text.substr(begin, end - begin); };
  EXPECT_EQ(found[0].relation, Relation::descendant);
  EXPECT_EQ(slice(found[0].lineStart, found[0].end), "mcp_servers.quibo.command = \"x\"");
  EXPECT_EQ(slice(found[0].valueStart, found[0].end), "\"x\"");
  EXPECT_TRUE(located.keyIs(found[0].below, "command"));
  EXPECT_EQ(found[1].relation, Relation::ancestor);
  // held keeps only the inline entries that reach quibo, as text ranges, and leaves out "other =
  // {}".
  ASSERT_EQ(found[1].held.size(), 2u);
  EXPECT_EQ(slice(found[1].held[0].begin, found[1].held[0].end), "quibo = { command = \"y\" }");
  EXPECT_EQ(slice(found[1].held[1].begin, found[1].held[1].end), "quibo.env = {}");
  EXPECT_EQ(found[2].relation, Relation::same);
  EXPECT_TRUE(found[2].inlineTable);
  // lineStart includes the indentation, and end runs across the line break and through the
  // trailing comment, while start points at the key itself.
  EXPECT_EQ(slice(found[2].lineStart, found[2].end), "  quibo = { command = \"z\",\n    args = [] }  # spans lines");
  EXPECT_EQ(slice(found[2].start, found[2].end).substr(0, 5), "quibo");
  ASSERT_NE(located.table(), nullptr);
  EXPECT_EQ(located.table()->start, text.find("[mcp_servers.quibo]"));
}

TEST(TOMLSectionLocator, ReadsBasicStringEscapes) {
  const struct {
    std::string_view body;
    std::string_view value;
  } cases[] = {
      {R"(C:\\bin)", "C:\\bin"},
      {R"(say \"hi\"\t\n)", "say \"hi\"\t\n"},
      {R"(\u00e9\U0001F600)", "\xC3\xA9\xF0\x9F\x98\x80"},
      {R"(\q \uD800 \u12 \)", R"(\q \uD800 \u12 \)"},
  };
  for (const auto& c : cases) EXPECT_EQ(TOMLSectionLocator::basicStringValue(c.body), c.value) << c.body;
}

}  // namespace
}  // namespace Kestrel::TOMLSectionLocatorTests
