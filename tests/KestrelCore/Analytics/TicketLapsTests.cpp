/*
 * Checks TicketLaps, which stores one millisecond duration per step, each measured from the
 * previous lap or skip, with time read from an injected clock.
 */
#include <gtest/gtest.h>

#include <memory>

#include "KestrelCore/Analytics/TicketLaps.hpp"

namespace Kestrel::TicketLapsTests {
namespace {

using Step = TicketLaps::Step;

// The time is held behind a shared pointer, so the clock closure sees the values the test writes
// later.
struct FakeClock {
  std::shared_ptr<double> seconds = std::make_shared<double>(0);
  TicketLaps::Clock clock() const {
    return [seconds = seconds] { return Date::fromSecondsSince1970(*seconds); };
  }
};

TEST(TicketLaps, LapsRoundHalvesAwayAndNeverGoBelowZero) {
  FakeClock fake;
  TicketLaps laps(fake.clock());
  EXPECT_EQ(laps.total(), 0);
  *fake.seconds = 1.0625;
  // 1.0625 s is 1062.5 ms, which rounds half away from zero to 1063.
  laps.lap(Step::build);
  EXPECT_EQ(laps.milliseconds().at(Step::build), 1063);
  EXPECT_EQ(laps.last(), Date::fromSecondsSince1970(1.0625));

  *fake.seconds = 1.0629;
  // Only 0.4 ms has passed since the last lap, which rounds to 0.
  laps.lap(Step::prepare);
  EXPECT_EQ(laps.milliseconds().at(Step::prepare), 0);
  *fake.seconds = 0.5;  // backwards
  laps.lap(Step::destinations);
  // A clock that went backwards gives 0, not a negative time.
  EXPECT_EQ(laps.milliseconds().at(Step::destinations), 0);

  *fake.seconds = 0.7;
  laps.lap(Step::prepare);
  *fake.seconds = 0.75;
  // The second lap of the same step overwrites the first: 0.75 - 0.7 gives 50, not 50 added to the
  // earlier value.
  laps.lap(Step::prepare);  // replaces, does not add
  EXPECT_EQ(laps.milliseconds().at(Step::prepare), 50);

  *fake.seconds = 5.75;
  // skip moves the starting point without recording a step, so the wait never counts.
  laps.skip();  // five seconds of waiting for the person
  EXPECT_EQ(laps.milliseconds().size(), 3u);
  *fake.seconds = 6;
  laps.lap(Step::deliver);
  // Measured from the skip at 5.75, not from the lap at 0.75.
  EXPECT_EQ(laps.milliseconds().at(Step::deliver), 250);
  // The total sums the stored steps as they stand now: build, the replaced prepare, destinations
  // and deliver.
  EXPECT_EQ(laps.total(), 1063 + 50 + 0 + 250);
}

TEST(TicketLaps, StepsAndTheirProperties) {
  EXPECT_EQ(fromRawValue<Step>("destinations"), Step::destinations);
  // Raw step names match case-sensitively.
  EXPECT_EQ(fromRawValue<Step>("Build"), std::nullopt);
  EXPECT_EQ(rawValue(TicketLaps::property(Step::build)), "build_ms");
  EXPECT_EQ(rawValue(TicketLaps::property(Step::deliver)), "deliver_ms");
}

}  // namespace
}  // namespace Kestrel::TicketLapsTests
