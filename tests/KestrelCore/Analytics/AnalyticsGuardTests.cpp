/*
 * Exercises AnalyticsGuard's text and value cleaning and the AnalyticsRateLimiter. The first group
 * covers snakeCase, the checks that wire names follow case names, and token lookup against a word
 * set. The second covers sanitize for a single value per property kind and for a whole event's
 * property map. The rate limiter tests trace calls at given times and check the running dropped
 * count after each one.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelCore/Analytics/AnalyticsRateLimiter.hpp"

namespace Kestrel::AnalyticsGuardTests {
namespace {

using P = AnalyticsProperty;
using K = AnalyticsPropertyKind::Case;
using Strings = std::vector<std::string>;

TEST(AnalyticsGuard, WireNamesAreTheSnakeCaseOfCaseNamesBarFourExceptions) {
  std::set<std::string> exceptions;
// X-macro: the two table macros expand CHECK_WIRE once per entry with the case name and its wire
// name. Any wire name that differs from snakeCase of the case name is collected, and exactly four
// are expected.
#define CHECK_WIRE(name, wire, ...) \
  if (AnalyticsGuard::snakeCase(#name) != wire) exceptions.insert(wire);
  KESTREL_ANALYTICS_PROPERTIES(CHECK_WIRE)
  KESTREL_ANALYTICS_EVENTS(CHECK_WIRE)
#undef CHECK_WIRE
  EXPECT_EQ(exceptions, (std::set<std::string>{"where", "age_first_s", "age_last_s", "$exception"}));
}

// Every capital becomes an underscore plus its lower-case form, even in a run ("URLError" gives
// "u_r_l_error"), except a leading capital, which gets no underscore ("X" gives "x"). Non-ASCII
// capitals are handled too ("ÉtéÀ" gives "été_à"), and a space is kept, so "a B" gives "a _b".
TEST(AnalyticsGuard, SnakeCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"appLaunched", "app_launched"}, {"URLError", "u_r_l_error"}, {"app_launched", "app_launched"},
      {"Foo_Bar", "foo_bar"},          {"ÉtéÀ", "été_à"},           {"a B", "a _b"},
      {"", ""},                        {"X", "x"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(AnalyticsGuard::snakeCase(input), expected) << input;
}

// The input is trimmed and lower-cased ("  iOS\n" gives "ios"), then tried with words joined by
// underscores ("package-manager" gives "package_manager"), then snake-cased ("PodInstall" gives
// "pod_install"). Anything still unmatched, the empty string included, becomes "other".
TEST(AnalyticsGuard, TokenTriesLowerCaseThenJoinedThenSnakeCase) {
  const AnalyticsWordSet words({"package_manager", "pod_install", "ios"});
  const AnalyticsWordSet noOther({"top", "bottom"});
  const std::pair<const char*, const char*> cases[] = {
      {"Package Manager", "package_manager"}, {"package-manager", "package_manager"}, {"PodInstall", "pod_install"},
      {"  iOS\n", "ios"},                     {"pod install x", "other"},             {"", "other"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(AnalyticsGuard::token(input, words), expected) << input;
  // "other" is returned even when the word set itself has no "other".
  EXPECT_EQ(AnalyticsGuard::token("left", noOther), "other");
}

TEST(AnalyticsGuard, ValuesByKind) {
  const AnalyticsPropertyKind count{K::count, 100};
  const AnalyticsPropertyKind tokens = AnalyticsProperties::kind(P::helperKindsSeen);
  const AnalyticsPropertyKind lines{K::lines, 3};
  const AnalyticsPropertyKind flag{K::flag};
  const AnalyticsPropertyKind version{K::version};
  const AnalyticsPropertyKind code{K::errorCode};
  const AnalyticsPropertyKind domain{K::errorDomain};
  const AnalyticsPropertyKind message{K::message};
  // Each row gives an input, the kind it is cleaned as, and the result, where nullopt means the
  // value is refused. Counts are clamped to the range 0 to the maximum (-5 gives 0, 250 gives
  // 100). Token lists are mapped and deduplicated in first-seen order, and twenty unknown words
  // come out as a single "other". Line lists keep their last three non-blank entries. Flags need a
  // boolean, versions are trimmed, and an integer error code becomes text. An unknown domain
  // becomes "other", and a blank message is refused.
  const struct {
    AnalyticsValue input;
    const AnalyticsPropertyKind* kind;
    std::optional<AnalyticsValue> expected;
  } cases[] = {
      {-5, &count, 0},
      {250, &count, 100},
      {42, &count, 42},
      {"5", &count, std::nullopt},
      {AnalyticsValue(Strings{"iOS", "ios", "Android"}), &tokens, AnalyticsValue(Strings{"ios", "android"})},
      {AnalyticsValue(Strings(20, "nope")), &tokens, AnalyticsValue(Strings{"other"})},
      {AnalyticsValue(Strings{}), &tokens, AnalyticsValue(Strings{})},
      {"ios", &tokens, std::nullopt},
      {AnalyticsValue(Strings{"one", "two", "three", "four", "five"}), &lines,
       AnalyticsValue(Strings{"three", "four", "five"})},
      {AnalyticsValue(Strings{"one", "  ", "two"}), &lines, AnalyticsValue(Strings{"one", "two"})},
      {AnalyticsValue(Strings{"", " "}), &lines, std::nullopt},
      {true, &flag, true},
      {1, &flag, std::nullopt},
      {" 1.2.3 ", &version, "1.2.3"},
      {"banana", &version, std::nullopt},
      {-42, &code, "-42"},
      {"ERR_TIMEOUT", &code, "ERR_TIMEOUT"},
      {"not a code!", &code, std::nullopt},
      {"something odd", &domain, "other"},
      {"  ", &message, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(AnalyticsGuard::sanitize(c.input, *c.kind, {}), c.expected) << i;
  }
  // A 305-character message comes back at no more than 210 bytes.
  const auto cut = AnalyticsGuard::sanitize(AnalyticsValue("word " + std::string(300, 'x')), message, {});
  ASSERT_TRUE(cut && cut->string());
  EXPECT_LE(cut->string()->size(), 210u);
  // Strings passed in the third argument are removed from a message's text.
  const auto hidden = AnalyticsGuard::sanitize(AnalyticsValue("failed for Annabel today"), message, {"Annabel"});
  ASSERT_TRUE(hidden && hidden->string());
  EXPECT_EQ(hidden->string()->find("Annabel"), std::string::npos);
}

// Only the event's own properties and the context properties are kept, each cleaned by its kind
// ("ARM64" gives "arm64", "Cold" gives "cold"), and the keys become wire names. tool and
// firstLaunch do not reach the payload.
TEST(AnalyticsGuard, AnEventKeepsItsOwnAndContextPropertiesOnly) {
  const AnalyticsPropertyMap given = {
      {P::arch, "ARM64"},        {P::launchKind, "Cold"},  {P::launchMs, 120},
      {P::tool, "quibo_get_ticket"}, {P::firstLaunch, "yes"},
  };
  const AnalyticsPayload expected = {{"arch", "arm64"}, {"launch_kind", "cold"}, {"launch_ms", 120}};
  EXPECT_EQ(AnalyticsGuard::sanitize(AnalyticsEvent::appLaunched, given, {}), expected);
  // analyticsEnabled lists no properties of its own, so only the context property arch survives.
  EXPECT_EQ(AnalyticsGuard::sanitize(AnalyticsEvent::analyticsEnabled, given, {}),
            (AnalyticsPayload{{"arch", "arm64"}}));
}

TEST(AnalyticsRateLimiter, PerNameAndOverallWindows) {
  // Limits of 2 calls per name and 3 overall within 60 seconds. Only allowed calls use up a limit:
  // "a" at 2 is refused and "b" at 3 still fits as the third allowed call. At 61, "a"'s window
  // from 0 has expired.
  AnalyticsRateLimiter limiter(2, 3, 60);
  const struct {
    const char* name;
    double at;
    bool allowed;
    std::int64_t dropped;
  } timeline[] = {{"a", 0, true, 0}, {"a", 1, true, 0}, {"a", 2, false, 1},
                  {"b", 3, true, 1}, {"c", 4, false, 2}, {"a", 61, true, 2}};
  for (const auto& step : timeline) {
    EXPECT_EQ(limiter.allow(step.name, step.at), step.allowed) << step.name << "@" << step.at;
    EXPECT_EQ(limiter.dropped(), step.dropped);
  }
}

TEST(AnalyticsRateLimiter, AnExpiredWindowRestartsEvenWhenRefusedAndNonPositiveLimitsRefuseAll) {
  // A window of 10 that starts at 0 has expired at exactly 10, so the boundary is inclusive.
  AnalyticsRateLimiter limiter(1, 1, 10);
  EXPECT_TRUE(limiter.allow("a", 0));
  EXPECT_FALSE(limiter.allow("b", 5));   // overall spent; b's window starts at 5
  EXPECT_TRUE(limiter.allow("c", 10));   // overall restarts at 10
  EXPECT_FALSE(limiter.allow("b", 12));  // overall spent again
  EXPECT_TRUE(limiter.allow("b", 20));
  // A limit of zero or below refuses every call, and each refusal still adds to dropped().
  AnalyticsRateLimiter none(0, 5, 10);
  AnalyticsRateLimiter noneOverall(5, -1, 10);
  EXPECT_FALSE(none.allow("a", 0));
  EXPECT_FALSE(noneOverall.allow("a", 0));
  EXPECT_EQ(none.dropped(), 1);
}

}  // namespace
}  // namespace Kestrel::AnalyticsGuardTests
