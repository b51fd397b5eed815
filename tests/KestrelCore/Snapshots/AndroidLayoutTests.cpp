/*
 * Checks the Android layout reader from dump to ranked targets. parse turns uiautomator XML into a
 * flat list of nodes in document order, each with its bounds and depth. targets scores those nodes
 * against a marked rectangle and turns the best into ranked Target records. target builds one
 * record, dividing the frame by the screen scale. The tests feed fixed dumps and hand-built nodes
 * through each step, with edge cases for bounds text, attributes and depth, and then hold the
 * default scanner to the PatternSearch engine's results.
 */
#include "KestrelCore/Snapshots/AndroidLayout.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "KestrelCore/Snapshots/AndroidLoginDump.hpp"
#include "KestrelCore/Snapshots/MalformedDumps.hpp"

namespace Kestrel::AndroidLayoutTests {
namespace {

using AndroidLayout::Node;

// Builds the Node a parsed dump should yield; optional fields left out stay empty, which is also
// how the parser reports resource-id, text and content-desc attributes written as "".
Node makeNode(std::string className, Rect bounds, std::int64_t depth, std::optional<std::string> resourceID = {},
              std::optional<std::string> text = {}, std::optional<std::string> description = {}) {
  Node node;
  node.className = std::move(className);
  node.resourceID = std::move(resourceID);
  node.text = std::move(text);
  node.contentDescription = std::move(description);
  node.bounds = bounds;
  node.depth = depth;
  return node;
}

// Reduces targets to their type names for order checks, writing "-" for a target that has none.
std::vector<std::string> typeNames(const std::vector<Target>& targets) {
  std::vector<std::string> names;
  for (const Target& t : targets) names.push_back(t.typeName.value_or("-"));
  return names;
}

TEST(AndroidLayout, ReadsALoginScreenAndRanksTheCircledButtonFirst) {
  // Only node tags count: the XML declaration, the hierarchy element and the status line after the
  // dump add nothing, and each resource id loses its package prefix.
  const std::vector<Node> nodes = AndroidLayout::parse(AndroidLoginDump::dump);
  // Bounds become x, y, width, height, so the list's [0,63][1080,2337] gives a height of 2337 - 63
  // = 2274; depth counts the node tags still open, which puts the compose text at 4.
  const std::vector<Node> expected = {
      makeNode("android.widget.FrameLayout", {0, 0, 1080, 2400}, 0),
      makeNode("android.widget.LinearLayout", {0, 63, 1080, 2274}, 1, "login_root"),
      makeNode("android.widget.TextView", {84, 200, 912, 90}, 2, "title", "Welcome back"),
      makeNode("android.widget.EditText", {84, 400, 912, 147}, 2, "email", "ada@example.com"),
      makeNode("android.widget.EditText", {84, 600, 912, 147}, 2, "password", "hunter2"),
      makeNode("android.widget.Button", {490, 800, 100, 100}, 2, "sign_in", "Sign in"),
      makeNode("androidx.compose.ui.platform.ComposeView", {0, 1000, 1080, 400}, 2),
      makeNode("android.view.View", {0, 1000, 1080, 400}, 3),
      makeNode("android.widget.TextView", {84, 1100, 516, 80}, 4, std::nullopt, "Forgot password?"),
  };
  EXPECT_EQ(nodes, expected);

  // A 200-pixel circle around the button; the unlabelled frame scores
  // 0.2585 and drops out, the labelled list holding the circle stays.
  const double scale = 2.625;
  const std::vector<Target> targets = AndroidLayout::targets(nodes, Rect{440, 750, 200, 200}, scale);
  // The circle spans x 440 to 640 and y 750 to 950, so only the frame, the list and the button
  // overlap it; the password field ends at 747, just short.
  ASSERT_EQ(targets.size(), 2u);
  Target button;
  button.rank = 1;
  // The button lies wholly inside the circle: 0.55 for covering all of its own 10000 pixels, 0.25
  // × 10000 / 40000 = 0.0625 for its share of the circle, and 0.25 for having a label.
  button.confidence = 0.8625;
  button.kind = Target::Kind::androidView;
  button.typeName = "Button";
  button.label = "Sign in";
  button.accessibilityId = "sign_in";
  // The frame is the pixel bounds divided by the scale, so x is 490 / 2.625 ≈ 186.67.
  button.frame = Rect{490 / scale, 800 / scale, 100 / scale, 100 / scale};
  EXPECT_NEAR(targets[0].confidence, 0.8625, 1e-12);
  // Copying the computed value lets the whole-record comparison ignore floating-point rounding,
  // which the 1e-12 check has already bounded.
  button.confidence = targets[0].confidence;
  EXPECT_EQ(targets[0], button);
  EXPECT_EQ(targets[1].rank, 2);
  EXPECT_EQ(targets[1].accessibilityId, "login_root");
  // The list holds the whole circle, so it gets the full 0.25 circle share, 0.55 times its small
  // own fraction 40000 / 2455920, and 0.25 because its resource id serves as a label.
  EXPECT_NEAR(targets[1].confidence, 0.25 + 40000.0 / (1080 * 2274) * 0.55 + 0.25, 1e-12);
}

TEST(AndroidLayout, ReadsBounds) {
  struct Case {
    std::string text;
    std::optional<Rect> expected;
  };
  // Four hundred nines overflow a double, so that bound cannot be read at all.
  const std::string huge(400, '9');
  const std::string large(308, '9');  // about 1e308: finite, but twice it is not
  // Any four numbers in the text make the rectangle, with or without brackets, taken as left, top,
  // right and bottom. Width is right minus left, so reversed corners give a negative width rather
  // than a failure. Tokens that are not numbers are skipped, so "[-,0][10,10][4]" keeps 0, 10, 10,
  // 4 and gets height 4 - 10 = -6. Any count other than four gives nothing, as does a width that
  // is not finite.
  const std::vector<Case> cases = {
      {"[0,63][1080,2400]", Rect{0, 63, 1080, 2337}},
      {"[100,50][40,60]", Rect{100, 50, -60, 10}},
      {"[-5,-6][5,6]", Rect{-5, -6, 10, 12}},
      {" 1 2 3 4 ", Rect{1, 2, 2, 2}},
      {"[0,0][1-2,10][5]", Rect{0, 0, 10, 5}},  // "1-2" is not a number and drops out
      {"[-,0][10,10][4]", Rect{0, 10, 10, -6}},
      {"[0,0][1080]", std::nullopt},
      {"[a,b][c,d]", std::nullopt},
      {"[0,0][1,1][2]", std::nullopt},
      {"[0,0][1,1][2,2]", std::nullopt},
      {"", std::nullopt},
      {"[0,0][" + huge + ",10]", std::nullopt},
      {"[-" + large + ",0][" + large + ",10]", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AndroidLayout::parseBounds(c.text), c.expected) << c.text;
}

TEST(AndroidLayout, ReadsAttributesAsTheDumpWritesThem) {
  struct Case {
    std::string dump;
    std::vector<Node> expected;
  };
  const Rect ten{0, 0, 10, 10};
  // A node is listed only when the tag is exactly node and its bounds read. Attribute names must
  // match in case. A missing class reads as View, while an empty one stays empty. Empty
  // resource-id, text and content-desc read as absent, and the last of a repeated attribute wins.
  // A resource id with no package prefix stays as written.
  const std::vector<Case> cases = {
      {"", {}},
      {"<hierarchy rotation=\"0\"></hierarchy>", {}},
      {R"(<node class="" bounds="[0,0][10,10]"/>)", {makeNode("", ten, 0)}},
      {R"(<node bounds="[0,0][10,10]"/>)", {makeNode("View", ten, 0)}},
      {R"(<node class="a" bounds="[0,0][10,10]" class="b"/>)", {makeNode("b", ten, 0)}},
      {R"(<node resource-id="com.example:id/title" bounds="[0,0][10,10]"/>)", {makeNode("View", ten, 0, "title")}},
      {R"(<node resource-id="plain" bounds="[0,0][10,10]"/>)", {makeNode("View", ten, 0, "plain")}},
      {R"(<node resource-id="" text="" content-desc="" bounds="[0,0][10,10]"/>)", {makeNode("View", ten, 0)}},
      {R"(<node text="&amp;lt;b&amp;gt;" content-desc="a&#10;b &apos;c&apos;" bounds="[0,0][10,10]"/>)",
       {makeNode("View", ten, 0, std::nullopt, "&lt;b&gt;", "a\nb &apos;c&apos;")}},
      {R"(<node text="no bounds"/><node bounds="[1,2][3]"/>)", {}},
      {R"(<nodes bounds="[0,0][10,10]"/>)", {}},
      {R"(<node Class="x" bounds="[0,0][10,10]"/>)", {makeNode("View", ten, 0)}},
  };
  // &amp; and &#10; are decoded, but only once: &amp;lt; becomes &lt; and not <, while &apos;
  // stays as written.
  for (const Case& c : cases) EXPECT_EQ(AndroidLayout::parse(c.dump), c.expected) << c.dump;
}

TEST(AndroidLayout, CountsDepthFromOpenTags) {
  struct Case {
    std::string dump;
    std::vector<std::int64_t> depths;
  };
  const std::string b = R"( bounds="[0,0][10,10]")";
  // Depth is the number of open node tags minus closing tags seen before a node. Self-closing tags
  // change nothing, and unmatched closing tags drive it below zero with no floor. Tags left open
  // at the end need no match.
  const std::vector<Case> cases = {
      {"<node" + b + "><node" + b + "/></node><node" + b + "/>", {0, 1, 0}},
      // Open without bounds: not listed, but it still encloses what follows.
      {"<node><node" + b + "/></node><node" + b + "/>", {1, 0}},
      {"</node></node><node" + b + "/><node" + b + ">", {-2, -2}},
      {"<node" + b + "><node" + b + "><node" + b + "/>", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> depths;
    for (const Node& node : AndroidLayout::parse(c.dump)) depths.push_back(node.depth);
    EXPECT_EQ(depths, c.depths) << c.dump;
  }
}

TEST(AndroidLayout, ScoresNodesAgainstTheCircle) {
  const Rect mark{0, 0, 200, 200};
  // Runs targets on one node at scale 1 and returns its confidence, or -1 when the node does not
  // make the list.
  const auto score = [&](const Node& node) {
    const std::vector<Target> targets = AndroidLayout::targets({node}, mark, 1);
    return targets.empty() ? -1.0 : targets.front().confidence;
  };
  // Fully inside the circle: 0.55 for own coverage + 0.25 × 10000 / 40000 + 0.25 for the text
  // label = 0.8625; without a label the same node scores 0.6125.
  EXPECT_NEAR(score(makeNode("B", {50, 50, 100, 100}, 0, std::nullopt, "Go")), 0.8625, 1e-12);
  EXPECT_NEAR(score(makeNode("B", {50, 50, 100, 100}, 0)), 0.6125, 1e-12);
  // The screen-sized node covers all of the circle but only 40000 of its own 2592000 pixels.
  // Unlabelled it scores about 0.2585, below the bar of more than 0.3, and a content description
  // lifts it by 0.25.
  EXPECT_EQ(score(makeNode("C", {-100, -100, 1080, 2400}, 0)), -1.0);
  EXPECT_NEAR(score(makeNode("C", {-100, -100, 1080, 2400}, 0, std::nullopt, std::nullopt, "Card")),
              0.25 + 40000.0 / (1080 * 2400) * 0.55 + 0.25, 1e-12);
  // Sharing only the edge at x = 200 gives no overlap, and a negative width gives no area, so
  // neither node is listed.
  EXPECT_EQ(score(makeNode("T", {200, 0, 50, 50}, 0, "touching")), -1.0);
  EXPECT_EQ(score(makeNode("N", {100, 50, -60, 10}, 0, "negative")), -1.0);

  // 0.25 + 1/11 × 0.55 is exactly 0.3, which does not pass; 1/10 does.
  EXPECT_TRUE(AndroidLayout::targets({makeNode("V", {0, 0, 1, 11}, 0)}, Rect{0, 0, 1, 1}, 1).empty());
  EXPECT_EQ(AndroidLayout::targets({makeNode("V", {0, 0, 1, 10}, 0)}, Rect{0, 0, 1, 1}, 1).size(), 1u);
  // A circle without area: nothing overlaps it.
  EXPECT_TRUE(AndroidLayout::targets({makeNode("V", {0, 0, 10, 10}, 0, "x")}, Rect{5, 5, 0, 3}, 1).empty());
  EXPECT_TRUE(AndroidLayout::targets({}, mark, 1).empty());
}

TEST(AndroidLayout, RanksByConfidenceThenAreaThenOrderAndKeepsFive) {
  const Rect mark{0, 0, 100, 100};
  // Both pass 1 and tie at 1.0: the smaller comes first although listed
  // second.
  const std::vector<Target> tied = AndroidLayout::targets(
      {makeNode("a.Whole", {0, 0, 100, 100}, 0, "w"), makeNode("a.Inner", {5, 5, 90, 90}, 0, "i")}, mark, 1);
  // Whole scores 0.25 + 0.55 + 0.25 = 1.05, and Inner scores 0.25 × 8100 / 10000 + 0.55 + 0.25 =
  // 1.0025. Both read 1.0, so confidence is held at 1 and the tie falls to area, with 8100 pixels
  // coming before 10000. The type name keeps only what follows the last dot.
  EXPECT_EQ(typeNames(tied), (std::vector<std::string>{"Inner", "Whole"}));
  EXPECT_EQ(tied[0].confidence, 1.0);
  EXPECT_EQ(tied[1].confidence, 1.0);

  std::vector<Node> seven;
  // Seven equal nodes each score 0.8625 with equal area, so listing order decides and only the
  // first five come back.
  for (int i = 0; i < 7; ++i) seven.push_back(makeNode("N" + std::to_string(i), {0, 0, 50, 50}, 0, "same"));
  const std::vector<Target> five = AndroidLayout::targets(seven, mark, 1);
  EXPECT_EQ(typeNames(five), (std::vector<std::string>{"N0", "N1", "N2", "N3", "N4"}));
  // Ranks count from 1 in result order.
  for (std::size_t i = 0; i < five.size(); ++i) EXPECT_EQ(five[i].rank, static_cast<std::int64_t>(i) + 1);
}

TEST(AndroidLayout, DescribesATarget) {
  struct Case {
    std::string className;
    Target::Kind kind;
    std::string typeName;
  };
  const std::vector<Case> cases = {
      {"androidx.compose.ui.platform.ComposeView", Target::Kind::compose, "ComposeView"},
      {"com.example.MyComposeViewHost", Target::Kind::compose, "MyComposeViewHost"},
      {"androidx.compose.material.Button", Target::Kind::compose, "Button"},
      {"android.widget.TextView", Target::Kind::androidView, "TextView"},
      {"Plain", Target::Kind::androidView, "Plain"},
      {"", Target::Kind::androidView, ""},
  };
  for (const Case& c : cases) {
    // target takes a zero-based index, the node, a confidence and a scale. The cases show compose
    // for a class name holding ComposeView or lying under androidx.compose, and everything else as
    // an Android view.
    const Target t = AndroidLayout::target(2, makeNode(c.className, {10, 20, 30, 40}, 0), 0.5, 4);
    EXPECT_EQ(t.kind, c.kind) << c.className;
    EXPECT_EQ(t.typeName, c.typeName) << c.className;
  }
  // With no text, the content description becomes the label and the resource id the accessibility
  // id.
  const Target t = AndroidLayout::target(2, makeNode("V", {10, 20, 30, 40}, 0, "id", std::nullopt, "desc"), 0.5, 4);
  EXPECT_EQ(t.rank, 3);
  EXPECT_EQ(t.label, "desc");
  EXPECT_EQ(t.accessibilityId, "id");
  // Each frame value is the bound divided by the scale: {10, 20, 30, 40} / 4.
  EXPECT_EQ(t.frame, (Rect{2.5, 5, 7.5, 10}));
  // A scale so small that the frame would not be finite gives none.
  EXPECT_EQ(AndroidLayout::target(0, makeNode("V", {0, 0, 1e300, 1}, 0), 1, 1e-300).frame, Rect{});
}

// The scanners against the patterns they stand for.
TEST(AndroidLayout, ScannerFindsWhatThePatternsFind) {
  // Each dump probes a spot where a hand-written scanner could part from the patterns: a > inside
  // a quoted value, and non-ASCII bytes, _ or - right after the tag name. Others hold an
  // unterminated quote, a tag opened inside another, a closing tag glued to an attribute, and
  // attribute names that only resemble text.
  const std::vector<std::string> dumps = {
      R"(<node a="1" bounds="[0,0][5,5]" class="x>y"/>)",
      "<node\xCC\x81 bounds=\"[0,0][5,5]\"/><node\xE2\x80\x8B bounds=\"[0,0][6,6]\"/>",
      "<node_ bounds=\"[0,0][5,5]\"/><node- bounds=\"[0,0][5,5]\"/><node\xC3\xA9 bounds=\"[0,0][7,7]\">",
      R"(<node bounds="[0,0][5,5]" text="unterminated/>)",
      R"(<node <node bounds="[0,0][5,5]">)",
      R"(<node bounds="[0,0][5,5]"</node><node bounds="[0,0][9,9]">)",
      "<node bounds=\"[0,0][5,5]\" textX=\"t\" te-xt=\"u\" 9text=\"v\" \xFF" "text=\"w\">",
  };
  for (const std::string& dump : dumps) {
    // parse with PatternSearch::engine is the reference, and the default call must give the same
    // nodes.
    EXPECT_EQ(AndroidLayout::parse(dump), AndroidLayout::parse(dump, PatternSearch::engine)) << dump;
  }
  // A fixed seed makes the random dumps the same on each run, and ASSERT stops at the first
  // mismatch.
  std::mt19937 random(27);
  for (int i = 0; i < 3000; ++i) {
    const std::string dump = MalformedDumps::make(random);
    ASSERT_EQ(AndroidLayout::parse(dump), AndroidLayout::parse(dump, PatternSearch::engine)) << dump;
  }
}

}  // namespace
}  // namespace Kestrel::AndroidLayoutTests
