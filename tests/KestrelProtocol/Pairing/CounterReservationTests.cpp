/*
 * Tests a counter that hands out increasing values and persists its upper bound only once per
 * block of 1024. `take` returns the counter, plus a new bound to store when a block begins, or
 * nothing while the current block lasts.
 */
#include "KestrelProtocol/Pairing/CounterReservation.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrel::CounterReservationTests {
namespace {

using Taken = CounterReservation::Taken;

TEST(CounterReservation, ReservesBlocksOf1024FromTheStoredBound) {
  CounterReservation fresh(0);
  // From a stored bound of 0, the first take yields 1 and reserves up to 1025 (1 + 1024).
  EXPECT_EQ(fresh.take(), (Taken{1, 1025}));
  for (std::int64_t counter = 2; counter <= 1024; ++counter) ASSERT_EQ(fresh.take(), (Taken{counter, std::nullopt}));
  EXPECT_EQ(fresh.take(), (Taken{1025, 2049}));

  // After a restart from the last stored bound, no counter repeats.
  CounterReservation restarted(1025);
  // A restart at bound 1025 resumes at 1025, above every counter the old block could have used.
  EXPECT_EQ(restarted.take(), (Taken{1025, 2049}));
  EXPECT_EQ(restarted.take(), (Taken{1026, std::nullopt}));
  // A negative stored bound is treated like 0.
  EXPECT_EQ(CounterReservation(-5).take(), (Taken{1, 1025}));
}

TEST(CounterReservation, SaturatesAtTheLargestInteger) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  CounterReservation nearEnd(max - 1);
  // max − 1 + 1024 would overflow, so the bound saturates at max.
  EXPECT_EQ(nearEnd.take(), (Taken{max - 1, max}));
  EXPECT_EQ(nearEnd.take(), (Taken{max, max}));
  // Once at max the counter stays at max rather than wrapping.
  EXPECT_EQ(nearEnd.take().counter, max);
  EXPECT_EQ(nearEnd.reservedUpTo, max);
}

}  // namespace
}  // namespace Kestrel::CounterReservationTests
