#pragma once
// The twenty tools the MCP server offers an agent: names, titles,
// descriptions, input schemas and behaviour hints, in "tools/list" order.
// What a tool does when called lives with the tool calls, not here.

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::ToolCatalogue {

// The tool suffixes in "tools/list" order; a full name is prefix + "_" + suffix.
const std::vector<std::string_view>& suffixes();

// Suffix to short human title, one entry per tool.
const std::map<std::string_view, std::string_view>& toolTitles();

// The suffixes of the tools that change something; every other tool is read-only.
const std::set<std::string_view>& writeTools();
bool isWriteTool(std::string_view suffix);

// The twenty tool entries in order, named behind the given prefix. Built
// afresh on every call.
nlohmann::json toolList(std::string_view toolPrefix);

// Adds "title" and "annotations" to an entry holding "name", "description"
// and "inputSchema". The suffix is the name after prefix + "_", or the whole
// name when it does not start with that; a suffix without a title gets none.
nlohmann::json toolEntry(nlohmann::json entry, std::string_view toolPrefix);

// The full names of all twenty tools; callers must not rely on the order.
std::vector<std::string> fullToolNames(std::string_view toolPrefix);

// The full names of the read-only tools, sorted by suffix. This is what an
// agent's configuration pre-approves, so it must never name a write tool.
std::vector<std::string> readOnlyToolNames(std::string_view prefix);

}  // namespace kestrel::ToolCatalogue
