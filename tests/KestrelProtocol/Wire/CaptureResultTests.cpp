/*
 * Checks how CaptureResult decodes from and encodes to JSON, and how CaptureRegion turns
 * rectangles into outlines and clipped rectangle lists. A CaptureResult needs only its id: null
 * fields and unknown keys decode as defaults, ok defaults to false, and the eight core keys are
 * written even when empty, while rect appears once it is set. Decoding errors carry a kind and a
 * dotted path to the offending value. CaptureRegion::outline gives either a closed ellipse of
 * steps plus one points or the four corners, and CaptureRegion::rects clips to the screen, drops
 * empty or non-finite rects and honours a limit.
 */
#include "KestrelProtocol/Wire/CaptureResult.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Wire/CaptureRegion.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::CaptureResultTests {
namespace {

using TestSupport::compact;
using TestSupport::decode;
using TestSupport::decodeError;
using Kind = DecodingError::Kind;

TEST(CaptureResult, SmallestReplyIsAFailedCaptureWrittenWithItsEightKeys) {
  // A null state or console reads as absent, and the unknown key extra is ignored rather than
  // rejected.
  const CaptureResult result = decode<CaptureResult>(R"({"id":"r1","state":null,"console":null,"extra":[1]})");
  EXPECT_EQ(result, CaptureResult{"r1"});
  EXPECT_FALSE(result.ok);
  // Empty collections are still written, so a default result encodes to exactly these eight keys,
  // with no message, app or rect.
  EXPECT_EQ(compact(result),
            R"({"id":"r1","ok":false,"state":{},"targets":[],"uiSnapshots":[],"console":[],"network":[],"timeline":[]})");

  const CaptureResult withRect =
      decode<CaptureResult>(R"({"id":"r1","ok":true,"rect":{"x":0,"y":0,"width":10,"height":10}})");
  ASSERT_TRUE(withRect.rect);
  EXPECT_EQ(*withRect.rect, (Rect{0, 0, 10, 10}));
  // rect is written only when set, so the test searches the compact text for it instead of
  // comparing the whole text.
  EXPECT_NE(compact(withRect).find(R"("rect":{"x":0,"y":0,"width":10,"height":10})"), std::string::npos);

  // Fills the optional fields, including nested logs, events and health, so that the round trip
  // covers them too.
  CaptureResult full = withRect;
  full.message = "captured";
  full.app = AppInfo{"Shop", "com.example.shop"};
  full.state = {{std::string(Ticket::captureKey), std::string(Ticket::captureHelper)}};
  full.viewTree = "UIWindow\n  UIButton \"Pay\"";
  full.console = {LogLine{-5, LogLine::Level::error, "net", "timeout"}};
  full.timeline = {Event{-10, Event::Kind::tap, "Tapped Pay", std::nullopt}};
  full.health = Health{120.5, std::nullopt, {}, std::nullopt};
  TestSupport::expectRoundTrip(full);
}

TEST(CaptureResult, DecodingFailures) {
  // The path is empty for a missing top-level key, names the field for a null or wrongly typed
  // value, and goes down into state entries and array elements. A rect lacking height is reported
  // at rect itself, the object that misses the key. A null id fails although a null state was
  // accepted above, because id is required.
  const struct {
    const char* json;
    Kind kind;
    const char* path;
  } cases[] = {
      {R"({"ok":true})", Kind::keyNotFound, ""},
      {R"({"id":null})", Kind::valueNotFound, "id"},
      {R"({"id":7})", Kind::typeMismatch, "id"},
      {R"({"id":"r1","ok":"yes"})", Kind::typeMismatch, "ok"},
      {R"({"id":"r1","state":{"a":1}})", Kind::typeMismatch, "state.a"},
      {R"({"id":"r1","targets":{}})", Kind::typeMismatch, "targets"},
      {R"({"id":"r1","rect":{"x":0,"y":0,"width":10}})", Kind::keyNotFound, "rect"},
      {R"({"id":"r1","console":[{"t":1}]})", Kind::keyNotFound, "console[0]"},
  };
  for (const auto& c : cases) {
    const DecodingError error = decodeError<CaptureResult>(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
}

void expectPoint(const Point& point, double x, double y) {
  EXPECT_NEAR(point.x, x, 1e-9);
  EXPECT_NEAR(point.y, y, 1e-9);
}

TEST(CaptureRegion, OutlineIsAClosedEllipseOrTheFourCorners) {
  const std::vector<Point> ellipse = CaptureRegion::outline(Rect{0, 0, 100, 50}, 8);
  // 8 steps give 9 points, the last repeating the first to close the curve. Points start at the
  // right end of the horizontal axis, and with y growing downwards step 2 of 8 is the bottom
  // middle, (50, 50).
  ASSERT_EQ(ellipse.size(), 9u);
  EXPECT_EQ(ellipse.front(), (Point{100, 25}));
  expectPoint(ellipse[2], 50, 50);  // clockwise with y downwards: the bottom comes next
  expectPoint(ellipse[4], 0, 25);
  EXPECT_EQ(ellipse.back(), ellipse.front());
  // The angle is j·2π / steps, the product first: the points are those bits.
  const std::vector<Point> fine = CaptureRegion::outline(Rect{10, 20, 30, 40}, 7 * 3);
  for (std::size_t j = 0; j < 21; ++j) {
    const double angle = static_cast<double>(j) * 6.283185307179586 / 21.0;
    EXPECT_EQ(fine[j], (Point{25 + 15 * std::cos(angle), 40 + 20 * std::sin(angle)})) << j;
  }

  // Corners run clockwise from the origin. This 100 by 8 rect with 64 steps, the 100 by 100 rect
  // with 7 steps, a negative step count and a NaN width all give the four corners instead of an
  // ellipse.
  const std::vector<Point> corners{{0, 0}, {100, 0}, {100, 8}, {0, 8}};
  EXPECT_EQ(CaptureRegion::outline(Rect{0, 0, 100, 8}, 64), corners);
  EXPECT_EQ(CaptureRegion::outline(Rect{0, 0, 8, 100}, 64).size(), 4u);
  EXPECT_EQ(CaptureRegion::outline(Rect{0, 0, 100, 100}, 7), (std::vector<Point>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
  EXPECT_EQ(CaptureRegion::outline(Rect{0, 0, 100, 100}, -5).size(), 4u);
  EXPECT_EQ(CaptureRegion::outline(Rect{0, 0, std::nan(""), 100}, 64).size(), 4u);
}

TEST(CaptureRegion, RectsAreClippedToTheScreenWithinTheLimit) {
  const Size phone{390, 844};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using Rects = std::vector<Rect>;
  const struct {
    const char* label;
    Rect rect;
    std::optional<Rects> rects;
    Size screen;
    std::int64_t limit;
    Rects expected;
  } cases[] = {
      {"request rect clipped at the origin", {-10, -10, 50, 50}, std::nullopt, phone, 4, {{0, 0, 40, 40}}},
      {"an empty list falls back to the rect", {10, 10, 20, 20}, Rects{}, phone, 4, {{10, 10, 20, 20}}},
      {"the list wins over the rect", {10, 10, 20, 20}, Rects{{1, 2, 3, 4}}, phone, 4, {{1, 2, 3, 4}}},
      {"the limit counts dropped rects too",
       {},
       Rects{{400, 10, 20, 20}, {0, 0, 5, 5}, {6, 6, 5, 5}},
       phone,
       2,
       {{0, 0, 5, 5}}},
      {"off screen to the right", {400, 10, 20, 20}, std::nullopt, phone, 1, {}},
      {"clipped at the right edge", {380, 10, 20, 20}, std::nullopt, phone, 1, {{380, 10, 10, 20}}},
      {"clipped at the bottom edge", {0, 840, 10, 10}, std::nullopt, phone, 1, {{0, 840, 10, 4}}},
      {"edges that only touch", {390, 0, 10, 10}, std::nullopt, phone, 1, {}},
      {"negative width", {50, 50, -10, 10}, std::nullopt, phone, 1, {}},
      {"not-a-number and infinite values",
       {},
       Rects{{nan, 0, 10, 10}, {0, 0, inf, 10}, {0, -inf, 10, 10}, {1, 1, 1, 1}},
       phone,
       9,
       {{1, 1, 1, 1}}},
      {"zero limit", {0, 0, 10, 10}, std::nullopt, phone, 0, {}},
      {"negative limit", {0, 0, 10, 10}, std::nullopt, phone, -1, {}},
      {"limit beyond the list", {}, Rects{{0, 0, 1, 1}, {2, 2, 1, 1}}, phone, 1000, {{0, 0, 1, 1}, {2, 2, 1, 1}}},
      {"zero screen", {0, 0, 10, 10}, std::nullopt, Size{0, 0}, 1, {}},
      {"negative screen", {0, 0, 10, 10}, std::nullopt, Size{-5, 800}, 1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CaptureRegion::rects(c.rect, c.rects, c.screen, c.limit), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace Kestrel::CaptureResultTests
