#include "KestrelCore/Agents/TOMLSectionLocator.hpp"

#include <gtest/gtest.h>

#include <array>

namespace Kestrel::TOMLSectionLocatorTests {
namespace {

using Relation = TOMLSectionLocator::Relation;

const std::array<std::string, 2> path{"mcp_servers", "quibo"};

TEST(TOMLSectionLocator, ReadsEverySpellingOfAHeaderLine) {
  const struct {
    std::string_view line;
    Relation relation;
    bool array = false;
    std::string_view child = "";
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
      {"[mcp_servers.quibo2]", Relation::unrelated},
      {"[\"mcp_servers.quibo\"]", Relation::unrelated},
      // Lines that open with "[" without reading as a header.
      {"[mcp_servers.quibo] x = 1", Relation::unrelated},
      {"[mcp_servers.quibo", Relation::unrelated},
      {"[[mcp_servers.quibo]", Relation::unrelated},
      {"[mcp_servers..quibo]", Relation::unrelated},
  };
  for (const auto& c : cases) {
    const std::string text = "a = 1\n" + std::string(c.line) + "\nb = 2\n";
    const TOMLSectionLocator located(text, path);
    ASSERT_EQ(located.headers().size(), 1u) << c.line;
    const TOMLSectionLocator::Header& header = located.headers().front();
    EXPECT_EQ(header.relation, c.relation) << c.line;
    EXPECT_EQ(header.array, c.array) << c.line;
    EXPECT_EQ(header.child, c.child) << c.line;
    EXPECT_EQ(header.lineStart, 6u);
    EXPECT_EQ(text[header.start], '[');
    EXPECT_EQ(header.end, 6 + c.line.size());
    EXPECT_EQ(located.sectionEnd(0), 5u) << c.line;
    EXPECT_EQ(located.sectionEnd(6), text.size()) << c.line;
  }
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
  const TOMLSectionLocator located(text, path);
  ASSERT_EQ(located.headers().size(), 2u);
  EXPECT_EQ(located.headers()[0].start, text.find("[real.one]"));
  EXPECT_EQ(located.headers()[1].start, text.find("[[real.two]]"));
  EXPECT_FALSE(located.endsOpen());

  for (const char* open : {"a = \"\"\"\n[x]\n", "a = '''\n[x]\n", "a = [\n[x]\n", "a = { b = [\n[x]\n"}) {
    const TOMLSectionLocator unclosed(open, path);
    EXPECT_TRUE(unclosed.endsOpen()) << open;
    EXPECT_TRUE(unclosed.headers().empty()) << open;
  }
  // A one-line string that does not close ends at its line.
  const TOMLSectionLocator unclosed("a = \"x\n[x]\n", path);
  EXPECT_FALSE(unclosed.endsOpen());
  EXPECT_EQ(unclosed.headers().size(), 1u);
}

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
  EXPECT_EQ(found[1].relation, Relation::ancestor);
  ASSERT_EQ(found[1].held.size(), 2u);
  EXPECT_EQ(slice(found[1].held[0].begin, found[1].held[0].end), "quibo = { command = \"y\" }");
  EXPECT_EQ(slice(found[1].held[1].begin, found[1].held[1].end), "quibo.env = {}");
  EXPECT_EQ(found[2].relation, Relation::same);
  EXPECT_TRUE(found[2].inlineTable);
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
