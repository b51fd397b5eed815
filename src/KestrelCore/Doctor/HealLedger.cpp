/*
 * Tracks, for each repair, how long its need has lasted, how often it failed, and when it was last
 * attempted or gave up, and decides from this when the host should try it. A healer pass calls
 * plan, which reads the needs from the facts, records them through observe and returns those that
 * are due, in repair order. The host then calls begin before each attempt and finish after it with
 * fresh facts; finish settles the outcome and, on success, makes a history record. Attempt dates
 * are kept for `hour` and fix dates for the flap window, which caps attempts per hour and holds
 * back repairs that keep coming back.
 */
#include "KestrelCore/Doctor/HealLedger.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KestrelCore/Doctor/DoctorHealing.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UUID.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(HealPolicy, KESTREL_FIELD(maxFailures), KESTREL_FIELD(retryAfter),
                               KESTREL_FIELD(retireFor), KESTREL_FIELD(flapLimit), KESTREL_FIELD(flapWindow),
                               KESTREL_FIELD(hourlyLimit), KESTREL_FIELD(retryEvery))

KESTREL_DEFINE_RECORD_EQUALITY(HealLedger::Entry, KESTREL_FIELD(need), KESTREL_FIELD(firstSeen),
                               KESTREL_FIELD(failures), KESTREL_FIELD(lastAttempt), KESTREL_FIELD(gaveUpAt))

KESTREL_DEFINE_RECORD_EQUALITY(HealEvent, KESTREL_FIELD(repair), KESTREL_FIELD(outcome), KESTREL_FIELD(attempt),
                               KESTREL_FIELD(record))

namespace {

// Ages and waits are compared in whole microseconds, the unit of a Date, so
// that "due at t" and "due from t on" can never disagree by a rounding.
using Micros = std::int64_t;
// Stands for "never": no age or wait reaches it.
constexpr Micros neverMicros = std::numeric_limits<Micros>::max();

// A wait that is not a number never ends.
Micros healMicros(double seconds) {
  if (std::isnan(seconds)) return neverMicros;
  // Rounds to whole microseconds, so 1.5 s gives 1'500'000.
  const double micros = std::round(seconds * 1e6);
  // The double literal equals 2^63, so `>=` catches every value that would overflow the
  // conversion.
  if (micros >= 9223372036854775807.0) return neverMicros;
  if (micros <= -9223372036854775808.0) return std::numeric_limits<Micros>::min();
  return static_cast<Micros>(micros);
}

// now minus stored, saturating at the ends of the range.
Micros healAge(Date stored, Date now) {
  Micros age = 0;
  // At extreme dates the subtraction can overflow; the sign of the true difference decides which
  // end it saturates to.
  if (__builtin_sub_overflow(now.microsecondsSince1970, stored.microsecondsSince1970, &age)) {
    return now.microsecondsSince1970 > stored.microsecondsSince1970 ? neverMicros : std::numeric_limits<Micros>::min();
  }
  return age;
}

Date healAfter(Date stored, Micros wait) {
  Micros at = 0;
  // Saturates in the direction of the wait, so adding neverMicros gives the latest possible date.
  if (__builtin_add_overflow(stored.microsecondsSince1970, wait, &at)) {
    at = wait > 0 ? neverMicros : std::numeric_limits<Micros>::min();
  }
  return Date::fromMicroseconds(at);
}

const std::vector<Date>* datesOf(const std::map<DoctorRepair, std::vector<Date>>& lists, DoctorRepair repair) {
  const auto found = lists.find(repair);
  return found == lists.end() ? nullptr : &found->second;
}

std::size_t healRecentCount(const std::vector<Date>* dates, Date now, Micros window) {
  if (!dates) return 0;
  return static_cast<std::size_t>(
      std::count_if(dates->begin(), dates->end(), [&](Date d) { return healAge(d, now) < window; }));
}

// A count at or over the limit fails, and a limit of zero or less blocks every count.
bool underLimit(std::size_t count, std::int64_t limit) { return static_cast<std::int64_t>(count) < limit; }

// Keeps the dates less than `window` before now, in the order added.
void keepRecent(std::vector<Date>& dates, Date now, Micros window) {
  // A future date has a negative age and is kept.
  std::erase_if(dates, [&](Date d) { return healAge(d, now) >= window; });
}

// From when the recent count of `dates` stays below `limit`: the earliest
// date when it already is, none when it never will. Dates that have already
// left the window play no part, so the answer is never a moment at which the
// count is still at the limit.
std::optional<Date> belowLimitFrom(const std::vector<Date>* dates, Date now, Micros window, std::int64_t limit) {
  std::vector<Date> recent;
  if (dates)
    std::copy_if(dates->begin(), dates->end(), std::back_inserter(recent),
                 [&](Date d) { return healAge(d, now) < window; });
  // Already under the limit, so return the smallest date, which never raises the max taken by
  // nextDue.
  if (underLimit(recent.size(), limit)) return Date::fromMicroseconds(std::numeric_limits<Micros>::min());
  // A limit of zero or less is never met, whatever ages out.
  if (limit <= 0) return std::nullopt;
  // Sorted oldest first. With limit 3 and five recent dates d0..d4, two remain once d2 leaves, at
  // d2 plus the window.
  std::sort(recent.begin(), recent.end());
  // Once the (count - limit + 1) oldest have left, limit - 1 remain.
  return healAfter(recent[recent.size() - static_cast<std::size_t>(limit)], window);
}

}  // namespace

std::size_t HealLedger::recentFixes(DoctorRepair repair, Date now) const {
  return healRecentCount(datesOf(fixes_, repair), now, healMicros(policy_.flapWindow));
}

std::size_t HealLedger::recentAttempts(DoctorRepair repair, Date now) const {
  return healRecentCount(datesOf(attempts_, repair), now, healMicros(hour));
}

void HealLedger::observe(const std::vector<HealNeed>& needs, Date now) {
  // Drops entries whose need is gone from this snapshot, so a need that comes back starts its
  // grace again with no failures.
  std::erase_if(entries_, [&](const auto& item) {
    return std::none_of(needs.begin(), needs.end(), [&](const HealNeed& need) { return need.repair == item.first; });
  });
  for (const HealNeed& need : needs) {
    if (const auto found = entries_.find(need.repair); found != entries_.end()) {
      // A known entry keeps firstSeen, failures and its dates; only the need, with its flags and
      // detail, is refreshed.
      found->second.need = need;
    } else {
      entries_.emplace(need.repair, Entry{need, now});
    }
  }
}

std::vector<DoctorRepair> HealLedger::due(Date now) const {
  std::vector<DoctorRepair> result;
  // Walking allCases makes the result follow repair order, whatever the map's order.
  for (const DoctorRepair repair : allCases<DoctorRepair>()) {
    const auto found = entries_.find(repair);
    if (found == entries_.end()) continue;
    const Entry& entry = found->second;
    // With restartMCP's grace of 8 s, a need first seen at t is due no sooner than t + 8 s.
    if (healAge(entry.firstSeen, now) < healMicros(traits(repair).grace)) continue;
    // The hourly cap holds for every need, including retry-only ones.
    if (!underLimit(recentAttempts(repair, now), policy_.hourlyLimit)) continue;
    bool isDue = false;
    // Retry-only needs skip the flap and give-up rules; they are tried again every retryEvery.
    if (entry.need.retryOnly) {
      isDue = !entry.lastAttempt || healAge(*entry.lastAttempt, now) >= healMicros(policy_.retryEvery);
    } else if (!underLimit(recentFixes(repair, now), policy_.flapLimit)) {
      isDue = false;
    } else if (!entry.gaveUpAt) {
      isDue = !entry.lastAttempt || healAge(*entry.lastAttempt, now) >= healMicros(policy_.retryAfter);
    } else {
      // After giving up, the repair waits retireFor from gaveUpAt, which settle moves on each
      // further failure.
      isDue = healAge(*entry.gaveUpAt, now) >= healMicros(policy_.retireFor);
    }
    if (isDue) result.push_back(repair);
  }
  return result;
}

void HealLedger::didAttempt(DoctorRepair repair, Date now) {
  // lastAttempt is set only when an entry exists, but the attempt date counts toward the hourly
  // cap either way.
  if (const auto found = entries_.find(repair); found != entries_.end()) found->second.lastAttempt = now;
  std::vector<Date>& dates = attempts_[repair];
  dates.push_back(now);
  keepRecent(dates, now, healMicros(hour));
}

HealLedger::Outcome HealLedger::settle(DoctorRepair repair, bool fixed, Date now) {
  const auto found = entries_.find(repair);
  if (fixed) {
    // Success erases the entry, which clears its failures and give-up, and records a fix date for
    // flap counting.
    if (found != entries_.end()) entries_.erase(found);
    std::vector<Date>& dates = fixes_[repair];
    dates.push_back(now);
    keepRecent(dates, now, healMicros(policy_.flapWindow));
    return Outcome::fixed;
  }
  // Without an entry there is nothing to count, so the outcome is willRetry.
  if (found == entries_.end()) return Outcome::willRetry;
  Entry& entry = found->second;
  // Failures of a retry-only need never count toward giving up.
  if (entry.need.retryOnly) return Outcome::retryLater;
  if (entry.gaveUpAt) {
    // A further failure after giving up restarts the retireFor wait.
    entry.gaveUpAt = now;
    return Outcome::stillFailing;
  }
  entry.failures += 1;
  // With maxFailures 3, the third failure in a row gives up.
  if (entry.failures >= policy_.maxFailures) {
    entry.gaveUpAt = now;
    return Outcome::gaveUp;
  }
  return Outcome::willRetry;
}

std::set<DoctorRepair> HealLedger::gaveUp(Date now) const {
  std::set<DoctorRepair> result;
  for (const auto& [repair, entry] : entries_) {
    if (entry.need.retryOnly) continue;
    // Also includes repairs held back by flapping that never gave up, as these too are offered to
    // the person.
    if (entry.gaveUpAt || !underLimit(recentFixes(repair, now), policy_.flapLimit)) result.insert(repair);
  }
  return result;
}

std::optional<Date> HealLedger::nextDue(Date now) const {
  std::optional<Date> earliest;
  for (const auto& [repair, entry] : entries_) {
    // The earliest moment starts at the end of the grace and is pushed later by each wait that
    // applies.
    Date t = healAfter(entry.firstSeen, healMicros(traits(repair).grace));
    if (entry.need.retryOnly) {
      if (entry.lastAttempt) t = std::max(t, healAfter(*entry.lastAttempt, healMicros(policy_.retryEvery)));
    } else if (entry.gaveUpAt) {
      t = std::max(t, healAfter(*entry.gaveUpAt, healMicros(policy_.retireFor)));
    } else if (entry.lastAttempt) {
      t = std::max(t, healAfter(*entry.lastAttempt, healMicros(policy_.retryAfter)));
    }
    const auto hourly = belowLimitFrom(datesOf(attempts_, repair), now, healMicros(hour), policy_.hourlyLimit);
    // A repair the hourly cap can never allow plays no part in the answer.
    if (!hourly) continue;
    t = std::max(t, *hourly);
    if (!entry.need.retryOnly) {
      const auto calm = belowLimitFrom(datesOf(fixes_, repair), now, healMicros(policy_.flapWindow), policy_.flapLimit);
      if (!calm) continue;
      t = std::max(t, *calm);
    }
    // Never earlier than now, so a repair that is already due gives now.
    const Date candidate = std::max(now, t);
    if (!earliest || candidate < *earliest) earliest = candidate;
  }
  return earliest;
}

std::vector<HealNeed> HealLedger::plan(const DoctorFacts& facts, Date now) {
  const std::vector<HealNeed> needs = DoctorHealing::needs(facts);
  observe(needs, now);
  std::vector<HealNeed> result;
  for (const DoctorRepair repair : due(now)) {
    const auto first =
        std::find_if(needs.begin(), needs.end(), [&](const HealNeed& need) { return need.repair == repair; });
    if (first != needs.end()) result.push_back(*first);
  }
  return result;
}

std::int64_t HealLedger::begin(const HealNeed& need, Date now) {
  const auto found = entries_.find(need.repair);
  // Attempts count from 1, so prior failures plus one is the attempt number.
  const std::int64_t failures = found == entries_.end() ? 0 : found->second.failures;
  didAttempt(need.repair, now);
  return failures + 1;
}

HealEvent HealLedger::finish(const HealNeed& need, std::int64_t attempt, const DoctorFacts& factsAfter, Date now,
                             std::optional<std::string> detail) {
  const std::vector<HealNeed> remaining = DoctorHealing::needs(factsAfter);
  // Fixed means the fresh facts no longer call for this repair.
  const bool fixed = std::none_of(remaining.begin(), remaining.end(),
                                  [&](const HealNeed& other) { return other.repair == need.repair; });
  HealEvent event{need.repair, settle(need.repair, fixed, now), attempt, std::nullopt};
  if (event.outcome == Outcome::fixed) {
    // A detail handed in replaces the need's own in the record's sentence.
    event.record = DoctorRepairRecord::make(need.repair, detail ? std::move(detail) : need.detail, now, need.quiet,
                                            UUID::random());
  }
  return event;
}

}  // namespace Kestrel
