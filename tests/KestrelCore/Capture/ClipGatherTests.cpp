/*
 * Tests ClipGather, the state of the card shown while clips are gathered from several sources.
 * Each source has a row that moves from waiting to arrived or to a failure status. The phase moves
 * from gathering to finishing when review opens, or to failed when nothing usable came. changedAt
 * records the last visible change. play runs a script and checks each call's return, the row
 * statuses, the phase and changedAt. The file also covers failure-to-status text, open delay,
 * grace, and ClipArrival's classification and ready lines.
 */
#include "KestrelCore/Capture/ClipGather.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Kestrel::ClipGatherTests {
namespace {

using Status = ClipGather::RowStatus;
using Phase = ClipGather::Phase;

// A fixed start time, so every time in the tests is an offset from it built with after.
const Date begin = Date::fromSecondsSince1970(1'750'000'000);

// Converts an offset in seconds to an absolute date. For example, after(1.5) is begin plus
// 1,500,000 microseconds.
Date after(double seconds) {
  return Date::fromMicroseconds(begin.microsecondsSince1970 + static_cast<std::int64_t>(seconds * 1e6));
}

ClipSource phone(const std::string& id, const std::string& name = "Pixel") {
  return ClipSource{.id = id, .name = name, .kind = ClipSource::Kind::phone};
}

ClipGather gather(std::vector<std::string> ids) {
  std::vector<ClipSource> sources;
  for (const std::string& id : ids) sources.push_back(phone(id));
  // 30 is the span in the title ("last 30 s") and 15 is the time limit that timedOut checks.
  return ClipGather(sources, 30, begin, 15);
}

std::vector<Status> statuses(const ClipGather& g) {
  std::vector<Status> out;
  for (const ClipGather::Row& row : g.rows()) out.push_back(row.status);
  return out;
}

// One call and what the card shows afterwards.
struct Step {
  const char* what;
  std::function<bool(ClipGather&)> call;  // whether the call reports a change
  bool returns;
  std::vector<Status> rows;
  Phase phase;
  double changedAt;  // seconds after the start
};

void play(ClipGather& g, const std::vector<Step>& script) {
  for (const Step& step : script) {
    EXPECT_EQ(step.call(g), step.returns) << step.what;
    EXPECT_EQ(statuses(g), step.rows) << step.what;
    EXPECT_EQ(g.phase(), step.phase) << step.what;
    EXPECT_EQ(g.changedAt(), after(step.changedAt)) << step.what;
  }
}

// Row calls return nothing; a step reads them as "false".
std::function<bool(ClipGather&)> arrive(const char* id, double t) {
  // The comma operator runs arrived and then yields false, because arrived returns nothing.
  return [=](ClipGather& g) { return g.arrived(id, after(t)), false; };
}
std::function<bool(ClipGather&)> miss(const char* id, ClipFailure failure, double t) {
  return [=](ClipGather& g) { return g.missing(id, failure, after(t)), false; };
}

TEST(ClipGather, RowsArriveFailAndArriveAgain) {
  ClipGather g = gather({"a", "b", "c"});
  EXPECT_EQ(g.title(), "Getting the last 30 s");
  EXPECT_EQ(g.subtitle(), "from 3 devices");
  const Status W = Status::waiting(), A = Status::arrived(), N = Status::noAnswer();
  const Phase gathering = Phase::gathering();
  // An unknown id changes nothing, and changedAt stays at 0. A repeated failure on a failed row
  // still moves changedAt, but a repeated arrival does not. An arrived row ignores later failures,
  // while a late arrival replaces a failure. Once review opens, nothingCame and timedOut return
  // false and leave the card alone. Rows still update and move changedAt.
  play(g, {
              {"a source not in the card", miss("z", ClipFailure::tooSlow(), 1), false, {W, W, W}, gathering, 0},
              {"too slow", miss("a", ClipFailure::tooSlow(), 1), false, {N, W, W}, gathering, 1},
              {"the same again still counts", miss("a", ClipFailure::noAnswer(), 2), false, {N, W, W}, gathering, 2},
              {"b arrives", arrive("b", 3), false, {N, A, W}, gathering, 3},
              {"b again", arrive("b", 4), false, {N, A, W}, gathering, 3},
              {"b cannot fail now", miss("b", ClipFailure::unsupported(), 5), false, {N, A, W}, gathering, 3},
              {"a arrives late", arrive("a", 6), false, {A, A, W}, gathering, 6},
              {"review", [](ClipGather& x) { return x.reviewOpens(after(7)), false; }, false, {A, A, W},
               Phase::finishing(), 7},
              {"review again", [](ClipGather& x) { return x.reviewOpens(after(8)), false; }, false, {A, A, W},
               Phase::finishing(), 7},
              {"nothing came, too late", [](ClipGather& x) { return x.nothingCame(after(9)); }, false, {A, A, W},
               Phase::finishing(), 7},
              {"timed out, too late", [](ClipGather& x) { return x.timedOut(after(20)); }, false, {A, A, W},
               Phase::finishing(), 7},
              {"rows still change after the phase", arrive("c", 21), false, {A, A, A}, Phase::finishing(), 21},
          });
}

TEST(ClipGather, AnArrivalClearsTheRecordedFailure) {
  ClipGather failedFirst = gather({"a"});
  failedFirst.missing("a", ClipFailure::unsupported(), after(1));
  failedFirst.arrived("a", after(2));
  ClipGather arrivedOnly = gather({"a"});
  arrivedOnly.arrived("a", after(2));
  // An arrival after a failure leaves no trace of the failure: the card equals one where the
  // source only arrived.
  EXPECT_EQ(failedFirst, arrivedOnly);
}

TEST(ClipGather, TimingOutAtTheLimitKeepsGatheringWhenSomethingArrived) {
  ClipGather g = gather({"a", "b", "c"});
  const Status W = Status::waiting(), A = Status::arrived(), N = Status::noAnswer();
  const Status busy = Status::failed("Camera busy");
  const Phase gathering = Phase::gathering();
  // A said failure is trimmed and cut to its first sentence for the row. At 14.999999 nothing
  // happens. At exactly 15 timedOut returns true and turns the waiting row into noAnswer. The
  // phase stays gathering because one source arrived.
  play(g, {
              {"a arrives", arrive("a", 1), false, {A, W, W}, gathering, 1},
              {"b explains", miss("b", ClipFailure::said("  Camera busy. Try later."), 2), false, {A, busy, W},
               gathering, 2},
              {"an instant early", [](ClipGather& x) { return x.timedOut(after(14.999999)); }, false, {A, busy, W},
               gathering, 2},
              {"at the limit", [](ClipGather& x) { return x.timedOut(after(15)); }, true, {A, busy, N}, gathering, 15},
          });
  EXPECT_FALSE(g.canShowNow());
  EXPECT_TRUE(g.allResolved());
  EXPECT_EQ(g.failureLine(), std::nullopt);

  ClipGather empty = gather({"a", "b"});
  // With no arrival, the timeout also moves the phase to failed, with the line for several
  // sources.
  play(empty, {
                  {"b refuses", miss("b", ClipFailure::unsupported(), 3), false,
                   {W, Status::failed("Can't record clips")}, gathering, 3},
                  {"at the limit", [](ClipGather& x) { return x.timedOut(after(15)); }, true,
                   {N, Status::failed("Can't record clips")},
                   Phase::failed("None of them made a clip. Open your app on one of them, then try again."), 15},
              });
}

TEST(ClipGather, NothingCameNamesTheOneSourceOrSpeaksOfAll) {
  ClipGather one = ClipGather({ClipSource{.id = "window:1", .name = "iPhone 15", .kind = ClipSource::Kind::simulator}},
                              10, begin, 15);
  // With a single source the failure line is that source's failure sentence. nothingCame answers
  // true once and false on the next call.
  one.missing("window:1", ClipFailure::unsupported(), after(1));
  EXPECT_TRUE(one.nothingCame(after(2)));
  EXPECT_EQ(one.failureLine(),
            "This phone can't record clips. Clip this Mac's screen with \xE2\x8C\xA5\xE2\x87\xA7" "C instead.");
  EXPECT_EQ(one.changedAt(), after(2));
  EXPECT_FALSE(one.nothingCame(after(3)));

  ClipGather silent = ClipGather({ClipSource{.id = "window:1", .name = "iPhone 15", .kind = ClipSource::Kind::simulator}},
                                 10, begin, 15);
  // With no failure recorded, nothingCame marks the row noAnswer and names the Simulator source.
  // No ordinal appears, because none was given.
  EXPECT_TRUE(silent.nothingCame(after(2)));
  EXPECT_EQ(statuses(silent), (std::vector<Status>{Status::noAnswer()}));
  EXPECT_EQ(silent.failureLine(),
            "iPhone 15 \xC2\xB7 Simulator didn't answer. Open your app on it, then try again.");

  ClipGather two = gather({"a", "b"});
  EXPECT_TRUE(two.nothingCame(after(2)));
  EXPECT_EQ(two.failureLine(), "None of them made a clip. Open your app on one of them, then try again.");

  ClipGather someArrived = gather({"a", "b"});
  someArrived.arrived("a", after(1));
  const ClipGather before = someArrived;
  // nothingCame does nothing and returns false once any source has arrived.
  EXPECT_FALSE(someArrived.nothingCame(after(2)));
  EXPECT_EQ(someArrived, before);
}

TEST(ClipGather, RowStatusOfEachFailure) {
  const std::string sixty(60, 'x');
  struct Case {
    ClipFailure failure;
    Status status;
  };
  // noAnswer and tooSlow both show as no answer. said text is trimmed and cut at its first '.',
  // '!', '?' or newline, and a blank result becomes "Couldn't make the clip". Up to 44 characters
  // are kept. Longer text is cut to 43, trailing spaces are dropped and an ellipsis is added: 42
  // y's and " zzz" give 42 y's and the ellipsis. Characters are counted with combining marks
  // joined to their letter, and each invalid byte becomes U+FFFD.
  const std::vector<Case> cases = {
      {ClipFailure::noAnswer(), Status::noAnswer()},
      {ClipFailure::tooSlow(), Status::noAnswer()},
      {ClipFailure::unsupported(), Status::failed("Can't record clips")},
      {ClipFailure::nothingRecorded(), Status::failed("Nothing recorded yet")},
      {ClipFailure::emptyClip(), Status::failed("Nothing in the clip")},
      {ClipFailure::said("   \n "), Status::failed("Couldn't make the clip")},
      {ClipFailure::said(""), Status::failed("Couldn't make the clip")},
      {ClipFailure::said("  Recording is off. Turn it on!"), Status::failed("Recording is off")},
      {ClipFailure::said("\n\nStopped? Why"), Status::failed("Stopped")},
      {ClipFailure::said("Line one\nLine two"), Status::failed("Line one")},
      // The first sentence is blank: no reason rather than an empty one.
      {ClipFailure::said(". . Second"), Status::failed("Couldn't make the clip")},
      {ClipFailure::said(sixty + ". More"), Status::failed(std::string(43, 'x') + "\u2026")},
      {ClipFailure::said(std::string(44, 'y')), Status::failed(std::string(44, 'y'))},
      {ClipFailure::said(std::string(42, 'y') + " zzz"), Status::failed(std::string(42, 'y') + "\u2026")},
      // Characters, not bytes: an accent joins its letter, and a full stop
      // under an accent ends nothing.
      {ClipFailure::said([] {
         std::string s;
         for (int i = 0; i < 50; ++i) s += "e\u0301";
         return s;
       }()),
       Status::failed([] {
         std::string s;
         for (int i = 0; i < 43; ++i) s += "e\u0301";
         return s + "\u2026";
       }())},
      {ClipFailure::said("v1.\u0301x is off"), Status::failed("v1.\u0301x is off")},
      {ClipFailure::said("\xFF\xFE bad bytes. Rest"), Status::failed("\uFFFD\uFFFD bad bytes")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClipGather::status(c.failure), c.status) << c.failure.text();
  }
  // detail is the failure text, "No answer" for noAnswer, and none for waiting and arrived. Even
  // an empty failure counts as resolved.
  EXPECT_EQ(Status::failed("x").detail(), "x");
  EXPECT_EQ(Status::noAnswer().detail(), "No answer");
  EXPECT_EQ(Status::waiting().detail(), std::nullopt);
  EXPECT_EQ(Status::arrived().detail(), std::nullopt);
  EXPECT_FALSE(Status::waiting().isResolved());
  EXPECT_TRUE(Status::failed("").isResolved());
}

TEST(ClipGather, CardTextsAndTiming) {
  EXPECT_EQ(gather({"a"}).subtitle(), "from 1 device");
  // With zero sources the subtitle still counts "0 devices", and allResolved holds with no rows.
  EXPECT_EQ(gather({}).subtitle(), "from 0 devices");
  EXPECT_TRUE(gather({}).allResolved());

  ClipGather g = gather({"a", "b"});
  // The delay runs from changedAt: 0.45 s normally and 0.25 s when the second argument is true,
  // minus the time since the change. At 1.1 after a change at 1 that gives 0.35 and 0.15. At 2 it
  // is below zero and gives 0. At 0.5, behind the change, it gives 0.45 + 0.5 = 0.95. Dismissal
  // and opening review both make it 0.
  EXPECT_EQ(g.openDelay(after(0.1), false), 0);  // nothing arrived yet
  g.arrived("a", after(1));
  EXPECT_TRUE(g.canShowNow());
  EXPECT_NEAR(g.openDelay(after(1.1), false), 0.35, 1e-9);
  EXPECT_NEAR(g.openDelay(after(1.1), true), 0.15, 1e-9);
  EXPECT_EQ(g.openDelay(after(2), false), 0);
  EXPECT_NEAR(g.openDelay(after(0.5), false), 0.95, 1e-9);  // a clock behind the change
  ClipGather dismissed = g;
  dismissed.dismiss();
  EXPECT_FALSE(dismissed.isShowing());
  EXPECT_EQ(dismissed.openDelay(after(1.1), false), 0);
  g.reviewOpens(after(1.2));
  EXPECT_EQ(g.openDelay(after(1.3), false), 0);
  EXPECT_FALSE(g.canShowNow());

  // A true second argument gives no grace. Otherwise the first argument picks 13 or 3.
  // someoneIsThere holds below 120 and not at 120.
  EXPECT_EQ(ClipGather::grace(true, true), 0);
  EXPECT_EQ(ClipGather::grace(false, true), 0);
  EXPECT_EQ(ClipGather::grace(true, false), 13);
  EXPECT_EQ(ClipGather::grace(false, false), 3);
  EXPECT_TRUE(ClipGather::someoneIsThere(119.9));
  EXPECT_FALSE(ClipGather::someoneIsThere(120));
}

TEST(ClipArrival, ClassifiesAClipAgainstItsRound) {
  using Reason = ClipArrival::Reason;
  struct Case {
    bool roundOpen, roundDiscarded, hasMedia;
    ClipArrival result;
  };
  // A discarded round drops the clip whatever else holds. Otherwise an open round with media is
  // answered, and media without an open round waits quietly. An open round without media is empty
  // for the round, and neither gives nothing to show. Only the answering case opens review.
  const std::vector<Case> cases = {
      {true, true, true, ClipArrival::dropped(Reason::momentDiscarded)},
      {false, true, false, ClipArrival::dropped(Reason::momentDiscarded)},
      {true, false, true, ClipArrival::answersRound()},
      {false, false, true, ClipArrival::waitsQuietly()},
      {true, false, false, ClipArrival::emptyForRound()},
      {false, false, false, ClipArrival::dropped(Reason::nothingToShow)},
  };
  for (const Case& c : cases) {
    const ClipArrival arrival = ClipArrival::classify(c.roundOpen, c.roundDiscarded, c.hasMedia);
    EXPECT_EQ(arrival, c.result) << c.roundOpen << c.roundDiscarded << c.hasMedia;
    EXPECT_EQ(arrival.opensReview(), c.result.kind() == ClipArrival::Kind::answersRound);
  }
}

TEST(ClipArrival, ReadyLines) {
  // An absent or empty name gives the generic line. In the list form, no names or a single empty
  // name is generic, one name is used, and three are counted as devices.
  EXPECT_EQ(ClipArrival::readyLine(std::optional<std::string_view>("Pixel 8")), "A clip from Pixel 8 is ready to review");
  EXPECT_EQ(ClipArrival::readyLine(std::optional<std::string_view>()), "A clip is ready to review");
  EXPECT_EQ(ClipArrival::readyLine(std::optional<std::string_view>("")), "A clip is ready to review");
  EXPECT_EQ(ClipArrival::readyLine(std::vector<std::string>{}), "A clip is ready to review");
  EXPECT_EQ(ClipArrival::readyLine(std::vector<std::string>{""}), "A clip is ready to review");
  EXPECT_EQ(ClipArrival::readyLine(std::vector<std::string>{"Pixel"}), "A clip from Pixel is ready to review");
  EXPECT_EQ(ClipArrival::readyLine(std::vector<std::string>{"a", "b", "c"}), "Clips from 3 devices are ready to review");
}

}  // namespace
}  // namespace Kestrel::ClipGatherTests
