/*
 * Tests for ClipReviewState, which holds a clip's events sorted by time, the circles a reviewer
 * draws on frames, and the note text, all measured against a FrameClock. Each test builds a state
 * from one of the two clocks below, and where events matter from checkoutEvents, then queries it.
 * The queries cover circle ids, numbering and undo; opacity by frame; the event feed, markers,
 * navigation and heat at a moment; context wording; exported marks; the composed note and the
 * label. The last test checks the static eventsFrom, which turns a captured Ticket's timeline,
 * requests, console lines and hitches into clip events with times in seconds from the clip's
 * start.
 */
#include "KestrelCore/Capture/ClipReviewState.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace Kestrel {
// Lets GoogleTest print a ClipEvent in failure output, with an absent marker shown as "-". It sits
// in namespace Kestrel so argument-dependent lookup finds it.
void PrintTo(const ClipEvent& event, std::ostream* out) {
  *out << "{" << event.id << ", " << event.t << ", " << rawValue(event.kind) << ", \"" << event.text << "\", "
       << (event.isError ? "error" : "ok") << ", " << event.marker.value_or("-") << "}";
}
}  // namespace Kestrel

namespace Kestrel::ClipReviewStateTests {
namespace {

using Kind = ClipEvent::Kind;
using Events = std::vector<ClipEvent>;

// 30 frames a second, ten seconds.
const FrameClock tenSeconds = FrameClock::make(600, 20, 6000).value();
// 100 frames a second, so frames land on hundredths.
const FrameClock hundredths = FrameClock::make(100, 1, 1000).value();

// Reduces events to their ids in order, so a whole expected ordering compares in one assertion.
std::vector<std::int64_t> idsOf(const Events& events) {
  std::vector<std::int64_t> ids;
  for (const ClipEvent& event : events) ids.push_back(event.id);
  return ids;
}

// What a clip of a checkout shows, handed over out of time order.
Events checkoutEvents() {
  // Ids 4 and 8 share the time 2.2 with 4 given first, which the sorting test relies on; only ids
  // 1 and 4 carry a marker.
  return {
      {7, 2.45, Kind::other, "scrolled", false},
      {1, 1.0, Kind::tap, "tap Buy", false, "tap"},
      {3, 2.0, Kind::request, "GET /cart 200", false},
      {2, 1.5, Kind::log, "loaded", false},
      {4, 2.2, Kind::hitch, "hitch 120 ms on main thread", false, "hitch"},
      {5, 2.3, Kind::error, "[net] failed", true},
      {8, 2.2, Kind::log, "after the hitch", false},
      {6, 2.4, Kind::screen, "Cart", false},
  };
}

// Sorting is by time and stable: 4 and 8 both sit at 2.2 and keep their given order, so the
// expected ids are 1, 2, 3, 4, 8, 5, 6, 7.
TEST(ClipReviewState, SortsEventsByTimeKeepingTheOrderOfEqualTimes) {
  const ClipReviewState state(tenSeconds, checkoutEvents(), "note", "heard");
  EXPECT_EQ(idsOf(state.events), (std::vector<std::int64_t>{1, 2, 3, 4, 8, 5, 6, 7}));
  EXPECT_EQ(state.heard, "heard");
  EXPECT_TRUE(state.circles().empty());
  // fromRawValue matches the raw name exactly, so a capitalised name gives no kind.
  EXPECT_EQ(fromRawValue<Kind>("screen"), Kind::screen);
  EXPECT_EQ(fromRawValue<Kind>("Screen"), std::nullopt);
}

TEST(ClipReviewState, CirclesKeepTheirIdsAndClampTheirFrames) {
  ClipReviewState state(tenSeconds);
  // A frame before the clip clamps to 0, giving time 0.0, and the first id is 1. The bounds span
  // the two points: x 1 to 5 and y 2 to 8 make width 4 and height 6.
  const ClipCircle first = state.addCircle({{1, 2}, {5, 8}}, -5);
  EXPECT_EQ(first, (ClipCircle{1, 0, 0.0, {{1, 2}, {5, 8}}, ""}));
  EXPECT_EQ(first.bounds(), (Rect{1, 2, 4, 6}));
  // At 30 frames a second over ten seconds the last frame is 299, so 900 clamps there and its time
  // is 299 / 30 s.
  const ClipCircle second = state.addCircle({}, 900);
  EXPECT_EQ(second.frame, 299);
  EXPECT_DOUBLE_EQ(second.t, 299.0 / 30);
  // Frame 45 at 30 frames a second is exactly 1.5 s.
  EXPECT_EQ(state.addCircle({}, 45).t, 1.5);

  // setNote finds the circle by id, here the second one, and stores the note untrimmed.
  state.setNote("  kept as typed ", 2);
  EXPECT_EQ(state.circles()[1].note, "  kept as typed ");
  // Id 99 names no circle; number(3) below still reads 3, so the three circles are as they were.
  state.setNote("nobody", 99);
  // number gives a circle's 1-based place among the current circles, found by id.
  EXPECT_EQ(state.number(3), 3);
  state.deleteCircle(2);
  // After id 2 is deleted, id 3 moves up to place 2, and the deleted id has no place.
  EXPECT_EQ(state.number(3), 2);
  EXPECT_EQ(state.number(2), std::nullopt);
  // undo removes and returns the latest remaining circle.
  EXPECT_EQ(state.undo()->id, 3);
  // Ids are not reused: after undoing id 3 the next circle gets 4, not 3.
  EXPECT_EQ(state.addCircle({}, 0).id, 4);
  state.clearAll();
  // clearAll leaves nothing for undo to take back.
  EXPECT_EQ(state.undo(), std::nullopt);
  // The id counter survives clearAll, so the next id is 5.
  EXPECT_EQ(state.addCircle({}, 0).id, 5);

  // Equal states have drawn the same circles, and will number the next alike.
  ClipReviewState other(tenSeconds);
  other.addCircle({}, 0);
  EXPECT_NE(other, ClipReviewState(tenSeconds));
  other.undo();
  // Undo empties the circles again, yet the state still differs from a fresh one because its next
  // id is 2, not 1.
  EXPECT_NE(other, ClipReviewState(tenSeconds));
}

TEST(ClipReviewState, CirclesFadeAroundTheirFrame) {
  const ClipReviewState state(tenSeconds);
  // The circle sits on frame 10; its time plays no part in these cases.
  const ClipCircle circle{1, 10, 0, {}, ""};
  struct Case {
    std::int64_t frame, fade;
    double opacity;
  };
  // On the circle's own frame opacity is 1. One frame off with fade 1 gives 0.25, and two off
  // gives 0; fade 0 shows it only on its own frame; three off with fade 3 gives 0.125. The lowest
  // int64 frame must come out 0, so the distance to frame 10 must not wrap.
  const std::vector<Case> cases = {
      {10, 1, 1.0}, {11, 1, 0.25}, {9, 1, 0.25}, {12, 1, 0.0}, {10, 0, 1.0}, {11, 0, 0.0}, {13, 3, 0.125},
      {std::numeric_limits<std::int64_t>::min(), 3, 0.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(state.opacity(circle, c.frame, c.fade), c.opacity) << c.frame;
}

TEST(ClipReviewState, ReadsTheEventsAroundAMoment) {
  const ClipReviewState state(tenSeconds, checkoutEvents());
  // Only events with a marker become markers, here the tap and the hitch.
  EXPECT_EQ(idsOf(state.markers()), (std::vector<std::int64_t>{1, 4}));
  // The feed lists events at or before the moment, newest first.
  EXPECT_EQ(idsOf(state.feed(2.0)), (std::vector<std::int64_t>{3, 2, 1}));
  // A moment just short of 2.0 still includes the request at 2.0, so the feed allows a small
  // tolerance on times.
  EXPECT_EQ(idsOf(state.feed(1.99995)), (std::vector<std::int64_t>{3, 2, 1}));
  // A kind set filters the feed: at 2.3 only the hitch and the tap remain.
  EXPECT_EQ(idsOf(state.feed(2.3, std::set{Kind::tap, Kind::hitch})), (std::vector<std::int64_t>{4, 1}));
  // No event lies at or before 0.5, so the feed is empty.
  EXPECT_TRUE(state.feed(0.5).empty());

  // After sorting, the first event is the tap at 1.0.
  const ClipEvent& tap = state.events[0];
  // Against the tap at 1.0, a moment before it is future, one from 1.0 through 1.5 is hot, and by
  // 1.7 it is past.
  EXPECT_EQ(state.heat(tap, 1.0), "hot");
  EXPECT_EQ(state.heat(tap, 0.999), "future");
  EXPECT_EQ(state.heat(tap, 1.5), "hot");
  EXPECT_EQ(state.heat(tap, 1.7), "past");

  struct Step {
    double moment;
    std::optional<std::int64_t> next, previous;
  };
  // Forward steps fall back on unmarked events; backward steps never do.
  const std::vector<Step> steps = {
      {0, 1, std::nullopt},  {0.96, 4, std::nullopt}, {1.0, 4, std::nullopt}, {1.06, 4, 1},
      {2.2, 5, 1},           {2.26, 6, 4},            {2.45, std::nullopt, 4},
  };
  // An event 0.04 s away counts as current, neither next nor previous, while one 0.06 s away
  // counts. So from 0.96 the tap at 1.0 is skipped for the hitch, and from 1.06 it is the previous
  // event. From 2.2 no marked event lies ahead, so next falls back to the unmarked error at 2.3,
  // skipping the log level with the moment. From 2.26 that error is too close, so next is the
  // screen at 2.4.
  for (const Step& step : steps) {
    const auto next = state.nextEvent(step.moment);
    const auto previous = state.previousEvent(step.moment);
    EXPECT_EQ(next ? std::optional(next->id) : std::nullopt, step.next) << step.moment;
    EXPECT_EQ(previous ? std::optional(previous->id) : std::nullopt, step.previous) << step.moment;
  }
  // With no markers at all, next still finds the unmarked request at 3, but previous finds
  // nothing.
  const ClipReviewState unmarked(tenSeconds, {{1, 0.5, Kind::log, "a", false}, {2, 3, Kind::request, "b", false}});
  EXPECT_EQ(unmarked.nextEvent(1)->id, 2);
  EXPECT_EQ(unmarked.previousEvent(9), std::nullopt);

  // The hitch at 2.2 is chosen over the error at 2.3.
  EXPECT_DOUBLE_EQ(state.suspiciousMoment(), 2.2);
  // With no hitch and no error, the moment is the clip's end, 10 s.
  EXPECT_DOUBLE_EQ(ClipReviewState(tenSeconds, {{1, 1, Kind::log, "x", false}}).suspiciousMoment(), 10);
  // An event flagged as an error counts even though its kind is log.
  EXPECT_DOUBLE_EQ(ClipReviewState(tenSeconds, {{1, 3, Kind::log, "x", true}}).suspiciousMoment(), 3);
}

TEST(ClipReviewState, ContextNamesTheLatestTapOrRequest) {
  const ClipReviewState state(tenSeconds, checkoutEvents());
  // With 2 as the second argument, a request 2.0 s back is still named, while at 4.01 (2.01 s
  // after) nothing is. A gap of 0.049 s still reads "at"; larger gaps are rounded to a tenth, so
  // 1.26 s becomes 1.3. Before the tap at 1.0 there is no cause at all.
  const std::vector<std::pair<double, std::optional<std::string>>> cases = {
      {2.0, "at GET /cart 200"},
      {2.00005, "at GET /cart 200"},
      {2.049, "at GET /cart 200"},
      // Later logs, hitches, errors, screens and others are no cause.
      {2.5, "0.5 s after GET /cart 200"},
      {3.26, "1.3 s after GET /cart 200"},
      {4.0, "2.0 s after GET /cart 200"},
      {4.01, std::nullopt},
      {1.9, "0.9 s after tap Buy"},
      {0.9, std::nullopt},
  };
  for (const auto& [moment, text] : cases) EXPECT_EQ(state.context(moment, 2), text) << moment;
}

TEST(ClipReviewState, MarksCarryTheCircleTimeInTheClip) {
  ClipReviewState state(FrameClock::make(400, 1, 4000).value());
  state.addCircle({{0, 0}, {10, 20}}, 1);  // 2.5 ms rounds away from zero
  // Frame 9000 is past the end and clamps to the last frame, 3999, whose 9997.5 ms rounds to 9998.
  state.addCircle({{5, 5}}, 9000);
  state.setNote("button is cut off", 2);
  const std::vector<Mark> marks = state.marks();
  ASSERT_EQ(marks.size(), 2u);
  // A circle whose note is empty exports no note; mark times are whole milliseconds.
  EXPECT_EQ(marks[0], Mark::make({{0, 0}, {10, 20}}, std::nullopt, std::nullopt, std::nullopt, 3));
  EXPECT_EQ(marks[0].bounds, (Rect{0, 0, 10, 20}));
  EXPECT_EQ(marks[1], Mark::make({{5, 5}}, std::nullopt, std::nullopt, "button is cut off", 9998));
}

TEST(ClipReviewState, ComposesTheTicketNote) {
  ClipReviewState example(hundredths, {{1, 2.96, Kind::tap, "tap Buy", false, "tap"}}, "  Checkout freezes \n");
  // Frame 326 is 3.26 s at 100 frames a second. The note shows it cut to 0:03.2, while the gap
  // after the tap at 2.96 reads 0.3 s.
  example.addCircle({}, 326);
  example.setNote("spinner never stops", 1);
  // The trimmed description forms the first line, followed by one numbered line per circle.
  EXPECT_EQ(example.composedNote(), "Checkout freezes\n1. 0:03.2 (0.3 s after tap Buy): spinner never stops");

  // The description is only whitespace, an ideographic space included, so no first line appears.
  ClipReviewState outOfOrder(hundredths, {{1, 5.0, Kind::request, "GET /x 500", true, "500"}}, " \t\u3000");
  outOfOrder.addCircle({}, 500);
  // Circles 1, 2 and 3 land on frames 500, 100 and 500.
  outOfOrder.addCircle({}, 100);
  outOfOrder.addCircle({}, 500);
  outOfOrder.setNote("first", 2);
  outOfOrder.setNote(" tie later ", 3);
  // Lines follow circle time, not id: id 2 at 1.0 s comes first, and ids 1 and 3, tied at 5.0 s,
  // keep id order. A circle without a note reads "(no note)", and notes keep their spaces.
  EXPECT_EQ(outOfOrder.composedNote(),
            "1. 0:01.0: first\n"
            "2. 0:05.0 (at GET /x 500): (no note)\n"
            "3. 0:05.0 (at GET /x 500):  tie later ");

  // With no circles, a blank description yields an empty note, and a lone description is trimmed
  // with no trailing newline.
  EXPECT_EQ(ClipReviewState(hundredths, {}, "  \n\t ").composedNote(), "");
  EXPECT_EQ(ClipReviewState(hundredths, {}, "\nonly the note\n").composedNote(), "only the note");
}

TEST(ClipReviewState, CirclesLabelCountsTheCircles) {
  ClipReviewState state(tenSeconds);
  EXPECT_EQ(state.circlesLabel(), "Circle anything that looks wrong. Without a circle, the paused frame is sent.");
  state.addCircle({}, 0);
  EXPECT_EQ(state.circlesLabel(), "1 circle \u00B7 click its number to edit or delete it");
  state.addCircle({}, 0);
  EXPECT_EQ(state.circlesLabel(), "2 circles \u00B7 click a number to edit or delete it");
}

// Builds a timeline Event with the given time, kind and summary and an empty last field.
Event timelineEvent(std::int64_t t, Event::Kind kind, std::string summary) { return {t, kind, std::move(summary), {}}; }

// Builds a NetworkRequest field by field; duration and error are optional and default to none.
NetworkRequest request(std::int64_t t, std::string method, std::string url, std::optional<std::int64_t> status,
                       std::optional<std::int64_t> durationMs = std::nullopt,
                       std::optional<std::string> error = std::nullopt) {
  NetworkRequest made;
  made.t = t;
  made.method = std::move(method);
  made.url = std::move(url);
  made.status = status;
  made.durationMs = durationMs;
  made.error = std::move(error);
  return made;
}

TEST(ClipReviewState, TakesTheClipEventsFromTheCapturedTicket) {
  // A ten-second clip: record times run from -10000 (the clip's start) to 0
  // (the capture, which ends it).
  Ticket ticket;
  ticket.timeline = {
      timelineEvent(-9000, Event::Kind::tap, "Tapped Buy"),
      timelineEvent(-8500, Event::Kind::scroll, "Scrolled the list"),
      timelineEvent(-8400, Event::Kind::text, "Typed in search"),
      timelineEvent(-8000, Event::Kind::screen, "Cart"),
      timelineEvent(-7900, Event::Kind::lifecycle, "App became active"),
      timelineEvent(-7800, Event::Kind::log, "a log line"),
      timelineEvent(-7700, Event::Kind::request, "a request"),
      timelineEvent(-7000, Event::Kind::hitch, "Main thread hitch"),
      timelineEvent(-6900, Event::Kind::warning, "Low memory"),
      timelineEvent(-6000, Event::Kind::error, "Payment failed"),
      timelineEvent(-5000, Event::Kind::crash, "SIGABRT"),
      timelineEvent(-4900, Event::Kind::mark, "Circle"),
      timelineEvent(-10001, Event::Kind::tap, "Before the clip"),
      timelineEvent(0, Event::Kind::tap, "Tapped Close"),
      timelineEvent(5, Event::Kind::tap, "After the clip"),
      timelineEvent(-10000, Event::Kind::tap, "Tapped Start"),
  };
  // Requests read as method, decoded path without query, and status, plus "· N ms" when a duration
  // is known. A URL that does not parse is shown whole, and a missing status shows as "?". 404 and
  // 500 are errors with the status as marker, while 200 is not. With no status, the error text
  // stands in for both, and a 500 keeps its status over its error text.
  ticket.network = {
      request(-9000, "GET", "https://api.example.com/v1/cart%20items?x=1", 200, 85),
      request(-6000, "POST", "https://api.example.com/pay", 404),
      request(-4000, "GET", "not a url", std::nullopt),
      request(-3500, "GET", "https://x.example.com/a", std::nullopt, std::nullopt, "timed out"),
      request(-3000, "PUT", "/bad%FF", 500, 12, "reset"),
  };
  // Debug, info and warning lines become logs, while error and fault become errors with no marker;
  // a category prefixes the text in brackets.
  ticket.console = {
      {-9500, LogLine::Level::debug, std::nullopt, "starting"},
      {-9000, LogLine::Level::info, "net", "hello"},
      {-5500, LogLine::Level::warning, std::nullopt, "slow"},
      {-6000, LogLine::Level::error, "pay", "declined"},
      {-5000, LogLine::Level::fault, std::nullopt, "abort"},
  };
  ticket.health = Health{};
  // Hitches read "hitch N ms on main thread" with the hitch marker; -11000 lies before the clip.
  ticket.health->hitches = {{-6970, 90}, {-6940, 250}, {-6910, 300}, {-11000, 80}, {-1000, 40}};

  const Events expected = {
      {12, 0.0, Kind::tap, "Tapped Start", false, "tap"},
      {18, 0.5, Kind::log, "starting", false},
      {1, 1.0, Kind::tap, "Tapped Buy", false, "tap"},
      {13, 1.0, Kind::request, "GET /v1/cart items 200 \u00B7 85 ms", false},
      {19, 1.0, Kind::log, "[net] hello", false},
      {2, 1.5, Kind::other, "Scrolled the list", false},
      {3, 1.6, Kind::other, "Typed in search", false},
      {4, 2.0, Kind::screen, "Cart", false},
      {5, 2.1, Kind::other, "App became active", false},
      {6, 3.0, Kind::hitch, "Main thread hitch", false, "hitch"},
      // 0.03 s from the timeline's hitch: the same stall, dropped; 0.06 s
      // away: another one; 0.03 s after that one: dropped again.
      {23, 3.06, Kind::hitch, "hitch 250 ms on main thread", false, "hitch"},
      {7, 3.1, Kind::other, "Low memory", false},
      {8, 4.0, Kind::error, "Payment failed", true, "error"},
      {14, 4.0, Kind::request, "POST /pay 404", true, "404"},
      {21, 4.0, Kind::error, "[pay] declined", true},
      {20, 4.5, Kind::log, "slow", false},
      {9, 5.0, Kind::error, "SIGABRT", true, "error"},
      {22, 5.0, Kind::error, "abort", true},
      {10, 5.1, Kind::other, "Circle", false},
      {15, 6.0, Kind::request, "GET not a url ?", false},
      {16, 6.5, Kind::request, "GET /a timed out", true, "timed out"},
      // A path whose bytes are no text stays as it was written.
      {17, 7.0, Kind::request, "PUT /bad%FF 500 \u00B7 12 ms", true, "500"},
      {24, 9.0, Kind::hitch, "hitch 40 ms on main thread", false, "hitch"},
      {11, 10.0, Kind::tap, "Tapped Close", false, "tap"},
  };
  // 10000 is the clip length in milliseconds, so a record at -9000 lands at 1.0 s.
  const Events events = ClipReviewState::eventsFrom(ticket, 10000);
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i], expected[i]) << i;

  // An empty ticket, with no health, gives no events.
  EXPECT_TRUE(ClipReviewState::eventsFrom(Ticket{}, 10000).empty());
  // Times far outside the clip cannot overflow into it.
  Ticket extreme;
  extreme.timeline = {timelineEvent(std::numeric_limits<std::int64_t>::max(), Event::Kind::tap, "late"),
                      timelineEvent(std::numeric_limits<std::int64_t>::min(), Event::Kind::tap, "early")};
  extreme.health = Health{};
  extreme.health->hitches = {{std::numeric_limits<std::int64_t>::max(), 1}};
  EXPECT_TRUE(ClipReviewState::eventsFrom(extreme, 10000).empty());
}

}  // namespace
}  // namespace Kestrel::ClipReviewStateTests
