/*
 * Defines a UI snapshot's record coding and its queries over the node tree. Each walk keeps its
 * own explicit stack, most of them through preorder, which visits a parent before its children, in
 * stored order, until the visitor returns false. The queries come in pairs. lookup, ancestorChain,
 * matches, deepestAt and overlapping return pointers into root, which stay valid while the
 * snapshot is unchanged. node, ancestors, find, hitTest and nodes wrap them and return copies.
 * outline renders the tree as lines built by outlineLine, within budgets for line count and depth.
 */
#include "KestrelProtocol/Model/UISnapshot.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(UISnapshot, KESTREL_FIELD(t).defaulted(), KESTREL_FIELD(framework).defaulted(),
                      KESTREL_FIELD(screen).defaulted(), KESTREL_FIELD(root))

namespace {

// Every walk keeps its own stack, so a tree's depth never becomes the
// program's stack depth.
template <class Visit>
void preorder(const UINode& root, Visit&& visit) {
  std::vector<const UINode*> stack{&root};
  while (!stack.empty()) {
    const UINode* node = stack.back();
    stack.pop_back();
    // Returning here, before the children are pushed, ends the whole walk at once.
    if (!visit(*node)) return;
    // Children are pushed last-first, so the first child is popped next and nodes come out in
    // document order.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(&*child);
  }
}

const UINode* firstWithID(const UINode& root, std::string_view id) {
  const UINode* found = nullptr;
  preorder(root, [&](const UINode& node) {
    // The visitor stops after the first hit, so the result is the first node in preorder with the
    // id, even when ids repeat.
    if (node.id == id) found = &node;
    return found == nullptr;
  });
  return found;
}

// Lower-cased and composed, so containment treats canonically equivalent
// texts alike.
std::string folded(std::string_view text) { return UnicodeText::nfc(UnicodeText::lowercased(text)); }

bool occursIn(const std::string& foldedQuery, const std::optional<std::string>& field) {
  // An absent field never matches. The field is folded again on every call, while the query
  // arrives already folded.
  return field.has_value() && folded(*field).find(foldedQuery) != std::string::npos;
}

std::string_view shownText(const UINode& node) {
  // Called only when text or label is present, as outlineLine checks first; text takes precedence
  // over label.
  if (node.text) return *node.text;
  return *node.label;
}

// A negative limit counts as zero, so -3 gives 0.
std::size_t clampLimit(std::int64_t limit) { return limit <= 0 ? 0 : static_cast<std::size_t>(limit); }

std::optional<UINode> copiedNode(const UINode* node) {
  if (node == nullptr) return std::nullopt;
  return *node;
}

std::vector<UINode> copiedNodes(const std::vector<const UINode*>& nodes) {
  std::vector<UINode> copies;
  copies.reserve(nodes.size());
  for (const UINode* node : nodes) copies.push_back(*node);
  return copies;
}

}  // namespace

std::optional<std::string> UISnapshot::codingProblem(const UISnapshot& snapshot) {
  // Depth counts the root, so a tree of exactly maxDepth (200) levels passes and one of 201 levels
  // yields the message.
  if (snapshot.root.depth() <= UINode::maxDepth) return std::nullopt;
  return "The UI tree nests deeper than " + std::to_string(UINode::maxDepth) + " levels.";
}

std::vector<UISnapshot::FlatEntry> UISnapshot::flatten() const {
  std::vector<FlatEntry> entries;
  struct Frame {
    const UINode* node;
    std::size_t depth;
  };
  std::vector<Frame> stack{{&root, 0}};
  std::vector<std::string> path;  // ids from the root to the current node's parent
  while (!stack.empty()) {
    const Frame frame = stack.back();
    stack.pop_back();
    // Because nodes arrive in preorder, cutting path back to the popped node's depth drops the ids
    // of finished sibling subtrees and leaves exactly its ancestors.
    path.resize(frame.depth);
    // Each entry copies its ancestor ids, so memory grows with the node count times the depth.
    entries.push_back(FlatEntry{frame.node, frame.depth, path});
    path.push_back(frame.node->id);
    const auto& children = frame.node->children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.push_back(Frame{&*child, frame.depth + 1});
    }
  }
  return entries;
}

std::size_t UISnapshot::nodeCount() const {
  std::size_t count = 0;
  // The comma expression counts the node and always continues the walk.
  preorder(root, [&](const UINode&) { return ++count, true; });
  return count;
}

const UINode* UISnapshot::lookup(std::string_view id) const { return firstWithID(root, id); }

std::vector<const UINode*> UISnapshot::ancestorChain(std::string_view of) const {
  // Depth-first with the chain of open ancestors on the stack.
  struct Frame {
    const UINode* node;
    std::size_t nextChild;
  };
  std::vector<Frame> chain;
  // A root with the wanted id has no ancestors, so the chain stays empty and the result is empty,
  // just as when no node matches.
  bool found = root.id == of;
  if (!found) chain.push_back(Frame{&root, 0});
  while (!found && !chain.empty()) {
    Frame& top = chain.back();
    // A node whose children have all been tried is closed and popped off the chain.
    if (top.nextChild == top.node->children.size()) {
      chain.pop_back();
      continue;
    }
    // Each child is checked before it is pushed, so on a match the chain holds the ancestors from
    // the root down, without the match itself.
    const UINode& child = top.node->children[top.nextChild++];
    if (child.id == of) {
      found = true;
    } else {
      chain.push_back(Frame{&child, 0});
    }
  }
  std::vector<const UINode*> result;
  if (!found) return result;
  result.reserve(chain.size());
  // Each ancestor is named by its id, which resolves to the first node with it.
  for (const Frame& frame : chain) result.push_back(firstWithID(root, frame.node->id));
  return result;
}

std::vector<const UINode*> UISnapshot::matches(const Query& query) const {
  const std::size_t limit = clampLimit(query.limit);
  std::vector<const UINode*> kept;
  // A zero or negative limit returns before any folding or walking.
  if (limit == 0) return kept;
  // Empty text, type and identifier filters are ignored. A present but empty role still filters,
  // and matches only nodes whose role folds to empty.
  const auto given = [](const std::optional<std::string>& q) { return q.has_value() && !q->empty(); };
  const std::string text = given(query.text) ? folded(*query.text) : std::string();
  const std::string type = given(query.type) ? folded(*query.type) : std::string();
  const std::string identifier = given(query.identifier) ? folded(*query.identifier) : std::string();
  const std::optional<std::string> role =
      query.role ? std::optional<std::string>(folded(*query.role)) : std::nullopt;
  preorder(root, [&](const UINode& node) {
    if (query.visibleOnly && !node.visible) return true;
    // Text matches when it is a substring of the node's text, label or value, compared after
    // folding.
    if (!text.empty() && !occursIn(text, node.text) && !occursIn(text, node.label) && !occursIn(text, node.value)) {
      return true;
    }
    // Type is also a substring match after folding, so "but" finds "Button".
    if (!type.empty() && folded(node.type).find(type) == std::string::npos) return true;
    if (!identifier.empty() && !occursIn(identifier, node.identifier)) return true;
    // Role must be equal after folding, not merely contained, and a node with no role fails.
    if (role && (!node.role || folded(*node.role) != *role)) return true;
    kept.push_back(&node);
    // The walk stops as soon as limit nodes have been kept.
    return kept.size() < limit;
  });
  return kept;
}

const UINode* UISnapshot::deepestAt(Point point) const {
  const auto holds = [&](const UINode& node) { return node.visible && node.frame.contains(point); };
  // If the root is hidden or does not contain the point, no descendant is tried and the result is
  // null.
  if (!holds(root)) return nullptr;
  // A visible child that contains the point always answers (at least with
  // itself), so the last such child is the one to descend into.
  const UINode* current = &root;
  for (;;) {
    const auto& children = current->children;
    // Searching from the back picks the topmost sibling that holds the point, because later
    // children lie above earlier ones.
    const auto next = std::find_if(children.rbegin(), children.rend(), holds);
    if (next == children.rend()) return current;
    current = &*next;
  }
}

std::vector<const UINode*> UISnapshot::overlapping(const Rect& in, std::int64_t limit) const {
  std::vector<const UINode*> kept;
  preorder(root, [&](const UINode& node) {
    // Nodes are compared with the root by id, so any node sharing the root's id is left out as
    // well. A positive overlap area excludes nodes that only touch the rectangle.
    if (node.visible && node.id != root.id && node.frame.intersection(in).area() > 0) kept.push_back(&node);
    return true;
  });
  // The stable sort puts the smallest frames first and keeps preorder among equal areas. The limit
  // is applied after sorting, so the smallest overlapping nodes are kept.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const UINode* a, const UINode* b) { return a->frame.area() < b->frame.area(); });
  kept.resize(std::min(kept.size(), clampLimit(limit)));
  return kept;
}

std::optional<UINode> UISnapshot::node(std::string_view id) const { return copiedNode(lookup(id)); }

std::vector<UINode> UISnapshot::ancestors(std::string_view of) const { return copiedNodes(ancestorChain(of)); }

std::vector<UINode> UISnapshot::find(const Query& query) const { return copiedNodes(matches(query)); }

std::optional<UINode> UISnapshot::hitTest(Point point) const { return copiedNode(deepestAt(point)); }

std::vector<UINode> UISnapshot::nodes(const Rect& in, std::int64_t limit) const {
  return copiedNodes(overlapping(in, limit));
}

// Builds one line: two spaces of indent per level, a mark when highlighted, then #id and type,
// role, shown text, value, identifier, the rounded frame, flags and the source location.
std::string UISnapshot::outlineLine(const UINode& node, std::size_t depth, bool highlighted) {
  std::string line;
  line.reserve(depth * 2 + 64);
  line.append(depth * 2, ' ');
  if (highlighted) line.append("◉ ");
  line.append("#").append(node.id);
  line.append(" ").append(node.type);
  // The role is printed only when it differs from the type after folding, so type "button" with
  // role "Button" shows no role.
  if (node.role && folded(*node.role) != folded(node.type)) line.append(" (").append(*node.role).append(")");
  if (node.text || node.label) {
    const std::string_view shown = shownText(node);
    line.append(" \"");
    // Text of up to 60 graphemes prints whole; longer text keeps 59 graphemes plus an ellipsis, so
    // the quoted part never exceeds 60 graphemes.
    if (UnicodeText::graphemePrefix(shown, 60).size() == shown.size()) {
      line.append(shown);
    } else {
      line.append(UnicodeText::graphemePrefix(shown, 59)).append("…");
    }
    line.append("\"");
  }
  if (node.value) line.append(" value=").append(*node.value);
  if (node.identifier) line.append(" id=").append(*node.identifier);
  // %.0f rounds halves to the even neighbour and keeps the sign of -0.4.
  char frame[160];
  // snprintf truncates output that exceeds the 160-byte buffer instead of writing past it.
  std::snprintf(frame, sizeof frame, " [%.0f,%.0f %.0f\u00D7%.0f]", node.frame.x, node.frame.y, node.frame.width,
                node.frame.height);
  line.append(frame);
  // Each optional flag prints only when it holds the flagged value, and an absent flag prints
  // nothing.
  if (node.clipped == true) line.append(" CLIPPED");
  if (node.enabled == false) line.append(" disabled");
  if (node.selected == true) line.append(" selected");
  if (!node.visible) line.append(" hidden");
  if (node.source) line.append(" ← ").append(node.source->display());
  return line;
}

std::string UISnapshot::outline(const OutlineOptions& options) const {
  // An unknown `from` id falls back to the root.
  const UINode* start = options.from ? firstWithID(root, *options.from) : nullptr;
  if (start == nullptr) start = &root;

  std::string out;
  std::size_t lines = 0;
  std::uint64_t omitted = 0;
  const auto append = [&](std::string_view line) {
    // Newlines go between lines and never after the last. The count includes the summary lines for
    // children, which also use up maxLines.
    if (lines++ > 0) out.push_back('\n');
    out.append(line);
  };

  struct Frame {
    const UINode* node;
    std::size_t depth;
  };
  std::vector<Frame> stack{{start, 0}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    // A hidden node is skipped together with its whole subtree and is not counted as omitted.
    if (!options.includeHidden && !node->visible) continue;
    // With a maxLines of zero or less, no node prints and only the omission summary is written.
    if (std::cmp_greater_equal(lines, options.maxLines)) {
      // Past the budget a node is only counted; its descendants are not.
      ++omitted;
      continue;
    }
    append(outlineLine(*node, depth, options.highlight.contains(node->id)));
    // At maxDepth the node still prints, but its children collapse into one summary line indented
    // one level deeper, such as "… 5 children".
    if (std::cmp_less(depth, options.maxDepth)) {
      for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
        stack.push_back(Frame{&*child, depth + 1});
      }
    } else if (!node->children.empty()) {
      append(std::string((depth + 1) * 2, ' ') + "… " + std::to_string(node->children.size()) + " children");
    }
  }
  // The omission summary is appended even when the budget is spent, so the output can hold one
  // line more than maxLines.
  if (omitted > 0) append("… " + std::to_string(omitted) + " more nodes (ask for a subtree by id)");
  return out;
}

}  // namespace Kestrel
