/*
 * Tests the UINode and UISnapshot JSON model: which keys are required, what defaults fill absent
 * or null keys, how optional flags are written back, and how a bad node anywhere fails the whole
 * snapshot with a dotted path to the failing key. Equality and hashValue are checked to reach
 * every field of the tree, to treat 0 and -0 alike and to compare props as maps. Further tests pin
 * the UINode::maxDepth bound on both decoding and encoding. They use chainJSON to build
 * single-child chains, depthOf to measure them and leaf to make a minimal button.
 */
#include "KestrelProtocol/Model/UINode.hpp"

#include <cmath>
#include <limits>

#include "KestrelProtocol/Model/LiveCommand.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::UINodeTests {
namespace {

using namespace TestSupport;

// A valid 10 by 10 frame at the origin, spliced into documents as a member, so each one needs only
// id and type besides it.
const std::string frame = R"("frame":{"x":0,"y":0,"width":10,"height":10})";

// Builds a visible button with frame {1,2,3,4}, the given optional label and empty props and
// children, using sixteen positional initializers in member order.
UINode leaf(std::string id, std::optional<std::string> label = std::nullopt) {
  UINode node{std::move(id), "button", std::nullopt, std::move(label), std::nullopt, std::nullopt, std::nullopt,
              Rect{1, 2, 3, 4},  true,  std::nullopt, std::nullopt,     std::nullopt, std::nullopt, std::nullopt,
              {},                {}};
  return node;
}

// A chain of `levels` nodes, each the only child of the one before.
std::string chainJSON(std::size_t levels) {
  std::string json;
  json.reserve(levels * 80);
  for (std::size_t i = 0; i < levels; ++i) {
    // Opens every level before closing any, so level i's children array holds exactly level i+1
    // and the innermost node has an empty array.
    json += R"({"id":"d)" + std::to_string(i) + R"(","type":"container",)" + frame + R"(,"children":[)";
  }
  // Closes each level's children array and object, innermost first; chainJSON(3) ends with
  // "]}]}]}".
  for (std::size_t i = 0; i < levels; ++i) json += "]}";
  return json;
}

// Starts at 1 for the root and follows first children only, so a tree from chainJSON(n) measures
// n.
std::size_t depthOf(const UINode& root) {
  std::size_t depth = 1;
  for (const UINode* node = &root; !node->children.empty(); node = &node->children.front()) ++depth;
  return depth;
}

// Both documents must decode to the same node, so explicit nulls are treated like absent keys and
// the unknown key extra is ignored.
TEST(UINode, SmallestNodeTakesTheDefaults) {
  for (const std::string& json : {R"({"id":"n1","type":"button",)" + frame + "}",
                                  R"({"id":"n1","type":"button",)" + frame +
                                      R"(,"visible":null,"props":null,"children":null,"label":null,"extra":1})"}) {
    const UINode node = decode<UINode>(json);
    // leaf uses frame {1,2,3,4}, so the expected frame is reset to the 10 by 10 frame in the JSON
    // before comparing.
    UINode expected = leaf("n1");
    expected.frame = Rect{0, 0, 10, 10};
    EXPECT_EQ(node, expected) << json;
    EXPECT_TRUE(node.visible);
    EXPECT_FALSE(node.role || node.label || node.text || node.value || node.identifier || node.enabled ||
                 node.selected || node.focused || node.clipped || node.source);
    // On writing, visible, props and children appear with their defaults, while unset optionals
    // are left out.
    EXPECT_EQ(compact(node),
              R"({"id":"n1","type":"button",)" + frame + R"(,"visible":true,"props":{},"children":[]})");
  }
}

// An explicit false, and clipped true, survive writing, while enabled:null decodes as unset and
// writes no enabled key; each case must also read back equal.
TEST(UINode, FalseFlagsSurviveAndAbsentOnesStayAbsent) {
  const struct {
    const char* member;
    const char* writtenAs;  // nullptr: the key is not written
  } cases[] = {
      {R"("visible":false)", R"("visible":false)"},   {R"("enabled":false)", R"("enabled":false)"},
      {R"("selected":false)", R"("selected":false)"}, {R"("focused":false)", R"("focused":false)"},
      {R"("clipped":false)", R"("clipped":false)"},   {R"("clipped":true)", R"("clipped":true)"},
      {R"("enabled":null)", nullptr},
  };
  for (const auto& c : cases) {
    const UINode node = decode<UINode>(R"({"id":"n1","type":"switch",)" + frame + "," + c.member + "}");
    const std::string json = compact(node);
    if (c.writtenAs) {
      EXPECT_NE(json.find(c.writtenAs), std::string::npos) << json;
    } else {
      // Only the enabled:null case reaches this branch, so only that key is checked.
      EXPECT_EQ(json.find("enabled"), std::string::npos) << json;
    }
    EXPECT_EQ(decode<UINode>(json), node) << json;
  }
}

// Each faulty node is the second grandchild under root, so every error path starts with
// root.children[0].children[1] and then names the failing key, if any.
TEST(UINode, AnyBadNodeFailsTheWholeSnapshot) {
  using Kind = DecodingError::Kind;
  const std::string ok = R"({"id":"n2","type":"text",)" + frame + "}";
  // A missing key is reported at the object that lacks it, as with a frame without height, while a
  // null or a wrong type is reported at the key itself.
  const struct {
    std::string grandchild;
    Kind kind;
    const char* path;
  } cases[] = {
      {R"({"id":"n3","type":"text"})", Kind::keyNotFound, "root.children[0].children[1]"},
      {R"({"id":"n3","type":"text","frame":null})", Kind::valueNotFound, "root.children[0].children[1].frame"},
      {R"({"type":"text",)" + frame + "}", Kind::keyNotFound, "root.children[0].children[1]"},
      {R"({"id":3,"type":"text",)" + frame + "}", Kind::typeMismatch, "root.children[0].children[1].id"},
      {R"({"id":"n3",)" + frame + "}", Kind::keyNotFound, "root.children[0].children[1]"},
      {R"({"id":"n3","type":"text","frame":{"x":0,"y":0,"width":1}})", Kind::keyNotFound,
       "root.children[0].children[1].frame"},
      {R"({"id":"n3","type":"text",)" + frame + R"(,"props":{"a":"1","b":2}})", Kind::typeMismatch,
       "root.children[0].children[1].props.b"},
      {R"({"id":"n3","type":"text",)" + frame + R"(,"children":[1]})", Kind::typeMismatch,
       "root.children[0].children[1].children[0]"},
      {R"({"id":"n3","type":"text",)" + frame + R"(,"visible":"yes"})", Kind::typeMismatch,
       "root.children[0].children[1].visible"},
      {R"({"id":"n3","type":"text",)" + frame + R"(,"source":{"file":"a.swift"}})", Kind::keyNotFound,
       "root.children[0].children[1].source"},
      {"[]", Kind::typeMismatch, "root.children[0].children[1]"},
  };
  for (const auto& c : cases) {
    // The faulty node follows the valid ok sibling, so index 1 in the path proves the error points
    // at the exact child and one bad node fails the whole snapshot.
    const std::string json = R"({"root":{"id":"n0","type":"window",)" + frame + R"(,"children":[{"id":"n1","type":"list",)" +
                             frame + R"(,"children":[)" + ok + "," + c.grandchild + "]}]}}";
    const DecodingError error = decodeError<UISnapshot>(json);
    EXPECT_EQ(error.kind(), c.kind) << c.grandchild << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.grandchild;
  }
  // root is required and may not be null, and t must be an integer, so 1.5 fails at path t.
  EXPECT_EQ(decodeError<UISnapshot>(R"({"t":5})").kind(), Kind::keyNotFound);
  EXPECT_EQ(decodeError<UISnapshot>(R"({"root":null})").kind(), Kind::valueNotFound);
  EXPECT_EQ(decodeError<UISnapshot>(R"({"t":1.5,"root":{"id":"n","type":"t",)" + frame + "}}").path(), "t");
}

// Every snapshot field except root has a default (t 0, framework "unknown", screen 0 by 0), and
// nulls get the same defaults as absent keys.
TEST(UISnapshot, OnlyRootTakesTheDefaults) {
  for (const std::string& json : {R"({"root":{"id":"n0","type":"window",)" + frame + "}}",
                                  R"({"t":null,"framework":null,"screen":null,"root":{"id":"n0","type":"window",)" +
                                      frame + "}}"}) {
    const UISnapshot snapshot = decode<UISnapshot>(json);
    EXPECT_EQ(snapshot.t, 0);
    EXPECT_EQ(snapshot.framework, "unknown");
    EXPECT_EQ(snapshot.screen, (Size{0, 0}));
    // Defaults are still written, so all four keys appear in the encoded snapshot.
    EXPECT_EQ(encodedKeys(snapshot), (std::set<std::string>{"t", "framework", "screen", "root"}));
    const nlohmann::json written = nlohmann::json::parse(compact(snapshot));
    EXPECT_EQ(written["t"], 0);
    EXPECT_EQ(written["framework"], "unknown");
    EXPECT_EQ(written["screen"], nlohmann::json::parse(R"({"width":0,"height":0})"));
  }
}

TEST(UINode, EqualityAndHashingReachTheWholeTree) {
  // Sets every member, including source, props and a child, so the round trips cover each key of a
  // node and of a snapshot.
  UINode full{"n1",
              "textField",
              "AXTextField",
              "Email",
              "dana@example.com",
              "dana@example.com",
              "login.email",
              Rect{-1.5, 2, 300, 44},
              false,
              true,
              false,
              true,
              false,
              SourceLocation{"Login.swift", 42, 7},
              {{"placeholder", "you@example.com"}, {"keyboard", "email"}},
              {leaf("n2", "Clear")}};
  UISnapshot snapshot{-250, "compose", Size{412, 915}, full};
  expectRoundTrip(full);
  expectRoundTrip(snapshot);

  // A grandchild's label decides equality of the roots.
  UINode tree = leaf("a");
  tree.children = {leaf("b"), leaf("c")};
  tree.children[1].children = {leaf("d", "Save")};
  UINode relabelled = tree;
  // A case change in a grandchild's label makes the roots unequal, so comparison is case-sensitive
  // and recurses through children.
  relabelled.children[1].children[0].label = "save";
  EXPECT_NE(tree, relabelled);
  UINode unlabelled = tree;
  unlabelled.children[1].children[0].label.reset();
  EXPECT_NE(tree, unlabelled);
  UINode reordered = tree;
  // Children form an ordered list: swapping two siblings breaks equality.
  std::swap(reordered.children[0], reordered.children[1]);
  EXPECT_NE(tree, reordered);
  EXPECT_NE((UISnapshot{0, "compose", Size{}, tree}), (UISnapshot{0, "compose", Size{}, relabelled}));

  // Zero against negative zero, at any field of the frame.
  UINode zero = leaf("z");
  zero.frame = Rect{0, 0, 0, 0};
  UINode negative = zero;
  // Frames compare numerically, so 0 and -0 are equal, and their hashes must match too, keeping
  // hashValue consistent with equality.
  negative.frame = Rect{-0.0, -0.0, -0.0, -0.0};
  EXPECT_EQ(zero, negative);
  EXPECT_EQ(zero.hashValue(), negative.hashValue());
  // The same holds for the snapshot's screen size, given as -0.0 on one side.
  EXPECT_EQ((UISnapshot{0, "x", Size{0, 0}, zero}).hashValue(), (UISnapshot{0, "x", Size{-0.0, -0.0}, negative}).hashValue());

  // Props compare as maps, whatever order they were built in.
  UINode forward = leaf("p");
  forward.props.emplace("traits", "button");
  forward.props.emplace("testTag", "pay");
  UINode backward = leaf("p");
  backward.props.emplace("testTag", "pay");
  backward.props.emplace("traits", "button");
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(forward.hashValue(), backward.hashValue());
  // The JSON spells out leaf's frame {1,2,3,4}, so only props decide this comparison, whatever
  // order the keys appear in.
  EXPECT_EQ(decode<UINode>(R"({"id":"p","type":"button","frame":{"x":1,"y":2,"width":3,"height":4},)"
                           R"("props":{"traits":"button","testTag":"pay"}})"),
            forward);
  // operator[] overwrites the existing traits entry, so only that one value differs.
  backward.props["traits"] = "link";
  EXPECT_NE(forward, backward);

  UINode nan = leaf("nan");
  nan.frame.width = std::numeric_limits<double>::quiet_NaN();
  // A NaN width makes a node unequal to itself, as double comparison does.
  EXPECT_NE(nan, nan);
}

// An infinite height cannot be written as JSON, so encoding throws an EncodingError whose path
// names that exact field.
TEST(UINode, NonFiniteFrameFailsTheEncodingAtItsPath) {
  UISnapshot snapshot{0, "compose", Size{10, 10}, leaf("root")};
  snapshot.root.children = {leaf("a"), leaf("b")};
  snapshot.root.children[1].frame.height = std::numeric_limits<double>::infinity();
  // ADD_FAILURE runs only if compact returns; otherwise the catch checks the path of the second
  // child's frame.
  try {
    (void)compact(snapshot);
    ADD_FAILURE() << "encoded an infinite height";
  } catch (const EncodingError& error) {
    EXPECT_EQ(error.path(), "root.children[1].frame.height");
  }
  snapshot.root.children[1].frame.height = 1;
  // After the height is restored, a NaN screen width fails too, and pretty throws just as compact
  // does.
  snapshot.screen.width = std::nan("");
  EXPECT_THROW((void)pretty(snapshot), EncodingError);
}

// A chain of exactly maxDepth nodes decodes, copies, hashes and round-trips; depthOf counts the
// root as 1, so chainJSON(maxDepth) has maxDepth nodes.
TEST(UINode, TreesAsDeepAsMaxDepthWork) {
  const std::string chain = chainJSON(UINode::maxDepth);
  const UINode root = decode<UINode>(chain);
  EXPECT_EQ(depthOf(root), UINode::maxDepth);
  const UINode copy = root;
  EXPECT_EQ(copy, root);
  EXPECT_EQ(copy.hashValue(), root.hashValue());
  UINode changed = root;
  UINode* deepest = &changed;
  while (!deepest->children.empty()) deepest = &deepest->children.front();
  // Only the deepest node's label changes, so both equality and hashValue must reach the bottom
  // level.
  deepest->label = "bottom";
  EXPECT_NE(changed, root);
  EXPECT_NE(changed.hashValue(), root.hashValue());
  expectRoundTrip(root);

  // The same chain still fits as a snapshot's root: the wrapping object does not count toward the
  // bound.
  const UISnapshot snapshot = decode<UISnapshot>(R"({"t":1,"root":)" + chain + "}");
  EXPECT_EQ(depthOf(snapshot.root), UINode::maxDepth);
  expectRoundTrip(snapshot);
}

// One level past maxDepth fails decoding with dataCorrupted and a message naming 200 levels.
TEST(UINode, SnapshotsRefuseTreesDeeperThanMaxDepthBothWays) {
  const std::string tooDeep = R"({"root":)" + chainJSON(UINode::maxDepth + 1) + "}";
  const DecodingError error = decodeError<UISnapshot>(tooDeep);
  EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
  EXPECT_EQ(error.description(), "The UI tree nests deeper than 200 levels.");

  const UISnapshot atBound = decode<UISnapshot>(R"({"root":)" + chainJSON(UINode::maxDepth) + "}");
  UISnapshot deeper = atBound;
  UINode* tip = &deeper.root;
  while (!tip->children.empty()) tip = &tip->children.front();
  // Appending below the last node makes the tree maxDepth + 1 deep, which encoding refuses with
  // EncodingError.
  tip->children.push_back(leaf("one-too-many"));
  EXPECT_THROW((void)compact(deeper), EncodingError);

  // A tree at the bound reads back inside the documents that carry one.
  Ticket ticket = decode<Ticket>(readFixture("ticket-minimal.json"));
  ticket.uiSnapshots = {atBound};
  expectRoundTrip(ticket);
  LiveResult result;
  result.id = "r1";
  result.snapshot = atBound;
  expectRoundTrip(result);
}

// Chains of 300 and 10000 levels must end in a dataCorrupted error, both as a bare node and under
// a snapshot, rather than any other outcome.
TEST(UINode, FarTooDeepDocumentsFailCleanly) {
  for (std::size_t levels : {std::size_t{300}, std::size_t{10000}}) {
    const std::string chain = chainJSON(levels);
    EXPECT_EQ(decodeError<UINode>(chain).kind(), DecodingError::Kind::dataCorrupted) << levels;
    EXPECT_EQ(decodeError<UISnapshot>(R"({"root":)" + chain + "}").kind(), DecodingError::Kind::dataCorrupted)
        << levels;
  }
  // Deep nesting that is not even a tree of nodes fails the same way.
  const std::string brackets = R"({"id":"n","type":"t",)" + frame + R"(,"props":)" + std::string(10000, '[') +
                               std::string(10000, ']') + "}";
  // 10000 nested arrays in props are not nodes at all, but they hit the same dataCorrupted depth
  // error.
  EXPECT_EQ(decodeError<UINode>(brackets).kind(), DecodingError::Kind::dataCorrupted);
}

}  // namespace
}  // namespace Kestrel::UINodeTests
