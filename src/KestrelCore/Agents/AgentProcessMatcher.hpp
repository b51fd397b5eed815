#pragma once
// Which agent a running process is, also when the agent is a script that a
// runtime such as node runs, and whether it is a conversation the user types
// into rather than a one-shot or server run. Every row is judged afresh from
// its name and argument line; all comparisons are exact and case-sensitive.

#include <array>
#include <optional>
#include <string_view>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelCore/Agents/ProcessRow.hpp"

namespace Kestrel::AgentProcessMatcher {

// Executables that run an agent's script rather than being the agent.
inline constexpr std::array<std::string_view, 8> runtimes = {"node", "bun", "deno", "python", "python3", "Python",
                                                             "tsx", "npx"};

// The agent whose process names hold `name` exactly, agents in declaration
// order.
std::optional<AgentClient> agentNamed(std::string_view name);

// By the row's name first; for a runtime, by the first argument after it
// that is not an option, else by the agent's package folder in the line.
std::optional<AgentClient> client(const ProcessRow& row, std::optional<std::string_view> args);

// False without a terminal, with a stream-json input or output format, or
// with one of the agent's own headless words in the argument line.
bool isInteractive(const ProcessRow& row, AgentClient client, std::optional<std::string_view> args);

}  // namespace Kestrel::AgentProcessMatcher
