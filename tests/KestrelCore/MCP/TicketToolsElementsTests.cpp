/*
 * Tests the element tools that answer from a ticket's UI snapshots: the outline and JSON tree,
 * find_elements, get_element and element_at, plus the shared ticket cache behind them. screen()
 * builds one fixed tree for every test. SetUp saves ticket "01A" with snapshots at 0 and 1200 ms
 * and one mark over the button. answer() calls a tool and expects no isError; tool names work with
 * or without the "quibo_" prefix. The concurrency test checks that parallel calls read one cached
 * Ticket until the host saves the ticket again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "KestrelCore/MCP/ElementTexts.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::TicketToolsElementsTests {
namespace {

using nlohmann::json;

// Makes a node with only id, type and frame set; everything else keeps its default.
UINode node(std::string id, std::string type, Rect frame) {
  UINode n;
  n.id = std::move(id);
  n.type = std::move(type);
  n.frame = frame;
  return n;
}

// root n0 holds: a button n1, a group n2 with a label n3, an invisible
// container n4 with n5, a list n6 of 31 rows, and a chain d1 › … › d5.
UISnapshot screen(std::int64_t t) {
  UISnapshot snapshot;
  snapshot.t = t;
  snapshot.framework = "uikit";
  snapshot.screen = Size{393.9, 852};
  // The root frame is 100×200. The screen width 393.9 shows as 393 in the tree header.
  snapshot.root = node("n0", "Window", Rect{0, 0, 100, 200});
  // Its 20.4×10.6 size shows as 20×11 in element lines, and clipped adds CLIPPED.
  UINode button = node("n1", "UIButton", Rect{10, 10, 20.4, 10.6});
  button.text = "Pay";
  button.label = "Pay now";
  button.identifier = "pay";
  button.role = "Button";
  button.clipped = true;
  button.enabled = true;
  button.source = SourceLocation{"a/Pay.swift", 3, std::nullopt};
  // The properties are given out of order; get_element lists them sorted as a then b.
  button.props = {{"b", "2"}, {"a", "1"}};
  UINode group = node("n2", "ButtonGroup", Rect{50, 50, 40, 40});
  group.role = "ButtonGroup";
  UINode label = node("n3", "Label", Rect{60, 60, 10, 10});
  label.label = "Hi";
  group.children.push_back(label);
  // n4 is invisible but its child n5 is not, so a search by type still finds n5 while n4 needs
  // include_hidden.
  UINode hidden = node("n4", "container", Rect{0, 100, 100, 100});
  hidden.visible = false;
  hidden.children.push_back(node("n5", "Inner", Rect{0, 100, 50, 50}));
  // Thirty-one rows share one 1×1 frame. They give get_element a long children list and make an
  // unfiltered find_elements reach its 25-line limit.
  UINode list = node("n6", "List", Rect{90, 0, 1, 1});
  for (int i = 0; i < 31; ++i) list.children.push_back(node("r" + std::to_string(i), "Row", Rect{90, 0, 1, 1}));
  // The chain is built inside out: d5 first, then each outer node wraps the previous one, ending
  // with d1 holding d2 down to d5.
  UINode chain = node("d5", "Deep", Rect{0, 190, 10, 10});
  for (int i = 4; i >= 1; --i) {
    UINode outer = node("d" + std::to_string(i), "Deep", Rect{0, 190, 10, 10});
    outer.children.push_back(std::move(chain));
    chain = std::move(outer);
  }
  snapshot.root.children = {button, group, hidden, list, chain};
  return snapshot;
}

class TicketToolsElementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Ticket t = TestSupport::sampleTicket("01A");
    // Two snapshots at 0 and 1200 ms let at_ms choose between them.
    t.uiSnapshots = {screen(0), screen(1200)};
    // The mark at (12,12), 2×2, lies inside button n1, which makes n1 the highlighted node.
    t.marks = {Mark::make({}, Rect{12, 12, 2, 2})};
    mcp_.save(t);
  }
  // The text of a tool call that must succeed.
  std::string answer(const std::string& name, json arguments = json::object()) {
    const json result = mcp_.call(name, std::move(arguments));
    // Success is judged only by the absence of isError.
    EXPECT_FALSE(result.contains("isError")) << name;
    return TestSupport::toolText(result);
  }

  TestSupport::MCPHarness mcp_{"kestrel-elements"};
};

TEST_F(TicketToolsElementsTest, ConcurrentCallsReadOneCachedTicketUntilItIsSavedAgain) {
  const auto text = [&](const std::string& tool, const json& arguments) {
    return TestSupport::toolText(mcp_.call(tool, arguments));
  };
  const std::string tree = text("quibo_get_ui_tree", json::object());
  const std::string label = text("quibo_get_element", {{"node", "n3"}});
  // Taken after two calls have loaded the ticket; the pointer is compared again after the readers
  // finish.
  const std::shared_ptr<const Ticket> cached = mcp_.store().loadShared("01A");

  std::atomic<int> differing{0};
  std::vector<std::thread> readers;
  // Four threads each make 20 rounds of two calls; any answer that differs from the
  // single-threaded one is counted.
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 20; ++i) {
        if (text("quibo_get_ui_tree", json::object()) != tree) ++differing;
        if (text("quibo_get_element", {{"node", "n3"}}) != label) ++differing;
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(differing.load(), 0);
  // Pointer equality shows the store still hands out the same object, so no call reloaded the
  // ticket.
  EXPECT_EQ(mcp_.store().loadShared("01A"), cached);  // every call read the one cached ticket

  // The host saves the ticket again (a new stamp) while calls run: each
  // answer is the old ticket's or the new one's, and the next call after
  // the save sees the new one.
  Ticket changed = TestSupport::sampleTicket("01A");
  changed.uiSnapshots = {screen(0), screen(1200)};
  // children[1].children[0] is n3, the label inside group n2, in the first snapshot.
  changed.uiSnapshots[0].root.children[1].children[0].label = "Hello there";
  changed.marks = {Mark::make({}, Rect{12, 12, 2, 2})};
  // The start of n3's line once the new label is seen; later lines of the answer may follow.
  const std::string renamed = "#n3 Label \"Hello there\" [60,60 10\u00D710]";
  std::atomic<bool> saving{true};
  std::atomic<int> torn{0};
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&] {
      // Readers run until the save is over. Each answer must be the old label line or start with
      // the renamed one, never a mixture.
      while (saving) {
        const std::string answer = text("quibo_get_element", {{"node", "n3"}});
        if (answer != label && !answer.starts_with(renamed)) ++torn;
      }
    });
  }
  // A second store over the same folder plays the host, so the save goes through a store separate
  // from the one the tools read.
  TicketStore host(mcp_.tickets(), TicketRenderer::make("QUIBO", "quibo"));
  host.save(changed, true);
  saving = false;
  for (std::size_t r = 4; r < readers.size(); ++r) readers[r].join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_TRUE(text("quibo_get_element", {{"node", "n3"}}).starts_with(renamed));
  // The earlier shared pointer still sees "Hi", so saving again replaces the cached ticket rather
  // than changing it in place.
  EXPECT_EQ(cached->uiSnapshots[0].root.children[1].children[0].label, "Hi");
}

TEST_F(TicketToolsElementsTest, UITreeAsOutlineOrJSON) {
  const UISnapshot snapshot = screen(0);
  const std::string count = std::to_string(snapshot.nodeCount());
  UISnapshot::OutlineOptions options;
  options.maxLines = 400;
  // Maps the mark's rectangle to node ids; the tool should highlight the same nodes in its
  // outline.
  const std::vector<std::string> ids = ElementTexts::highlightIDs({Mark::make({}, Rect{12, 12, 2, 2})}, snapshot);
  options.highlight = std::set<std::string>(ids.begin(), ids.end());
  EXPECT_TRUE(options.highlight.count("n1"));
  const std::string outline =
      "UI tree (uikit, " + count + " elements, screen 393\u00D7852 pt)\n" + snapshot.outline(options);
  EXPECT_EQ(answer("quibo_get_ui_tree"), outline);
  // The bare tool name works too. "JSON" in upper case is not the json format, and an unknown node
  // falls back to the whole tree.
  EXPECT_EQ(answer("get_ui_tree", {{"format", "JSON"}, {"node", "nope"}}), outline);
  // 1100 ms is nearer to 1200 than to 0, so the later snapshot is used and the header adds its
  // time.
  const std::string later = answer("get_ui_tree", {{"at_ms", 1100}});
  EXPECT_EQ(later.substr(0, later.find('\n')),
            "UI tree (uikit, " + count + " elements, screen 393\u00D7852 pt, at 1200 ms)");

  options.from = "n2";
  options.maxDepth = 0;
  // node and max_depth narrow the outline, while the header line stays the same.
  EXPECT_EQ(answer("get_ui_tree", {{"node", "n2"}, {"max_depth", 0}}),
            outline.substr(0, outline.find('\n') + 1) + snapshot.outline(options));

  // The json format encodes the chosen node, and an unknown node id again gives the root.
  EXPECT_EQ(answer("get_ui_tree", {{"format", "json"}, {"node", "nope"}}),
            KestrelJSON::encoder(true).encode(snapshot.root));
  EXPECT_EQ(answer("get_ui_tree", {{"format", "json"}, {"node", "n2"}}),
            KestrelJSON::encoder(true).encode(*snapshot.node("n2")));

  // A screen size without a whole-number form does not stop the header.
  UISnapshot odd = snapshot;
  // A NaN width and a height too large for a whole-number form both print as "?" in the header.
  odd.screen.width = std::nan("");
  odd.screen.height = 1e300;
  const std::string oddTree = ElementTexts::render("get_ui_tree", odd, json::object(), {});
  EXPECT_EQ(oddTree.substr(0, oddTree.find('\n')), "UI tree (uikit, " + count + " elements, screen ?\u00D7? pt)");
  // render returns an empty string for a tool name it does not handle.
  EXPECT_EQ(ElementTexts::render("live_tap", odd, json::object(), {}), "");
}

TEST_F(TicketToolsElementsTest, ElementLinesSearchAndDetail) {
  // Element line: id, type, quoted text, identifier, rounded frame, flags, then source file name
  // and line.
  const std::string button = "#n1 UIButton \"Pay\" id=pay [10,10 20\u00D711] CLIPPED \u2190 Pay.swift:3";
  struct Case {
    json arguments;
    std::string answer;
  };
  // Role and type match ignoring case, and type matches a part of the name, so "button" also finds
  // ButtonGroup. A non-string role is ignored. text matches the label "Hi". The hidden container
  // is found only with include_hidden.
  const Case searches[] = {
      {{{"role", "button"}}, button},
      {{{"type", "button"}, {"role", 7}}, button + "\n#n2 ButtonGroup [50,50 40\u00D740]"},
      {{{"text", "hi"}}, "#n3 Label \"Hi\" [60,60 10\u00D710]"},
      {{{"type", "inner"}}, "#n5 Inner [0,100 50\u00D750]"},
      {{{"type", "container"}}, "No elements match."},
      {{{"type", "container"}, {"include_hidden", true}}, "#n4 container [0,100 100\u00D7100]"},
  };
  for (const Case& c : searches) EXPECT_EQ(answer("find_elements", c.arguments), c.answer) << c.arguments;
  // With no filter the answer stops at 25 lines, 24 newlines, even though the tree holds more
  // nodes.
  const std::string first25 = answer("find_elements");
  EXPECT_EQ(std::count(first25.begin(), first25.end(), '\n'), 24);

  // Detail adds role, enabled, the sorted properties and the ancestor path.
  EXPECT_EQ(answer("get_element", {{"node", "n1"}}),
            button + "\nrole: Button\nenabled: true\na: 1\nb: 2\ninside: #n0 Window");
  const std::string list = answer("get_element", {{"node", "n6"}});
  EXPECT_EQ(list.substr(0, list.find("\n  #r1 ")),
            "#n6 List [90,0 1\u00D71]\ninside: #n0 Window\nchildren:\n  #r0 Row [90,0 1\u00D71]");
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 32);
  // A missing node argument, an unknown id and a non-string id all give the same hint.
  for (const json& missing : {json::object(), json{{"node", "n99"}}, json{{"node", 1}}}) {
    EXPECT_EQ(answer("get_element", missing),
              "No element with that id. Ids look like n12; get them from quibo_get_ui_tree.");
  }

  // The deepest visible node under the point wins. x 30.4 sits on the button's right edge, y 120
  // falls in the hidden container so only the root remains, and a string x does not reach the
  // label. d5 lists only its four nearest ancestors, while a point outside the root finds nothing.
  const Case points[] = {
      {{{"x", 30.4}, {"y", 15}}, button + "\ninside: #n0 Window"},
      {{{"x", 10}, {"y", 120}}, "#n0 Window [0,0 100\u00D7200]"},
      {{{"x", "65"}, {"y", 65}}, "#n0 Window [0,0 100\u00D7200]"},
      {{{"x", 65}, {"y", 65}}, "#n3 Label \"Hi\" [60,60 10\u00D710]\ninside: #n0 Window \u203A #n2 ButtonGroup"},
      {{{"x", 5}, {"y", 195}},
       "#d5 Deep [0,190 10\u00D710]\ninside: #d1 Deep \u203A #d2 Deep \u203A #d3 Deep \u203A #d4 Deep"},
      {{{"x", 500}, {"y", 1}}, "Nothing at that point."},
  };
  for (const Case& c : points) EXPECT_EQ(answer("element_at", c.arguments), c.answer) << c.arguments;
}

TEST_F(TicketToolsElementsTest, NoSnapshotIsAnErrorEvenWithAViewTree) {
  Ticket t = Kestrel::TestSupport::sampleTicket("01B");
  t.viewTree = "Window\n  Button";
  mcp_.save(t);
  // The newest ticket is 01B, which has a text view tree but no snapshot.
  const json result = mcp_.call("find_elements");
  EXPECT_EQ(result["isError"], true);
  EXPECT_EQ(result["content"][0]["text"].get<std::string>().rfind("No UI tree in this ticket. A circle", 0), 0u);
  // The text view tree is still served by its own tool.
  EXPECT_EQ(answer("get_view_tree"), "Window\n  Button");
}

}  // namespace
}  // namespace Kestrel::TicketToolsElementsTests
