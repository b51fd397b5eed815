/*
 * Checks the tool list that ToolCatalogue builds for a name prefix against a golden JSON file for
 * the reference prefix. The list holds twenty tools in a fixed suffix order, each named prefix +
 * "_" + suffix, with a title and hint set looked up by suffix. The tests also pin the four-suffix
 * write set and the parts of an entry that ignore the prefix. They cover the name helpers
 * fullToolNames and readOnlyToolNames, and how toolEntry decorates one raw entry by splitting its
 * name.
 */
#include "KestrelCore/MCP/ToolCatalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ToolCatalogueTests {
namespace {

using nlohmann::json;

// A missing file is reported with its name; json::parse then throws on the empty stream, so the
// test fails at that point rather than comparing against nothing.
json readGolden(const std::string& name) {
  std::ifstream in(TestSupport::testsFile("KestrelCore/MCP/golden/" + name));
  EXPECT_TRUE(in.good()) << name;
  return json::parse(in);
}

// The three annotation shapes a tool may carry: read-only, the live write tools, and mark_done,
// which alone adds idempotentHint.
const json readOnlyHints = {{"readOnlyHint", true}, {"destructiveHint", false}, {"openWorldHint", false}};
const json liveWriteHints = {{"readOnlyHint", false}, {"destructiveHint", false}, {"openWorldHint", false}};
const json markDoneHints = {
    {"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}};

// Linear search by full name that returns nullptr when absent, so callers that dereference it rely
// on the tool being present.
const json* findTool(const json& list, std::string_view name) {
  for (const json& tool : list) {
    if (tool.at("name") == name) return &tool;
  }
  return nullptr;
}

TEST(ToolCatalogueTest, ListMatchesGolden) {
  const json golden = readGolden("tools.json");
  const json list = ToolCatalogue::toolList("quibo");
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), golden.size());
  // Entry by entry first, so a mismatch names the tool.
  for (std::size_t i = 0; i < golden.size(); ++i) {
    EXPECT_EQ(list[i], golden[i]) << golden[i].at("name") << "\nexpected: " << golden[i].dump()
                                  << "\nactual:   " << list[i].dump();
  }
  EXPECT_EQ(list, golden);
  // Rebuilt on each call, with nothing carried over.
  EXPECT_EQ(ToolCatalogue::toolList("quibo"), list);
}

// Titles are keyed by bare suffix, and position i of the list must hold suffixes()[i] under the
// prefix.
TEST(ToolCatalogueTest, TwentyToolsInOrderWithTitles) {
  const std::vector<std::string_view> expected = {
      "latest_ticket", "list_tickets",  "get_ticket",    "get_console",   "get_network",
      "get_timeline",  "get_frame",     "get_marks",     "get_code",      "get_ui_tree",
      "find_elements", "get_element",   "element_at",    "get_view_tree", "live_snapshot",
      "live_tap",      "live_type",     "live_scroll",   "get_device",    "mark_done"};
  EXPECT_EQ(ToolCatalogue::suffixes(), expected);
  EXPECT_EQ(ToolCatalogue::toolTitles().size(), 20u);
  for (const std::string_view suffix : expected) EXPECT_TRUE(ToolCatalogue::toolTitles().contains(suffix)) << suffix;

  const json list = ToolCatalogue::toolList("quibo");
  ASSERT_EQ(list.size(), 20u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(list[i].at("name"), "quibo_" + std::string(expected[i]));
    EXPECT_EQ(list[i].at("title"), ToolCatalogue::toolTitles().at(expected[i]));
  }
}

// isWriteTool takes a bare suffix, so a prefixed name is not found. Of the 20 tools, the 4 write
// suffixes leave 16 read-only, and the write tools split into 3 live ones sharing a hint set plus
// mark_done with its own.
TEST(ToolCatalogueTest, AnnotationsFollowWriteSet) {
  EXPECT_EQ(ToolCatalogue::writeTools(),
            (std::set<std::string_view>{"mark_done", "live_tap", "live_type", "live_scroll"}));
  EXPECT_FALSE(ToolCatalogue::isWriteTool("live_snapshot"));
  EXPECT_TRUE(ToolCatalogue::isWriteTool("live_tap"));
  EXPECT_FALSE(ToolCatalogue::isWriteTool("quibo_live_tap"));

  const json list = ToolCatalogue::toolList("quibo");
  int readOnly = 0, liveWrite = 0, markDone = 0;
  for (const json& tool : list) {
    const json& hints = tool.at("annotations");
    if (hints == readOnlyHints) ++readOnly;
    else if (hints == liveWriteHints) ++liveWrite;
    else if (hints == markDoneHints) ++markDone;
    else ADD_FAILURE() << "unexpected hints on " << tool.at("name") << ": " << hints.dump();
  }
  EXPECT_EQ(readOnly, 16);
  EXPECT_EQ(liveWrite, 3);
  EXPECT_EQ(markDone, 1);
  EXPECT_EQ(findTool(list, "quibo_live_snapshot")->at("annotations"), readOnlyHints);
  EXPECT_EQ(findTool(list, "quibo_live_tap")->at("annotations"), liveWriteHints);
  EXPECT_EQ(findTool(list, "quibo_mark_done")->at("annotations"), markDoneHints);
}

// Index 0 is the first suffix, which takes no arguments; its schema still carries an empty
// properties object and an empty required array rather than omitting them.
TEST(ToolCatalogueTest, ToolWithoutArgumentsHasEmptySchemaParts) {
  const json list = ToolCatalogue::toolList("quibo");
  const json& schema = list.at(0).at("inputSchema");
  EXPECT_EQ(schema, (json{{"type", "object"}, {"properties", json::object()}, {"required", json::array()}}));
  EXPECT_TRUE(schema.at("properties").is_object());
  EXPECT_TRUE(schema.at("required").is_array());
}

// Walks every property of every tool's input schema, naming tool and property on failure.
TEST(ToolCatalogueTest, NoPropertyCarriesADefault) {
  for (const json& tool : ToolCatalogue::toolList("quibo")) {
    for (const auto& [name, property] : tool.at("inputSchema").at("properties").items()) {
      EXPECT_FALSE(property.contains("default")) << tool.at("name") << "." << name;
    }
  }
}

// The empty prefix is included, so its names begin with a bare "_".
TEST(ToolCatalogueTest, OtherPrefixRenamesToolsOnly) {
  const json quibo = ToolCatalogue::toolList("quibo");
  for (const std::string prefix : {"acme", ""}) {
    SCOPED_TRACE("prefix '" + prefix + "'");
    const json other = ToolCatalogue::toolList(prefix);
    ASSERT_EQ(other.size(), quibo.size());
    for (std::size_t i = 0; i < quibo.size(); ++i) {
      // substr(6) drops the five-letter reference prefix and its underscore, leaving the bare
      // suffix.
      const std::string suffix = quibo[i].at("name").get<std::string>().substr(6);
      EXPECT_EQ(other[i].at("name"), prefix + "_" + suffix);
      // Everything but the name stays, including the fixed "quibo_get_device"
      // in the target description and the titles and hints found via the suffix.
      json renamed = other[i];
      // Putting the reference name back makes the rest of the entry directly comparable, so any
      // other difference fails.
      renamed["name"] = quibo[i].at("name");
      EXPECT_EQ(renamed, quibo[i]);
    }
    // The target description names the device tool under the reference prefix, whatever prefix the
    // list was built with.
    const json& target = findTool(other, prefix + "_live_tap")->at("inputSchema").at("properties").at("target");
    EXPECT_NE(target.at("description").get<std::string>().find("an id from quibo_get_device,"), std::string::npos);
  }
}

// The order of fullToolNames is not pinned: both lists are sorted, so only the set of names is
// compared.
TEST(ToolCatalogueTest, FullToolNames) {
  std::vector<std::string> names = ToolCatalogue::fullToolNames("acme");
  ASSERT_EQ(names.size(), 20u);
  std::vector<std::string> expected;
  for (const std::string_view suffix : ToolCatalogue::suffixes()) expected.push_back("acme_" + std::string(suffix));
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

// Sixteen names, which are all twenty suffixes less the four write tools, ordered alphabetically
// by suffix.
TEST(ToolCatalogueTest, ReadOnlyToolNamesSortedBySuffix) {
  const std::vector<std::string> expected = {
      "quibo_element_at",    "quibo_find_elements", "quibo_get_code",     "quibo_get_console",
      "quibo_get_device",    "quibo_get_element",   "quibo_get_frame",    "quibo_get_marks",
      "quibo_get_network",   "quibo_get_ticket",    "quibo_get_timeline", "quibo_get_ui_tree",
      "quibo_get_view_tree", "quibo_latest_ticket", "quibo_list_tickets", "quibo_live_snapshot"};
  EXPECT_EQ(ToolCatalogue::readOnlyToolNames("quibo"), expected);

  // Any prefix: same suffixes in the same order, never a write tool. The order
  // is by suffix, so a prefix that sorts oddly changes nothing.
  for (const std::string prefix : {"x", "zz-Top", ""}) {
    const std::vector<std::string> names = ToolCatalogue::readOnlyToolNames(prefix);
    ASSERT_EQ(names.size(), expected.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      // substr(5) keeps the underscore, so prefix "x" turns the first name into "x_element_at" and
      // the empty prefix into "_element_at".
      EXPECT_EQ(names[i], prefix + expected[i].substr(5));
      // Stripping the prefix and its underscore yields the bare suffix that isWriteTool expects.
      EXPECT_FALSE(ToolCatalogue::isWriteTool(names[i].substr(prefix.size() + 1)));
    }
  }
}

// toolEntry keeps the given name, description and schema and adds title and annotations by suffix.
// It drops the prefix only when an underscore follows it; otherwise it tries the whole name as a
// suffix.
TEST(ToolCatalogueTest, ToolEntryFindsSuffixAfterPrefix) {
  const json withDescription = {{"description", "d"}, {"inputSchema", json::object()}};
  // A null name leaves the "name" key out entirely, covering entries that have no name.
  const auto entry = [&](json name, std::string_view prefix) {
    json e = withDescription;
    if (!name.is_null()) e["name"] = std::move(name);
    return ToolCatalogue::toolEntry(std::move(e), prefix);
  };

  // Prefixed, empty prefix with the leading "_", and a bare suffix.
  for (const auto& [name, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"acme_mark_done", "acme"}, {"_mark_done", ""}, {"mark_done", "acme"}}) {
    const json e = entry(name, prefix);
    EXPECT_EQ(e.at("title"), "Mark ticket done") << name;
    EXPECT_EQ(e.at("annotations"), markDoneHints) << name;
    EXPECT_EQ(e.at("name"), name);
    EXPECT_EQ(e.at("description"), "d");
  }
  // The prefix must be followed by "_" to be dropped.
  EXPECT_FALSE(entry("acmelive_tap", "acme").contains("title"));

  // Unknown, missing or non-string names: no title, read-only hints.
  for (const json& name : {json("acme_nothing"), json(), json(42)}) {
    const json e = entry(name, "acme");
    EXPECT_FALSE(e.contains("title")) << name.dump();
    EXPECT_EQ(e.at("annotations"), readOnlyHints) << name.dump();
  }
}

}  // namespace
}  // namespace Kestrel::ToolCatalogueTests
