/*
 * Times steps from a shared lap start. `lap` stores the rounded milliseconds since the start and
 * moves the start to now. `skip` only moves the start, and `total` sums the stored laps with
 * saturation.
 */
#include "KestrelCore/Analytics/TicketLaps.hpp"

#include <utility>

namespace Kestrel {

// The parameter has been moved from by this point, so the first lap start reads the member clock,
// which is declared before `lapStart`.
TicketLaps::TicketLaps(Clock clock) : clock(std::move(clock)), lapStart(this->clock()) {}

void TicketLaps::lap(Step step) {
  const Date now = clock();
  std::int64_t elapsed = 0;
  std::int64_t value = 0;
  // Example: 1499 µs gives 1 ms and 1500 µs gives 2 ms. A zero or backward lap stays 0.
  if (!__builtin_sub_overflow(now.microsecondsSince1970, lapStart.microsecondsSince1970, &elapsed)) {
    // Halves away from zero; only positive laps are kept, so only they round.
    if (elapsed > 0) value = elapsed / 1000 + (elapsed % 1000 >= 500 ? 1 : 0);
  } else if (now.microsecondsSince1970 > lapStart.microsecondsSince1970) {
    // An overflow with `now` ahead is an enormous lap and is capped; an overflow with `now` behind
    // stays 0.
    value = INT64_MAX / 1000;
  }
  // Lapping a step again replaces its earlier value instead of adding to it.
  recorded[step] = value;
  lapStart = now;
}

void TicketLaps::skip() { lapStart = clock(); }

std::int64_t TicketLaps::total() const {
  std::int64_t sum = 0;
  for (const auto& [step, value] : recorded) {
    // Laps are never negative, so the sum can only overflow upward; it saturates at the largest
    // value.
    if (__builtin_add_overflow(sum, value, &sum)) return INT64_MAX;
  }
  return sum;
}

AnalyticsProperty TicketLaps::property(Step step) {
  switch (step) {
    case Step::build: return AnalyticsProperty::buildMs;
    case Step::prepare: return AnalyticsProperty::prepareMs;
    case Step::destinations: return AnalyticsProperty::destinationsMs;
    case Step::deliver: return AnalyticsProperty::deliverMs;
  }
  return AnalyticsProperty::totalMs;
}

}  // namespace Kestrel
