/*
 * Tests for ClipRound, which tracks one request for clips sent to a list of sources, where each
 * source may answer once or fail. Its outcome at a given date reads waiting, review or nothing,
 * judged from the first answer plus a grace period, a timeout and whether every source is
 * resolved. Scripts drive deliver and fail and read the outcome at offsets from one start date.
 * Other tests cover which round takes a late answer, silent sources, answer order, discards and
 * preselection by ClipRecency, whose own rules close the file.
 */
#include "KestrelCore/Capture/ClipRound.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::ClipRoundTests {
namespace {

using Round = ClipRound<std::string>;
using Outcome = Round::Outcome;

// Fixed instant from which every time in these tests is offset.
const Date start = Date::fromSecondsSince1970(1'750'000'000);

// Seconds become whole microseconds by truncation, which keeps 4.999999 s apart from 5 s.
Date at(double seconds) { return Date::fromMicroseconds(start.microsecondsSince1970 + static_cast<std::int64_t>(seconds * 1e6)); }

ClipSource source(const std::string& id) {
  return ClipSource{.id = id, .name = "Phone " + id, .kind = ClipSource::Kind::phone};
}

// Grace and timeout are in seconds; every round here has id "r" and is asked at start unless given
// another date.
Round round(std::vector<std::string> ids, double grace = 2, double timeout = 10, Date asked = start) {
  std::vector<ClipSource> sources;
  for (const std::string& id : ids) sources.push_back(source(id));
  return Round("r", asked, sources, grace, timeout);
}

std::vector<std::string> ids(const std::vector<ClipSource>& sources) {
  std::vector<std::string> out;
  for (const ClipSource& each : sources) out.push_back(each.id);
  return out;
}

std::vector<std::string> payloads(const std::vector<Round::Answer>& answers) {
  std::vector<std::string> out;
  for (const Round::Answer& answer : answers) out.push_back(answer.payload);
  return out;
}

// One step of a script: something happens (or not), then the outcome is
// read at that moment.
struct Step {
  double t;
  const char* deliverFrom;  // null: no answer at this step
  const char* failFrom;
  Outcome outcome;
};

// Within a step the delivery comes before the failure, and both come before the outcome is read at
// the step's time; fail takes no date.
void play(Round& r, const std::vector<Step>& script) {
  for (const Step& step : script) {
    if (step.deliverFrom) r.deliver(std::string("clip ") + step.deliverFrom, step.deliverFrom, at(step.t));
    if (step.failFrom) r.fail(step.failFrom, "busy");
    EXPECT_EQ(r.outcome(at(step.t)), step.outcome) << "at " << step.t;
  }
}

TEST(ClipRound, ReviewOpensAtGraceAfterTheFirstAnswerOrWhenEveryoneIsDone) {
  Round r = round({"a", "b", "c"});
  // The answer at 3 plus grace 2 opens review at exactly 5.
  play(r, {
              {-1, nullptr, nullptr, Outcome::waiting},  // a clock before the request
              {0, nullptr, nullptr, Outcome::waiting},
              {3, "b", nullptr, Outcome::waiting},
              {4.999999, nullptr, nullptr, Outcome::waiting},
              {5, nullptr, nullptr, Outcome::review},  // exactly first + grace
          });

  // Once every source has answered or failed, review opens at once despite the 100 s grace.
  Round everyone = round({"a", "b"}, 100, 1000);
  play(everyone, {
                     {1, "a", nullptr, Outcome::waiting},
                     {2, nullptr, "b", Outcome::review},  // all resolved
                 });

  // The timeout at 10 opens review when there is an answer, though grace would run to 109.
  Round slow = round({"a", "b"}, 100, 10);
  play(slow, {
                 {9, "a", nullptr, Outcome::waiting},
                 {10, nullptr, nullptr, Outcome::review},  // the timeout, before grace ends
             });
}

TEST(ClipRound, NothingAtTimeoutOrOnceEverySourceFailedUntilALateAnswer) {
  Round silent = round({"a"});
  play(silent, {
                   {9.999999, nullptr, nullptr, Outcome::waiting},
                   {10, nullptr, nullptr, Outcome::nothing},  // waiting needs strictly less
                   {11, "a", nullptr, Outcome::review},        // a late answer still counts
               });

  // When every source has failed the outcome is nothing before the timeout, and b's later answer
  // clears its failure.
  Round refused = round({"a", "b"});
  play(refused, {
                    {1, nullptr, "a", Outcome::waiting},
                    {2, nullptr, "b", Outcome::nothing},
                    {3, "b", nullptr, Outcome::review},
                });
  EXPECT_TRUE(refused.failures().contains("a"));
  EXPECT_FALSE(refused.failures().contains("b"));

  // With no sources the round is resolved at once and has nothing to show.
  const Round empty = round({});
  EXPECT_TRUE(empty.pending().empty());
  EXPECT_TRUE(empty.allResolved());
  EXPECT_EQ(empty.outcome(start), Outcome::nothing);
}

TEST(ClipRound, AnswersAndFailuresFollowTheFirstAnswerRule) {
  Round r = round({"a", "b", "c"});
  // deliver returns whether the answer was taken: both an unasked source and a second answer from
  // a are refused.
  EXPECT_FALSE(r.deliver("stranger", "z", at(1)));
  EXPECT_TRUE(r.deliver("first", "a", at(1)));
  EXPECT_FALSE(r.deliver("second", "a", at(2)));
  r.fail("a", "too late");  // an answer stands
  // A failure from a source that was never asked is not recorded.
  r.fail("z", "unknown");
  r.fail("b", "busy");
  r.fail("b", "locked");  // a later reason replaces the earlier
  EXPECT_EQ(payloads(r.answers()), (std::vector<std::string>{"first"}));
  EXPECT_EQ(r.failures(), (std::map<std::string, std::string, std::less<>>{{"b", "locked"}}));
  EXPECT_EQ(ids(r.pending()), (std::vector<std::string>{"c"}));
  EXPECT_FALSE(r.allResolved());

  // A failed source may still answer; the answer replaces its failure and keeps its source and
  // date.
  EXPECT_TRUE(r.deliver("after all", "b", at(3)));
  EXPECT_TRUE(r.failures().empty());
  ASSERT_EQ(r.answers().size(), 2U);
  EXPECT_EQ(r.answers()[1].source, source("b"));
  EXPECT_EQ(r.answers()[1].at, at(3));
}

TEST(ClipRound, AcceptsWithinItsLifetimeTheFirstAnswerOfAnExpectedSource) {
  Round r = round({"a", "b"});
  r.deliver("clip", "a", at(1));
  r.fail("b", "busy");
  struct Case {
    const char* id;
    double t;
    bool accepts;
  };
  // Acceptance ends 120 s after the round was asked. A failed source is still accepted before
  // then, even at a date before the request.
  const std::vector<Case> cases = {
      {"b", -30, true},   // a clock before the request
      {"b", 119.999999, true},
      {"b", 120, false},  // the lifetime is over
      {"a", 1, false},    // already answered
      {"z", 1, false},    // never asked
  };
  for (const Case& c : cases) EXPECT_EQ(r.accepts(c.id, at(c.t)), c.accepts) << c.id << " at " << c.t;
}

TEST(ClipRound, NewestAcceptingPrefersTheLatestRequestThenTheEarlierInTheList) {
  // Rounds 1 and 2 are asked together at 10 s, after round 0 at 0 s.
  std::vector<Round> rounds = {round({"a", "b"}, 2, 10, at(0)), round({"a", "b"}, 2, 10, at(10)),
                               round({"a", "b"}, 2, 10, at(10))};
  rounds[1].deliver("clip", "a", at(11));
  // For b both later rounds accept, and the earlier one in the list wins.
  EXPECT_EQ(Round::newestAccepting("b", rounds, at(20)), &rounds[1]);
  // a has already answered round 1, so round 2 takes it.
  EXPECT_EQ(Round::newestAccepting("a", rounds, at(20)), &rounds[2]);
  // At 125 s round 0 no longer accepts, but round 2 does until 130.
  EXPECT_EQ(Round::newestAccepting("a", rounds, at(125)), &rounds[2]);
  EXPECT_EQ(Round::newestAccepting("a", rounds, at(130)), nullptr);
  EXPECT_EQ(Round::newestAccepting("z", rounds, at(20)), nullptr);

  Round* found = Round::newestAccepting("b", rounds, at(20));
  ASSERT_NE(found, nullptr);
  // The returned pointer is mutable, so delivering through it marks b as answered in round 1,
  // which leaves round 2.
  EXPECT_TRUE(found->deliver("late", "b", at(20)));
  const std::vector<Round>& seen = rounds;
  // The const overload returns the same element's address.
  EXPECT_EQ(Round::newestAccepting("b", seen, at(20)), &rounds[2]);
}

TEST(ClipRound, SilentSourcesArePendingOnesOnceTheWaitIsOver) {
  Round r = round({"a", "b"});
  r.deliver("clip", "a", at(1));
  // silentSources(now, wait) lists pending sources once now is at least wait seconds after the
  // request; a has answered and is not listed.
  EXPECT_EQ(ids(r.silentSources(start, 0)), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(r.silentSources(at(-0.5), 0).empty());
  EXPECT_TRUE(r.silentSources(at(4.9), 5).empty());
  EXPECT_EQ(ids(r.silentSources(at(5), 5)), (std::vector<std::string>{"b"}));
}

TEST(ClipRound, OrderPreselectionAndDiscards) {
  Round r = round({"a", "b", "c"});
  r.deliver("clip c", "c", at(1));
  r.deliver("clip a", "a", at(2));
  r.deliver("clip b", "b", at(3));
  // ordered follows the round's source list, not arrival.
  EXPECT_EQ(payloads(r.ordered()), (std::vector<std::string>{"clip a", "clip b", "clip c"}));
  // discards gives every other answer in arrival order; an id without an answer discards all
  // three.
  EXPECT_EQ(payloads(r.discards("a")), (std::vector<std::string>{"clip c", "clip b"}));
  EXPECT_EQ(payloads(r.discards("z")).size(), 3U);

  ClipRecency recency;
  // A use by a source with no answer is ignored, so the first in order is chosen.
  recency.note("z", at(50));  // not among the answers
  EXPECT_EQ(r.preselected(recency)->payload, "clip a");
  recency.note("c", at(5));
  EXPECT_EQ(r.preselected(recency)->payload, "clip c");
  recency.note("b", at(5));  // a tie goes to the earlier in order
  EXPECT_EQ(r.preselected(recency)->payload, "clip b");
  // With no answers there is nothing to preselect.
  EXPECT_EQ(round({"a"}).preselected(recency), std::nullopt);
}

TEST(ClipRecency, KeepsTheLatestUseAndPrefersStrictlyLaterDates) {
  ClipRecency recency;
  EXPECT_EQ(recency.mostRecent({}), std::nullopt);
  EXPECT_EQ(recency.mostRecent({"x", "y"}), "x");  // never used: the first

  recency.note("a", at(10));
  recency.note("a", at(5));  // earlier: kept as it was
  EXPECT_EQ(recency.used().at("a"), at(10));
  recency.note("b", at(10));
  // b and a tie at 10 s, so the one earlier in the given list wins.
  EXPECT_EQ(recency.mostRecent({"x", "b", "a"}), "b");
  EXPECT_EQ(recency.mostRecent({"a", "b"}), "a");
  recency.note("b", at(11));
  // A strictly later use outweighs list order.
  EXPECT_EQ(recency.mostRecent({"a", "b"}), "b");

  // forget drops a use; forgetting an id that was never noted is accepted.
  recency.forget("b");
  recency.forget("never");
  EXPECT_EQ(recency.mostRecent({"b", "a"}), "a");
  ClipRecency other;
  other.note("a", at(10));
  // Equality compares the recorded uses, here only a at 10 s.
  EXPECT_EQ(recency, other);
}

}  // namespace
}  // namespace Kestrel::ClipRoundTests
