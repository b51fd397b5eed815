#include "KestrelCore/TicketStore/TicketDays.hpp"

#include <algorithm>
#include <cstdint>

#include "KestrelCore/TicketStore/TicketIndexerList.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace kestrel {

KESTREL_DEFINE_RECORD(TicketDayGroup, KESTREL_FIELD(day), KESTREL_FIELD(title), KESTREL_FIELD(entries))

namespace TicketDays {

// The list's one order, shared with the index.
bool newestFirst(const TicketEntry& a, const TicketEntry& b) { return TicketIndexer::newestFirst(a, b); }

std::vector<TicketDayGroup> groups(const std::vector<TicketEntry>& entries, Date now, const TicketCalendar& calendar) {
  std::vector<TicketEntry> sorted = entries;
  std::sort(sorted.begin(), sorted.end(), newestFirst);
  std::vector<TicketDayGroup> found;
  Date start, end;
  for (TicketEntry& entry : sorted) {
    if (!found.empty() && entry.createdAt >= start && entry.createdAt < end) {
      found.back().entries.push_back(std::move(entry));
      continue;
    }
    start = calendar.startOfDay(entry.createdAt);
    constexpr std::int64_t dayMicroseconds = 86'400'000'000;
    const std::int64_t fallback = start.microsecondsSince1970 > INT64_MAX - dayMicroseconds
                                      ? INT64_MAX
                                      : start.microsecondsSince1970 + dayMicroseconds;
    end = calendar.addingDays(start, 1).value_or(Date::fromMicroseconds(fallback));
    if (end < start) end = start;
    TicketDayGroup group{start, title(start, now, calendar), {}};
    group.entries.push_back(std::move(entry));
    found.push_back(std::move(group));
  }
  return found;
}

std::string title(Date day, Date now, const TicketCalendar& calendar) {
  if (calendar.sameDay(day, now)) return "Today";
  if (const auto yesterday = calendar.addingDays(now, -1); yesterday && calendar.sameDay(day, *yesterday)) {
    return "Yesterday";
  }
  return calendar.format(day, calendar.sameYear(day, now) ? "EEEEMMMMd" : "EEEEMMMMdy");
}

}  // namespace TicketDays
}  // namespace kestrel
