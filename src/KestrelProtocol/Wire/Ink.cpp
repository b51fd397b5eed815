/*
 * Turns timed touch samples into ink: nodes that each hold a point and a width. stroke thins the
 * samples by distance, smooths them with Chaikin passes, and extends a closed loop past its start.
 * It then sets each width from the point's position along the stroke (taper), scaled by the pen's
 * speed there. Sample equality compares point and time; Node equality compares point and width.
 */
#include "KestrelProtocol/Wire/Ink.hpp"

#include <algorithm>
#include <cmath>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Model/Rect.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(Ink::Sample, KESTREL_FIELD(point), KESTREL_FIELD(time))
KESTREL_DEFINE_RECORD_EQUALITY(Ink::Node, KESTREL_FIELD(point), KESTREL_FIELD(width))

namespace Ink {

namespace {

constexpr std::int64_t smoothingPasses = 2;
constexpr std::size_t fewestLoopPoints = 9;
constexpr double loopMinWidth = 28.0;
constexpr double loopMinHeight = 14.0;
constexpr double singlePointFactor = 0.8;
// Floors that keep a motionless or zero-length stroke from dividing by zero.
constexpr double lengthFloor = 0.0001;
constexpr double speedFloor = 0.0001;
// The taper runs from 0.55 at t = 0 up to 1 at t = 0.12, holds at 1, then falls from t = 0.82 to
// 0.35 at t = 1.
constexpr double startTaperEnd = 0.12;
constexpr double startTaperFloor = 0.55;
// 1 − 0.55 as the double the drawing side computes, not the nearest to 0.45.
constexpr double startTaperRise = 0.44999999999999996;
constexpr double endTaperStart = 0.82;
constexpr double endTaperSpan = -0.18;
constexpr double endTaperDrop = 0.65;
constexpr double speedSlowdown = 0.25;
constexpr double topSpeedFactor = 0.75;

// The weights are not normalised; chaikin always passes pairs that sum to 1.
Point inkMix(const Point& a, double wa, const Point& b, double wb) {
  return Point{wa * a.x + wb * b.x, wa * a.y + wb * b.y};
}

std::vector<Sample> thinnedSamples(const std::vector<Sample>& samples) {
  std::vector<Sample> kept;
  for (const Sample& sample : samples) {
    // The first sample is always kept; each later one is kept only when it lies at least
    // minDistance from the last kept sample.
    if (kept.empty() || distance(kept.back().point, sample.point) >= minDistance) kept.push_back(sample);
  }
  // The stroke ends where the finger lifted, without a point of its own.
  if (kept.size() > 1 && !(kept.back().point == samples.back().point)) kept.back() = samples.back();
  return kept;
}

// Retraces the first `overshoot` of the loop's length, ending exactly there.
void closeLoop(std::vector<Point>& points) {
  double total = 0;
  for (std::size_t i = 1; i < points.size(); ++i) total += distance(points[i - 1], points[i]);
  const double target = overshoot * total;
  // The walk stops at the original end, so the points being appended are never walked again.
  const std::size_t original = points.size();
  double walked = 0;
  for (std::size_t i = 1; i < original; ++i) {
    const Point a = points[i - 1];
    const Point b = points[i];
    const double s = distance(a, b);
    if (walked + s >= target) {
      // With a target of 30 and segments of 20, the first segment is appended whole (walked 20).
      // The second then gives fraction 0.5, and its midpoint ends the loop.
      const double fraction = s == 0 ? 0 : (target - walked) / s;
      points.push_back(Point{a.x + fraction * (b.x - a.x), a.y + fraction * (b.y - a.y)});
      return;
    }
    points.push_back(b);
    walked += s;
  }
}

// One speed per output point, resampled by index from the samples' speeds.
std::vector<double> resampledSpeeds(const std::vector<Sample>& kept, std::size_t n) {
  const std::size_t m = kept.size();
  if (m < 2 || n < 1) return std::vector<double>(n, 0.0);
  std::vector<double> raw(m, 0.0);
  for (std::size_t i = 1; i < m; ++i) {
    const double dt = kept[i].time - kept[i - 1].time;
    // raw[i] is the speed into point i; raw[0], and any step with no elapsed time, stay 0.
    if (dt > 0) raw[i] = distance(kept[i - 1].point, kept[i].point) / dt;
  }
  // d is n − 1, with a floor of 1. With m = 3 and n = 5, j = 1 gives x = 0.5, half of raw[1]; j =
  // 4 gives x = 2, where i and k both clamp to 2.
  const double d = static_cast<double>(std::max<std::size_t>(n, 2) - 1);
  std::vector<double> speeds(n);
  for (std::size_t j = 0; j < n; ++j) {
    // x lies in [0, m − 1]: both factors are exact small integers or a
    // quotient of at most 1, so the index stays in range.
    const double x = static_cast<double>(m - 1) * (static_cast<double>(j) / d);
    const double whole = std::floor(x);
    const std::size_t i = std::min(static_cast<std::size_t>(whole), m - 1);
    const std::size_t k = std::min(m - 1, i + 1);
    const double phi = x - whole;
    speeds[j] = (1 - phi) * raw[i] + phi * raw[k];
  }
  return speeds;
}

}  // namespace

double distance(const Point& a, const Point& b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

double taper(double t) {
  if (t < startTaperEnd) return t / startTaperEnd * startTaperRise + startTaperFloor;
  if (t > endTaperStart) return ((t - endTaperStart) / endTaperSpan) * endTaperDrop + 1;
  return 1;
}

std::vector<Point> chaikin(const std::vector<Point>& points, std::int64_t iterations) {
  std::vector<Point> current = points;
  for (std::int64_t pass = 0; pass < iterations; ++pass) {
    // Fewer than 3 points pass through unchanged. Otherwise each pass keeps both ends and replaces
    // every segment by its quarter and three-quarter points, so k points become 2k: 3 become 6,
    // then 12.
    if (current.size() < 3) continue;
    std::vector<Point> next;
    next.reserve(current.size() * 2);
    next.push_back(current.front());
    for (std::size_t i = 1; i < current.size(); ++i) {
      next.push_back(inkMix(current[i - 1], 0.75, current[i], 0.25));
      next.push_back(inkMix(current[i - 1], 0.25, current[i], 0.75));
    }
    next.push_back(current.back());
    current = std::move(next);
  }
  return current;
}

bool isClosedLoop(const std::vector<Point>& points) {
  if (points.size() < fewestLoopPoints) return false;
  if (!(distance(points.front(), points.back()) <= closeThreshold)) return false;
  const Rect box = Rect::bounding(points);
  return box.width > loopMinWidth && box.height > loopMinHeight;
}

std::vector<Node> stroke(const std::vector<Sample>& samples, double baseWidth) {
  const std::vector<Sample> kept = thinnedSamples(samples);
  if (kept.empty()) return {};
  if (kept.size() == 1) return {Node{kept.front().point, baseWidth * singlePointFactor}};

  std::vector<Point> raw;
  raw.reserve(kept.size());
  for (const Sample& sample : kept) raw.push_back(sample.point);
  std::vector<Point> points = chaikin(raw, smoothingPasses);
  // Closing comes before the speeds and lengths are computed, so those cover the retraced points
  // too.
  if (isClosedLoop(points)) closeLoop(points);

  const std::vector<double> speeds = resampledSpeeds(kept, points.size());
  std::vector<double> lengths(points.size(), 0.0);
  for (std::size_t i = 1; i < points.size(); ++i) lengths[i] = lengths[i - 1] + distance(points[i - 1], points[i]);
  const double total = std::max(lengthFloor, lengths.back());
  double topSpeed = speedFloor;
  for (double speed : speeds) topSpeed = std::max(topSpeed, speed);

  std::vector<Node> nodes;
  nodes.reserve(points.size());
  for (std::size_t j = 0; j < points.size(); ++j) {
    const double t = lengths[j] / total;
    const double v = speeds[j] / topSpeed;
    // v lies in [0, 1] because topSpeed is the largest speed. The factor falls from 1 at rest to
    // 0.75 at top speed; half the top speed gives 0.875.
    const double f = v < 1 ? 1 - speedSlowdown * v : topSpeedFactor;
    nodes.push_back(Node{points[j], f * (taper(t) * baseWidth)});
  }
  return nodes;
}

}  // namespace Ink
}  // namespace Kestrel
