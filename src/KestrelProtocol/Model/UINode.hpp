#pragma once
// One element of a UI tree with its subtree. Trees come from phones and other
// outside sources. A snapshot's tree holds at most maxDepth levels: deeper
// ones are refused when read and when written, so copying, comparing,
// hashing and coding, which recurse per level, stay shallow, and a tree that
// is written always reads back, even inside a ticket or a message. Builders
// of trees keep to the same bound. The queries walk with explicit stacks.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/SourceLocation.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct UINode {
  // Levels of nodes, the root's included. Each level takes two levels of JSON
  // nesting (a node and its children), which leaves room under the reader's
  // cap for the documents that carry a snapshot.
  static constexpr std::size_t maxDepth = 200;

  // The number of levels of the tree under this node, itself included;
  // counted without recursion.
  std::size_t depth() const;

  std::string id;    // e.g. "n12"; unique within a snapshot by convention
  std::string type;  // "container" is the catch-all kind
  std::optional<std::string> role;
  std::optional<std::string> label;
  std::optional<std::string> text;
  std::optional<std::string> value;
  std::optional<std::string> identifier;
  Rect frame;
  bool visible = true;
  std::optional<bool> enabled;
  std::optional<bool> selected;
  std::optional<bool> focused;
  std::optional<bool> clipped;
  std::optional<SourceLocation> source;
  TextMap props;
  // In the platform's order; where siblings overlap, later ones lie above.
  std::vector<UINode> children;

  KESTREL_RECORD(UINode)
};

}  // namespace Kestrel
