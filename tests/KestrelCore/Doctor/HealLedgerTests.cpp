/*
 * Tests HealLedger by replaying scripted timelines. Each Step pairs a time in seconds after the
 * fixed origin t0 with a Call that drives one ledger operation and returns its result as text,
 * plus an optional expected dump of every entry. run feeds the steps in order to one ledger, so
 * each step sees the state the earlier steps left behind. The helpers at, secondsOf, names and
 * state convert between Dates, repair lists and the compared strings. The cases cover grace
 * periods, retries, giving up, the hourly attempt cap, flapping after repeated successes,
 * retry-only needs, lowered limits and a full plan, begin and finish pass over DoctorFacts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "KestrelCore/Doctor/HealLedger.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace Kestrel::HealLedgerTests {
namespace {

using R = DoctorRepair;
using Call = std::function<std::string(HealLedger&, Date)>;

// Fixed origin, so every step time is a plain offset in seconds and the expected strings stay
// independent of the real clock.
const Date t0 = Date::fromSecondsSince1970(1'800'000'000);

// Rounds to whole microseconds so fractional offsets such as 7.9 or 3599.9 map to one exact Date
// rather than drifting by a floating-point error.
Date at(double seconds) { return Date::fromMicroseconds(t0.microsecondsSince1970 + std::llround(seconds * 1e6)); }

std::string secondsOf(Date date) {
  std::ostringstream text;
  // Default stream formatting gives the shortest readable form: an offset of 1868.9 s prints
  // "1868.9" and 3670 s prints "3670", which is what the expected strings use.
  text << static_cast<double>(date.microsecondsSince1970 - t0.microsecondsSince1970) / 1e6;
  return text.str();
}

template <class Repairs>
std::string names(const Repairs& repairs) {
  std::string text;
  // Joins the raw names with commas in the order the ledger returned them, e.g.
  // "restart_mcp,clean_recordings"; an empty list gives "".
  for (const DoctorRepair repair : repairs) text += (text.empty() ? "" : ",") + std::string(rawValue(repair));
  return text;
}

// The entries, with times in seconds after t0.
std::string state(const HealLedger& ledger) {
  std::string text;
  // Entries appear in the order entries() yields them, so a multi-entry expectation depends on
  // that order.
  for (const auto& [repair, entry] : ledger.entries()) {
    if (!text.empty()) text += "; ";
    text += std::string(rawValue(repair)) + " first=" + secondsOf(entry.firstSeen) +
            " failures=" + std::to_string(entry.failures);
    // last= and gaveUp= are printed only when set, so a fresh entry reads just "first=…
    // failures=…".
    if (entry.lastAttempt) text += " last=" + secondsOf(*entry.lastAttempt);
    if (entry.gaveUpAt) text += " gaveUp=" + secondsOf(*entry.gaveUpAt);
  }
  return text;
}

// Builds a need with the second flag false and no detail; retryOnly switches to the ten-minute
// retry behaviour that never gives up.
HealNeed need(R repair, bool retryOnly = false) { return HealNeed::make(repair, false, retryOnly); }

Call observe(std::vector<HealNeed> needs) {
  // Captures the needs by value so the Call can outlive the vector built in the step list; observe
  // yields "" because it returns nothing to compare.
  return [needs](HealLedger& ledger, Date now) {
    ledger.observe(needs, now);
    return std::string();
  };
}
Call due() {
  return [](HealLedger& ledger, Date now) { return names(ledger.due(now)); };
}
Call gaveUp() {
  return [](HealLedger& ledger, Date now) { return names(ledger.gaveUp(now)); };
}
Call nextDue() {
  return [](HealLedger& ledger, Date now) {
    const auto next = ledger.nextDue(now);
    return next ? secondsOf(*next) : std::string("none");
  };
}
Call begin(HealNeed need) {
  // Returns the attempt number begin hands out, which the tests expect to be failures + 1 (e.g.
  // "3" after two failures).
  return [need](HealLedger& ledger, Date now) { return std::to_string(ledger.begin(need, now)); };
}
Call attempt(R repair) {
  return [repair](HealLedger& ledger, Date now) {
    ledger.didAttempt(repair, now);
    return std::string();
  };
}
Call settle(R repair, bool fixed) {
  return [repair, fixed](HealLedger& ledger, Date now) {
    return std::string(rawValue(ledger.settle(repair, fixed, now)));
  };
}
Call policy(std::function<void(HealPolicy&)> change) {
  return [change](HealLedger& ledger, Date) {
    // Reads the current policy, edits a copy and installs it, so only the field the lambda touches
    // changes.
    HealPolicy changed = ledger.policy();
    change(changed);
    ledger.setPolicy(changed);
    return std::string();
  };
}

struct Step {
  double t;
  Call call;
  std::string result;
  const char* state = nullptr;  // not checked when null
};

// The ledger is taken by value, so each run starts from a fresh default ledger or from a copy of
// the one passed in.
void run(const std::vector<Step>& steps, HealLedger ledger = HealLedger()) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // Numbers steps from 1 and shows their time so a failing expectation points at the exact step.
    SCOPED_TRACE("step " + std::to_string(i + 1) + " at " + secondsOf(at(step.t)) + " s");
    // EXPECT rather than ASSERT, so later steps still run and report after a mismatch.
    EXPECT_EQ(step.call(ledger, at(step.t)), step.result);
    if (step.state) {
      EXPECT_EQ(state(ledger), step.state);
    }
  }
}

TEST(HealLedger, ANewLedgerHasNothingToDo) {
  // Settling a repair that has no entry still reports willRetry and creates no entry, as the empty
  // state shows.
  run({{0, due(), ""}, {0, gaveUp(), ""}, {0, nextDue(), "none"}, {0, settle(R::restartMCP, false), "willRetry", ""}});
  // A default ledger must equal one built with the standard policy.
  EXPECT_EQ(HealLedger(), HealLedger(HealPolicy::standard()));
  // Pins the standard policy values so a change to the defaults breaks this test before it shifts
  // the timelines below.
  EXPECT_EQ(HealPolicy(), (HealPolicy{2, 60, 1800, 3, 1800, 6, 600}));
}

TEST(HealLedger, LifeOfANeedThroughGraceRetryGiveUpAndRetire) {
  // Timeline: due at 0+8, the first failure retries at last attempt 8+60=68, the second failure
  // gives up and the next try comes 1800 s after gaveUp (69→1869). A still-failing try moves
  // gaveUp to 1870 and the next try to 3670, and a success clears the entry.
  const HealNeed mcp = need(R::restartMCP);  // grace 8 s
  run({
      {0, observe({mcp}), "", "restart_mcp first=0 failures=0"},
      {0, nextDue(), "8"},
      {7.9, due(), ""},
      {8, due(), "restart_mcp"},
      {8, begin(mcp), "1", "restart_mcp first=0 failures=0 last=8"},
      {9, settle(R::restartMCP, false), "willRetry", "restart_mcp first=0 failures=1 last=8"},
      {9, gaveUp(), ""},
      {9, nextDue(), "68"},
      {67.9, due(), ""},
      {68, due(), "restart_mcp"},
      {68, begin(mcp), "2"},
      {69, settle(R::restartMCP, false), "gaveUp", "restart_mcp first=0 failures=2 last=68 gaveUp=69"},
      {69, gaveUp(), "restart_mcp"},
      {69, nextDue(), "1869"},
      {1868.9, due(), ""},
      {1869, due(), "restart_mcp"},
      {1869, begin(mcp), "3"},
      {1870, settle(R::restartMCP, false), "stillFailing", "restart_mcp first=0 failures=2 last=1869 gaveUp=1870"},
      {1870, nextDue(), "3670"},
      {3670, observe({mcp}), "", "restart_mcp first=0 failures=2 last=1869 gaveUp=1870"},
      {3670, due(), "restart_mcp"},
      {3670, begin(mcp), "3"},
      {3671, settle(R::restartMCP, true), "fixed", ""},
      {3671, gaveUp(), ""},
      {3671, nextDue(), "none"},
  });
}

TEST(HealLedger, ANeedThatLeavesForgetsItsFailuresButNotItsAttempts) {
  // Dropping the need at 100 erases the entry and its give-up. Attempts at 8, 68 and 208 plus
  // three more make six in the hour, so the repair is held until the oldest, at 8, leaves:
  // 8+3600=3608.
  const HealNeed mcp = need(R::restartMCP);
  run({
      {0, observe({mcp}), ""},
      {8, begin(mcp), "1"},
      {9, settle(R::restartMCP, false), "willRetry"},
      {68, begin(mcp), "2"},
      {69, settle(R::restartMCP, false), "gaveUp"},
      {100, observe({}), "", ""},
      {100, gaveUp(), ""},
      {200, observe({mcp}), "", "restart_mcp first=200 failures=0"},
      {207.9, due(), ""},
      {208, due(), "restart_mcp"},
      {208, begin(mcp), "1"},
      // Three more starts fill the hourly cap with the two from before.
      {300, attempt(R::restartMCP), ""},
      {400, attempt(R::restartMCP), ""},
      {500, attempt(R::restartMCP), "", "restart_mcp first=200 failures=0 last=500"},
      {700, due(), ""},
      {700, nextDue(), "3608"},
      {3607.9, due(), ""},
      {3608, due(), "restart_mcp"},
  });
}

TEST(HealLedger, SixAttemptsInAnHourHoldTheSeventhBack) {
  // Six attempts at 0..50 hit the hourly cap, so the repair stays blocked until the attempt at 0
  // is an hour old, at 3600.
  run({
      {-100, observe({need(R::restartMCP)}), ""},
      {0, attempt(R::restartMCP), ""},
      {10, attempt(R::restartMCP), ""},
      {20, attempt(R::restartMCP), ""},
      {30, attempt(R::restartMCP), ""},
      {40, attempt(R::restartMCP), ""},
      {50, attempt(R::restartMCP), ""},
      {100, due(), ""},
      {100, nextDue(), "3600"},
      {3599.9, due(), ""},
      {3600, due(), "restart_mcp"},
  });
  // Attempts noted without an entry count too, and so do retry-only needs.
  run({
      {0, attempt(R::reregisterBonjour), ""},
      {1, attempt(R::reregisterBonjour), ""},
      {2, attempt(R::reregisterBonjour), ""},
      {3, attempt(R::reregisterBonjour), ""},
      {4, attempt(R::reregisterBonjour), ""},
      {5, attempt(R::reregisterBonjour), "", ""},
      {6, observe({need(R::reregisterBonjour, true)}), ""},
      {18, due(), ""},
      {18, nextDue(), "3600"},
      {3600, due(), "reregister_bonjour"},
  });
}

// Successes at 0, 100 and 200 make three within 1800 s. The fresh entry at 200 is held and
// reported as given up until the success at 0 ages out at 1800. The settle at 200 removes the
// entry observed at 150, as the empty state shows.
TEST(HealLedger, ThreeSuccessesWithinHalfAnHourMarkARepairAsFlapping) {
  const HealNeed mcp = need(R::restartMCP);
  run({
      {0, settle(R::restartMCP, true), "fixed", ""},  // a success without an entry still counts
      {100, settle(R::restartMCP, true), "fixed"},
      {150, observe({mcp}), ""},
      {200, settle(R::restartMCP, true), "fixed", ""},
      {200, observe({mcp}), "", "restart_mcp first=200 failures=0"},
      {1000, nextDue(), "1800"},
      {1799, due(), ""},
      {1799, gaveUp(), "restart_mcp"},
      {1800, due(), "restart_mcp"},
      {1800, gaveUp(), ""},
  });
}

TEST(HealLedger, ARetryOnlyNeedRetriesEveryTenMinutesAndNeverGivesUp) {
  // A failure here returns retryLater and leaves failures at 0. The next try is the last attempt
  // plus 600 (12→612), and begin keeps returning 1.
  const HealNeed bonjour = need(R::reregisterBonjour, true);  // grace 12 s
  run({
      {0, observe({bonjour}), ""},
      {11.9, due(), ""},
      {12, due(), "reregister_bonjour"},
      {12, begin(bonjour), "1"},
      {13, settle(R::reregisterBonjour, false), "retryLater", "reregister_bonjour first=0 failures=0 last=12"},
      {13, nextDue(), "612"},
      {611.9, due(), ""},
      {612, begin(bonjour), "1"},
      {613, settle(R::reregisterBonjour, false), "retryLater"},
      {613, gaveUp(), ""},
      {700, settle(R::reregisterBonjour, true), "fixed", ""},
      {800, settle(R::reregisterBonjour, true), "fixed"},
      {900, settle(R::reregisterBonjour, true), "fixed"},
      // Flapping does not apply to a retry-only need.
      {900, observe({bonjour}), ""},
      {912, due(), "reregister_bonjour"},
      {912, gaveUp(), ""},
  });
}

// With the limit at 2, attempts at 1000, 2000, 3000 and 3500 are still in the hour at 3700. The
// count only drops to 1 when the attempt at 3000 leaves, at 3000+3600=6600.
TEST(HealLedger, NextDueWaitsUntilTheCountFallsBelowALoweredLimit) {
  // The oldest attempt has left the hour, yet four remain against a limit of
  // two: the count falls below it when the third-oldest of those leaves.
  run({
      {-100, observe({need(R::restartMCP)}), ""},
      {0, attempt(R::restartMCP), ""},
      {1000, attempt(R::restartMCP), ""},
      {2000, attempt(R::restartMCP), ""},
      {3000, attempt(R::restartMCP), ""},
      {3500, attempt(R::restartMCP), ""},
      {3700, policy([](HealPolicy& p) { p.hourlyLimit = 2; }), ""},
      {3700, due(), ""},
      {3700, nextDue(), "6600"},
      {6599.9, due(), ""},
      {6600, due(), "restart_mcp"},
  });
  // The same for successes after the flap limit is lowered.
  run({
      {0, settle(R::restartMCP, true), "fixed"},
      {1000, settle(R::restartMCP, true), "fixed"},
      {1700, settle(R::restartMCP, true), "fixed"},
      {1700, observe({need(R::restartMCP)}), ""},
      {1900, policy([](HealPolicy& p) { p.flapLimit = 2; }), ""},
      {1900, due(), ""},
      {1900, nextDue(), "2800"},
      {2799.9, due(), ""},
      {2800, due(), "restart_mcp"},
  });
  // A limit no count can fall below holds the repair back for good; the
  // other entries still say when to come back.
  HealLedger stuck(HealPolicy{.hourlyLimit = 0});
  // With an hourly limit of 0 both needs are held forever, including the retry-only one, so
  // nextDue has no time to offer.
  run(
      {
          {0, observe({need(R::restartMCP), need(R::relinkAndroid, true)}), ""},
          {0, nextDue(), "none"},
          {100, due(), ""},
      },
      stuck);
  // A flap limit of 0 holds only the repair that is not retry-only, so relink_android still comes
  // due after its 8 s grace.
  HealLedger noFlapping(HealPolicy{.flapLimit = 0});
  run(
      {
          {0, observe({need(R::restartMCP), need(R::relinkAndroid, true)}), ""},
          {0, nextDue(), "8"},
          {100, due(), "relink_android"},
      },
      noFlapping);
}

TEST(HealLedger, AnOverdueRepairIsDueNow) {
  // Past its due time, nextDue reports the current time (500) rather than the earlier time the
  // grace ended.
  run({{0, observe({need(R::restartMCP), need(R::cleanRecordings)}), ""},
       {500, nextDue(), "500"},
       {500, due(), "restart_mcp,clean_recordings"}});
}

DoctorFacts factsWith(bool mcpListening, bool staleRecordings) {
  // Device server and Bonjour are healthy, the MCP flag and stale recordings (2 folders or none)
  // are chosen by the caller, and one restorable agent is listed.
  DoctorFacts facts;
  facts.deviceServerListening = facts.bonjourAdvertising = true;
  facts.mcpServerListening = mcpListening;
  facts.staleRecordingFolders = staleRecordings ? 2 : 0;
  facts.agentsRestorable = {"cursor"};
  return facts;
}

TEST(HealLedger, APassPlansBeginsAndFinishes) {
  HealLedger ledger;
  const DoctorFacts broken = factsWith(false, true);
  // At 0 every problem is newly seen and still inside its grace, so nothing is planned.
  EXPECT_TRUE(ledger.plan(broken, at(0)).empty());
  EXPECT_EQ(ledger.plan(broken, at(8)),
            (std::vector{need(R::restartMCP), HealNeed::make(R::restoreAgents, false, false, "Cursor")}));
  // By 30 the third need's grace has also passed; its detail comes from the facts and it is
  // flagged quiet.
  const std::vector<HealNeed> planned = ledger.plan(broken, at(30));
  ASSERT_EQ(planned.size(), 3u);
  EXPECT_EQ(planned[1].detail, "Cursor");
  EXPECT_TRUE(planned[2].quiet);

  // Still failing: no record.
  const std::int64_t first = ledger.begin(planned[0], at(30));
  // The facts still show the failure, so finish reports willRetry with the attempt from begin and
  // no record.
  EXPECT_EQ(ledger.finish(planned[0], first, broken, at(31)),
            (HealEvent{R::restartMCP, HealLedger::Outcome::willRetry, 1, std::nullopt}));

  // Fixed: a record with a fresh id and the need's detail, or the one given.
  const HealEvent restored = ledger.finish(planned[1], 7, factsWith(false, true), at(32));
  EXPECT_EQ(restored.outcome, HealLedger::Outcome::willRetry);
  DoctorFacts agentsBack = broken;
  agentsBack.agentsRestorable.clear();
  const HealEvent fixed = ledger.finish(planned[1], 7, agentsBack, at(33));
  ASSERT_TRUE(fixed.record);
  // On success the attempt number passed to finish is echoed back unchanged.
  EXPECT_EQ(fixed.attempt, 7);
  EXPECT_TRUE(UUID::isText(fixed.record->id));
  EXPECT_EQ(*fixed.record, DoctorRepairRecord::make(R::restoreAgents, "Cursor", at(33), false, fixed.record->id));
  // An explicit detail argument replaces the need's own detail in the record.
  EXPECT_EQ(ledger.finish(planned[1], 1, agentsBack, at(34), "Cursor and more").record->detail, "Cursor and more");
  // Each successful finish generates a new record id.
  EXPECT_NE(ledger.finish(planned[1], 1, agentsBack, at(35)).record->id, fixed.record->id);

  // The third need's record keeps its quiet flag and is marked seen.
  const HealEvent cleaned = ledger.finish(planned[2], 1, factsWith(true, false), at(36));
  ASSERT_TRUE(cleaned.record);
  EXPECT_TRUE(cleaned.record->quiet);
  EXPECT_TRUE(cleaned.record->seen);
}

}  // namespace
}  // namespace Kestrel::HealLedgerTests
