/*
 * Keeps two maps per key: the strike count and the time its wait ends. denied() writes both,
 * isCoolingDown() and remaining() only read the end times, and clear() drops both, so strikes
 * outlive an expired wait.
 */
#include "KestrelCore/Phones/ApprovalCooldown.hpp"

#include <algorithm>

namespace Kestrel {

double ApprovalCooldown::wait(std::int64_t strikes) {
  // Doubling stops at the cap, so a count that has grown without bound
  // never shifts past the width of a number.
  double delay = base;
  // Example: 3 strikes double 600 three times to 4800. At 8 strikes the loop reaches 153600, and
  // the min brings it back to 86400. A count of zero or less gives base.
  for (std::int64_t i = 0; i < strikes && delay < maxDelay; ++i) delay *= 2;
  return std::min(delay, maxDelay);
}

double ApprovalCooldown::denied(const std::vector<std::string>& keys, double now) {
  std::int64_t most = 0;
  bool any = false;
  for (const std::string& key : keys) {
    if (key.empty()) continue;
    any = true;
    if (const auto found = strikes_.find(key); found != strikes_.end()) most = std::max(most, found->second);
  }
  const double delay = wait(most);
  // Only empty keys: the wait is reported, but nothing is recorded.
  if (!any) return delay;
  for (const std::string& key : keys) {
    if (key.empty()) continue;
    // Every key moves to the shared count. With A at 2 strikes and B new, both end at 3 and wait
    // 2400 seconds.
    strikes_[key] = most + 1;
    until_[key] = now + delay;
  }
  return delay;
}

bool ApprovalCooldown::isCoolingDown(const std::vector<std::string>& keys, double now) const {
  return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
    if (key.empty()) return false;
    const auto found = until_.find(key);
    return now < (found == until_.end() ? 0.0 : found->second);
  });
}

double ApprovalCooldown::remaining(const std::vector<std::string>& keys, double now) const {
  double most = 0;
  for (const std::string& key : keys) {
    if (const auto found = until_.find(key); found != until_.end()) most = std::max(most, found->second - now);
  }
  return most;
}

void ApprovalCooldown::clear(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    until_.erase(key);
    strikes_.erase(key);
  }
}

}  // namespace Kestrel
