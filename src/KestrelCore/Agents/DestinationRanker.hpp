#pragma once
// Ranks the open agent conversations for a ticket and picks the one to
// suggest. Pure over values: the host passes the time, the home folder and
// the test for a repository root, so a plan depends on nothing else.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelCore/Agents/DestinationPlan.hpp"
#include "KestrelCore/Agents/SessionSignals.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct DestinationRanker {
  Date now;
  // Whether a folder is a repository root. Asked only of a working folder
  // that encloses the ticket's project, where it decides whether the
  // conversation still works on that project.
  std::function<bool(const std::string&)> isRepository;
  // What "~" in a folder stands for.
  std::string home;

  DestinationPlan plan(const std::vector<AgentSession>& sessions,
                       const std::map<std::string, SessionSignals, std::less<>>& signals,
                       const TicketContext& ticket, std::optional<std::string_view> lastChosenID) const;

  // "just now", "N min ago", "N h ago" or "N d ago", cut toward zero.
  std::string relativeTime(Date date) const;
  bool isSameProject(const AgentSession& session, const std::optional<std::string>& projectRoot) const;
  // The index of the first ticket file whose name (last component, letter
  // case ignored) is among the recent files' names.
  static std::optional<std::size_t> matchingFileIndex(const SessionSignals& signals,
                                                      const std::vector<std::string>& files);
};

}  // namespace Kestrel
