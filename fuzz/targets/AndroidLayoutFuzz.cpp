// A uiautomator layout dump read as a flat list of views, and a circle over
// it turned into targets. Small inputs are also read with the pattern engine,
// which must find what the hand scanners find; targets keep their ranks,
// order and limits, with finite frames.

#include <cmath>

#include "FuzzTarget.hpp"
#include "KestrelCore/Snapshots/AndroidLayout.hpp"

namespace Kestrel::AndroidLayoutFuzz {

inline bool isFinite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// The engine's backtracking makes long inputs slow; these are long enough
// for every shape of tag.
inline constexpr std::size_t engineLimit = 1024;

}  // namespace Kestrel::AndroidLayoutFuzz

KESTREL_FUZZ_TARGET(AndroidLayout) {
  using namespace Kestrel;
  using namespace Kestrel::AndroidLayoutFuzz;
  const std::vector<AndroidLayout::Node> nodes = AndroidLayout::parse(data);
  if (data.size() <= engineLimit && nodes != AndroidLayout::parse(data, PatternSearch::engine)) {
    Fuzz::fail("the scanner and the pattern engine read different nodes");
  }
  for (const AndroidLayout::Node& node : nodes) {
    if (!isFinite(node.bounds)) Fuzz::fail("a node's bounds are not finite");
  }
  std::vector<Rect> marks = {Rect{100, 100, 300, 300}, Rect{0, 0, 0, 0}};
  if (!nodes.empty()) marks.push_back(nodes.front().bounds);
  for (const Rect& mark : marks) {
    const std::vector<Target> targets = AndroidLayout::targets(nodes, mark, 2.625);
    if (targets.size() > AndroidLayout::maxTargets) Fuzz::fail("more than five targets");
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const Target& t = targets[i];
      if (t.rank != static_cast<std::int64_t>(i) + 1) Fuzz::fail("ranks do not run from 1");
      if (!(t.confidence > 0.3 && t.confidence <= 1)) Fuzz::fail("a confidence outside (0.3, 1]");
      if (i > 0 && t.confidence > targets[i - 1].confidence) Fuzz::fail("targets are not best first");
      if (!isFinite(t.frame)) Fuzz::fail("a target's frame is not finite");
    }
  }
}
