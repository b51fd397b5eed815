/*
 * Names the agent behind a process row and tells a typed conversation from a headless run. client
 * tries the row's name against each agent's process names, then, for a runtime such as node, the
 * last path component of the first non-option argument, then known package folders in the line.
 * isInteractive requires a terminal and rejects stream-json formats and the agent's headless
 * words, matched as space-padded whole arguments.
 */
#include "KestrelCore/Agents/AgentProcessMatcher.hpp"

#include <algorithm>
#include <string>

#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel::AgentProcessMatcher {
namespace {

struct PackagePath {
  std::string_view fragment;
  AgentClient client;
};

// Where npm and friends install each agent, in the order they are tried.
constexpr PackagePath packagePaths[] = {
    {"/@google/gemini-cli/", AgentClient::gemini},    {"/@qwen-code/qwen-code/", AgentClient::qwenCode},
    {"/opencode-ai/", AgentClient::opencode},          {"/@anthropic-ai/claude-code/", AgentClient::claudeCode},
    {"/@openai/codex/", AgentClient::codex},
};

// The words of the line that would end a conversation's interactivity.
std::span<const std::string_view> headlessWords(AgentClient client) {
  // The spaces on both sides make each word match a whole argument; isInteractive pads the line so
  // the first and last arguments qualify too.
  static constexpr std::string_view claude[] = {" -p ", " --print "};
  static constexpr std::string_view codex[] = {" exec ", " app-server ", " mcp-server ", " mcp "};
  static constexpr std::string_view prompted[] = {" -p ", " --prompt "};
  static constexpr std::string_view opencode[] = {" serve ", " run "};
  switch (client) {
    case AgentClient::claudeCode: return claude;
    case AgentClient::codex: return codex;
    case AgentClient::qwenCode:
    case AgentClient::gemini: return prompted;
    case AgentClient::opencode: return opencode;
    // Agents with no list here are never judged headless by their arguments.
    default: return {};
  }
}

}  // namespace

std::optional<AgentClient> agentNamed(std::string_view name) {
  for (const AgentClient candidate : allCases<AgentClient>()) {
    const auto names = processNames(candidate);
    if (std::find(names.begin(), names.end(), name) != names.end()) return candidate;
  }
  return std::nullopt;
}

std::optional<AgentClient> client(const ProcessRow& row, std::optional<std::string_view> args) {
  if (const auto named = agentNamed(row.name)) return named;
  // A runtime with no argument line cannot be attributed to any agent.
  if (std::find(runtimes.begin(), runtimes.end(), row.name) == runtimes.end() || !args) return std::nullopt;

  // The first word is the runtime itself; the script it runs is the first
  // later word that is not an option.
  std::size_t words = 0;
  std::optional<std::string_view> script;
  const std::string_view line = *args;
  for (std::size_t start = 0; start < line.size() && !script;) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view word = line.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    // Example: for "node --inspect /usr/lib/cli.js", node is word one, --inspect is skipped, and
    // /usr/lib/cli.js becomes the script, which ends the loop.
    if (++words > 1 && !word.starts_with('-')) script = word;
  }
  // A bare runtime, such as "node" alone, names no agent.
  if (words < 2) return std::nullopt;
  if (script) {
    if (const auto named = agentNamed(PathText::lastComponent(*script))) return named;
  }
  // The first fragment in table order wins when a line holds several.
  for (const PackagePath& package : packagePaths) {
    if (line.find(package.fragment) != std::string_view::npos) return package.client;
  }
  return std::nullopt;
}

bool isInteractive(const ProcessRow& row, AgentClient client, std::optional<std::string_view> args) {
  if (!row.tty) return false;
  std::string padded = " ";
  padded.append(args.value_or(""));
  padded += ' ';
  for (const std::string_view format : {"--output-format stream-json", "--input-format stream-json"}) {
    if (padded.find(format) != std::string::npos) return false;
  }
  for (const std::string_view word : headlessWords(client)) {
    if (padded.find(word) != std::string::npos) return false;
  }
  return true;
}

}  // namespace Kestrel::AgentProcessMatcher
