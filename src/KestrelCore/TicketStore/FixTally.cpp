/*
 * Counts done dates against the calendar: a date counts for today when it starts the same day as
 * now, and for the week when it lies within the calendar's week bounds. The footer turns the week
 * count into text.
 */
#include "KestrelCore/TicketStore/FixTally.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(FixTally, KESTREL_FIELD(today), KESTREL_FIELD(thisWeek))

FixTally FixTally::make(const std::vector<Date>& doneDates, Date now, const TicketCalendar& calendar) {
  FixTally tally;
  const Date today = calendar.startOfDay(now);
  // When the calendar gives no week for now, thisWeek stays 0 and footer is absent.
  const auto week = calendar.week(now);
  for (const Date done : doneDates) {
    if (calendar.startOfDay(done) == today) ++tally.today;
    if (week && done >= week->first && done <= week->second) ++tally.thisWeek;
  }
  return tally;
}

std::optional<std::string> FixTally::footer() const {
  if (thisWeek == 0) return std::nullopt;
  // One fix takes the singular form; two or more take the plural.
  if (thisWeek == 1) return "1 bug fixed this week";
  return std::to_string(thisWeek) + " bugs fixed this week";
}

}  // namespace Kestrel
