// Queries and the text outline of a UI snapshot.

#include "KestrelProtocol/Model/UISnapshot.hpp"

#include <gtest/gtest.h>

namespace Kestrel::UISnapshotTests {
namespace {

// Sets only id, type, frame and children, so every other field keeps the UINode default.
UINode makeNode(std::string id, std::string type, Rect frame, std::vector<UINode> children = {}) {
  UINode node;
  node.id = std::move(id);
  node.type = std::move(type);
  node.frame = frame;
  node.children = std::move(children);
  return node;
}

// The settings window: a button, a search field with two children (one
// hidden) and a list of ten cells.
UISnapshot settings() {
  UINode button = makeNode("n1", "button", {16, 40.5, 80, 44});
  button.role = "Button";
  button.label = "Done";
  button.identifier = "done";
  button.enabled = false;
  button.source = SourceLocation{"app/src/main/java/SettingsScreen.kt", 42, 7};
  UINode clear = makeNode("n3", "button", {340, 110, 24, 24});
  clear.label = "Clear";
  UINode hint = makeNode("n4", "text", {20, 100, 100, 44});
  // hint is hidden, so outlines and hit tests skip it unless includeHidden is set, while find
  // reaches it unless visibleOnly is set.
  hint.visible = false;
  hint.text = "Search";
  UINode field = makeNode("n2", "textField", {16, 100, 358, 44}, {clear, hint});
  field.role = "SearchField";
  field.value = "hello";
  field.selected = true;
  std::vector<UINode> cells;
  for (int i = 0; i < 10; ++i) {
    // Cells stack every 44 points from y 160: cell i spans 160+44i to 204+44i, so n6 and n7 share
    // the edge at 204, and the last cell, n15, starts at 556.
    UINode cell = makeNode("n" + std::to_string(6 + i), "cell", {0, 160.0 + 44 * i, 390, 44});
    cell.text = "Row " + std::to_string(i);
    cells.push_back(cell);
  }
  UINode list = makeNode("n5", "list", {0, 160, 390, 684}, cells);
  UINode window = makeNode("n0", "window", {0, 0, 390, 844}, {button, field, list});
  window.role = "Window";
  window.label = "Settings";
  // Pre-order visits ids n0 through n15, 16 nodes in all.
  return UISnapshot{1200, "compose", Size{390, 844}, window};
}

// Sets only the two limits, leaving highlight, from and includeHidden at their defaults.
UISnapshot::OutlineOptions options(std::int64_t maxDepth, std::int64_t maxLines) {
  UISnapshot::OutlineOptions o;
  o.maxDepth = maxDepth;
  o.maxLines = maxLines;
  return o;
}

// The largest int64, used as a limit that no tree reaches.
constexpr std::int64_t unlimited = std::numeric_limits<std::int64_t>::max();

std::vector<std::string> ids(const std::vector<UINode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.id);
  return out;
}

// With maxDepth 1, the field's two children fold into "… 2 children", and that summary takes the
// fourth line of the budget, so the list n5 is the one node left for the footer.
TEST(UISnapshotOutline, MatchesTheSettingsExample) {
  auto o = options(1, 4);
  o.highlight = {"n0", "n2"};
  EXPECT_EQ(settings().outline(o),
            "◉ #n0 window \"Settings\" [0,0 390×844]\n"
            "  #n1 button \"Done\" id=done [16,40 80×44] disabled ← SettingsScreen.kt:42\n"
            "  ◉ #n2 textField (SearchField) value=hello [16,100 358×44] selected\n"
            "    … 2 children\n"
            "… 1 more nodes (ask for a subtree by id)");
  // After n0 and n1, the footer counts the two pending siblings, n2 and n5, not their descendants.
  EXPECT_EQ(settings().outline(options(unlimited, 2)),
            "#n0 window \"Settings\" [0,0 390×844]\n"
            "  #n1 button \"Done\" id=done [16,40 80×44] disabled ← SettingsScreen.kt:42\n"
            "… 2 more nodes (ask for a subtree by id)");
}

TEST(UISnapshotOutline, WholeTreeSkipsHiddenSubtreesUnlessAsked) {
  // Hidden n4 is absent, and lines are joined by newlines with none at the end, so the 15 lines
  // give 14 newlines.
  const std::string all = settings().outline(options(unlimited, unlimited));
  EXPECT_EQ(all.find("#n4"), std::string::npos);
  EXPECT_NE(all.find("    #n3 button \"Clear\" [340,110 24×24]\n"), std::string::npos);
  EXPECT_TRUE(all.ends_with("    #n15 cell \"Row 9\" [0,556 390×44]"));
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 14);  // 15 visible nodes

  auto hidden = options(unlimited, unlimited);
  hidden.includeHidden = true;
  // With includeHidden, n4 appears at its depth with a trailing hidden flag.
  EXPECT_NE(settings().outline(hidden).find("    #n4 text \"Search\" [20,100 100×44] hidden\n"), std::string::npos);
}

TEST(UISnapshotOutline, BudgetAndDepthEdges) {
  UISnapshot three{0, "x", {}, makeNode("r", "root", {0, 0, 10, 10},
                                        {makeNode("a", "a", {}), makeNode("b", "b", {}), makeNode("c", "c", {})})};
  // A zero budget prints only the footer, with the root as the one pending node; a negative budget
  // behaves the same.
  EXPECT_EQ(three.outline(options(unlimited, 0)), "… 1 more nodes (ask for a subtree by id)");
  EXPECT_EQ(three.outline(options(unlimited, -5)), "… 1 more nodes (ask for a subtree by id)");
  // maxDepth 0 folds the root's children into an indented summary, which is written even though
  // the root used the whole one-line budget; no footer follows, since nothing is left pending.
  EXPECT_EQ(three.outline(options(0, 1)), "#r root [0,0 10×10]\n  … 3 children");
  // A negative depth is treated like 0.
  EXPECT_EQ(three.outline(options(-1, 1)), "#r root [0,0 10×10]\n  … 3 children");
  // With depth allowed, the three children stay pending instead, so the footer counts 3 and no
  // summary is written.
  EXPECT_EQ(three.outline(options(unlimited, 1)),
            "#r root [0,0 10×10]\n… 3 more nodes (ask for a subtree by id)");
}

// from makes the named node the top of the outline, with no indentation.
TEST(UISnapshotOutline, FromANodeStartsAtDepthZero) {
  auto o = options(unlimited, unlimited);
  o.from = "n2";
  EXPECT_EQ(settings().outline(o),
            "#n2 textField (SearchField) value=hello [16,100 358×44] selected\n  #n3 button \"Clear\" [340,110 24×24]");
  o.from = "n4";
  // A hidden from node gives an empty string unless includeHidden is set.
  EXPECT_EQ(settings().outline(o), "");
  o.includeHidden = true;
  EXPECT_EQ(settings().outline(o), "#n4 text \"Search\" [20,100 100×44] hidden");
  o.from = "nope";
  o.includeHidden = false;
  // An unknown from id falls back to the whole tree rather than an empty outline.
  EXPECT_EQ(settings().outline(o), settings().outline(options(unlimited, unlimited)));
}

TEST(UISnapshotOutline, NodeLineParts) {
  // Quoted text of up to 60 characters is shown whole; anything longer keeps 59 characters plus an
  // ellipsis.
  const std::string sixty(60, 'x');
  const std::string sixtyOne = std::string(60, 'y') + "z";
  struct Case {
    std::function<void(UINode&)> edit;
    std::string expected;
  };
  // Line order is #id, type, (role), "text", value=, id=, [frame], flags, then ← source; a role
  // equal to the type ignoring case is left out, so BUTTON adds nothing while AXButton is shown.
  // Frame numbers round half to even, so 40.5 gives 40, 41.5 gives 42 and 2.5 gives 2, while -0.4
  // keeps its sign as -0.
  const Case cases[] = {
      {[&](UINode& n) { n.label = sixty; }, "#a button \"" + sixty + "\" [0,0 1×1]"},
      {[&](UINode& n) { n.label = sixtyOne; }, "#a button \"" + std::string(59, 'y') + "…\" [0,0 1×1]"},
      // One user-perceived character each, however many code points.
      {[&](UINode& n) {
         // Each "e" plus combining acute counts as one character, so 61 of them cut to 59 whole
         // pairs and no pair is split.
         n.label = "";
         for (int i = 0; i < 61; ++i) n.label->append("e\u0301");
       },
       [] {
         std::string cut;
         for (int i = 0; i < 59; ++i) cut.append("e\u0301");
         return "#a button \"" + cut + "…\" [0,0 1×1]";
       }()},
      {[](UINode& n) {
         // text is preferred over label even when it is empty, giving an empty quoted string;
         // quotes and newlines inside text are written as they are.
         n.text = "";
         n.label = "Label";
       },
       "#a button \"\" [0,0 1×1]"},
      {[](UINode& n) { n.text = "say \"hi\"\nnow"; }, "#a button \"say \"hi\"\nnow\" [0,0 1×1]"},
      {[](UINode& n) { n.role = "BUTTON"; }, "#a button [0,0 1×1]"},
      {[](UINode& n) { n.role = "AXButton"; }, "#a button (AXButton) [0,0 1×1]"},
      {[](UINode& n) { n.frame = {40.5, 41.5, -0.4, 2.5}; }, "#a button [40,42 -0×2]"},
      {[](UINode& n) {
         // Only clipped shows here, as CLIPPED; enabled true, selected false, focused true and
         // props add nothing to the line.
         n.clipped = true;
         n.enabled = true;
         n.selected = false;
         n.focused = true;
         n.props = {{"k", "v"}};
       },
       "#a button [0,0 1×1] CLIPPED"},
      {[](UINode& n) {
         // disabled, selected and hidden print in that order; value and id are unquoted even with
         // spaces, and a source path ending in a slash shows its last directory with only the line
         // number.
         n.clipped = false;
         n.enabled = false;
         n.selected = true;
         n.visible = false;
         n.value = "a b";
         n.identifier = "x y";
         n.source = SourceLocation{"res/layout/", 3, 9};
       },
       "#a button value=a b id=x y [0,0 1×1] disabled selected hidden ← layout:3"},
  };
  for (const auto& c : cases) {
    UINode node = makeNode("a", "button", {0, 0, 1, 1});
    c.edit(node);
    // outlineLine takes the node, its depth and whether it is highlighted; depth 0 gives no
    // indentation.
    EXPECT_EQ(UISnapshot::outlineLine(node, 0, false), c.expected);
  }
  // Each depth level indents two spaces, and the highlight marker comes after the indentation.
  EXPECT_EQ(UISnapshot::outlineLine(makeNode("a", "b", {0, 0, 1, 1}), 2, true), "    ◉ #a b [0,0 1×1]");
}

TEST(UISnapshotQueries, FindTestsEachCriterion) {
  UISnapshot snap = settings();
  // The button's role is now present but empty, so a query for an empty role matches only it.
  snap.root.children[0].role = "";  // the button's role, present and empty
  struct Case {
    UISnapshot::Query query;
    std::vector<std::string> expected;
  };
  // Applies a lambda to a default Query, so each case states only the criteria it sets.
  const auto q = [](auto edit) {
    UISnapshot::Query query;
    edit(query);
    return query;
  };
  // The default query matches every node in pre-order, hidden n4 included.
  std::vector<std::string> all = {"n0", "n1", "n2", "n3", "n4", "n5"};
  for (int i = 6; i <= 15; ++i) all.push_back("n" + std::to_string(i));
  // Text, type and identifier match as case-insensitive substrings, and an empty string matches
  // everything, while role must equal the whole role ignoring case, so "Search" finds nothing.
  // Text is looked for in value, label and text, a limit of 0 or below returns nothing, and
  // combined criteria must all match.
  const Case cases[] = {
      {q([](auto&) {}), all},
      {q([](auto& x) { x.limit = 0; }), {}},
      {q([](auto& x) { x.limit = -3; }), {}},
      {q([](auto& x) { x.limit = 2; }), {"n0", "n1"}},
      {q([](auto& x) { x.text = ""; x.type = ""; x.identifier = ""; }), all},
      {q([](auto& x) { x.role = ""; }), {"n1"}},
      {q([](auto& x) { x.role = "searchfield"; }), {"n2"}},
      {q([](auto& x) { x.role = "Search"; }), {}},
      {q([](auto& x) { x.text = "HELLO"; }), {"n2"}},          // value
      {q([](auto& x) { x.text = "ETTING"; }), {"n0"}},         // label, inside a longer text
      {q([](auto& x) { x.text = "row 1"; }), {"n7"}},
      {q([](auto& x) { x.text = "search"; }), {"n4"}},
      {q([](auto& x) { x.text = "search"; x.visibleOnly = true; }), {}},
      {q([](auto& x) { x.type = "BUTTON"; }), {"n1", "n3"}},
      {q([](auto& x) { x.type = "text"; }), {"n2", "n4"}},     // "textField" contains "text"
      {q([](auto& x) { x.identifier = "DON"; }), {"n1"}},
      {q([](auto& x) { x.type = "cell"; x.text = "row"; x.limit = 3; }), {"n6", "n7", "n8"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(snap.find(c.query)), c.expected);

  UISnapshot accented = settings();
  accented.root.children[2].children[0].text = "Caf\u00e9 au lait";
  UISnapshot::Query query;
  // Precomposed é in "Café" is matched by an uppercase E plus a combining accent, so matching
  // treats the two spellings as the same across case.
  query.text = "CAFE\u0301";
  EXPECT_EQ(ids(accented.find(query)), (std::vector<std::string>{"n6"}));
}

TEST(UISnapshotQueries, HitTestFindsTheDeepestVisibleNode) {
  UISnapshot snap = settings();
  const struct {
    Point point;
    std::optional<std::string> expected;
  } cases[] = {
      {{20, 50}, "n1"},
      {{96, 84.5}, "n1"},         // the button's bottom-right corner
      {{350, 120}, "n3"},
      {{50, 120}, "n2"},          // inside the hidden hint: its parent answers
      {{10, 170}, "n6"},
      {{10, 204}, "n7"},          // on the edge two cells share: the later one
      {{390, 844}, "n5"},         // below the last cell, still in the list
      {{391, 10}, std::nullopt},
      {{-1, 0}, std::nullopt},
  };
  // Frames include their edges, so (96, 84.5), the button's bottom-right corner, is still n1; at
  // the 204 edge shared by two cells the later sibling wins, and (390, 844) lands on the list,
  // whose frame ends there, below the last cell, which ends at 600.
  for (const auto& c : cases) {
    const auto hit = snap.hitTest(c.point);
    EXPECT_EQ(hit ? std::optional<std::string>(hit->id) : std::nullopt, c.expected) << c.point.x << "," << c.point.y;
  }
  // A visible child outside its parent's frame is never found; nothing under
  // a hidden node is.
  snap.root.children[0].children = {makeNode("out", "view", {500, 500, 10, 10})};
  EXPECT_EQ(snap.hitTest({505, 505}), std::nullopt);
  snap.root.children[1].visible = false;
  // With the field hidden, neither it nor its clear button is searched, so 350,120 falls back to
  // the window.
  EXPECT_EQ(snap.hitTest({350, 120})->id, "n0");
}

TEST(UISnapshotQueries, NodesUnderARectangleSmallestFirst) {
  UISnapshot snap = settings();
  // y 150 to 210 overlaps cells n6 (160–204) and n7 (204–248) and the list; results are sorted by
  // frame area, n6 and n7 tie at 390×44 and keep pre-order, and the limit cuts from the end.
  EXPECT_EQ(ids(snap.nodes({0, 150, 390, 60}, 10)), (std::vector<std::string>{"n6", "n7", "n5"}));
  EXPECT_EQ(ids(snap.nodes({0, 150, 390, 60}, 1)), (std::vector<std::string>{"n6"}));
  EXPECT_EQ(ids(snap.nodes({0, 150, 390, 60}, 0)), std::vector<std::string>{});
  // Touching at an edge is no overlap; the root never comes back.
  EXPECT_EQ(ids(snap.nodes({96, 40.5, 10, 10}, 10)), std::vector<std::string>{});
  // Over the whole screen, the three smallest are n3 (24×24), n1 (80×44) and n2 (358×44); hidden
  // n4 (100×44) would rank third, so hidden nodes are not returned.
  EXPECT_EQ(ids(snap.nodes({0, 0, 390, 844}, 3)), (std::vector<std::string>{"n3", "n1", "n2"}));
  // With a root alone, nodes finds nothing because the root is excluded, yet an empty query still
  // returns it from find.
  UISnapshot leaf{0, "x", {}, makeNode("r", "root", {0, 0, 10, 10})};
  EXPECT_TRUE(leaf.nodes({0, 0, 10, 10}, 5).empty());
  EXPECT_EQ(leaf.nodeCount(), 1u);
  EXPECT_EQ(ids(leaf.find({})), (std::vector<std::string>{"r"}));
}

TEST(UISnapshotQueries, NodeAncestorsAndFlatten) {
  UISnapshot snap = settings();
  // nodeCount includes the hidden n4.
  EXPECT_EQ(snap.nodeCount(), 16u);
  EXPECT_EQ(snap.node("n3")->label, "Clear");
  EXPECT_EQ(snap.node("N3"), std::nullopt);
  // ancestors lists the chain root first and leaves out the node itself; the root and unknown ids
  // give an empty list.
  EXPECT_EQ(ids(snap.ancestors("n3")), (std::vector<std::string>{"n0", "n2"}));
  EXPECT_TRUE(snap.ancestors("n0").empty());
  EXPECT_TRUE(snap.ancestors("missing").empty());
  // flatten lists every node in pre-order, hidden ones included, so n4 sits at index 4 and n5 at
  // 5; path holds the ancestor ids from the root.
  const auto flat = snap.flatten();
  ASSERT_EQ(flat.size(), 16u);
  EXPECT_EQ(flat[3].node->id, "n3");
  EXPECT_EQ(flat[3].depth, 2u);
  EXPECT_EQ(flat[3].path, (std::vector<std::string>{"n0", "n2"}));
  EXPECT_EQ(flat[5].node->id, "n5");
  EXPECT_TRUE(flat[0].path.empty());

  // Where ids repeat, the first node in pre-order is the one found.
  snap.root.children[1].children[0].id = "n1";
  EXPECT_EQ(snap.node("n1")->label, "Done");
  snap.root.children[2].id = "n2";  // the list now shares the field's id
  // ancestors resolves each ancestor by its id, so the list's borrowed id n2 resolves to the
  // earlier text field, and chain[1] is the textField rather than the list.
  const auto chain = snap.ancestors("n7");
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].type, "textField");
}

TEST(UISnapshotQueries, WalksPointIntoTheTree) {
  const UISnapshot snap = settings();
  const UINode& done = snap.root.children[0];
  const UINode& field = snap.root.children[1];
  const UINode& clear = field.children[0];
  const UINode& list = snap.root.children[2];
  // These variants return pointers into snap's own tree, so they compare equal to the addresses of
  // the references taken above.
  EXPECT_EQ(snap.lookup("n3"), &clear);
  EXPECT_EQ(snap.lookup("N3"), nullptr);
  EXPECT_EQ(snap.ancestorChain("n3"), (std::vector<const UINode*>{&snap.root, &field}));
  EXPECT_EQ(snap.deepestAt({350, 120}), &clear);
  EXPECT_EQ(snap.deepestAt({391, 10}), nullptr);
  UISnapshot::Query buttons;
  buttons.type = "button";
  EXPECT_EQ(snap.matches(buttons), (std::vector<const UINode*>{&done, &clear}));
  EXPECT_EQ(snap.overlapping({0, 150, 390, 60}, 10),
            (std::vector<const UINode*>{&list.children[0], &list.children[1], &list}));
}

TEST(UISnapshotQueries, DeepTreesWalkWithoutRecursion) {
  // Far deeper than a document can hold: the walks keep their own stacks.
  // (Copying or destroying such a chain would recurse, so the test only asks
  // for answers that are leaves, and takes the chain apart level by level.)
  constexpr int depth = 20000;
  UISnapshot snap{0, "x", {}, makeNode("d0", "v", {0, 0, 100, 100})};
  UINode* tip = &snap.root;
  // Each new child is the only one ever added to its parent's vector, so tip stays valid while the
  // chain grows.
  for (int i = 1; i < depth; ++i) {
    tip->children.push_back(makeNode("d" + std::to_string(i), "v", {0, 0, 100, 100}));
    tip = &tip->children.back();
  }
  EXPECT_EQ(snap.nodeCount(), static_cast<std::size_t>(depth));
  // Every level shares the same 100×100 frame, so the point is inside all of them and the deepest,
  // d19999, is found.
  EXPECT_EQ(snap.hitTest({1, 1})->id, "d19999");
  EXPECT_EQ(snap.node("d19999")->id, "d19999");
  UISnapshot::Query query;
  query.identifier = "none";
  EXPECT_TRUE(snap.find(query).empty());
  // With three lines, d0 to d2 are printed and d3 is the one pending node.
  EXPECT_TRUE(snap.outline(options(unlimited, 3)).ends_with("… 1 more nodes (ask for a subtree by id)"));
  auto fromBottom = options(unlimited, unlimited);
  fromBottom.from = "d19998";
  // Starting at d19998 prints just two levels, indented from zero.
  EXPECT_EQ(snap.outline(fromBottom), "#d19998 v [0,0 100×100]\n  #d19999 v [0,0 100×100]");

  // Moves each child into a flat vector and clears its parent, so when levels is destroyed every
  // node holds no children and no destructor recurses; reserve keeps all depth nodes in one
  // allocation.
  std::vector<UINode> levels;
  levels.reserve(depth);
  levels.push_back(std::move(snap.root));
  for (std::size_t i = 0; !levels[i].children.empty(); ++i) {
    UINode next = std::move(levels[i].children.front());
    levels[i].children.clear();
    levels.push_back(std::move(next));
  }
}

}  // namespace
}  // namespace Kestrel::UISnapshotTests
