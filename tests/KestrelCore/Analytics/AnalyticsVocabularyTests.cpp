/*
 * Pins the named word sets in AnalyticsVocabulary and the AnalyticsBucket functions. It checks the
 * set count and that each set's size matches its definedSize, which sets lack "other", and that
 * derived sets match their source enums. It also pins the per-set spelling of some words, the
 * exact results list, and that concurrent first access yields one shared set. Finally it checks
 * the boundaries where counts and durations change bucket.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KestrelCore/Analytics/AnalyticsArea.hpp"
#include "KestrelCore/Analytics/AnalyticsVocabulary.hpp"
#include "KestrelCore/Doctor/DoctorRepair.hpp"
#include "KestrelCore/Onboarding/SetupStep.hpp"

namespace Kestrel::AnalyticsVocabularyTests {
namespace {

namespace V = AnalyticsVocabulary;

// Copies a set's words in their stored order, so order as well as membership can be compared.
std::vector<std::string_view> words(const AnalyticsWordSet& set) { return {set.words().begin(), set.words().end()}; }

TEST(AnalyticsVocabulary, EverySetHasItsSizeAndNoRepeatedWord) {
  // ASSERT stops the test here if a set was added or removed.
  ASSERT_EQ(V::all().size(), 61u);
  std::set<std::string_view> names;
  for (const auto& named : V::all()) {
    SCOPED_TRACE(std::string(named.name));
    EXPECT_TRUE(names.insert(named.name).second);
    const auto& set = named.set();
    // The set built at run time must have the size its table entry declares, with no word
    // repeated, and contains() must find every listed word.
    EXPECT_EQ(set.size(), named.definedSize);
    const std::set<std::string_view> unique(set.words().begin(), set.words().end());
    EXPECT_EQ(unique.size(), set.size());
    for (const auto word : set.words()) EXPECT_TRUE(set.contains(word));
  }
}

TEST(AnalyticsVocabulary, OnlyTenSetsLackOther) {
  std::set<std::string_view> without;
  for (const auto& named : V::all()) {
    // Every set except these ten holds "other".
    if (!named.set().contains("other")) without.insert(named.name);
  }
  EXPECT_EQ(without, (std::set<std::string_view>{"exits", "iconCauses", "causes", "dockEdges", "sourceWords",
                                                 "appMatches", "areas", "buildKinds", "countBuckets",
                                                 "durationBuckets"}));
}

TEST(AnalyticsVocabulary, DerivedSetsFollowTheirSources) {
  // The areas set is AnalyticsArea's raw texts in order and has no "other", while repairs and
  // setup steps are their enums' raw texts with "other" appended.
  EXPECT_EQ(words(V::areas()), (std::vector<std::string_view>(rawTexts<AnalyticsArea>().begin(),
                                                                rawTexts<AnalyticsArea>().end())));
  EXPECT_FALSE(fromRawValue<AnalyticsArea>("other"));
  auto repairs = std::vector<std::string_view>(rawTexts<DoctorRepair>().begin(), rawTexts<DoctorRepair>().end());
  repairs.push_back("other");
  EXPECT_EQ(words(V::repairs()), repairs);
  auto steps = std::vector<std::string_view>(rawTexts<SetupStep>().begin(), rawTexts<SetupStep>().end());
  steps.push_back("other");
  EXPECT_EQ(words(V::setupSteps()), steps);
  // causes lists exactly these five words in this order.
  EXPECT_EQ(words(V::causes()), (std::vector<std::string_view>{"setting", "notch", "unknown", "drag", "auto"}));
}

TEST(AnalyticsVocabulary, ReactNativeIsSpelledPerSet) {
  // contains() is exact and case-sensitive, so each set accepts only its own spelling, hyphen or
  // underscore.
  EXPECT_TRUE(V::helperKinds().contains("react-native"));
  EXPECT_TRUE(V::platforms().contains("react-native"));
  EXPECT_FALSE(V::projectKinds().contains("react-native"));
  EXPECT_TRUE(V::projectKinds().contains("react_native"));
  EXPECT_TRUE(V::installPlatforms().contains("react_native"));
  EXPECT_FALSE(V::helperKinds().contains("react_native"));
  EXPECT_FALSE(V::helperKinds().contains("iOS"));
}

TEST(AnalyticsVocabulary, ResultsAreWordForWord) {
  // The results list is pinned word for word and in order, ending with "other".
  EXPECT_EQ(words(V::results()),
            (std::vector<std::string_view>{
                "granted",     "denied",       "skipped",     "needs_relaunch", "connected",        "already_set_up",
                "connected_by_user", "failed", "undone",      "ok",             "partial",          "nothing_to_do",
                "allowed",     "queued",       "rejected",    "auto_denied",    "delivered",        "copied",
                "saved",       "unsupported",  "clip",        "none",           "no_answer",        "too_slow",
                "empty",       "nothing_recorded", "said",    "review",         "discarded",        "show_now",
                "welcome_back", "retry",       "offer_skip",  "opened",         "closed",           "refused",
                "capped",      "found",        "not_found",   "up_to_date",     "started",          "stopped",
                "ready",       "waiting",      "registered",  "blocked",        "restarted",        "cancelled",
                "fixed",       "gave_up",      "withdrawn",   "other"}));
}

TEST(AnalyticsVocabulary, ThreadsAskingAtOnceShareOneSet) {
  // Eight threads ask for the same set at once; all must get one address, so the set is built once
  // and then shared.
  std::vector<const AnalyticsWordSet*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &V::checkIds(); });
  for (auto& thread : threads) thread.join();
  for (const auto* set : seen) EXPECT_EQ(set, seen.front());
}

TEST(AnalyticsBucket, CountsAndDurationsLandOnTheirWords) {
  // Negative counts fall into "0". The upper bounds are inclusive: 5 is in "2-5", 20 in "6-20" and
  // 100 in "21-100", and "100+" starts at 101.
  const std::pair<std::int64_t, std::string_view> counts[] = {
      {-3, "0"}, {0, "0"}, {1, "1"}, {2, "2-5"}, {5, "2-5"}, {6, "6-20"}, {20, "6-20"}, {21, "21-100"},
      {100, "21-100"}, {101, "100+"}, {std::numeric_limits<std::int64_t>::max(), "100+"}};
  for (const auto& [count, word] : counts) {
    EXPECT_EQ(AnalyticsBucket::count(count), word) << count;
    EXPECT_TRUE(V::countBuckets().contains(word));
  }
  // Each lower bound is inclusive (10 gives "10s_to_1m", 86400 gives "over_1d"). Negative values
  // and -infinity give "under_10s", while NaN and +infinity give "over_1d".
  const std::pair<double, std::string_view> durations[] = {
      {-5, "under_10s"},   {9.999, "under_10s"}, {10, "10s_to_1m"},  {60, "1_to_5m"},
      {300, "5_to_30m"},   {1800, "30m_to_2h"},  {7200, "2h_to_1d"}, {86399.9, "2h_to_1d"},
      {86400, "over_1d"},  {NAN, "over_1d"},     {INFINITY, "over_1d"}, {-INFINITY, "under_10s"}};
  for (const auto& [seconds, word] : durations) {
    EXPECT_EQ(AnalyticsBucket::duration(seconds), word) << seconds;
    // Every bucket word produced must be in its bucket set.
    EXPECT_TRUE(V::durationBuckets().contains(word));
  }
}

}  // namespace
}  // namespace Kestrel::AnalyticsVocabularyTests
