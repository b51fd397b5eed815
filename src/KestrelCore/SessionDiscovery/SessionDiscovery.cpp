/*
 * Builds agent sessions from one process snapshot, and reads a branch name from HEAD text. Rows
 * are first indexed by pid. A row naming an agent is kept only when it heads its own chain and its
 * pid is new, and its parents are then walked up the index until a known host appears. Working
 * folders come from the caller's map, looked up by pid.
 */
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"

#include <unordered_map>
#include <unordered_set>

#include "KestrelCore/Agents/AgentProcessMatcher.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SessionDiscovery {
namespace {

const Host* hostNamed(std::string_view name) {
  for (const Host& host : hosts) {
    if (host.process == name) return &host;
  }
  return nullptr;
}

}  // namespace

std::vector<AgentSession> sessions(std::span<const SessionResolver::ProcessEntry> ps,
                                   const std::map<std::int64_t, std::string>& cwds) {
  std::unordered_map<std::int64_t, const SessionResolver::ProcessEntry*> byPID;
  byPID.reserve(ps.size());
  // try_emplace keeps the first row for a repeated pid, so that row's parent is the one walked.
  for (const auto& row : ps) byPID.try_emplace(row.pid, &row);

  std::vector<AgentSession> found;
  std::unordered_set<std::int64_t> seen;
  for (const auto& row : ps) {
    const std::optional<AgentClient> agent = AgentProcessMatcher::agentNamed(row.name);
    if (!agent) continue;
    // Only the outermost process of a chain of one agent counts.
    const auto parent = byPID.find(row.ppid);
    // An agent whose parent is a different agent still counts as its own session.
    if (parent != byPID.end() && AgentProcessMatcher::agentNamed(parent->second->name) == agent) continue;
    if (!seen.insert(row.pid).second) continue;

    const Host* host = nullptr;
    auto ancestor = byPID.find(row.ppid);
    for (int compared = 0; compared < maxHostAncestors && ancestor != byPID.end(); ++compared) {
      // The nearest ancestor bearing a host's process name wins. A parent missing from the
      // snapshot ends the walk with no host.
      host = hostNamed(ancestor->second->name);
      if (host) break;
      ancestor = byPID.find(ancestor->second->ppid);
    }

    AgentSession session;
    // Pid 4312 gives the agent's raw value, a colon and 4312.
    session.id = std::string(rawValue(*agent)) + ":" +
                 std::to_string(row.pid);
    session.client = *agent;
    session.hostApp = host ? std::string(host->name) : "Terminal";
    if (host) session.hostBundleID = std::string(host->bundleID);
    if (const auto cwd = cwds.find(row.pid); cwd != cwds.end()) session.workingDirectory = cwd->second;
    session.opener = ConversationOpener::app();
    found.push_back(std::move(session));
  }
  return found;
}

std::optional<std::string> branch(std::string_view headText) {
  constexpr std::string_view prefix = "ref: refs/heads/";
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(headText);
  // "ref: refs/heads/main\n" gives "main"; a detached HEAD holds a commit hash and fails the
  // prefix.
  if (!trimmed.starts_with(prefix)) return std::nullopt;
  return std::string(trimmed.substr(prefix.size()));
}

}  // namespace Kestrel::SessionDiscovery
