#pragma once
// The host's calendar: a time zone, a locale and the first day of the week,
// in which the ticket list counts days and weeks and writes its dates. The
// host passes it in, so the results never depend on this machine's settings
// unless the host asks for them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

class TicketCalendar {
 public:
  // `timeZone` is an IANA zone id ("America/New_York"); an unknown one
  // reads as UTC. Without `locale` the current locale is used; without
  // `firstWeekday` (1 is Sunday, 7 Saturday) the locale's.
  static TicketCalendar make(std::string_view timeZone, std::optional<std::string> locale = std::nullopt,
                             std::optional<int> firstWeekday = std::nullopt);

  // The first instant of the calendar day holding `date`.
  Date startOfDay(Date date) const;
  // `date` moved by whole calendar days (23 or 25 hours across a clock
  // change); absent when the calendar cannot give that date.
  std::optional<Date> addingDays(Date date, int days) const;
  bool sameDay(Date a, Date b) const;
  bool sameYear(Date a, Date b) const;
  // The week holding `date`: its first instant and the first instant of
  // the next week.
  std::optional<std::pair<Date, Date>> week(Date date) const;
  // `date` written by the locale's pattern for a skeleton such as "EEEEMMMMd".
  std::string format(Date date, std::string_view skeleton) const;

  struct Impl;

 private:
  explicit TicketCalendar(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

}  // namespace Kestrel
