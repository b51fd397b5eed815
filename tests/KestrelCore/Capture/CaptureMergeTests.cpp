/*
 * Tests CaptureMerge::apply, which folds a phone helper's CaptureResult into a ticket the Mac
 * already built, and pairUp, which pairs the Mac's circles with the app's. Each test starts from a
 * fresh, fully populated Mac ticket and a minimal successful reply, then sets only the reply
 * fields under test. Any difference in the merged ticket can therefore be traced to those fields.
 * The cases fix which fields the phone overrides and which the Mac keeps. They also cover how the
 * platform follows the reply's OS name, when the app's mark geometry replaces the Mac's, how
 * targets sort and clear enrichment candidates, and how the two timelines join.
 */
#include "KestrelCore/Capture/CaptureMerge.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::CaptureMergeTests {
namespace {

// Every field gets a distinct value so an assertion can tell the Mac's value from the phone's.
// Each call builds a new ticket, so comparing against a second call compares equal content, not
// identity.
Ticket macTicket() {
  Ticket ticket;
  ticket.id = "20250304-050607-K7QZ";
  ticket.createdAt = Date::fromMicroseconds(1741064767089000);
  ticket.mode = CaptureMode::quick;
  ticket.platform = Platform::other;
  ticket.note = Note{"Total is wrong", Note::Source::voice, "en-US"};
  ticket.app = AppInfo{"Mac guess", "mac.guess", {}, {}, {}, {}};
  ticket.device = DeviceInfo{.model = "Mac", .osName = "macOS", .osVersion = "14"};
  ticket.screen = ScreenInfo{.name = "Mac screen"};
  // Two marks with notes "first" and "second". The circles test checks that these notes survive
  // when the geometry comes from the app.
  ticket.marks = {Mark::make({{1, 1}, {2, 2}}, std::nullopt, std::nullopt, "first"),
                  Mark::make({{3, 3}, {4, 4}}, std::nullopt, std::nullopt, "second")};
  Target macTarget;
  macTarget.label = "from the Mac";
  ticket.targets = {macTarget};
  ticket.attachments.screenshot = ImageData{"image/png", 1, 1, "AA=="};
  // A tap at time 1 and a mark event "circle" at time 3. The timeline test shows only the mark
  // event can survive the merge.
  ticket.timeline = {{1, Event::Kind::tap, "mac tap", {}}, {3, Event::Kind::mark, "circle", {}}};
  ticket.console = {LogLine{}};
  ticket.health = Health{};
  // "kept" exists only on the Mac and "shared" exists on both sides. "capture" ends up as "helper"
  // in every successful merge, whatever either side holds.
  ticket.state = {{"capture", "accessibility"}, {"kept", "yes"}, {"shared", "mac"}};
  ticket.viewTree = "mac tree";
  ticket.uiSnapshots = {UISnapshot{.t = 9}};
  ticket.enrichment = Enrichment{.projectRoot = "/p", .candidates = {ScoredLocation{"A.swift", 3, 0.5, {}}}};
  ticket.pendingReview = true;
  return ticket;
}

// A successful reply carrying nothing but state. Every other field is left empty so the merge must
// fall back to the Mac's values.
CaptureResult phoneReply() {
  CaptureResult result;
  result.id = "req";
  result.ok = true;
  result.state = {{"capture", "phone says"}, {"shared", "phone"}};
  return result;
}

// A target with a rank and a label. `located` adds a source location, which is what makes the
// merge clear the Mac's enrichment candidates.
Target rankedTarget(std::int64_t rank, std::string label, bool located = false) {
  Target target;
  target.rank = rank;
  target.label = std::move(label);
  if (located) target.source = SourceLocation{};
  return target;
}

// Missing labels become "" so target order can be compared as a plain string vector.
std::vector<std::string> labels(const std::vector<Target>& targets) {
  std::vector<std::string> out;
  for (const Target& target : targets) out.push_back(target.label.value_or(""));
  return out;
}

// A reply with ok false is ignored entirely, even when it carries app info. The result must equal
// a fresh Mac ticket.
TEST(CaptureMerge, AFailedReplyLeavesTheTicketAsItIs) {
  CaptureResult reply = phoneReply();
  reply.ok = false;
  reply.app = AppInfo{"Shop", "com.shop", {}, {}, {}, {}};
  EXPECT_EQ(CaptureMerge::apply(reply, macTicket(), {}), macTicket());
}

TEST(CaptureMerge, TakesThePhonesFactsAndKeepsTheMacsOwn) {
  CaptureResult reply = phoneReply();
  reply.app = AppInfo{"Shop", "com.shop", "2.0", {}, {}, {}};
  // The 100-character model checks input cleaning: the merged model is cut to 80 characters
  // followed by an ellipsis.
  reply.device = DeviceInfo{.model = std::string(100, 'x'), .osName = "iOS", .osVersion = "17.4", .scale = 3};
  reply.screen = ScreenInfo{.name = "Checkout"};
  reply.viewTree = "phone tree";
  reply.uiSnapshots = {UISnapshot{.t = 1}};

  const Ticket ticket = macTicket();
  const Ticket merged = CaptureMerge::apply(reply, ticket, {});
  // A successful reply switches the mode to exact, even though the Mac's ticket was quick.
  EXPECT_EQ(merged.mode, CaptureMode::exact);
  EXPECT_EQ(merged.app.name, "Shop");
  EXPECT_EQ(merged.device.model, std::string(80, 'x') + "\u2026");  // cleaned on the way in
  EXPECT_EQ(merged.screen->name, "Checkout");
  EXPECT_EQ(merged.viewTree, "phone tree");
  EXPECT_EQ(merged.uiSnapshots.size(), 1U);
  EXPECT_EQ(merged.uiSnapshots[0].t, 1);
  // Taken from the phone even when it sent none.
  EXPECT_TRUE(merged.console.empty());
  EXPECT_EQ(merged.health, std::nullopt);
  // The Mac's own parts.
  EXPECT_EQ(merged.id, ticket.id);
  EXPECT_EQ(merged.createdAt, ticket.createdAt);
  EXPECT_EQ(merged.note, ticket.note);
  EXPECT_EQ(merged.attachments, ticket.attachments);
  EXPECT_TRUE(merged.pendingReview);
  // Keys are merged rather than replaced. "kept" stays from the Mac, "shared" takes the phone's
  // value, and "capture" becomes "helper" instead of "phone says" or "accessibility".
  EXPECT_EQ(merged.state, (TextMap{{"capture", "helper"}, {"kept", "yes"}, {"shared", "phone"}}));

  // What the phone left out, the Mac's ticket keeps.
  const Ticket bare = CaptureMerge::apply(phoneReply(), ticket, {});
  EXPECT_EQ(bare.app, ticket.app);
  EXPECT_EQ(bare.device, ticket.device);
  EXPECT_EQ(bare.platform, ticket.platform);
  EXPECT_EQ(bare.screen, ticket.screen);
  EXPECT_EQ(bare.viewTree, ticket.viewTree);
  EXPECT_EQ(bare.uiSnapshots, ticket.uiSnapshots);
  EXPECT_EQ(bare.targets, ticket.targets);
  EXPECT_EQ(bare.marks, ticket.marks);
  EXPECT_EQ(bare.enrichment, ticket.enrichment);
  EXPECT_EQ(bare.state.at("capture"), "helper");
}

// The table shows Android OS names win from any platform, in any case and with trailing text such
// as "ANDROID 14". "iOS" replaces other and android but not reactNative, and "iPadOS" leaves macos
// alone. An empty name or no device keeps the platform as it was.
TEST(CaptureMerge, PlatformFollowsTheDeviceTheHelperRunsOn) {
  struct Case {
    std::optional<std::string> osName;  // none: the reply has no device
    Platform before;
    Platform after;
  };
  const std::vector<Case> cases = {
      {"Android", Platform::ios, Platform::android},
      {"ANDROID 14", Platform::reactNative, Platform::android},
      {"iOS", Platform::other, Platform::ios},
      {"iOS", Platform::android, Platform::ios},
      {"iOS", Platform::reactNative, Platform::reactNative},
      {"iPadOS", Platform::macos, Platform::macos},
      {"", Platform::ios, Platform::ios},
      {std::nullopt, Platform::other, Platform::other},
      {std::nullopt, Platform::android, Platform::android},
  };
  for (const Case& c : cases) {
    CaptureResult reply = phoneReply();
    if (c.osName) reply.device = DeviceInfo{.osName = *c.osName};
    Ticket ticket = macTicket();
    ticket.platform = c.before;
    // The failure message prints the OS name and the numeric platform so a failing row can be
    // found.
    EXPECT_EQ(CaptureMerge::apply(reply, ticket, {}).platform, c.after)
        << c.osName.value_or("(no device)") << " on " << static_cast<int>(c.before);
  }
}

// The app sends two marks, the same count as the Mac's. Each merged mark takes points, bounds,
// frameIndex and clipMs from the app's mark at the same index, but keeps the Mac's note rather
// than "app note".
TEST(CaptureMerge, CirclesTakeTheAppsGeometryOnlyWhenTheCountsAgree) {
  const std::vector<Mark> app = {Mark::make({{10, 10}, {20, 20}}, std::nullopt, 4, "app note", 250),
                                 Mark::make({{30, 30}, {40, 40}}, Rect{0, 0, 99, 99})};
  const Ticket merged = CaptureMerge::apply(phoneReply(), macTicket(), app);
  ASSERT_EQ(merged.marks.size(), 2U);
  EXPECT_EQ(merged.marks[0].points, app[0].points);
  EXPECT_EQ(merged.marks[0].bounds, app[0].bounds);
  EXPECT_EQ(merged.marks[0].frameIndex, 4);
  EXPECT_EQ(merged.marks[0].clipMs, 250);
  EXPECT_EQ(merged.marks[0].note, "first");
  EXPECT_EQ(merged.marks[1].bounds, (Rect{0, 0, 99, 99}));
  EXPECT_EQ(merged.marks[1].note, "second");

  // Three app marks against two Mac marks: with unequal counts apply keeps the Mac's marks
  // untouched. pairUp still yields two pairs here.
  std::vector<Mark> three = app;
  three.push_back(app[0]);
  EXPECT_EQ(CaptureMerge::apply(phoneReply(), macTicket(), three).marks, macTicket().marks);
  EXPECT_EQ(CaptureMerge::pairUp(macTicket().marks, three).size(), 2U);
}

// Ranks 2, 1, 2 give "b", "a", "c": ascending by rank, with the two rank-2 targets kept in reply
// order.
TEST(CaptureMerge, TargetsByRankAndTheirSourceClearsTheMacsCandidates) {
  CaptureResult reply = phoneReply();
  reply.targets = {rankedTarget(2, "a"), rankedTarget(1, "b"), rankedTarget(2, "c")};
  Ticket merged = CaptureMerge::apply(reply, macTicket(), {});
  EXPECT_EQ(labels(merged.targets), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(merged.enrichment, macTicket().enrichment);  // no source among them

  // Once any target carries a source, the Mac's enrichment candidates are cleared while its
  // projectRoot stays.
  reply.targets[2] = rankedTarget(2, "c", true);
  merged = CaptureMerge::apply(reply, macTicket(), {});
  ASSERT_TRUE(merged.enrichment);
  EXPECT_TRUE(merged.enrichment->candidates.empty());
  EXPECT_EQ(merged.enrichment->projectRoot, "/p");

  // Clearing candidates does not create enrichment: a ticket without it stays without it.
  Ticket unenriched = macTicket();
  unenriched.enrichment.reset();
  EXPECT_EQ(CaptureMerge::apply(reply, unenriched, {}).enrichment, std::nullopt);
}

// The phone sends a tap at 5 and a log at 2 but no mark. The Mac's mark "circle" at 3 joins them
// and its tap at 1 is dropped, so sorting by time gives log, circle, tap.
TEST(CaptureMerge, TimelineJoinsTheMacsCirclesUnlessThePhoneHasItsOwn) {
  CaptureResult reply = phoneReply();
  reply.timeline = {{5, Event::Kind::tap, "tap", {}}, {2, Event::Kind::log, "log", {}}};
  std::vector<Event> merged = CaptureMerge::apply(reply, macTicket(), {}).timeline;
  ASSERT_EQ(merged.size(), 3U);
  EXPECT_EQ(merged[0].summary, "log");
  EXPECT_EQ(merged[1].summary, "circle");
  EXPECT_EQ(merged[2].summary, "tap");

  // Equal times keep their order: the phone's before the Mac's.
  reply.timeline = {{3, Event::Kind::log, "same time", {}}, {7, Event::Kind::mark, "phone circle", {}}};
  // The phone has its own mark event at 7, so the Mac's circle is left out and only the phone's
  // two events remain.
  merged = CaptureMerge::apply(reply, macTicket(), {}).timeline;
  ASSERT_EQ(merged.size(), 2U);
  EXPECT_EQ(merged[0].summary, "same time");
  EXPECT_EQ(merged[1].summary, "phone circle");

  // The phone's log and the Mac's circle share time 3. The sort keeps the phone's event first.
  reply.timeline = {{3, Event::Kind::log, "same time", {}}};
  merged = CaptureMerge::apply(reply, macTicket(), {}).timeline;
  ASSERT_EQ(merged.size(), 2U);
  EXPECT_EQ(merged[0].summary, "same time");
  EXPECT_EQ(merged[1].summary, "circle");
}

}  // namespace
}  // namespace Kestrel::CaptureMergeTests
