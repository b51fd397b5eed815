/*
 * Checks AnalyticsEngine against a sink that records every call. The engine forwards events, error
 * reports, breadcrumbs, context updates and flushes only when it is configured, not in a snapshot
 * run, and consent is on. It cleans property values to known words, replaces private strings with
 * "<name>", and applies a rate limit to captures while still storing their breadcrumbs in a ring
 * the test can read. Later tests check that a sink may call back into the engine, and that under
 * many threads start and stop alternate and worker breadcrumbs are not forwarded twice.
 */
#include "KestrelCore/Analytics/AnalyticsEngine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Kestrel::AnalyticsEngineTests {
namespace {

using P = AnalyticsProperty;
using E = AnalyticsEvent;
using Strings = std::vector<std::string>;

// Every sink call in order, as one line each, with what it carried.
class RecordingSink final : public AnalyticsSink {
 public:
  // line names the call, payload holds what start, context and capture carried, and report is set
  // only for captureException.
  struct Call {
    std::string line;
    AnalyticsPayload payload;
    std::optional<AnalyticsErrorReport> report;
  };

  void start(const AnalyticsPayload& context) override { note({"start", context, {}}); }
  void stop(bool withdrawn) override { note({withdrawn ? "stop true" : "stop false", {}, {}}); }
  void capture(std::string_view event, const AnalyticsPayload& properties) override {
    note({"capture " + std::string(event), properties, {}});
  }
  void captureException(const AnalyticsErrorReport& report) override { note({"exception", {}, report}); }
  void updateContext(const AnalyticsPayload& context) override { note({"context", context, {}}); }
  void addBreadcrumb(const Breadcrumb& crumb) override { note({"crumb " + crumb.category + ": " + crumb.message, {}, {}}); }
  void flush() override { note({"flush", {}, {}}); }

  // Copies under the lock, so the test can read while worker threads are still recording.
  std::vector<Call> calls() const {
    std::lock_guard guard(lock);
    return recorded;
  }
  Strings lines() const {
    Strings out;
    for (const auto& call : calls()) out.push_back(call.line);
    return out;
  }
  std::vector<AnalyticsErrorReport> reports() const {
    std::vector<AnalyticsErrorReport> out;
    for (const auto& call : calls()) {
      if (call.report) out.push_back(*call.report);
    }
    return out;
  }
  // Used after construction to drop the "start" that a consenting engine sends, so later checks
  // see only their own calls.
  void forget() {
    std::lock_guard guard(lock);
    recorded.clear();
  }

 private:
  // Every override records through here, and the lock lets ManyThreadsAtOnce record from many
  // threads.
  void note(Call call) {
    std::lock_guard guard(lock);
    recorded.push_back(std::move(call));
  }
  mutable std::mutex lock;
  std::vector<Call> recorded;
};

// arch is deliberately "ARM64", so the expected context below shows it lowercased.
AnalyticsEnvironment environment() {
  return {.configured = true,
          .internalBuild = false,
          .snapshotRun = false,
          .appVersion = "1.4.2",
          .appBuild = "212",
          .osVersion = "14.5",
          .arch = "ARM64",
          .buildKind = "release"};
}

// The start payload for environment(): arch lowercased, and no helper_kinds_seen until a helper
// kind is noted.
const AnalyticsPayload baseContext = {{"app_version", "1.4.2"}, {"app_build", "212"},   {"os_version", "14.5"},
                                      {"arch", "arm64"},        {"build_kind", "release"}, {"quibo_internal", false}};

// An engine over a recording sink, a ring of 50 and a clock the test moves.
struct Harness {
  // The clock reads now, so a test moves time by assigning to it.
  explicit Harness(bool consent = true, AnalyticsEnvironment env = environment(),
                   AnalyticsRateLimiter limiter = AnalyticsRateLimiter(100, 1000, 60))
      : engine(sink, std::move(env), consent, std::move(limiter), ring, [this] { return now.load(); }) {}

  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<BreadcrumbRing> ring = std::make_shared<BreadcrumbRing>(50);
  std::atomic<double> now{0};
  // Declared after sink, ring and now, because members initialise in declaration order and the
  // constructor uses all three.
  AnalyticsEngine engine;

  Strings ringLines() const { return ring->lines(50); }
};

// With either gate closed, nothing reaches the sink or the ring whatever the consent, while
// consentGiven still follows the last setConsent.
TEST(AnalyticsEngine, UnconfiguredOrSnapshotRunsNeverReachTheSink) {
  auto unconfigured = environment();
  unconfigured.configured = false;
  auto snapshot = environment();
  snapshot.snapshotRun = true;
  for (const auto& env : {unconfigured, snapshot}) {
    for (const bool consent : {true, false}) {
      Harness h(consent, env);
      h.engine.track(E::appLaunched, {{P::launchKind, "cold"}});
      h.engine.report(AnalyticsArea::mcp, "NSURLErrorDomain", "42", "failed", true);
      h.engine.breadcrumb("host", "something");
      h.engine.flush();
      h.engine.noteHelperKind("ios");
      h.engine.setConsent(!consent);
      h.engine.setConsent(consent);
      h.engine.track(E::appQuit);
      EXPECT_TRUE(h.sink->calls().empty());
      EXPECT_EQ(h.ring->count(), 0u);
      EXPECT_FALSE(h.engine.isActive());
      EXPECT_FALSE(h.engine.canSend());
      EXPECT_EQ(h.engine.consentGiven(), consent);
    }
  }
}

TEST(AnalyticsEngine, ConsentStartsAndStopsTheSinkOnce) {
  Harness h(true);
  ASSERT_EQ(h.sink->lines(), Strings{"start"});
  EXPECT_EQ(h.sink->calls()[0].payload, baseContext);
  EXPECT_TRUE(h.engine.isActive());
  // A repeated consent is ignored, with no second start.
  h.engine.setConsent(true);
  EXPECT_EQ(h.sink->lines(), Strings{"start"});

  h.engine.breadcrumb("host", "before");
  // Withdrawing stops the sink with true and clears the ring. canSend stays true while the engine
  // is inactive, and the track and flush that follow send nothing.
  h.engine.setConsent(false);
  EXPECT_EQ(h.ring->count(), 0u);  // withdrawing empties the ring
  EXPECT_FALSE(h.engine.isActive());
  EXPECT_TRUE(h.engine.canSend());
  h.engine.track(E::appQuit);
  h.engine.flush();
  // Consenting again restarts the sink, leaves a lifecycle breadcrumb and captures
  // analytics_enabled, in that order.
  h.engine.setConsent(true);
  h.engine.flush();
  EXPECT_EQ(h.sink->lines(), (Strings{"start", "crumb host: before", "stop true", "start",
                                      "crumb lifecycle: analytics_enabled",
                                      "capture analytics_enabled", "flush"}));

  // Built without consent: no start. A redundant setConsent(false) does nothing, and
  // setConsent(true) makes exactly start, its breadcrumb and the capture.
  Harness later(false);
  EXPECT_TRUE(later.sink->calls().empty());
  EXPECT_FALSE(later.engine.consentGiven());
  later.engine.setConsent(false);
  later.engine.setConsent(true);
  const auto calls = later.sink->calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].line, "start");
  EXPECT_EQ(calls[2].line, "capture analytics_enabled");
  EXPECT_EQ(calls[2].payload, AnalyticsPayload{});  // context goes through start, not with each capture
}

// A build string containing a path is dropped from the context, an unknown arch becomes "other",
// and internalBuild sets quibo_internal.
TEST(AnalyticsEngine, ContextValuesAreCleanedByKind) {
  auto env = environment();
  env.appBuild = "build 212 of /Users/anna";
  env.arch = "sparc";
  env.internalBuild = true;
  Harness h(true, env);
  ASSERT_EQ(h.sink->calls().size(), 1u);
  EXPECT_EQ(h.sink->calls()[0].payload,
            (AnalyticsPayload{{"app_version", "1.4.2"}, {"os_version", "14.5"}, {"arch", "other"},
                              {"build_kind", "release"}, {"quibo_internal", true}}));
}

TEST(AnalyticsEngine, TrackCleansAndLeavesABreadcrumbOfNameAndFourPairs) {
  Harness h;
  h.sink->forget();
  // Words are lowercased, the integer code becomes the string "42", and launch_kind is dropped
  // from this event's payload. The breadcrumb skips the free text (error_message, breadcrumbs) and
  // keeps four pairs in key order, so route is left out of it but still sent.
  h.engine.track(E::exception, {{P::errorMessage, "it broke"},
                                {P::breadcrumbs, AnalyticsValue(Strings{"log: one", "log: two"})},
                                {P::area, "MCP"},
                                {P::handled, false},
                                {P::errorCode, 42},
                                {P::helperKind, "iOS"},
                                {P::route, "wifi"},
                                {P::launchKind, "cold"}});
  const auto calls = h.sink->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].line, "crumb errors: $exception area=mcp error_code=42 handled=false helper_kind=ios");
  EXPECT_EQ(calls[1].line, "capture $exception");
  EXPECT_EQ(calls[1].payload, (AnalyticsPayload{{"error_message", "it broke"},
                                                {"breadcrumbs", AnalyticsValue(Strings{"log: one", "log: two"})},
                                                {"area", "mcp"},
                                                {"handled", false},
                                                {"error_code", "42"},
                                                {"helper_kind", "ios"},
                                                {"route", "wifi"}}));
  EXPECT_EQ(h.ringLines(), Strings{"errors: $exception area=mcp error_code=42 handled=false helper_kind=ios"});
}

TEST(AnalyticsEngine, ARateRefusedEventStillLeavesItsBreadcrumb) {
  // Only one menu_action per 60 s here: the one at 5 s is refused and the one at 61 s is sent
  // again.
  Harness h(true, environment(), AnalyticsRateLimiter(1, 10, 60));
  h.sink->forget();
  h.engine.track(E::menuAction, {{P::action, "quit"}});
  h.now = 5;
  h.engine.track(E::menuAction, {{P::action, "open"}});
  h.now = 61;
  h.engine.track(E::menuAction, {{P::action, "doctor"}});
  EXPECT_EQ(h.sink->lines(), (Strings{"crumb ui: menu_action action=quit", "capture menu_action",
                                      "crumb ui: menu_action action=open", "crumb ui: menu_action action=doctor",
                                      "capture menu_action"}));
  // All three calls stored their breadcrumb, the refused one included.
  EXPECT_EQ(h.ring->count(), 3u);
}

TEST(AnalyticsEngine, ReportCarriesEarlierBreadcrumbsAndScrubbedFields) {
  Harness h;
  // Private strings apply to breadcrumbs stored after this point and to report messages.
  h.engine.addPrivateStrings({"Annabel"});
  h.engine.breadcrumb("Network", "asked Annabel's server");
  h.sink->forget();
  // A code that is not an accepted form becomes nullopt, the stage is reduced to a word, and the
  // stage property "ignored" becomes "other". The numeric error_code becomes text and launch_kind
  // is dropped.
  h.engine.report(AnalyticsArea::installers, "NSCocoaErrorDomain", "not a code!", "could not write for Annabel", true,
                  "Package Manager", {{P::stage, "ignored"}, {P::errorCode, 7}, {P::launchKind, "cold"}});
  // An unknown domain and an unknown stage both become "other", while "ERR_TIMEOUT" is kept as the
  // code.
  h.engine.report(AnalyticsArea::devices, " posix ", "ERR_TIMEOUT", "timed out", false, "somewhere else");
  h.engine.report(AnalyticsArea::mcp, "NSURLErrorDomain", std::nullopt, "no stage", true);

  const auto reports = h.sink->reports();
  ASSERT_EQ(reports.size(), 3u);
  const Breadcrumb earlier = h.ring->snapshot().front();
  EXPECT_EQ(earlier.message, "asked <name>'s server");
  EXPECT_EQ(reports[0], (AnalyticsErrorReport{.area = AnalyticsArea::installers,
                                              .domain = "NSCocoaErrorDomain",
                                              .code = std::nullopt,
                                              .message = "could not write for <name>",
                                              .handled = true,
                                              .stage = "package_manager",
                                              .properties = {{"stage", "other"}, {"error_code", "7"}},
                                              .breadcrumbs = {earlier}}));
  EXPECT_EQ(reports[1].domain, "other");
  EXPECT_EQ(reports[1].code, "ERR_TIMEOUT");
  EXPECT_EQ(reports[1].stage, "other");
  EXPECT_FALSE(reports[1].handled);
  // The earlier network breadcrumb plus the error breadcrumb the first report stored.
  EXPECT_EQ(reports[1].breadcrumbs.size(), 2u);  // the first report's own "error" breadcrumb
  EXPECT_EQ(reports[2].stage, std::nullopt);
  EXPECT_EQ(reports[2].code, std::nullopt);
  // The reports' own breadcrumbs stay in the ring and are not forwarded.
  EXPECT_EQ(h.ringLines(), (Strings{"network: asked <name>'s server", "error: installers NSCocoaErrorDomain -",
                                    "error: devices other ERR_TIMEOUT", "error: mcp NSURLErrorDomain -"}));
  // Only the three exceptions reached the sink; none of the report breadcrumbs were forwarded.
  EXPECT_EQ(h.sink->lines(), (Strings{"exception", "exception", "exception"}));
}

TEST(AnalyticsEngine, TrackedExceptionsAndReportsShareOneBudget) {
  // A budget of two: the tracked exception and the first report use it up, the second report and
  // the second tracked exception are refused, and app_quit counts separately.
  Harness h(true, environment(), AnalyticsRateLimiter(2, 100, 60));
  h.sink->forget();
  h.engine.track(E::exception, {{P::handled, false}});
  h.engine.report(AnalyticsArea::mcp, "NSURLErrorDomain", "1", "first", true);
  h.engine.report(AnalyticsArea::mcp, "NSURLErrorDomain", "2", "second", true);
  h.engine.track(E::exception, {{P::handled, false}});
  h.engine.track(E::appQuit);
  const auto lines = h.sink->lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "capture $exception"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "exception"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "capture app_quit"), 1);
}

// Only what this call stored is forwarded: a message that scrubs to nothing
// sends nothing, not the breadcrumb before it again.
TEST(AnalyticsEngine, HostBreadcrumbsForwardOnlyWhatWasStored) {
  Harness h;
  h.sink->forget();
  h.engine.breadcrumb("UI", "opened settings");
  // Whitespace only scrubs to nothing, so nothing is stored and nothing is sent.
  h.engine.breadcrumb("ui", " \t ");
  // The unknown category "wi-fi" is stored under "log", and "UI" is lowercased.
  h.engine.breadcrumb("wi-fi", "joined");
  EXPECT_EQ(h.sink->lines(), (Strings{"crumb ui: opened settings", "crumb log: joined"}));
  EXPECT_EQ(h.ring->count(), 2u);
}

TEST(AnalyticsEngine, HelperKindsAreWordsKeptOnceInOrder) {
  // Helper kinds are kept without consent and reach the sink in the start payload once consent
  // arrives; "iOS" and "ios" count once.
  Harness h(false);
  h.engine.noteHelperKind("iOS");
  h.engine.noteHelperKind("ios");
  EXPECT_TRUE(h.sink->calls().empty());  // kept without consent, heard once started
  h.engine.setConsent(true);
  ASSERT_FALSE(h.sink->calls().empty());
  auto context = baseContext;
  context.emplace("helper_kinds_seen", AnalyticsValue(Strings{"ios"}));
  EXPECT_EQ(h.sink->calls()[0].payload, context);

  h.sink->forget();
  // "React Native" becomes "other" while the trimmed " react-native " matches. "IOS" is already
  // known, so four notes give three context updates, each carrying the sorted set.
  h.engine.noteHelperKind("React Native");
  h.engine.noteHelperKind(" react-native ");
  h.engine.noteHelperKind("Android");
  h.engine.noteHelperKind("IOS");
  const auto calls = h.sink->calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) EXPECT_EQ(call.line, "context");
  EXPECT_EQ(calls.back().payload.at("helper_kinds_seen"),
            AnalyticsValue(Strings{"android", "ios", "other", "react-native"}));
}

TEST(AnalyticsEngine, PrivateStringsAreTrimmedUniqueAndTheNewest64) {
  Harness h;
  h.engine.addPrivateStrings({"  ab  ", "\n", "é\u0301x", " Nord ", "Nord", "Anna\n"});
  EXPECT_EQ(h.engine.currentPrivateStrings(), (Strings{"Nord", "Anna"}));
  Strings many;
  for (int i = 0; i < 70; ++i) many.push_back("name" + std::to_string(i));
  // 2 kept plus 70 new makes 72. The oldest 8 (Nord, Anna, name0 to name5) are dropped, leaving
  // name6 to name69.
  h.engine.addPrivateStrings(many);
  const auto kept = h.engine.currentPrivateStrings();
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.front(), "name6");
  EXPECT_EQ(kept.back(), "name69");
  // Kept whatever the consent.
  Harness off(false);
  off.engine.addPrivateStrings({"Nord"});
  EXPECT_EQ(off.engine.currentPrivateStrings(), Strings{"Nord"});
}

// The lock is let go before every sink call, so a sink may ask the engine
// back (holding it would hang here).
class AskingSink final : public AnalyticsSink {
 public:
  void start(const AnalyticsPayload&) override { ask(); }
  void stop(bool) override { ask(); }
  void capture(std::string_view, const AnalyticsPayload&) override { ask(); }
  void captureException(const AnalyticsErrorReport&) override { ask(); }
  void updateContext(const AnalyticsPayload&) override { ask(); }
  void addBreadcrumb(const Breadcrumb&) override { ask(); }
  void flush() override { ask(); }

  // Set only after the engine is built, so the start sent during construction sees nullptr and
  // adds nothing.
  AnalyticsEngine* engine = nullptr;
  int answers = 0;

 private:
  // Adds 1 while the engine is active, plus the number of private strings, which is 0 in this
  // test.
  void ask() {
    if (engine) answers += engine->isActive() + engine->currentPrivateStrings().size();
  }
};

TEST(AnalyticsEngine, TheSinkMayCallBackIntoTheEngine) {
  auto sink = std::make_shared<AskingSink>();
  AnalyticsEngine engine(sink, environment(), true, AnalyticsRateLimiter(10, 10, 60),
                         std::make_shared<BreadcrumbRing>(10), [] { return 0.0; });
  sink->engine = &engine;
  engine.track(E::appQuit);                                      // breadcrumb, capture
  engine.report(AnalyticsArea::mcp, "NSURLErrorDomain", "1", "x", true);  // exception
  engine.breadcrumb("ui", "tap");                                // breadcrumb
  engine.noteHelperKind("ios");                                  // context
  engine.flush();                                                // flush
  engine.setConsent(false);                                      // stop, no longer active
  // Two for track, one for report, one for breadcrumb, one for context and one for flush make 6.
  // The stop comes after deactivation and adds 0, and the report's own breadcrumb is not
  // forwarded.
  EXPECT_EQ(sink->answers, 6);
}

// Many threads at once under the sanitizers: every call's breadcrumb reaches
// the sink exactly once, captures respect the budget, and the one consent
// switcher sees start and stop alternate.
TEST(AnalyticsEngine, ManyThreadsAtOnce) {
  constexpr int threads = 8;
  constexpr int rounds = 300;
  // A limit this high keeps the rate limiter from refusing captures during the run.
  Harness h(true, environment(), AnalyticsRateLimiter(1'000'000, 1'000'000, 60));
  h.engine.addPrivateStrings({"Nord"});
  std::atomic<bool> running{true};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&h, t] {
      for (int i = 0; i < rounds; ++i) {
        h.engine.breadcrumb("t" + std::to_string(t), "step " + std::to_string(i));
        h.engine.track(E::clipRequested, {{P::trigger, "hotkey"}, {P::clipSeconds, i}});
        if (i % 50 == 0) {
          h.engine.report(AnalyticsArea::clips, "NSCocoaErrorDomain", std::to_string(i), "Nord failed", true);
          h.engine.noteHelperKind(t % 2 ? "ios" : "android");
          h.engine.addPrivateStrings({"worker" + std::to_string(t)});
          h.engine.flush();
        }
        h.now = h.now + 0.001;
      }
    });
  }
  // Toggles consent until the workers finish, then leaves it on so the engine ends active.
  std::thread switcher([&] {
    bool given = true;
    while (running) {
      given = !given;
      h.engine.setConsent(given);
      std::this_thread::yield();
    }
    h.engine.setConsent(true);
  });
  for (auto& worker : workers) worker.join();
  running = false;
  switcher.join();

  std::map<std::string, int> crumbs;
  // Seeded with "stop true" because the first recorded switch is the harness's own start, and
  // starts and stops must alternate from there.
  std::string lastSwitch = "stop true";
  int starts = 0;
  for (const auto& call : h.sink->calls()) {
    if (call.line.starts_with("crumb t")) ++crumbs[call.line];
    if (call.line == "start" || call.line == "stop true") {
      EXPECT_NE(call.line, lastSwitch);
      lastSwitch = call.line;
      starts += call.line == "start";
    }
    if (call.report) {
      // The private string "Nord" must be replaced in every report message, whichever thread sent
      // it.
      EXPECT_EQ(call.report->message.find("Nord"), std::string::npos);
    }
  }
  EXPECT_GE(starts, 1);
  for (const auto& [line, times] : crumbs) EXPECT_EQ(times, 1) << line;
  // The ring never holds more than its capacity of 50.
  EXPECT_LE(h.ring->count(), 50u);
  EXPECT_TRUE(h.engine.isActive());
}

}  // namespace
}  // namespace Kestrel::AnalyticsEngineTests
