#pragma once
// Line widths along a hand-drawn stroke, so that it looks like ink: thinner
// at its ends and where the hand moved fast, smoothed, and a circle that
// closes on itself overlapping its start a little. Pure arithmetic; the host
// draws the nodes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KestrelProtocol/Model/Point.hpp"

namespace Kestrel::Ink {

// A sample closer than this to the last kept one is dropped.
inline constexpr double minDistance = 1.5;
// The largest gap between a stroke's ends for it to count as a closed loop.
inline constexpr double closeThreshold = 28.0;
// The fraction of a closed loop's length by which the stroke runs past its
// start.
inline constexpr double overshoot = 0.06;

// One raw touch sample; `time` in any unit that grows along the stroke
// (only ratios of speeds are used).
struct Sample {
  Point point;
  double time = 0;

  bool operator==(const Sample& other) const;
  std::size_t hashValue() const;
};

// One point of the drawn stroke with its width, in the base width's unit.
struct Node {
  Point point;
  double width = 0;

  bool operator==(const Node& other) const;
  std::size_t hashValue() const;
};

// The nodes to draw, in drawing order: none for no samples, one of 0.8 of
// the base width for a stroke that never left its first sample.
std::vector<Node> stroke(const std::vector<Sample>& samples, double baseWidth);

// Corner cutting with fixed ends: each pass turns n points into 2n; a list
// of fewer than 3 points, or a pass count of zero or less, is returned as
// given.
std::vector<Point> chaikin(const std::vector<Point>& points, std::int64_t iterations);

// At least 9 points, ends at most closeThreshold apart, and a bounding box
// wider than 28 and higher than 14.
bool isClosedLoop(const std::vector<Point>& points);

// The width factor at fraction t of the stroke's length: from 0.55 up to 1
// over the first 12 %, 1, then down to 0.35 over the last 18 %.
double taper(double t);

double distance(const Point& a, const Point& b);

}  // namespace Kestrel::Ink
