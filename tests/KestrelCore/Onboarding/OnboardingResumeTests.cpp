/*
 * Checks the pure decisions behind resuming onboarding across restarts. progress ranks the facts
 * about one permission, and restartPlan and beforeRestart turn relaunch-bound permissions into a
 * plan and the state stored first. resumeStep decides whether a saved state is fresh enough to
 * resume, and afterRelaunch re-checks each awaited permission. encode and decode give the on-disk
 * JSON form.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/Onboarding/OnboardingResume.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::OnboardingResumeTests {
namespace {

using namespace TestSupport;
using namespace OnboardingResume;
using After = AfterRelaunch::Kind;

// Seconds in a day, used to place save ages around the fourteen-day cutoff.
constexpr double day = 86400;

// Times are offsets in seconds from one fixed base, so at(0) is the save time used by saved() and
// at(x) is x seconds later.
Date at(double seconds) { return Date::fromSecondsSince1970(1'800'000'000 + seconds); }

// A state at step 3 with steps 0 to 2 completed, both optional strings empty and saved at at(0);
// only the relaunch count and awaited permissions vary.
OnboardingState saved(std::int64_t relaunches = 0, std::vector<std::string> awaiting = {}) {
  return {3, {0, 1, 2}, std::nullopt, {"claudeCode"}, std::nullopt, std::move(awaiting), relaunches, at(0)};
}

// Order decides: granted wins even when skipped is set, and returning from settings without
// opening them still gives notAsked. A return plus appliesOnRelaunch or deniedInPlace gives
// needsRelaunch, while a return with neither gives waiting.
TEST(OnboardingResume, ProgressTakesTheFirstRuleThatApplies) {
  struct Case {
    PermissionFacts facts;
    Progress expected;
  };
  const Case cases[] = {
      {{.granted = true, .skipped = true}, Progress::granted},
      {{.asked = true, .skipped = true, .deniedInPlace = true}, Progress::skipped},
      {{.asked = true, .openedSettings = true, .appliesOnRelaunch = true}, Progress::waiting},
      {{.openedSettings = true, .returnedFromSettings = true, .appliesOnRelaunch = true}, Progress::needsRelaunch},
      {{.asked = true, .openedSettings = true, .returnedFromSettings = true, .deniedInPlace = true},
       Progress::needsRelaunch},
      {{.asked = true, .deniedInPlace = true}, Progress::denied},
      {{.openedSettings = true, .returnedFromSettings = true}, Progress::waiting},
      {{.returnedFromSettings = true, .appliesOnRelaunch = true}, Progress::notAsked},
      {{}, Progress::notAsked},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(progress(cases[i].facts), cases[i].expected) << i;
}

// Only needsRelaunch permissions enter the plan, in input order, with a singular title for one and
// a counted title otherwise; no such permission means no plan.
TEST(OnboardingResume, RestartPlanAndTheStateStoredBeforeIt) {
  EXPECT_EQ(restartPlan({{"screen", Progress::granted}, {"mic", Progress::denied}}), std::nullopt);
  EXPECT_EQ(restartPlan({{"screen", Progress::needsRelaunch}}), (RestartPlan{{"screen"}, "One quick restart"}));
  const std::optional<RestartPlan> plan = restartPlan(
      {{"accessibility", Progress::needsRelaunch}, {"mic", Progress::waiting}, {"screen", Progress::needsRelaunch}});
  ASSERT_TRUE(plan);
  EXPECT_EQ(*plan, (RestartPlan{{"accessibility", "screen"}, "Restart once to finish 2 permissions"}));

  OnboardingState state = saved(1);
  state.projectRoot = "/Users/sam/Shop";
  EXPECT_TRUE(canRestart(state));
  OnboardingState expected = state;
  expected.awaitingRelaunch = {"accessibility", "screen"};
  expected.relaunches = 2;
  expected.savedAt = at(99);
  // beforeRestart copies the state, sets the awaited list from the plan, adds one relaunch and
  // stamps the given time; with relaunches now 2, canRestart is false.
  const OnboardingState stored = beforeRestart(state, *plan, at(99));
  EXPECT_EQ(stored, expected);
  EXPECT_FALSE(canRestart(stored));
  // At INT64_MAX the count stays put instead of overflowing.
  EXPECT_EQ(beforeRestart(saved(INT64_MAX), *plan, at(1)).relaunches, INT64_MAX);
}

// 14 * day is 1,209,600 seconds. An age just under it resumes at step 3 and exactly that age does
// not. A negative age (clock behind the save) still resumes, and a finished onboarding never does.
TEST(OnboardingResume, ResumesAFreshStateAtItsStep) {
  struct Case {
    double age;
    bool done;
    std::optional<std::int64_t> step;
  };
  const Case cases[] = {
      {14 * day - 3600, false, 3}, {14 * day - 0.001, false, 3}, {14 * day, false, std::nullopt},
      {-day, false, 3},            {0, true, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(resumeStep(saved(), c.done, at(c.age)), c.step) << c.age;
  EXPECT_EQ(resumeStep(std::nullopt, false, at(0)), std::nullopt);
}

TEST(OnboardingResume, AfterRelaunchAsksOncePerAwaitedPermission) {
  std::vector<std::string> asked;
  // The inner lambda copies granted because the parameter dies when grantedOnly returns; asked
  // records each query so the test can check every awaited permission is asked once, in order.
  const auto grantedOnly = [&](std::set<std::string> granted) {
    return [&asked, granted](const std::string& permission) {
      asked.push_back(permission);
      return granted.contains(permission);
    };
  };
  struct Case {
    OnboardingState state;
    std::set<std::string> granted;
    AfterRelaunch expected;
  };
  // Nothing awaited resumes, and all granted gives welcomeBack with the full list. Otherwise the
  // ungranted ones are retried after one relaunch and offered for skipping after two.
  const Case cases[] = {
      {saved(2), {}, {After::resume, {}}},
      {saved(1, {"screen", "mic"}), {"screen", "mic"}, {After::welcomeBack, {"screen", "mic"}}},
      {saved(1, {"screen", "mic", "camera"}), {"mic"}, {After::retry, {"screen", "camera"}}},
      {saved(2, {"screen", "mic"}), {"screen"}, {After::offerSkip, {"mic"}}},
  };
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_EQ(afterRelaunch(c.state, grantedOnly(c.granted)), c.expected);
    EXPECT_EQ(asked, c.state.awaitingRelaunch);
  }
}

// encode pretty-prints with sorted keys, " : " separators and two-space indent, omits empty
// optionals, and writes savedAt in UTC ISO 8601 with milliseconds.
TEST(OnboardingResume, FileFormIsPrettyWithSortedKeysAndReadsLeniently) {
  const OnboardingState state{4,         {1, 2, 3}, std::nullopt, {"claudeCode", "cursor"}, std::nullopt,
                              {"screen"}, 1,         Date::fromMicroseconds(1'781'000'000'123'000)};
  const std::string golden = R"({
  "awaitingRelaunch" : [
    "screen"
  ],
  "completed" : [
    1,
    2,
    3
  ],
  "connectedAgents" : [
    "claudeCode",
    "cursor"
  ],
  "relaunches" : 1,
  "savedAt" : "2026-06-09T10:13:20.123Z",
  "step" : 4
})";
  EXPECT_EQ(encode(state), golden);
  EXPECT_EQ(decode(golden), state);
  EXPECT_EQ(fileName, "onboarding.json");
  EXPECT_EQ(resumeFlag, "--resume-onboarding");

  OnboardingState full = state;
  full.projectRoot = "/Users/sam/Shop";
  full.pendingApprovalDevice = "Sam's iPhone";
  EXPECT_EQ(decode(encode(full)), full);
  EXPECT_EQ(keysOf(encode(full)),
            (std::set<std::string>{"awaitingRelaunch", "completed", "connectedAgents", "pendingApprovalDevice",
                                   "projectRoot", "relaunches", "savedAt", "step"}));

  // decode accepts a timestamp without fractional seconds and ignores unknown keys.
  nlohmann::json json = nlohmann::json::parse(golden);
  json["savedAt"] = "2026-06-09T10:13:20Z";
  json["extra"] = {1, 2};
  OnboardingState whole = state;
  whole.savedAt = *Date::parseISO8601("2026-06-09T10:13:20Z");
  EXPECT_EQ(decode(json.dump()), whole);

  const auto without = [&](const char* key) {
    nlohmann::json less = nlohmann::json::parse(golden);
    less.erase(key);
    return less.dump();
  };
  const auto with = [&](const char* key, nlohmann::json value) {
    nlohmann::json changed = nlohmann::json::parse(golden);
    changed[key] = std::move(value);
    return changed.dump();
  };
  // Each input must decode to nullopt: broken or empty JSON, a non-object, a lone 0xff byte, any
  // missing required key, an unparseable timestamp, or a wrongly typed value, including a
  // non-integral step.
  for (const std::string& bad :
       {std::string("{"), std::string(""), std::string("[]"), std::string("\xff"), without("relaunches"),
        without("savedAt"), without("step"), without("completed"), without("connectedAgents"),
        without("awaitingRelaunch"), with("savedAt", "yesterday"), with("savedAt", "2026-06-09 10:13:20"),
        with("relaunches", "1"), with("completed", {"1"}), with("projectRoot", 7), with("step", 1.5)}) {
    EXPECT_EQ(decode(bad), std::nullopt) << bad;
  }

  // A savedAt at Date::endWritableMicroseconds cannot be written, so encode throws rather than
  // emitting it.
  OnboardingState unwritable = state;
  unwritable.savedAt = Date::fromMicroseconds(Date::endWritableMicroseconds);
  EXPECT_THROW((void)encode(unwritable), EncodingError);
}

}  // namespace
}  // namespace Kestrel::OnboardingResumeTests
