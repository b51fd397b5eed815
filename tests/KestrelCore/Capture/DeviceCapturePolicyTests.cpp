/*
 * Checks DeviceCapturePolicy::sanitize on capture replies decoded from JSON. A hand-built reply
 * puts control, zero-width and direction characters and over-long text into nearly every field.
 * Those texts repeat in every node of a six-node chain in each of five UI snapshots. The test then
 * checks field by field what is removed, what becomes a blank, where each length cap falls and how
 * many snapshots remain. A second test checks that a minimal reply passes through equal.
 */
#include "KestrelCore/Capture/DeviceCapturePolicy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DeviceCapturePolicyTests {
namespace {

using namespace TestSupport;

// Appended after the kept characters whenever a text is cut.
const std::string ellipsis = "\u2026";

std::string repeated(std::size_t count, char c) { return std::string(count, c); }

// One node per level, `levels` below the given one, each with the same dirty
// texts; the deepest is "deep".
std::string nodeJSON(int levels) {
  const std::string id = levels == 0 ? "deep" : "n" + std::to_string(levels);
  std::string children = levels == 0 ? "" : nodeJSON(levels - 1);
  return R"({"id":")" + id + R"(","type":"But\u200Bton)" + repeated(130, 't') +
         R"(","label":")" + repeated(310, 'l') + R"(","text":"two\nlines","value":"v","identifier":"id\u200B",)" +
         R"("frame":{"x":1,"y":2,"width":3,"height":4},"visible":false,"enabled":true,)" +
         R"("props":{")" + repeated(80, 'k') + R"(":"long key","\u0007x":"dirty first","x":"clean second",)" +
         R"("tint":"\u202Ered"},"children":[)" + children + "]}";
}

std::string snapshotJSON(int t) {
  return R"({"t":)" + std::to_string(t) + R"(,"framework":"uikit\u0007","screen":{"width":390,"height":844},"root":)" +
         nodeJSON(5) + "}";
}

// What a careless or hostile helper might send: every text too long or
// carrying control, zero-width and direction characters.
std::string dirtyReply() {
  return R"({"id":"req\u0007-1","ok":true,"message":")" + repeated(400, 'm') + R"(",)" +
         R"("rect":{"x":10,"y":20,"width":30,"height":40},)" +
         R"("app":{"name":"Sho\u200Bp\tApp","bundleId":")" + repeated(250, 'b') +
         R"(","version":"1.0\u200B","build":"42","framework":")" + repeated(50, 'f') + R"("},)" +
         R"("device":{"model":")" + repeated(100, 'x') + R"(","osName":"i\u202EOS)" + repeated(500, 'z') +
         R"(","osVersion":"17.\u00014","screen":{"width":390,"height":844},"scale":3,"locale":"en\u200B_US",)" +
         R"("thermalState":"nominal\n","orientation":"portrait","name":"Ann\u2066a's phone"},)" +
         R"("screen":{"name":")" + repeated(130, 's') + R"(","route":"/cart\u0000/pay","storyboard":"Main"},)" +
         R"("state":{"cart":"3 items\u0007\nsecond line"},)" +
         R"("targets":[{"rank":1,"confidence":0.5,"kind":"uikit","label":"Pay\u202Enow\tnow",)" +
         R"("frame":{"x":0,"y":0,"width":1,"height":1}}],)" +
         R"("uiSnapshots":[)" + snapshotJSON(1) + "," + snapshotJSON(2) + "," + snapshotJSON(3) + "," +
         snapshotJSON(4) + "," + snapshotJSON(5) + "]," +
         R"("viewTree":"<UIWindow>\n\u0007<UIView>","console":[],"network":[],)" +
         R"("timeline":[{"t":5,"kind":"tap","summary":"tap\u200B\ttwice"}]})";
}

void expectCleanNode(const UINode& node, const std::string& id) {
  // Names the node in failures, since the same checks run at every level.
  SCOPED_TRACE(id);
  EXPECT_EQ(node.id, id);
  // The zero-width space is removed before the cut, so "Button" plus 114 letters makes 120
  // characters before the ellipsis.
  EXPECT_EQ(node.type, "Button" + repeated(114, 't') + ellipsis);
  EXPECT_EQ(node.label, repeated(300, 'l') + ellipsis);
  // A line break becomes a blank in single-line fields.
  EXPECT_EQ(node.text, "two lines");
  EXPECT_EQ(node.value, "v");
  EXPECT_EQ(node.identifier, "id");
  EXPECT_EQ(node.role, std::nullopt);
  EXPECT_EQ(node.frame, (Rect{1, 2, 3, 4}));
  EXPECT_FALSE(node.visible);
  EXPECT_EQ(node.enabled, true);
  const TextMap props = {
      {repeated(60, 'k') + ellipsis, "long key"},
      {"x", "dirty first"},  // the first of two keys that clean alike, in map order
      {"tint", "red"},
  };
  EXPECT_EQ(node.props, props);
}

TEST(DeviceCapturePolicy, CleansEveryTextOfADirtyReplyFieldByField) {
  const CaptureResult result = DeviceCapturePolicy::sanitize(decode<CaptureResult>(dirtyReply()));

  EXPECT_EQ(result.id, "req\u0007-1");  // the request's own id, matched by the ledger
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.rect, (Rect{10, 20, 30, 40}));
  // Messages keep 300 characters.
  EXPECT_EQ(result.message, repeated(300, 'm') + ellipsis);

  ASSERT_TRUE(result.app);
  EXPECT_EQ(result.app->name, "Shop App");
  EXPECT_EQ(result.app->bundleId, repeated(200, 'b') + ellipsis);
  EXPECT_EQ(result.app->version, "1.0");  // short, and still cleaned
  EXPECT_EQ(result.app->build, "42");
  EXPECT_EQ(result.app->configuration, std::nullopt);
  EXPECT_EQ(result.app->framework, repeated(40, 'f') + ellipsis);

  ASSERT_TRUE(result.device);
  EXPECT_EQ(result.device->model, repeated(80, 'x') + ellipsis);
  EXPECT_EQ(result.device->osName, "iOS" + repeated(500, 'z'));  // any length, but clean
  EXPECT_EQ(result.device->osVersion, "17.4");
  EXPECT_EQ(result.device->name, "Anna's phone");
  EXPECT_EQ(result.device->locale, "en_US");
  // The newline becomes a blank, which is not trimmed away.
  EXPECT_EQ(result.device->thermalState, "nominal ");
  EXPECT_EQ(result.device->orientation, "portrait");
  EXPECT_EQ(result.device->textSize, std::nullopt);
  EXPECT_EQ(result.device->scale, 3);

  ASSERT_TRUE(result.screen);
  EXPECT_EQ(result.screen->name, repeated(120, 's') + ellipsis);
  // A NUL character is removed like the other control characters.
  EXPECT_EQ(result.screen->route, "/cart/pay");
  EXPECT_EQ(result.screen->storyboard, "Main");
  EXPECT_EQ(result.screen->viewController, std::nullopt);

  // Multi-line where a phone's ticket keeps line breaks.
  EXPECT_EQ(result.state, (TextMap{{"cart", "3 items\nsecond line"}}));
  EXPECT_EQ(result.viewTree, "<UIWindow>\n<UIView>");
  ASSERT_EQ(result.targets.size(), 1U);
  // The direction mark is removed without leaving a blank, while the tab becomes one.
  EXPECT_EQ(result.targets[0].label, "Paynow now");
  ASSERT_EQ(result.timeline.size(), 1U);
  EXPECT_EQ(result.timeline[0].summary, "tap twice");

  // Of five snapshots only the first three are kept, as their t values 1 to 3 show.
  ASSERT_EQ(result.uiSnapshots.size(), 3U);
  for (std::size_t i = 0; i < 3; ++i) {
    const UISnapshot& snapshot = result.uiSnapshots[i];
    EXPECT_EQ(snapshot.t, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(snapshot.framework, "uikit\u0007");  // passed as sent
    EXPECT_EQ(snapshot.screen, (Size{390, 844}));
    const UINode* node = &snapshot.root;
    // Walks from n5 down to n1 and then checks the deepest node, so cleaning must reach every
    // depth.
    for (int level = 5; level > 0; --level) {
      expectCleanNode(*node, "n" + std::to_string(level));
      ASSERT_EQ(node->children.size(), 1U);
      node = &node->children[0];
    }
    expectCleanNode(*node, "deep");
    EXPECT_TRUE(node->children.empty());
  }
}

// A reply with nothing to clean and three snapshots must come back equal, with every absent part
// still absent.
TEST(DeviceCapturePolicy, KeepsAbsentPartsAbsentAndShortListsWhole) {
  CaptureResult reply;
  reply.id = "r";
  reply.ok = true;
  reply.uiSnapshots.resize(3);
  for (std::size_t i = 0; i < 3; ++i) reply.uiSnapshots[i].t = static_cast<std::int64_t>(i);
  const CaptureResult result = DeviceCapturePolicy::sanitize(reply);
  EXPECT_EQ(result, reply);
  EXPECT_EQ(result.app, std::nullopt);
  EXPECT_EQ(result.device, std::nullopt);
  EXPECT_EQ(result.screen, std::nullopt);
  EXPECT_EQ(result.message, std::nullopt);
  EXPECT_EQ(result.viewTree, std::nullopt);
  EXPECT_EQ(result.health, std::nullopt);
  EXPECT_EQ(result.uiSnapshots.size(), 3U);
}

}  // namespace
}  // namespace Kestrel::DeviceCapturePolicyTests
