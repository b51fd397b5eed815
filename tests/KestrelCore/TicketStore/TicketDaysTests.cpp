/*
 * Tests TicketDays, which groups ticket entries into calendar days of a given zone and locale,
 * newest first. Groups are titled Today, Yesterday, or a weekday with month and day, with the year
 * added for other years. FixTally counts fix dates today and in the current week and words a
 * footer for them. Every moment is written in UTC, so each case fixes the zone's offset, including
 * New York's clock-change days.
 */
#include "KestrelCore/TicketStore/TicketDays.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/TicketStore/FixTally.hpp"

namespace Kestrel::TicketDaysTests {
namespace {

// Seconds since 1970 of a moment written in UTC.
Date utc(const char* iso) { return *Date::parseISO8601(iso); }

TicketEntry dayEntry(const std::string& id, Date created) {
  return TicketEntry::make({.id = id, .createdAt = created, .appName = "Shop"});
}

std::vector<std::string> dayIDs(const TicketDayGroup& group) {
  std::vector<std::string> out;
  for (const TicketEntry& e : group.entries) out.push_back(e.id);
  return out;
}

const TicketCalendar newYork = TicketCalendar::make("America/New_York", "en_US");

TEST(TicketDays, GroupsByCalendarDay) {
  const Date now = utc("2025-06-12T22:00:00Z");  // 18:00 on Thursday 12 June in New York
  const std::vector<TicketEntry> entries = {
      dayEntry("a", utc("2025-06-12T13:00:00Z")),  // 09:00 today
      dayEntry("y", utc("2025-06-12T03:59:00Z")),  // 23:59 yesterday
      dayEntry("b", utc("2025-06-12T22:00:00Z")),  // 18:00 today
      dayEntry("c", utc("2025-06-12T22:00:00Z")),
      dayEntry("m", utc("2025-03-03T15:00:00Z")),
      dayEntry("o", utc("2024-03-04T15:00:00Z")),
  };
  const auto groups = TicketDays::groups(entries, now, newYork);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].title, "Today");
  // "b" and "c" share a time, and "c" comes first, so ties are ordered by ID from last to first.
  EXPECT_EQ(dayIDs(groups[0]), (std::vector<std::string>{"c", "b", "a"}));
  // A group's day is local midnight as a UTC moment, which is 04:00Z under New York summer time.
  EXPECT_EQ(groups[0].day, utc("2025-06-12T04:00:00Z"));
  EXPECT_EQ(groups[1].title, "Yesterday");
  EXPECT_EQ(dayIDs(groups[1]), std::vector<std::string>{"y"});
  EXPECT_EQ(groups[2].title, "Monday, March 3");
  // An entry from another year gets the year in its title.
  EXPECT_EQ(groups[3].title, "Monday, March 4, 2024");
  EXPECT_TRUE(TicketDays::groups({}, now, newYork).empty());

  // In Tokyo it is already Friday morning: the same moments fall on other
  // days under other headings.
  const auto tokyo = TicketDays::groups(entries, now, TicketCalendar::make("Asia/Tokyo", "en_US"));
  ASSERT_EQ(tokyo.size(), 4u);
  EXPECT_EQ(tokyo[0].title, "Today");
  EXPECT_EQ(dayIDs(tokyo[0]), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(tokyo[1].title, "Yesterday");
  EXPECT_EQ(dayIDs(tokyo[1]), (std::vector<std::string>{"a", "y"}));
  EXPECT_EQ(tokyo[2].title, "Tuesday, March 4");
}

TEST(TicketDays, DaysAcrossClockChangesAreNot24Hours) {
  // 9 March 2025 has 23 hours in New York, 2 November 25.
  const Date now = utc("2025-12-01T12:00:00Z");
  // The day starts at 05:00Z, and the next starts at 04:00Z after clocks go forward. So 03:59:59Z
  // on the 10th still belongs to the 9th.
  const auto spring = TicketDays::groups({dayEntry("early", utc("2025-03-09T05:00:00Z")),
                                          dayEntry("late", utc("2025-03-10T03:59:59Z")),
                                          dayEntry("next", utc("2025-03-10T04:00:00Z"))},
                                         now, newYork);
  ASSERT_EQ(spring.size(), 2u);
  EXPECT_EQ(dayIDs(spring[1]), (std::vector<std::string>{"late", "early"}));
  EXPECT_EQ(spring[1].title, "Sunday, March 9");
  EXPECT_EQ(spring[1].day, utc("2025-03-09T05:00:00Z"));
  // Here the day starts at 04:00Z and the next at 05:00Z, which makes the day 25 hours long, and
  // 04:59:59Z still belongs to the 2nd.
  const auto autumn = TicketDays::groups({dayEntry("early", utc("2025-11-02T04:00:00Z")),
                                          dayEntry("late", utc("2025-11-03T04:59:59Z")),
                                          dayEntry("next", utc("2025-11-03T05:00:00Z"))},
                                         now, newYork);
  ASSERT_EQ(autumn.size(), 2u);
  EXPECT_EQ(dayIDs(autumn[1]), (std::vector<std::string>{"late", "early"}));
}

TEST(TicketDays, NewestFirst) {
  const Date t = utc("2025-06-12T22:00:00Z");
  EXPECT_TRUE(TicketDays::newestFirst(dayEntry("a", utc("2025-06-12T22:00:01Z")), dayEntry("b", t)));
  EXPECT_TRUE(TicketDays::newestFirst(dayEntry("b", t), dayEntry("a", t)));
  // An entry is never before itself, so the order is strict.
  EXPECT_FALSE(TicketDays::newestFirst(dayEntry("a", t), dayEntry("a", t)));
}

TEST(FixTally, CountsTodayAndTheWholeWeek) {
  const Date now = utc("2025-06-12T22:00:00Z");  // Thursday 18:00 in New York
  const std::vector<Date> done = {utc("2025-06-12T13:00:00Z"), utc("2025-06-10T16:00:00Z"),
                                  utc("2025-06-02T16:00:00Z")};
  // With Sunday-start and Monday-start weeks, the 10th and 12th fall inside and Monday 2 June
  // falls outside. The first number counts today's fixes, the second the whole week's.
  for (const int firstWeekday : {1, 2}) {
    const FixTally tally = FixTally::make(done, now, TicketCalendar::make("America/New_York", "en_US", firstWeekday));
    EXPECT_EQ(tally, (FixTally{1, 2}));
    EXPECT_EQ(tally.footer(), "2 bugs fixed this week");
  }
  // Both ends of the week count: Sunday 00:00 and the next Sunday 00:00.
  const FixTally ends = FixTally::make({utc("2025-06-08T04:00:00Z"), utc("2025-06-15T04:00:00Z"),
                                        utc("2025-06-08T03:59:59Z")},
                                       now, TicketCalendar::make("America/New_York", "en_US", 1));
  EXPECT_EQ(ends, (FixTally{0, 2}));
  // One fix takes the singular word.
  EXPECT_EQ((FixTally{0, 1}).footer(), "1 bug fixed this week");
  // With no fix in the week there is no footer.
  EXPECT_EQ(FixTally::make({utc("2025-05-01T00:00:00Z")}, now, newYork).footer(), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::TicketDaysTests
