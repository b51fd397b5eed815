#pragma once
// The tools the MCP server offers an agent, as one table with a row per tool:
// its name, title, description, input schema, what it changes, what it needs
// of the tickets folder and the function that answers it. "tools/list", the
// name sets below and the dispatch of "tools/call" all read that table, so a
// new tool is one new row and its function.

#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

struct ToolCall;

namespace ToolCatalogue {

// One property of a tool's input schema. An empty type stands for the shared
// schema of that name ("id" or "target").
struct Property {
  std::string_view name;
  std::string_view type;
  std::string_view description = {};
  std::vector<std::string_view> choices = {};
  std::optional<int> minimum = std::nullopt;
  std::optional<int> maximum = std::nullopt;
};

// What a call changes; the behaviour hints follow from it.
enum class Effect { none, changes, changesIdempotently };

// What a tool needs before it runs. Without a ticket at all, a tool that
// needs one is answered the no-tickets error instead; with `ticketRecord`
// the dispatcher also loads the ticket's record and answers "Ticket not
// found." when it cannot.
enum class Needs { nothing, ticket, ticketRecord };

struct Tool {
  std::string_view suffix;
  std::string_view title;
  std::string_view description;
  std::vector<Property> properties;
  std::vector<std::string_view> required;
  Effect effect = Effect::none;
  Needs needs = Needs::ticket;
  nlohmann::json (*run)(const ToolCall&) = nullptr;

  bool readOnly() const noexcept { return effect == Effect::none; }
};

// Every tool, in "tools/list" order.
const std::vector<Tool>& tools();
// The tool of a suffix; null for none.
const Tool* find(std::string_view suffix);

// The tool suffixes in "tools/list" order; a full name is prefix + "_" + suffix.
const std::vector<std::string_view>& suffixes();

// Suffix to short human title, one entry per tool.
const std::map<std::string_view, std::string_view>& toolTitles();

// The suffixes of the tools that change something; every other tool is read-only.
const std::set<std::string_view>& writeTools();
bool isWriteTool(std::string_view suffix);

// The tool entries in order, named behind the given prefix. Built afresh on
// every call.
nlohmann::json toolList(std::string_view toolPrefix);

// Adds "title" and "annotations" to an entry holding "name", "description"
// and "inputSchema". The suffix is the name after prefix + "_", or the whole
// name when it does not start with that; a suffix without a tool gets no
// title and the read-only hints.
nlohmann::json toolEntry(nlohmann::json entry, std::string_view toolPrefix);

// The full names of all tools; callers must not rely on the order.
std::vector<std::string> fullToolNames(std::string_view toolPrefix);

// The full names of the read-only tools, sorted by suffix. This is what an
// agent's configuration pre-approves, so it must never name a write tool.
std::vector<std::string> readOnlyToolNames(std::string_view prefix);

}  // namespace ToolCatalogue
}  // namespace Kestrel
