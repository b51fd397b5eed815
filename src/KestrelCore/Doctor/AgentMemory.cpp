/*
 * Keeps the remembered names and restore dates that `plan` reads. remember, forget and seed change
 * which agents count as connected. `plan` splits the missing agents into those to restore and
 * those removed on purpose. `didRestore` stamps restore times, so an entry lost again within the
 * window reads as deliberate. Every method keys by the agent's raw name.
 */
#include "KestrelCore/Doctor/AgentMemory.hpp"

#include "KestrelCore/Doctor/Elapsed.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(AgentMemory, KESTREL_FIELD(remembered), KESTREL_FIELD(restoredAt), KESTREL_FIELD(seeded))

void AgentMemory::remember(AgentClient agent) {
  const std::string name(rawValue(agent));
  remembered.insert(name);
  // Clearing the restore date means a loss right after the person reconnects is restored, not
  // treated as deliberate.
  restoredAt.erase(name);
}

void AgentMemory::forget(AgentClient agent) {
  const std::string name(rawValue(agent));
  remembered.erase(name);
  restoredAt.erase(name);
}

void AgentMemory::seed(const std::vector<AgentClient>& configured) {
  // Runs once per memory. Later calls change nothing, even if the configured list has changed
  // since.
  if (seeded) return;
  seeded = true;
  for (AgentClient agent : configured) remembered.insert(std::string(rawValue(agent)));
}

AgentMemory::Plan AgentMemory::plan(const std::vector<AgentClient>& missing, Date now) const {
  Plan plan;
  for (AgentClient agent : missing) {
    const std::string name(rawValue(agent));
    if (!remembered.contains(name)) continue;
    const auto restored = restoredAt.find(name);
    // For example, an agent restored at day 0 and missing again at day 3 is under 604800 s, so it
    // is deliberate. Missing again at day 8, it is restored. With no restore date it is always
    // restored.
    if (restored != restoredAt.end() && Elapsed::isUnder(restored->second, now, deliberateWindow)) {
      plan.deliberate.push_back(agent);
    } else {
      plan.restore.push_back(agent);
    }
  }
  return plan;
}

void AgentMemory::didRestore(const std::vector<AgentClient>& agents, Date at) {
  // insert_or_assign overwrites an older date, so the window is always measured from the latest
  // restore.
  for (AgentClient agent : agents) restoredAt.insert_or_assign(std::string(rawValue(agent)), at);
}

}  // namespace Kestrel
