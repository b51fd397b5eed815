/*
 * Charges each message to the message bucket, and a ticket to the ticket bucket as well. Every
 * refusal bumps a counter that decides between drop and close.
 */
#include "KestrelCore/Phones/DeviceRateLimiter.hpp"

#include <algorithm>

namespace Kestrel {

bool TokenBucket::allow(double now, double cost) {
  const double elapsed = std::max(now - last, 0.0);
  // Example: an empty message bucket refills 60 tokens in 2 seconds, and never past 120.
  tokens = std::min(tokens + elapsed * rate, burst);
  last = now;
  if (cost > tokens) return false;
  tokens -= cost;
  return true;
}

DeviceRateLimiter DeviceRateLimiter::make(double now) {
  return {TokenBucket::make(messageRate, messageBurst, now), TokenBucket::make(ticketRate, ticketBurst, now), 0};
}

DeviceRateLimiter::Verdict DeviceRateLimiter::check(bool isTicket, double now) {
  if (messages.allow(now) && (!isTicket || tickets.allow(now))) return Verdict::allow;
  ++drops;
  return drops > maxDrops ? Verdict::close : Verdict::drop;
}

}  // namespace Kestrel
