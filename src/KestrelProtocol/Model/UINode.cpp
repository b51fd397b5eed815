/*
 * Defines UINode's record coding and its depth count. The count walks the subtree with a stack of
 * node and level pairs held on the heap, so deep trees do not deepen the call stack.
 */
#include "KestrelProtocol/Model/UINode.hpp"

#include <algorithm>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(UINode, KESTREL_FIELD(id), KESTREL_FIELD(type), KESTREL_FIELD(role), KESTREL_FIELD(label),
                      KESTREL_FIELD(text), KESTREL_FIELD(value), KESTREL_FIELD(identifier), KESTREL_FIELD(frame),
                      KESTREL_FIELD(visible).defaulted(), KESTREL_FIELD(enabled), KESTREL_FIELD(selected),
                      KESTREL_FIELD(focused), KESTREL_FIELD(clipped), KESTREL_FIELD(source),
                      KESTREL_FIELD(props).defaulted(), KESTREL_FIELD(children).defaulted())

std::size_t UINode::depth() const {
  std::size_t deepest = 0;
  // The starting node counts as level 1, so a leaf has depth 1 and a node with a single leaf child
  // has depth 2.
  std::vector<std::pair<const UINode*, std::size_t>> stack{{this, 1}};
  while (!stack.empty()) {
    // The pair is copied before pop_back, because popping destroys the element that a reference
    // would name.
    const auto [node, level] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, level);
    // Pushing children only adds work items; the order in which they are visited does not matter
    // for a maximum.
    for (const UINode& child : node->children) stack.emplace_back(&child, level + 1);
  }
  return deepest;
}

}  // namespace Kestrel
