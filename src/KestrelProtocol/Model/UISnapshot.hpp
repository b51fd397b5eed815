#pragma once
// A timed snapshot of one UI tree, with the queries and the text outline
// through which agents read it.

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Size.hpp"
#include "KestrelProtocol/Model/UINode.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct UISnapshot {
  std::int64_t t = 0;                  // ms on the ticket's timeline
  std::string framework = "unknown";   // where the tree was read from
  Size screen;
  UINode root;

  // One node in pre-order with its depth (0 for the root) and the ids of its
  // ancestors from the root down to its parent.
  struct FlatEntry {
    const UINode* node;
    std::size_t depth;
    std::vector<std::string> path;
  };

  // Criteria of find(): text, type and identifier match by containment after
  // lower-casing when given and not empty; role matches exactly after
  // lower-casing whenever given, even empty.
  struct Query {
    std::optional<std::string> text;
    std::optional<std::string> type;
    std::optional<std::string> identifier;
    std::optional<std::string> role;
    bool visibleOnly = false;
    std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  };

  struct OutlineOptions {
    std::int64_t maxDepth = std::numeric_limits<std::int64_t>::max();
    std::optional<std::string> from;
    std::set<std::string> highlight;
    bool includeHidden = false;
    std::int64_t maxLines = std::numeric_limits<std::int64_t>::max();
  };

  // Entries point into this snapshot; they live as long as it does unchanged.
  std::vector<FlatEntry> flatten() const;
  std::size_t nodeCount() const;

  // The walks hand out pointers into this snapshot's tree, valid while it
  // lives unchanged: a tree may be tens of megabytes, and a node's value
  // holds its whole subtree.
  //
  // The first node in pre-order with this id (compared exactly); null when
  // none has it.
  const UINode* lookup(std::string_view id) const;
  // Root first, parent last; empty for the root and for unknown ids.
  std::vector<const UINode*> ancestorChain(std::string_view of) const;
  std::vector<const UINode*> matches(const Query& query) const;
  // The deepest visible node containing the point through visible ancestors
  // that all contain it; later siblings win. Null when there is none.
  const UINode* deepestAt(Point point) const;
  // Visible nodes but the root overlapping `in` with a positive area,
  // smallest frame first, pre-order among equals.
  std::vector<const UINode*> overlapping(const Rect& in, std::int64_t limit) const;

  // Copies of the answers above, each node with its subtree.
  std::optional<UINode> node(std::string_view id) const;
  std::vector<UINode> ancestors(std::string_view of) const;
  std::vector<UINode> find(const Query& query) const;
  std::optional<UINode> hitTest(Point point) const;
  std::vector<UINode> nodes(const Rect& in, std::int64_t limit) const;

  std::string outline(const OutlineOptions& options) const;
  // One outline line of a node at `depth`.
  static std::string outlineLine(const UINode& node, std::size_t depth, bool highlighted);

  // Why the snapshot cannot be written or read: a tree deeper than
  // UINode::maxDepth.
  static std::optional<std::string> codingProblem(const UISnapshot& snapshot);

  KESTREL_RECORD(UISnapshot)
};

}  // namespace Kestrel
