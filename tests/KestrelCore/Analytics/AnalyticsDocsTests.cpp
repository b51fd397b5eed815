/*
 * Checks the generated analytics documentation. taxonomyMarkdown must open with a summary of
 * events, areas and properties. Each area heading must carry the count from the area table and
 * have that many event rows under it. wordList must spell out small word sets and reduce larger
 * ones to a count. replacing must rewrite only the first start/end marker pair with block() and
 * return nothing when no well-ordered pair exists.
 */
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "KestrelCore/Analytics/AnalyticsDocs.hpp"

namespace Kestrel::AnalyticsDocsTests {
namespace {

// Splits on "\n". A final newline adds no empty line at the end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(AnalyticsDocs, TaxonomyNamesEveryEventAreaAndProperty) {
  const auto markdown = AnalyticsDocs::taxonomyMarkdown();
  const auto lines = linesOf(markdown);
  EXPECT_EQ(lines.front(),
            "**96 events in 10 areas, 125 properties.** Every event also carries the context properties (below).");
  // The markdown ends without a newline, and block() supplies the text around it.
  EXPECT_NE(markdown.back(), '\n');
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("| `result` | one of: 52 words (see `AnalyticsVocabulary`) |"));
  EXPECT_TRUE(has("| `arch` | one of: `arm64`, `other`, `x86_64` |"));
  EXPECT_TRUE(has("| `helper_kinds_seen` | up to 6 of: `android`, `flutter`, `ios`, `other`, `react-native` |"));
  EXPECT_TRUE(has("| `breadcrumbs` | up to 50 scrubbed lines of at most 120 characters; errors only |"));
  EXPECT_TRUE(has("`app_version`, `app_build`, `os_version`, `arch`, `helper_kinds_seen`, `quibo_internal`, `build_kind`."));
  EXPECT_TRUE(has("| `analytics_enabled` | the person turned sharing on (nothing is sent when it is off) | none |"));
  EXPECT_TRUE(has("| `app_quit` | QUIBO quit on purpose (a real quit, an update, a signal) | `reason`, `uptime_bucket` |"));

  // Every area heading carries the count of its row in the area table, and
  // has that many event rows under it.
  const std::regex areaRow(R"(\| ([a-z]+) \| (\d+) \|)");
  const std::regex heading(R"(### ([a-z]+) \((\d+)\))");
  std::map<std::string, std::string> tableCounts;
  std::map<std::string, int> eventRows;
  std::string area;
  std::smatch match;
  for (const auto& line : lines) {
    if (std::regex_match(line, match, areaRow)) tableCounts[match[1]] = match[2];
    // Any "### " heading ends the current area, so rows under a heading that is not an area are
    // not counted.
    if (line.starts_with("### ")) area.clear();
    if (std::regex_match(line, match, heading)) {
      EXPECT_EQ(tableCounts[match[1]], match[2]) << line;
      area = match[1];
      eventRows[area] = 0;
    } else if (!area.empty() && line.starts_with("| `")) {
      ++eventRows[area];
    }
  }
  EXPECT_EQ(tableCounts.size(), 10u);
  // Counts are compared as text, since the table count was captured as a regex string.
  for (const auto& [name, count] : tableCounts) EXPECT_EQ(std::to_string(eventRows[name]), count) << name;
}

TEST(AnalyticsDocs, WordListsShowFortyWordsAndCountMore) {
  std::vector<std::string> storage;
  // Words w100 down to w60. They list in string order, so "w100" sorts before "w61" because '1' is
  // less than '6'.
  for (int i = 0; i < 41; ++i) storage.push_back("w" + std::to_string(100 - i));
  std::vector<std::string_view> forty(storage.begin(), storage.begin() + 40);
  std::vector<std::string_view> fortyOne(storage.begin(), storage.end());
  const auto listed = AnalyticsDocs::wordList(AnalyticsWordSet(forty));
  EXPECT_TRUE(listed.starts_with("`w100`, `w61`, `w62`")) << listed;
  EXPECT_TRUE(listed.ends_with("`w99`")) << listed;
  // One word past 40 turns the list into a count.
  EXPECT_EQ(AnalyticsDocs::wordList(AnalyticsWordSet(fortyOne)), "41 words (see `AnalyticsVocabulary`)");
}

TEST(AnalyticsDocs, ReplacingWritesTheMarkersAnewBetweenTheFirstPair) {
  const std::string start(AnalyticsDocs::startMarker), end(AnalyticsDocs::endMarker);
  // Two marker pairs; only the first is replaced, and the second with "kept" stays untouched.
  const std::string document = "# Analytics\n\n" + start + "\nold text\n" + end + "\nafter\n" + start + "\nkept\n" + end + "\n";
  const auto replaced = AnalyticsDocs::replacing(document);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, "# Analytics\n\n" + AnalyticsDocs::block() + "\nafter\n" + start + "\nkept\n" + end + "\n");
  // Running replacing on its own output gives the same text back.
  EXPECT_EQ(AnalyticsDocs::replacing(*replaced), replaced);
  EXPECT_TRUE(AnalyticsDocs::block().starts_with(start + "\n\n**"));
  EXPECT_TRUE(AnalyticsDocs::block().ends_with(" |\n\n" + end));

  // The last case has an end marker before the first start, which fails even though a proper pair
  // follows it.
  for (const std::string& bad : {std::string("no markers"), start + " only", end + " only", end + "\n" + start + "\n" + end}) {
    EXPECT_EQ(AnalyticsDocs::replacing(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace Kestrel::AnalyticsDocsTests
