#include "KestrelProtocol/Wire/Ink.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Kestrel::InkTests {
namespace {

using Ink::Node;
using Ink::Sample;

std::vector<Sample> circle(std::size_t count, double radius) {
  std::vector<Sample> samples;
  for (std::size_t i = 0; i < count; ++i) {
    const double angle = 2 * M_PI * static_cast<double>(i) / static_cast<double>(count);
    samples.push_back(Sample{Point{100 + radius * std::cos(angle), 100 + radius * std::sin(angle)}, 0.01 * i});
  }
  return samples;
}

double pathLength(const std::vector<Point>& points, std::size_t from, std::size_t to) {
  double length = 0;
  for (std::size_t i = from + 1; i <= to; ++i) length += Ink::distance(points[i - 1], points[i]);
  return length;
}

TEST(Ink, ShortStrokes) {
  EXPECT_TRUE(Ink::stroke({}, 4).empty());
  EXPECT_EQ(Ink::stroke({Sample{{3, 4}, 0}}, 5), (std::vector<Node>{Node{{3, 4}, 4}}));
  // Everything within reach of the first sample: one node, even though the
  // last sample lies elsewhere.
  EXPECT_EQ(Ink::stroke({Sample{{0, 0}, 0}, Sample{{1, 0}, 1}, Sample{{0, 1.4}, 2}}, 10),
            (std::vector<Node>{Node{{0, 0}, 8}}));

  // Two points are not smoothed; the start is tapered at rest, the end
  // tapered at the top speed.
  const std::vector<Node> pair = Ink::stroke({Sample{{0, 0}, 0}, Sample{{10, 0}, 0.1}}, 4);
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0], (Node{{0, 0}, 2.2}));
  EXPECT_EQ(pair[1].point, (Point{10, 0}));
  EXPECT_NEAR(pair[1].width, 0.75 * 0.35 * 4, 1e-12);

  // The last sample takes the place of the last kept one rather than adding
  // a point: (5, 0) goes, and the stroke stays two points long.
  const std::vector<Node> replaced = Ink::stroke({Sample{{0, 0}, 0}, Sample{{5, 0}, 0.1}, Sample{{6, 0}, 0.2}}, 4);
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[1].point, (Point{6, 0}));
}

TEST(Ink, ChaikinCutsCornersWithFixedEnds) {
  const std::vector<Point> corner{{0, 0}, {4, 0}, {4, 4}};
  EXPECT_EQ(Ink::chaikin(corner, 1), (std::vector<Point>{{0, 0}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {4, 4}}));
  const std::vector<Point> twice = Ink::chaikin(corner, 2);
  EXPECT_EQ(twice.size(), 12u);
  EXPECT_EQ(twice.front(), corner.front());
  EXPECT_EQ(twice.back(), corner.back());
  EXPECT_EQ(Ink::chaikin(corner, 0), corner);
  EXPECT_EQ(Ink::chaikin(corner, -3), corner);
  const std::vector<Point> segment{{0, 0}, {9, 9}};
  EXPECT_EQ(Ink::chaikin(segment, 5), segment);
}

TEST(Ink, ClosedLoops) {
  // A circle of 24 samples smooths to 96 points and runs on past its start
  // for 6 % of its length, ending exactly there.
  const std::vector<Sample> samples = circle(24, 40);
  std::vector<Point> raw;
  for (const Sample& s : samples) raw.push_back(s.point);
  const std::vector<Point> smooth = Ink::chaikin(raw, 2);
  ASSERT_EQ(smooth.size(), 96u);
  EXPECT_TRUE(Ink::isClosedLoop(smooth));

  const std::vector<Node> nodes = Ink::stroke(samples, 6);
  ASSERT_EQ(nodes.size(), 104u);
  std::vector<Point> drawn;
  for (const Node& n : nodes) drawn.push_back(n.point);
  for (std::size_t i = 0; i < 96; ++i) EXPECT_EQ(drawn[i], smooth[i]) << i;
  // The retrace follows the loop's own points from its second one on and
  // stops between two of them, 6 % of the loop's length from its start.
  for (std::size_t i = 96; i < 103; ++i) EXPECT_EQ(drawn[i], smooth[i - 95]) << i;
  EXPECT_NEAR(pathLength(smooth, 0, 7) + Ink::distance(smooth[7], drawn[103]), 0.06 * pathLength(smooth, 0, 95), 1e-9);
  EXPECT_GT(Ink::distance(smooth[7], drawn[103]), 0);
  EXPECT_LT(Ink::distance(smooth[7], drawn[103]), Ink::distance(smooth[7], smooth[8]));
  EXPECT_DOUBLE_EQ(nodes.front().width, 0.55 * 6);

  const auto oval = [](double height, double gap) {
    std::vector<Point> points;
    for (int i = 0; i < 12; ++i) {
      const double angle = 2 * M_PI * i / 12.0;
      points.push_back(Point{50 + 40 * std::cos(angle), height / 2 * (1 + std::sin(angle))});
    }
    points.push_back(Point{points.front().x, points.front().y + gap});
    return points;
  };
  EXPECT_TRUE(Ink::isClosedLoop(oval(14.5, 0)));
  EXPECT_FALSE(Ink::isClosedLoop(oval(14, 0)));  // exactly 14 high: a flat oval
  EXPECT_TRUE(Ink::isClosedLoop(oval(60, 28)));
  EXPECT_FALSE(Ink::isClosedLoop(oval(60, 28.5)));
  std::vector<Point> few = oval(60, 0);
  few.resize(8);
  few.push_back(few.front());
  few.erase(few.begin() + 1);
  EXPECT_FALSE(Ink::isClosedLoop(few));  // 8 points
}

TEST(Ink, WidthsFollowTaperAndSpeed) {
  EXPECT_EQ(Ink::taper(0), 0.55);
  EXPECT_EQ(Ink::taper(0.06), 0.06 / 0.12 * 0.44999999999999996 + 0.55);
  EXPECT_EQ(Ink::taper(0.12), 1);
  EXPECT_EQ(Ink::taper(0.82), 1);
  EXPECT_NEAR(Ink::taper(1), 0.35, 1e-12);
  EXPECT_NEAR(Ink::taper(0.91), 0.675, 1e-12);

  // One time stamp throughout: no speed, so the widths are the taper alone.
  std::vector<Sample> still;
  for (int i = 0; i < 10; ++i) still.push_back(Sample{{i * 10.0, (i % 2) * 5.0}, 7});
  const std::vector<Node> nodes = Ink::stroke(still, 3);
  ASSERT_EQ(nodes.size(), 40u);
  double length = 0;
  std::vector<double> at{0};
  for (std::size_t i = 1; i < nodes.size(); ++i) at.push_back(length += Ink::distance(nodes[i - 1].point, nodes[i].point));
  for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].width, Ink::taper(at[i] / length) * 3) << i;

  // A stroke that speeds up grows thinner where it is fast: between the
  // tapers the width falls from the base towards 0.75 of it, and the end
  // is tapered at the top speed.
  const std::vector<Node> faster = Ink::stroke(
      {Sample{{0, 0}, 0}, Sample{{10, 0}, 1}, Sample{{20, 0}, 2}, Sample{{60, 0}, 2.5}, Sample{{140, 0}, 3}}, 10);
  ASSERT_EQ(faster.size(), 20u);
  double previous = 10;
  for (const Node& node : faster) {
    const double t = node.point.x / 140;
    if (t < 0.12 || t > 0.82) continue;
    EXPECT_LE(node.width, previous) << node.point.x;
    EXPECT_GT(node.width, 7.5) << node.point.x;
    previous = node.width;
  }
  EXPECT_LT(previous, 9);
  EXPECT_NEAR(faster.back().width, 0.75 * 0.35 * 10, 1e-12);
}

TEST(Ink, UnusableNumbersGiveNodesWithoutFailing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<Sample> samples{Sample{{0, 0}, nan}, Sample{{inf, 0}, 1},    Sample{{nan, nan}, 2},
                                    Sample{{5, 5}, -inf}, Sample{{-inf, 9}, inf}, Sample{{40, 40}, 3}};
  const std::vector<Node> nodes = Ink::stroke(samples, 4);
  EXPECT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().point, (Point{0, 0}));
}

}  // namespace
}  // namespace Kestrel::InkTests
