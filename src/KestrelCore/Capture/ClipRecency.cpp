/*
 * Keeps the latest use time per source id in a map and picks, from a given list of ids, the one
 * used last.
 */
#include "KestrelCore/Capture/ClipRecency.hpp"

#include <utility>

namespace Kestrel {

void ClipRecency::note(std::string sourceID, Date at) {
  const auto [entry, inserted] = used_.try_emplace(std::move(sourceID), at);
  // try_emplace inserts only when the id is new; an existing entry advances only for a strictly
  // later date.
  if (!inserted && at > entry->second) entry->second = at;
}

void ClipRecency::forget(std::string_view sourceID) {
  const auto entry = used_.find(sourceID);
  if (entry != used_.end()) used_.erase(entry);
}

std::optional<std::string> ClipRecency::mostRecent(const std::vector<std::string>& among) const {
  if (among.empty()) return std::nullopt;
  const std::string* best = nullptr;
  Date bestDate;
  for (const std::string& id : among) {
    const auto entry = used_.find(id);
    if (entry == used_.end()) continue;
    // The strict comparison keeps the earlier id on a tie, and ids with no recorded use are
    // skipped.
    if (best == nullptr || entry->second > bestDate) {
      best = &id;
      bestDate = entry->second;
    }
  }
  return best ? *best : among.front();
}

}  // namespace Kestrel
