#pragma once
// Which agents the person connected, and when a lost entry was last put back:
// with it an agent found unconfigured is told apart as lost by accident (put
// it back) or removed by the person (leave it alone). The host keeps one
// memory and stores it as JSON after every change.
//
// Agents are kept by their raw names. A stored name this build does not know
// stays in the memory and is never matched.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct AgentMemory {
  // An entry put back less than this long ago (seconds) and lost again was
  // removed on purpose.
  static constexpr std::int64_t deliberateWindow = 604800;

  // Both lists keep the order of the missing agents given, duplicates too.
  struct Plan {
    std::vector<AgentClient> restore;
    std::vector<AgentClient> deliberate;  // removed by the person: leave alone

    bool operator==(const Plan&) const = default;
  };

  std::set<std::string> remembered;        // raw names of the agents the person connected
  std::map<std::string, Date> restoredAt;  // raw name to when its entry was last put back
  bool seeded = false;                     // the first-use seed has happened

  // The person connected the agent; a new loss is then restored at once.
  void remember(AgentClient agent);
  // The person disconnected the agent.
  void forget(AgentClient agent);
  // First use only: the agents configured then count as connected.
  void seed(const std::vector<AgentClient>& configured);
  // An agent the person never connected through us is in neither list.
  Plan plan(const std::vector<AgentClient>& missing, Date now) const;
  void didRestore(const std::vector<AgentClient>& agents, Date at);

  // JSON: "remembered" (array), "restoredAt" (object of dates) and "seeded",
  // all three required.
  KESTREL_RECORD(AgentMemory)
};

}  // namespace Kestrel
