/*
 * Tests for reading uiautomator dumps. parseTree builds XMLNode trees from tag text,
 * decodeEntities unescapes attribute values, role chooses a role from a class name and flags, and
 * snapshot turns the tree into a UISnapshot. The snapshot numbers nodes n0, n1… in pre-order,
 * converts pixel bounds to points and carries each node's states. Further checks cover agreement
 * with AndroidLayout::parse and with the pattern-engine parser on fixed and random malformed
 * dumps. Very deep trees must be read, copied, compared and converted without recursion.
 */
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "KestrelCore/Snapshots/AndroidLoginDump.hpp"
#include "KestrelCore/Snapshots/MalformedDumps.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::AndroidSnapshotTests {
namespace {

using AndroidSnapshot::XMLNode;

// Sets visible and enabled to true and leaves every other field at its default, to suit the
// expected nodes of the login test.
UINode uiNode(std::string id, std::string type, std::optional<std::string> role, Rect frame) {
  UINode node;
  node.id = std::move(id);
  node.type = std::move(type);
  node.role = std::move(role);
  node.frame = frame;
  node.visible = true;
  node.enabled = true;
  return node;
}

// The tree's shape by the "id" attribute: "a(b c) d".
std::string shape(const std::vector<XMLNode>& nodes) {
  std::string text;
  for (const XMLNode& node : nodes) {
    if (!text.empty()) text += " ";
    // A node without an id attribute prints as "?".
    text += node["id"].value_or("?");
    // Children print in brackets after their parent, through a recursive call.
    if (!node.children.empty()) text += "(" + shape(node.children) + ")";
  }
  return text;
}

// At density 160 one pixel is one point, and t is fixed at 7. A failed snapshot is reported, and
// an empty one is returned so the test can go on.
UISnapshot snapshotOf(const std::string& xml, double density = 160) {
  std::optional<UISnapshot> snapshot = AndroidSnapshot::snapshot(xml, density, 7);
  EXPECT_TRUE(snapshot) << xml;
  return snapshot.value_or(UISnapshot{});
}

TEST(AndroidSnapshot, ReadsALoginScreen) {
  const std::string shop = "com.example.shop:id/";
  UINode frame = uiNode("n0", "android.widget.FrameLayout", "container", {0, 0, 411.4, 914.3});
  // Only the root lists a package. Children inherit it and record a package only where theirs
  // differs, as node n6 in the states test shows.
  frame.props = {{"package", "com.example.shop"}};
  UINode list = uiNode("n1", "android.widget.LinearLayout", "container", {0, 24, 411.4, 866.3});
  list.identifier = "login_root";
  list.props = {{"resourceId", shop + "login_root"}};
  UINode title = uiNode("n2", "android.widget.TextView", "text", {32, 76.2, 347.4, 34.3});
  title.text = "Welcome back";
  title.identifier = "title";
  title.props = {{"resourceId", shop + "title"}};
  UINode email = uiNode("n3", "android.widget.EditText", "textField", {32, 152.4, 347.4, 56});
  email.text = "ada@example.com";
  email.identifier = "email";
  email.focused = true;
  email.props = {{"resourceId", shop + "email"}, {"longClickable", "true"}};
  UINode password = uiNode("n4", "android.widget.EditText", "textField", {32, 228.6, 347.4, 56});
  // A password field always shows four bullets, whatever its text; n1 in the states test turns
  // "abc" into the same four.
  password.text = "\u2022\u2022\u2022\u2022";
  password.identifier = "password";
  password.props = {{"resourceId", shop + "password"}, {"longClickable", "true"}, {"secure", "true"}, {"hint", "Password"}};
  UINode signIn = uiNode("n5", "android.widget.Button", "button", {186.7, 304.8, 38.1, 38.1});
  signIn.text = "Sign in";
  signIn.identifier = "sign_in";
  signIn.props = {{"resourceId", shop + "sign_in"}};
  UINode compose = uiNode("n6", "androidx.compose.ui.platform.ComposeView", "container", {0, 381, 411.4, 152.4});
  UINode content = uiNode("n7", "android.view.View", "container", {0, 381, 411.4, 152.4});
  UINode forgot = uiNode("n8", "android.widget.TextView", "button", {32, 419, 196.6, 30.5});
  forgot.text = "Forgot password?";
  content.children = {forgot};
  compose.children = {content};
  list.children = {title, email, password, signIn, compose};
  frame.children = {list};

  UISnapshot expected;
  expected.t = 7;
  // A ComposeView anywhere in the tree makes the framework "compose".
  expected.framework = "compose";
  expected.screen = Size{411.4, 914.3};
  expected.root = frame;
  EXPECT_EQ(AndroidSnapshot::snapshot(AndroidLoginDump::dump, AndroidLoginDump::density, 7), expected);
}

// Walks the tree in pre-order with an explicit stack and checks class, bounds and depth against
// the flat layout list at the same index. Both readers must therefore see the same nodes in the
// same order.
TEST(AndroidSnapshot, TreeAndLayoutReadTheSameNodes) {
  const std::vector<AndroidLayout::Node> layout = AndroidLayout::parse(AndroidLoginDump::dump);
  std::vector<std::pair<const XMLNode*, std::int64_t>> pending;
  const std::vector<XMLNode> roots = AndroidSnapshot::parseTree(AndroidLoginDump::dump);
  // Roots are pushed in reverse so that the first root is popped first.
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) pending.emplace_back(&*root, 0);
  std::size_t index = 0;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    ASSERT_LT(index, layout.size());
    EXPECT_EQ((*node)["class"], layout[index].className);
    EXPECT_EQ(AndroidLayout::parseBounds((*node)["bounds"].value_or("")), layout[index].bounds);
    EXPECT_EQ(depth, layout[index].depth);
    ++index;
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
      pending.emplace_back(&*child, depth + 1);
    }
  }
  // No layout entries may be left over once the tree is used up.
  EXPECT_EQ(index, layout.size());
}

TEST(AndroidSnapshot, BuildsTheTreeFromTags) {
  struct Case {
    std::string dump;
    std::string shape;
  };
  // From the cases below: only node tags make nodes, so hierarchy is skipped. Stray closers are
  // ignored, and ">" or "/>" inside a quoted value does not end a tag. A repeated attribute keeps
  // its last value. A hyphen after "node" ends the tag name, but a letter or underscore does not.
  const std::vector<Case> cases = {
      {"", ""},
      {R"(<?xml version='1.0' ?><hierarchy rotation="0"></hierarchy>)", ""},
      {R"(<node id="a"/>)", "a"},
      {R"(<node id="a"><node id="b"/></node><node id="c"/>)", "a(b) c"},
      // Left open: closed at the end, keeping what followed as children.
      {R"(<node id="a"><node id="b"/><node id="c"><node id="d"/>)", "a(b c(d))"},
      {R"(</node><node id="a"/></node></node><node id="b"/>)", "a b"},
      {R"(<node id="a" text="x > y"><node id="b" text="/>"/></node>)", "a(b)"},
      {R"(<node id="a" id="z"/>)", "z"},
      // The first quote never closes, so the first tag is none; the second
      // is read with the quotes before it counted.
      {R"(<node id="a" text="oops><node id="b"/>)", "b"},
      {R"(<nodes id="a"/><node-x id="b"/><node_x id="c"/>)", "b"},
  };
  // Each case is compared through its printed shape, so ids and nesting are checked but nothing
  // else.
  for (const Case& c : cases) EXPECT_EQ(shape(AndroidSnapshot::parseTree(c.dump)), c.shape) << c.dump;

  // Attribute names may hold colons, dots and hyphens, and values come back entity-decoded.
  const std::vector<XMLNode> quoted = AndroidSnapshot::parseTree(R"(<node id="a" text="x &gt; y" b:c.d-e="1"/>)");
  ASSERT_EQ(quoted.size(), 1u);
  EXPECT_EQ(quoted[0].attributes, (TextMap{{"id", "a"}, {"text", "x > y"}, {"b:c.d-e", "1"}}));
  // A dump with no node tag gives no snapshot.
  EXPECT_FALSE(AndroidSnapshot::snapshot("", 160, 0));
  EXPECT_FALSE(AndroidSnapshot::snapshot("<hierarchy></hierarchy>", 160, 0));
}

TEST(AndroidSnapshot, DecodesCharacterReferences) {
  struct Case {
    std::string raw;
    std::string decoded;
  };
  // Decoding is one pass, so "&amp;lt;" gives "&lt;", not "<". Only the five lower-case named
  // references are known. Numeric ones take decimal or x/X hex with an optional plus sign and a
  // bounded length. Surrogates, values past U+10FFFF, overflow, a minus sign, missing digits or a
  // missing ";" leave the text as it was.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&&amp;", "&&"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&AMP;&Lt;", "&AMP;&Lt;"},
      {"&#x41;&#X41;&#65;&#+65;&#x+41;", "AAAAA"},
      {"&#x0000041;", "A"},           // ";" 10 characters after "&"
      {"&#x00000041;", "&#x00000041;"},  // 11
      {"&#128512;&#x10FFFF;", "\U0001F600\U0010FFFF"},
      {"&#xD800;&#x110000;&#4294967296;&#-65;", "&#xD800;&#x110000;&#4294967296;&#-65;"},
      {"&#;&#x;&#xG1;&#x 41;&bogus;", "&#;&#x;&#xG1;&#x 41;&bogus;"},
      {"a & b", "a & b"},
      {"&#65", "&#65"},
      {"&x&amp;", "&x&"},  // a failed reference is copied and the walk goes on after its "&"
  };
  for (const Case& c : cases) EXPECT_EQ(AndroidSnapshot::decodeEntities(c.raw), c.decoded) << c.raw;
}

TEST(AndroidSnapshot, GivesEachClassItsRole) {
  struct Case {
    std::string className;
    bool clickable, checkable, scrollable, password, hasChildren;
    std::optional<std::string> role;
  };
  // Name matching is case-sensitive: MyCheckBox is a toggle but checkbox is not. Edit, image, and
  // toggle classes keep their role even when clickable. A clickable TextView becomes a button. A
  // plain View uses its flags in the order checkable, then scrollable, then clickable. A layout is
  // a container only if it has children.
  const std::vector<Case> cases = {
      {"android.widget.Switch", false, false, false, true, false, "toggle"},
      {"android.widget.RadioButton", true, false, false, false, false, "toggle"},
      {"com.example.FancySwitch", false, false, false, false, false, "toggle"},
      {"com.example.MyCheckBox", false, false, false, false, false, "toggle"},
      {"android.view.View", false, false, false, true, false, "textField"},
      {"androidx.appcompat.widget.AppCompatEditText", false, false, false, false, false, "textField"},
      {"com.google.android.material.textfield.MaterialAutoCompleteTextView", true, false, false, false, false,
       "textField"},
      {"android.widget.ImageButton", false, false, false, false, false, "button"},
      {"com.google.android.material.chip.Chip", false, false, false, false, false, "button"},
      {"androidx.viewpager2.widget.ViewPager2", false, false, false, false, true, "list"},
      {"com.example.FeedRecyclerView", false, false, false, false, true, "list"},
      {"androidx.appcompat.widget.AppCompatImageView", true, false, false, false, false, "image"},
      {"Image", false, false, false, false, false, "image"},
      {"androidx.appcompat.widget.AppCompatTextView", true, false, false, false, false, "button"},
      {"androidx.appcompat.widget.AppCompatTextView", false, false, false, false, false, "text"},
      {"android.view.View", true, true, true, false, true, "toggle"},
      {"android.view.View", true, false, true, false, true, "list"},
      {"android.view.View", true, false, false, false, true, "button"},
      {"android.webkit.WebView", false, false, false, false, true, "web"},
      {"android.widget.FrameLayout", false, false, false, false, true, "container"},
      {"android.widget.FrameLayout", false, false, false, false, false, std::nullopt},
      {"com.example.checkbox", false, false, false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AndroidSnapshot::role(c.className, c.clickable, c.checkable, c.scrollable, c.password, c.hasChildren),
              c.role)
        << c.className;
  }
}

TEST(AndroidSnapshot, ConvertsStatesValuesAndProperties) {
  // The root and its eight children are n0 to n8, and the child of n8 is n9.
  const UISnapshot s = snapshotOf(
      R"(<node id="root" package="com.a" bounds="[0,0][100,100]">)"
      R"(<node class="android.widget.EditText" password="true" text="abc" hint="Required" package="com.a" bounds="[0,0][10,10]"/>)"
      R"(<node class="android.widget.EditText" password="true" hint="Required"/>)"
      R"(<node class="android.widget.EditText" text="Required" hint="Required" enabled="false"/>)"
      R"(<node class="android.widget.Switch" checkable="true" checked="true" selected="true" focused="true"/>)"
      R"(<node class="android.widget.CheckBox" selected="false" focused="false" visible-to-user="true"/>)"
      R"(<node class="android.view.View" checked="true" package="com.b" long-clickable="true" scrollable="true"/>)"
      R"(<node resource-id="com.example:id/login" bounds="[0,0][5,5]" visible-to-user="false"/>)"
      R"(<node resource-id="login" package=""><node package="com.a"/></node>)"
      R"(</node>)");
  struct Expected {
    std::string id;
    std::optional<std::string> role, text, value, identifier;
    bool visible;
    std::optional<bool> enabled, selected, focused;
    TextMap props;
  };
  // The expected values show that selected and focused are kept only when true, while
  // enabled="false" is kept. A value of on or off is given only to toggles. visible-to-user
  // overrides the bounds, and without it a node is visible only with non-empty bounds. The
  // identifier is the part after ":id/", and the resourceId property only appears when that marker
  // is present.
  const std::vector<Expected> expected = {
      {"n1", "textField", "\u2022\u2022\u2022\u2022", {}, {}, true, {}, {}, {}, {{"secure", "true"}, {"hint", "Required"}}},
      {"n2", "textField", {}, {}, {}, false, {}, {}, {}, {{"secure", "true"}, {"hint", "Required"}}},
      {"n3", "textField", "Required", {}, {}, false, false, {}, {}, {}},
      {"n4", "toggle", {}, "on", {}, false, {}, true, true, {}},
      {"n5", "toggle", {}, "off", {}, true, {}, {}, {}, {}},
      {"n6", "list", {}, {}, {}, false, {}, {}, {}, {{"package", "com.b"}, {"longClickable", "true"}, {"scrollable", "true"}}},
      {"n7", {}, {}, {}, "login", false, {}, {}, {}, {{"resourceId", "com.example:id/login"}}},
      {"n8", "container", {}, {}, "login", false, {}, {}, {}, {}},
      // Inherits com.a from the root through a parent with an empty package.
      {"n9", {}, {}, {}, {}, false, {}, {}, {}, {}},
  };
  for (const Expected& e : expected) {
    const std::optional<UINode> node = s.node(e.id);
    ASSERT_TRUE(node) << e.id;
    EXPECT_EQ(node->role, e.role) << e.id;
    EXPECT_EQ(node->text, e.text) << e.id;
    EXPECT_EQ(node->value, e.value) << e.id;
    EXPECT_EQ(node->identifier, e.identifier) << e.id;
    EXPECT_EQ(node->visible, e.visible) << e.id;
    EXPECT_EQ(node->enabled, e.enabled) << e.id;
    EXPECT_EQ(node->selected, e.selected) << e.id;
    EXPECT_EQ(node->focused, e.focused) << e.id;
    EXPECT_EQ(node->props, e.props) << e.id;
  }
  // A node without a class reads as android.view.View.
  EXPECT_EQ(s.root.type, "android.view.View");
  EXPECT_EQ(s.root.props, (TextMap{{"package", "com.a"}}));
  EXPECT_EQ(s.framework, "android-views");
}

TEST(AndroidSnapshot, ConvertsFramesToPointsAndSizesTheScreen) {
  // 1234 px × 160 / 440 = 448.727…, which rounds to 448.7.
  EXPECT_EQ(snapshotOf(R"(<node bounds="[0,0][1234,100]"/>)", 440).root.frame.width, 448.7);
  // Quarter points round to one decimal, halves away from zero.
  EXPECT_EQ(snapshotOf(R"(<node bounds="[-1,-1][1,3]"/>)", 640).root.frame, (Rect{-0.3, -0.3, 0.5, 1}));
  // Unusable densities leave pixel values unchanged, as if the density were 160.
  for (double density : {0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    const UISnapshot s = snapshotOf(R"(<node bounds="[0,0][15,25]"/>)", density);
    EXPECT_EQ(s.root.frame, (Rect{0, 0, 15, 25})) << density;
  }

  // Zero-size bounds give a zero frame and screen, and the node is not visible.
  const UISnapshot empty = snapshotOf(R"(<node bounds="[0,0][0,0]"/>)");
  EXPECT_EQ(empty.screen, (Size{0, 0}));
  EXPECT_EQ(empty.root.frame, Rect{});
  EXPECT_FALSE(empty.root.visible);
  const UISnapshot point = snapshotOf(R"(<node bounds="[10,20][10,20]"/>)");
  EXPECT_EQ(point.screen, (Size{10, 20}));
  EXPECT_EQ(point.root.frame, (Rect{0, 0, 10, 20}));

  // Numbers that do not fit, or frames that a tiny density would carry
  // past the largest double, read as no bounds.
  const std::string huge(400, '9');
  const UISnapshot unreadable = snapshotOf(R"(<node bounds="[0,0][)" + huge + R"(,10]"/>)");
  EXPECT_EQ(unreadable.root.frame, Rect{});
  // The frame is dropped, but visible-to-user still makes the node visible. The whole snapshot
  // must still encode to JSON without throwing.
  const UISnapshot tiny = snapshotOf(R"(<node bounds="[0,0][1000000,10]" visible-to-user="true"/>)", 1e-300);
  EXPECT_EQ(tiny.root.frame, Rect{});
  EXPECT_TRUE(tiny.root.visible);
  EXPECT_NO_THROW(KestrelJSON::encoder(false).encode(tiny));
}

// Two top-level nodes are wrapped in a Screen container with id n0. The container's frame is the
// union of its roots: (0,0,100,50) and (50,40,150,260) give 0..200 by 0..300.
TEST(AndroidSnapshot, PutsSeveralRootsUnderAScreen) {
  const UISnapshot s = snapshotOf(
      R"(<node bounds="[0,0][100,50]"><node bounds="[0,0][10,10]"/></node>)"
      R"(<node class="androidx.compose.ui.platform.ComposeView" bounds="[50,40][200,300]"/>)");
  EXPECT_EQ(s.root.id, "n0");
  EXPECT_EQ(s.root.type, "Screen");
  EXPECT_EQ(s.root.role, "container");
  EXPECT_EQ(s.root.frame, (Rect{0, 0, 200, 300}));
  EXPECT_EQ(s.screen, (Size{200, 300}));
  EXPECT_EQ(s.framework, "compose");
  ASSERT_EQ(s.root.children.size(), 2u);
  EXPECT_EQ(s.root.children[0].id, "n1");
  EXPECT_EQ(s.root.children[0].children.at(0).id, "n2");
  EXPECT_EQ(s.root.children[1].id, "n3");

  // No root has a size: the union stays zero and so does the screen.
  const UISnapshot none = snapshotOf(R"(<node bounds="[5,5][5,9]"/><node/>)");
  EXPECT_EQ(none.root.frame, Rect{});
  EXPECT_EQ(none.screen, (Size{0, 0}));
}

// A dump of one element inside the last, `depth` deep.
std::string nestedDump(std::size_t depth) {
  std::string dump;
  // The tags are never closed, so each one opens inside the one before it.
  for (std::size_t i = 0; i < depth; ++i) dump += R"(<node bounds="[0,0][10,10]">)";
  return dump;
}

TEST(AndroidSnapshot, ReadsAndFreesTreesOfAnyDepthWithoutRecursion) {
  constexpr std::size_t depth = 100'000;
  const std::string dump = nestedDump(depth);
  {
    const std::vector<XMLNode> roots = AndroidSnapshot::parseTree(dump);
    ASSERT_EQ(roots.size(), 1u);
    const XMLNode copy = roots[0];
    EXPECT_EQ(copy, roots[0]);
    EXPECT_EQ(copy.hashValue(), roots[0].hashValue());
    // Changing only the deepest node makes the comparison reach the very bottom of both trees.
    XMLNode changed = copy;
    XMLNode* deepest = &changed;
    while (!deepest->children.empty()) deepest = &deepest->children.front();
    deepest->attributes["text"] = "x";
    EXPECT_NE(changed, copy);
  }

  // The snapshot keeps every node, in pre-order, within the depth a
  // snapshot may be written with. Fewer levels suffice: converting by
  // recursion would overflow the stack well before.
  constexpr std::size_t levels = 30'000;
  const UISnapshot s = snapshotOf(nestedDump(levels) + R"(<node id="leaf"/>)");
  // 30,000 levels plus the leaf are 30,001 nodes. All of them come back as n0 upward in pre-order,
  // although the tree depth is held at maxDepth.
  EXPECT_EQ(s.root.depth(), UINode::maxDepth);
  // The capped tree must raise no coding problem when it is encoded.
  EXPECT_FALSE(UISnapshot::codingProblem(s));
  std::size_t next = 0;
  std::vector<const UINode*> pending{&s.root};
  while (!pending.empty()) {
    const UINode* node = pending.back();
    pending.pop_back();
    ASSERT_EQ(node->id, "n" + std::to_string(next++));
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) pending.push_back(&*child);
  }
  EXPECT_EQ(next, levels + 1);

  // The 1000 closed levels and one more node make two roots. The extra Screen level still leaves
  // the depth at the cap.
  std::string closed = nestedDump(1000);
  for (int i = 0; i < 1000; ++i) closed += "</node>";
  const UISnapshot two = snapshotOf(closed + R"(<node/>)");
  EXPECT_EQ(two.root.type, "Screen");
  EXPECT_EQ(two.root.depth(), UINode::maxDepth);
}

// The scanners against the patterns they stand for.
TEST(AndroidSnapshot, ScannerFindsWhatThePatternsFind) {
  // The cases cover unclosed quotes, closers inside quotes, and tag and attribute names followed
  // by multi-byte or ill-formed UTF-8. They also cover names starting with a digit, underscore or
  // colon, attributes with no space between them, and closing tags with attributes.
  const std::vector<std::string> dumps = {
      R"(<node id="a" text="oops><node id="b"/>)",
      R"(<node a=">"/><node b='>'/></node x="">)",
      "<node\xCC\x81 id=\"a\"/><node\xE2\x80\x8B id=\"b\"/><node\xC3\xA9 id=\"c\"/><node- id=\"d\"/>",
      "<node \xC3\xA9t\xC3\xA9=\"1\" _x=\"2\" :y=\"3\" 9z=\"4\" a\xCC\x81=\"5\" b\xFF=\"6\" c\xE2\x80\x8D=\"7\"/>",
      R"(<node a="1"b="2" c= "3" d="4"/>)",
      R"(</node id="x"/><node/ >)",
  };
  for (const std::string& dump : dumps) {
    EXPECT_EQ(AndroidSnapshot::parseTree(dump), AndroidSnapshot::parseTree(dump, PatternSearch::engine)) << dump;
  }
  // The fixed seed gives the same 3000 random dumps on every run. ASSERT stops at the first
  // mismatch and prints that dump.
  std::mt19937 random(2027);
  for (int i = 0; i < 3000; ++i) {
    const std::string dump = MalformedDumps::make(random);
    ASSERT_EQ(AndroidSnapshot::parseTree(dump), AndroidSnapshot::parseTree(dump, PatternSearch::engine)) << dump;
  }
}

}  // namespace
}  // namespace Kestrel::AndroidSnapshotTests
