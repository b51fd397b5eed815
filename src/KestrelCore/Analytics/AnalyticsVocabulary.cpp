/*
 * Builds each word set once, on first call: fixed sets from their literal words, derived sets from
 * an enumeration's raw case names or from another set. all() pairs each set's name and written
 * size with its accessor, for code that walks the whole vocabulary. AnalyticsBucket maps raw
 * counts and durations onto the words of countBuckets and durationBuckets.
 */
#include "KestrelCore/Analytics/AnalyticsVocabulary.hpp"

#include <array>
#include <cmath>

#include "KestrelCore/Analytics/AnalyticsArea.hpp"
#include "KestrelCore/Doctor/DoctorRepair.hpp"
#include "KestrelCore/Onboarding/SetupStep.hpp"

namespace Kestrel {

// lookup indexes the same views that ordered holds; neither owns the text, so every word must
// outlive the set, which string literals and enum raw texts do.
AnalyticsWordSet::AnalyticsWordSet(std::vector<std::string_view> words)
    : ordered(std::move(words)), lookup(ordered.begin(), ordered.end()) {}

namespace {

// The raw names of an enumeration's cases, then any extra words.
template <class E>
std::vector<std::string_view> vocabularyRawNames(std::initializer_list<std::string_view> extra) {
  const auto& raw = rawTexts<E>();
  std::vector<std::string_view> words(raw.begin(), raw.end());
  // Extra words follow the case names, so repairs and setupSteps end in "other" while areas gets
  // nothing added.
  words.insert(words.end(), extra);
  return words;
}

}  // namespace

namespace AnalyticsVocabulary {

// Each FIXED row becomes a function holding its own static set; DERIVED rows expand to nothing
// here and are written by hand below.
#define KESTREL_ANALYTICS_DEFINE_FIXED(name, size, ...)   \
  const AnalyticsWordSet& name() {                        \
    static const AnalyticsWordSet set({__VA_ARGS__});     \
    return set;                                           \
  }
#define KESTREL_ANALYTICS_SKIP(name, size)
KESTREL_ANALYTICS_WORD_SETS(KESTREL_ANALYTICS_DEFINE_FIXED, KESTREL_ANALYTICS_SKIP)
#undef KESTREL_ANALYTICS_DEFINE_FIXED

const AnalyticsWordSet& areas() {
  static const AnalyticsWordSet set(vocabularyRawNames<AnalyticsArea>({}));
  return set;
}

const AnalyticsWordSet& repairs() {
  static const AnalyticsWordSet set(vocabularyRawNames<DoctorRepair>({"other"}));
  return set;
}

const AnalyticsWordSet& setupSteps() {
  static const AnalyticsWordSet set(vocabularyRawNames<SetupStep>({"other"}));
  return set;
}

const AnalyticsWordSet& causes() {
  static const AnalyticsWordSet set([] {
    // iconCauses' three words, then "drag" and "auto": setting, notch, unknown, drag, auto, five
    // in all, matching the 5 in the table.
    const auto base = iconCauses().words();
    std::vector<std::string_view> words(base.begin(), base.end());
    words.insert(words.end(), {"drag", "auto"});
    return words;
  }());
  return set;
}

std::span<const NamedSet> all() {
// The same macro serves both kinds of row because it ignores the words; the table holds accessors,
// so building it builds no set.
#define KESTREL_ANALYTICS_NAMED(name, size, ...) NamedSet{#name, size, &name},
  static constexpr NamedSet table[] = {
      KESTREL_ANALYTICS_WORD_SETS(KESTREL_ANALYTICS_NAMED, KESTREL_ANALYTICS_NAMED)};
#undef KESTREL_ANALYTICS_NAMED
  return table;
}
#undef KESTREL_ANALYTICS_SKIP

}  // namespace AnalyticsVocabulary

namespace AnalyticsBucket {

// For example, -3 and 0 give "0", 3 gives "2-5", 100 gives "21-100" and 101 gives "100+".
std::string_view count(std::int64_t value) {
  if (value <= 0) return "0";
  if (value == 1) return "1";
  if (value <= 5) return "2-5";
  if (value <= 20) return "6-20";
  if (value <= 100) return "21-100";
  return "100+";
}

std::string_view duration(double seconds) {
  if (std::isnan(seconds)) return "over_1d";
  // Negative durations land here as well; 60 gives "1_to_5m" because each bound is strict.
  if (seconds < 10) return "under_10s";
  if (seconds < 60) return "10s_to_1m";
  if (seconds < 300) return "1_to_5m";
  if (seconds < 1800) return "5_to_30m";
  if (seconds < 7200) return "30m_to_2h";
  if (seconds < 86400) return "2h_to_1d";
  return "over_1d";
}

}  // namespace AnalyticsBucket

}  // namespace Kestrel
