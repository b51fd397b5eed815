#pragma once
// How many tickets were marked done today and this week, for the footer of
// the ticket list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/TicketStore/TicketCalendar.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct FixTally {
  std::int64_t today = 0;
  std::int64_t thisWeek = 0;  // both ends of the week included

  static FixTally make(const std::vector<Date>& doneDates, Date now, const TicketCalendar& calendar);
  // "2 bugs fixed this week"; absent when none were.
  std::optional<std::string> footer() const;

  KESTREL_RECORD(FixTally)
};

}  // namespace Kestrel
