#pragma once
// The answers of the four UI tree tools, from one snapshot of a ticket: the
// outline (or JSON) of the tree, a search, one element, and the element
// under a point; and the one-line element description they share.

#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Mark.hpp"
#include "KestrelProtocol/Model/UINode.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"

namespace Kestrel::ElementTexts {

// The answer of get_ui_tree, find_elements, get_element or element_at (by
// suffix) for one snapshot; empty for any other suffix. The tool's further
// arguments are read here.
std::string render(std::string_view suffix, const UISnapshot& snapshot, const nlohmann::json& arguments,
                   const std::set<std::string>& highlight);
std::string line(const UINode& node);
// The ids of up to three elements under each circle, in order; duplicates
// are kept.
std::vector<std::string> highlightIDs(const std::vector<Mark>& marks, const UISnapshot& snapshot);

}  // namespace Kestrel::ElementTexts
