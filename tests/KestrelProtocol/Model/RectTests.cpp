/*
 * Tests the geometry and JSON form of rectangles, points and sizes. Intersection and containment
 * treat edges differently: touching rectangles have no intersection, yet `contains` includes every
 * edge. Union skips empty operands, and negative sizes are used as given instead of being
 * normalised. Equality and hashing follow numeric comparison, every JSON key is required, and a
 * non-finite value aborts encoding with the path of the bad field.
 */
#include "KestrelProtocol/Model/Rect.hpp"

#include <cmath>
#include <limits>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::RectTests {
namespace {

using namespace TestSupport;

struct RectCase {
  Rect a, b, expected;
};

TEST(Rect, IntersectionIsStrictAboutTouching) {
  // An overlap of zero width or height counts as none and gives the zero rectangle; negative sides
  // are used as given instead of being flipped.
  const RectCase cases[] = {
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},        // shared edge
      {{0, 0, 10, 10}, {10, 10, 5, 5}, {0, 0, 0, 0}},       // shared corner
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},         // contained
      {{0, 0, 10, 10}, {20, 20, 1, 1}, {0, 0, 0, 0}},       // apart
      {{5, 5, -10, -10}, {0, 0, 10, 10}, {0, 0, 0, 0}},     // negative sides read as given
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.intersection(c.b), c.expected);
}

TEST(Rect, UnionLeavesEmptyRectanglesOut) {
  // An empty operand is skipped. For (0,0,1,1) with (4,5,2,2) the union spans x 0 to 6 and y 0 to
  // 7, giving width 6 and height 7.
  const RectCase cases[] = {
      {{0, 0, 0, 0}, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {{2, 3, 4, 5}, {0, 0, 0, 0}, {2, 3, 4, 5}},
      {{1, 1, 0, 5}, {7, 7, 5, 0}, {1, 1, 0, 5}},  // both empty: the receiver
      {{0, 0, 1, 1}, {4, 5, 2, 2}, {0, 0, 6, 7}},
      {{-3, 2, 1, 1}, {0, 0, 2, 2}, {-3, 0, 5, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a.unionWith(c.b), c.expected);
}

TEST(Rect, ContainsEveryEdgeAndCorner) {
  const Rect r{0, 0, 10, 20};
  // `contains` is closed on every side: corners and edge points count.
  for (Point p : {Point{0, 0}, Point{10, 20}, Point{10, 0}, Point{0, 20}, Point{5, 0}, Point{10, 7}, Point{5, 5}}) {
    EXPECT_TRUE(r.contains(p)) << p.x << "," << p.y;
  }
  // A NaN coordinate fails every comparison, so it is never contained.
  for (Point p : {Point{-0.001, 5}, Point{10.001, 5}, Point{5, 20.5}, Point{NAN, 1}}) EXPECT_FALSE(r.contains(p));
  // A zero-width rectangle still contains points on its single line, because the test is closed.
  const Rect line{3, 0, 0, 10};  // width 0 holds its one vertical edge
  EXPECT_TRUE(line.contains({3, 5}));
  EXPECT_FALSE(line.contains({3.1, 5}));
}

TEST(Rect, DerivedValues) {
  const Rect r{1, 2, 4, 6};
  // For (1,2,4,6): maxX = 1+4 = 5, midX = 1+4/2 = 3, and area = 4·6 = 24.
  EXPECT_EQ(r.maxX(), 5);
  EXPECT_EQ(r.maxY(), 8);
  EXPECT_EQ(r.midX(), 3);
  EXPECT_EQ(r.midY(), 5);
  EXPECT_EQ(r.area(), 24);
  // A negative side gives an area of zero, not a negative area.
  EXPECT_EQ((Rect{0, 0, -5, 10}).area(), 0);
  EXPECT_TRUE((Rect{0, 0, 0, 10}).isEmpty());
  EXPECT_TRUE((Rect{0, 0, 10, -1}).isEmpty());
  EXPECT_FALSE(r.isEmpty());
  // Insetting by 6 on a width of 10 moves x to 6 and leaves width 10 − 2·6 = −2; the result is not
  // clamped.
  EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(6, 0), (Rect{6, 0, -2, 10}));
  EXPECT_EQ((Rect{0, 0, 10, 10}).insetBy(-1, -2), (Rect{-1, -2, 12, 14}));
}

TEST(Rect, BoundingOfPoints) {
  EXPECT_EQ(Rect::bounding({}), (Rect{0, 0, 0, 0}));
  EXPECT_EQ(Rect::bounding({{3, 4}}), (Rect{3, 4, 0, 0}));
  EXPECT_EQ(Rect::bounding({{10, 20}, {30, 5}}), (Rect{10, 5, 20, 15}));
  // The box spans x −1 to 4 and y −6 to 2, giving width 5 and height 8.
  EXPECT_EQ(Rect::bounding({{-1, 2}, {4, -6}, {0, 0}}), (Rect{-1, -6, 5, 8}));
}

TEST(Rect, EqualityAndHashFollowNumericComparison) {
  // Negative zero equals zero and must hash alike, so hashing has to agree with `==` here.
  EXPECT_EQ((Rect{0.0, 1, 2, 3}), (Rect{-0.0, 1, 2, 3}));
  EXPECT_EQ((Rect{0.0, 1, 2, 3}).hashValue(), (Rect{-0.0, 1, 2, 3}).hashValue());
  const Point withNaN{NAN, 1};
  // NaN makes a point unequal even to itself.
  EXPECT_FALSE(withNaN == withNaN);
  EXPECT_NE((Size{1, 2}), (Size{2, 1}));
  EXPECT_EQ(kestrelProtocolVersion, 1);
}

TEST(Rect, JSONFormRequiresEveryKey) {
  expectRoundTrip(Rect{1.5, -2, 1e-7, 123456789.25});
  expectRoundTrip(Point{0.1, 0.2});
  expectRoundTrip(Size{320, 640});
  EXPECT_EQ(compact(Rect{1, 2, 3, 4}), R"({"x":1,"y":2,"width":3,"height":4})");
  // Unknown keys are ignored, but each of the needed keys must be present, non-null and a number.
  EXPECT_EQ(decode<Point>(R"({"x":1,"y":2,"z":3})"), (Point{1, 2}));  // unknown keys ignored
  EXPECT_EQ(decodeError<Point>(R"({"x":1})").kind(), DecodingError::Kind::keyNotFound);
  EXPECT_EQ(decodeError<Point>(R"({"x":1,"y":null})").kind(), DecodingError::Kind::valueNotFound);
  EXPECT_EQ(decodeError<Point>(R"({"x":1,"y":"2"})").kind(), DecodingError::Kind::typeMismatch);
  EXPECT_EQ(decodeError<Point>(R"([1,2])").kind(), DecodingError::Kind::typeMismatch);
}

TEST(Rect, NonFiniteNumbersFailTheWholeEncode) {
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    try {
      (void)compact(Rect{0, 0, bad, 1});
      ADD_FAILURE() << "encoded a non-finite number";
    } catch (const EncodingError& error) {
      // The throw ends the whole encode, and its path names the field that held the non-finite
      // value.
      EXPECT_EQ(error.path(), "width");
    }
  }
}

}  // namespace
}  // namespace Kestrel::RectTests
