/*
 * Counts each allowed event against its own name's window and against the shared window, refusing
 * when either is full.
 */
#include "KestrelCore/Analytics/AnalyticsRateLimiter.hpp"

namespace Kestrel {

bool AnalyticsRateLimiter::allow(std::string_view name, double now) {
  // An overall count of zero also restarts the shared window at now.
  if (now - allStart >= window || allCount == 0) {
    allStart = now;
    allCount = 0;
  }
  auto found = perStarts.find(name);
  if (found == perStarts.end()) found = perStarts.emplace(std::string(name), NameWindow{now, 0}).first;
  auto& entry = found->second;
  // An expired window restarts even when this call is refused.
  if (now - entry.start >= window) entry = {now, 0};
  if (entry.count < perEvent && allCount < overall) {
    ++allCount;
    ++entry.count;
    return true;
  }
  ++droppedCount;
  return false;
}

}  // namespace Kestrel
