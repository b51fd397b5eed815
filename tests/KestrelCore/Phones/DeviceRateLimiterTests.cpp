#include "KestrelCore/Phones/DeviceRateLimiter.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrel::DeviceRateLimiterTests {
namespace {

using Verdict = DeviceRateLimiter::Verdict;

TEST(TokenBucket, RefillsWithTimeAndNeverAboveBurst) {
  struct Step {
    double now, cost;
    bool allowed;
    double tokens, last;
  };
  // Rate 2, burst 4, full at t = 10.
  const std::vector<Step> steps = {
      {10, 3, true, 1, 10},
      {10, 2, false, 1, 10},  // refused: the fill stays
      {10.5, 2, true, 0, 10.5},
      {9, 1, false, 0, 9},    // an earlier time adds nothing but moves `last` back
      {9.5, 1, true, 0, 9.5},  // so the half second from 9 counts
      {100, 0, true, 4, 100},  // capped at the burst
      {100, 4, true, 0, 100},
      {101, 3, false, 2, 101},  // a refused cost keeps the refill
  };
  TokenBucket bucket = TokenBucket::make(2, 4, 10);
  for (const Step& step : steps) {
    EXPECT_EQ(bucket.allow(step.now, step.cost), step.allowed) << step.now;
    EXPECT_DOUBLE_EQ(bucket.tokens, step.tokens) << step.now;
    EXPECT_DOUBLE_EQ(bucket.last, step.last) << step.now;
  }
}

TEST(DeviceRateLimiter, MessagesAndTicketsFromTheirBuckets) {
  DeviceRateLimiter limiter = DeviceRateLimiter::make(0);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(limiter.check(false, 0), Verdict::allow) << i;
  EXPECT_EQ(limiter.check(false, 0), Verdict::drop);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.check(false, 0.1), Verdict::allow) << i;
  EXPECT_EQ(limiter.check(false, 0.1), Verdict::drop);

  // Ten tickets at once; the eleventh is refused by the ticket bucket but
  // has spent its message token.
  DeviceRateLimiter tickets = DeviceRateLimiter::make(0);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(tickets.check(true, 0), Verdict::allow) << i;
  EXPECT_EQ(tickets.check(true, 0), Verdict::drop);
  EXPECT_DOUBLE_EQ(tickets.messages.tokens, 109);
  EXPECT_EQ(tickets.drops, 1);
  // Six seconds bring one ticket back.
  EXPECT_EQ(tickets.check(true, 6), Verdict::allow);

  // With the message bucket empty the ticket bucket is not asked, nor
  // refilled.
  DeviceRateLimiter flooded = DeviceRateLimiter::make(0);
  flooded.messages.tokens = 0;
  EXPECT_EQ(flooded.check(true, 0), Verdict::drop);
  EXPECT_DOUBLE_EQ(flooded.tickets.tokens, 10);
  EXPECT_DOUBLE_EQ(flooded.tickets.last, 0);
}

TEST(DeviceRateLimiter, TheTwoHundredAndFirstRefusalCloses) {
  DeviceRateLimiter limiter = DeviceRateLimiter::make(0);
  limiter.messages.tokens = 0;
  for (int i = 0; i < 150; ++i) ASSERT_EQ(limiter.check(false, 0), Verdict::drop) << i;
  // A full refill and allowed messages in between reset nothing.
  EXPECT_EQ(limiter.check(false, 100), Verdict::allow);
  limiter.messages.tokens = 0;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(limiter.check(false, 100), Verdict::drop) << i;
  EXPECT_EQ(limiter.check(false, 100), Verdict::close);
  EXPECT_EQ(limiter.check(false, 1000), Verdict::allow);
  limiter.messages.tokens = 0;
  EXPECT_EQ(limiter.check(true, 1000), Verdict::close);
  EXPECT_EQ(limiter.drops, 202);
}

TEST(DeviceRateLimiter, ConnectionCaps) {
  struct Case {
    int total, fromHost;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{{15, 3, true}, {0, 0, true}, {16, 0, false}, {0, 4, false}, {20, 9, false}}) {
    EXPECT_EQ(DeviceRateLimiter::acceptsConnection(c.total, c.fromHost), c.accepted) << c.total << " " << c.fromHost;
  }
}

}  // namespace
}  // namespace Kestrel::DeviceRateLimiterTests
