#pragma once
// Metering what one device connection sends: every message from one token
// bucket, tickets from a second one besides, and a count of refusals that
// never resets, so a connection that keeps flooding is closed in the end
// however its buckets refill. Times are seconds on any clock the caller
// picks, the same for all calls of one limiter.
//
// Plain values, owned by their connection.

#include <cstdint>

namespace Kestrel {

struct TokenBucket {
  double rate = 0;    // tokens added per second
  double burst = 0;   // capacity, and the starting fill
  double tokens = 0;  // current fill
  double last = 0;    // the time of the last refill

  // A full bucket.
  static TokenBucket make(double rate, double burst, double now) { return {rate, burst, burst, now}; }

  // Refills for the time since `last` (none for a clock that went back,
  // though `last` follows it), then takes `cost` when there is that much. A
  // refused cost keeps the refill.
  bool allow(double now, double cost = 1);
};

struct DeviceRateLimiter {
  enum class Verdict { allow, drop, close };

  static constexpr double messageRate = 30;
  static constexpr double messageBurst = 120;
  static constexpr double ticketRate = 1.0 / 6;
  static constexpr double ticketBurst = 10;
  // Refusals a connection may earn before it is closed.
  static constexpr std::int64_t maxDrops = 200;
  static constexpr int maxConnections = 16;
  static constexpr int maxConnectionsPerHost = 4;

  TokenBucket messages;
  TokenBucket tickets;
  std::int64_t drops = 0;

  // A limiter with full buckets.
  static DeviceRateLimiter make(double now);

  // A ticket spends a message token first, and keeps it spent when the
  // ticket bucket refuses; the ticket bucket is not asked when the message
  // bucket refuses. Every refusal counts, and the 201st and each later one
  // close the connection.
  Verdict check(bool isTicket, double now);

  // Whether one more connection may be accepted, with `total` open now in
  // all and `fromHost` from the new one's host.
  static bool acceptsConnection(int total, int fromHost) {
    return total < maxConnections && fromHost < maxConnectionsPerHost;
  }
};

}  // namespace Kestrel
