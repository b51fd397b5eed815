// A uiautomator layout dump read as a tree and converted into a UI
// snapshot. Small inputs are also read with the pattern engine, which must
// find what the hand scanners find; copies of the tree compare and hash
// alike; the snapshot numbers its nodes in pre-order, stays within the depth
// a snapshot may have, and can be written.

#include <cmath>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::AndroidSnapshotFuzz {

inline constexpr std::size_t engineLimit = 1024;

inline bool isFinite(const Rect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace Kestrel::AndroidSnapshotFuzz

KESTREL_FUZZ_TARGET(AndroidSnapshot) {
  using namespace Kestrel;
  using namespace Kestrel::AndroidSnapshotFuzz;
  const std::vector<AndroidSnapshot::XMLNode> roots = AndroidSnapshot::parseTree(data);
  if (data.size() <= engineLimit && roots != AndroidSnapshot::parseTree(data, PatternSearch::engine)) {
    Fuzz::fail("the scanner and the pattern engine read different trees");
  }
  for (const AndroidSnapshot::XMLNode& root : roots) {
    const AndroidSnapshot::XMLNode copy = root;
    if (!(copy == root) || copy.hashValue() != root.hashValue()) Fuzz::fail("a copied tree differs");
  }

  const std::optional<UISnapshot> snapshot = AndroidSnapshot::snapshot(data, 420, 0);
  if (snapshot.has_value() != !roots.empty()) Fuzz::fail("a snapshot without nodes, or nodes without one");
  if (!snapshot) return;
  if (UISnapshot::codingProblem(*snapshot)) Fuzz::fail("the snapshot is too deep to write");
  if (!std::isfinite(snapshot->screen.width) || !std::isfinite(snapshot->screen.height)) {
    Fuzz::fail("the screen is not finite");
  }
  std::size_t next = 0;
  std::vector<const UINode*> pending{&snapshot->root};
  while (!pending.empty()) {
    const UINode* node = pending.back();
    pending.pop_back();
    if (node->id != "n" + std::to_string(next++)) Fuzz::fail("ids are not in pre-order");
    if (!isFinite(node->frame)) Fuzz::fail("a frame is not finite");
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) pending.push_back(&*child);
  }
  try {
    (void)KestrelJSON::encoder(false).encode(*snapshot);
  } catch (const EncodingError&) {
    Fuzz::fail("the snapshot cannot be written");
  }
}
