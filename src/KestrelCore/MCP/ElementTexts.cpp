/*
 * Turns a UISnapshot into the plain-text answers of the UI tree tools. `render` picks a builder by
 * tool suffix, and each builder reads its own arguments from the JSON. It then asks the snapshot
 * for nodes (lookup, outline, matches, ancestorChain, deepestAt) and formats them. Every element
 * listed in a search, an element's details or a point lookup goes through `line`, so all three
 * describe elements the same way. `highlightIDs` maps each mark's bounds to the ids of nodes
 * overlapping it.
 */
#include "KestrelCore/MCP/ElementTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <span>

#include "KestrelCore/MCP/ToolArguments.hpp"
#include "KestrelCore/MCP/ToolTexts.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::ElementTexts {
namespace {

using nlohmann::json;

// Caps that keep each answer small: outline lines, search hits, listed children, and ancestors
// shown for a point.
constexpr std::int64_t outlineLineLimit = 400;
constexpr std::int64_t searchLimit = 25;
constexpr std::size_t childLimit = 30;
constexpr std::size_t nearAncestors = 4;

// A decoded snapshot may carry any double; one without a whole-number form
// is shown as "?" instead of being cast.
std::string truncatedNumber(double value) {
  // Only values strictly inside the int64 range are cast, since casting a NaN, an infinity or an
  // out-of-range double is undefined. The rest truncate toward zero, so 390.7 gives "390" and -0.5
  // gives "0".
  if (!std::isfinite(value) || value <= -9223372036854775809.0 || value >= 9223372036854775808.0) return "?";
  return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

std::string header(const UISnapshot& snapshot) {
  // Reads like "UI tree (<framework>, 42 elements, screen 390×844 pt, at 1500 ms)"; the time part
  // is left out when t is 0.
  std::string text = "UI tree (" + snapshot.framework + ", " + std::to_string(snapshot.nodeCount()) +
                     " elements, screen " + truncatedNumber(snapshot.screen.width) + "\u00D7" +
                     truncatedNumber(snapshot.screen.height) + " pt";
  if (snapshot.t != 0) text += ", at " + std::to_string(snapshot.t) + " ms";
  return text + ")";
}

// Joins nodes as "#id type" with a "›" between them, e.g. "#n1 Window › #n4 Button"; an empty span
// gives an empty string.
std::string chain(std::span<const UINode* const> nodes) {
  std::string text;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) text += " \u203A ";
    text += "#" + nodes[i]->id + " " + nodes[i]->type;
  }
  return text;
}

std::string uiTree(const UISnapshot& snapshot, const json& arguments, const std::set<std::string>& highlight) {
  const std::optional<std::string> node = ToolArguments::string(arguments, "node");
  // JSON form: the requested node's subtree, or the whole tree from root when no node is given or
  // the id is unknown. An encoding failure gives an empty answer instead of an exception.
  if (ToolArguments::string(arguments, "format") == "json") {
    const UINode* chosen = node ? snapshot.lookup(*node) : nullptr;
    try {
      return KestrelJSON::encoder(true).encode(chosen ? *chosen : snapshot.root);
    } catch (const EncodingError&) {
      return std::string();
    }
  }
  // Text form: an outline that leaves hidden nodes out, starts at the given node if any, marks the
  // highlight ids and stops after 400 lines; max_depth applies only when given.
  UISnapshot::OutlineOptions options;
  if (const auto depth = ToolArguments::integer(arguments, "max_depth")) options.maxDepth = *depth;
  options.from = node;
  options.highlight = highlight;
  options.includeHidden = false;
  options.maxLines = outlineLineLimit;
  return header(snapshot) + "\n" + snapshot.outline(options);
}

std::string findElements(const UISnapshot& snapshot, const json& arguments) {
  UISnapshot::Query query;
  query.text = ToolArguments::string(arguments, "text");
  query.type = ToolArguments::string(arguments, "type");
  query.identifier = ToolArguments::string(arguments, "identifier");
  query.role = ToolArguments::string(arguments, "role");
  // Hidden elements are skipped unless include_hidden is true; at most 25 matches come back, one
  // `line` each.
  query.visibleOnly = !ToolArguments::boolean(arguments, "include_hidden").value_or(false);
  query.limit = searchLimit;
  const std::vector<const UINode*> found = snapshot.matches(query);
  if (found.empty()) return "No elements match.";
  std::vector<std::string> lines;
  lines.reserve(found.size());
  for (const UINode* node : found) lines.push_back(line(*node));
  return TextLines::joined(lines);
}

std::string element(const UISnapshot& snapshot, const json& arguments) {
  const std::optional<std::string> id = ToolArguments::string(arguments, "node");
  const UINode* node = id ? snapshot.lookup(*id) : nullptr;
  // An absent id and an unknown id get the same hint.
  if (node == nullptr) return "No element with that id. Ids look like n12; get them from quibo_get_ui_tree.";

  std::vector<std::string> lines{line(*node)};
  if (node->role) lines.push_back("role: " + *node->role);
  if (node->value) lines.push_back("value: " + *node->value);
  // Each flag is listed only when the snapshot set it, so an unknown state is left out rather than
  // shown as false.
  const std::pair<const char*, const std::optional<bool>*> flags[] = {
      {"enabled", &node->enabled}, {"selected", &node->selected}, {"focused", &node->focused}};
  for (const auto& [name, flag] : flags) {
    if (*flag) lines.push_back(std::string(name) + ": " + (**flag ? "true" : "false"));
  }
  // The props map is ordered by the bytes of its keys, which is code point
  // order for UTF-8.
  for (const auto& [key, value] : node->props) lines.push_back(key + ": " + value);
  // A node without ancestors gets no "inside" line.
  const std::vector<const UINode*> ancestors = snapshot.ancestorChain(node->id);
  if (!ancestors.empty()) lines.push_back("inside: " + chain(ancestors));
  if (!node->children.empty()) {
    std::string children = "children:";
    // Only the first 30 children are listed, indented under "children:"; the rest are left out
    // without a note.
    for (std::size_t i = 0; i < node->children.size() && i < childLimit; ++i) {
      children += "\n  " + line(node->children[i]);
    }
    lines.push_back(std::move(children));
  }
  return TextLines::joined(lines);
}

std::string elementAt(const UISnapshot& snapshot, const json& arguments) {
  // A missing coordinate counts as 0.
  const Point point{ToolArguments::number(arguments, "x").value_or(0),
                    ToolArguments::number(arguments, "y").value_or(0)};
  const UINode* node = snapshot.deepestAt(point);
  if (node == nullptr) return "Nothing at that point.";
  std::string text = line(*node);
  const std::vector<const UINode*> ancestors = snapshot.ancestorChain(node->id);
  if (!ancestors.empty()) {
    const std::span<const UINode* const> all(ancestors);
    // Only the last four entries of the chain are shown: with six ancestors, entries three to six;
    // with two, both.
    text += "\ninside: " + chain(all.last(std::min(all.size(), nearAncestors)));
  }
  return text;
}

}  // namespace

std::string render(std::string_view suffix, const UISnapshot& snapshot, const json& arguments,
                   const std::set<std::string>& highlight) {
  if (suffix == "get_ui_tree") return uiTree(snapshot, arguments, highlight);
  if (suffix == "find_elements") return findElements(snapshot, arguments);
  if (suffix == "get_element") return element(snapshot, arguments);
  if (suffix == "element_at") return elementAt(snapshot, arguments);
  // An unknown suffix gives an empty string.
  return std::string();
}

std::string line(const UINode& node) {
  std::string text = "#" + node.id + " " + node.type;
  // Text wins over label; only one of them is quoted.
  if (node.text) {
    text += " \"" + *node.text + "\"";
  } else if (node.label) {
    text += " \"" + *node.label + "\"";
  }
  if (node.identifier) text += " id=" + *node.identifier;
  char frame[1600];
  // %.0f rounds to the nearest whole point, unlike the header's truncation: a frame at 12.4,100.6
  // of 50×44 prints as " [12,101 50×44]".
  std::snprintf(frame, sizeof frame, " [%.0f,%.0f %.0f\u00D7%.0f]", node.frame.x, node.frame.y, node.frame.width,
                node.frame.height);
  text += frame;
  // CLIPPED appears only when clipped is set and true.
  if (node.clipped.value_or(false)) text += " CLIPPED";
  if (node.source) text += " \u2190 " + node.source->display();
  return text;
}

std::vector<std::string> highlightIDs(const std::vector<Mark>& marks, const UISnapshot& snapshot) {
  std::vector<std::string> ids;
  for (const Mark& mark : marks) {
    // Ids follow mark order, then the order overlapping returns within each mark.
    for (const UINode* node : snapshot.overlapping(mark.bounds, 3)) ids.push_back(node->id);
  }
  return ids;
}

}  // namespace Kestrel::ElementTexts
