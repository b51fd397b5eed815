#pragma once
// An Android layout dump (the XML that uiautomator writes for the screen on
// show) read as a flat list of views, and a circled rectangle turned into the
// views that best match it, as ticket targets.
//
// The dump comes from the phone. Reading it takes time linear in its size
// whatever it holds: the readers find their patterns with hand scanners that
// give the same matches as the patterns below. The pattern engine backtracks
// (time quadratic in a tag that never closes, and it gives up on a tag longer
// than its stack allows); it runs them only when asked, to check the scanners.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Target.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Who finds a reader's patterns in the text: its hand scanner, or the
// pattern engine as a reference.
enum class PatternSearch { scanner, engine };

namespace AndroidLayout {

// The node tags and their attributes, in the pattern engine's syntax.
inline constexpr std::string_view nodePattern = R"re(<node\b([^>]*?)/?>)re";
inline constexpr std::string_view attributePattern = R"re(([a-z-]+)="([^"]*)")re";

// Most targets one circle gives.
inline constexpr std::size_t maxTargets = 5;

struct Node {
  std::string className;  // as written, possibly empty; "View" without the attribute
  std::optional<std::string> resourceID;  // after the last "/" of "resource-id"
  std::optional<std::string> text;
  std::optional<std::string> contentDescription;
  Rect bounds;  // screen pixels
  // 0 for a node no other encloses. Not clamped: stray closing tags take it
  // below 0.
  std::int64_t depth = 0;

  bool isLabelled() const { return resourceID || text || contentDescription; }

  KESTREL_RECORD(Node)
};

// The nodes with readable bounds, in document order; never fails.
std::vector<Node> parse(std::string_view dump, PatternSearch search = PatternSearch::scanner);

// "[0,63][1080,2400]": exactly four numbers, the pieces between characters
// other than digits and "-"; negative sizes are kept. None for any other
// count, and for a number or size that is not finite.
std::optional<Rect> parseBounds(std::string_view text);

// At most maxTargets targets for the circled rectangle `mark` (pixels, as the
// nodes' bounds), best first; `scale` is pixels per point.
std::vector<Target> targets(const std::vector<Node>& nodes, const Rect& mark, double scale);

// The target at zero-based `position`: its frame is the node's bounds in
// points, unrounded.
Target target(std::size_t position, const Node& node, double confidence, double scale);

}  // namespace AndroidLayout
}  // namespace Kestrel
