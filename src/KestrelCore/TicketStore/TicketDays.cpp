/*
 * Builds the day-grouped ticket list. Entry pointers are sorted newest first, then walked. An
 * entry joins the current group while its createdAt lies in that group's [start, end); otherwise
 * it opens a new group for its own calendar day. Titles come from NamedDays, which works out today
 * and yesterday once per list.
 */
#include "KestrelCore/TicketStore/TicketDays.hpp"

#include <algorithm>
#include <cstdint>

#include "KestrelCore/TicketStore/TicketIndexerList.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// Defines the coding of the group's day, title and entries.
KESTREL_DEFINE_RECORD(TicketDayGroup, KESTREL_FIELD(day), KESTREL_FIELD(title), KESTREL_FIELD(entries))

namespace TicketDays {

// The list's one order, shared with the index.
bool newestFirst(const TicketEntry& a, const TicketEntry& b) { return TicketIndexer::newestFirst(a, b); }

namespace {

// The two named days, worked out once for every group of a list.
struct NamedDays {
  Date today;
  std::optional<Date> yesterday;

  NamedDays(Date now, const TicketCalendar& calendar) : today(calendar.startOfDay(now)) {
    // Yesterday is one calendar day before now, then taken to its start. It stays absent if the
    // calendar cannot move the date.
    if (const auto before = calendar.addingDays(now, -1)) yesterday = calendar.startOfDay(*before);
  }

  std::string title(Date day, Date now, const TicketCalendar& calendar) const {
    const Date start = calendar.startOfDay(day);
    if (start == today) return "Today";
    if (yesterday && start == *yesterday) return "Yesterday";
    // The year is written only when it differs from now's year.
    return calendar.format(day, calendar.sameYear(day, now) ? "EEEEMMMMd" : "EEEEMMMMdy");
  }
};

}  // namespace

std::vector<TicketDayGroup> groups(const std::vector<TicketEntry>& entries, Date now, const TicketCalendar& calendar) {
  const NamedDays named(now, calendar);
  // Sorting pointers leaves one copy of each entry, the one its group keeps.
  std::vector<const TicketEntry*> sorted;
  sorted.reserve(entries.size());
  for (const TicketEntry& entry : entries) sorted.push_back(&entry);
  // Sorting puts each day's entries next to each other, so one pass over the list is enough.
  std::sort(sorted.begin(), sorted.end(), [](const TicketEntry* a, const TicketEntry* b) { return newestFirst(*a, *b); });
  std::vector<TicketDayGroup> found;
  Date start, end;
  for (const TicketEntry* each : sorted) {
    const TicketEntry& entry = *each;
    // The range is half-open, so an entry exactly at end starts the next day's group.
    if (!found.empty() && entry.createdAt >= start && entry.createdAt < end) {
      found.back().entries.push_back(entry);
      continue;
    }
    start = calendar.startOfDay(entry.createdAt);
    constexpr std::int64_t dayMicroseconds = 86'400'000'000;
    // If addingDays fails, the end is 24 hours later. It saturates at INT64_MAX instead of
    // overflowing.
    const std::int64_t fallback = start.microsecondsSince1970 > INT64_MAX - dayMicroseconds
                                      ? INT64_MAX
                                      : start.microsecondsSince1970 + dayMicroseconds;
    end = calendar.addingDays(start, 1).value_or(Date::fromMicroseconds(fallback));
    // Keeps the range from being inverted, so a later entry cannot fall in a range that runs
    // backwards.
    if (end < start) end = start;
    TicketDayGroup group{start, named.title(start, now, calendar), {}};
    group.entries.push_back(entry);
    found.push_back(std::move(group));
  }
  return found;
}

// Each call works out today and yesterday again; groups reuses one NamedDays for the whole list.
std::string title(Date day, Date now, const TicketCalendar& calendar) { return NamedDays(now, calendar).title(day, now, calendar); }

}  // namespace TicketDays
}  // namespace Kestrel
