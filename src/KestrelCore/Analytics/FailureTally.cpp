/*
 * Counts failures per key and lets one report through per key and quiet period, resetting the
 * count once it is sent.
 */
#include "KestrelCore/Analytics/FailureTally.hpp"

namespace Kestrel {

FailureTally::Outcome FailureTally::record(const Key& key, double now) {
  auto& count = counts[key];
  ++count;
  const auto sent = lastSent.find(key);
  // Example with quiet 60: failures at 0, 10 and 70 give send 1, hold 1, then send 2, since 70 − 0
  // is not below 60.
  if (sent != lastSent.end() && now - sent->second < quiet) return Outcome{false, count};
  lastSent[key] = now;
  const auto taken = count;
  count = 0;
  return Outcome{true, taken};
}

}  // namespace Kestrel
