#pragma once
// One "tools/call" as a tool's function sees it: the handler that serves it,
// what the agent sent, and the ticket the call is about. The dispatcher
// (MCPHandler) fills it in; nothing in it outlives the call.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class MCPHandler;
struct Ticket;

struct ToolCall {
  const MCPHandler& handler;
  // The tool name as the agent sent it, with its prefix when it had one.
  const std::string& name;
  std::string_view suffix;
  // Always an object.
  const nlohmann::json& arguments;
  // The MCP session of an HTTP request; none on standard input.
  const std::optional<std::string>& session;
  // The newest ticket ids, at most 50, taken once at the start of the call.
  const std::vector<std::string>& newest;
  // The "id" argument when it is a non-empty string, else the newest ticket;
  // none when there is no ticket.
  const std::optional<std::string>& id;
  // No "id" was given, so the newest ticket stands in.
  bool omitted = false;
  // The ticket record, for the tools whose row asks for it; null otherwise.
  // It is the store's shared, immutable ticket: tools read it in place and
  // build whatever differs per call beside it.
  const Ticket* ticket = nullptr;
};

}  // namespace Kestrel
