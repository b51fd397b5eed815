#pragma once
// The ticket list newest first under day headings: "Today", "Yesterday" or
// the localized date, all in the host's calendar and time zone.

#include <string>
#include <vector>

#include "KestrelCore/TicketStore/TicketCalendar.hpp"
#include "KestrelCore/TicketStore/TicketEntry.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct TicketDayGroup {
  Date day;  // the first instant of the calendar day
  std::string title;
  std::vector<TicketEntry> entries;  // newest first

  // For list views: `day` as seconds since 2001-01-01 00:00:00 UTC.
  double identity() const { return day.secondsSince2001(); }

  KESTREL_RECORD(TicketDayGroup)
};

namespace TicketDays {

// a before b: the later `createdAt`, then the larger id.
bool newestFirst(const TicketEntry& a, const TicketEntry& b);
// One group per calendar day that has entries, newest day first. A day
// across a clock change is 23 or 25 hours long.
std::vector<TicketDayGroup> groups(const std::vector<TicketEntry>& entries, Date now, const TicketCalendar& calendar);
std::string title(Date day, Date now, const TicketCalendar& calendar);

}  // namespace TicketDays
}  // namespace Kestrel
