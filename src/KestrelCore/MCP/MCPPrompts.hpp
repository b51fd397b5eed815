#pragma once
// The two prompts an MCP client may offer the developer as ready-made
// messages: one loads the newest ticket, the other a ticket by id. Each turns
// the ticket's agent-facing summary into one user message that also names the
// tools to use next. Free of state of their own: they read the store, which
// guards itself.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Kestrel {

class TicketStore;

namespace MCPPrompts {

// The two prompt descriptors for "prompts/list", newest-ticket prompt first.
nlohmann::json promptList(std::string_view toolPrefix);

// The result of "prompts/get", or the failure message the caller turns into
// a JSON-RPC "invalid params" error. Arguments that are not an object, and an
// "id" that is not a string, count as no arguments.
std::variant<nlohmann::json, std::string> getPrompt(std::string_view name, const nlohmann::json& arguments,
                                                    std::string_view toolPrefix, TicketStore& store,
                                                    std::size_t pendingClips);

// {"description": description, "messages": [one user text message]}.
nlohmann::json promptMessage(std::string_view description, std::string_view text);

// The sentence telling the agent that clips wait for the developer's review;
// none when nothing waits.
std::optional<std::string> clipWaitingNotice(std::size_t pendingClips);

}  // namespace MCPPrompts
}  // namespace Kestrel
